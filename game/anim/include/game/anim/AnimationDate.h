#pragma once
// The description of one tween step, kept as data so that object templates can configure
// steps and combinations. The field names are those of the serialised form.

#include <cstdint>
#include <string>

#include <engine/curve.h>
#include <engine/game_object.h>
#include <engine/math.h>
#include <engine/object.h>

enum class AnimationType : std::int32_t { rot = 0, move = 1, wait = 2, callback = 3 };

// Spelling of a step kind in data ("rot", "move", ...), or nullptr for an unknown value.
const char* AnimationTypeName(AnimationType type);

// Fields in the order a running step reads them.
struct AnimationDate {
    AnimationType aniType = AnimationType::rot;
    float timeScall = 1;
    // Maps the step's time to a value; the time of its last key is the step's duration.
    Engine::Curve easeCurve = Engine::Curve::EaseInOut(0, 0, 1, 1);
    // A looping step never completes.
    bool loop = false;
    // Looping: keep the time running past the end (true) or restart it from 0 (false).
    bool onMaxKeepTimer = true;
    bool needCallBack = false;
    std::int32_t dir = 1;
    Engine::Vec3 endPostion;
    // Degrees per second at curve value 1.
    float angleSpeed = 0;
    Engine::Ref<Engine::GameObject> target;
    std::string key;
};
