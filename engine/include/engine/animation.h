#pragma once
// An animation player with named states, for short UI animations ("show": a pop of
// scale and a fade in). A state is a set of tracks over time; each track animates one
// property of the player's object relative to its rest pose (the pose when the player
// was created):
//
//   { "type": "AnimationPlayer", "defaultState": "",
//     "states": [ { "name": "show", "duration": 0.3, "loop": false,
//                   "tracks": [ { "property": "scale", "keys": [[0, 0.6], [0.15, 1.2], [0.3, 1]] },
//                               { "property": "alpha", "keys": [[0, 0], [0.1, 1]] } ] } ] }
//
// Properties: "scale" (a factor on the rest scale), "x" and "y" (offsets from the rest
// position), "rotation" (degrees added), "alpha" (a factor on the alpha of every Graphic
// of the object and its children). Keys are [time, value], interpolated linearly. The
// player advances with unscaled time, so it also plays while the game is paused.
//
// Manual mode: a disabled player does not advance by itself; its owner steps it with
// Advance(dt) (the script bridge's animators do so).

#include <string>
#include <vector>

#include <engine/component.h>
#include <engine/math.h>

namespace Engine {

struct AnimationKey {
    float time = 0;
    float value = 0;
};

struct AnimationTrack {
    std::string property;
    std::vector<AnimationKey> keys;
    float Sample(float t) const;
};

struct AnimationState {
    std::string name;
    float duration = 0;
    bool loop = false;
    std::vector<AnimationTrack> tracks;
};

class AnimationPlayer : public Component {
public:
    std::vector<AnimationState> states;
    std::string defaultState;  // played on every activation when not empty

    // Starts the named state from its beginning; false when there is no such state.
    bool Play(const std::string& state);
    // Stops and puts the object back into its rest pose.
    void Rebind();
    void Stop() { mPlaying = false; }
    bool IsPlaying() const { return mPlaying; }
    const std::string& CurrentState() const { return mCurrent; }
    float CurrentTime() const { return mTime; }
    bool HasState(const std::string& state) const;
    // Steps the current state by dt seconds (enabled or not).
    void Advance(float dt);
    // The current state's time over its duration, in 0..1 (1 for a state of duration 0
    // or less); 0 with no current state.
    float NormalizedTime() const;
    // Whether the current state loops; false with no current state.
    bool CurrentStateLoops() const;
    // A player with no states has nothing to play.
    bool HasController() const { return !states.empty(); }

    void OnCreated() override;
    void OnActivated() override;
    void OnFrame() override;

private:
    void Apply(const AnimationState& state, float t);
    void CaptureRest();
    const AnimationState* FindState(const std::string& name) const;

    std::string mCurrent;
    float mTime = 0;
    bool mPlaying = false;
    bool mRestCaptured = false;
    Vec3 mRestPosition;
    Vec3 mRestScale{1, 1, 1};
    float mRestRotation = 0;
    std::vector<std::pair<Ref<Component>, float>> mRestAlpha;
};

}  // namespace Engine
