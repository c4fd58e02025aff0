/*
 * Animates values over time. A factory such as Move builds a shared TweenState with start and
 * apply closures, and Launch puts it into the world's list. UpdateTweens then advances the entries
 * and drops the finished ones. The Tween handle shares its state with the list, so setters chained
 * after the launch still reach it, and a dropped handle does not stop the tween. Steps of a
 * sequence are launched like other tweens, then flagged by Append so that the list lets go of them
 * and the sequence drives them.
 */
#include <algorithm>
#include <cmath>

#include <engine/game_object.h>
#include <engine/graphic.h>
#include <engine/object.h>
#include <engine/transform.h>
#include <engine/tween.h>

#include "../world_parts.h"
#include "services.h"

namespace Engine {

namespace detail {
struct TweenState {
    float duration = 0;
    float delay = 0;
    float elapsed = 0;  // after the delay
    float waited = 0;
    Ease ease = Ease::Linear;
    bool unscaled = false;
    bool started = false;
    bool finished = false;
    // Set for steps: the world's list skips and then drops them, since the sequence advances them
    // itself.
    bool inSequence = false;
    // Reads the start value (when the tween starts) and applies progress in [0, 1];
    // false when the target is gone.
    std::function<bool()> start;
    std::function<bool(float)> apply;
    std::function<void()> onComplete;
    // For sequences: the steps, run one after another.
    std::vector<std::shared_ptr<TweenState>> steps;
    // Index of the running step; the ones before it are done.
    std::size_t step = 0;
};
}  // namespace detail

namespace {

using detail::TweenState;

std::vector<std::shared_ptr<TweenState>>& Playing(World& world) { return world.GetParts().presentation.tweens; }

void Finish(TweenState& s) {
    if (s.finished) {
        return;
    }
    // Set before the callback runs, so a callback that kills this same tween finds it finished and
    // returns at once.
    s.finished = true;
    if (s.onComplete) {
        // Moved out first: the callback runs once, and may replace onComplete without destroying
        // the function being executed.
        auto callback = std::move(s.onComplete);
        callback();
    }
}

// Advances one tween by dt; returns true while it still runs.
bool Advance(TweenState& s, float dt) {
    if (s.finished) {
        return false;
    }
    if (!s.steps.empty()) {
        while (s.step < s.steps.size()) {
            TweenState& current = *s.steps[s.step];
            if (Advance(current, dt)) {
                return true;
            }
            // The next step still starts in this call, with dt 0, so it shows its start value now.
            // A step of zero duration ends at once and the loop goes on to the one after.
            dt = 0;  // the remainder of a frame is not carried into the next step
            ++s.step;
        }
        Finish(s);
        return false;
    }
    if (s.waited < s.delay) {
        s.waited += dt;
        if (s.waited < s.delay) {
            return true;
        }
        // Only the time past the delay counts. With a delay of 0.5, 0.4 waited and a dt of 0.2,
        // waited becomes 0.6 and 0.1 goes into elapsed.
        dt = s.waited - s.delay;
    }
    if (!s.started) {
        s.started = true;
        // A lost target ends the tween without onComplete. Inside a sequence the next step then
        // takes over.
        if (s.start && !s.start()) {
            s.finished = true;
            return false;
        }
    }
    s.elapsed += dt;
    // A zero duration goes straight to 1 and avoids the division. Otherwise 0.3 of 1.2 seconds
    // gives 0.25, and a late frame is capped at 1.
    float t = s.duration > 0 ? std::min(1.0f, s.elapsed / s.duration) : 1.0f;
    // Applied before the end test, so the value at t = 1 is written before onComplete runs.
    if (s.apply && !s.apply(Evaluate(s.ease, t))) {
        s.finished = true;
        return false;
    }
    if (t >= 1) {
        Finish(s);
        return false;
    }
    return true;
}

// A tween plays in the world of the object it changes, else in the current one.
Tween Launch(World& world, std::shared_ptr<TweenState> state) {
    Services::Ensure(world);
    // The list is a vector, so this may move its elements while UpdateTweens is walking them.
    Playing(world).push_back(state);
    return Tween(std::move(state));
}

// Not clamped: an eased t above 1, as OutBack gives, carries the value past its target.
Vec3 Lerp(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
Color Lerp(Color a, Color b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// Builds a state whose start value is read when the tween starts, not when it is made, so a
// delayed tween or later step begins from wherever the object is by then. The closures share that
// value through a pointer, and hold the object by handle because it may be destroyed while the
// tween runs.
template <class Get, class Set, class V>
std::shared_ptr<TweenState> PropertyTween(Ref<GameObject> owner, Get get, Set set, V to, float duration) {
    auto state = std::make_shared<TweenState>();
    state->duration = duration;
    auto from = std::make_shared<V>();
    state->start = [owner, get, from] {
        GameObject* object = owner.Get();
        if (!object) {
            return false;
        }
        *from = get(*object);
        return true;
    };
    state->apply = [owner, set, from, to](float t) {
        GameObject* object = owner.Get();
        if (!object) {
            return false;
        }
        set(*object, Lerp(*from, to, t));
        return true;
    };
    return state;
}

}  // namespace

float Evaluate(Ease ease, float t) {
    // Limits the input only; the result may leave [0, 1].
    t = std::clamp(t, 0.0f, 1.0f);
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::InQuad: return t * t;
        case Ease::OutQuad: return 1 - (1 - t) * (1 - t);
        // The halves meet at 0.5: t = 0.25 gives 0.125 and t = 0.75 gives 0.875.
        case Ease::InOutQuad: return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
        case Ease::OutBack: {
            constexpr float c1 = 1.70158f, c3 = c1 + 1;
            float u = t - 1;
            // Starts at 0 and ends at 1 but overshoots between them: t = 0.5 gives about 1.09.
            return 1 + c3 * u * u * u + c1 * u * u;
        }
    }
    return t;
}

bool Tween::IsPlaying() const { return mState && !mState->finished; }

// With complete, jumps to the end value and runs onComplete; without it, the value stays where it
// is and the callback is dropped. Either way the list entry goes at the next update.
void Tween::Kill(bool complete) {
    if (!mState || mState->finished) {
        return;
    }
    if (complete) {
        if (!mState->steps.empty()) {
            // Applies the remaining steps in order, from the running one, so later steps on the
            // same property win. The steps' own callbacks do not run, only that of the sequence.
            for (; mState->step < mState->steps.size(); ++mState->step) {
                TweenState& s = *mState->steps[mState->step];
                // An unstarted step has not read its start value yet, and apply interpolates from
                // it.
                if (!s.started && s.start) {
                    s.started = s.start();
                }
                if (s.apply) {
                    s.apply(Evaluate(s.ease, 1));
                }
            }
        } else {
            if (!mState->started && mState->start) {
                mState->started = mState->start();
            }
            if (mState->apply) {
                mState->apply(Evaluate(mState->ease, 1));
            }
        }
        Finish(*mState);
    } else {
        mState->finished = true;
        mState->onComplete = nullptr;
    }
}

Tween& Tween::SetEase(Ease ease) {
    if (mState) {
        mState->ease = ease;
    }
    return *this;
}
Tween& Tween::SetDelay(float seconds) {
    if (mState) {
        mState->delay = std::max(0.0f, seconds);
    }
    return *this;
}
Tween& Tween::SetUnscaled(bool unscaled) {
    if (mState) {
        mState->unscaled = unscaled;
    }
    return *this;
}
// Holds one callback; a second call replaces the first.
Tween& Tween::OnComplete(std::function<void()> callback) {
    if (mState) {
        mState->onComplete = std::move(callback);
    }
    return *this;
}
float Tween::Elapsed() const { return mState ? mState->elapsed : 0; }

namespace Tweens {

Tween Move(Transform& transform, Vec3 to, float duration) {
    return Launch(
        transform.GetGameObject().GetWorld(),
        PropertyTween(
            Ref<GameObject>(&transform.GetGameObject()), [](GameObject& o) { return o.GetTransform().GetPosition(); },
            [](GameObject& o, Vec3 v) { o.GetTransform().SetPosition(v); }, to, duration));
}

Tween MoveLocal(Transform& transform, Vec3 to, float duration) {
    return Launch(transform.GetGameObject().GetWorld(),
                  PropertyTween(
                      Ref<GameObject>(&transform.GetGameObject()),
                      [](GameObject& o) { return o.GetTransform().GetLocalPosition(); },
                      [](GameObject& o, Vec3 v) { o.GetTransform().SetLocalPosition(v); }, to, duration));
}

Tween ScaleTo(Transform& transform, Vec3 to, float duration) {
    return Launch(
        transform.GetGameObject().GetWorld(),
        PropertyTween(
            Ref<GameObject>(&transform.GetGameObject()), [](GameObject& o) { return o.GetTransform().GetLocalScale(); },
            [](GameObject& o, Vec3 v) { o.GetTransform().SetLocalScale(v); }, to, duration));
}

Tween ColorTo(Graphic& graphic, Color to, float duration) {
    Ref<Component> target(&graphic);
    auto state = std::make_shared<TweenState>();
    state->duration = duration;
    auto from = std::make_shared<Color>();
    state->start = [target, from] {
        // The cast holds because the handle was made from a Graphic.
        auto* g = static_cast<Graphic*>(target.Get());
        if (!g) {
            return false;
        }
        *from = g->color;
        return true;
    };
    state->apply = [target, from, to](float t) {
        auto* g = static_cast<Graphic*>(target.Get());
        if (!g) {
            return false;
        }
        g->color = Lerp(*from, to, t);
        return true;
    };
    return Launch(graphic.GetGameObject().GetWorld(), state);
}

Tween FadeTo(Graphic& graphic, float alpha, float duration) {
    Color to = graphic.color;
    to.a = alpha;
    // ColorTo has already launched the tween, but nothing advances it before the closures are
    // replaced below, so the colour channels in "to" are never written.
    Tween tween = ColorTo(graphic, to, duration);
    // Only alpha moves: the colour channels are read again when the fade starts.
    Ref<Component> target(&graphic);
    auto from = std::make_shared<float>();
    tween.State()->start = [target, from] {
        auto* g = static_cast<Graphic*>(target.Get());
        if (!g) {
            return false;
        }
        *from = g->color.a;
        return true;
    };
    tween.State()->apply = [target, from, alpha](float t) {
        auto* g = static_cast<Graphic*>(target.Get());
        if (!g) {
            return false;
        }
        // Goes from the alpha read at the start: from 1 to 0.2, t = 0.5 gives 0.6.
        g->color.a = *from + (alpha - *from) * t;
        return true;
    };
    return tween;
}

Tween Value(float from, float to, float duration, std::function<void(float)> apply) {
    auto state = std::make_shared<TweenState>();
    state->duration = duration;
    // There is no target to lose, so this runs until its time is up or it is killed. The callback
    // must not be empty, as calling an empty std::function throws.
    state->apply = [from, to, apply = std::move(apply)](float t) {
        apply(from + (to - from) * t);
        return true;
    };
    return Launch(CurrentWorld(), state);
}

void Update(float deltaTime, float unscaledDeltaTime) {
    detail::UpdateTweens(CurrentWorld(), deltaTime, unscaledDeltaTime);
}

int PlayingCount() {
    const auto& playing = Playing(CurrentWorld());
    // Finished entries stay listed until the next update, so they are filtered out here. A
    // sequence counts as one.
    return static_cast<int>(
        std::count_if(playing.begin(), playing.end(), [](const auto& s) { return !s->finished && !s->inSequence; }));
}

void KillAll() { Playing(CurrentWorld()).clear(); }

}  // namespace Tweens

void detail::UpdateTweens(World& world, float deltaTime, float unscaledDeltaTime) {
    auto& playing = Playing(world);
    // Callbacks may start new tweens: walk by index over what was there at the start.
    std::size_t count = playing.size();
    // The fixed count leaves tweens started by callbacks for the next update; the second test
    // covers a callback that empties the list through KillAll.
    for (std::size_t i = 0; i < count && i < playing.size(); ++i) {
        // A copy, not a reference: a callback may reallocate or clear the list, and the state must
        // outlive its own Advance.
        std::shared_ptr<TweenState> s = playing[i];
        if (!s->inSequence) {
            // The clock is chosen by the listed tween, so a sequence's flag decides for its steps
            // and theirs are not read.
            Advance(*s, s->unscaled ? unscaledDeltaTime : deltaTime);
        }
    }
    std::erase_if(playing, [](const std::shared_ptr<TweenState>& s) { return s->finished || s->inSequence; });
}

TweenSequence& TweenSequence::Append(Tween tween) {
    if (tween.State()) {
        // The factory has already put the tween in the world's list. The flag has to be set before
        // the next update, or the tween would begin to play on its own.
        tween.State()->inSequence = true;
        mSteps.push_back(std::move(tween));
    }
    return *this;
}

TweenSequence& TweenSequence::AppendInterval(float seconds) {
    auto state = std::make_shared<TweenState>();
    // With no start or apply, this step only lets time pass.
    state->duration = seconds;
    state->inSequence = true;
    mSteps.push_back(Tween(state));
    return *this;
}

Tween TweenSequence::Play() {
    // A sequence without steps is advanced as a plain tween of zero duration: it finishes at the
    // first update and still runs onComplete.
    auto state = std::make_shared<TweenState>();
    for (Tween& step : mSteps) {
        state->steps.push_back(step.State());
    }
    mSteps.clear();
    return Launch(CurrentWorld(), state);
}

}  // namespace Engine
