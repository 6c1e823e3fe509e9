// Splines: segment search, extrapolation, cubic and linear evaluation, the frame variants and the
// text forms, including the rejection of control arrays that evaluation could not use.
#include <Tarrow/math/Color3.h>
#include <Tarrow/math/PhysicsFrameSpline.h>
#include <Tarrow/math/Spline.h>
#include <Tarrow/math/UprightSpline.h>

#include "ThrowingFailureHook.h"
#include "anyReading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace Tarrow;
using namespace TarrowTest;

namespace {

Spline<float> floatSpline(std::initializer_list<float> times, std::initializer_list<float> values,
                          SplineExtrapolationMode extrapolation, SplineInterpolationMode interpolation) {
    Spline<float> spline;
    auto value = values.begin();
    for (float t : times) {
        spline.append(t, *value++);
    }
    spline.extrapolationMode = extrapolation;
    spline.interpolationMode = interpolation;
    return spline;
}

Spline<float> readFloatSpline(const std::string& text) {
    const Any any = Any::fromString(text);
    Spline<float> spline;
    AnyTableReader reader(any);
    spline.readFields(reader, any);
    reader.verifyDone();
    return spline;
}

std::string readFloatSplineError(const std::string& text) {
    try {
        readFloatSpline(text);
    } catch (const ParseError& error) {
        return error.message;
    }
    return "no error";
}

class ExposedUprightSpline : public UprightSpline {
public:
    using UprightSpline::alignControlPoints;
};

class ExposedPhysicsFrameSpline : public PhysicsFrameSpline {
public:
    using PhysicsFrameSpline::alignControlPoints;
};

} // namespace

TEST(Spline, basisIsTheRearrangedCatmullRomMatrix) {
    const Matrix4 expected(0.5f, 2, -2, 0.5f, -1, -3, 3, -0.5f, 0.5f, 0, 0, 0, 0, 1, 0, 0);
    EXPECT_EQ(SplineBase::computeBasis(), expected);
}

TEST(Spline, computeIndexInBoundsSearchesFromAnEvenSpacingGuess) {
    const Spline<float> spline = floatSpline({0, 10, 11, 12}, {0, 0, 0, 0}, SplineExtrapolationMode::CLAMP,
                                             SplineInterpolationMode::LINEAR);
    struct Case {
        float s;
        int i;
        float u;
    };
    const Case cases[] = {{10.5f, 1, 0.5f}, {0.5f, 0, 0.05f}, {0.0f, 0, 0.0f}, {11.99f, 2, 0.99f}, {10.0f, 1, 0.0f}};
    for (const Case& c : cases) {
        int i;
        float u;
        spline.computeIndexInBounds(c.s, i, u);
        EXPECT_EQ(i, c.i) << c.s;
        EXPECT_NEAR(u, c.u, 1e-5f) << c.s;
        spline.computeIndex(c.s, i, u);
        EXPECT_EQ(i, c.i) << c.s;
    }
}

TEST(Spline, theSegmentSearchFindsItsWayFromAFarOffGuess) {
    // A hundred keys one apart and then one gap of 902: the even-spacing guess for 50.5 is 4,
    // far from the segment 50, and the halving search must still end there.
    Spline<float> spline;
    for (int k = 0; k < 99; ++k) {
        spline.append(float(k), float(k));
    }
    spline.append(1000.0f, 1000.0f);
    spline.extrapolationMode = SplineExtrapolationMode::CLAMP;
    spline.interpolationMode = SplineInterpolationMode::LINEAR;
    for (const float s : {50.5f, 97.25f, 0.5f, 98.5f, 500.0f}) {
        int i;
        float u;
        spline.computeIndexInBounds(s, i, u);
        const int expected = std::min(int(s), 98);
        EXPECT_EQ(i, expected) << s;
        EXPECT_NEAR(spline.evaluate(s), s, 1e-3f) << s;
    }
    // Outside its range the in-bounds search still stays on the stored keys.
    int i;
    float u;
    spline.computeIndexInBounds(5000.0f, i, u);
    EXPECT_EQ(i, 98);
    spline.computeIndexInBounds(-5.0f, i, u);
    EXPECT_EQ(i, 0);
}

