// The engine's depth of field drawn under the software rasteriser: the copy when it is off, buffer
// sizes and reuse, an in-focus frame passing through, blur on the out-of-focus side of a depth step
// only, and the contracts on its inputs.
#include <GLTarrow/render/DepthOfField.h>

#include "EffectGLTest.h"

#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/render/DepthOfFieldSettings.h>
#include <GLTarrow/scene/Camera.h>
#include <ThrowingFailureHook.h>
#include <Tarrow/image/Image4.h>
#include <Tarrow/math/Vector3.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace Tarrow {
namespace {

class DepthOfFieldGLTest : public TarrowTest::EffectGLTest {
protected:
    void SetUp() override {
        EffectGLTest::SetUp();
        camera = Camera::create("camera");
        effect = DepthOfField::create();
    }

    void TearDown() override {
        effect.reset();
        camera.reset();
        EffectGLTest::TearDown();
    }

    /** A depth texture whose texel (x, y) turns into camera-space z = f(x, y) under the camera's projection. */
    std::shared_ptr<Texture> depthFor(int width, int height, const std::function<float(int, int)>& z) {
        return depthTexture(camera->projection(), width, height, z);
    }

    /** The effect into a new float target of the input's size; the target's texels. */
    std::shared_ptr<Image4> applyInto(const std::shared_ptr<Texture>& color, const std::shared_ptr<Texture>& depth,
                                      const Vector2int16& trim = Vector2int16(0, 0)) {
        const auto target = floatTarget("target", color->width(), color->height());
        device->pushState(target);
        device->setColorClearValue(Color4(0, 0, 0, 0));
        device->clear();
        effect->apply(device.get(), color, depth, camera, trim);
        device->popState();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return target->colorTexture(0)->toImage4();
    }

    DepthOfFieldSettings& lens() { return camera->depthOfFieldSettings(); }

