// The motion blur's largest radius, which needs no GPU.
#include <GLTarrow/render/MotionBlur.h>

#include <gtest/gtest.h>

namespace Tarrow {
namespace {

TEST(MotionBlurTest, maxBlurRadiusIsHalfTheDiameterRoundedUpAndAtLeastFour) {
    EXPECT_EQ(MotionBlur::maxBlurRadius(0.1f, 1280), 64);
    EXPECT_EQ(MotionBlur::maxBlurRadius(0.1f, 720), 36);
    EXPECT_EQ(MotionBlur::maxBlurRadius(0.001f, 1280), 4);
    EXPECT_EQ(MotionBlur::maxBlurRadius(0.02f, 1281), 13);
    // 2001 x 0.01 / 2 is 10.005: a two-hundredth of a pixel is blur, and rounds up.
    EXPECT_EQ(MotionBlur::maxBlurRadius(0.01f, 2001), 11);
    EXPECT_EQ(MotionBlur::maxBlurRadius(-0.5f, 1280), 4) << "a negative fraction";
}

} // namespace
} // namespace Tarrow
