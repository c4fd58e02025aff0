// The frame loop: phase order, fixed steps and time.

#include <engine/runtime.h>
#include <engine/scene.h>
#include <engine/time.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

class PhaseRecorder : public Engine::Component {
public:
    PhaseRecorder() {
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
    EXPECT_EQ(physicsSteps, 50);  // 1 s of game time
    EXPECT_NEAR(Engine::Time::GameTime(), 1.0, 1e-6);
    EXPECT_NEAR(Engine::Time::RealTimeSinceStartup(), 1.0, 1e-6);
    EXPECT_EQ(Engine::Time::FrameCount(), 20u);
}

TEST(RuntimeTest, TimeScaleSlowsGameTimeButNotRealTime) {
    TestSupport::HeadlessEngine engine(0.1f);
    Engine::Time::SetTimeScale(0.5f);
    engine.Step(10);
    EXPECT_NEAR(Engine::Time::GameTime(), 0.5, 1e-6);
    EXPECT_NEAR(Engine::Time::RealTimeSinceStartup(), 1.0, 1e-6);
    Engine::Time::SetTimeScale(1);
}

TEST(RuntimeTest, RunStopsAfterMaxFramesOrOnQuit) {
    Engine::Scene::Get().Reset();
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
            quitting.RequestQuit(4);
        }
    });
    EXPECT_EQ(quitting.Run(), 4);
    EXPECT_EQ(quitting.FramesRun(), 3);
}

}  // namespace