    std::shared_ptr<Camera> camera;
    std::shared_ptr<DepthOfField> effect;
};

/** Vertical stripes one pixel wide: the finest detail a blur removes. */
Color4 stripes(int x, int) {
    const float v = x % 2 == 0 ? 1.0f : 0.0f;
    return Color4(v, v, 0.5f, 1);
}

TEST_F(DepthOfFieldGLTest, offOrNoModelCopiesWithTheTrimShiftAndMakesNothing) {
    const auto color = floatTexture("color", 16, 16, [](int x, int y) { return Color4(float(x), float(y), 1, 1); });
    const auto depth = depthFor(16, 16, [](int, int) { return -5.0f; });
    for (const bool enabled : {false, true}) {
        lens().setEnabled(enabled);
        lens().setModel(enabled ? DepthOfFieldModel::NONE : DepthOfFieldModel::PHYSICAL);
        const auto copied = applyInto(color, depth, Vector2int16(2, 1));
        EXPECT_EQ(copied->get(0, 0), Color4(2, 1, 1, 1)) << enabled;
        EXPECT_EQ(copied->get(5, 9), Color4(7, 10, 1, 1)) << enabled;
        EXPECT_EQ(copied->width(), 16u) << "the target keeps its size";
    }
    EXPECT_EQ(effect->packedBuffer(), nullptr);
    EXPECT_EQ(effect->blurBuffer(), nullptr);

    // The bound framebuffer's texture is the input itself: nothing to do.
    const auto own = Framebuffer::create(color);
    device->pushState(own);
    effect->apply(device.get(), color, depth, camera, Vector2int16(2, 1));
    device->popState();
    EXPECT_EQ(color->toImage4()->get(3, 4), Color4(3, 4, 1, 1));

    // No framebuffer (the window) or one without a colour texture: there is nowhere to copy to.
    effect->apply(device.get(), color, depth, camera, Vector2int16(0, 0));
    const auto depthOnly = Framebuffer::create(depth);
    device->pushState(depthOnly);
    effect->apply(device.get(), color, depth, camera, Vector2int16(0, 0));
    device->popState();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(DepthOfFieldGLTest, buffersHaveTheirSizesAndSurviveAModelSwitch) {
    lens().setModel(DepthOfFieldModel::ARTIST);
    const auto color = Texture::createEmpty("color", 1280, 720, ImageFormat::RGB16F(), Texture::DIM_2D,
                                            Texture::Settings::buffer());
    const auto depth = depthFor(1280, 720, [](int, int) { return -20.0f; });
    struct Case {
        Vector2int16 trim;
        int packedWidth, packedHeight, tempWidth, blurHeight;
    };
    for (const Case& c : {Case{Vector2int16(0, 0), 1280, 720, 320, 180}, Case{Vector2int16(16, 16), 1248, 688, 312, 172}}) {
        applyInto(color, depth, c.trim);
        EXPECT_EQ(effect->packedBuffer()->width(), c.packedWidth);
        EXPECT_EQ(effect->packedBuffer()->height(), c.packedHeight);
        EXPECT_EQ(effect->tempBlurBuffer()->width(), c.tempWidth);
        EXPECT_EQ(effect->tempBlurBuffer()->height(), c.packedHeight);
        EXPECT_EQ(effect->blurBuffer()->width(), c.tempWidth);
        EXPECT_EQ(effect->blurBuffer()->height(), c.blurHeight);
    }
    EXPECT_EQ(effect->packedBuffer()->name(), "DepthOfField::m_packedBuffer");
    EXPECT_EQ(effect->packedBuffer()->format(), ImageFormat::RGBA16F());
    EXPECT_EQ(effect->tempBlurBuffer()->format(), ImageFormat::RGBA16F());
    EXPECT_EQ(effect->blurBuffer()->format(), ImageFormat::RGB16F());
    // The quarter-size blur is enlarged in the composite: read filtered, it shows no blocks of 4 pixels.
    EXPECT_EQ(effect->blurBuffer()->settings().interpolateMode, Texture::BILINEAR_NO_MIPMAP);

    const std::shared_ptr<Texture> packed = effect->packedBuffer();
    const std::shared_ptr<Texture> blurred = effect->blurBuffer();
    lens().setModel(DepthOfFieldModel::PHYSICAL);
    applyInto(color, depth, Vector2int16(16, 16));
    EXPECT_EQ(effect->packedBuffer(), packed);
    EXPECT_EQ(effect->blurBuffer(), blurred);
}

TEST_F(DepthOfFieldGLTest, anInFocusFramePassesThrough) {
    const auto color = floatTexture("color", 64, 48, [](int x, int y) {
        return Color4(float(x % 5) / 4.0f, float(y % 3) / 2.0f, float((x + y) % 2), 1);
    });
    lens().setModel(DepthOfFieldModel::PHYSICAL);
    lens().setFocusPlaneZ(-10.0f);
    lens().setLensRadius(0.05f);
    // A trim band of another width than height: target pixel p shows input pixel p, the band left black.
    const Vector2int16 trim(5, 2);
    const auto output = applyInto(color, depthFor(64, 48, [](int, int) { return -10.0f; }), trim);
    const auto input = color->toImage4();
    EXPECT_EQ(output->get(4, 20), Color4(0, 0, 0, 0)) << "the trim band is left out";
    EXPECT_EQ(output->get(30, 46), Color4(0, 0, 0, 0)) << "the trim band is left out";
    for (int y = trim.y; y < 48 - trim.y; ++y) {
        for (int x = trim.x; x < 64 - trim.x; ++x) {
            const Color4 a = output->get(x, y);
            const Color4 b = input->get(x, y);
            ASSERT_NEAR(a.r, b.r, 1.0f / 255.0f) << x << ", " << y;
            ASSERT_NEAR(a.g, b.g, 1.0f / 255.0f) << x << ", " << y;
            ASSERT_NEAR(a.b, b.b, 1.0f / 255.0f) << x << ", " << y;
        }
    }
}

TEST_F(DepthOfFieldGLTest, frameAfterFrameEachPassStartsFromACleanBufferWhateverBlendTheCallerLeft) {
    // Stripes behind a near plane on the right: every pass has work to do. Under an additive blend
    // left on by the caller, a pass drawing over what its buffer held from the frame before would
    // brighten the picture frame by frame.
    lens().setModel(DepthOfFieldModel::ARTIST);
    lens().setFarBlurRadiusFraction(0.05f);
    const auto color = floatTexture("color", 72, 40, stripes);
    const auto depth = depthFor(72, 40, [](int x, int) { return x < 30 ? -10.0f : -100.0f; });
    const auto unblended = applyInto(color, depth);
    device->pushState();
    device->setBlendFunc(GL_ONE, GL_ONE);
    for (int frame = 0; frame < 3; ++frame) {
        const auto blended = applyInto(color, depth);
        for (const int x : {5, 40, 60}) {
            for (const int y : {3, 20, 37}) {
                ASSERT_NEAR(blended->get(x, y).r, unblended->get(x, y).r, 1e-3f)
                    << "frame " << frame << " at " << x << ", " << y;
            }
        }
    }
    device->popState();
}

TEST_F(DepthOfFieldGLTest, circlesPastTheLargestBlurAreStoredAsTheLargest) {
    // A wide lens: just past the near plane on the left and far behind the focus on the right, both
    // circles exceed the largest blur, and the circle packed with the colour is clamped to it.
    lens().setModel(DepthOfFieldModel::PHYSICAL);
    lens().setFocusPlaneZ(-10.0f);
    lens().setLensRadius(2.0f);
    applyInto(floatTexture("color", 64, 32, stripes),
              depthFor(64, 32, [](int x, int) { return x < 32 ? -0.2f : -140.0f; }));
    const auto packed = effect->packedBuffer()->toImage4();
    EXPECT_EQ(packed->get(8, 16).a, 1.0f) << "in front of the focus";
    EXPECT_EQ(packed->get(56, 16).a, 0.0f) << "behind the focus";
}

TEST_F(DepthOfFieldGLTest, aDepthStepBlursOnlyTheOutOfFocusSide) {
    const int width = 128;
    const int height = 64;
    const auto color = floatTexture("color", width, height, stripes);
    // The left half lies on the focus plane, the right half far behind it.
    const auto depth = depthFor(width, height, [&](int x, int) { return x < width / 2 ? -10.0f : -100.0f; });
    const auto contrast = [](const Image4& image, int x, int y) {
        return std::abs(image.get(x, y).r - image.get(x + 1, y).r);
    };
    for (const DepthOfFieldModel model : {DepthOfFieldModel::PHYSICAL, DepthOfFieldModel::ARTIST}) {
        SCOPED_TRACE(model.toString());
        lens().setModel(model);
        lens().setFocusPlaneZ(-10.0f);
        lens().setLensRadius(2.0f);
        lens().setFarSharpPlaneZ(-20.0f);
        lens().setFarBlurryPlaneZ(-60.0f);
        lens().setNearSharpPlaneZ(-2.0f);
        lens().setNearBlurryPlaneZ(-0.5f);
        lens().setFarBlurRadiusFraction(0.05f);
        const auto output = applyInto(color, depth);
        for (int y : {10, 31, 50}) {
            EXPECT_GT(contrast(*output, 10, y), 0.99f) << "sharp side, row " << y;
            EXPECT_GT(contrast(*output, 50, y), 0.99f) << "sharp side near the step, row " << y;
            EXPECT_LT(contrast(*output, 100, y), 0.2f) << "blurred side, row " << y;
            EXPECT_NEAR(output->get(100, y).r, 0.5f, 0.1f) << "stripes average out, row " << y;
            EXPECT_NEAR(output->get(100, y).b, 0.5f, 0.01f) << "a flat channel stays flat, row " << y;
            EXPECT_NEAR(output->get(width - 1, y).r, 0.5f, 0.1f) << "the edge is no darker, row " << y;
        }
        const auto image = Image::create(width, height, ImageFormat::RGBA8());
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                image->set(Vector2int32(x, y), Color4uint8(output->get(x, y)));
            }
        }
        saveFrame(*image, String("depth-of-field-step-") + model.toString());
    }
}

