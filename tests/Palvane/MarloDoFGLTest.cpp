// The demo's depth of field under the software rasteriser: nothing made while it is off, buffers
// kept across frames and re-created on a format change, the nine views, and what a lens does at a
// depth step (the near field spreads over the sharp region, the far field blurs, the focus stays).
#include "MarloDoF.h"

#include "../GLTarrow/render/EffectGLTest.h"

#include <GLTarrow/render/DepthOfField.h>
#include <GLTarrow/render/DepthOfFieldSettings.h>
#include <GLTarrow/scene/Camera.h>

#include <Tarrow/math/Color4uint8.h>

#include <gtest/gtest.h>

#include <cmath>

namespace Tarrow {
namespace {

class MarloDoFGLTest : public TarrowTest::EffectGLTest {
protected:
    void SetUp() override {
        EffectGLTest::SetUp();
        camera = Camera::create("camera");
        effect = MarloDoF::create();
        lens().setEnabled(true);
        lens().setModel(DepthOfFieldModel::PHYSICAL);
        lens().setFocusPlaneZ(-5.0f);
        lens().setLensRadius(0.08f);
    }

    DepthOfFieldSettings& lens() { return camera->depthOfFieldSettings(); }

    std::shared_ptr<Texture> depthFor(int width, int height, const std::function<float(int, int)>& z) {
        return depthTexture(camera->projection(), width, height, z);
    }

    std::shared_ptr<Image4> applyInto(const std::shared_ptr<Texture>& color, const std::shared_ptr<Texture>& depth,
                                      int debugOption = MarloDoF::NONE) {
        const auto target = floatTarget("target", color->width(), color->height());
        device->pushState(target);
        device->setColorClearValue(Color4(0, 0, 0, 0));
        device->clear();
        effect->apply(device.get(), color, depth, camera, Vector2int16(0, 0), debugOption);
        device->popState();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return target->colorTexture(0)->toImage4();
    }

