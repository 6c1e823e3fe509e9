// The film's figures that need no GPU: the bloom blur's width and the guard band.
#include <GLTarrow/render/Film.h>

#include <gtest/gtest.h>

namespace Tarrow {
namespace {

// 1280 x 720 and 720 x 1280 both give 23, so only the larger side counts. A fraction of zero, or
// one too small to matter, still gives a diameter of 1. Every expected value is odd.
TEST(FilmTest, bloomBlurDiameterIsOddAndGrowsWithTheLargerSide) {
    struct Case {
        float fraction;
        int width;
        int height;
        int diameter;
    };
    const Case cases[] = {{0.009f, 1280, 720, 23}, {0.009f, 1920, 1080, 35}, {0.009f, 720, 1280, 23},
                          {0.0f, 1280, 720, 1},    {0.0001f, 1280, 720, 1},  {0.1f, 64, 64, 13},
                          {0.125f, 64, 32, 17}};
    for (const Case& c : cases) {
        EXPECT_EQ(Film::bloomBlurDiameter(c.fraction, c.width, c.height), c.diameter)
            << c.fraction << " of " << c.width << " x " << c.height;
    }
}

TEST(FilmTest, guardBandIsHalfTheExcessTruncated) {
    // The band is (outer - inner) / 2 on each axis, in integer division: (1300 - 1280) / 2 = 10
    // and (730 - 720) / 2 = 5. 1283 gives 3 / 2 = 1, and 717 gives -3 / 2 = -1, not -2.
    EXPECT_EQ(Film::guardBandSize(1300, 730, 1280, 720), Vector2int16(10, 5));
    EXPECT_EQ(Film::guardBandSize(1280, 720, 1280, 720), Vector2int16(0, 0));
    EXPECT_EQ(Film::guardBandSize(1283, 721, 1280, 720), Vector2int16(1, 0));
    EXPECT_EQ(Film::guardBandSize(1279, 717, 1280, 720), Vector2int16(0, -1)) << "toward zero";
}

} // namespace
} // namespace Tarrow