TEST(Spline, cyclicSplinesRepeatWithTheirClosingInterval) {
    for (SplineInterpolationMode interpolation : {SplineInterpolationMode::LINEAR, SplineInterpolationMode::CUBIC}) {
        const Spline<float> spline =
            floatSpline({0, 1, 2, 3}, {0, 10, 5, 20}, SplineExtrapolationMode::CYCLIC, interpolation);
        EXPECT_EQ(spline.finalIntervalOrDefault(), 1.0f);
        EXPECT_EQ(spline.duration(), 4.0f);
        EXPECT_NEAR(spline.evaluate(5.5f), spline.evaluate(1.5f), 1e-4f);
        EXPECT_NEAR(spline.evaluate(-0.5f), spline.evaluate(3.5f), 1e-4f);
        EXPECT_NEAR(spline.evaluate(-7.25f), spline.evaluate(0.75f), 1e-4f);
        for (float t : {0.0f, 1.0f, 2.0f, 3.0f}) {
            EXPECT_NEAR(spline.evaluate(t), spline.control[int(t)], 1e-5f) << t;
        }
    }
    // Between the last value and the first again.
    const Spline<float> linear = floatSpline({0, 1, 2, 3}, {0, 10, 5, 20}, SplineExtrapolationMode::CYCLIC,
                                             SplineInterpolationMode::LINEAR);
    EXPECT_NEAR(linear.evaluate(3.5f), 10.0f, 1e-5f);
    int i;
    float u;
    linear.computeIndex(5.5f, i, u);
    EXPECT_EQ(i, 5);
    EXPECT_NEAR(u, 0.5f, 1e-6f);
    linear.computeIndex(-0.5f, i, u);
    EXPECT_EQ(i, -1);
    EXPECT_NEAR(u, 0.5f, 1e-6f);
    // The last key starts the closing interval.
    linear.computeIndex(3.0f, i, u);
    EXPECT_EQ(i, 3);
    EXPECT_EQ(u, 0.0f);
    // The end of the closing interval is the start of the next period.
    linear.computeIndex(4.0f, i, u);
    EXPECT_EQ(i, 4);
    EXPECT_EQ(u, 0.0f);
    // From 2^24 periods on, a float time no longer places a point within its period: the index
    // stays at the start instead of growing without meaning.
    linear.computeIndex(4.0f * 16777216.0f, i, u);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(u, 0.0f);
    linear.computeIndex(4.0f * 8388608.0f, i, u);
    EXPECT_EQ(i, 4 * 8388608);
    EXPECT_EQ(u, 0.0f);
    // Moving a time before the first key by whole periods can round to just before that key; it
    // then counts as the start of the period, never as a negative fraction of the first segment.
    Spline<float> shifted = floatSpline({0, 0.1f, 0.25f}, {1, 2, 3}, SplineExtrapolationMode::CYCLIC,
                                        SplineInterpolationMode::LINEAR);
    shifted.finalInterval = 0.1f;
    // Where the rounding lands depends on the precision the arithmetic is carried in (the i386
    // build's x87 keeps more bits): either at that key or a hair before it, never past it.
    shifted.computeIndex(-26.95f, i, u);
    EXPECT_GE(u, 0.0f);
    EXPECT_LT(u, 1.0f);
    EXPECT_NEAR(float(i) + u, float(-77 * 3), 1e-4f) << i << " + " << u;

    // An explicit final interval replaces the mean of the end gaps.
    Spline<float> explicitInterval = linear;
    explicitInterval.finalInterval = 3.0f;
    EXPECT_EQ(explicitInterval.duration(), 6.0f);
    EXPECT_NEAR(explicitInterval.evaluate(4.5f), 10.0f, 1e-5f);
    EXPECT_NEAR(explicitInterval.evaluate(6.0f + 1.5f), 7.5f, 1e-5f);
    // Zero is no interval: automatic, as any value not above zero.
    for (float automatic : {0.0f, -1.0f}) {
        explicitInterval.finalInterval = automatic;
        EXPECT_EQ(explicitInterval.duration(), 4.0f) << automatic;
        EXPECT_NEAR(explicitInterval.evaluate(3.5f), 10.0f, 1e-5f) << automatic;
        explicitInterval.computeIndex(3.5f, i, u);
        EXPECT_EQ(i, 3) << automatic;
        EXPECT_NEAR(u, 0.5f, 1e-6f) << automatic;
    }
}

