// The Gaussian blur pass drawn on the GPU: an impulse spreads into the kernel's weights, edges
// repeat instead of wrapping, a quarter-size pass reads around the middle of each footprint, and
// the render state comes back as it was.
#include <GLTarrow/render/GaussianBlur.h>

#include "EffectGLTest.h"

#include <GLTarrow/gpu/RenderDevice.h>
#include <Tarrow/core/Array.h>
#include <Tarrow/math/Vector2.h>
#include <Tarrow/math/gaussianKernel.h>

#include <gtest/gtest.h>

namespace Tarrow {
namespace {

class GaussianBlurGLTest : public TarrowTest::EffectGLTest {
protected:
    /** One pass from source into a new float target of destination's size; the target's texels. */
    std::shared_ptr<Image4> blur(const std::shared_ptr<Texture>& source, const Vector2& direction, int taps,
                                 int width, int height, bool unitArea = true) {
        const auto target = floatTarget("blurred", width, height);
        device->pushState(target);
        GaussianBlur::apply(device.get(), source, direction, taps, Vector2(float(width), float(height)), true,
                            unitArea);
        device->popState();
        return target->colorTexture(0)->toImage4();
    }

    static Array<float> weights(int taps) {
        Array<float> w;
        gaussianKernel1D(w, taps, 0.16f * float(taps));
        return w;
    }
};

TEST_F(GaussianBlurGLTest, anImpulseSpreadsIntoTheKernelAlongTheDirectionOnly) {
    const auto impulse = floatTexture("impulse", 24, 8, [](int x, int y) {
        return x == 10 && y == 4 ? Color4(1, 0.5f, 0.25f, 1) : Color4(0, 0, 0, 0);
    });
    const Array<float> w = weights(5);
    const auto horizontal = blur(impulse, Vector2(1, 0), 5, 24, 8);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 24; ++x) {
            const int offset = x - 10;
            const float expected = y == 4 && offset >= -2 && offset <= 2 ? w[2 + offset] : 0.0f;
            const Color4 texel = horizontal->get(x, y);
            EXPECT_NEAR(texel.r, expected, 1.0f / 255.0f) << x << ", " << y;
            EXPECT_NEAR(texel.g, 0.5f * expected, 1.0f / 255.0f) << x << ", " << y;
            EXPECT_NEAR(texel.a, expected, 1.0f / 255.0f) << x << ", " << y;
        }
    }

    // The other direction, with the weights peak-normalised: the impulse's own texel keeps its value.
    const auto vertical = blur(impulse, Vector2(0.4f, 0.6f), 3, 24, 8, false);
    const Array<float> w3 = weights(3);
    EXPECT_NEAR(vertical->get(10, 4).r, 1.0f, 1e-5f);
    EXPECT_NEAR(vertical->get(10, 3).r, w3[0] / w3[1], 1e-5f);
    EXPECT_NEAR(vertical->get(10, 5).r, w3[0] / w3[1], 1e-5f);
    EXPECT_NEAR(vertical->get(9, 4).r, 0.0f, 1e-6f);
    EXPECT_NEAR(vertical->get(11, 4).r, 0.0f, 1e-6f);

    // Each component of the direction rounds to the nearest whole step: (0.6, -0.4) is (1, 0).
    const auto across = blur(impulse, Vector2(0.6f, -0.4f), 3, 24, 8, false);
    EXPECT_NEAR(across->get(10, 4).r, 1.0f, 1e-5f);
    EXPECT_NEAR(across->get(9, 4).r, w3[0] / w3[1], 1e-5f);
    EXPECT_NEAR(across->get(11, 4).r, w3[0] / w3[1], 1e-5f);
    EXPECT_NEAR(across->get(10, 3).r, 0.0f, 1e-6f);
    EXPECT_NEAR(across->get(10, 5).r, 0.0f, 1e-6f);
}

