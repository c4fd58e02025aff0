// Wait-and-resume routines on components, driven by the frame loop.

#include <memory>
#include <vector>

#include <engine/routine.h>
#include <engine/scene.h>
#include <engine/time.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using Engine::Routine;
using Engine::WaitSeconds;

// Adds nothing to Component; the tests only need an owner for their routines.
class Host : public Engine::Component {};

// Counts live coroutine frames. As a local of a routine it is destroyed with the frame, even when
// the routine is suspended and never runs to its end.
struct Marker {
    explicit Marker(int* alive) : mAlive(alive) { ++*mAlive; }
    ~Marker() { --*mAlive; }
    int* mAlive;
};

// The coroutine frame keeps only a reference to out, so the vector must outlive the routine.
Routine Steps(std::vector<int>& out, float wait) {
    out.push_back(1);
    co_await WaitSeconds{wait};
    out.push_back(2);
    co_await Engine::NextFrame{};
    out.push_back(3);
}

Routine Forever(int* alive, int* ticks) {
    Marker marker(alive);
    for (;;) {
        ++*ticks;
        co_await WaitSeconds{0.1f};
    }
}

Routine Fails() {
    co_await Engine::NextFrame{};
    throw std::runtime_error("routine broke");
}

class RoutineTest : public ::testing::Test {
protected:
    TestSupport::LogCapture log;
    TestSupport::HeadlessEngine engine{0.1f};
    // Initialized after engine, whose scene the object is created in.
    Host& host = Engine::CreateGameObject("host").AddComponent<Host>();
};

TEST_F(RoutineTest, RunsToFirstWaitAtOnceThenResumesAfterGameTime) {
    std::vector<int> out;
    host.StartRoutine(Steps(out, 0.25f));
    EXPECT_EQ(out, (std::vector<int>{1}));
    engine.Step(2);  // 0.2 s
    EXPECT_EQ(out, (std::vector<int>{1}));
    engine.Step();  // 0.3 s
    EXPECT_EQ(out, (std::vector<int>{1, 2}));
    // The wait for the next frame began in the step before, so one more step ends the routine and
    // removes it from the scene's count.
    engine.Step();
    EXPECT_EQ(out, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(engine.Scene().RoutineCount(), 0u);
}

TEST_F(RoutineTest, GameTimeWaitsStopWhileTimeScaleIsZero) {
    std::vector<int> out;
    host.StartRoutine(Steps(out, 0.15f));
    Engine::Time::SetTimeScale(0);
    engine.Step(10);
    EXPECT_EQ(out, (std::vector<int>{1}));
    Engine::Time::SetTimeScale(1);
    // The ten frames at scale 0 added nothing to the wait: 0.15 s still takes two steps of 0.1 s.
    engine.Step(2);
    EXPECT_EQ(out, (std::vector<int>{1, 2}));
}

TEST_F(RoutineTest, StoppingAndDestroyingTheOwnerEndRoutinesAndFreeTheirState) {
    int alive = 0;
    int ticks = 0;
    Engine::RoutineId id = host.StartRoutine(Forever(&alive, &ticks));
    EXPECT_EQ(alive, 1);
    engine.Step(3);
    host.StopRoutine(id);
    // After StopRoutine the state is checked one step later, whereas Destroy below must free it at
    // once, with no step in between.
    engine.Step();
    EXPECT_EQ(alive, 0);
    int stoppedAt = ticks;
    engine.Step(3);
    EXPECT_EQ(ticks, stoppedAt);

    host.StartRoutine(Forever(&alive, &ticks));
    Engine::Destroy(&host.GetGameObject());
    EXPECT_EQ(alive, 0);
}

TEST_F(RoutineTest, FailingRoutineEndsAndIsLogged) {
    host.StartRoutine(Fails());
    // The first step resumes the routine into its throw. The exception must not escape Step; it
    // ends the routine and goes to the log.
    engine.Step(2);
    EXPECT_EQ(engine.Scene().RoutineCount(), 0u);
    ASSERT_FALSE(log.Entries().empty());
    EXPECT_NE(log.Entries().back().text.find("routine broke"), std::string::npos);
}

}  // namespace