TEST(Spline, cyclicSplineOfTwoValuesIsPeriodicAndSmoothAcrossTheWrap) {
    const Spline<float> spline =
        floatSpline({1, 3}, {2, 6}, SplineExtrapolationMode::CYCLIC, SplineInterpolationMode::CUBIC);
    const float period = spline.duration();
    EXPECT_EQ(period, 4.0f);
    float t;
    float value;
    spline.getControl(-1, t, value);
    EXPECT_EQ(value, 6.0f);
    EXPECT_EQ(t, 3.0f - period);
    spline.getControl(5, t, value);
    EXPECT_EQ(value, 6.0f);
    EXPECT_EQ(t, 3.0f + 2 * period);
    for (float s : {1.0f, 1.7f, 2.9f, 4.2f}) {
        EXPECT_NEAR(spline.evaluate(s), spline.evaluate(s + period), 1e-4f) << s;
        EXPECT_NEAR(spline.evaluate(s), spline.evaluate(s - 3 * period), 1e-4f) << s;
    }
    // The neighbours of each point are the other value on both sides, so each control point is a
    // turning point: the slope on either side of the wrap tends to zero.
    const float h = 1e-3f;
    for (float at : {1.0f, 3.0f, 5.0f}) {
        EXPECT_NEAR((spline.evaluate(at) - spline.evaluate(at - h)) / h, 0.0f, 0.01f) << at;
        EXPECT_NEAR((spline.evaluate(at + h) - spline.evaluate(at)) / h, 0.0f, 0.01f) << at;
    }
}

TEST(Spline, linearAndClampExtrapolation) {
    struct Case {
        SplineExtrapolationMode mode;
        float s;
        float expected;
    };
    const Case cases[] = {
        {SplineExtrapolationMode::LINEAR, 3.0f, 30.0f}, {SplineExtrapolationMode::LINEAR, -2.0f, -20.0f},
        {SplineExtrapolationMode::LINEAR, 1.5f, 15.0f}, {SplineExtrapolationMode::CLAMP, 3.0f, 10.0f},
        {SplineExtrapolationMode::CLAMP, -2.0f, 0.0f},  {SplineExtrapolationMode::CLAMP, 0.25f, 2.5f},
    };
    for (const Case& c : cases) {
        const Spline<float> spline = floatSpline({0, 1}, {0, 10}, c.mode, SplineInterpolationMode::LINEAR);
        EXPECT_NEAR(spline.evaluate(c.s), c.expected, 1e-5f) << c.mode.toString() << " " << c.s;
    }
    // Cubic evaluation of a straight line stays on it, also beyond the ends.
    const Spline<float> line = floatSpline({0, 1, 2}, {0, 10, 20}, SplineExtrapolationMode::LINEAR,
                                           SplineInterpolationMode::CUBIC);
    for (float s : {-1.5f, 0.3f, 1.7f, 3.2f}) {
        EXPECT_NEAR(line.evaluate(s), 10.0f * s, 1e-3f) << s;
    }
}

