// Colours: float and 8-bit conversions, packed ARGB values, division and hashes.
#include <Tarrow/math/Color1.h>
#include <Tarrow/math/Color1uint8.h>
#include <Tarrow/math/Color3.h>
#include <Tarrow/math/Color3uint8.h>
#include <Tarrow/math/Color4.h>
#include <Tarrow/math/Color4uint8.h>

#include <specialFloats.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Tarrow;

// A float channel is clamped to [0,1], scaled by 255 and rounded, and NaN becomes 0. For example,
// 0.5 → 127.5 → 128, 0.998 → 254.49 → 254, and 0.999 → 254.75 → 255.
TEST(Color, quantisationClampsRoundsAndZeroesNaN) {
    EXPECT_EQ(Color3uint8(Color3(1.0f, 0.5f, -3.0f)), Color3uint8(255, 128, 0));
    EXPECT_EQ(Color3uint8(Color3(quietNaN, 0.998f, 0.999f)), Color3uint8(0, 254, 255));
    EXPECT_EQ(Color4uint8(Color4(0.998f, quietNaN, 2.0f, 0.5f)), Color4uint8(254, 0, 255, 128));
    EXPECT_EQ(Color1uint8(Color1(0.998f)).value, 254);
    EXPECT_EQ(Color1uint8(Color1(quietNaN)).value, 0);
}

// Each byte is divided by 255: 128/255 = 0.50196081 and 1/255 = 0.0039215689.
TEST(Color, bytesBecomeFractionsOf255) {
    const Color3 c{Color3uint8(255, 128, 0)};
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.g, 0.50196081f);
    EXPECT_EQ(c.b, 0.0f);
    const Color4 c4{Color4uint8(0, 255, 1, 255)};
    EXPECT_EQ(c4, Color4(0.0f, 1.0f, 0.0039215689f, 1.0f));
    EXPECT_EQ(Color1(Color1uint8(255)).value, 1.0f);
}

// Color3::fromARGB ignores the top byte. Color4::fromARGB uses it as alpha, so 0x80 gives 128/255.
TEST(Color, fromARGBReadsThePackedBytes) {
    const Color3 rgb = Color3::fromARGB(4281558681u);  // 0xFF336699
    EXPECT_FLOAT_EQ(rgb.r, 0.2f);
    EXPECT_FLOAT_EQ(rgb.g, 0.4f);
    EXPECT_FLOAT_EQ(rgb.b, 0.6f);
    EXPECT_EQ(Color3::fromARGB(0x00336699), rgb);  // alpha is ignored
    const Color4 rgba = Color4::fromARGB(2164195328u);  // 0x80FF0000
    EXPECT_EQ(rgba, Color4(1.0f, 0.0f, 0.0f, 0.50196081f));
    // fromASRGB divides each byte by 255 and raises the result to the power 2.2, so 0x80 gives
    // pow(128/255, 2.2).
    const Color3 linear = Color3::fromASRGB(0xFF80FF00);
    EXPECT_NEAR(linear.r, std::pow(0.50196081f, 2.2f), 1e-7f);
    EXPECT_EQ(linear.g, 1.0f);
    EXPECT_EQ(linear.b, 0.0f);
}

// Division by 0, by -0 or by NaN makes every channel +infinity, whether the channel was positive,
// negative or zero.
TEST(Color, divisionByZeroOrNaNGivesInfinity) {
    const Color3 infinite(infinity, infinity, infinity);
    for (float divisor : {0.0f, -0.0f, quietNaN}) {
        Color3 c(1.0f, -2.0f, 0.0f);
        c /= divisor;
        EXPECT_EQ(c, infinite) << divisor;
        EXPECT_EQ(Color4(1, -2, 0, 1) / divisor, Color4::inf());
        Color4 c4(1, 2, 3, 4);
        c4 /= divisor;
        EXPECT_EQ(c4, Color4::inf());
    }
    EXPECT_EQ(Color4(2, 4, 6, 8) / 2.0f, Color4(1, 2, 3, 4));
}

// The hash is a weighted sum of each channel's float bit pattern, with weights 1, 37, 101 and 241
// for r, g, b and a. 1.0f has the bits 0x3F800000, and -0.0f sets the sign bit, so it hashes
// differently from 0.
TEST(Color, hashesFollowTheBitPatterns) {
    EXPECT_EQ(Color3(0, 0, 0).hashCode(), 0u);
    EXPECT_NE(Color3(-0.0f, 0, 0).hashCode(), Color3(0, 0, 0).hashCode());
    EXPECT_EQ(Color3(1, 0, 0).hashCode(), 0x3F800000u);
    EXPECT_EQ(Color3(0, 1, 0).hashCode(), 37u * 0x3F800000u);
    EXPECT_EQ(Color3(0, 0, 1).hashCode(), 101u * 0x3F800000u);
    EXPECT_EQ(Color4(0, 0, 0, 1).hashCode(), 241u * 0x3F800000u);
    EXPECT_EQ(Color4(1, 1, 1, 1).hashCode(), (1u + 37u + 101u + 241u) * 0x3F800000u);
}

// The named constants compare equal by value, yet each name returns its own object at its own
// address.
TEST(Color, constantsAreDistinctObjectsWithTheirValues) {
    EXPECT_EQ(Color3::zero(), Color3::black());
    EXPECT_NE(&Color3::zero(), &Color3::black());
    EXPECT_EQ(Color3::one(), Color3::white());
    EXPECT_NE(&Color3::one(), &Color3::white());
    EXPECT_EQ(Color3::red(), Color3(1, 0, 0));
    EXPECT_EQ(Color3::green(), Color3(0, 1, 0));
    EXPECT_EQ(Color3::blue(), Color3(0, 0, 1));
    EXPECT_EQ(Color3::yellow(), Color3(1, 1, 0));
    EXPECT_EQ(Color4::zero(), Color4(0, 0, 0, 0));
    EXPECT_EQ(Color4::one(), Color4(1, 1, 1, 1));
    EXPECT_TRUE(std::isnan(Color4::nan().a));
    EXPECT_FALSE(Color4::inf().isFinite());
    EXPECT_EQ(Color3(), Color3::zero());
}
