/*
 * Plays named states whose tracks move, scale, rotate and fade an object relative to a captured
 * rest pose. Play picks a state and applies its start; each frame Advance moves the time on, and
 * Apply samples every track and writes the results. Rebind stops playback and puts the rest pose
 * back.
 */
#include <algorithm>

#include <engine/animation.h>
#include <engine/game_object.h>
#include <engine/graphic.h>
#include <engine/time.h>
#include <engine/transform.h>

namespace Engine {

// Interpolates linearly between keys, which must be in ascending time order, and holds the end
// values outside them. Keys (0, 0) and (2, 10) at t 0.5 give 2.5. Where two keys share a time, the
// earlier one's value holds at that instant.
float AnimationTrack::Sample(float t) const {
    if (keys.empty()) {
        return 0;
    }
    if (t <= keys.front().time) {
        return keys.front().value;
    }
    for (std::size_t i = 1; i < keys.size(); ++i) {
        if (t <= keys[i].time) {
            const AnimationKey& a = keys[i - 1];
            const AnimationKey& b = keys[i];
            float span = b.time - a.time;
            float f = span > 0 ? (t - a.time) / span : 1;
            return a.value + (b.value - a.value) * f;
        }
    }
    return keys.back().value;
}

bool AnimationPlayer::HasState(const std::string& state) const {
    return std::any_of(states.begin(), states.end(), [&](const AnimationState& s) { return s.name == state; });
}

void AnimationPlayer::CaptureRest() {
    Transform& t = GetTransform();
    mRestPosition = t.GetLocalPosition();
    mRestScale = t.GetLocalScale();
    mRestRotation = t.GetLocalRotation();
    mRestAlpha.clear();
    std::vector<Graphic*> graphics;
    GetGameObject().GetComponentsInChildren<Graphic>(graphics, true);
    // Only graphics found now are listed, so ones added later are left alone by alpha tracks.
    for (Graphic* g : graphics) {
        mRestAlpha.emplace_back(Ref<Component>(g), g->color.a);
    }
    mRestCaptured = true;
}

void AnimationPlayer::OnCreated() {
    SetFrameHooks(kFrameHook);
    CaptureRest();
}

void AnimationPlayer::OnActivated() {
    if (!defaultState.empty()) {
        Play(defaultState);
    }
}

// Restarts the state even if it is already playing. An unknown name returns false and leaves the
// current playback running. Properties the new state has no track for keep what the last one left.
bool AnimationPlayer::Play(const std::string& state) {
    auto it = std::find_if(states.begin(), states.end(), [&](const AnimationState& s) { return s.name == state; });
    if (it == states.end()) {
        return false;
    }
    if (!mRestCaptured) {
        CaptureRest();
    }
    mCurrent = state;
    mTime = 0;
    mPlaying = true;
    Apply(*it, 0);
    return true;
}

void AnimationPlayer::Rebind() {
    mPlaying = false;
    mTime = 0;
    if (!mRestCaptured) {
        CaptureRest();
        return;
    }
    Transform& t = GetTransform();
    t.SetLocalPosition(mRestPosition);
    t.SetLocalScale(mRestScale);
    t.SetLocalRotation(mRestRotation);
    for (auto& [ref, alpha] : mRestAlpha) {
        if (auto* g = static_cast<Graphic*>(ref.Get())) {
            g->color.a = alpha;
        }
    }
}

// Scale and alpha multiply the rest values, while x, y and rotation add to them: rest x 100 with a
// sample of -20 gives 80. Other property names have no effect.
void AnimationPlayer::Apply(const AnimationState& state, float t) {
    Transform& transform = GetTransform();
    for (const AnimationTrack& track : state.tracks) {
        float v = track.Sample(t);
        if (track.property == "scale") {
            transform.SetLocalScale({mRestScale.x * v, mRestScale.y * v, mRestScale.z});
        } else if (track.property == "x") {
            // The current position is read again so that x and y tracks in one state don't undo
            // each other.
            Vec3 p = transform.GetLocalPosition();
            transform.SetLocalPosition({mRestPosition.x + v, p.y, p.z});
        } else if (track.property == "y") {
            Vec3 p = transform.GetLocalPosition();
            transform.SetLocalPosition({p.x, mRestPosition.y + v, p.z});
        } else if (track.property == "rotation") {
            transform.SetLocalRotation(mRestRotation + v);
        } else if (track.property == "alpha") {
            for (auto& [ref, alpha] : mRestAlpha) {
                if (auto* g = static_cast<Graphic*>(ref.Get())) {
                    g->color.a = alpha * v;
                }
            }
        }
    }
}

const AnimationState* AnimationPlayer::FindState(const std::string& name) const {
    auto it = std::find_if(states.begin(), states.end(), [&](const AnimationState& s) { return s.name == name; });
    return it == states.end() ? nullptr : &*it;
}

float AnimationPlayer::NormalizedTime() const {
    const AnimationState* state = mCurrent.empty() ? nullptr : FindState(mCurrent);
    if (!state) {
        return 0;
    }
    // A state without length counts as finished.
    if (state->duration <= 0) {
        return 1;
    }
    return std::clamp(mTime / state->duration, 0.0f, 1.0f);
}

bool AnimationPlayer::CurrentStateLoops() const {
    const AnimationState* state = mCurrent.empty() ? nullptr : FindState(mCurrent);
    return state && state->loop;
}

// Unscaled time keeps animations running while the time scale is 0.
void AnimationPlayer::OnFrame() { Advance(Time::UnscaledDeltaTime()); }

void AnimationPlayer::Advance(float dt) {
    if (!mPlaying) {
        return;
    }
    const AnimationState* state = FindState(mCurrent);
    if (!state) {
        mPlaying = false;
        return;
    }
    mTime += dt;
    if (state->loop && state->duration > 0) {
        // With duration 2, a time of 6.5 wraps to 0.5. A time of exactly 2 is kept, so the end
        // pose can show.
        while (mTime > state->duration) {
            mTime -= state->duration;
        }
    } else if (mTime >= state->duration) {
        // Looping states without length also end up here and stop after one pass. The Apply below
        // still runs, leaving the end pose in place.
        mTime = state->duration;
        mPlaying = false;
    }
    Apply(*state, mTime);
}

}  // namespace Engine
