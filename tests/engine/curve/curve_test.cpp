/*
 * Samples curves at chosen times and compares the results with values worked out by hand. A curve
 * comes from a factory, a list of keys or repeated AddKey calls, and a key lists its time, value,
 * in tangent and out tangent. Between two keys, the left one's out tangent and the right one's in
 * tangent shape a cubic Hermite segment; outside the keys the wrap settings decide.
 */
#include <cmath>
#include <limits>

#include <engine/curve.h>

#include <gtest/gtest.h>

namespace {

using Engine::Curve;
using Engine::CurveWrap;
using Engine::Keyframe;

struct Sample {
    float time;
    float expected;
};

TEST(Curve, EaseInOutFollowsTheHermiteBasisAndHoldsItsEnds) {
    Curve curve = Curve::EaseInOut(0, 0, 1, 1);
    // With zero tangents the value is 3s^2 - 2s^3.
    const Sample samples[] = {
        {-5, 0}, {0, 0}, {0.25f, 0.15625f}, {0.5f, 0.5f}, {0.75f, 0.84375f}, {1, 1}, {7, 1},
    };
    // At 0.25 this is 0.1875 - 0.03125 = 0.15625. The times -5 and 7 lie outside the keys and give
    // the end values.
    for (const Sample& s : samples) {
        EXPECT_NEAR(curve.Evaluate(s.time), s.expected, 1e-6f) << "at " << s.time;
    }
}

TEST(Curve, TangentsShapeEachSegment) {
    // Keys out of order: a straight rise from (0,0) to (1,1) (slopes 1 on both sides),
    // then a flat segment to (2,1) (slopes 0).
    Curve curve({{2, 1, 0, 0}, {0, 0, 1, 1}, {1, 1, 1, 0}});
    ASSERT_EQ(curve.Length(), 3u);
    EXPECT_EQ(curve.Keys().front().time, 0);
    EXPECT_EQ(curve.EndTime(), 2);
    const Sample samples[] = {{0.25f, 0.25f}, {0.5f, 0.5f}, {1, 1}, {1.5f, 1}, {2, 1}};
    for (const Sample& s : samples) {
        EXPECT_NEAR(curve.Evaluate(s.time), s.expected, 1e-6f) << "at " << s.time;
    }
    // Out tangent 1, in tangent 0: h10 + h01 at s = 0.5 is 0.125 + 0.5.
    Curve bent({{0, 0, 0, 1}, {1, 1, 0, 0}});
    EXPECT_NEAR(bent.Evaluate(0.5f), 0.625f, 1e-6f);
}

TEST(Curve, AnInfiniteTangentHoldsTheLeftValue) {
    float inf = std::numeric_limits<float>::infinity();
    Curve stepped({{0, 3, 0, inf}, {1, 8, 0, 0}});
    EXPECT_EQ(stepped.Evaluate(0.99f), 3);
    // The step falls exactly at the right key's time, which already reads 8.
    EXPECT_EQ(stepped.Evaluate(1), 8);
}

TEST(Curve, KeylessAndSingleKeyCurves) {
    Curve none;
    EXPECT_TRUE(none.Empty());
    EXPECT_EQ(none.Length(), 0u);
    EXPECT_EQ(none.EndTime(), 0);
    EXPECT_EQ(none.LastKey(), Keyframe{});
    EXPECT_EQ(none.Evaluate(0.5f), 0);

    Curve one({{0.5f, 4, 1, 1}});
    // The tangents of 1 must not extend a lone key into a slope.
    EXPECT_EQ(one.Evaluate(-1), 4);
    EXPECT_EQ(one.Evaluate(3), 4);
    EXPECT_EQ(one.EndTime(), 0.5f);
}

TEST(Curve, AddKeyKeepsOrderAndReplacesAKeyAtTheSameTime) {
    Curve curve;
    EXPECT_EQ(curve.AddKey({1, 1}), 0u);
    EXPECT_EQ(curve.AddKey({0, 0}), 0u);
    // Adding time 0 moved the first key to index 1, so the replacement reports 1.
    EXPECT_EQ(curve.AddKey({1, 5}), 1u);
    ASSERT_EQ(curve.Length(), 2u);
    EXPECT_EQ(curve.LastKey().value, 5);
}

TEST(Curve, WrapSettingsRepeatOrMirrorOutsideTheRange) {
    Curve curve = Curve::Linear(0, 0, 2, 1);
    struct Case {
        CurveWrap wrap;
        float time;
        float expected;
    };
    const Case cases[] = {
        {CurveWrap::Clamp, 3, 1},        {CurveWrap::Clamp, -1, 0},      {CurveWrap::Loop, 3, 0.5f},
        {CurveWrap::Loop, -0.5f, 0.75f}, {CurveWrap::PingPong, 3, 0.5f}, {CurveWrap::PingPong, 5, 0.5f},
        {CurveWrap::PingPong, -1, 0.5f},
    };
    // The line is time / 2 over [0, 2]. Loop takes 3 to 1 and -0.5 to 1.5; PingPong mirrors 3 to 4
    // - 3 = 1, and 5 is one full period of 4 past 1.
    for (const Case& c : cases) {
        Curve wrapped = curve;
        wrapped.SetPreWrap(c.wrap);
        wrapped.SetPostWrap(c.wrap);
        EXPECT_NEAR(wrapped.Evaluate(c.time), c.expected, 1e-6f)
            << "wrap " << static_cast<int>(c.wrap) << " at " << c.time;
    }
}

TEST(Curve, NotANumberGivesTheFirstValue) {
    Curve curve = Curve::Linear(0, 2, 1, 3);
    // NaN compares false with every bound, so range checks alone would not catch it.
    EXPECT_EQ(curve.Evaluate(std::nanf("")), 2);
}

}  // namespace
