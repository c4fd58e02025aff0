// The enabled flag of components, the application events, visibility to the camera and
// the animation player's manual mode.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <engine/animation.h>
#include <engine/errors.h>
#include <engine/render.h>
#include <engine/routine.h>
#include <engine/scene.h>
#include <engine/sprite.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using Engine::Component;
using Engine::GameObject;

// Records what the engine tells it, in order. Events go into the journal as words, while frames
// and routine ticks are counted apart, so that the journal can be compared whole however many
// frames have run. The constructor asks for the frame and visibility hooks.
class Listener : public Component {
public:
    Listener() { SetFrameHooks(Engine::kFrameHook | Engine::kVisibilityHook); }
    void OnActivated() override { journal.push_back("activated"); }
    void OnDeactivated() override { journal.push_back("deactivated"); }
    void OnStarted() override { journal.push_back("started"); }
    void OnFrame() override { ++frames; }
    void OnApplicationFocus(bool focused) override { journal.push_back(focused ? "focus" : "blur"); }
    void OnApplicationPause(bool paused) override { journal.push_back(paused ? "pause" : "resume"); }
    void OnApplicationQuit() override { journal.push_back("quit"); }
    void OnBecameVisible() override { journal.push_back("visible"); }
    void OnBecameInvisible() override { journal.push_back("invisible"); }
    // Runs without end, adding one tick and then waiting for the next frame, so the counter shows
    // for how many frames the routine was resumed.
    Engine::Routine Count() {
        for (;;) {
            ++routineTicks;
            co_await Engine::NextFrame{};
        }
    }

    std::vector<std::string> journal;
    int frames = 0;
    int routineTicks = 0;
};

class ComponentEventsTest : public ::testing::Test {
protected:
    // Declared before the engine, so it captures from before the engine starts until after it is
    // gone.
    TestSupport::LogCapture log;
    TestSupport::HeadlessEngine engine;
};

TEST_F(ComponentEventsTest, DisablingSkipsFrameHooksAndStartsButRoutinesGoOn) {
    GameObject& object = Engine::CreateGameObject("o");
    auto& listener = object.AddComponent<Listener>();
    listener.SetEnabled(false);
    engine.Step(2);
    // Two frames pass without a frame call. The journal shows "deactivated" from the SetEnabled
    // call but no "started": the start is held back, not lost, and comes in the first step after
    // enabling.
    EXPECT_EQ(listener.frames, 0);
    // Not started while disabled; started once enabled.
    EXPECT_EQ(listener.journal, (std::vector<std::string>{"activated", "deactivated"}));
    listener.SetEnabled(true);
    engine.Step();
    EXPECT_EQ(listener.journal, (std::vector<std::string>{"activated", "deactivated", "activated", "started"}));
    EXPECT_EQ(listener.frames, 1);

    listener.StartRoutine(listener.Count());
    // Read after StartRoutine, so the check below holds whether or not the routine ran up to its
    // first wait at once.
    int ticks = listener.routineTicks;
    listener.SetEnabled(false);
    engine.Step(3);
    EXPECT_EQ(listener.frames, 1);
    EXPECT_EQ(listener.routineTicks, ticks + 3);
    // Switching the object off while disabled tells it nothing more.
    listener.journal.clear();
    // The component was told "deactivated" when it was disabled. Switching its object off and on
    // changes nothing for it, since it is inactive before, between and after.
    object.SetActive(false);
    object.SetActive(true);
    EXPECT_TRUE(listener.journal.empty());
    EXPECT_FALSE(listener.IsActiveAndEnabled());
}

// Each frame phase runs its own hook on the components that asked for it; a hook with no
// call of its own (visibility), none, several at once or an unknown bit is refused rather
// than read past the phase tables.
TEST_F(ComponentEventsTest, FrameHooksRunOnePhaseAndRefuseMasksThatNameNone) {
    struct Phases : Component {
        Phases() {
            SetFrameHooks(Engine::kFrameHook | Engine::kFixedStepHook | Engine::kLateFrameHook | Engine::kGuiHook |
                          Engine::kVisibilityHook);
        }
        void OnFrame() override { calls.push_back("frame"); }
        void OnFixedStep() override { calls.push_back("fixed"); }
        void OnLateFrame() override { calls.push_back("late"); }
        void OnGui() override { calls.push_back("gui"); }
        std::vector<std::string> calls;
    };
    auto& phases = Engine::CreateGameObject("phases").AddComponent<Phases>();
    Engine::Scene& scene = engine.Scene();
    // This test calls the phases directly and not through engine.Step(), so it has to run the
    // pending starts itself.
    scene.RunStarts();
    const struct {
        // Held as a plain number so that the table can also contain combinations and unknown bits;
        // the cast below turns them into the enum that RunFrameHooks takes.
        std::uint32_t hook;
        const char* call;  // nullptr: refused
    } cases[] = {
        {Engine::kFrameHook, "frame"},
        {Engine::kFixedStepHook, "fixed"},
        {Engine::kLateFrameHook, "late"},
        {Engine::kGuiHook, "gui"},
        {Engine::kVisibilityHook, nullptr},
        {Engine::kNoFrameHooks, nullptr},
        {Engine::kFrameHook | Engine::kLateFrameHook, nullptr},
        {1u << 31, nullptr},
    };
    for (const auto& c : cases) {
        phases.calls.clear();
        auto hook = static_cast<Engine::FrameHook>(c.hook);
        if (c.call) {
            scene.RunFrameHooks(hook);
            EXPECT_EQ(phases.calls, std::vector<std::string>{c.call}) << "hook mask " << c.hook;
        } else {
            EXPECT_THROW(scene.RunFrameHooks(hook), Engine::ArgumentError) << "hook mask " << c.hook;
            // A refusal must come before any hook has run: the mask of frame and late frame
            // together may not call OnFrame first and throw afterwards.
            EXPECT_TRUE(phases.calls.empty()) << "hook mask " << c.hook;
        }
    }
}

