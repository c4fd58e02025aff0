// Script interface components: creating the script object, forwarding hooks, update
// objects and events, the call cache, the filters, the UI interface and the animators.

#include <optional>

#include <engine/animation.h>
#include <engine/render.h>
#include <engine/sprite.h>

#include "interface_fixture.h"

namespace InterfaceTests {
namespace {

using namespace Corvantis::ScriptInterface;
using Engine::GameObject;

// Template text for an object "Thing" with a single component that runs the probe. The extra text
// goes straight behind the class name inside the component's braces, so it has to begin with its
// own comma.
std::string Component(const std::string& type, const std::string& extra = "") {
    return R"({ "name": "Thing", "components": [ { "type": ")" + type + R"(", "mScriptClass": "Tests.Probe")" + extra +
           " } ] }";
}

TEST_F(BridgeTest, AComponentWithoutAClassNameDoesNothingAtAll) {
    GameObject& object = Build(R"({ "name": "Thing", "components": [ { "type": "ScriptInterfaceCET" } ] })");
    auto* component = object.GetComponent<ScriptInterfaceCET>();
    engine.Step(3);
    EXPECT_EQ(component->ScriptObject(), nullptr);
    // An empty class name is a valid choice and not a failure, so nothing is logged.
    EXPECT_TRUE(log.Entries().empty());
    // The probe has an Echo method, but there is no script object to call it on, and the call
    // answers with none instead of raising.
    EXPECT_TRUE(component->CallScriptFunctionByName("Echo").IsNone());
}

TEST_F(BridgeTest, HooksAndUpdateObjectsReachTheScriptInOrder) {
    GameObject& object = Build(Component("ScriptInterfaceOnEnable"));
    auto* component = object.GetComponent<ScriptInterfaceOnEnable>();
    ASSERT_NE(component->ScriptObject(), nullptr);
    EXPECT_TRUE(component->mInitScript);
    // OnStarted comes with the first frame and not while the object is built, which puts it after
    // OnActivated in the list below.
    engine.Step();
    // Switching off and on repeats the activation hooks but not OnCreated or OnStarted.
    object.SetActive(false);
    object.SetActive(true);
    // OnDeactivated and OnDestroyed are both sent within this call; no frame runs before the
    // component is read again below.
    Engine::Destroy(&object);
    std::vector<std::string> hooks;
    for (const std::string& entry : Journal()) {
        // The number of OnFrame entries depends on the update interval, so they are left out. The
        // others lose their "Thing(Clone):" prefix.
        if (entry.find("OnFrame") == std::string::npos) {
            hooks.push_back(entry.substr(entry.find(':') + 1));
        }
    }
    EXPECT_EQ(hooks, (std::vector<std::string>{"OnCreated", "OnActivated", "OnStarted", "OnDeactivated", "OnActivated",
                                               "OnDeactivated", "OnDestroyed"}));
    // The script's constructor got the component's weak handle, which now reads as dead.
    auto probe = std::static_pointer_cast<Probe>(component->ScriptObject());
    EXPECT_EQ(probe, nullptr);  // released with the component
}

TEST_F(BridgeTest, ThePerFrameMethodRunsTenTimesASecondUntilItsIntervalIsZero) {
    GameObject& object = Build(Component("ScriptInterfaceOnEnable"));
    auto* component = object.GetComponent<ScriptInterfaceOnEnable>();
    engine.Step(60);  // one second
    // Ten calls a second is one in six frames, so 60 frames give about 10; one either way allows
    // for where the first interval begins.
    EXPECT_GE(Flags().frames, 9);
    EXPECT_LE(Flags().frames, 11);
    // An interval of 0 means a call in each frame, so the 30 steps below must give exactly 30.
    component->SetUpdateInterval(0);
    Flags().frames = 0;
    engine.Step(30);
    EXPECT_EQ(Flags().frames, 30);
    // Off while the object is inactive.
    object.SetActive(false);
    // If the inactive object were still updated, these five frames would raise the count to 35.
    engine.Step(5);
    EXPECT_EQ(Flags().frames, 30);
}

TEST_F(BridgeTest, MethodLookUpsAreCachedByNameAndArgumentCount) {
    GameObject& object = Build(Component("ScriptInterfaceOnEnable"));
    auto* component = object.GetComponent<ScriptInterfaceOnEnable>();
    // Taken as a base, because bringing the component up may have looked methods up already.
    int before = component->MethodLookups();
    EXPECT_EQ(component->CallScriptFunctionByNameStringPam("Echo", "hi").As<std::string>(), "hi");
    // Same name and same number of arguments, so the cached method serves although the argument's
    // value differs.
    EXPECT_EQ(component->CallScriptFunctionByNameStringPam("Echo", "again").As<std::string>(), "again");
    EXPECT_EQ(component->MethodLookups(), before + 1);
    component->CallScriptFunctionByName("Echo");  // another key: looked up again (and fails)
    EXPECT_EQ(component->MethodLookups(), before + 2);
    // A missing method is cached as none, silently.
    log.Clear();
    EXPECT_TRUE(component->CallScriptFunctionByName("NoSuchMethod").IsNone());
    EXPECT_TRUE(component->CallScriptFunctionByName("NoSuchMethod").IsNone());
    // Three look-ups for five calls: Echo with one argument, Echo with none, and NoSuchMethod,
    // whose second call was answered from the cached miss.
    EXPECT_EQ(component->MethodLookups(), before + 3);
    EXPECT_TRUE(log.Entries().empty());
    // "name|argument" calls the part before the bar with the rest.
    component->CallFunVoidStringPams("ObjectEventCallScriptPlay|a|b");
    component->CallFunVoidStringPams("ObjectEventCallScriptPlay");
    // The text is split at the first bar and the rest stays whole, so "a|b" arrives as one
    // argument.
    EXPECT_EQ(CountOf("Thing(Clone):ObjectEventCallScriptPlay a|b"), 1u);
}

TEST_F(BridgeTest, AThrowingScriptMethodIsLoggedAndTheComponentGoesOn) {
    GameObject& object = Build(Component("ScriptInterfaceOnEnable"));
    auto* component = object.GetComponent<ScriptInterfaceOnEnable>();
    // The exception does not leave the call; the caller gets none, the same answer as for a
    // missing method.
    EXPECT_TRUE(component->CallScriptFunctionByName("Boom").IsNone());
    // The log names the class, the method and the object, which is what tells apart several
    // components running the same class.
    EXPECT_TRUE(Logged("[Tests.Probe->Boom] [Thing(Clone)]"));
    EXPECT_TRUE(Logged("boom"));
    // The failure does not detach the script object: the next call still reaches it.
    EXPECT_EQ(component->CallScriptFunctionByNameStringPam("Echo", "still here").As<std::string>(), "still here");
}

// One way for the start-up of a script component to fail. The steps and checks are the same for
// each case, so a new kind of failure needs just a row in the table.
struct InitFailure {
    const char* name;
    bool initCore;
    const char* scriptClass;
    bool throwInConstructor;
};

TEST_F(BridgeTest, AFailedInitialisationIsLoggedOnceAndNothingIsForwarded) {
    const InitFailure cases[] = {
        {"before InitGameCore", false, "Tests.Probe", false},
        {"unknown class", true, "Tests.Nobody", false},
        {"throwing constructor", true, "Tests.Probe", true},
    };
    for (const InitFailure& c : cases) {
        SCOPED_TRACE(c.name);
        // Before InitGameCore: a run of its own, whose world has no GameCore yet.
        std::optional<TestSupport::HeadlessEngine> bare;
        // The conditional evaluates just the chosen side, so a second engine is made for the case
        // without a core alone, and it goes at the end of that round.
        TestSupport::HeadlessEngine& run = c.initCore ? engine : bare.emplace();
        if (!c.initCore) {
            // The fixture registered its types with its own engine; this one has a separate
            // registry and would not know the component named in the template. InitGameCore is
            // left out on purpose.
            Engine::RegisterPresentationComponents(run.Registry());
            Engine::Physics2D::RegisterComponentTypes(run.Registry());
            Corvantis::ScriptInterface::RegisterComponentTypes(run.Registry());
        }
        // Set in each round, so the switch is surely off for the cases that are to fail for
        // another reason.
        Flags().throwInConstructor = c.throwInConstructor;
        Journal().clear();
        // The log still holds the message of the round before, which would spoil the count of one
        // below.
        log.Clear();
        GameObject& object = Build(R"({ "name": "Broken", "components": [ { "type": "ScriptInterfaceApplication",
                                       "mScriptClass": ")" +
                                   std::string(c.scriptClass) + R"(" } ] })");
        auto* component = object.GetComponent<ScriptInterfaceApplication>();
        // Frames, focus changes and a new activation would each reach a working script. Here they
        // must neither be forwarded nor set off a second attempt to initialise.
        run.Step(20);
        run.Runtime().SetApplicationFocus(false);
        run.Runtime().SetApplicationFocus(true);
        object.SetActive(false);
        object.SetActive(true);
        // Still one after the object was switched off and on, so the failure is not tried and
        // reported again.
        EXPECT_EQ(LoggedCount("Script initialisation failed"), 1);
        EXPECT_TRUE(Logged(c.scriptClass));
        EXPECT_TRUE(Logged("Broken(Clone)"));
        EXPECT_EQ(component->ScriptObject(), nullptr);
        // No per-frame call was set up for the failed component.
        EXPECT_EQ(component->mUpdateDelegate, nullptr);
        EXPECT_TRUE(Journal().empty());
        Engine::Destroy(&object);
        // Destroying the object must not send OnDeactivated or OnDestroyed either, as there is no
        // script to receive them.
        EXPECT_TRUE(Journal().empty());
    }
}

