// The ARTIST lens's normalisation and the largest circle in whole pixels, which need no GPU.
#include <GLTarrow/render/DepthOfField.h>

#include <GLTarrow/render/DepthOfFieldSettings.h>
#include <GLTarrow/scene/Camera.h>
#include <Tarrow/math/Rect2D.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Tarrow {
namespace {

TEST(DepthOfFieldTest, artistScalesNormaliseByTheLargerFractionAndNeverGoNegative) {
    struct Case {
        const char* what;
        float nearBlurry, nearSharp, farSharp, farBlurry, nearFraction, farFraction;
        float nearScale, farScale;
    };
    const Case cases[] = {
        {"defaults", -0.25f, -1.0f, -40.0f, -100.0f, 0.015f, 0.005f, 1.0f / 0.75f, (1.0f / 60.0f) * (0.005f / 0.015f)},
        {"no blur at all", -0.25f, -1.0f, -40.0f, -100.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {"far blur the larger", -0.5f, -1.0f, -10.0f, -20.0f, 0.01f, 0.04f, 2.0f * 0.25f, 0.1f},
        {"near planes reversed", -2.0f, -1.0f, -40.0f, -100.0f, 0.015f, 0.005f, 0.0f, (1.0f / 60.0f) / 3.0f},
        {"far planes reversed", -0.25f, -1.0f, -100.0f, -40.0f, 0.015f, 0.005f, 1.0f / 0.75f, 0.0f},
        {"negative fraction", -0.25f, -1.0f, -40.0f, -100.0f, -0.015f, 0.005f, 0.0f, 1.0f / 60.0f},
        {"planes on top of each other", -1.0f, -1.0f, -40.0f, -40.0f, 0.015f, 0.005f, 0.0f, 0.0f},
        // The larger fraction normalises down to a floor of 0.001, below which the radii shrink.
        {"fractions just above the floor", -0.25f, -1.0f, -40.0f, -100.0f, 0.0015f, 0.0005f, 1.0f / 0.75f,
         (1.0f / 60.0f) / 3.0f},
        {"fractions below the floor", -0.25f, -1.0f, -40.0f, -100.0f, 0.0005f, 0.00025f, 0.5f / 0.75f,
         0.25f / 60.0f},
    };
    for (const Case& c : cases) {
        float nearScale = -1.0f;
        float farScale = -1.0f;
        DepthOfField::artistScales(c.nearBlurry, c.nearSharp, c.farSharp, c.farBlurry, c.nearFraction, c.farFraction,
                                   nearScale, farScale);
        EXPECT_NEAR(nearScale, c.nearScale, 1e-5f) << c.what;
        EXPECT_NEAR(farScale, c.farScale, 1e-6f) << c.what;
        EXPECT_TRUE(std::isfinite(nearScale) && std::isfinite(farScale)) << c.what;
    }
}

TEST(DepthOfFieldTest, theLargestCircleIsRoundedUpToWholePixelsBarARoundingError) {
    struct Case {
        float fraction;
        int wholePixels;
    };
    // On a 1000-pixel-wide view the ARTIST model's largest circle is 1000 times the larger fraction.
    const Case cases[] = {
        {0.012f, 12},       // whole
        {0.0120001f, 12},   // 12.0001: a rounding error above 12, as x87 arithmetic gives for 12/203 of 203
        {0.01201f, 13},     // 12.01: a hundredth of a pixel more is a pixel more
        {0.0119f, 12},      // 11.9
        {0.0001f, 1},       // the camera's smallest circle, one pixel
        // No circle is wider than the view's larger side, however large the fraction typed.
        {0.999f, 999},
        {1.5f, 1000},
        {1000.0f, 1000},
        {3.0e6f, 1000},     // a radius past what an int holds
        {std::numeric_limits<float>::infinity(), 1000},
    };
    const std::shared_ptr<Camera> camera = Camera::create("camera");
    DepthOfFieldSettings& lens = camera->depthOfFieldSettings();
    lens.setModel(DepthOfFieldModel::ARTIST);
    lens.setFarBlurRadiusFraction(0.0f);
    const Rect2D view = Rect2D::xywh(0, 0, 1000, 600);
    for (const Case& c : cases) {
        lens.setNearBlurRadiusFraction(c.fraction);
        EXPECT_EQ(DepthOfField::maxCircleOfConfusionWholePixels(*camera, view), c.wholePixels) << c.fraction;
    }

    // On a tall view the circle, a fraction of the width, may grow up to the height.
    const Rect2D tall = Rect2D::xywh(0, 0, 600, 1000);
    lens.setNearBlurRadiusFraction(1.5f);
    EXPECT_EQ(DepthOfField::maxCircleOfConfusionWholePixels(*camera, tall), 900);
    lens.setNearBlurRadiusFraction(3.0f);
    EXPECT_EQ(DepthOfField::maxCircleOfConfusionWholePixels(*camera, tall), 1000);
    // A view of one pixel, or of none, still gives the one pixel the passes divide by.
    EXPECT_EQ(DepthOfField::maxCircleOfConfusionWholePixels(*camera, Rect2D::xywh(0, 0, 1, 1)), 1);
    EXPECT_EQ(DepthOfField::maxCircleOfConfusionWholePixels(*camera, Rect2D()), 1);

    // The physical lens's largest circle is 2 % of the width, however wide the lens.
    lens.setModel(DepthOfFieldModel::PHYSICAL);
    lens.setLensRadius(1000.0f);
    EXPECT_EQ(DepthOfField::maxCircleOfConfusionWholePixels(*camera, view), 20);
}

} // namespace
} // namespace Tarrow