/** How a one-pixel line's brightness spreads across it: its sum, mean position and deviation. */
struct Spread {
    float total = 0.0f;
    float centre = 0.0f;
    float deviation = 0.0f;
};

/** The spread of one channel along x (row fixed) or along y (column fixed), over [from, to]. */
Spread spreadOf(const Image4& image, bool alongX, int fixed, int from, int to, int channel) {
    Spread spread;
    double sum = 0.0;
    double moment = 0.0;
    double square = 0.0;
    for (int p = from; p <= to; ++p) {
        const Color4 c = alongX ? image.get(p, fixed) : image.get(fixed, p);
        const double v = channel == 0 ? c.r : c.g;
        sum += v;
        moment += v * p;
        square += v * double(p) * double(p);
    }
    spread.total = float(sum);
    spread.centre = float(moment / sum);
    spread.deviation = float(std::sqrt(std::max(0.0, square / sum - (moment / sum) * (moment / sum))));
    return spread;
}

TEST_F(DepthOfFieldGLTest, linesBlurAroundThemselvesByTheirCircleAlongBothAxes) {
    // On black, a red column and a green row, both one pixel wide and at rows and columns 4k + 2 of
    // the packed buffer, all of it at one depth: each line spreads over its circle of confusion
    // across itself and stays centred on itself, whatever the size (not a multiple of 4 either) and
    // the trim band.
    struct Case {
        const char* name;
        int width, height;
        Vector2int16 trim;
        DepthOfFieldModel model;
        float z;
        float farFraction, nearFraction;
        int column, row; // in the packed buffer
    };
    const Case cases[] = {
        {"artist", 203, 131, Vector2int16(0, 0), DepthOfFieldModel::ARTIST, -100.0f, 8.0f / 203.0f, 0.0f, 182, 114},
        {"artist-trimmed", 215, 137, Vector2int16(6, 3), DepthOfFieldModel::ARTIST, -100.0f, 8.0f / 203.0f, 0.0f,
         182, 114},
        // Far behind the far blurry plane the radius stays the far one, though the near one is larger.
        {"artist-far-clamp", 203, 131, Vector2int16(0, 0), DepthOfFieldModel::ARTIST, -140.0f, 6.0f / 203.0f,
         12.0f / 203.0f, 178, 110},
        {"physical", 1283, 67, Vector2int16(0, 0), DepthOfFieldModel::PHYSICAL, -100.0f, 0.0f, 0.0f, 1262, 50},
        // In front of the near sharp plane, two thirds of the way to the near blurry one.
        {"artist-near", 203, 131, Vector2int16(0, 0), DepthOfFieldModel::ARTIST, -1.0f, 0.0f, 12.0f / 203.0f, 182,
         114},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int packedWidth = c.width - 2 * c.trim.x;
        const int packedHeight = c.height - 2 * c.trim.y;
        const Rect2D packedBounds = Rect2D::xywh(0, 0, float(packedWidth), float(packedHeight));
        lens().setModel(c.model);
        lens().setFarSharpPlaneZ(-20.0f);
        lens().setFarBlurryPlaneZ(-60.0f);
        lens().setNearSharpPlaneZ(-2.0f);
        lens().setNearBlurryPlaneZ(-0.5f);
        lens().setFarBlurRadiusFraction(c.farFraction);
        lens().setNearBlurRadiusFraction(c.nearFraction);
        lens().setFocusPlaneZ(-10.0f);
        // About 10 pixels at z = -100.
        lens().setLensRadius(10.0f / (0.09f * camera->imagePlanePixelsPerMeter(Rect2D::xywh(0, 0, float(c.width),
                                                                                           float(c.height)))));
        const float radius = std::abs(camera->circleOfConfusionRadiusPixels(c.z, packedBounds));
        ASSERT_GT(radius, 5.0f);
        ASSERT_LT(radius, 11.0f);

        const int column = c.column + c.trim.x;
        const int row = c.row + c.trim.y;
        const auto color = floatTexture("color", c.width, c.height, [&](int x, int y) {
            return Color4(x == column ? 1.0f : 0.0f, y == row ? 1.0f : 0.0f, 0, 1);
        });
        const auto output = applyInto(color, depthFor(c.width, c.height, [&](int, int) { return c.z; }), c.trim);

        // A box of radius r spreads with deviation sqrt(r (r + 1) / 3); the quarter-resolution
        // blur's interpolation adds a little.
        const float box = std::sqrt(radius * (radius + 1.0f) / 3.0f);
        const int reach = int(radius) + 12;
        const Spread across = spreadOf(*output, true, row - 30, column - reach, std::min(column + reach, c.width - 1), 0);
        EXPECT_NEAR(across.centre, float(column), 0.5f) << "the column's blur is centred on it";
        EXPECT_NEAR(across.total, 1.0f, 0.1f) << "the column keeps its brightness";
        EXPECT_GT(across.deviation, 0.9f * box) << "the column spreads over its circle";
        EXPECT_LT(across.deviation, 1.15f * box) << "the column spreads over its circle only";
        const Spread down = spreadOf(*output, false, column - 40, row - reach, std::min(row + reach, c.height - 1), 1);
        EXPECT_NEAR(down.centre, float(row), 0.5f) << "the row's blur is centred on it";
        EXPECT_NEAR(down.total, 1.0f, 0.1f) << "the row keeps its brightness";
        EXPECT_GT(down.deviation, 0.9f * box) << "the row spreads over its circle";
        EXPECT_LT(down.deviation, 1.15f * box) << "the row spreads over its circle only";

        const auto image = Image::create(c.width, c.height, ImageFormat::RGBA8());
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const Color4 v = output->get(x, y);
                image->set(Vector2int32(x, y), Color4uint8(Color4(std::min(v.r * 8.0f, 1.0f), std::min(v.g * 8.0f, 1.0f), 0, 1)));
            }
        }
        saveFrame(*image, String("depth-of-field-lines-") + c.name);
    }
}