TEST_F(BridgeTest, InitScriptAttachesAScriptLater) {
    GameObject& object = Engine::CreateGameObject("Later");
    // Added without a class name to an object that is already active, so the component comes up
    // with no script.
    auto& component = object.AddComponent<ScriptInterfaceApplication>();
    EXPECT_EQ(component.ScriptObject(), nullptr);
    component.InitScript("Tests.Probe");
    ASSERT_NE(component.ScriptObject(), nullptr);
    // InitScript catches up on the hooks missed so far: the object is active, so OnActivated
    // follows OnCreated within the call. OnStarted is absent because no frame has run.
    EXPECT_EQ(Journal(), (std::vector<std::string>{"Later:OnCreated", "Later:OnActivated"}));
    // One change of focus makes two script calls: losing it arrives as OnAppFocus 0 and OnAppPause
    // 1, regaining it as OnAppFocus 1 and OnAppPause 0.
    engine.Runtime().SetApplicationFocus(false);
    engine.Runtime().SetApplicationFocus(true);
    engine.Runtime().NotifyApplicationQuit();
    EXPECT_EQ(CountOf("Later:OnAppFocus 0"), 1u);
    EXPECT_EQ(CountOf("Later:OnAppPause 1"), 1u);
    EXPECT_EQ(CountOf("Later:OnAppPause 0"), 1u);
    EXPECT_EQ(CountOf("Later:OnAppQuit"), 1u);
}

