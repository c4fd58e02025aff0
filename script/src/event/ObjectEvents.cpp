/*
 * Plays the event components on a trigger's game object all at once, one after another, or group
 * by group, where events of equal Index form a group. ScriptInterfaceTriggerEvent collects them
 * once through Init and then sends accepted entries to ObjectEvents::OnEventEnter, which starts
 * the chosen mode and a second routine that tells the script when nothing plays any more. Both
 * routines run on the parent component, so they need it alive and active. The queue and group
 * modes share playIndex, playIEnumerator and mRoutineRunning, so only one of them can run at a
 * time.
 */
#include <algorithm>

#include <corvantis/assets/PlayAudioManager.h>
#include <corvantis/core/DLog.h>
#include <corvantis/core/Text.h>
#include <corvantis/script/event/ObjectEvents.h>
#include <engine/errors.h>
#include <engine/scene.h>

namespace Corvantis::ScriptInterface::Event {
namespace {

// Runs one event step of a routine; what it raises is logged and the routine goes on.
template <class Call>
void Guarded(const char* what, Call&& call) {
    // Only exceptions derived from std::exception stop here; others pass on to the caller.
    try {
        call();
    } catch (const std::exception& e) {
        DLog::LogError(Format("Object event {0} failed: {1}", what, Engine::DescribeException(e)));
    }
}

// Goes through OnEventEnter, so an event of Type Stop halts its target instead of starting it. A
// reference that no longer resolves is skipped.
void EnterEvent(const Engine::Ref<ObjectEventBase>& ref) {
    if (ObjectEventBase* event = ref.Get()) {
        Guarded(event->KindName(), [event] { event->OnEventEnter(); });
    }
}

// An event that is gone counts as not playing, so a queue waiting for it moves on.
bool EventPlaying(const Engine::Ref<ObjectEventBase>& ref) {
    ObjectEventBase* event = ref.Get();
    return event && event->IsPlaying();
}

// Clears the playing flag when the routine ends, however it ends (returned, stopped or
// destroyed with its owner).
struct FlagClear {
    bool& flag;
    ~FlagClear() { flag = false; }
};

void PlayWithChildren(Engine::ParticleSystem& root, bool play) {
    std::vector<Engine::ParticleSystem*> systems;
    root.GetGameObject().GetComponentsInChildren<Engine::ParticleSystem>(systems, true);
    for (Engine::ParticleSystem* system : systems) {
        if (play) {
            system->Play();
        } else {
            system->Stop();
        }
    }
}

}  // namespace

// ---- the events

void ObjectEventBase::OnCreated() { Parent = GetGameObject().GetComponent<ScriptInterfaceTriggerEvent>(); }

void ObjectEventBase::OnEventEnter() {
    if (Type == EventType::Stop) {
        Stop();
    } else {
        Play();
    }
}

// Hands isSet back so that the caller can leave early. The failure is logged once at creation and
// remembered in mMissingTarget, which ObjectEventCustom reads before calling the script; the other
// events test their target again on use.
bool ObjectEventBase::CheckTarget(bool isSet) {
    if (!isSet) {
        mMissingTarget = true;
        DLog::LogError(Format("{0} (index {1}) on '{2}' has no target; it does nothing", KindName(), Index,
                              GetGameObject().GetName()));
    }
    return isSet;
}

void ObjectEventAnimator::OnCreated() {
    ObjectEventBase::OnCreated();
    Engine::AnimationPlayer* player = target.Get();
    if (!CheckTarget(player != nullptr)) {
        return;
    }
    // The original player is switched off because the CustomAnimator added to the same object
    // takes over: Play, Stop and IsPlaying talk to aniControl only. Without a target none is added
    // and those methods do nothing.
    player->SetEnabled(false);
    aniControl = &player->GetGameObject().AddComponent<CustomAnimator>();
}

void ObjectEventAnimator::Play() {
    if (CustomAnimator* animator = aniControl.Get()) {
        animator->Play(Key);
    }
}

void ObjectEventAnimator::Stop() {
    if (CustomAnimator* animator = aniControl.Get()) {
        animator->Stop();
    }
}

bool ObjectEventAnimator::IsPlaying() const {
    CustomAnimator* animator = aniControl.Get();
    return animator && animator->IsPlaying();
}

void ObjectEventAudioClip::OnCreated() {
    ObjectEventBase::OnCreated();
    CheckTarget(target != nullptr);
}

void ObjectEventAudioClip::Play() {
    // CheckTarget only reports a missing clip, so it has to be tested again here.
    if (!target) {
        return;
    }
    if (PlayType == SoundPlayType::useSoundMix) {
        PlayAudioManager::PlayMixerSound(target);
    } else {
        PlayAudioManager::PlaySound(target);
    }
}

void ObjectEventAudioSource::OnCreated() {
    ObjectEventBase::OnCreated();
    Engine::AudioSource* source = target.Get();
    if (!CheckTarget(source != nullptr)) {
        return;
    }
    // The mixer group is chosen once, at creation; any PlayType other than useSoundMix sets a null
    // group.
    source->SetOutputAudioMixerGroup(PlayType == SoundPlayType::useSoundMix ? PlayAudioManager::SoundMixer() : nullptr);
}

void ObjectEventAudioSource::Play() {
    if (Engine::AudioSource* source = target.Get()) {
        source->Play();
    }
}

void ObjectEventAudioSource::Stop() {
    if (Engine::AudioSource* source = target.Get()) {
        source->Stop();
    }
}

bool ObjectEventAudioSource::IsPlaying() const {
    Engine::AudioSource* source = target.Get();
    return source && source->IsPlaying();
}

void ObjectEventParticle::OnCreated() {
    ObjectEventBase::OnCreated();
    CheckTarget(target.Get() != nullptr);
}

void ObjectEventParticle::Play() {
    if (Engine::ParticleSystem* system = target.Get()) {
        PlayWithChildren(*system, true);
    }
}

void ObjectEventParticle::Stop() {
    if (Engine::ParticleSystem* system = target.Get()) {
        PlayWithChildren(*system, false);
    }
}

bool ObjectEventParticle::IsPlaying() const {
    Engine::ParticleSystem* system = target.Get();
    return system && system->IsPlaying();
}

// A second Play during the wait is ignored, so it does not restart the countdown.
void ObjectEventWait::Play() {
    if (_IsPlaying) {
        return;
    }
    StopAllRoutines();
    // Set before the routine starts, because Wait may run to its end inside StartRoutine and its
    // false must not be overwritten.
    _IsPlaying = true;
    StartRoutine(Wait());
}

Engine::Routine ObjectEventWait::Wait() {
    co_await Engine::WaitSeconds{waitSecond};
    _IsPlaying = false;
}

void ObjectEventWait::Stop() {
    // Stopping the routine means Wait never reaches its own reset, so the flag is cleared here.
    StopAllRoutines();
    _IsPlaying = false;
}

void ObjectEventCallScript::Play() {
    if (ScriptInterfaceTriggerEvent* parent = Parent.Get()) {
        // The script function takes exactly one argument, paramStrs; the span points at this
        // local, which lives until the call returns.
        Script::Value argument(paramStrs);
        parent->CallScriptFunctionByNameParams("ObjectEventCallScriptPlay", std::span(&argument, 1));
    }
}

void ObjectEventCallScript::Stop() {
    if (ScriptInterfaceTriggerEvent* parent = Parent.Get()) {
        Script::Value argument(paramStrs);
        parent->CallScriptFunctionByNameParams("ObjectEventCallScriptStop", std::span(&argument, 1));
    }
}

void ObjectEventCustom::OnCreated() {
    ObjectEventBase::OnCreated();
    CheckTarget(target.Get() != nullptr);
}

void ObjectEventCustom::Play() {
    // One script function serves both directions: it gets a handle to this event and the word
    // "Play" or "Stop". An event whose target was missing at creation never reaches the script.
    if (ScriptInterfaceTriggerEvent* parent = Parent.Get(); parent && !mMissingTarget) {
        Script::Value arguments[] = {Script::Value(EngineHandle::Make(this)), Script::Value("Play")};
        parent->CallScriptFunctionByNameParams("OnEventCustomEnter", arguments);
    }
}

void ObjectEventCustom::Stop() {
    if (ScriptInterfaceTriggerEvent* parent = Parent.Get(); parent && !mMissingTarget) {
        Script::Value arguments[] = {Script::Value(EngineHandle::Make(this)), Script::Value("Stop")};
        parent->CallScriptFunctionByNameParams("OnEventCustomEnter", arguments);
    }
}

// ---- groups

void EventsGroup::Play() {
    // Each member is guarded separately, so one that fails does not keep the rest from starting.
    for (const auto& event : Events) {
        EnterEvent(event);
    }
}

// Calls Stop directly rather than OnEventEnter, so the event's Type plays no part.
void EventsGroup::Stop() {
    for (const auto& ref : Events) {
        if (ObjectEventBase* event = ref.Get()) {
            Guarded(event->KindName(), [event] { event->Stop(); });
        }
    }
}

// A group plays as long as one member does; an empty group is not playing.
bool EventsGroup::IsPlaying() const { return std::any_of(Events.begin(), Events.end(), EventPlaying); }

// ---- the set

void ObjectEvents::Init(ScriptInterfaceTriggerEvent& newParent) {
    Parent = &newParent;
    // Both lists are emptied first, so running Init again does not add the events twice.
    Events.clear();
    Groups.clear();
    std::vector<ObjectEventBase*> found;
    for (const auto& component : newParent.GetGameObject().Components()) {
        if (auto* event = dynamic_cast<ObjectEventBase*>(component.get()); event && event->Object::IsAlive()) {
            found.push_back(event);
        }
    }
    if (found.empty()) {
        return;
    }
    maxCount = static_cast<int>(found.size());
    // Sorting brings equal indexes next to each other, which the grouping below relies on, and the
    // stable sort keeps component order among them. Components with Index 2, 0, 2 become 0, 2, 2
    // and give two groups: GroupId 0 with one event and GroupId 2 with two.
    std::stable_sort(found.begin(), found.end(),
                     [](const ObjectEventBase* a, const ObjectEventBase* b) { return a->Index < b->Index; });
    for (ObjectEventBase* event : found) {
        Events.emplace_back(event);
        // Only the last group is compared, which is enough because the events are sorted.
        if (Groups.empty() || Groups.back().GroupId != event->Index) {
            Groups.push_back({event->Index, {}});
        }
        Groups.back().Events.emplace_back(event);
    }
}

// The flag covers the moments when a queue is between steps and no single event is playing, so the
// set does not look finished too early.
bool ObjectEvents::IsPlaying() const {
    return mRoutineRunning || std::any_of(Events.begin(), Events.end(), EventPlaying);
}

bool ObjectEvents::ParentActive() const {
    ScriptInterfaceTriggerEvent* parent = Parent.Get();
    return parent && parent->GetGameObject().ActiveInHierarchy();
}

void ObjectEvents::CallEnd() {
    if (ScriptInterfaceTriggerEvent* parent = Parent.Get()) {
        parent->CallScriptFunctionByNameParams("OnGroupEventsEnd", {});
    }
}

// An id of 0 means no routine. The caller's variable is reset even if the parent is gone.
void ObjectEvents::StopRoutineOnParent(Engine::RoutineId& id) {
    if (id != 0) {
        if (ScriptInterfaceTriggerEvent* parent = Parent.Get()) {
            parent->StopRoutine(id);
        }
        id = 0;
    }
}

void ObjectEvents::OnEventEnter() {
    // Counts each entry, including those a oneshot set then turns away: the second arrives with
    // playCount 2 and returns.
    ++playCount;
    if (EnterType == EventEnterType::oneshot) {
        if (playCount > 1) {
            return;
        }
        if (ScriptInterfaceTriggerEvent* parent = Parent.Get()) {
            // Switches off the trigger before the events start, so no further contact gets in.
            parent->SetCanEnter(false);
        }
    }
    switch (playType) {
        case PlayType::groupQueue: PlayGroupQueue(); break;
        case PlayType::queue: PlayQueue(); break;
        case PlayType::Synchronize: PlaySynchronize(); break;
    }
    // The watcher of an earlier entry is dropped, so overlapping entries report their end once.
    StopRoutineOnParent(WaitEndEnumerator);
    if (ParentActive() && IsPlaying()) {
        Engine::RoutineId id = Parent->StartRoutine(WaitEnd());
        // WaitEnd may finish inside StartRoutine, and the script it calls may even enter this set
        // again and store a newer id. The id is therefore kept only if the field is still 0 and
        // something still plays.
        if (WaitEndEnumerator == 0 && IsPlaying()) {
            WaitEndEnumerator = id;
        }
    } else {
        // With nothing left playing, or an inactive parent that gets no watcher, the end is
        // reported at once.
        CallEnd();
    }
}

Engine::Routine ObjectEvents::WaitEnd() {
    while (IsPlaying()) {
        // Polls five times a second, so the script may hear of the end about 0.2 seconds late.
        co_await Engine::WaitSeconds{0.2f};
    }
    // Cleared before the script is called, because the script may enter the set again or stop it,
    // and that must not try to stop the routine that is making the call.
    WaitEndEnumerator = 0;
    CallEnd();
}

void ObjectEvents::PlaySynchronize() {
    for (const auto& event : Events) {
        EnterEvent(event);
    }
}

void ObjectEvents::StopSynchronize() {
    for (const auto& ref : Events) {
        if (ObjectEventBase* event = ref.Get()) {
            Guarded(event->KindName(), [event] { event->Stop(); });
        }
    }
}

void ObjectEvents::PlayQueue() {
    // A running queue is not restarted, and events still playing from elsewhere also block it.
    // ParentActive proves that the parent exists, which the next statement needs.
    if (Events.empty() || IsPlaying() || !ParentActive()) {
        return;
    }
    Engine::RoutineId id = Parent->StartRoutine(QueueRoutine());
    playIEnumerator = mRoutineRunning ? id : 0;  // a queue that ended at once holds nothing
}

Engine::Routine ObjectEvents::QueueRoutine() {
    // Raised before the first step so that IsPlaying is true throughout the run.
    mRoutineRunning = true;
    FlagClear clear{mRoutineRunning};
    playIndex = 0;
    EnterEvent(Events[0]);
    for (;;) {
        // Steps that are already finished are passed within one frame. With three events of which
        // only the second takes time, events 0 and 1 are entered at once, the loop then waits
        // frame by frame, and event 2 follows when 1 ends; index 3 reaches maxCount and ends the
        // run.
        while (!EventPlaying(Events[static_cast<std::size_t>(playIndex)])) {
            ++playIndex;
            if (playIndex >= maxCount) {
                // The routine is ending by itself, so no later stop should use its id.
                playIEnumerator = 0;
                co_return;
            }
            EnterEvent(Events[static_cast<std::size_t>(playIndex)]);
        }
        co_await Engine::NextFrame{};
    }
}

void ObjectEvents::StopQueue() {
    if (Events.empty()) {
        return;
    }
    // The routine is stopped before the events, so that it cannot take their silence for a
    // finished step and enter the next one.
    StopRoutineOnParent(playIEnumerator);
    // Also cleared by hand, for when the parent is gone and the routine was not stopped through
    // it.
    mRoutineRunning = false;
    StopSynchronize();
}

void ObjectEvents::PlayGroupQueue() {
    if (Groups.empty() || IsPlaying() || !ParentActive()) {
        return;
    }
    Engine::RoutineId id = Parent->StartRoutine(GroupRoutine());
    // If all groups finished inside StartRoutine the flag is already false, and the dead id is not
    // kept.
    playIEnumerator = mRoutineRunning ? id : 0;
}

// Here playIndex counts groups, not events. With group 0 holding one event and group 2 holding
// two, the pair starts together once the first has ended, and the run ends when both of the pair
// have.
Engine::Routine ObjectEvents::GroupRoutine() {
    mRoutineRunning = true;
    FlagClear clear{mRoutineRunning};
    playIndex = 0;
    Groups[0].Play();
    for (;;) {
        while (Groups[static_cast<std::size_t>(playIndex)].IsPlaying()) {
            co_await Engine::NextFrame{};
        }
        ++playIndex;
        if (playIndex >= static_cast<int>(Groups.size())) {
            playIEnumerator = 0;
            co_return;
        }
        Groups[static_cast<std::size_t>(playIndex)].Play();
    }
}

void ObjectEvents::StopGroupQueue() {
    if (Groups.empty()) {
        return;
    }
    StopRoutineOnParent(playIEnumerator);
    mRoutineRunning = false;
    for (EventsGroup& group : Groups) {
        group.Stop();
    }
}

// Ends the set without calling OnGroupEventsEnd, since the watcher is stopped too. Stopping the
// flat list is enough for every mode because the groups refer to the same events.
void ObjectEvents::StopAll() {
    StopRoutineOnParent(playIEnumerator);
    StopRoutineOnParent(WaitEndEnumerator);
    mRoutineRunning = false;
    StopSynchronize();
}

}  // namespace Corvantis::ScriptInterface::Event