TEST(Spline, unevenlySpacedKeysUseTheirOwnGaps) {
    // Gaps 1, 2 and 4: a cyclic spline closes with the mean of the first and last gap, 2.5.
    const Spline<float> cyclic =
        floatSpline({0, 1, 3, 7}, {0, 10, 30, -10}, SplineExtrapolationMode::CYCLIC, SplineInterpolationMode::LINEAR);
    EXPECT_EQ(cyclic.finalIntervalOrDefault(), 2.5f);
    EXPECT_EQ(cyclic.duration(), 9.5f);
    const struct {
        float s;
        float expected;
    } cyclicCases[] = {
        {2.0f, 20.0f},  {5.0f, 10.0f},            // inside, each gap its own length
        {8.25f, -5.0f}, {8.5f, -4.0f},            // the closing interval, from the last value back to the first
        {-1.0f, -4.0f}, {-2.5f, -10.0f},          // before the first key: the closing interval one period back
        {-7.5f, 20.0f}, {14.5f, 10.0f},  {18.0f, -4.0f}, // whole periods away
    };
    for (const auto& c : cyclicCases) {
        EXPECT_NEAR(cyclic.evaluate(c.s), c.expected, 1e-4f) << c.s;
    }
    int i;
    float u;
    cyclic.computeIndex(8.5f, i, u);
    EXPECT_EQ(i, 3);
    EXPECT_NEAR(u, 0.6f, 1e-6f);
    cyclic.computeIndex(-1.0f, i, u);
    EXPECT_EQ(i, -1);
    EXPECT_NEAR(u, 0.6f, 1e-5f);
    float t;
    float value;
    cyclic.getControl(-1, t, value);
    EXPECT_EQ(t, -2.5f);
    EXPECT_EQ(value, -10.0f);
    cyclic.getControl(4, t, value);
    EXPECT_EQ(t, 9.5f);
    EXPECT_EQ(value, 0.0f);

    // Before the first key the first gap sets the slope, after the last key the last gap.
    const struct {
        SplineExtrapolationMode mode;
        float s;
        float expected;
    } endCases[] = {
        {SplineExtrapolationMode::LINEAR, -1.0f, -5.0f}, {SplineExtrapolationMode::LINEAR, -4.0f, -20.0f},
        {SplineExtrapolationMode::LINEAR, 3.5f, 25.0f},  {SplineExtrapolationMode::LINEAR, 5.0f, 40.0f},
        {SplineExtrapolationMode::LINEAR, 2.5f, 15.0f},  {SplineExtrapolationMode::CLAMP, -1.0f, 0.0f},
        {SplineExtrapolationMode::CLAMP, 5.0f, 20.0f},   {SplineExtrapolationMode::CLAMP, 1.0f, 5.0f},
    };
    for (const auto& c : endCases) {
        const Spline<float> spline = floatSpline({0, 2, 3}, {0, 10, 20}, c.mode, SplineInterpolationMode::LINEAR);
        EXPECT_NEAR(spline.evaluate(c.s), c.expected, 1e-4f) << c.mode.toString() << " " << c.s;
    }
    const Spline<float> linear =
        floatSpline({0, 2, 3}, {0, 10, 20}, SplineExtrapolationMode::LINEAR, SplineInterpolationMode::LINEAR);
    linear.getControl(-2, t, value);
    EXPECT_EQ(t, -4.0f);
    EXPECT_EQ(value, -20.0f);
    linear.getControl(4, t, value);
    EXPECT_EQ(t, 5.0f);
    EXPECT_EQ(value, 40.0f);

    // Cubic: with times 0, 1, 3, 7 and values 0, 10, 30, 40, the segment from 1 to 3 has
    // a = (2 + 1) / 2 = 1.5, tangents T1 = 10 * 1.5 / 1 + 20 * 1.5 / 2 = 30 and
    // T2 = 20 * 1.5 / 2 + 10 * 1.5 / 4 = 18.75; at u = 1/4 the weights are 0.0703125, 0.84375,
    // 0.15625 and -0.0234375.
    const Spline<float> cubic =
        floatSpline({0, 1, 3, 7}, {0, 10, 30, 40}, SplineExtrapolationMode::CLAMP, SplineInterpolationMode::CUBIC);
    EXPECT_NEAR(cubic.evaluate(1.5f), 30.0f * 0.0703125f + 10.0f * 0.84375f + 30.0f * 0.15625f - 18.75f * 0.0234375f,
                1e-4f);
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(cubic.evaluate(cubic.time[k]), cubic.control[k], 1e-4f) << k;
    }
    // Beyond either end the segment index counts in the gap at that end: the cubic through the
    // extrapolated points then continues the straight line of the end gap.
    Spline<float> beyond = cubic;
    beyond.extrapolationMode = SplineExtrapolationMode::LINEAR;
    const struct {
        float s;
        float expected;
    } beyondCases[] = {{9.0f, 45.0f}, {11.0f, 50.0f}, {7.0f, 40.0f}, {-1.0f, -10.0f}, {-0.5f, -5.0f}, {-2.5f, -25.0f}};
    for (const auto& c : beyondCases) {
        EXPECT_NEAR(beyond.evaluate(c.s), c.expected, 1e-4f) << c.s;
    }
}