// The script destroys its own object from its per-frame call: the script object and its
// update objects stay valid until the frame ends (clean under AddressSanitizer).
TEST_F(BridgeTest, AScriptDestroyingItsOwnObjectFromItsFrameCallIsSafe) {
    GameObject& object = Build(Component("ScriptInterfaceOnEnable"));
    // The reference must not be used once the object is gone; the Ref can still be asked whether
    // it is alive.
    Engine::Ref<GameObject> handle(object);
    // With an interval of 0 the destroying call comes in the first frames; at ten calls a second
    // three steps could pass without one.
    object.GetComponent<ScriptInterfaceOnEnable>()->SetUpdateInterval(0);
    Flags().destroyOnFrame = true;
    engine.Step(3);
    EXPECT_FALSE(handle);
    // One call in three steps: after the destruction the script is not called again.
    EXPECT_EQ(CountOf("Thing(Clone):OnFrame"), 1u);
    EXPECT_EQ(CountOf(":after destroy"), 1u);  // its handle already reads as dead
    EXPECT_EQ(CountOf("Thing(Clone):OnDestroyed"), 1u);
    // The list is shared by the components, and an entry left in it would go on calling for the
    // destroyed one.
    EXPECT_EQ(Corvantis::GameUpdateManager::Instance().UpdateList.Count(), 0);
}

