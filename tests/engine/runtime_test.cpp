// The frame loop: phase order, fixed steps and time.

#include <string>
#include <vector>

#include <engine/runtime.h>
#include <engine/scene.h>
#include <engine/time.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

class PhaseRecorder : public Engine::Component {
public:
    PhaseRecorder() {
        // Asks for the four phases recorded below; the vector then holds them in the order the
        // loop called them.
        SetFrameHooks(Engine::kFrameHook | Engine::kFixedStepHook | Engine::kLateFrameHook | Engine::kGuiHook);
    }
    void OnFixedStep() override { phases.push_back("fixed"); }
    void OnFrame() override { phases.push_back("frame"); }
    void OnLateFrame() override { phases.push_back("late"); }
    void OnGui() override { phases.push_back("gui"); }
    std::vector<std::string> phases;
};

TEST(RuntimeTest, PhasesRunInFrameOrderAndFixedStepsFollowGameTime) {
    TestSupport::HeadlessEngine engine(0.05f);
    Engine::Time::SetFixedDeltaTime(0.02f);
    auto& recorder = Engine::CreateGameObject("r").AddComponent<PhaseRecorder>();
    int physicsSteps = 0;
    engine.Runtime().SetPhysicsStep([&](float dt) {
        EXPECT_FLOAT_EQ(dt, 0.02f);
        ++physicsSteps;
    });
    engine.Step();
    // 0.05 s holds two fixed steps of 0.02 s; they come before the frame's own phases.
    EXPECT_EQ(recorder.phases, (std::vector<std::string>{"fixed", "fixed", "frame", "late", "gui"}));
    engine.Step(19);
    // 20 frames of 0.05 s make 1 s, and 1 / 0.02 = 50. That needs the remainder to carry over: the
    // first frame runs two steps and keeps 0.01 s, so the second has 0.06 s and runs three.
    // Dropping it would give only 20 x 2 = 40.
    EXPECT_EQ(physicsSteps, 50);  // 1 s of game time
    EXPECT_NEAR(Engine::Time::GameTime(), 1.0, 1e-6);
    EXPECT_NEAR(Engine::Time::RealTimeSinceStartup(), 1.0, 1e-6);
    EXPECT_EQ(Engine::Time::FrameCount(), 20u);
}

TEST(RuntimeTest, TimeScaleSlowsGameTimeButNotRealTime) {
    TestSupport::HeadlessEngine engine(0.1f);
    Engine::Time::SetTimeScale(0.5f);
    engine.Step(10);
    // Ten frames of 0.1 s at half speed: 10 x 0.1 x 0.5 = 0.5 s of game time against 1 s of real
    // time.
    EXPECT_NEAR(Engine::Time::GameTime(), 0.5, 1e-6);
    EXPECT_NEAR(Engine::Time::RealTimeSinceStartup(), 1.0, 1e-6);
    Engine::Time::SetTimeScale(1);
}

TEST(RuntimeTest, RunStopsAfterMaxFramesOrOnQuit) {
    Engine::RuntimeOptions options;
    options.maxFrames = 7;
    Engine::Runtime runtime(options);
    EXPECT_EQ(runtime.Run(), 0);
    EXPECT_EQ(runtime.FramesRun(), 7);

    Engine::RuntimeOptions unlimited;
    Engine::Runtime quitting(unlimited);
    int frames = 0;
    quitting.SetAfterRender([&] {
        if (++frames == 3) {
            // The request comes from inside the third frame. That frame still counts, no fourth
            // one starts, and Run returns the 4 passed here, where a run ended by maxFrames
            // returns 0.
            quitting.RequestQuit(4);
        }
    });
    EXPECT_EQ(quitting.Run(), 4);
    EXPECT_EQ(quitting.FramesRun(), 3);
}

}  // namespace

namespace {

// Counts logic frames and the frames drawn.
class FrameCounter : public Engine::Component {
public:
    FrameCounter() { SetFrameHooks(Engine::kFrameHook); }
    void OnFrame() override { ++frames; }
    int frames = 0;
};

// Stands in for a window. PumpEvents returns true because false would mean that the user has quit.
class CountingFrontEnd : public Engine::FrontEnd {
public:
    explicit CountingFrontEnd(int& drawn) : mDrawn(drawn) {}
    bool PumpEvents() override { return true; }
    void Render() override { ++mDrawn; }

private:
    // A reference, because the runtime takes over the front end while the test keeps the count.
    int& mDrawn;
};

}  // namespace

TEST(RuntimeTest, DisplayRateDoesNotChangeTheLogic) {
    struct Case {
        double displayRate;
        int displayFrames;  // ten seconds of display
    };
    // At 144 Hz many display frames run no logic frame at all (600 against 1440), and at 20 Hz
    // each has to catch up about three.
    for (Case c : {Case{30, 300}, Case{60, 600}, Case{144, 1440}, Case{20, 200}}) {
        TestSupport::HeadlessEngine engine;
        int drawn = 0;
        engine.Runtime().SetFrontEnd(std::make_unique<CountingFrontEnd>(drawn));
        auto& counter = Engine::CreateGameObject("c").AddComponent<FrameCounter>();
        for (int i = 0; i < c.displayFrames; ++i) {
            engine.Runtime().RunDisplayFrame(1.0 / c.displayRate);
        }
        // Ten seconds are 600 logic frames of 1/60 s at any rate (give or take the one a
        // rounding of the accumulated time leaves for the next display frame).
        EXPECT_NEAR(counter.frames, 600, 1) << c.displayRate;
        EXPECT_NEAR(Engine::Time::GameTime(), counter.frames / 60.0, 1e-6) << c.displayRate;
        EXPECT_EQ(engine.Runtime().FramesRun(), counter.frames) << c.displayRate;
        // Drawing follows the display: one Render per display frame, however many logic frames ran
        // in it.
        EXPECT_EQ(drawn, c.displayFrames) << c.displayRate;
    }
}

TEST(RuntimeTest, AStallDropsTheBacklogInsteadOfRunningItAtOnce) {
    TestSupport::HeadlessEngine engine;
    auto& counter = Engine::CreateGameObject("c").AddComponent<FrameCounter>();
    engine.Runtime().RunDisplayFrame(5.0);  // a debugger stop
    // 5 s would be 300 logic frames of 1/60 s; a single display frame runs only 4 of them.
    EXPECT_EQ(counter.frames, 4);
    engine.Runtime().RunDisplayFrame(1.0 / 60);
    // One further display frame is due one logic frame, which makes 5; the sixth allows for
    // rounding. A kept backlog would push the count past that.
    EXPECT_LE(counter.frames, 6);
}
