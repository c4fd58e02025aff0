/*
 * Keeps the timer and life cycle that animations share, and adds the steps that move or turn a
 * target. Start rewinds an animation and hands it to AnimationManager; Update then advances the
 * timer, lets UpdateAni change the target and ends in Done once the timer reaches the last key of
 * the ease curve. A step inside a combination gets its updates from that combination instead. Rest
 * takes back the done state, whereas Start and Update refuse a dead animation.
 */
#include "game/anim/AnimationBase.h"

#include <algorithm>

#include <corvantis/core/DLog.h>

#include "game/anim/AnimationManager.h"

const char* AnimationTypeName(AnimationType type) {
    switch (type) {
        case AnimationType::rot: return "rot";
        case AnimationType::move: return "move";
        case AnimationType::wait: return "wait";
        case AnimationType::callback: return "callback";
    }
    return nullptr;
}

namespace Animation {

std::shared_ptr<AnimationBase> AnimationBase::GetAnimation(const AnimationDate& data, AniCallBack endCall) {
    switch (data.aniType) {
        case AnimationType::rot: return std::make_shared<RotateAnimation>(data, std::move(endCall));
        case AnimationType::move: return std::make_shared<MoveAnimation>(data, std::move(endCall));
        case AnimationType::wait: return std::make_shared<AnimationWait>(data, std::move(endCall));
        case AnimationType::callback: return std::make_shared<AnimationCallBack>(data, std::move(endCall));
    }
    return nullptr;
}

// The callback is dropped unless the record asks for it or keepCallBackAlways is set, as
// AnimationCallBack does. Without a live target gameObject stays empty, and the first Update
// disposes of the animation.
AnimationBase::AnimationBase(const AnimationDate& data, AniCallBack callBack, bool keepCallBackAlways) : aniData(data) {
    if (keepCallBackAlways || data.needCallBack) {
        endCall = std::move(callBack);
    }
    if (Engine::GameObject* target = data.target.Get()) {
        // A curve without keys lasts no time at all.
        lastKeyframe = data.easeCurve.LastKey();
        gameObject = Engine::Ref<Engine::GameObject>(target);
    }
}

void AnimationBase::Start() {
    if (IsDead) {
        return;
    }
    IsPause = false;
    Rest();
    // The manager shares ownership of what it runs, so an animation no shared_ptr holds cannot be
    // listed.
    std::shared_ptr<AnimationBase> self = weak_from_this().lock();
    if (!self) {
        DLog::LogError("An animation can only run when it is held by a shared_ptr (std::make_shared)");
        return;
    }
    // Adding an animation that is already listed changes nothing, so starting a running one just
    // rewinds it.
    AnimationManager::Add(self);
}

void AnimationBase::Pause(bool pause) { IsPause = pause; }

// Clears the end and the timer only: a paused animation stays paused and a dead one stays dead.
void AnimationBase::Rest() {
    IsDone = false;
    aniTimer = 0;
}

// With timeScall 2 and dt 0.125 the timer grows by 0.25, so a curve whose last key is at 1 ends in
// the fourth update.
void AnimationBase::Update(float dt) {
    if (IsDead || IsDone || IsPause) {
        return;
    }
    Engine::GameObject* object = gameObject.Get();
    // Losing the target kills the animation instead of finishing it, so the callback is not
    // called.
    if (!aniData || !object) {
        Dispose();
        return;
    }
    aniTimer += aniData->timeScall * dt;
    // Resolved once per update; UpdateAni of this call uses it.
    mUpdating = &object->GetTransform();
    UpdateAni(dt);
    mUpdating = nullptr;
    // UpdateAni may have ended the animation itself; going on to Done would then call the callback
    // a second time.
    if (IsDone || IsDead || aniTimer < lastKeyframe.time) {
        return;
    }
    if (aniData->loop) {
        // The reset drops the overshoot: a timer of 1.1 on a curve of length 1 goes to 0, not 0.1.
        // With onMaxKeepTimer it runs on, and the curve is read beyond its last key.
        if (!aniData->onMaxKeepTimer) {
            aniTimer = 0;
        }
        return;
    }
    Done();
}

void AnimationBase::UpdateAni(float /*dt*/) {}

void AnimationBase::Done() {
    // Set before the call, so that a Start or Rest made by the callback can clear it again and the
    // animation goes on.
    IsDone = true;
    if (endCall) {
        // A copy: the callback may replace or clear the member while it runs.
        AniCallBack call = endCall;
        call(aniData ? aniData->key : std::string());
    }
}

// Stopping counts as finishing: the callback runs first, then the manager lets go of the
// animation.
void AnimationBase::Stop() {
    Done();
    AnimationManager::Remove(this);
}

// Only a mark. The manager or combination that holds the animation drops it while walking its
// list.
void AnimationBase::Dispose() { IsDead = true; }

// ---- MoveAnimation ----

MoveAnimation::MoveAnimation(const AnimationDate& data, AniCallBack callBack)
    : AnimationBase(data, std::move(callBack)) {
    if (Engine::Transform* t = transform()) {
        startpos = t->GetLocalPosition();
    }
}

void MoveAnimation::Start() { AnimationBase::Start(); }

void MoveAnimation::Rest() {
    AnimationBase::Rest();
    // The move begins where the target stands now. The record's own loop resets just the timer, so
    // it repeats the way from this same start.
    if (Engine::Transform* t = transform()) {
        startpos = t->GetLocalPosition();
    }
}

void MoveAnimation::UpdateAni(float /*dt*/) {
    Engine::Transform* t = UpdatingTransform();
    if (!t) {
        Done();
        return;
    }
    // The clamp keeps a curve that overshoots from carrying the target past either end: between 10
    // and 20, a curve value of 0.25 gives 12.5 and one of 1.2 gives 20.
    float fraction = std::clamp(aniData->easeCurve.Evaluate(aniTimer), 0.0f, 1.0f);
    movePart = fraction;
    t->SetLocalPosition(startpos + (aniData->endPostion - startpos) * fraction);
}

// ---- RotateAnimation ----

RotateAnimation::RotateAnimation(const AnimationDate& data, AniCallBack callBack)
    : AnimationBase(data, std::move(callBack)) {}

void RotateAnimation::Rest() {
    AnimationBase::Rest();
    curAngle = 0;
}

void RotateAnimation::UpdateAni(float dt) {
    Engine::Transform* t = UpdatingTransform();
    if (!t) {
        Done();
        return;
    }
    // The curve scales a speed, not an angle, and each update adds to the present rotation. A
    // curve value of 0.5 with angleSpeed 90 gives 45; with dir -1 and dt 0.1 the rotation changes
    // by -4.5.
    curAngle = aniData->easeCurve.Evaluate(aniTimer) * aniData->angleSpeed;
    t->SetLocalRotation(t->GetLocalRotation() + curAngle * static_cast<float>(aniData->dir) * dt);
}

// ---- AnimationWait, AnimationCallBack ----

AnimationWait::AnimationWait(const AnimationDate& data, AniCallBack callBack)
    : AnimationBase(data, std::move(callBack)) {}

AnimationCallBack::AnimationCallBack(const AnimationDate& data, AniCallBack callBack)
    : AnimationBase(data, std::move(callBack), true) {}

}  // namespace Animation