TEST_F(BridgeTest, ContactBeginIsThrottledAndFilteredByTags) {
    GameObject& object = Build(Component("ScriptInterfaceCET", R"(, "mCollIsionObjectTagList": ["Ball", "Box"])"));
    auto* component = object.GetComponent<ScriptInterfaceCET>();
    auto& own = object.AddComponent<Engine::BoxTrigger2D>();
    GameObject& ball = Engine::CreateGameObject("ball");
    ball.SetTag("Ball");
    auto& ballArea = ball.AddComponent<Engine::BoxTrigger2D>();
    GameObject& rock = Engine::CreateGameObject("rock");
    rock.SetTag("Rock");
    auto& rockArea = rock.AddComponent<Engine::BoxTrigger2D>();
    // Contacts are made by hand and passed to the component directly, so this test needs no
    // physics step. The component's own area comes first and the other one second.
    Engine::Contact2D withBall{&own, &ballArea, {0, 0}};
    Engine::Contact2D withRock{&own, &rockArea, {0, 0}};

    // Comes before the ball on purpose: the ball's contact passes in the same frame, so a contact
    // turned away by its tag does not start the throttle.
    component->OnContactBegin(withRock);  // neither tag
    component->OnContactBegin(withBall);  // forwarded
    engine.Step(30);                      // 0.5 s
    component->OnContactBegin(withBall);  // throttled
    component->OnContactEnd(withBall);    // ends are never throttled
    // The tag filter applies to ends as well, so the rock's end is dropped although ends are not
    // throttled.
    component->OnContactEnd(withRock);
    engine.Step(30);  // 1 s after the first
    // 60 frames after the forwarded contact but 30 after the held one. It passes, so the interval
    // counts from the last contact forwarded and a held contact does not extend it.
    component->OnContactBegin(withBall);
    EXPECT_EQ(CountOf("Thing(Clone):OnContactBegin ball"), 2u);
    EXPECT_EQ(CountOf("Thing(Clone):OnContactBegin rock"), 0u);
    EXPECT_EQ(CountOf("Thing(Clone):OnContactEnd ball"), 1u);
    EXPECT_EQ(CountOf("Thing(Clone):OnContactEnd rock"), 0u);
}

TEST_F(BridgeTest, TriggerNamesAndTargetsFilterEnterAndLeave) {
    GameObject& cet = Build(Component("ScriptInterfaceCET"));
    GameObject& trigger = Build(R"({ "name": "Gate", "components": [ { "type": "BoxTrigger2D" },
        { "type": "ScriptInterfaceTrigger", "mScriptClass": "Tests.Probe" } ] })");
    GameObject& named = Build(R"({ "name": "Named", "components": [ { "type": "BoxTrigger2D" },
        { "type": "ScriptInterfaceTrigger", "mScriptClass": "Tests.Probe", "mTriggerTargetName": "ball" } ] })");
    GameObject& ball = Engine::CreateGameObject("ball");
    auto& ballArea = ball.AddComponent<Engine::BoxTrigger2D>();
    GameObject& rock = Engine::CreateGameObject("rock");
    auto& rockArea = rock.AddComponent<Engine::BoxTrigger2D>();
    auto* cetArea = cet.AddComponent<Engine::BoxTrigger2D>().GetGameObject().GetComponent<Engine::TriggerArea>();
    for (GameObject* object : {&cet, &trigger, &named}) {
        // The CET object had its area added just above, the other two have theirs from the
        // template. The look-up by TriggerArea finds a BoxTrigger2D through its base type.
        Engine::TriggerArea& own = cetArea && object == &cet ? *cetArea : *object->GetComponent<Engine::TriggerArea>();
        // The ball comes first, which decides that its enter is forwarded and the rock's enter in
        // the same frame is the one held back.
        for (Engine::TriggerArea* other : {&ballArea, &rockArea}) {
            // The hooks go to each component on the object, so the loop works for the three
            // objects without knowing which kind of script component they carry.
            for (const auto& c : object->Components()) {
                c->OnTriggerEnteredBy(own, *other);
                c->OnTriggerExited(own, *other);
            }
        }
        engine.Step(70);  // past the throttle
    }
    // The CET kind compares the name even when it is empty: nothing passes.
    EXPECT_EQ(CountOf("Thing(Clone):OnAreaEnter ball"), 0u);
    // Leaves go through the same name comparison as enters.
    EXPECT_EQ(CountOf("Thing(Clone):OnAreaLeave ball"), 0u);
    // The trigger without a name takes both (the second enter within the throttle is held).
    EXPECT_EQ(CountOf("Gate(Clone):OnAreaEnter ball"), 1u);
    // Held by the throttle and not by a filter: the rock's leave below does get through.
    EXPECT_EQ(CountOf("Gate(Clone):OnAreaEnter rock"), 0u);
    EXPECT_EQ(CountOf("Gate(Clone):OnAreaLeave ball"), 1u);
    // The leave is forwarded although the matching enter was held, so a script can see a leave
    // without an enter.
    EXPECT_EQ(CountOf("Gate(Clone):OnAreaLeave rock"), 1u);
    // With a name, only that object.
    EXPECT_EQ(CountOf("Named(Clone):OnAreaEnter ball"), 1u);
    // The rock's leave is turned away by name here, whereas the gate without a name let it
    // through.
    EXPECT_EQ(CountOf("Named(Clone):OnAreaLeave rock"), 0u);
}