TEST(Spline, degenerateSplinesEvaluateSafely) {
    Spline<float> empty;
    EXPECT_EQ(empty.evaluate(3.0f), 0.0f);
    EXPECT_EQ(empty.duration(), 0.0f);

    // One control point: a cyclic spline repeats it once per unit of time.
    const Spline<float> once = floatSpline({2}, {7}, SplineExtrapolationMode::CYCLIC, SplineInterpolationMode::CUBIC);
    EXPECT_EQ(once.finalIntervalOrDefault(), 1.0f);
    EXPECT_EQ(once.duration(), 1.0f);
    float t;
    float value;
    once.getControl(3, t, value);
    EXPECT_EQ(t, 5.0f);
    EXPECT_EQ(value, 7.0f);

    for (SplineExtrapolationMode mode :
         {SplineExtrapolationMode::CYCLIC, SplineExtrapolationMode::LINEAR, SplineExtrapolationMode::CLAMP}) {
        const Spline<float> single = floatSpline({2}, {7}, mode, SplineInterpolationMode::CUBIC);
        for (float s : {-100.0f, 2.0f, 2.5f, 1e6f}) {
            EXPECT_EQ(single.evaluate(s), 7.0f) << mode.toString() << " " << s;
        }
    }

    // Times far outside the range, infinite or NaN, still read inside the arrays.
    const Spline<float> cyclic = floatSpline({0, 1, 2}, {1, 2, 3}, SplineExtrapolationMode::CYCLIC,
                                             SplineInterpolationMode::LINEAR);
    const Spline<float> clamp = floatSpline({0, 1, 2}, {1, 2, 3}, SplineExtrapolationMode::CLAMP,
                                            SplineInterpolationMode::LINEAR);
    for (float s : {1e30f, -1e30f, INFINITY, -INFINITY, NAN}) {
        (void)cyclic.evaluate(s);
        (void)clamp.evaluate(s);
    }
    EXPECT_EQ(clamp.evaluate(1e6f), 3.0f);
    EXPECT_EQ(clamp.evaluate(-1e6f), 1.0f);

    // Arrays of different lengths made in code are a broken contract, not an out-of-bounds read.
    ThrowingFailureHook hook;
    Spline<float> broken = clamp;
    broken.time.append(3.0f);
    EXPECT_THROW(broken.evaluate(1.0f), FailedCheck);

    Spline<float> badMode = clamp;
    badMode.extrapolationMode = SplineExtrapolationMode::Value(7);
    EXPECT_THROW(badMode.evaluate(5.0f), FailedCheck);
}

TEST(Spline, colourSplinesBlendChannels) {
    Spline<Color3> spline;
    spline.append(0.0f, Color3(1, 0, 0));
    spline.append(2.0f, Color3(0, 0, 1));
    spline.interpolationMode = SplineInterpolationMode::LINEAR;
    spline.extrapolationMode = SplineExtrapolationMode::CLAMP;
    EXPECT_TRUE(spline.evaluate(0.5f).fuzzyEq(Color3(0.75f, 0, 0.25f)));
    EXPECT_EQ(spline.zero, Color3::zero());
}

