#pragma once
// Tween steps: move an object's local position along an easing curve, spin it about its
// up axis at a curve-shaped speed, wait, or call back.
//
// Steps and combinations are shared (std::shared_ptr) between whoever made them, the
// combination that holds them and the AnimationManager, which holds them only while they
// run. The animated object is held weakly: once it is destroyed the step dies at its next
// update, without calling back.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <engine/curve.h>
#include <engine/game_object.h>
#include <engine/math.h>
#include <engine/object.h>
#include <engine/transform.h>

#include "game/anim/AnimationDate.h"

class AnimationManager;

namespace Animation {

// Completion callback; receives the step's key (empty for a combination).
using AniCallBack = std::function<void(const std::string&)>;

class AnimationBase : public std::enable_shared_from_this<AnimationBase> {
    // Declared first, with the public fields below: all that an update reads sits
    // together at the front of the object, so a step touches few cache lines.
    friend class ::AnimationManager;
    Engine::Transform* mUpdating = nullptr;  // the placement while Update runs
    std::uint32_t mPass = 0;                 // the manager's walk that last updated it
    bool mListed = false;                    // in the manager's list

public:
    virtual ~AnimationBase() = default;
    AnimationBase(const AnimationBase&) = delete;
    AnimationBase& operator=(const AnimationBase&) = delete;

    // The step for a record; nullptr for a kind that has no step.
    static std::shared_ptr<AnimationBase> GetAnimation(const AnimationDate& data, AniCallBack endCall);

    // Rests the animation and hands it to the manager (nothing once dead).
    virtual void Start();
    virtual void Pause(bool pause);
    virtual void Rest();
    virtual void Update(float dt);
    virtual void UpdateAni(float dt);
    // Marks it done and calls the completion callback.
    virtual void Done();
    // Done (the callback fires), then leaves the manager.
    virtual void Stop();
    // Marks it dead: it never runs again.
    virtual void Dispose();

    // The animated object's placement, or nullptr once it is gone.
    Engine::Transform* transform() const {
        Engine::GameObject* object = gameObject.Get();
        return object ? &object->GetTransform() : nullptr;
    }
    bool IsRunning() const { return mListed; }

    bool IsDone = false;
    bool IsPause = false;
    bool IsDead = false;
    float aniTimer = 0;
    Engine::Keyframe lastKeyframe;
    Engine::Ref<Engine::GameObject> gameObject;
    std::optional<AnimationDate> aniData;
    AniCallBack endCall;
    float playSpeedScall = 1;

protected:
    // The placement during Update (already checked there), else transform().
    Engine::Transform* UpdatingTransform() const { return mUpdating ? mUpdating : transform(); }

    // A combination: no record, no object.
    AnimationBase() = default;
    AnimationBase(const AnimationDate& data, AniCallBack callBack, bool keepCallBackAlways = false);

private:
    // Cache hints for the manager's walk; no effect on behaviour.
    void PrefetchSelf() const {
        const char* self = reinterpret_cast<const char*>(this);
        for (int line = 0; line < 4; ++line) {
            __builtin_prefetch(self + 64 * static_cast<std::ptrdiff_t>(line));
        }
    }
};

class MoveAnimation : public AnimationBase {
public:
    MoveAnimation(const AnimationDate& data, AniCallBack callBack);
    void Start() override;
    void Rest() override;
    void UpdateAni(float dt) override;

    Engine::Vec3 startpos;
    float movePart = 0;
};

class RotateAnimation : public AnimationBase {
public:
    RotateAnimation(const AnimationDate& data, AniCallBack callBack);
    void Rest() override;
    void UpdateAni(float dt) override;

    float curAngle = 0;
};

// Lets its duration pass.
class AnimationWait : public AnimationBase {
public:
    AnimationWait(const AnimationDate& data, AniCallBack callBack);
};

// Lets its duration pass, then calls back whether or not the record asks for it.
class AnimationCallBack : public AnimationBase {
public:
    AnimationCallBack(const AnimationDate& data, AniCallBack callBack);
};

}  // namespace Animation
