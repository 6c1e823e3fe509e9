// The tolerance test, rounding and quantisation.
#include <Tarrow/math/scalarMath.h>

#include <specialFloats.h>
#include <gtest/gtest.h>

#include <limits>

using namespace Tarrow;

namespace {
}

TEST(fuzzyEq, floatToleranceScalesWithTheFirstArgument) {
    struct Case {
        float a;
        float b;
        bool expected;
    };
    // The cases near a = 1 bracket the tolerance between 1.9e-5 and 2.2e-5. Equal infinities match
    // each other but not finite values, and 0 equals −0.
    const Case cases[] = {
        {1e6f, 1e6f + 5.0f, true},      // tolerance about 10
        {0.0f, 2e-5f, false},
        {infinity, infinity, true},
        {infinity, 1.0f, false},
        {100.0f, 100.0009f, true},
        {0.0009f, 0.0f, false},
        {1.0f, 1.0f + 1.9e-5f, true},   // tolerance 2e-5 at a = 1
        {1.0f, 1.0f + 2.2e-5f, false},
        {-3.0f, -3.0f, true},
        {0.0f, -0.0f, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fuzzyEq(c.a, c.b), c.expected) << c.a << " vs " << c.b;
    }
    // The scale comes from the first argument only.
    EXPECT_TRUE(fuzzyEq(1000.0f, 999.995f));
    // With first argument 0.001, a difference of 1e-4 is already too large.
    EXPECT_FALSE(fuzzyEq(0.001f, 0.0011f));
    EXPECT_TRUE(fuzzyEq(1e6f, 1e6f - 9.0f));
    // A first argument of 9 gives a small tolerance, so 1e6 is far outside it.
    EXPECT_FALSE(fuzzyEq(9.0f, 1e6f));
}

TEST(fuzzyEq, doubleUsesTheTighterTolerance) {
    // Near 1 the double tolerance lies between 9e-7 and 1.1e-6. At 1e9 it lies between 400 and
    // 600, so it scales with magnitude.
    EXPECT_TRUE(fuzzyEq(1.0, 1.0 + 9e-7));
    EXPECT_FALSE(fuzzyEq(1.0, 1.0 + 1.1e-6));
    EXPECT_TRUE(fuzzyEq(1e9, 1e9 + 400.0));
    EXPECT_FALSE(fuzzyEq(1e9, 1e9 + 600.0));
    // A float-sized difference that the float overload accepts is rejected here.
    EXPECT_TRUE(fuzzyEq(1.0f, 1.0f + 1.5e-5f));
    EXPECT_FALSE(fuzzyEq(1.0, 1.0 + 1.5e-5));
    const double doubleInfinity = std::numeric_limits<double>::infinity();
    EXPECT_TRUE(fuzzyEq(doubleInfinity, doubleInfinity));
    EXPECT_FALSE(fuzzyEq(doubleInfinity, 0.0));
}

TEST(fuzzyEq, orderingTreatsNearValuesAsEqual) {
    // Values within the tolerance count as equal, so the strict comparisons fail and the inclusive
    // ones pass.
    EXPECT_FALSE(fuzzyLt(1.0f, 1.000001f));
    EXPECT_TRUE(fuzzyLe(1.0f, 1.000001f));
    EXPECT_TRUE(fuzzyLt(1.0f, 1.1f));
    EXPECT_FALSE(fuzzyGt(1.000001f, 1.0f));
    EXPECT_TRUE(fuzzyGe(1.0f, 1.000001f));
    EXPECT_TRUE(fuzzyNe(1.0f, 1.1f));
}

TEST(scalarMath, quantizationRoundsHalfUpAndClamps) {
    struct Case {
        float value;
        int expected;
    };
    const Case cases[] = {
        {0.998f, 254}, {0.999f, 255}, {1.0f, 255}, {7.0f, 255}, {0.5f, 128}, {0.0f, 0}, {-3.0f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0}, {-infinity, 0}, {infinity, 255}, {1.0f / 255.0f, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(int(quantizeUnitToByte(c.value)), c.expected) << c.value;
    }
    EXPECT_EQ(byteToUnitFloat(255), 1.0f);
    EXPECT_EQ(byteToUnitFloat(0), 0.0f);
    // 128 / 255 ≈ 0.50196, so bytes map onto the unit range by dividing by 255.
    EXPECT_FLOAT_EQ(byteToUnitFloat(128), 0.50196081f);
    // Every byte survives the round trip to float and back.
    for (int byte = 0; byte < 256; ++byte) {
        EXPECT_EQ(int(quantizeUnitToByte(byteToUnitFloat(uint8_t(byte)))), byte);
    }
}

TEST(scalarMath, roundToInt32RoundsHalfUpAndSaturates) {
    EXPECT_EQ(roundToInt32(-0.5f), 0);
    EXPECT_EQ(roundToInt32(1.5f), 2);
    EXPECT_EQ(roundToInt32(-1.5f), -1);
    EXPECT_EQ(roundToInt32(2.49f), 2);
    EXPECT_EQ(roundToInt32(std::numeric_limits<float>::quiet_NaN()), 0);
    // Values beyond the int32 range saturate to its ends, and NaN gives 0.
    EXPECT_EQ(roundToInt32(1e20f), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(roundToInt32(-1e20f), std::numeric_limits<int32_t>::min());
}

TEST(scalarMath, angleConversionsInvertEachOther) {
    EXPECT_FLOAT_EQ(degreesToRadians(180.0f), piFloat);
    EXPECT_FLOAT_EQ(degreesToRadians(90.0f), halfPiFloat);
    EXPECT_FLOAT_EQ(radiansToDegrees(halfPiFloat), 90.0f);
    for (float degrees : {-270.0f, -45.0f, 0.0f, 30.0f, 123.0f}) {
        // Round trips are checked within 1e-4 degrees, across negative, zero and large angles.
        EXPECT_NEAR(radiansToDegrees(degreesToRadians(degrees)), degrees, 1e-4f);
    }
}
