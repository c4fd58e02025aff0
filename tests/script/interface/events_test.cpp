// Object event sequences: synchronous, queued and grouped sets, oneshot, the end call,
// and the faults of the playing flag, missing targets and dead events.

#include <functional>

#include <corvantis/assets/PlayAudioManager.h>
#include <engine/audio.h>
#include <engine/particles.h>

#include "interface_fixture.h"

namespace InterfaceTests {
namespace {

using namespace Corvantis::ScriptInterface;
using namespace Corvantis::ScriptInterface::Event;
using Engine::GameObject;

// An event whose play raises.
class ThrowingEvent : public ObjectEventBase {
public:
    // Raises on each play and reports itself as not playing, so a queue that has logged the
    // exception finds nothing to wait for and can go on to the next event.
    void Play() override { throw Engine::InvalidOperationError("the event failed"); }
    void Stop() override {}
    bool IsPlaying() const override { return false; }
    const char* KindName() const override { return "ThrowingEvent"; }
};

// Fires the set from the per-frame phase for a number of frames.
class Firing : public Engine::Component {
public:
    // The per-frame hook is asked for here, so adding the component to an object is enough to get
    // OnFrame called.
    Firing() { SetFrameHooks(Engine::kFrameHook); }
    void OnFrame() override {
        // The count falls on each frame, whether or not the trigger is still there: frames = 45
        // gives 45 firings, and after that the value runs below zero without firing.
        if (frames-- > 0 && trigger) {
            trigger->ManualEventEnter();
        }
    }
    // Tested as a bool before use, because a Ref reads as false once its object has been
    // destroyed.
    Engine::Ref<ScriptInterfaceTriggerEvent> trigger;
    int frames = 0;
};

// Builds triggers and their events in code instead of from template text. The tests fire a set by
// hand and read the outcome from the journal, where the object's name gives the "Crate:" prefix.
class EventsTest : public BridgeTest {
protected:
    // A trigger object "Crate" with the events `add` puts on it, brought up at once.
    ScriptInterfaceTriggerEvent& Rig(PlayType play, const std::function<void(GameObject&)>& add,
                                     EventEnterType enter = EventEnterType::repeatability) {
        GameObject& object = Engine::CreateGameObject("Crate");
        // Inactive while it is put together: the trigger must not come up before its class name,
        // play type and events are in place.
        object.SetActive(false);
        // The callback may also add components that are not events, such as the BoxTrigger2D of
        // the oneshot test.
        add(object);
        auto& trigger = object.AddComponent<ScriptInterfaceTriggerEvent>();
        trigger.mScriptClass = "Tests.Probe";
        trigger.Events.playType = play;
        trigger.Events.EnterType = enter;
        // Brings the components up within this call, so a test can fire the set without running a
        // frame first.
        object.SetActive(true);
        return trigger;
    }
    template <class T>
    static T& Add(GameObject& object, int index, EventType type = EventType::Play) {
        T& event = object.AddComponent<T>();
        // The index gives the place in the sequence, not the order of adding. Events that share an
        // index form one group in a groupQueue: indexes 0, 1, 0 make two groups.
        event.Index = index;
        event.Type = type;
        return event;
    }
    static Engine::ParticleSystem& Effect(const char* name, float duration = 1) {
        GameObject& object = Engine::CreateGameObject(name);
        object.SetActive(false);
        auto& system = object.AddComponent<Engine::ParticleSystem>();
        // Must be off before the object comes up; an effect that started by itself would hide
        // whether an event started it.
        system.playOnAwake = false;
        system.duration = duration;
        object.SetActive(true);
        return system;
    }
    // The engine's frame count, so that moments seen in different steps can be compared.
    std::int64_t Frame() { return engine.Runtime().FramesRun(); }
};

TEST_F(EventsTest, AQueueStartsEachLastingEventWhenTheOneBeforeEnds) {
    auto& effect = Effect("spark");
    ObjectEventWait* wait = nullptr;
    auto& trigger = Rig(PlayType::queue, [&](GameObject& o) {
        Add<ObjectEventAudioClip>(o, 0).target = Engine::AudioClip::Silent("click", 0.1f);
        wait = &Add<ObjectEventWait>(o, 1);
        wait->waitSecond = 1;
        Add<ObjectEventParticle>(o, 2).target = &effect;
    });
    // The firing below then happens on a set that has already been through a frame, not on one
    // just brought up.
    engine.Step();
    trigger.ManualEventEnter();
    EXPECT_TRUE(wait->IsPlaying());  // the clip passed at once, the wait started
    EXPECT_FALSE(effect.IsPlaying());
    EXPECT_TRUE(trigger.Events.IsPlaying());
    int frames = 0;
    // The bound of 100 makes a wait that does not end fail the test instead of hanging it. The
    // effect is checked before the step, because the step that ends the wait also starts the
    // effect.
    while (wait->IsPlaying() && frames < 100) {
        EXPECT_FALSE(effect.IsPlaying());
        engine.Step();
        ++frames;
    }
    // One second is 60 frames; one frame either way allows for rounding of the summed frame times.
    EXPECT_GE(frames, 59);
    EXPECT_LE(frames, 61);
    // The queue's check in the frame the wait ended started the effect.
    EXPECT_TRUE(effect.IsPlaying());
    EXPECT_EQ(CountOf("Crate:OnGroupEventsEnd"), 0u);
    // The effect lasts 1 s, or 60 frames, and the end may be noticed up to 0.2 s, or 12 frames,
    // later: 72 in all, so 80 is enough.
    engine.Step(80);
    EXPECT_EQ(CountOf("Crate:OnGroupEventsEnd"), 1u);
    EXPECT_FALSE(trigger.Events.IsPlaying());
}

// The two waits share index 0 although the effect with index 1 is added between them, so the
// groups have to be formed by index.
TEST_F(EventsTest, AGroupQueueStartsAGroupWhenNoneOfTheOneBeforePlays) {
    auto& effect = Effect("flash");
    ObjectEventWait *longWait = nullptr, *shortWait = nullptr;
    auto& trigger = Rig(PlayType::groupQueue, [&](GameObject& o) {
        longWait = &Add<ObjectEventWait>(o, 0);
        longWait->waitSecond = 0.5f;
        Add<ObjectEventParticle>(o, 1).target = &effect;
        shortWait = &Add<ObjectEventWait>(o, 0);
        shortWait->waitSecond = 0.2f;
    });
    ASSERT_EQ(trigger.Events.Groups.size(), 2u);
    trigger.ManualEventEnter();
    EXPECT_TRUE(longWait->IsPlaying());
    EXPECT_TRUE(shortWait->IsPlaying());
    // At 60 frames a second the waits take 12 and 30 frames. After 20 the short one is over but
    // the long one still holds the group; after 32 both are over and the effect has started.
    engine.Step(20);
    EXPECT_FALSE(shortWait->IsPlaying());
    EXPECT_FALSE(effect.IsPlaying());
    engine.Step(12);
    EXPECT_FALSE(longWait->IsPlaying());
    EXPECT_TRUE(effect.IsPlaying());
}

TEST_F(EventsTest, ASynchronousSetPlaysAllAndAStopEventStopsItsTarget) {
    // With 5 s to run and no step in this test, the effect cannot end by itself, so the Stop event
    // must be what ends it.
    auto& running = Effect("smoke", 5);
    running.Play();
    ObjectEventWait* wait = nullptr;
    auto& trigger = Rig(PlayType::Synchronize, [&](GameObject& o) {
        wait = &Add<ObjectEventWait>(o, 0);
        Add<ObjectEventParticle>(o, 1, EventType::Stop).target = &running;
        Add<ObjectEventCallScript>(o, 2).paramStrs = "go";
    });
    // No frame runs after this call: the stop and the script call have taken effect on return,
    // although the wait before them is still playing.
    trigger.ManualEventEnter();
    EXPECT_TRUE(wait->IsPlaying());
    EXPECT_FALSE(running.IsPlaying());
    EXPECT_EQ(CountOf("Crate:ObjectEventCallScriptPlay go"), 1u);
}

TEST_F(EventsTest, ASetThatEndsAtOnceReportsItsEndInTheFiringFrame) {
    for (PlayType play : {PlayType::Synchronize, PlayType::queue, PlayType::groupQueue}) {
        auto& trigger = Rig(play, [&](GameObject& o) {
            Add<ObjectEventAudioClip>(o, 0).target = Engine::AudioClip::Silent("click", 0.1f);
            Add<ObjectEventCallScript>(o, 1).paramStrs = "now";
        });
        // Bringing the trigger up has already written hooks such as OnCreated; they must go, since
        // the journal is compared as a whole below.
        Journal().clear();
        trigger.ManualEventEnter();
        EXPECT_EQ(Journal(),
                  (std::vector<std::string>{"Crate:ObjectEventCallScriptPlay now", "Crate:OnGroupEventsEnd"}))
            << static_cast<int>(play);
        EXPECT_FALSE(trigger.Events.RoutineRunning());  // the queue that ended at once cleared its flag
        EXPECT_EQ(trigger.Events.playIEnumerator, 0);
        // 30 frames outlast the 0.2 s check for the end, so a second report of the same end would
        // show in the count.
        engine.Step(30);
        EXPECT_EQ(CountOf("Crate:OnGroupEventsEnd"), 1u);
        // The next round builds another "Crate", whose entries could not be told apart from those
        // of this one.
        Engine::Destroy(&trigger.GetGameObject());
    }
}

TEST_F(EventsTest, AOneshotSetFiresOnceAndSwitchesItsTriggerOff) {
    auto& trigger = Rig(
        PlayType::queue,
        [&](GameObject& o) {
            // Gives the trigger an area, so that the switching off can be seen on it.
            o.AddComponent<Engine::BoxTrigger2D>();
            Add<ObjectEventCallScript>(o, 0).paramStrs = "once";
            Add<ObjectEventWait>(o, 1).waitSecond = 0.3f;
        },
        EventEnterType::oneshot);
    trigger.ManualEventEnter();
    EXPECT_FALSE(trigger.CanEnter());
    EXPECT_FALSE(trigger.GetGameObject().GetComponent<Engine::TriggerArea>()->IsEnabled());
    engine.Step(60);  // the set plays on although its trigger is off
    // By now the 0.3 s wait, 18 frames, is long over, so it is the oneshot rule and not a running
    // set that turns this second firing away.
    trigger.ManualEventEnter();
    engine.Step(60);
    EXPECT_EQ(CountOf("Crate:ObjectEventCallScriptPlay once"), 1u);
    EXPECT_EQ(CountOf("Crate:OnGroupEventsEnd"), 1u);
    EXPECT_EQ(trigger.Events.playCount, 2);
}

// The gap: the animator ends in the late phase; the next frame fires the set again from
// the per-frame phase before the queue's routine has started the wait. Nothing event-wise
// plays then, but the queue does: no second queue, and one end after the last event.
TEST_F(EventsTest, AFiringBetweenTwoLastingEventsNeitherRestartsTheQueueNorEndsItEarly) {
    GameObject& lid = Engine::CreateGameObject("Lid");
    auto& player = lid.AddComponent<Engine::AnimationPlayer>();
    // 0.25 s without a loop: the state ends by itself after 15 frames.
    player.states.push_back({"open", 0.25f, false, {}});
    ObjectEventWait* wait = nullptr;
    auto& trigger = Rig(PlayType::queue, [&](GameObject& o) {
        Add<ObjectEventCallScript>(o, 0).paramStrs = "start";
        auto& animator = Add<ObjectEventAnimator>(o, 1);
        animator.target = &player;
        animator.Key = "open";
        wait = &Add<ObjectEventWait>(o, 2);
        wait->waitSecond = 0.5f;
    });
    auto& firing = Engine::CreateGameObject("Firing").AddComponent<Firing>();
    firing.trigger = &trigger;
    firing.frames = 45;  // past the animator's end (15 frames) and into the wait
    std::int64_t waitEnded = -1;
    std::int64_t endFrame = -1;
    // The set needs about 15 frames for the animator and 30 for the wait; 120 leave room for the
    // end report and for a wrongly restarted queue to show itself.
    for (int i = 0; i < 120; ++i) {
        // Read on both sides of the step, so that the change from playing to not playing is pinned
        // to one frame.
        bool before = wait->IsPlaying();
        engine.Step();
        if (before && !wait->IsPlaying()) {
            waitEnded = Frame();
        }
        // The test for a negative endFrame keeps the first frame in which the report was seen.
        if (CountOf("Crate:OnGroupEventsEnd") == 1 && endFrame < 0) {
            endFrame = Frame();
        }
    }
    EXPECT_EQ(CountOf("Crate:ObjectEventCallScriptPlay start"), 1u);
    EXPECT_EQ(CountOf("Crate:OnGroupEventsEnd"), 1u);
    // Without this check a wait that did not end would leave -1 here, and the comparison below
    // would hold without proving anything.
    ASSERT_GT(waitEnded, 0);
    EXPECT_GE(endFrame, waitEnded);  // after the last event, within the watcher's 0.2 s
    // 0.2 s is 12 frames, plus one of slack.
    EXPECT_LE(endFrame, waitEnded + 13);
}

TEST_F(EventsTest, AnEventThatRaisesInsideTheQueueIsLoggedAndTheFlagStillClears) {
    ObjectEventWait* wait = nullptr;
    auto& trigger = Rig(PlayType::queue, [&](GameObject& o) {
        Add<ThrowingEvent>(o, 0);
        wait = &Add<ObjectEventWait>(o, 1);
        wait->waitSecond = 0.2f;
    });
    trigger.ManualEventEnter();
    EXPECT_TRUE(Logged("the event failed"));
    // Already playing when the firing call returns: the queue passed the failed event without
    // using up a frame.
    EXPECT_TRUE(wait->IsPlaying());
    // 12 frames for the wait and up to 12 for the end check make 24, well within 40.
    engine.Step(40);
    EXPECT_FALSE(trigger.Events.IsPlaying());
    EXPECT_EQ(CountOf("Crate:OnGroupEventsEnd"), 1u);

    // With nothing after the failing event the queue ends inside the firing call. The count
    // reaches 2 because this object is called "Crate" as well and the journal is not cleared in
    // between.
    auto& alone = Rig(PlayType::queue, [&](GameObject& o) { Add<ThrowingEvent>(o, 0); });
    alone.ManualEventEnter();
    EXPECT_FALSE(alone.Events.RoutineRunning());
    EXPECT_EQ(CountOf("Crate:OnGroupEventsEnd"), 2u);
}

TEST_F(EventsTest, AnEventWithoutATargetIsReportedAndDoesNothing) {
    ObjectEventParticle* empty = nullptr;
    auto& trigger = Rig(PlayType::Synchronize, [&](GameObject& o) { empty = &Add<ObjectEventParticle>(o, 4); });
    // Reported once while the object comes up, before anything is fired.
    EXPECT_EQ(LoggedCount("ObjectEventParticle (index 4) on 'Crate' has no target"), 1);
    trigger.ManualEventEnter();
    EXPECT_FALSE(empty->IsPlaying());
    // An event without a target counts as not playing, so the set ends in the firing call.
    EXPECT_EQ(CountOf("Crate:OnGroupEventsEnd"), 1u);
}

TEST_F(EventsTest, AnEventDestroyedAfterTheStartIsSkipped) {
    auto& effect = Effect("late");
    ObjectEventParticle* particle = nullptr;
    auto& trigger = Rig(PlayType::queue, [&](GameObject& o) {
        Add<ObjectEventWait>(o, 0).waitSecond = 0.2f;
        particle = &Add<ObjectEventParticle>(o, 1);
        particle->target = &effect;
        Add<ObjectEventCallScript>(o, 2).paramStrs = "last";
    });
    trigger.ManualEventEnter();
    // The wait before it is still running, so the event dies after the start but before its turn.
    Engine::Destroy(particle);
    engine.Step(40);
    // Had the effect started after the wait's 12 frames, its 60 frames would still be running at
    // frame 40, so this check cannot pass by the effect having ended.
    EXPECT_FALSE(effect.IsPlaying());
    EXPECT_EQ(CountOf("Crate:ObjectEventCallScriptPlay last"), 1u);
    EXPECT_EQ(CountOf("Crate:OnGroupEventsEnd"), 1u);
}

TEST_F(EventsTest, DeactivatingTheTriggerStopsTheSetAndClearsItsFlag) {
    ObjectEventWait* wait = nullptr;
    auto& trigger = Rig(PlayType::queue, [&](GameObject& o) {
        wait = &Add<ObjectEventWait>(o, 0);
        wait->waitSecond = 5;
    });
    trigger.ManualEventEnter();
    ASSERT_TRUE(trigger.Events.RoutineRunning());
    // Takes effect within the call: both the queue's flag and the wait are down before another
    // frame runs.
    trigger.GetGameObject().SetActive(false);
    EXPECT_FALSE(trigger.Events.RoutineRunning());
    EXPECT_FALSE(wait->IsPlaying());
    trigger.GetGameObject().SetActive(true);
    // Coming back up does not resume the interrupted set; it has to be fired again.
    EXPECT_FALSE(trigger.Events.IsPlaying());
    trigger.ManualEventEnter();  // a fresh start is possible
    EXPECT_TRUE(wait->IsPlaying());
}

TEST_F(EventsTest, TheSequenceFiresAfterAThrowingTriggerCallbackAndFollowsTheTargetType) {
    auto& trigger = Rig(PlayType::Synchronize, [&](GameObject& o) {
        o.AddComponent<Engine::BoxTrigger2D>();
        Add<ObjectEventCallScript>(o, 0).paramStrs = "fired";
    });
    auto& own = *trigger.GetGameObject().GetComponent<Engine::TriggerArea>();
    auto& ball = Engine::CreateGameObject("ball").AddComponent<Engine::BoxTrigger2D>();
    trigger.OnTriggerEnteredBy(own, ball);  // manualCall: the trigger does not start it
    EXPECT_EQ(CountOf("Crate:ObjectEventCallScriptPlay fired"), 0u);
    trigger.OnEventEnter();  // nor does OnEventEnter
    EXPECT_EQ(CountOf("Crate:ObjectEventCallScriptPlay fired"), 0u);

    trigger.targetType = TriggerTargetType::allTrigger;
    // The probe writes its journal entry before it raises, so the call can be seen in the journal
    // as well as in the log.
    Flags().throwOnAreaEnter = true;
    engine.Step(70);  // past the throttle
    trigger.OnTriggerEnteredBy(own, ball);
    // Two, because the first enter reached the script as well: manualCall held back the event set,
    // not the callback.
    EXPECT_EQ(CountOf("Crate:OnAreaEnter ball"), 2u);
    EXPECT_TRUE(Logged("enter failed"));
    // The set fired although the script's callback raised just before it.
    EXPECT_EQ(CountOf("Crate:ObjectEventCallScriptPlay fired"), 1u);
    trigger.ManualEventEnter();  // not manualCall: nothing
    EXPECT_EQ(CountOf("Crate:ObjectEventCallScriptPlay fired"), 1u);
}

}  // namespace
}  // namespace InterfaceTests