TEST(Spline, readFieldsReadsEveryKeyAndRejectsUnusableArrays) {
    const Spline<float> implicitTimes = readFloatSpline("{ control = (4, 5, 6) }");
    ASSERT_EQ(implicitTimes.time.size(), 3);
    EXPECT_EQ(implicitTimes.time[2], 2.0f);
    EXPECT_EQ(implicitTimes.extrapolationMode, SplineExtrapolationMode::CYCLIC);
    EXPECT_EQ(implicitTimes.interpolationMode, SplineInterpolationMode::CUBIC);

    const Spline<float> full = readFloatSpline(
        "{ extrapolationMode = \"CLAMP\"; interpolationMode = \"LINEAR\"; finalInterval = 2.5; "
        "time = (0, 0.5, 4); control = (1, 2, 3) }");
    EXPECT_EQ(full.extrapolationMode, SplineExtrapolationMode::CLAMP);
    EXPECT_EQ(full.interpolationMode, SplineInterpolationMode::LINEAR);
    EXPECT_EQ(full.finalInterval, 2.5f);
    EXPECT_EQ(full.time[1], 0.5f);
    EXPECT_EQ(full.control[2], 3.0f);

    // Names that match nothing, lower case included, give mode 0.
    for (const char* name : {"BOUNCE", "clamp", "cubic"}) {
        const Spline<float> odd = readFloatSpline(std::string("{ extrapolationMode = \"") + name +
                                                  "\"; interpolationMode = \"" + name + "\" }");
        EXPECT_EQ(odd.extrapolationMode, SplineExtrapolationMode::CYCLIC) << name;
        EXPECT_EQ(odd.interpolationMode, SplineInterpolationMode::LINEAR) << name;
    }

    EXPECT_EQ(readFloatSplineError("{ time = (0, 1, 2); control = (1, 2) }"),
              "Parse error: Spline::readFields(): 3 times for 2 control values");
    EXPECT_EQ(readFloatSplineError("{ time = (0, 2, 1); control = (1, 2, 3) }"),
              "Parse error: Spline::readFields(): times must increase, but time 2 is 1 after 2");
    EXPECT_EQ(readFloatSplineError("{ time = (0, 1, 1); control = (1, 2, 3) }"),
              "Parse error: Spline::readFields(): times must increase, but time 2 is 1 after 1");
    EXPECT_EQ(readFloatSplineError("{ time = (0, 1) }"), "Parse error: Spline::readFields(): 2 times for 0 control values");
    EXPECT_EQ(readFloatSplineError("{ control = (1, 2); speed = 3 }"), "Parse error: Unread Any table key \"speed\"");
}

TEST(Spline, floatSplineWritesWhatItReads) {
    const Spline<float> original = floatSpline({0, 1.5f, 4}, {3, -1, 2}, SplineExtrapolationMode::LINEAR,
                                               SplineInterpolationMode::CUBIC);
    const Any written = original.toAny("Curve");
    EXPECT_EQ(written.name(), "Curve");
    EXPECT_EQ(written.size(), 5);
    EXPECT_EQ(written["extrapolationMode"].string(), "LINEAR");
    EXPECT_EQ(written["interpolationMode"].string(), "CUBIC");
    EXPECT_EQ(double(written["finalInterval"]), -1.0);
    const Spline<float> back = readFloatSpline(written.unparse());
    EXPECT_EQ(back.time, original.time);
    EXPECT_EQ(back.control, original.control);
    EXPECT_EQ(back.extrapolationMode, original.extrapolationMode);
    EXPECT_EQ(back.interpolationMode, original.interpolationMode);
}

TEST(UprightSpline, unwrapsYawsSoTheCameraTurnsTheShortWay) {
    ExposedUprightSpline spline;
    UprightFrame window[3] = {UprightFrame(Vector3::zero(), 0, 3.0f), UprightFrame(Vector3::zero(), 0.2f, -3.0f),
                              UprightFrame(Vector3::zero(), 0, 3.0f)};
    spline.alignControlPoints(window, 3);
    EXPECT_FLOAT_EQ(window[1].yaw, float(2.0 * pi - 3.0));
    EXPECT_EQ(window[1].pitch, 0.2f);
    EXPECT_FLOAT_EQ(window[2].yaw, 3.0f);  // compared with the adjusted neighbour: within pi already

    UprightFrame far[2] = {UprightFrame(Vector3::zero(), 0, 0.1f), UprightFrame(Vector3::zero(), 0, 12.5f)};
    spline.alignControlPoints(far, 2);
    EXPECT_NEAR(far[1].yaw, 12.5f - 4.0f * 3.14159265f, 1e-5f);

    // Evaluating across the seam stays between the two headings instead of sweeping the long way.
    UprightSpline path;
    path.extrapolationMode = SplineExtrapolationMode::CLAMP;
    path.interpolationMode = SplineInterpolationMode::LINEAR;
    path.append(0.0f, UprightFrame(Vector3(0, 0, 0), 0, 3.0f));
    path.append(1.0f, UprightFrame(Vector3(2, 0, 0), 0, -3.0f));
    const UprightFrame middle = path.evaluate(0.5f);
    EXPECT_NEAR(middle.yaw, 3.14159265f, 1e-5f);
    EXPECT_EQ(middle.translation, Vector3(1, 0, 0));
}

