/*
 * Checks frame by frame how combined animations run: queues, parallel groups, the AniCombinObject
 * that builds either from data records, and the holder component that a JSON template configures.
 * Steps are made from records, handed to a combination, started and then advanced with Step, where
 * kSecond is the number of frames in one second of animation. A combination sees that its steps
 * are done one frame after the last of them, hence the extra frame in many expected counts. The
 * entries in calls show which callbacks ran, and Running shows what is still being driven.
 */
#include <memory>

#include <engine/resources.h>
#include <engine/templates.h>

#include "game/anim/AniCombinHolder.h"
#include "game/anim/AniCombinObject.h"
#include "game/anim/AnimTemplates.h"
#include "game/anim/AnimationCombin.h"

#include "anim_fixture.h"

namespace {

using Animation::AniCombinObject;
using Animation::AniCombinType;
using Animation::AnimationBase;
using Animation::AnimationList;
using Animation::AnimationParallel;
using Animation::AnimationQueue;

class CombinTest : public AnimTest {
protected:
    // Makes one wait step for each number, lasting that many seconds. The steps get no callback,
    // so an entry in calls comes from the combination itself.
    AnimationList Waits(std::initializer_list<float> seconds) {
        AnimationList steps;
        for (float s : seconds) {
            steps.push_back(AnimationBase::GetAnimation(Record(AnimationType::wait, target, s), nullptr));
        }
        return steps;
    }
    // Counts entries of the Error category alone; warnings and plain messages in the log do not
    // change the result.
    int ErrorCount() const {
        int errors = 0;
        for (const auto& entry : log.Entries()) {
            errors += entry.category == Engine::LogCategory::Error ? 1 : 0;
        }
        return errors;
    }