    std::shared_ptr<Camera> camera;
    std::shared_ptr<MarloDoF> effect;
};

// A checker of two-pixel squares: fine detail any blur removes.
Color4 checker(int x, int y) {
    const float v = ((x / 2 + y / 2) % 2 == 0) ? 0.9f : 0.1f;
    return Color4(v, v, v, 1);
}

std::shared_ptr<Image> asImage(const Image4& texels) {
    const auto image = Image::create(texels.width(), texels.height(), ImageFormat::RGBA8());
    for (int y = 0; y < int(texels.height()); ++y) {
        for (int x = 0; x < int(texels.width()); ++x) {
            image->set(Vector2int32(x, y), Color4uint8(texels.get(x, y)));
        }
    }
    return image;
}

float difference(const Image4& a, const Image4& b) {
    double sum = 0;
    for (int y = 0; y < int(a.height()); ++y) {
        for (int x = 0; x < int(a.width()); ++x) {
            const Color4 d = a.get(x, y) - b.get(x, y);
            sum += std::fabs(d.r) + std::fabs(d.g) + std::fabs(d.b);
        }
    }
    return float(sum / (3.0 * a.width() * a.height()));
}

TEST(MarloDoFGLTestPure, PhysicalNearRadiusIsAtLeastTwelvePixels) {
    EXPECT_EQ(MarloDoF::physicalNearBlurRadius(Rect2D::xywh(0, 0, 800, 600)), 12.0f);
    EXPECT_FLOAT_EQ(MarloDoF::physicalNearBlurRadius(Rect2D::xywh(0, 0, 1280, 720)), 12.8f);
}

TEST_F(MarloDoFGLTest, OffAllocatesNothingAndCopiesTheInput) {
    const auto color = floatTexture("color", 32, 16, checker);
    const auto depth = depthFor(32, 16, [](int, int) { return -2.0f; });
    for (const bool enabled : {false, true}) {
        lens().setEnabled(enabled);
        lens().setModel(enabled ? DepthOfFieldModel::NONE : DepthOfFieldModel::PHYSICAL);
        const auto output = applyInto(color, depth);
        EXPECT_EQ(effect->packedBuffer(), nullptr);
        EXPECT_EQ(output->get(3, 5), checker(3, 5));
    }
}

TEST_F(MarloDoFGLTest, BuffersAreKeptAcrossFramesAndRemadeOnAFormatChange) {
    const auto color = floatTexture("color", 1280, 720, checker);
    const auto depth = depthFor(1280, 720, [](int, int) { return -20.0f; });
    applyInto(color, depth);
    ASSERT_NE(effect->packedBuffer(), nullptr);
    EXPECT_EQ(effect->packedBuffer()->width(), 1280);
    EXPECT_EQ(effect->packedBuffer()->height(), 720);
    EXPECT_EQ(effect->tempBlurBuffer()->width(), 320);
    EXPECT_EQ(effect->tempBlurBuffer()->height(), 720);
    EXPECT_EQ(effect->tempNearBuffer()->width(), 320);
    EXPECT_EQ(effect->nearBuffer()->width(), 320);
    EXPECT_EQ(effect->nearBuffer()->height(), 180);
    EXPECT_EQ(effect->blurBuffer()->height(), 180);
    EXPECT_EQ(effect->blurBuffer()->format(), color->format());
    EXPECT_EQ(effect->tempBlurBuffer()->name(), "MarloDof::m_tempBlurBuffer");

    const auto packed = effect->packedBuffer();
    const auto framebuffer = effect->blurPass2Framebuffer();
    applyInto(color, depth);
    EXPECT_EQ(effect->packedBuffer(), packed) << "the same texture objects across frames";

    const auto bytes = Texture::createEmpty("rgba8", 1280, 720, ImageFormat::RGBA8(), Texture::DIM_2D,
                                            Texture::Settings::buffer());
    Texture::copy(color, bytes, 0, 0, Vector2int16(0, 0), 0, device.get(), false);
    applyInto(bytes, depth);
    EXPECT_NE(effect->packedBuffer(), packed) << "a new format makes new textures";
    EXPECT_EQ(effect->blurPass2Framebuffer(), framebuffer) << "on the same framebuffers";
    EXPECT_EQ(framebuffer->texture(GL_COLOR_ATTACHMENT1), effect->blurBuffer());
}

TEST_F(MarloDoFGLTest, ALensBlursNearAndFarAndKeepsTheFocus) {
    const int width = 320, height = 180;
    // Left third near the lens, middle in focus, right third far away.
    const auto depth = depthFor(width, height, [&](int x, int) {
        return x < width / 3 ? -1.2f : (x < 2 * width / 3 ? -5.0f : -60.0f);
    });
    // The near third is plain red, so where it spreads is plain to see.
    const auto color = floatTexture("color", width, height, [&](int x, int y) {
        return x < width / 3 ? Color4(1, 0, 0, 1) : checker(x, y);
    });
    const auto output = applyInto(color, depth);
    saveFrame(*asImage(*output), "marlo-dof-depth-step");

    const auto contrast = [&](int x0, int x1) {
        float low = 1, high = 0;
        for (int x = x0; x < x1; ++x) {
            const float v = output->get(x, height / 2).g;
            low = std::min(low, v);
            high = std::max(high, v);
        }
        return high - low;
    };
    // In focus, the checker keeps its contrast; far away it is smoothed out.
    EXPECT_GT(contrast(width / 2 - 4, width / 2 + 4), 0.6f);
    EXPECT_LT(contrast(width - 20, width - 10), 0.3f);
    // The red near field spreads over the sharp pixels next to it.
    const Color4 beside = output->get(width / 3 + 2, height / 2);
    EXPECT_GT(beside.r - beside.g, 0.15f);
    // Nothing is left undefined.
    for (int x = 0; x < width; ++x) {
        EXPECT_TRUE(std::isfinite(output->get(x, height / 3).r)) << x;
    }
}

TEST_F(MarloDoFGLTest, TheNineViewsShowDifferentImages) {
    const int width = 96, height = 48;
    const auto depth = depthFor(width, height, [&](int x, int) { return x < width / 3 ? -1.2f : (x < 2 * width / 3 ? -5.0f : -60.0f); });
    const auto color = floatTexture("color", width, height, [&](int x, int y) {
        return x < width / 3 ? Color4(0.9f, 0.2f, 0.1f, 1) : checker(x, y);
    });
    std::vector<std::shared_ptr<Image4>> views;
    for (int option = 0; option <= 8; ++option) {
        views.push_back(applyInto(color, depth, option));
    }
    for (int a = 0; a < 9; ++a) {
        for (int b = a + 1; b < 9; ++b) {
            EXPECT_GT(difference(*views[a], *views[b]), 0.002f) << "views " << a << " and " << b;
        }
    }
    // The input view is the input.
    EXPECT_LT(difference(*views[MarloDoF::SHOW_INPUT], *color->toImage4()), 0.001f);

    // The engine's effect runs for view 8 whatever this effect's settings: the same picture as the engine's own.
    const auto engine = DepthOfField::create();
    const auto target = floatTarget("engine", width, height);
    device->pushState(target);
    engine->apply(device.get(), color, depth, camera, Vector2int16(0, 0));
    device->popState();
    EXPECT_LT(difference(*views[MarloDoF::SHOW_ENGINE_EFFECT], *target->colorTexture(0)->toImage4()), 0.001f);
}

} // namespace
} // namespace Tarrow