TEST_F(GaussianBlurGLTest, edgesRepeatAndAFlatImageStaysFlat) {
    // An impulse on the left edge gets the weights of the taps that fall off the edge as well.
    const auto edge = floatTexture("edge", 16, 2, [](int x, int) { return Color4(x == 0 ? 1.0f : 0.0f, 0, 0, 1); });
    const Array<float> w = weights(7);
    const auto blurred = blur(edge, Vector2(1, 0), 7, 16, 2);
    EXPECT_NEAR(blurred->get(0, 0).r, w[0] + w[1] + w[2] + w[3], 1e-5f);
    EXPECT_NEAR(blurred->get(1, 1).r, w[0] + w[1] + w[2], 1e-5f);
    EXPECT_NEAR(blurred->get(15, 0).r, 0.0f, 1e-6f) << "nothing wraps in from the far side";

    // Light in the first row only, off the edge: a horizontal pass keeps every tap in its own row,
    // the first row and column included.
    const auto firstRow = floatTexture("first row", 16, 2, [](int x, int y) {
        return Color4(x == 3 && y == 0 ? 1.0f : 0.0f, 0, 0, 1);
    });
    const auto firstRowBlurred = blur(firstRow, Vector2(1, 0), 7, 16, 2);
    EXPECT_NEAR(firstRowBlurred->get(0, 0).r, w[0], 1e-5f);
    EXPECT_NEAR(firstRowBlurred->get(3, 0).r, w[3], 1e-5f);
    EXPECT_NEAR(firstRowBlurred->get(0, 1).r, 0.0f, 1e-6f);

    const auto flat = floatTexture("flat", 16, 16, [](int, int) { return Color4(0.3f, 0.6f, 0.9f, 1); });
    const auto flatBlurred = blur(flat, Vector2(0, 1), 9, 16, 16);
    for (int y = 0; y < 16; ++y) {
        EXPECT_NEAR(flatBlurred->get(5, y).g, 0.6f, 1e-5f) << y;
        EXPECT_NEAR(flatBlurred->get(15, y).b, 0.9f, 1e-5f) << y;
    }
}

TEST_F(GaussianBlurGLTest, aReducingPassCentresEachPixelOnItsFootprint) {
    // Rows hold their own index; a 4 x 4 footprint's middle is source row 4j + 2, so a one-tap pass
    // reads exactly that row and a wide pass of a linear ramp keeps the ramp's value there.
    const auto ramp = floatTexture("ramp", 8, 16, [](int, int y) { return Color4(float(y), 0, 0, 1); });
    const auto picked = blur(ramp, Vector2(0, 1), 1, 8, 4);
    const auto smooth = blur(ramp, Vector2(0, 1), 5, 8, 4);
    for (int j = 0; j < 4; ++j) {
        EXPECT_NEAR(picked->get(3, j).r, float(4 * j + 2), 1e-5f) << j;
    }
    // Away from the clamped bottom edge, a symmetric kernel on a ramp returns the centre value.
    EXPECT_NEAR(smooth->get(3, 1).r, 6.0f, 1e-4f);
    EXPECT_NEAR(smooth->get(3, 2).r, 10.0f, 1e-4f);
}

TEST_F(GaussianBlurGLTest, theRenderStateIsRestored) {
    const auto source = floatTexture("source", 8, 8, [](int, int) { return Color4(1, 1, 1, 1); });
    const auto target = floatTarget("target", 8, 8);
    const auto depthAndStencil = Texture::createEmpty("depth and stencil", 8, 8, ImageFormat::DEPTH24_STENCIL8(),
                                                      Texture::DIM_2D, Texture::Settings::buffer());
    target->set(GL_DEPTH_STENCIL_ATTACHMENT, depthAndStencil);
    device->pushState(target);
    device->setColorClearValue(Color4(0, 0, 0, 0));
    device->setDepthClearValue(0.25f);
    device->setStencilClearValue(5);
    device->clear();
    // Other clear values from here on, so that a second clear of depth or stencil would show.
    device->setDepthClearValue(0.75f);
    device->setStencilClearValue(9);
    device->setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    device->setViewport(Rect2D::xywh(1, 1, 6, 6));
    const RenderDevice::RenderState before = device->renderState();
    GaussianBlur::apply(device.get(), source, Vector2(1, 0), 3, Vector2(4, 4), true, true);
    EXPECT_EQ(device->renderState().srcBlendFunc, before.srcBlendFunc);
    EXPECT_EQ(device->renderState().dstBlendFunc, before.dstBlendFunc);
    EXPECT_EQ(device->viewport(), before.viewport);
    EXPECT_EQ(device->drawFramebuffer(), target);
    // The blur clears colour alone: the depth and stencil the caller drew stay, inside its rectangle too.
    EXPECT_EQ(stencilAt(target, 2, 2), 5);
    EXPECT_EQ(stencilAt(target, 6, 6), 5);
    device->popState();
    EXPECT_NEAR(depthAndStencil->readTexel(2, 2, device.get()).r, 0.25f, 1e-4f);
    EXPECT_NEAR(depthAndStencil->readTexel(6, 6, device.get()).r, 0.25f, 1e-4f);
    // The blur covered only its destination rectangle, from the corner.
    const auto texels = target->colorTexture(0)->toImage4();
    EXPECT_NEAR(texels->get(3, 3).r, 1.0f, 1e-5f);
    EXPECT_NEAR(texels->get(5, 5).r, 0.0f, 1e-5f);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
} // namespace Tarrow