TEST(UprightSpline, textFormHasThreeRequiredKeys) {
    UprightSpline path;
    path.extrapolationMode = SplineExtrapolationMode::CLAMP;
    path.append(0.0f, UprightFrame(Vector3(1, 2, 3), 0.1f, 0.2f));
    path.append(2.0f, UprightFrame(Vector3(4, 5, 6), -0.1f, 1.2f));
    const Any written = path.toAny();
    EXPECT_EQ(written.name(), "UprightSpline");
    EXPECT_EQ(written.size(), 3);
    EXPECT_TRUE(written.containsKey("extrapolationMode"));
    EXPECT_TRUE(written.containsKey("control"));
    EXPECT_TRUE(written.containsKey("time"));

    const UprightSpline back = readFromText<UprightSpline>(written.unparse());
    EXPECT_EQ(back.extrapolationMode, SplineExtrapolationMode::CLAMP);
    EXPECT_EQ(back.interpolationMode, SplineInterpolationMode::CUBIC);
    EXPECT_EQ(back.finalInterval, -1.0f);
    EXPECT_EQ(back.time, path.time);
    EXPECT_EQ(back.control, path.control);

    // Other keys are not read, so they neither fail nor change the interpolation.
    const UprightSpline lenient = readFromText<UprightSpline>(
        "UprightSpline { extrapolationMode = \"LINEAR\"; interpolationMode = \"LINEAR\"; extra = 1; "
        "control = (UprightFrame { translation = Vector3(0, 0, 0); pitch = 0; yaw = 0 }); time = (5) }");
    EXPECT_EQ(lenient.interpolationMode, SplineInterpolationMode::CUBIC);
    EXPECT_EQ(lenient.time[0], 5.0f);

    EXPECT_EQ(readErrorFromText<UprightSpline>("UprightSpline { extrapolationMode = \"CLAMP\"; control = () }"),
              "Key not found in operator[] lookup.");
    EXPECT_EQ(readErrorFromText<UprightSpline>("UprightSpline { extrapolationMode = \"CLAMP\"; control = (); "
                                               "time = (1) }"),
              contentsOf("UprightSpline") + "Spline::readFields(): 1 times for 0 control values");
    EXPECT_EQ(readErrorFromText<UprightSpline>("uprightSpline { }"), contentsOf("uprightSpline") + "Name must be UprightSpline");
}

TEST(PhysicsFrameSpline, alignsQuaternionHemispheresAndRenormalises) {
    ExposedPhysicsFrameSpline spline;
    PhysicsFrame window[3] = {PhysicsFrame(Quat(0, 0, 0, 1), Vector3::zero()),
                              PhysicsFrame(Quat(0, 0, 0, -1), Vector3::zero()),
                              PhysicsFrame(Quat(0, 0.6f, 0, -0.8f), Vector3::zero())};
    spline.alignControlPoints(window, 3);
    EXPECT_EQ(window[1].rotation, Quat(0, 0, 0, 1));
    EXPECT_EQ(window[2].rotation, Quat(0, -0.6f, 0, 0.8f));
    // Each is compared with its direct neighbour: the third is on the side of the second here,
    // though not on the side of the first.
    PhysicsFrame turning[3] = {PhysicsFrame(Quat(0, 0, 0, 1), Vector3::zero()),
                               PhysicsFrame(Quat(0, 1, 0, 0), Vector3::zero()),
                               PhysicsFrame(Quat(0, 0.6f, 0, -0.8f), Vector3::zero())};
    spline.alignControlPoints(turning, 3);
    EXPECT_EQ(turning[1].rotation, Quat(0, 1, 0, 0));
    EXPECT_EQ(turning[2].rotation, Quat(0, 0.6f, 0, -0.8f));

    // One control point: the same (normalised) frame at every time.
    PhysicsFrameSpline still;
    still.append(0.0f, PhysicsFrame(Quat(0, 0, 0, 2), Vector3(1, 2, 3)));
    for (float s : {-3.0f, 0.0f, 0.4f, 10.0f}) {
        const PhysicsFrame value = still.evaluate(s);
        EXPECT_TRUE(value.rotation == Quat(0, 0, 0, 1)) << s;
        EXPECT_TRUE(value.translation.fuzzyEq(Vector3(1, 2, 3))) << s;
    }

    // Halfway between q and a frame stored as -q' turns through the short arc and stays unit length.
    PhysicsFrameSpline turn;
    turn.extrapolationMode = SplineExtrapolationMode::CLAMP;
    turn.append(0.0f, PhysicsFrame(Quat(), Vector3::zero()));
    turn.append(1.0f, PhysicsFrame(-Quat::fromAxisAngleRotation(Vector3::unitY(), 1.0f), Vector3(0, 0, 4)));
    const PhysicsFrame middle = turn.evaluate(0.5f);
    EXPECT_NEAR(middle.rotation.length(), 1.0f, 1e-6f);
    EXPECT_TRUE(middle.toCoordinateFrame().rotation.fuzzyEq(Matrix3::fromAxisAngle(Vector3::unitY(), 0.5f)));
    EXPECT_TRUE(middle.translation.fuzzyEq(Vector3(0, 0, 2)));
}

