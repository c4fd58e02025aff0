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

    void OnCreated() override;
    void OnActivated() override;
    void OnFrame() override;

private:
    void Apply(const AnimationState& state, float t);
    void CaptureRest();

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
