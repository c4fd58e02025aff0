#pragma once
// A headless engine with the script bridge up (mode 3) and the test script classes added
// to the core's code tool; script components are built from template text.

#include <algorithm>
#include <string>
#include <vector>

#include <corvantis/core/GameCore.h>
#include <corvantis/core/UpdateManagers.h>
#include <corvantis/script/CodeTool.h>
#include <corvantis/script/ScriptManager.h>
#include <corvantis/script/event/ObjectEvents.h>
#include <corvantis/script/interface/BehaviourInterfaceBase.h>
#include <corvantis/script/interface/UIInterface.h>
#include <engine/physics.h>
#include <engine/scene.h>
#include <engine/templates.h>
#include <engine/ui.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace InterfaceTests {

using Corvantis::ScriptInterface::ContactRecordPtr;
using Corvantis::ScriptInterface::EngineHandlePtr;

// What the scripts saw, in order: "<object>:<method>[ <argument>]".
std::vector<std::string>& Journal();
std::size_t CountOf(const std::string& entry);
// Switches the test scripts read.
struct Switches {
    bool throwInConstructor = false;
    bool throwOnAreaEnter = false;
    bool destroyOnFrame = false;
    bool destroyOnAreaEnter = false;
    int frames = 0;
};
Switches& Flags();

// The probe script: records every hook and event it gets.
class Probe : public Corvantis::Script::ScriptClass<Probe> {
public:
    explicit Probe(EngineHandlePtr component);
    EngineHandlePtr component;
    EngineHandlePtr label;  // set by a UIInterface's objects

    void Note(const std::string& what) const;
    void OnCreated() { Note("OnCreated"); }
    void OnStarted() { Note("OnStarted"); }
    void OnActivated() { Note("OnActivated"); }
    void OnDeactivated() { Note("OnDeactivated"); }
    void OnDestroyed() { Note("OnDestroyed"); }
    void OnFrame();
    void OnAreaEnter(EngineHandlePtr other);
    void OnAreaLeave(EngineHandlePtr other) { Note("OnAreaLeave " + other->GetName()); }
    void OnContactBegin(ContactRecordPtr contact) { Note("OnContactBegin " + contact->other->GetName()); }
    void OnContactEnd(ContactRecordPtr contact) { Note("OnContactEnd " + contact->other->GetName()); }
    void OnPointerDown() { Note("OnPointerDown"); }
    void OnPointerEnter() { Note("OnPointerEnter"); }
    void OnPointerExit() { Note("OnPointerExit"); }
    void OnBecameShown() { Note("OnBecameShown"); }
    void OnBecameHidden() { Note("OnBecameHidden"); }
    void OnAppFocus(bool focused) { Note(std::string("OnAppFocus ") + (focused ? "1" : "0")); }
    void OnAppPause(bool paused) { Note(std::string("OnAppPause ") + (paused ? "1" : "0")); }
    void OnAppQuit() { Note("OnAppQuit"); }
    void OnGroupEventsEnd() { Note("OnGroupEventsEnd"); }
    void ObjectEventCallScriptPlay(std::string text) { Note("ObjectEventCallScriptPlay " + text); }
    void OnEventCustomEnter(EngineHandlePtr event, std::string what) {
        Note("OnEventCustomEnter " + what + (event->IsAlive() ? "" : " (dead)"));
    }
    void OnShowAnimationEnd() { Note("OnShowAnimationEnd"); }
    void OnHideAnimationEnd() { Note("OnHideAnimationEnd"); }
    std::string Echo(std::string text) { return text; }
    void Boom() { throw Engine::InvalidOperationError("boom"); }
};

class BridgeTest : public ::testing::Test {
protected:
    BridgeTest();
    ~BridgeTest() override;
    // Instantiates a template given as JSON text.
    Engine::GameObject& Build(const std::string& json);
    bool Logged(const std::string& part) const;
    int LoggedCount(const std::string& part) const;

    TestSupport::LogCapture log;
    TestSupport::HeadlessEngine engine;
};

}  // namespace InterfaceTests