namespace Tarrow {
namespace {

TEST_F(MarloDoFGLTest, ABlurryBackgroundDoesNotSpreadOverASharpObject) {
    const int width = 320, height = 32;
    // A black object in focus on the left, a white wall far behind it on the right.
    const auto depth = depthFor(width, height, [&](int x, int) { return x < width / 2 ? -5.0f : -60.0f; });
    const auto color = floatTexture("color", width, height, [&](int x, int) {
        return x < width / 2 ? Color4(0, 0, 0, 1) : Color4(1, 1, 1, 1);
    });
    // The blurry buffer itself: beside the edge the sharp object keeps its own colour, where the
    // wall's circles would reach it if nothing held them back.
    const auto blurry = applyInto(color, depth, MarloDoF::SHOW_BLURRY);
    EXPECT_LT(blurry->get(width / 2 - 4, height / 2).r, 0.1f);
    EXPECT_GT(blurry->get(width - 20, height / 2).r, 0.9f);
}

} // namespace
} // namespace Tarrow

namespace Tarrow {
namespace {

// The blur of a near object follows its own circle along both directions: an edge nearer the lens
// spreads farther over the sharp region beside it, by about its circle's radius.
TEST_F(MarloDoFGLTest, ANearEdgeSpreadsByItsOwnCircle) {
    const int width = 1280, height = 256;
    const float nearer = -1.4f, farther = -2.6f;
    const Rect2D bounds = Rect2D::xywh(0, 0, float(width), float(height));
    const float largest = std::ceil(camera->maxCircleOfConfusionRadiusPixels(bounds, 0.02f));
    const auto radiusAt = [&](float z) { return std::min(std::fabs(camera->circleOfConfusionRadiusPixels(z, bounds)), largest); };
    ASSERT_GT(radiusAt(nearer), radiusAt(farther) + 6.0f) << "the fixture needs two clearly different circles";

    struct Case {
        const char* name;
        bool downward;
    };
    for (const Case& c : {Case{"across", false}, Case{"down", true}}) {
        // A red object in front of the sharp grey plane, its edge at the middle of the image (along
        // the direction of the case); one half of the edge nearer the lens than the other.
        const int edge = c.downward ? height / 2 : width / 2;
        const auto along = [&](int x, int y) { return c.downward ? y : x; };
        const auto across = [&](int x, int y) { return c.downward ? x < width / 2 : y < height / 2; };
        const auto depth = depthFor(width, height, [&](int x, int y) {
            return along(x, y) < edge ? (across(x, y) ? nearer : farther) : -5.0f;
        });
        const auto color = floatTexture("color", width, height, [&](int x, int y) {
            return along(x, y) < edge ? Color4(1, 0, 0, 1) : Color4(0.4f, 0.4f, 0.4f, 1);
        });
        const auto output = applyInto(color, depth);
        saveFrame(*asImage(*output), std::string("marlo-dof-near-edge-") + c.name);

        // How far past the edge the red reaches, through the middle of each half.
        const auto spread = [&](bool nearerHalf) {
            int reached = 0;
            for (int step = 0; step < 60; ++step) {
                const int x = c.downward ? (nearerHalf ? width / 4 : 3 * width / 4) : edge + step;
                const int y = c.downward ? edge + step : (nearerHalf ? height / 4 : 3 * height / 4);
                const Color4 p = output->get(x, y);
                if (p.r - p.g > 0.04f) {
                    reached = step + 1;
                }
            }
            return float(reached);
        };
        for (const bool nearerHalf : {true, false}) {
            const float radius = radiusAt(nearerHalf ? nearer : farther);
            EXPECT_NEAR(spread(nearerHalf), radius, 0.3f * radius + 4.0f) << c.name << (nearerHalf ? " nearer" : " farther");
        }
        EXPECT_GT(spread(true), spread(false) + 4.0f) << c.name;
    }
}

// Reads past the border come back mirrored: a bright band along the border of a blurry near
// object blurs like one inside the image, instead of its outermost pixels being counted again for
// every tap past the edge, which showed as bright streaks along the border.
TEST_F(MarloDoFGLTest, TheBorderIsNoBrighterThanWhatIsBesideIt) {
    const int width = 640, height = 128;
    const float z = -1.9f;
    const float radius = std::fabs(camera->circleOfConfusionRadiusPixels(z, Rect2D::xywh(0, 0, float(width), float(height))));
    ASSERT_GT(radius, 8.0f);
    const auto depth = depthFor(width, height, [&](int, int) { return z; });
    // Dark grey with a bright band three pixels wide all round.
    const int band = 3;
    const auto color = floatTexture("color", width, height, [&](int x, int y) {
        const bool rim = std::min(x, width - 1 - x) < band || std::min(y, height - 1 - y) < band;
        return rim ? Color4(3, 3, 3, 1) : Color4(0.2f, 0.2f, 0.2f, 1);
    });
    const auto output = applyInto(color, depth);
    saveFrame(*asImage(*output), "marlo-dof-border");

    // Mean brightness of the line of pixels `inset` from a border, away from the corners.
    const auto line = [&](int side, int inset) {
        double sum = 0;
        int count = 0;
        const int length = side < 2 ? height : width;
        for (int i = length / 4; i < 3 * length / 4; ++i) {
            const int x = side == 0 ? inset : (side == 1 ? width - 1 - inset : i);
            const int y = side == 2 ? inset : (side == 3 ? height - 1 - inset : i);
            sum += output->get(x, y).g;
            ++count;
        }
        return float(sum / count);
    };
    for (int side = 0; side < 4; ++side) {
        // Within a circle of the border, the band and its mirror image both reach: about as bright
        // at the border as halfway in.
        const float halfway = line(side, int(radius / 2));
        EXPECT_LE(line(side, 0), halfway * 1.15f + 0.02f) << "side " << side;
        // The band's light does spread into the image, and fades farther in.
        EXPECT_GT(halfway, 0.4f) << "side " << side;
        EXPECT_LT(line(side, int(radius) + 8), 0.5f * halfway) << "side " << side;
    }
}

} // namespace
} // namespace Tarrow
