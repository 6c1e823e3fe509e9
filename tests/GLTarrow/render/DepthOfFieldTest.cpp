// The ARTIST lens's normalisation, which needs no GPU.
#include <GLTarrow/render/DepthOfField.h>

#include <gtest/gtest.h>

#include <cmath>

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

} // namespace
} // namespace Tarrow