// Both blur passes, checked texel by texel against the gather they stand for. The first reads the
// packed buffer (alpha the signed circle as radius * 0.5 + 0.5) along its rows into a quarter of its
// width; the second reads the first's result (alpha the blur magnitude) along its columns into a
// quarter of its height. Each output texel gathers, around texel 4k + 2 of its row or column (or
// the last one), the texels whose circle (magnitude times the largest circle) reaches it, each
// spread over its diameter; texels past the edge count for nothing. A depth edge along both axes
// mixes circles of every size, and a frame of two rows puts the second pass's centre on the last row.
TEST_F(DepthOfFieldGLTest, eachBlurPassGathersTheTexelsWhoseCircleReachesIt) {
    lens().setModel(DepthOfFieldModel::ARTIST);
    lens().setNearSharpPlaneZ(-2.0f);
    lens().setNearBlurryPlaneZ(-0.5f);
    lens().setFarSharpPlaneZ(-20.0f);
    lens().setFarBlurryPlaneZ(-60.0f);
    lens().setNearBlurRadiusFraction(0.0f);
    struct Case {
        int width, height;
        float farFraction;
    };
    for (const Case c : {Case{48, 61, 10.0f / 48.0f}, Case{24, 2, 0.25f}}) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        lens().setFarBlurRadiusFraction(c.farFraction);
        // Sharp at the top left, blurry towards the bottom right, by steps; colours that differ from
        // row to row and column to column.
        const auto color = floatTexture("color", c.width, c.height, [](int x, int y) {
            return Color4(float((x * 7 + y * 3) % 11) / 10.0f, float(y % 5) / 4.0f, float(x % 3) / 2.0f, 1);
        });
        const auto depth = depthFor(c.width, c.height, [&](int x, int y) {
            return x + y < 20 ? -10.0f : (x + y < 30 ? -35.0f : -80.0f);
        });
        applyInto(color, depth);
        const int largest = DepthOfField::maxCircleOfConfusionWholePixels(
            *camera, Rect2D::xywh(0, 0, float(c.width), float(c.height)));
        ASSERT_GE(largest, 6);
        struct Pass {
            const char* name;
            std::shared_ptr<Image4> source, result;
            bool alongX;
            bool signedAlpha;
        };
        const Pass passes[] = {
            {"horizontal", effect->packedBuffer()->toImage4(), effect->tempBlurBuffer()->toImage4(), true, true},
            {"vertical", effect->tempBlurBuffer()->toImage4(), effect->blurBuffer()->toImage4(), false, false},
        };
        for (const Pass& pass : passes) {
            SCOPED_TRACE(pass.name);
            const Image4& source = *pass.source;
            const int last = (pass.alongX ? int(source.width()) : int(source.height())) - 1;
            for (int j = 0; j < int(pass.result->height()); ++j) {
                for (int i = 0; i < int(pass.result->width()); ++i) {
                    const int centre = std::min(4 * (pass.alongX ? i : j) + 2, last);
                    Color4 sum(0, 0, 0, 0);
                    float magnitudes = 0.0f;
                    float weights = 0.0f;
                    for (int offset = -largest; offset <= largest; ++offset) {
                        const int p = centre + offset;
                        if (p < 0 || p > last) {
                            continue;
                        }
                        const Color4 texel = pass.alongX ? source.get(p, j) : source.get(i, p);
                        const float magnitude = pass.signedAlpha ? std::fabs(texel.a * 2.0f - 1.0f) : texel.a;
                        const float radius = magnitude * float(largest);
                        const float weight = std::clamp(radius - std::fabs(float(offset)) + 0.5f, 0.0f, 1.0f) /
                                             (2.0f * radius + 1.0f);
                        sum += texel * weight;
                        magnitudes += magnitude * weight;
                        weights += weight;
                    }
                    const Color4 expected = sum / weights;
                    const Color4 actual = pass.result->get(i, j);
                    EXPECT_NEAR(actual.r, expected.r, 2e-3f) << i << ", " << j;
                    EXPECT_NEAR(actual.g, expected.g, 2e-3f) << i << ", " << j;
                    EXPECT_NEAR(actual.b, expected.b, 2e-3f) << i << ", " << j;
                    if (pass.alongX) {
                        EXPECT_NEAR(actual.a, magnitudes / weights, 2e-3f) << "the mean magnitude, " << i << ", " << j;
                    }
                }
            }
        }
    }
}

