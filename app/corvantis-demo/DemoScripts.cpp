/*
 * Gives the demo's scripts their shared trace output and makes their classes known to the script
 * bridge. Handlers pass their component and method name to Print, which finds the current frame
 * through the component's object, world and runtime. ButtonScript also counts its presses and
 * writes the count into the label's text. The module block ties the class, field and method names,
 * given as strings, to the C++ members.
 */
#include "DemoScripts.h"

#include <cstdio>

#include <engine/game_object.h>
#include <engine/runtime.h>
#include <engine/ui.h>

namespace Demo {

// Each link of the chain may be null: without a runtime the frame prints as -1, and without a
// component the name prints as "?", as in "-1 ? OnClick".
void Print(const EngineHandlePtr& component, const std::string& method, const std::string& argument) {
    Engine::GameObject* owner = component ? component->GetGameObjectPtr() : nullptr;
    Engine::Runtime* runtime = owner ? owner->GetWorld().GetRuntime() : nullptr;
    long long frame = runtime ? static_cast<long long>(runtime->FramesRun()) : -1;
    std::string object = component ? component->GetName() : std::string("?");
    if (argument.empty()) {
        std::printf("%lld %s %s\n", frame, object.c_str(), method.c_str());
    } else {
        std::printf("%lld %s %s %s\n", frame, object.c_str(), method.c_str(), argument.c_str());
    }
    // Flushed per line, so the trace shows at once even when stdout is a pipe or file.
    std::fflush(stdout);
}

void ButtonScript::OnClick(const std::string& text) {
    Print(mComponent, "OnClick", text);
    // Counted before the label is looked up, so presses made while no label is set still show in a
    // later number.
    ++mPresses;
    if (Engine::GameObject* object = label ? label->GetGameObjectPtr() : nullptr) {
        if (auto* view = object->GetComponent<Engine::Text>()) {
            view->text = "PRESSED " + std::to_string(mPresses);
        }
    }
}

}  // namespace Demo

CORVANTIS_MAIN_MODULE_CLASSES(module) {
    using namespace Demo;
    using Corvantis::Script::DefineClass;
    DefineClass<CrateScript>(module, "Demo", "CrateScript")
        .Method("OnCreated", &CrateScript::OnCreated)
        .Method("OnAreaEnter", &CrateScript::OnAreaEnter)
        .Method("ObjectEventCallScriptPlay", &CrateScript::ObjectEventCallScriptPlay)
        .Method("OnGroupEventsEnd", &CrateScript::OnGroupEventsEnd)
        .Constructor<EngineHandlePtr>();
    DefineClass<ButtonScript>(module, "Demo", "ButtonScript")
        .Field("label", &ButtonScript::label)
        .Method("OnCreated", &ButtonScript::OnCreated)
        .Method("OnClick", &ButtonScript::OnClick)
        .Constructor<EngineHandlePtr>();
    DefineClass<VisibilityScript>(module, "Demo", "VisibilityScript")
        .Method("OnBecameShown", &VisibilityScript::OnBecameShown)
        .Method("OnBecameHidden", &VisibilityScript::OnBecameHidden)
        .Constructor<EngineHandlePtr>();
    DefineClass<PointerScript>(module, "Demo", "PointerScript")
        .Method("OnPointerDown", &PointerScript::OnPointerDown)
        .Method("OnPointerEnter", &PointerScript::OnPointerEnter)
        .Method("OnPointerExit", &PointerScript::OnPointerExit)
        .Constructor<EngineHandlePtr>();
    DefineClass<PauseScript>(module, "Demo", "PauseScript")
        .Method("OnAppFocus", &PauseScript::OnAppFocus)
        .Method("OnAppPause", &PauseScript::OnAppPause)
        .Method("OnAppQuit", &PauseScript::OnAppQuit)
        .Constructor<EngineHandlePtr>();
}
