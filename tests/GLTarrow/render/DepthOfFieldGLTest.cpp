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
    const auto output = applyInto(color, depthFor(64, 48, [](int, int) { return -10.0f; }));
    const auto input = color->toImage4();
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            const Color4 a = output->get(x, y);
            const Color4 b = input->get(x, y);
            ASSERT_NEAR(a.r, b.r, 1.0f / 255.0f) << x << ", " << y;
            ASSERT_NEAR(a.g, b.g, 1.0f / 255.0f) << x << ", " << y;
            ASSERT_NEAR(a.b, b.b, 1.0f / 255.0f) << x << ", " << y;
        }
    }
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