TEST_F(DepthOfFieldGLTest, theTargetsDepthIsKept) {
    // The composite replaces the colour of the target only: the frame's depth attached to it is
    // what motion blur reads next.
    lens().setModel(DepthOfFieldModel::ARTIST);
    const auto color = floatTexture("color", 32, 16, stripes);
    const auto target = floatTarget("target", 32, 16);
    const auto targetDepth = depthFor(32, 16, [](int x, int) { return -2.0f - 0.5f * float(x); });
    const auto before = targetDepth->toImage4();
    target->set(GL_DEPTH_ATTACHMENT, targetDepth);
    device->pushState(target);
    effect->apply(device.get(), color, depthFor(32, 16, [](int, int) { return -100.0f; }), camera, Vector2int16(0, 0));
    device->popState();
    const auto after = targetDepth->toImage4();
    for (const int x : {0, 13, 31}) {
        EXPECT_EQ(after->get(x, 7).r, before->get(x, 7).r) << x;
    }

    // So is a stencil the caller filled, also when its clear value has changed since.
    const auto depthAndStencil = Texture::createEmpty("depth and stencil", 32, 16, ImageFormat::DEPTH24_STENCIL8(),
                                                      Texture::DIM_2D, Texture::Settings::buffer());
    target->set(GL_DEPTH_STENCIL_ATTACHMENT, depthAndStencil);
    device->pushState(target);
    device->setStencilClearValue(5);
    device->clear(false, true, true);
    device->setStencilClearValue(9);
    effect->apply(device.get(), color, depthFor(32, 16, [](int, int) { return -100.0f; }), camera, Vector2int16(0, 0));
    device->popState();
    for (const int x : {0, 13, 31}) {
        EXPECT_EQ(stencilAt(target, x, 7), 5) << x;
    }
}