namespace Corvantis::ScriptInterface {

void ScriptInterfaceTriggerEvent::OnCreated() {
    // The base creates the script and runs its OnCreated hook first, so event components added by
    // that hook can still be collected.
    ScriptInterfaceTrigger::OnCreated();
    Events.Init(*this);
}

void ScriptInterfaceTriggerEvent::OnDeactivated() {
    ScriptInterfaceTrigger::OnDeactivated();
    // Switched off with its object (not merely disabled, as a oneshot set does): the set
    // stops with it.
    if (!GetGameObject().ActiveInHierarchy()) {
        Events.StopAll();
    }
}

void ScriptInterfaceTriggerEvent::OnTriggerBegin(Engine::TriggerArea&, Engine::TriggerArea& other) {
    if (!CanEnter() || !TargetMatches(other)) {
        return;
    }
    if (!mTriggerTargetName.empty() && !NameMatches(other)) {
        return;
    }
    // Comes after the filters because a successful check starts a new interval; a contact that was
    // filtered out must not use it up.
    if (!TriggerThrottle()) {
        return;
    }
    // The callback is optional here: a script without OnAreaEnter still gets its events played.
    // With manualCall the callback runs but the events wait for ManualEventEnter.
    if (mAreaEnter) {
        CallAction(mAreaEnter, EngineHandle::Make(&other));
    }
    if (targetType != TriggerTargetType::manualCall) {
        Events.OnEventEnter();
    }
}

void ScriptInterfaceTriggerEvent::OnEventEnter() {
    if (targetType != TriggerTargetType::manualCall) {
        Events.OnEventEnter();
    }
}

// The counterpart of OnEventEnter: each acts only in the mode the other ignores.
void ScriptInterfaceTriggerEvent::ManualEventEnter() {
    if (targetType == TriggerTargetType::manualCall) {
        Events.OnEventEnter();
    }
}

}  // namespace Corvantis::ScriptInterface
