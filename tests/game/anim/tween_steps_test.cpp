/*
 * Drives animation steps frame by frame and checks what they do to their target, their state flags
 * and their callbacks. Each test fills a record, turns it into a step through GetAnimation, calls
 * Start and then lets frames pass with Step. Started steps share one running list, whose length
 * Running() reports and which is walked from newest to oldest. The later tests change that list
 * from inside callbacks, where the walk must neither skip nor repeat an entry.
 */
#include <cmath>
#include <memory>

#include <corvantis/core/DLog.h>

#include "anim_fixture.h"

namespace {

using Animation::AnimationBase;
using Animation::MoveAnimation;
using Animation::RotateAnimation;

TEST_F(AnimTest, MoveStepIsHalfWayAtHalfTimeAndCompletesAtItsEnd) {
    for (bool needCallBack : {true, false}) {
        SCOPED_TRACE(needCallBack ? "with callback" : "without callback");
        calls.clear();
        Engine::GameObject& target = MakeTarget();
        AnimationDate data = Record(AnimationType::move, target);
        data.endPostion = {10, 0, 0};
        data.key = "arrived";
        data.needCallBack = needCallBack;
        auto move = AnimationBase::GetAnimation(data, Note());
        ASSERT_TRUE(std::dynamic_pointer_cast<MoveAnimation>(move));
        move->Start();

        Step(kSecond / 2);
        EXPECT_NEAR(target.GetTransform().GetLocalPosition().x, 5, 1e-4);
        // A second is 64 frames here, since 128 degrees a second is 2 a frame further down. 32
        // frames and then 31 leave the one-second move a single frame short, and the next one
        // completes it.
        Step(kSecond / 2 - 1);
        EXPECT_FALSE(move->IsDone);
        Step();
        EXPECT_TRUE(move->IsDone);
        // The last frame has to land exactly on the end position, so this compares without the
        // tolerance used half-way.
        EXPECT_EQ(target.GetTransform().GetLocalPosition(), (Engine::Vec3{10, 0, 0}));
        EXPECT_EQ(calls, needCallBack ? std::vector<std::string>{"arrived"} : std::vector<std::string>{});
        EXPECT_EQ(Running(), 0);
        Engine::Destroy(&target);
    }
}

TEST_F(AnimTest, TimeScallSpeedsTheStepUp) {
    Engine::GameObject& target = MakeTarget("T", {2, 2, 0});
    AnimationDate data = Record(AnimationType::move, target);
    data.endPostion = {2, 6, 0};
    // Doubled speed takes the one-second curve through in half a second: still running after 31
    // frames, done after 32.
    data.timeScall = 2;
    auto move = AnimationBase::GetAnimation(data, nullptr);
    move->Start();
    Step(kSecond / 2 - 1);
    EXPECT_FALSE(move->IsDone);
    Step();
    EXPECT_TRUE(move->IsDone);
    EXPECT_EQ(target.GetTransform().GetLocalPosition(), (Engine::Vec3{2, 6, 0}));
}

TEST_F(AnimTest, RestartedMoveGoesOnFromWhereTheObjectIs) {
    Engine::GameObject& target = MakeTarget();
    AnimationDate data = Record(AnimationType::move, target);
    data.endPostion = {8, 0, 0};
    auto move = std::dynamic_pointer_cast<MoveAnimation>(AnimationBase::GetAnimation(data, nullptr));
    move->Start();
    Step(kSecond / 2);
    target.GetTransform().SetLocalPosition({4, 4, 0});
    move->Start();
    EXPECT_EQ(move->startpos, (Engine::Vec3{4, 4, 0}));
    // The restart also sets the time back to zero, so half a second later the object is midway
    // between {4, 4} and {8, 0}, which is {6, 2}. With the old start it would be at {4, 0}.
    Step(kSecond / 2);
    EXPECT_NEAR(target.GetTransform().GetLocalPosition().x, 6, 1e-4);
    EXPECT_NEAR(target.GetTransform().GetLocalPosition().y, 2, 1e-4);
}

TEST_F(AnimTest, LoopingRotationKeepsOrRestartsItsSpeedCurve) {
    struct Case {
        bool keepTimer;
        int dir;
    };
    for (Case c : {Case{true, 1}, Case{false, -1}}) {
        SCOPED_TRACE(c.keepTimer ? "onMaxKeepTimer" : "timer restarts");
        Engine::GameObject& target = MakeTarget();
        AnimationDate data = Record(AnimationType::rot, target);
        data.loop = true;
        data.onMaxKeepTimer = c.keepTimer;
        data.angleSpeed = 128;
        data.dir = c.dir;
        data.needCallBack = true;
        auto rot = std::dynamic_pointer_cast<RotateAnimation>(AnimationBase::GetAnimation(data, Note()));
        rot->Start();
        Step(kSecond);  // the speed curve has reached 1
        EXPECT_FLOAT_EQ(rot->curAngle, 128);
        float before = target.GetTransform().GetLocalRotation();
        Step();
        float turned = target.GetTransform().GetLocalRotation() - before;
        if (c.keepTimer) {
            // Full speed from now on: 128 degrees per second is 2 degrees a frame.
            EXPECT_FLOAT_EQ(rot->curAngle, 128);
            EXPECT_FLOAT_EQ(turned, 2.0f * c.dir);
        } else {
            // The curve starts again from 0.
            EXPECT_LT(rot->curAngle, 1);
            // Multiplying by dir makes the turn positive for both directions, so one pair of
            // bounds serves. One frame into a linear curve the speed would already be 128 / 64 =
            // 2, so these low limits rely on a curve that starts slowly.
            EXPECT_GT(turned * c.dir, 0);
            EXPECT_LT(turned * c.dir, 0.01f);
        }
        // Three more curve lengths pass without completion, so a looping step does not call back
        // by itself even with needCallBack set.
        Step(3 * kSecond);
        EXPECT_FALSE(rot->IsDone);
        EXPECT_TRUE(rot->IsRunning());
        EXPECT_TRUE(calls.empty());
        rot->Stop();
        EXPECT_FALSE(rot->IsRunning());
        EXPECT_EQ(calls.size(), 1u);  // Stop completes the step
        calls.clear();
        Engine::Destroy(&target);
    }
}

TEST_F(AnimTest, PausingDelaysCompletionByThePause) {
    Engine::GameObject& target = MakeTarget();
    AnimationDate data = Record(AnimationType::move, target);
    data.endPostion = {0, 10, 0};
    auto move = AnimationBase::GetAnimation(data, nullptr);
    move->Start();
    Step(kSecond / 4);
    Engine::Vec3 at = target.GetTransform().GetLocalPosition();
    move->Pause(true);
    Step(5 * kSecond);
    EXPECT_EQ(target.GetTransform().GetLocalPosition(), at);
    EXPECT_FALSE(move->IsDone);
    move->Pause(false);
    // 16 frames ran before the pause and 47 run here, 63 of 64. The 320 paused frames must not
    // count, or the move would have been done long ago.
    Step(3 * kSecond / 4 - 1);
    EXPECT_FALSE(move->IsDone);
    Step();
    EXPECT_TRUE(move->IsDone);
}

TEST_F(AnimTest, DestroyingTheTargetKillsTheStepWithoutCallback) {
    Engine::GameObject& target = MakeTarget();
    AnimationDate data = Record(AnimationType::move, target);
    data.endPostion = {10, 0, 0};
    data.needCallBack = true;
    auto move = AnimationBase::GetAnimation(data, Note());
    move->Start();
    Step(10);
    Engine::Destroy(&target);
    // The loss of the target is checked one frame later: the step then ends as dead rather than
    // done, and has left the running list.
    Step();
    EXPECT_TRUE(move->IsDead);
    EXPECT_FALSE(move->IsDone);
    EXPECT_EQ(Running(), 0);
    move->Start();  // a dead step never runs again
    EXPECT_EQ(Running(), 0);
    Step(2 * kSecond);
    EXPECT_TRUE(calls.empty());
}

TEST_F(AnimTest, WaitAndCallBackStepsLetTheirDurationPass) {
    Engine::GameObject& target = MakeTarget();
    AnimationDate wait = Record(AnimationType::wait, target, 0.5f);
    wait.key = "wait";
    AnimationDate call = Record(AnimationType::callback, target, 0.25f);
    call.key = "call";  // no needCallBack: a callback step calls back anyway
    auto w = AnimationBase::GetAnimation(wait, Note());
    auto c = AnimationBase::GetAnimation(call, Note());
    w->Start();
    c->Start();
    Step(kSecond / 4);
    EXPECT_EQ(calls, std::vector<std::string>{"call"});
    // The 0.25-second step was over after 16 frames. These 16 more end the 0.5-second wait, which
    // adds nothing to calls because its record leaves needCallBack unset.
    Step(kSecond / 4);
    EXPECT_TRUE(w->IsDone);
    EXPECT_EQ(calls, std::vector<std::string>{"call"});
    EXPECT_EQ(target.GetTransform().GetLocalPosition(), Engine::Vec3{});
}

TEST_F(AnimTest, KeylessCurveLastsNoTimeAndUnknownKindsHaveNoStep) {
    Engine::GameObject& target = MakeTarget();
    AnimationDate data = Record(AnimationType::move, target);
    data.easeCurve = Engine::Curve();
    data.endPostion = {10, 0, 0};
    auto move = AnimationBase::GetAnimation(data, nullptr);
    ASSERT_TRUE(move);
    EXPECT_EQ(move->lastKeyframe.time, 0);
    move->Start();
    Step();
    EXPECT_TRUE(move->IsDone);
    // Completion does not force the end position: with no keys in the curve the target stays at
    // the origin instead of jumping to {10, 0, 0}.
    EXPECT_EQ(target.GetTransform().GetLocalPosition(), Engine::Vec3{});

    // A value outside the known kinds gives a null pointer, so callers have to test the result
    // before Start.
    data.aniType = static_cast<AnimationType>(9);
    EXPECT_FALSE(AnimationBase::GetAnimation(data, nullptr));
}

TEST_F(AnimTest, ManagerRunsInTheLateListUnderTheScreenManagersKey) {
    Engine::GameObject& target = MakeTarget();
    AnimationDate data = Record(AnimationType::wait, target);
    data.needCallBack = true;
    // The exception is a probe: it leaves the manager's update, and the dispatcher's error report
    // then shows under which list and key the manager is registered.
    auto wait = AnimationBase::GetAnimation(
        data, [](const std::string&) { throw Engine::InvalidOperationError("callback broke"); });
    wait->Start();
    Engine::GameObject* holder = Engine::FindGameObject("AnimationManager");
    ASSERT_TRUE(holder);
    EXPECT_TRUE(holder->SurvivesSceneChange());
    Step(kSecond);
    // The dispatcher reports a failing late-list entry by its list kind and key.
    bool reported = false;
    for (const auto& entry : log.Entries()) {
        reported = reported || entry.text.find("[Late] [UIManager]") != std::string::npos;
    }
    EXPECT_TRUE(reported);
}

TEST_F(AnimTest, CallbackStoppingAnotherAnimationDuringTheWalkSkipsNone) {
    Engine::GameObject& target = MakeTarget();
    std::shared_ptr<AnimationBase> victim;
    AnimationDate first = Record(AnimationType::wait, target, 4);
    auto a = AnimationBase::GetAnimation(first, nullptr);  // oldest entry
    AnimationDate stopper = Record(AnimationType::wait, target, 0.5f);
    stopper.needCallBack = true;
    auto b = AnimationBase::GetAnimation(stopper, [&](const std::string&) { victim->Stop(); });
    AnimationDate last = Record(AnimationType::wait, target, 4);
    victim = AnimationBase::GetAnimation(last, nullptr);  // newest, updated first
    a->Start();
    b->Start();
    victim->Start();
    // In the last of these 32 frames the walk updates victim, then b, whose callback takes victim
    // out of the list above the current position. The walk must still reach a.
    Step(kSecond / 2);
    EXPECT_TRUE(b->IsDone);
    EXPECT_TRUE(victim->IsDone);
    EXPECT_EQ(Running(), 1);
    // 0.5 means one update in each of the 32 frames: a was not skipped, and victim had its turn
    // before it was stopped.
    EXPECT_FLOAT_EQ(a->aniTimer, 0.5f);
    EXPECT_FLOAT_EQ(victim->aniTimer, 0.5f);
}

TEST_F(AnimTest, RemovalBelowTheWalkUpdatesNoEntryTwice) {
    Engine::GameObject& target = MakeTarget();
    auto oldest = AnimationBase::GetAnimation(Record(AnimationType::wait, target, 4), nullptr);
    auto middle = AnimationBase::GetAnimation(Record(AnimationType::wait, target, 4), nullptr);
    std::shared_ptr<AnimationBase> newest;
    AnimationDate again = Record(AnimationType::wait, target, 0.5f);
    again.needCallBack = true;
    // On completion it starts over and stops the oldest entry, which moves it down by one.
    newest = AnimationBase::GetAnimation(again, [&](const std::string&) {
        newest->Start();
        oldest->Stop();
    });
    for (const auto& ani : {oldest, middle, newest}) {
        ani->Start();
    }
    // The list is oldest, middle, newest at 0, 1, 2. When newest ends at 2, removing oldest moves
    // it to 1, the index the walk visits next, where a plain countdown would update it a second
    // time.
    Step(kSecond / 2);
    EXPECT_EQ(Running(), 2);
    EXPECT_EQ(newest->aniTimer, 0);  // restarted, and not updated again in that frame
    Step();
    EXPECT_EQ(newest->aniTimer, kFrame);
    // A frame of 1/64 second is exact in binary, so the sums can be compared for equality. This
    // timer also shows that middle missed no frame when it moved down to 0.
    EXPECT_EQ(middle->aniTimer, 0.5f + kFrame);
}

TEST_F(AnimTest, RemoveAtAndRemoveLeaveTheRestRunning) {
    Engine::GameObject& target = MakeTarget();
    auto a = AnimationBase::GetAnimation(Record(AnimationType::wait, target), nullptr);
    auto b = AnimationBase::GetAnimation(Record(AnimationType::wait, target), nullptr);
    a->Start();
    b->Start();
    a->Start();  // already running: listed once
    EXPECT_EQ(Running(), 2);
    AnimationManager::RemoveAt(5);
    AnimationManager::RemoveAt(-1);
    EXPECT_EQ(Running(), 2);
    AnimationManager::RemoveAt(0);
    EXPECT_EQ(Running(), 1);
    // RemoveAt(0) has already taken a out, so removing it again has to leave b alone.
    AnimationManager::Remove(a.get());
    EXPECT_EQ(Running(), 1);
    Step();
    EXPECT_EQ(b->aniTimer, kFrame);
    EXPECT_EQ(a->aniTimer, 0);
}

}  // namespace