    Engine::GameObject& target = MakeTarget();
};

TEST_F(CombinTest, QueueCompletesOneFrameAfterItsLastStep) {
    auto queue = std::make_shared<AnimationQueue>(Waits({1, 2}));
    queue->FinishedDelgate = Note();
    queue->Start();
    EXPECT_EQ(Running(), 1);  // the queue drives its steps itself
    Step(kSecond);
    EXPECT_TRUE(queue->aniList[0]->IsDone);
    EXPECT_EQ(queue->aniList[1]->aniTimer, 0);  // the next step starts on the next frame
    // The waits take kSecond and 2 * kSecond frames. On frame 3 * kSecond the last step is done
    // but the queue is still open; it closes on frame 3 * kSecond + 1.
    Step(2 * kSecond);
    EXPECT_TRUE(queue->aniList[1]->IsDone);
    EXPECT_FALSE(queue->IsDone);
    Step();
    EXPECT_TRUE(queue->IsDone);
    // Comparing the whole vector checks the number of calls together with the recorded text.
    EXPECT_EQ(calls, std::vector<std::string>{""});
    EXPECT_EQ(Running(), 0);
}

TEST_F(CombinTest, LoopingQueueStartsOver) {
    auto queue = std::make_shared<AnimationQueue>(Waits({1, 2}));
    queue->Loop = true;
    queue->FinishedDelgate = Note();
    queue->Start();
    // On frame 3 * kSecond + 1 a plain queue would complete. A looping one uses that frame to
    // return to index 0 and clear its steps' done flags, so it never reaches its callback.
    Step(3 * kSecond + 1);
    EXPECT_FALSE(queue->IsDone);
    EXPECT_EQ(queue->curIndex, 0);
    EXPECT_FALSE(queue->aniList[1]->IsDone);
    // The restarted first wait takes its full kSecond frames again, and its end moves the index on
    // to 1.
    Step(kSecond);
    EXPECT_TRUE(queue->aniList[0]->IsDone);
    EXPECT_EQ(queue->curIndex, 1);
    EXPECT_TRUE(calls.empty());
}

TEST_F(CombinTest, ParallelCompletesOnTheFrameAfterTheLongestStep) {
    // RunParallel also starts the group, so no Start call follows, unlike with a group made by
    // make_shared.
    auto group = AnimationParallel::RunParallel(Waits({1, 2}));
    group->FinishedDelgate = Note();
    ASSERT_EQ(group->aniCount, 2);
    Step(kSecond);
    EXPECT_TRUE(group->aniList[0]->IsDone);
    Step(kSecond);
    EXPECT_TRUE(group->aniList[1]->IsDone);
    EXPECT_FALSE(group->IsDone);
    Step();
    EXPECT_TRUE(group->IsDone);
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(CombinTest, LoopingParallelRestartsEveryStep) {
    auto group = std::make_shared<AnimationParallel>(Waits({1, 0.5f}));
    group->Loop = true;
    group->Start();
    // The longer wait decides the restart: both steps are done by frame kSecond, and the next
    // frame resets them. The half-second step, done long before, is back at timer 0 and moves by
    // one kFrame on the frame after that.
    Step(kSecond + 1);
    EXPECT_FALSE(group->IsDone);
    EXPECT_FALSE(group->aniList[0]->IsDone);
    EXPECT_EQ(group->aniList[1]->aniTimer, 0);
    Step();
    EXPECT_EQ(group->aniList[1]->aniTimer, kFrame);
}

TEST_F(CombinTest, CombinationLosingItsTargetsDisposesItself) {
    Engine::GameObject& other = MakeTarget("Other");
    // Both combinations build a step from this one record, so destroying its object hits the queue
    // and the group alike.
    AnimationDate mover = Record(AnimationType::move, other);
    mover.endPostion = {1, 1, 0};
    // The queue loses its only step; the group keeps the step whose object lives.
    auto queue = AnimationQueue::RunQueue({AnimationBase::GetAnimation(mover, nullptr)});
    auto group =
        AnimationParallel::RunParallel({AnimationBase::GetAnimation(mover, nullptr),
                                        AnimationBase::GetAnimation(Record(AnimationType::wait, target, 2), nullptr)});
    queue->FinishedDelgate = Note();
    group->FinishedDelgate = Note();
    Step(5);
    // The queue drops from one step to none and dies; the group drops from two to one and carries
    // on.
    Engine::Destroy(&other);
    Step(2);
    EXPECT_TRUE(queue->IsDead);
    EXPECT_EQ(queue->aniCount, 0);
    EXPECT_FALSE(group->IsDead);
    EXPECT_EQ(group->aniCount, 1);
    EXPECT_EQ(Running(), 1);
    // The two-second wait has already had 5 + 2 frames, so these frames take it past its end and
    // past the extra frame that closes the group.
    Step(2 * kSecond);
    EXPECT_TRUE(group->IsDone);
    EXPECT_EQ(calls.size(), 1u);  // only the group completed
}

TEST_F(CombinTest, CombinObjectBuildsTheConfiguredKind) {
    struct Case {
        AniCombinType type;
        bool parallel;
        int framesToDone;
    };
    // With steps of 0.5 and 1 second, the kinds that run in sequence need kSecond / 2 + kSecond =
    // 3 * kSecond / 2 frames, the parallel one just the longer kSecond. Each then needs one more
    // frame to close.
    const Case cases[] = {
        {AniCombinType::single, false, 3 * kSecond / 2 + 1},
        {AniCombinType::queue, false, 3 * kSecond / 2 + 1},
        {AniCombinType::parallel, true, kSecond + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        // The fixture is shared by all rows, so the callbacks of the previous kind are removed
        // first.
        calls.clear();
        AniCombinObject combin;
        combin.type = c.type;
        AnimationDate half = Record(AnimationType::wait, target, 0.5f);
        half.key = "half";
        half.needCallBack = true;
        combin.aniDataList = {half, Record(AnimationType::wait, target, 1)};
        combin.InitAniCombin(Note());
        ASSERT_TRUE(combin.aniCombin);
        EXPECT_EQ(std::dynamic_pointer_cast<AnimationParallel>(combin.aniCombin) != nullptr, c.parallel);
        combin.Start();
        // Stopping one frame short and then taking a single step pins completion to an exact
        // frame.
        Step(c.framesToDone - 1);
        EXPECT_FALSE(combin.aniCombin->IsDone);
        Step();
        EXPECT_TRUE(combin.aniCombin->IsDone);
        // Only the step that asked for it calls back; the combination has no callback.
        EXPECT_EQ(calls, std::vector<std::string>{"half"});
    }
}

TEST_F(CombinTest, CombinObjectWithNothingBuiltDoesNothing) {
    AniCombinObject empty;
    // With no records there is nothing to build, and aniCombin stays null. Every call below has to
    // accept that, and the step given to Add must not start running on its own.
    empty.InitAniCombin(Note());
    EXPECT_FALSE(empty.aniCombin);
    empty.Add(AnimationBase::GetAnimation(Record(AnimationType::wait, target), nullptr));
    empty.Start();
    empty.Pause(true);
    empty.Rest();
    empty.Stop();
    EXPECT_EQ(Running(), 0);
    EXPECT_TRUE(calls.empty());
}

TEST_F(CombinTest, UnknownCombinationKindOnAFirstBuildIsReportedAndBuildsNothing) {
    AniCombinObject combin;
    // A value the builder does not know: the first build logs one error and leaves the pointer
    // null, and Start then has nothing to run.
    combin.type = static_cast<AniCombinType>(7);
    combin.aniDataList = {Record(AnimationType::wait, target)};
    combin.InitAniCombin(nullptr);
    EXPECT_FALSE(combin.aniCombin);
    EXPECT_EQ(ErrorCount(), 1);
    combin.Start();
    EXPECT_EQ(Running(), 0);

    // Once something is built, another kind keeps that combination.
    combin.type = AniCombinType::parallel;
    combin.InitAniCombin(nullptr);
    // This copy keeps the combination alive, so an equal pointer later means the same object and
    // not a new one at a reused address.
    auto built = combin.aniCombin;
    combin.type = static_cast<AniCombinType>(7);
    combin.InitAniCombin(nullptr);
    EXPECT_EQ(combin.aniCombin, built);
}

TEST_F(CombinTest, UnknownStepKindIsLeftOutAndTheOthersRun) {
    AniCombinObject combin;
    AnimationDate bad = Record(AnimationType::wait, target);
    bad.aniType = static_cast<AnimationType>(42);
    AnimationDate move = Record(AnimationType::move, target);
    move.endPostion = {3, 0, 0};
    combin.aniDataList = {bad, move};
    combin.InitAniCombin(nullptr);
    ASSERT_TRUE(combin.aniCombin);
    // Of the two records one is dropped, with one error logged, and the build goes on with the
    // move.
    EXPECT_EQ(combin.aniCombin->aniCount, 1);
    EXPECT_EQ(ErrorCount(), 1);
    combin.Start();
    // One second for the move, then the frame in which the combination finds it done.
    Step(kSecond + 1);
    EXPECT_TRUE(combin.aniCombin->IsDone);
    EXPECT_EQ(target.GetTransform().GetLocalPosition(), (Engine::Vec3{3, 0, 0}));
}

class TemplateTest : public AnimTest {
protected:
    // The component types must be in this engine's registry before a template that names them is
    // instantiated.
    void SetUp() override { RegisterAnimationComponents(engine.Registry()); }

    static Engine::GameObject& Build(const std::string& json) {
        return Engine::Template::Parse("test/Anim", json)->Instantiate();
    }
};

TEST_F(TemplateTest, TemplateConfiguresAndPlaysACombination) {
    // The two records spell their fields differently: aniType as a name and as a number, easeCurve
    // as plain arrays and as an object with keys. The loader has to accept both forms.
    Engine::GameObject& root = Build(R"({
        "name": "Ship",
        "children": [ { "name": "Wing", "position": [1, 0, 0] } ],
        "components": [ { "type": "AniCombinHolder", "playOnStart": true,
          "combin": { "type": "parallel", "loop": false, "aniDataList": [
            { "aniType": "move", "target": "Wing", "endPostion": [1, 8, 0],
              "easeCurve": [[0, 0, 1, 1], [2, 1, 1, 1]] },
            { "aniType": 0, "target": "", "angleSpeed": 90, "dir": -1,
              "easeCurve": { "keys": [ { "time": 0, "value": 1 }, { "time": 1, "value": 1 } ] } }
          ] } } ] })");
    auto* holder = root.GetComponent<AniCombinHolder>();
    ASSERT_TRUE(holder);
    const AniCombinObject& combin = holder->combin;
    ASSERT_EQ(combin.aniDataList.size(), 2u);
    EXPECT_EQ(combin.type, AniCombinType::parallel);
    EXPECT_EQ(combin.aniDataList[0].easeCurve.EndTime(), 2);
    EXPECT_TRUE(combin.aniDataList[1].target.SameAs(&root));
    EXPECT_TRUE(combin.aniDataList[1].onMaxKeepTimer);  // omitted fields keep their defaults

    // The holder starts the combination on the first frame and so creates the managers;
    // like every new component they run from the next frame on.
    Step(kSecond + 1);
    Engine::Transform* wing = root.GetTransform().Find("Wing");
    ASSERT_TRUE(wing);
    // One frame starts the combination and kSecond frames run it. One second is half of the
    // two-second curve, whose equal tangents give the value 0.5 there, so y is 8 * 0.5 = 4. The
    // other step turns by 90 * -1 in that second.
    EXPECT_NEAR(wing->GetLocalPosition().y, 4, 1e-3);
    EXPECT_NEAR(root.GetTransform().GetLocalRotation(), -90, 1e-3);
    // Together with the frames above this makes 2 * kSecond + 1 running frames: the longer curve's
    // two seconds and the closing frame.
    Step(kSecond + 1);
    ASSERT_TRUE(holder->combin.aniCombin);
    EXPECT_TRUE(holder->combin.aniCombin->IsDone);

    Engine::Destroy(&root);
    EXPECT_EQ(Running(), 0);
}

TEST_F(TemplateTest, BadTweenDataIsATemplateError) {
    // One mistake per document: an unknown field, an unknown aniType name, a curve key with a
    // single number, and a target that names no object. In a template these throw, while an
    // unknown kind set in code is logged and left out.
    const char* bad[] = {
        R"({"name": "A", "components": [ { "type": "AniCombinHolder", "combin": { "kind": 1 } } ]})",
        R"({"name": "A", "components": [ { "type": "AniCombinHolder",
            "combin": { "aniDataList": [ { "aniType": "jump" } ] } } ]})",
        R"({"name": "A", "components": [ { "type": "AniCombinHolder",
            "combin": { "aniDataList": [ { "easeCurve": [[0]] } ] } } ]})",
        R"({"name": "A", "components": [ { "type": "AniCombinHolder",
            "combin": { "aniDataList": [ { "target": "Nowhere" } ] } } ]})",
    };
    for (const char* json : bad) {
        EXPECT_THROW(Build(json), Engine::TemplateError) << json;
    }
}

}  // namespace
