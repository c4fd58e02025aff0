#pragma once
// A small tween helper for UI moves and colour fades: a tween changes one value of an
// object from where it is when the tween starts to a target over a duration, then ends.
// Tweens play once and start on the next frame update after they are made; a sequence
// plays its steps one after the other. Kill() stops a tween where it is (or, with
// complete set, puts it at its end). A tween whose object is destroyed ends quietly.
// Tweens advance with game time unless SetUnscaled(true). A tween belongs to the world of
// the object it changes (Value and sequences: the current world) and goes with it.
//
//   Tween move = Tweens::Move(tip.GetTransform(), start + Vec3{0, 200, 0}, 0.7f);
//   TweenSequence fade;
//   fade.Append(Tweens::ColorTo(text, visible, 0.1f)).AppendInterval(0.5f)
//       .Append(Tweens::ColorTo(text, hidden, 0.1f));
//   Tween fading = fade.Play();

#include <functional>
#include <memory>
#include <vector>

#include <engine/math.h>

namespace Engine {

class Transform;
class Graphic;
class World;

enum class Ease : int { Linear = 0, InQuad = 1, OutQuad = 2, InOutQuad = 3, OutBack = 4 };
float Evaluate(Ease ease, float t);

namespace detail {
struct TweenState;
// Runs the world's playing tweens; its UI services call it once per frame.
void UpdateTweens(World& world, float deltaTime, float unscaledDeltaTime);
}  // namespace detail

// A handle to a tween; copies refer to the same tween. An empty handle is not playing.
class Tween {
public:
    Tween() = default;
    explicit Tween(std::shared_ptr<detail::TweenState> state) : mState(std::move(state)) {}

    bool IsPlaying() const;
    bool IsEmpty() const { return !mState; }
    void Kill(bool complete = false);
    Tween& SetEase(Ease ease);
    Tween& SetDelay(float seconds);
    Tween& SetUnscaled(bool unscaled);
    Tween& OnComplete(std::function<void()> callback);
    // Time since it started, in seconds.
    float Elapsed() const;

    const std::shared_ptr<detail::TweenState>& State() const { return mState; }

private:
    std::shared_ptr<detail::TweenState> mState;
};

namespace Tweens {
// World position.
Tween Move(Transform& transform, Vec3 to, float duration);
Tween MoveLocal(Transform& transform, Vec3 to, float duration);
Tween ScaleTo(Transform& transform, Vec3 to, float duration);
Tween ColorTo(Graphic& graphic, Color to, float duration);
Tween FadeTo(Graphic& graphic, float alpha, float duration);
// Calls `apply` with values from `from` to `to`.
Tween Value(float from, float to, float duration, std::function<void(float)> apply);
// For the current world: runs its playing tweens (the engine does so once per frame),
// counts them, stops them all where they are.
void Update(float deltaTime, float unscaledDeltaTime);
int PlayingCount();
void KillAll();
}  // namespace Tweens

class TweenSequence {
public:
    // Takes the tween over: it no longer starts by itself but when its turn comes.
    TweenSequence& Append(Tween tween);
    TweenSequence& AppendInterval(float seconds);
    // Starts the sequence in the current world; the handle stops it (where it is) with Kill.
    Tween Play();

private:
    std::vector<Tween> mSteps;
};

}  // namespace Engine