TEST_F(BridgeTest, ATriggerThatCannotEnterForwardsNoEnterAndHasItsAreaOff) {
    GameObject& gate = Build(R"({ "name": "Gate", "components": [ { "type": "BoxTrigger2D" },
        { "type": "ScriptInterfaceTrigger", "mScriptClass": "Tests.Probe", "CanEnter": false } ] })");
    auto* trigger = gate.GetComponent<ScriptInterfaceTrigger>();
    auto* area = gate.GetComponent<Engine::TriggerArea>();
    EXPECT_FALSE(trigger->CanEnter());
    // CanEnter false in the template switches off both the area and the component, not just the
    // forwarding.
    EXPECT_FALSE(area->IsEnabled());
    EXPECT_FALSE(trigger->IsEnabled());
    GameObject& ball = Engine::CreateGameObject("ball");
    auto& ballArea = ball.AddComponent<Engine::BoxTrigger2D>();
    // Called by hand, past the disabled area, so it is the component itself that has to refuse the
    // enter.
    trigger->OnTriggerEnteredBy(*area, ballArea);
    EXPECT_EQ(CountOf("Gate(Clone):OnAreaEnter ball"), 0u);
    trigger->SetCanEnter(true);
    EXPECT_TRUE(area->IsEnabled());
    // No frame has run since the refused enter, yet this one passes: a refusal does not start the
    // throttle.
    trigger->OnTriggerEnteredBy(*area, ballArea);
    EXPECT_EQ(CountOf("Gate(Clone):OnAreaEnter ball"), 1u);
}

TEST_F(BridgeTest, PointerVisibilityAndApplicationKindsForwardTheirEvents) {
    // Gives the visibility part below a view in which the sprite can be seen or not.
    Engine::CreateGameObject("Camera").AddComponent<Engine::Camera>();
    GameObject& mouse = Build(Component("ScriptInterfaceMouse"));
    mouse.GetComponent<ScriptInterfaceMouse>()->OnPointerDown();
    mouse.GetComponent<ScriptInterfaceMouse>()->OnPointerEnter();
    // The probe does not define this method, and a hook that the script lacks is skipped.
    mouse.GetComponent<ScriptInterfaceMouse>()->OnPointerDrag();  // no such method: nothing
    EXPECT_EQ(CountOf("Thing(Clone):OnPointerDown"), 1u);
    EXPECT_EQ(CountOf("Thing(Clone):OnPointerEnter"), 1u);

    GameObject& seen = Build(R"({ "name": "Seen", "components": [ { "type": "SpriteRenderer", "size": [10, 10] },
        { "type": "ScriptInterfaceBecame", "mScriptClass": "Tests.Probe" } ] })");
    // Visibility is worked out while a frame runs, so a step is needed before the hook can arrive.
    engine.Step();
    EXPECT_EQ(CountOf("Seen(Clone):OnBecameShown"), 1u);
    // Moves the 10 by 10 sprite 5000 units to the side, far out of the camera's view, while its
    // object stays active.
    seen.GetTransform().SetPosition({5000, 0, 0});
    engine.Step();
    EXPECT_EQ(CountOf("Seen(Clone):OnBecameHidden"), 1u);
}

