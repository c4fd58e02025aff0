// Touch phases from the fingers pressed, moved and lifted between frames.

#include <engine/input.h>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

using Engine::TouchPhase;
namespace Input = Engine::Input;

TEST(InputTest, FingerGoesThroughItsPhases) {
    TestSupport::FreshWorld world;
    Input::BeginFrame();
    EXPECT_EQ(Input::TouchCount(), 0);

    struct Step {
        enum { Press, Release, Nothing } action;
        Engine::Vec2 at;
        TouchPhase phase;
        Engine::Vec2 delta;
    };
    const Step steps[] = {
        {Step::Press, {10, 20}, TouchPhase::Began, {0, 0}},
        {Step::Press, {15, 20}, TouchPhase::Moved, {5, 0}},
        {Step::Nothing, {}, TouchPhase::Stationary, {0, 0}},
        {Step::Release, {}, TouchPhase::Ended, {0, 0}},
    };
    for (const Step& step : steps) {
        // Pressing a finger that is already down moves it: (10, 20) to (15, 20) gives a delta of
        // (5, 0).
        if (step.action == Step::Press) {
            Input::PressFinger(0, step.at);
        } else if (step.action == Step::Release) {
            Input::ReleaseFinger(0);
        }
        // Presses and releases become touches only when a frame begins, so the step's action has
        // to come first.
        Input::BeginFrame();
        ASSERT_EQ(Input::TouchCount(), 1);
        EXPECT_EQ(Input::GetTouch(0).phase, step.phase);
        EXPECT_EQ(Input::GetTouch(0).deltaPosition, step.delta);
    }
    // A lifted finger is reported as Ended for one frame and dropped at the next.
    Input::BeginFrame();
    EXPECT_EQ(Input::TouchCount(), 0);
    EXPECT_EQ(Input::GetTouch(5).fingerId, 0);  // out of range: a default touch
}

}  // namespace