TEST_F(DepthOfFieldGLTest, targetsOfAFewPixelsWork) {
    lens().setModel(DepthOfFieldModel::ARTIST);
    for (const Vector2int16 size : {Vector2int16(1, 1), Vector2int16(3, 3), Vector2int16(2, 7), Vector2int16(6, 1)}) {
        SCOPED_TRACE(testing::Message() << size.x << " x " << size.y);
        const auto color = floatTexture("color", size.x, size.y, [](int x, int y) {
            return Color4(0.25f * float(x), 0.125f * float(y), 1, 1);
        });
        const auto output = applyInto(color, depthFor(size.x, size.y, [](int, int) { return -5.0f; }));
        EXPECT_GE(effect->blurBuffer()->width(), 1);
        EXPECT_GE(effect->blurBuffer()->height(), 1);
        // In focus: the frame passes through.
        for (int y = 0; y < size.y; ++y) {
            for (int x = 0; x < size.x; ++x) {
                EXPECT_NEAR(output->get(x, y).r, 0.25f * float(x), 1e-3f) << x << ", " << y;
                EXPECT_NEAR(output->get(x, y).g, 0.125f * float(y), 1e-3f) << x << ", " << y;
            }
        }
    }
}

TEST_F(DepthOfFieldGLTest, inputsAreChecked) {
    lens().setModel(DepthOfFieldModel::PHYSICAL);
    TarrowTest::ThrowingFailureHook hook;
    const auto depth = depthFor(8, 8, [](int, int) { return -5.0f; });
    const auto color = floatTexture("color", 8, 8, [](int, int) { return Color4(1, 1, 1, 1); });
    EXPECT_THROW(effect->apply(device.get(), nullptr, depth, camera, Vector2int16(0, 0)), TarrowTest::FailedCheck);
    EXPECT_THROW(effect->apply(device.get(), color, nullptr, camera, Vector2int16(0, 0)), TarrowTest::FailedCheck);
    const auto noAlphaVariant = Texture::createEmpty("red", 8, 8, ImageFormat::R8());
    try {
        effect->apply(device.get(), noAlphaVariant, depth, camera, Vector2int16(0, 0));
        ADD_FAILURE() << "a format without an alpha variant was accepted";
    } catch (const TarrowTest::FailedCheck& check) {
        EXPECT_EQ(check.message, "Format may not be NULL");
    }
}

} // namespace
} // namespace Tarrow