TEST_F(ComponentEventsTest, ApplicationEventsReachEnabledComponentsOnActiveObjects) {
    auto& on = Engine::CreateGameObject("on").AddComponent<Listener>();
    auto& off = Engine::CreateGameObject("off").AddComponent<Listener>();
    auto& disabled = Engine::CreateGameObject("disabled").AddComponent<Listener>();
    off.GetGameObject().SetActive(false);
    disabled.SetEnabled(false);
    // Cleared after the switches above, because activating and deactivating also write to the
    // journals.
    on.journal.clear();
    off.journal.clear();
    disabled.journal.clear();

    Engine::Runtime& runtime = engine.Runtime();
    runtime.SetApplicationFocus(false);  // losing focus also pauses
    runtime.SetMinimized(true);          // still paused: no second pause
    runtime.SetApplicationFocus(true);   // still minimised: no resume yet
    runtime.SetMinimized(false);
    runtime.NotifyApplicationQuit();
    runtime.NotifyApplicationQuit();  // once only
    // The application counts as paused while it is unfocused or minimised. Losing focus gives
    // "blur" and "pause", minimising adds nothing, regaining focus gives "focus" alone, and
    // restoring the window ends the last reason and gives "resume".
    EXPECT_EQ(on.journal, (std::vector<std::string>{"blur", "pause", "focus", "resume", "quit"}));
    EXPECT_TRUE(off.journal.empty());
    EXPECT_TRUE(disabled.journal.empty());
}

// The listener draws nothing itself: it is told about the visibility of the graphic on its object.
// The last journal entry is what counts here, as activation and start are recorded before it.
TEST_F(ComponentEventsTest, VisibilityFollowsTheMainCameraAndIsComputedHeadless) {
    Engine::CreateGameObject("Camera").AddComponent<Engine::Camera>();
    GameObject& object = Engine::CreateGameObject("thing");
    auto& sprite = object.AddComponent<Engine::SpriteRenderer>();
    sprite.size = {20, 20};
    auto& listener = object.AddComponent<Listener>();
    engine.Step();
    EXPECT_EQ(listener.journal.back(), "visible");
    EXPECT_TRUE(listener.IsVisible());
    object.GetTransform().SetPosition({0, 2000, 0});  // far above the view
    engine.Step();
    EXPECT_EQ(listener.journal.back(), "invisible");
    engine.Step(3);
    // Three more frames out of view add no entry: the event marks the change and is not repeated
    // while the state lasts.
    EXPECT_EQ(std::count(listener.journal.begin(), listener.journal.end(), "invisible"), 1);
    object.GetTransform().SetPosition({0, 0, 0});
    engine.Step();
    EXPECT_EQ(listener.journal.back(), "visible");
    // The listener stays enabled and the object active, so the change comes from the graphic
    // alone.
    sprite.SetEnabled(false);  // a disabled graphic is not seen
    engine.Step();
    EXPECT_EQ(listener.journal.back(), "invisible");
}

TEST_F(ComponentEventsTest, AnimationPlayerStepsByHandWhileDisabled) {
    GameObject& object = Engine::CreateGameObject("anim");
    auto& player = object.AddComponent<Engine::AnimationPlayer>();
    EXPECT_FALSE(player.HasController());
    // A state holds its name, its length in seconds, whether it loops, and its curves. Here x goes
    // from 0 at time 0 to 100 at 0.5 seconds.
    player.states.push_back({"open", 0.5f, false, {{"x", {{0, 0}, {0.5f, 100}}}}});
    player.states.push_back({"idle", 1.0f, true, {}});
    player.states.push_back({"snap", 0.0f, false, {}});
    EXPECT_TRUE(player.HasController());
    EXPECT_EQ(player.NormalizedTime(), 0);
    player.SetEnabled(false);
    ASSERT_TRUE(player.Play("open"));
    engine.Step(5);  // disabled: the frames do not move it
    EXPECT_EQ(player.CurrentTime(), 0);
    player.Advance(0.25f);
    // 0.25 of 0.5 seconds is half the state, so x stands midway between its two keys, at 50.
    // Advance also writes the pose to the transform, with no frame needed.
    EXPECT_FLOAT_EQ(player.NormalizedTime(), 0.5f);
    EXPECT_NEAR(object.GetTransform().GetLocalPosition().x, 50, 1e-3);
    EXPECT_FALSE(player.CurrentStateLoops());
    player.Advance(1.0f);
    // 0.25 + 1.0 seconds runs well past the length of 0.5. A state that does not loop stops at its
    // end, so the normalised time is 1 and not 2.5.
    EXPECT_FLOAT_EQ(player.NormalizedTime(), 1.0f);
    ASSERT_TRUE(player.Play("idle"));
    EXPECT_TRUE(player.CurrentStateLoops());
    ASSERT_TRUE(player.Play("snap"));
    EXPECT_FLOAT_EQ(player.NormalizedTime(), 1.0f);  // nothing to play through: at its end
}

}  // namespace
