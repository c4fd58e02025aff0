/*
 * Runs the script interface tests on a headless engine and keeps a record of what the scripts saw.
 * The fixture's constructor resets the shared state, registers the component types, starts the
 * core and hands its code tool the module with the probe class. Components that name Tests.Probe
 * then get a probe built on their handle, whose hooks write to the journal that the tests count or
 * compare. The switches make a probe raise or destroy its object at a chosen point. Journal and
 * switches are static and outlive a test, so the reset in the constructor is what keeps tests
 * apart.
 */
#include "interface_fixture.h"

#include <corvantis/script/Module.h>

namespace InterfaceTests {

std::vector<std::string>& Journal() {
    static std::vector<std::string> journal;
    return journal;
}

// Counts whole entries: "Crate:OnAreaEnter" does not match "Crate:OnAreaEnter ball".
std::size_t CountOf(const std::string& entry) {
    return static_cast<std::size_t>(std::count(Journal().begin(), Journal().end(), entry));
}

Switches& Flags() {
    static Switches flags;
    return flags;
}

Probe::Probe(EngineHandlePtr c) : component(std::move(c)) {
    // When this raises, no probe comes into being, and the component is left without a script
    // object.
    if (Flags().throwInConstructor) {
        throw Engine::InvalidOperationError("the constructor failed");
    }
}

// The name is read at the moment of the call. Once the object is destroyed the handle yields an
// empty name, which gives the entry ":after destroy".
void Probe::Note(const std::string& what) const { Journal().push_back(component->GetName() + ":" + what); }

void Probe::OnFrame() {
    ++Flags().frames;
    Note("OnFrame");
    if (Flags().destroyOnFrame) {
        Engine::Destroy(component->GetGameObjectPtr());
        Note("after destroy");  // the script object is still whole here
    }
}

void Probe::OnAreaEnter(EngineHandlePtr other) {
    // Written before the switches act, so a call that destroys or raises is still counted.
    Note("OnAreaEnter " + other->GetName());
    if (Flags().destroyOnAreaEnter) {
        Engine::Destroy(component->GetGameObjectPtr());
    }
    if (Flags().throwOnAreaEnter) {
        throw Engine::InvalidOperationError("enter failed");
    }
}

namespace {

Corvantis::Script::Module& TestModule() {
    // The initialiser runs once in the process, so the classes are defined a single time, while
    // each fixture adds the same module to its own core's code tool.
    static Corvantis::Script::Module& module = []() -> Corvantis::Script::Module& {
        Corvantis::ScriptInterface::EnsureBridgeClasses();
        static Corvantis::Script::Module m("Tests.Interface");
        // The bridge finds methods by these strings; a hook that is not listed, such as
        // OnPointerDrag, is passed over.
        Corvantis::Script::DefineClass<Probe>(m, "Tests", "Probe")
            .Field("label", &Probe::label)
            .Method("OnCreated", &Probe::OnCreated)
            .Method("OnStarted", &Probe::OnStarted)
            .Method("OnActivated", &Probe::OnActivated)
            .Method("OnDeactivated", &Probe::OnDeactivated)
            .Method("OnDestroyed", &Probe::OnDestroyed)
            .Method("OnFrame", &Probe::OnFrame)
            .Method("OnAreaEnter", &Probe::OnAreaEnter)
            .Method("OnAreaLeave", &Probe::OnAreaLeave)
            .Method("OnContactBegin", &Probe::OnContactBegin)
            .Method("OnContactEnd", &Probe::OnContactEnd)
            .Method("OnPointerDown", &Probe::OnPointerDown)
            .Method("OnPointerEnter", &Probe::OnPointerEnter)
            .Method("OnPointerExit", &Probe::OnPointerExit)
            .Method("OnBecameShown", &Probe::OnBecameShown)
            .Method("OnBecameHidden", &Probe::OnBecameHidden)
            .Method("OnAppFocus", &Probe::OnAppFocus)
            .Method("OnAppPause", &Probe::OnAppPause)
            .Method("OnAppQuit", &Probe::OnAppQuit)
            .Method("OnGroupEventsEnd", &Probe::OnGroupEventsEnd)
            .Method("ObjectEventCallScriptPlay", &Probe::ObjectEventCallScriptPlay)
            .Method("OnEventCustomEnter", &Probe::OnEventCustomEnter)
            .Method("OnShowAnimationEnd", &Probe::OnShowAnimationEnd)
            .Method("OnHideAnimationEnd", &Probe::OnHideAnimationEnd)
            .Method("Echo", &Probe::Echo)
            .Method("Boom", &Probe::Boom)
            .Constructor<EngineHandlePtr>();
        return m;
    }();
    return module;
}

}  // namespace

BridgeTest::BridgeTest() {
    Journal().clear();
    Flags() = {};
    // Types have to be registered before a template that names them is built.
    Engine::RegisterPresentationComponents(engine.Registry());
    Engine::Physics2D::RegisterComponentTypes(engine.Registry());
    Corvantis::ScriptInterface::RegisterComponentTypes(engine.Registry());
    Corvantis::Script::InstallScriptBridge();
    Corvantis::GameCore::InitGameCore(Corvantis::UseScriptType::UseScriptType_Main, "");
    // The code tool exists after InitGameCore; the cast gives null if it is of another kind, and
    // then no module is added.
    auto* tool = dynamic_cast<Corvantis::CodeTool_SYS*>(Corvantis::GameCore::CodeTool());
    if (tool) {
        tool->AddAssembly(TestModule());
    }
    // Drops what the start-up logged, since some tests require an empty log.
    log.Clear();
}

// The engine's world goes with the fixture: its objects first (their components still use
// the core's code tool while they go), then the core it owns.
BridgeTest::~BridgeTest() = default;

// The root object is called after the template with "(Clone)" added, so "Thing" writes
// "Thing(Clone):" entries; children keep their plain names.
Engine::GameObject& BridgeTest::Build(const std::string& json) {
    auto tmpl = Engine::Template::Parse("test", json);
    return tmpl->Instantiate();
}

bool BridgeTest::Logged(const std::string& part) const { return LoggedCount(part) > 0; }

int BridgeTest::LoggedCount(const std::string& part) const {
    // One for each log text that contains the part, however often it occurs in that text.
    int n = 0;
    for (const std::string& text : log.Texts()) {
        n += text.find(part) != std::string::npos ? 1 : 0;
    }
    return n;
}

}  // namespace InterfaceTests
