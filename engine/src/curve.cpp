/*
 * Evaluates a curve through keys sorted by time, using cubic Hermite segments. AddKey() maintains
 * the order that the searches rely on, and the constructor and factories go through it. Evaluate()
 * first brings a time outside the keys into range by the wrap setting of that side, then
 * interpolates. A curve of exactly two keys is read from the copy in mPair and skips the search.
 */
#include <algorithm>
#include <cmath>

#include <engine/curve.h>

namespace Engine {
namespace {

inline float Hermite(const Keyframe& a, const Keyframe& b, float time) {
    float span = b.time - a.time;
    if (!(span > 0) || time >= b.time) {
        return b.value;
    }
    // A non-finite tangent on either side makes the segment a step that holds a's value until b's
    // time.
    if (!std::isfinite(a.outTangent) || !std::isfinite(b.inTangent)) {
        return a.value;
    }
    float s = (time - a.time) / span;
    float s2 = s * s;
    float s3 = s2 * s;
    float h00 = 2 * s3 - 3 * s2 + 1;
    float h10 = s3 - 2 * s2 + s;
    float h01 = -2 * s3 + 3 * s2;
    float h11 = s3 - s2;
    // Tangents are slopes per unit of time, so they are scaled by span. Halfway, with both
    // tangents zero, this gives the mean of the two values.
    return h00 * a.value + h10 * span * a.outTangent + h01 * b.value + h11 * span * b.inTangent;
}

// Maps a time outside [start, end] back into it for the repeating wrap settings.
float Wrap(float time, float start, float end, CurveWrap wrap) {
    float span = end - start;
    if (wrap == CurveWrap::Clamp || !(span > 0) || !std::isfinite(time)) {
        return std::clamp(time, start, end);
    }
    float offset = std::fmod(time - start, wrap == CurveWrap::PingPong ? 2 * span : span);
    // fmod keeps the sign of its first argument: over [0, 2], repeating, -0.5 stays -0.5 and
    // becomes 1.5 here.
    if (offset < 0) {
        offset += wrap == CurveWrap::PingPong ? 2 * span : span;
    }
    if (wrap == CurveWrap::PingPong && offset > span) {
        // The second half of a ping-pong cycle runs backwards: over [0, 2], time 3 maps to 4 - 3 =
        // 1.
        offset = 2 * span - offset;
    }
    return start + offset;
}

}  // namespace

Curve::Curve(const std::vector<Keyframe>& keys) {
    for (const Keyframe& key : keys) {
        AddKey(key);
    }
}

Curve Curve::EaseInOut(float t0, float v0, float t1, float v1) { return Curve({{t0, v0, 0, 0}, {t1, v1, 0, 0}}); }

Curve Curve::Linear(float t0, float v0, float t1, float v1) {
    // With equal times the second key replaces the first in AddKey(), leaving a constant v1.
    float slope = t1 != t0 ? (v1 - v0) / (t1 - t0) : 0.0f;
    return Curve({{t0, v0, slope, slope}, {t1, v1, slope, slope}});
}

std::size_t Curve::AddKey(Keyframe key) {
    auto at =
        std::lower_bound(mKeys.begin(), mKeys.end(), key.time, [](const Keyframe& k, float t) { return k.time < t; });
    if (at != mKeys.end() && at->time == key.time) {
        *at = key;
    } else {
        at = mKeys.insert(at, key);
    }
    auto index = static_cast<std::size_t>(at - mKeys.begin());
    // Refreshes the copy Evaluate() reads at this size, including when a key was replaced; at
    // other sizes mPair is not read.
    if (mKeys.size() == 2) {
        mPair[0] = mKeys[0];
        mPair[1] = mKeys[1];
    }
    return index;
}

float Curve::Evaluate(float time) const {
    std::size_t count = mKeys.size();
    if (count == 0) {
        return 0;
    }
    const Keyframe& first = count == 2 ? mPair[0] : mKeys.front();
    const Keyframe& last = count == 2 ? mPair[1] : mKeys.back();
    if (count == 1) {
        return first.value;
    }
    if (time < first.time) {
        if (mPreWrap == CurveWrap::Clamp) {
            return first.value;
        }
        time = Wrap(time, first.time, last.time, mPreWrap);
    } else if (time > last.time) {
        if (mPostWrap == CurveWrap::Clamp) {
            return last.value;
        }
        time = Wrap(time, first.time, last.time, mPostWrap);
    } else if (!(time == time)) {
        return first.value;  // NaN
    }
    if (count == 2) {
        return Hermite(mPair[0], mPair[1], time);
    }
    return EvaluateInRange(time);
}

float Curve::EvaluateInRange(float time) const {
    // The first key whose time is above `time`; its predecessor starts the segment.
    auto right =
        std::upper_bound(mKeys.begin(), mKeys.end(), time, [](float t, const Keyframe& k) { return t < k.time; });
    // Reached at exactly the last key's time, where no key is later.
    if (right == mKeys.end()) {
        return mKeys.back().value;
    }
    if (right == mKeys.begin()) {
        return mKeys.front().value;
    }
    return Hermite(*(right - 1), *right, time);
}

}  // namespace Engine
