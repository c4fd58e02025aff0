#pragma once
// The demo's script classes, in the program's own module (mode 3). Each method prints one
// line "frame object method [argument]" for every call the components forward to it.

#include <cstdint>
#include <string>

#include <corvantis/script/Reflect.h>
#include <corvantis/script/interface/EngineHandle.h>

namespace Demo {

using Corvantis::ScriptInterface::EngineHandlePtr;

// Where the lines go, and the frame they are stamped with.
void Print(const EngineHandlePtr& component, const std::string& method, const std::string& argument = "");

// The crate: its trigger runs the event sequence when the ball falls into it.
class CrateScript : public Corvantis::Script::ScriptClass<CrateScript> {
public:
    explicit CrateScript(EngineHandlePtr component) : mComponent(std::move(component)) {}
    void OnCreated() { Print(mComponent, "OnCreated"); }
    void OnAreaEnter(EngineHandlePtr other) { Print(mComponent, "OnAreaEnter", other->GetName()); }
    void ObjectEventCallScriptPlay(std::string text) { Print(mComponent, "ObjectEventCallScriptPlay", text); }
    void OnGroupEventsEnd() { Print(mComponent, "OnGroupEventsEnd"); }

private:
    EngineHandlePtr mComponent;
};

// The button's screen: a press changes its label.
class ButtonScript : public Corvantis::Script::ScriptClass<ButtonScript> {
public:
    explicit ButtonScript(EngineHandlePtr component) : mComponent(std::move(component)) {}
    EngineHandlePtr label;  // set from the UI interface's objects
    void OnCreated() { Print(mComponent, "OnCreated"); }
    void OnClick(const std::string& text);

private:
    EngineHandlePtr mComponent;
    int mPresses = 0;
};

// The ball: shown to and hidden from the camera.
class VisibilityScript : public Corvantis::Script::ScriptClass<VisibilityScript> {
public:
    explicit VisibilityScript(EngineHandlePtr component) : mComponent(std::move(component)) {}
    void OnBecameShown() { Print(mComponent, "OnBecameShown"); }
    void OnBecameHidden() { Print(mComponent, "OnBecameHidden"); }

private:
    EngineHandlePtr mComponent;
};

// The crate under the pointer (a window's mouse or touch).
class PointerScript : public Corvantis::Script::ScriptClass<PointerScript> {
public:
    explicit PointerScript(EngineHandlePtr component) : mComponent(std::move(component)) {}
    void OnPointerDown() { Print(mComponent, "OnPointerDown"); }
    void OnPointerEnter() { Print(mComponent, "OnPointerEnter"); }
    void OnPointerExit() { Print(mComponent, "OnPointerExit"); }

private:
    EngineHandlePtr mComponent;
};

// The application: focus, pause and quit.
class PauseScript : public Corvantis::Script::ScriptClass<PauseScript> {
public:
    explicit PauseScript(EngineHandlePtr component) : mComponent(std::move(component)) {}
    void OnAppFocus(bool focused) { Print(mComponent, "OnAppFocus", focused ? "true" : "false"); }
    void OnAppPause(bool paused) { Print(mComponent, "OnAppPause", paused ? "true" : "false"); }
    void OnAppQuit() { Print(mComponent, "OnAppQuit"); }

private:
    EngineHandlePtr mComponent;
};

}  // namespace Demo