TEST_F(BridgeTest, AThrowingTriggerCallbackIsLoggedAndTheComponentGoesOn) {
    // An enter interval of 0 turns the throttle off, so both enters below are forwarded although
    // no frame runs between them.
    GameObject& gate = Build(R"({ "name": "Gate", "components": [ { "type": "BoxTrigger2D" },
        { "type": "ScriptInterfaceTrigger", "mScriptClass": "Tests.Probe", "mTriggerEnterInterval": 0 } ] })");
    auto* trigger = gate.GetComponent<ScriptInterfaceTrigger>();
    auto* area = gate.GetComponent<Engine::TriggerArea>();
    auto& ballArea = Engine::CreateGameObject("ball").AddComponent<Engine::BoxTrigger2D>();
    Flags().throwOnAreaEnter = true;
    trigger->OnTriggerEnteredBy(*area, ballArea);
    EXPECT_TRUE(Logged("[Tests.Probe] Error:"));
    Flags().throwOnAreaEnter = false;
    trigger->OnTriggerEnteredBy(*area, ballArea);
    // Two, since the probe notes the call before it raises; the failed call counts along with the
    // good one.
    EXPECT_EQ(CountOf("Gate(Clone):OnAreaEnter ball"), 2u);
}

// ---- animators and the UI interface

const char* kPanel = R"({ "name": "Panel", "components": [
    { "type": "AnimationPlayer", "states": [
        { "name": "show", "duration": 0.5, "tracks": [ { "property": "scale", "keys": [[0, 0.5], [0.5, 1]] } ] },
        { "name": "hide", "duration": 0.5, "tracks": [] },
        { "name": "idle", "duration": 1, "loop": true, "tracks": [] },
        { "name": "pop", "duration": 0, "tracks": [] } ] },
    { "type": "UIAnimator", "Type": 1, "State": "show" },
    { "type": "UIAnimator", "Type": 2, "State": "hide" },
    { "type": "UIAnimator", "Type": 4, "State": "pop" },
    { "type": "UIInterface", "mScriptClass": "Tests.Probe", "objects": [ { "key": "label", "gameobject": "Label" } ] } ],
  "children": [ { "name": "Label" } ] })";

// Hiding and showing each take 0.5 s, or 30 frames, in this panel. The steps of 20 and 40 frames
// are chosen to look once during the animation and once after it.
TEST_F(BridgeTest, TheUIInterfaceShowsAndHidesThroughItsAnimatorsAndMutesCallsMeanwhile) {
    GameObject& panel = Build(kPanel);
    auto* ui = panel.GetComponent<UIInterface>();
    ASSERT_NE(ui->ScriptObject(), nullptr);
    ASSERT_NE(ui->Item("label"), nullptr);
    EXPECT_EQ(ui->Item("label")->GetName(), "Label");
    EXPECT_EQ(ui->Item("nothing"), nullptr);
    // The entry from the template's object list can be had through Item and is also written into
    // the script field that bears the key's name.
    EXPECT_EQ(std::static_pointer_cast<Probe>(ui->ScriptObject())->label->GetName(), "Label");
    EXPECT_FALSE(panel.GetComponent<Engine::AnimationPlayer>()->IsEnabled());

    // This starts the hide animation; the object itself stays active until the animation has
    // ended.
    ui->SetActive(false);
    EXPECT_EQ(ui->mState, UISate::Hidden);
    EXPECT_TRUE(ui->CallScriptFunctionByNameStringPam("Echo", "x").IsNone());  // muted while hiding
    // 20 frames are 0.33 s, still inside the animation.
    engine.Step(20);
    EXPECT_TRUE(panel.ActiveSelf());  // 0.5 s of hiding
    EXPECT_TRUE(ui->CallScriptFunctionByNameStringPam("Echo", "x").IsNone());
    // 40 frames in all are 0.67 s: the animation is over, the object is switched off and the state
    // is back to Normal.
    engine.Step(20);
    EXPECT_FALSE(panel.ActiveSelf());
    EXPECT_EQ(ui->mState, UISate::Normal);
    EXPECT_EQ(CountOf("Panel(Clone):OnHideAnimationEnd"), 1u);

    ui->SetActive(true);
    EXPECT_EQ(ui->mState, UISate::Showing);
    // Longer than the 30 frames of the show state, so its end has been reported.
    engine.Step(40);
    EXPECT_EQ(ui->mState, UISate::Normal);
    EXPECT_EQ(CountOf("Panel(Clone):OnShowAnimationEnd"), 1u);
    // The same call that gave none during the animation reaches the script again.
    EXPECT_EQ(ui->CallScriptFunctionByNameStringPam("Echo", "x").As<std::string>(), "x");
}