TEST(PhysicsFrameSpline, textForms) {
    const PhysicsFrameSpline spline = readFromText<PhysicsFrameSpline>(
        "PFrameSpline { control = (Point3(1, 2, 3), CFrame::fromXYZYPRDegrees(4, 5, 6, 90), "
        "UprightFrame { translation = Vector3(0, 0, 0); pitch = 0; yaw = 0 }); "
        "extrapolationMode = \"CLAMP\"; interpolationMode = \"LINEAR\" }");
    ASSERT_EQ(spline.size(), 3);
    EXPECT_EQ(spline.time[2], 2.0f);
    EXPECT_TRUE(spline.evaluate(0.0f).translation.fuzzyEq(Vector3(1, 2, 3)));
    EXPECT_TRUE(spline.evaluate(0.5f).translation.fuzzyEq(Vector3(2.5f, 3.5f, 4.5f)));

    // Every spline name is a case-sensitive prefix.
    for (const char* name : {"PhysicsFrameSpline", "CFrameSpline", "CoordinateFrameSpline", "UprightSpline",
                             "UprightFrameSpline", "PFrameSplineV2"}) {
        const PhysicsFrameSpline read = readFromText<PhysicsFrameSpline>(std::string(name) + " { control = (Point3(1, 0, 0)) }");
        EXPECT_EQ(read.size(), 1) << name;
    }

    // Anything else is one frame at time 0.
    const PhysicsFrameSpline single = readFromText<PhysicsFrameSpline>("CFrame::fromXYZYPRDegrees(7, 8, 9)");
    ASSERT_EQ(single.size(), 1);
    EXPECT_EQ(single.time[0], 0.0f);
    EXPECT_EQ(single.control[0].translation, Vector3(7, 8, 9));

    // The spline names are case-sensitive, the frame names are not: in lower case it is a frame table.
    EXPECT_EQ(readErrorFromText<PhysicsFrameSpline>("pframespline { control = (Point3(1, 0, 0)) }"),
              contentsOf("pframespline") + "Illegal table key: control");
    EXPECT_EQ(readErrorFromText<PhysicsFrameSpline>("PFrameSpline { control = (Point3(1, 0, 0)); scale = 2 }"),
              "Parse error: Unread Any table key \"scale\"");
    EXPECT_EQ(readErrorFromText<PhysicsFrameSpline>("PFrameSpline(Point3(1, 0, 0))"),
              contentsOf("PFrameSpline") + "Must have type TABLE");

    // Written under PFrameSpline with all five keys, frames in the CFrame form; read back.
    const Any written = spline.toAny();
    EXPECT_EQ(written.name(), "PFrameSpline");
    EXPECT_EQ(written.size(), 5);
    EXPECT_EQ(written["control"][1].name(), "CFrame::fromXYZYPRDegrees");
    const PhysicsFrameSpline back = readFromText<PhysicsFrameSpline>(written.unparse());
    ASSERT_EQ(back.size(), 3);
    EXPECT_EQ(back.time, spline.time);
    for (int k = 0; k < 3; ++k) {
        EXPECT_TRUE(back.control[k].toCoordinateFrame().fuzzyEq(spline.control[k].toCoordinateFrame())) << k;
    }
}
