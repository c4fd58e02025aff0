#pragma once
// Keyframe curves: a cubic Hermite curve through keys (time, value, in and out tangent).
//
// Between two keys the curve runs from the left key's value with its out tangent to the
// right key's value with its in tangent; an infinite tangent on either side holds the
// left value up to the right key (a step). Outside the key range the curve holds its
// first or last value unless its wrap setting repeats the range (Loop) or mirrors it
// (PingPong). A curve without keys has length 0 and evaluates to 0.

#include <cstddef>
#include <vector>

namespace Engine {

struct Keyframe {
    float time = 0;
    float value = 0;
    float inTangent = 0;
    float outTangent = 0;

    constexpr bool operator==(const Keyframe&) const = default;
};

enum class CurveWrap { Clamp, Loop, PingPong };

class Curve {
public:
    Curve() = default;
    // The keys are kept sorted by time; of keys with the same time the last one given wins.
    explicit Curve(const std::vector<Keyframe>& keys);

    // From (t0, v0) to (t1, v1) with zero tangents at both ends: eases in and out.
    static Curve EaseInOut(float t0, float v0, float t1, float v1);
    static Curve Linear(float t0, float v0, float t1, float v1);

    float Evaluate(float time) const;

    // Inserts a key in time order (replacing one at the same time); returns its index.
    std::size_t AddKey(Keyframe key);
    const std::vector<Keyframe>& Keys() const { return mKeys; }
    std::size_t Length() const { return mKeys.size(); }
    bool Empty() const { return mKeys.empty(); }
    // The last key, or a zero key (time 0) when there are none.
    Keyframe LastKey() const { return mKeys.empty() ? Keyframe{} : mKeys.back(); }
    // The time of the last key, 0 without keys.
    float EndTime() const { return mKeys.empty() ? 0.0f : mKeys.back().time; }

    CurveWrap GetPreWrap() const { return mPreWrap; }
    void SetPreWrap(CurveWrap wrap) { mPreWrap = wrap; }
    CurveWrap GetPostWrap() const { return mPostWrap; }
    void SetPostWrap(CurveWrap wrap) { mPostWrap = wrap; }

    bool operator==(const Curve&) const = default;

private:
    float EvaluateInRange(float time) const;

    std::vector<Keyframe> mKeys;
    // A copy of the keys of a two-key curve (the common easing case), evaluated without
    // reaching into the key list's own memory.
    Keyframe mPair[2];
    CurveWrap mPreWrap = CurveWrap::Clamp;
    CurveWrap mPostWrap = CurveWrap::Clamp;
};

}  // namespace Engine