TEST_F(BridgeTest, WithoutAShowAnimatorTheShowEndRunsAtOnce) {
    GameObject& panel = Build(R"({ "name": "Bare", "components": [
        { "type": "UIInterface", "mScriptClass": "Tests.Probe" } ] })");
    auto* ui = panel.GetComponent<UIInterface>();
    // The object is active already, and the show sequence still runs to its end within this call.
    // No step is made anywhere in this test.
    ui->SetActive(true);
    EXPECT_EQ(ui->mState, UISate::Normal);
    EXPECT_EQ(CountOf("Bare(Clone):OnShowAnimationEnd"), 1u);
    ui->SetActive(false);
    // With no hide animation to wait for, the object goes off in the call itself.
    EXPECT_FALSE(panel.ActiveSelf());
    EXPECT_EQ(CountOf("Bare(Clone):OnHideAnimationEnd"), 1u);
}

// An interface holds one animator for each type, so a second one of the same type is an error in
// the template. It stops the whole initialisation, and the script is not created even though its
// class is known.
TEST_F(BridgeTest, TwoAnimatorsOfOneTypeFailTheInitialisation) {
    GameObject& panel = Build(R"({ "name": "Twice", "components": [
        { "type": "AnimationPlayer", "states": [ { "name": "show", "duration": 1, "tracks": [] } ] },
        { "type": "UIAnimator", "Type": 1, "State": "show" },
        { "type": "UIAnimator", "Type": 1, "State": "show" },
        { "type": "UIInterface", "mScriptClass": "Tests.Probe" } ] })");
    EXPECT_EQ(panel.GetComponent<UIInterface>()->ScriptObject(), nullptr);
    EXPECT_TRUE(Logged("Script initialisation failed"));
    // The cause is logged along with the general message, so the faulty template can be
    // recognised.
    EXPECT_TRUE(Logged("two UI animators"));
}

TEST_F(BridgeTest, ACustomAnimatorEndsOnTheFirstLatePassAfterItsStateEnds) {
    GameObject& object = Build(R"({ "name": "Door", "components": [
        { "type": "AnimationPlayer", "states": [
            { "name": "open", "duration": 0.1, "tracks": [ { "property": "x", "keys": [[0, 0], [0.1, 10]] } ] },
            { "name": "loop", "duration": 0.1, "loop": true, "tracks": [] },
            { "name": "snap", "duration": 0, "tracks": [] } ] },
        { "type": "CustomAnimator" } ] })");
    auto* animator = object.GetComponent<CustomAnimator>();
    std::vector<std::pair<std::string, std::int64_t>> ends;
    // Records the frame along with the state, so the test can check when the end was reported and
    // not just that it was.
    animator->Init([&](const std::string& state) { ends.emplace_back(state, engine.Runtime().FramesRun()); });
    // An unknown state is refused with false and starts nothing: the list of ends has a single
    // entry after the next state has run.
    EXPECT_FALSE(animator->Play("missing"));
    ASSERT_TRUE(animator->Play("open"));
    EXPECT_TRUE(animator->IsPlaying());
    // Read before the first step. The sixth step is the one that ends the state, and while it runs
    // the counter has moved on by five, hence the difference of 5 below.
    std::int64_t start = engine.Runtime().FramesRun();
    engine.Step(10);
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].first, "open");
    // 0.1 s at 60 frames a second: the sixth late pass reaches the end.
    EXPECT_EQ(ends[0].second - start, 5);
    EXPECT_FALSE(animator->IsPlaying());
    // The last key, x = 10 at 0.1 s, has been applied when the state ends; the object does not
    // stop at the value of the frame before.
    EXPECT_NEAR(object.GetTransform().GetLocalPosition().x, 10, 1e-3);

    ASSERT_TRUE(animator->Play("loop"));
    // 30 frames are 0.5 s, five rounds of the 0.1 s loop.
    engine.Step(30);
    EXPECT_EQ(ends.size(), 1u);  // a looping state never ends by itself
    animator->GoToEnd();
    // GoToEnd reports the end within the call, with no late pass needed, and this is how a looping
    // state is brought to its end.
    ASSERT_EQ(ends.size(), 2u);
    // A state of duration 0 is done at its first pass instead of dividing 0 by 0.
    ASSERT_TRUE(animator->Play("snap"));
    // One step is enough, since the state has no time to fill.
    engine.Step();
    ASSERT_EQ(ends.size(), 3u);
    EXPECT_EQ(ends[2].first, "snap");
}

}  // namespace
}  // namespace InterfaceTests

