#pragma once
// Object event sequences: a data-driven reaction to a trigger area. When the trigger
// component ScriptInterfaceTriggerEvent fires, its ObjectEvents set plays the event
// components of the same object (an animation state, a sound clip or voice, a particle
// effect, a wait, a call into the script), all at once, one after another or group by
// group, once or every time, and then tells the script "OnGroupEventsEnd".
//
// Playing: a set plays while any of its events plays or while its queue (group) routine
// runs; the routine sets and clears that flag itself, also when it ends inside the call
// that starts it or when an event raises, so the end is told once, after the last event,
// and a firing in between cannot start a second queue. Events are held by weak handle: a
// destroyed one is skipped. Deactivating the trigger's object stops the set.

#include <cstdint>
#include <string>
#include <vector>

#include <corvantis/script/interface/BehaviourInterfaceBase.h>
#include <corvantis/script/interface/UIInterface.h>
#include <engine/audio.h>
#include <engine/component.h>
#include <engine/game_object.h>
#include <engine/particles.h>
#include <engine/routine.h>

namespace Corvantis::ScriptInterface {
class ScriptInterfaceTriggerEvent;
}

namespace Corvantis::ScriptInterface::Event {

enum class EventType : int { Play = 0, Stop = 1 };
enum class SoundPlayType : int { normal = 0, useSoundMix = 1 };
enum class EventEnterType : int { oneshot = 1, repeatability = 2 };
enum class PlayType : int { Synchronize = 1, queue = 2, groupQueue = 3 };

class ObjectEventBase : public Engine::Component {
public:
    EventType Type = EventType::Play;
    std::int32_t Index = 0;
    Engine::Ref<ScriptInterfaceTriggerEvent> Parent;

    void OnCreated() override;
    virtual void Play() = 0;
    virtual void Stop() = 0;
    virtual bool IsPlaying() const = 0;
    virtual void OnEventEnter();
    // The kind's name, for messages.
    virtual const char* KindName() const = 0;

protected:
    // Reports an event whose template left its target unset; such an event does nothing.
    bool CheckTarget(bool isSet);
    bool mMissingTarget = false;
};

class ObjectEventAnimator : public ObjectEventBase {
public:
    Engine::Ref<Engine::AnimationPlayer> target;
    std::string Key;
    Engine::Ref<CustomAnimator> aniControl;
    void OnCreated() override;
    void Play() override;
    void Stop() override;
    bool IsPlaying() const override;
    const char* KindName() const override { return "ObjectEventAnimator"; }
};

class ObjectEventAudioClip : public ObjectEventBase {
public:
    Engine::AudioClipRef target;
    SoundPlayType PlayType = SoundPlayType::normal;
    void OnCreated() override;
    void Play() override;
    void Stop() override {}
    bool IsPlaying() const override { return false; }
    const char* KindName() const override { return "ObjectEventAudioClip"; }
};

class ObjectEventAudioSource : public ObjectEventBase {
public:
    Engine::Ref<Engine::AudioSource> target;
    SoundPlayType PlayType = SoundPlayType::normal;
    void OnCreated() override;
    void Play() override;
    void Stop() override;
    bool IsPlaying() const override;
    const char* KindName() const override { return "ObjectEventAudioSource"; }
};

class ObjectEventParticle : public ObjectEventBase {
public:
    Engine::Ref<Engine::ParticleSystem> target;
    void OnCreated() override;
    void Play() override;
    void Stop() override;
    bool IsPlaying() const override;
    const char* KindName() const override { return "ObjectEventParticle"; }
};

class ObjectEventWait : public ObjectEventBase {
public:
    float waitSecond = 1;
    bool _IsPlaying = false;
    void Play() override;
    void Stop() override;
    bool IsPlaying() const override { return _IsPlaying; }
    const char* KindName() const override { return "ObjectEventWait"; }

private:
    Engine::Routine Wait();
};

class ObjectEventCallScript : public ObjectEventBase {
public:
    std::string paramStrs;
    bool _IsPlaying = false;
    void Play() override;
    void Stop() override;
    bool IsPlaying() const override { return _IsPlaying; }
    const char* KindName() const override { return "ObjectEventCallScript"; }
};

class ObjectEventCustom : public ObjectEventBase {
public:
    Engine::Ref<Engine::GameObject> target;
    void OnCreated() override;
    void Play() override;
    void Stop() override;
    bool IsPlaying() const override { return false; }
    const char* KindName() const override { return "ObjectEventCustom"; }
};

struct EventsGroup {
    std::int32_t GroupId = 0;
    std::vector<Engine::Ref<ObjectEventBase>> Events;
    void Play();
    void Stop();
    bool IsPlaying() const;
};

class ObjectEvents {
public:
    EventEnterType EnterType = EventEnterType::repeatability;
    PlayType playType = PlayType::Synchronize;
    std::vector<Engine::Ref<ObjectEventBase>> Events;
    Engine::Ref<ScriptInterfaceTriggerEvent> Parent;
    int playCount = 0;
    int playIndex = 0;
    int maxCount = 0;
    Engine::RoutineId playIEnumerator = 0;
    Engine::RoutineId WaitEndEnumerator = 0;
    std::vector<EventsGroup> Groups;

    void Init(ScriptInterfaceTriggerEvent& newParent);
    void OnEventEnter();
    bool IsPlaying() const;
    // The queue or group routine is running.
    bool RoutineRunning() const { return mRoutineRunning; }
    void PlaySynchronize();
    void StopSynchronize();
    void PlayQueue();
    void StopQueue();
    void PlayGroupQueue();
    void StopGroupQueue();
    // Stops the routines and every event and clears the playing flag (the trigger's
    // object was deactivated).
    void StopAll();

private:
    Engine::Routine QueueRoutine();
    Engine::Routine GroupRoutine();
    Engine::Routine WaitEnd();
    bool ParentActive() const;
    void CallEnd();
    void StopRoutineOnParent(Engine::RoutineId& id);

    bool mRoutineRunning = false;
};

}  // namespace Corvantis::ScriptInterface::Event

namespace Corvantis::ScriptInterface {

enum class TriggerTargetType : int { selfTrigger = 1, allTrigger = 2, manualCall = 3, selfSceneTrigger = 4 };

// A trigger that drives an object event sequence from trigger begin.
class ScriptInterfaceTriggerEvent : public ScriptInterfaceTrigger {
public:
    TriggerTargetType targetType = TriggerTargetType::manualCall;
    Event::ObjectEvents Events;

    void OnCreated() override;
    void OnDeactivated() override;
    void OnTriggerBegin(Engine::TriggerArea& own, Engine::TriggerArea& other) override;
    // Starts the sequence unless the type is manualCall.
    void OnEventEnter();
    // Starts the sequence only when the type is manualCall.
    void ManualEventEnter();
};

}  // namespace Corvantis::ScriptInterface