namespace InterfaceTests {
namespace {

// The real physics step: a moving area enters and leaves a trigger, and solid areas touch.
TEST_F(BridgeTest, PhysicsDeliversAreaEnterLeaveAndContactsToTheScript) {
    // The tests above call the hooks by hand; here the physics step has to find the overlaps and
    // deliver them.
    Engine::Physics2D::Install(engine.Runtime());
    Build(R"({ "name": "Gate", "position": [0, 0, 0], "components": [ { "type": "BoxTrigger2D", "size": [50, 50] },
        { "type": "ScriptInterfaceTrigger", "mScriptClass": "Tests.Probe", "mTriggerTargetName": "Ball" } ] })");
    // Not a trigger, and neither is the ball, so their meeting arrives as a contact and not as an
    // area enter.
    Build(R"({ "name": "Wall", "position": [0, -300, 0], "components": [
        { "type": "BoxTrigger2D", "size": [400, 20], "isTrigger": false },
        { "type": "ScriptInterfaceCollision", "mScriptClass": "Tests.Probe" } ] })");
    // The ball is a child because instantiating adds "(Clone)" to the root's name; the child stays
    // "Ball", the exact name the gate's filter asks for.
    Build(R"({ "name": "BallRoot", "children": [ { "name": "Ball", "position": [0, 200, 0],
        "components": [ { "type": "CircleTrigger2D", "radius": 10, "isTrigger": false },
                        { "type": "RigidBody2D", "velocity": [0, -600] } ] } ] })");
    // At 600 units a second the ball falls 10 a frame, from 200 to about -400 in 60 frames. That
    // takes it through the gate at 0 and past the wall at -300, so both meetings also end within
    // the run.
    engine.Step(60);
    EXPECT_EQ(CountOf("Gate(Clone):OnAreaEnter Ball"), 1u);
    EXPECT_EQ(CountOf("Gate(Clone):OnAreaLeave Ball"), 1u);
    EXPECT_EQ(CountOf("Wall(Clone):OnContactBegin Ball"), 1u);
    EXPECT_EQ(CountOf("Wall(Clone):OnContactEnd Ball"), 1u);
}

// A script that destroys its object from a trigger callback delivered by physics.
TEST_F(BridgeTest, AScriptDestroyingItsObjectFromAPhysicsCallbackIsSafe) {
    Engine::Physics2D::Install(engine.Runtime());
    GameObject& gate = Build(R"({ "name": "Gate", "components": [ { "type": "BoxTrigger2D", "size": [50, 50] },
        { "type": "ScriptInterfaceTrigger", "mScriptClass": "Tests.Probe" } ] })");
    Engine::Ref<GameObject> handle(gate);
    // Neither object is given a position, so the two areas overlap from the first physics step on.
    // The gate names no target, so the "(Clone)" in the ball's name does no harm.
    Build(R"({ "name": "Ball", "components": [ { "type": "CircleTrigger2D", "radius": 10 } ] })");
    // Makes the probe destroy the gate while physics is still delivering the enter.
    Flags().destroyOnAreaEnter = true;
    engine.Step(3);
    EXPECT_FALSE(handle);
    // Once, although the ball remains and two or more steps are left after the destruction could
    // first take place.
    EXPECT_EQ(CountOf("Gate(Clone):OnDestroyed"), 1u);
}

}  // namespace
}  // namespace InterfaceTests
