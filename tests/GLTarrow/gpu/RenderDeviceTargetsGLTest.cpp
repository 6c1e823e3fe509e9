// The device drawing into framebuffers and back into the window: draw-buffer lists however the
// framebuffer was bound, the clip and viewport rows of each target, attached mip levels, read-back
// of odd sizes and copies from a read framebuffer.
#include <GLTarrow/gpu/RenderDevice.h>

#include "DeviceOnWindowTest.h"

#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gpu/glUtilities.h>
#include <Tarrow/image/Image.h>
#include <Tarrow/image/ImageFormat.h>
#include <Tarrow/math/Color4uint8.h>
#include <Tarrow/math/Rect2D.h>
#include <Tarrow/math/Vector2int32.h>

#include <DeviceInspection.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>

namespace Tarrow {
namespace {

using TarrowTest::glGet4;

std::shared_ptr<Texture> colorTexture(int width, int height, const ImageFormat* format = ImageFormat::RGBA8()) {
    return Texture::createEmpty("RenderDeviceTargetsGLTest::color", width, height, format, Texture::DIM_2D,
                                Texture::Settings::buffer());
}

Color4uint8 texel(const std::shared_ptr<Image>& image, int x, int y) {
    Color4uint8 color;
    image->get(Vector2int32(x, y), color);
    return color;
}

/** Texels of level 0 (row 0 first, as OpenGL stores it) whose red channel is full. */
int redTexelsInRows(const std::shared_ptr<Texture>& texture, int y0, int y1) {
    const std::shared_ptr<Image> image = texture->toImage(ImageFormat::RGBA8());
    int count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = 0; x < image->width(); ++x) {
            count += texel(image, x, y).r == 255 ? 1 : 0;
        }
    }
    return count;
}

using TarrowTest::drawQuad;

using RenderDeviceTargetsGLTest = TarrowTest::DeviceOnWindowTest;

// A clear reaches every colour point, also when the framebuffer's attachments were brought into
// line while it was bound only for reading.
TEST_F(RenderDeviceTargetsGLTest, drawBuffersReachEveryColourPointWhateverBoundFirst) {
    struct Case {
        const char* name;
        std::function<void(RenderDevice&, Framebuffer&, const std::shared_ptr<Framebuffer>&)> bind;
    };
    const Case cases[] = {
        {"bound for drawing", [](RenderDevice& d, Framebuffer&, const auto& f) { d.setDrawFramebuffer(f); }},
        {"bound for reading, then for drawing",
         [](RenderDevice& d, Framebuffer&, const auto& f) {
             d.setReadFramebuffer(f);
             d.setDrawFramebuffer(f);
         }},
        {"a colour point added, then bound for reading while drawn into",
         [](RenderDevice& d, Framebuffer& f, const auto& shared) {
             const std::shared_ptr<Texture> second = f.colorTexture(1);
             f.clear(GL_COLOR_ATTACHMENT1);
             d.setDrawFramebuffer(shared);
             d.clear();
             f.set(GL_COLOR_ATTACHMENT1, second);
             d.setReadFramebuffer(shared);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<Framebuffer> framebuffer = Framebuffer::create("RenderDeviceTargetsGLTest::two");
        framebuffer->set(GL_COLOR_ATTACHMENT0, colorTexture(8, 8));
        framebuffer->set(GL_COLOR_ATTACHMENT1, colorTexture(8, 8));
        device->pushState();
        device->setColorClearValue(Color4(1.0f, 0.0f, 0.0f, 1.0f));
        c.bind(*device, *framebuffer, framebuffer);
        device->clear();
        device->popState();
        for (int point = 0; point < 2; ++point) {
            EXPECT_EQ(redTexelsInRows(framebuffer->colorTexture(point), 0, 8), 64) << "colour point " << point;
        }
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

// The clip counts rows from the top of whatever is drawn into: a clip set on the window clips a
// framebuffer of another height at its own top rows, and the window again after it.
TEST_F(RenderDeviceTargetsGLTest, clipRowsFollowTheDrawTarget) {
    const std::shared_ptr<Framebuffer> framebuffer = Framebuffer::create(colorTexture(16, 16));
    device->setFramebuffer(framebuffer);
    device->setColorClearValue(Color4(0.0f, 0.0f, 0.0f, 1.0f));
    device->clear();
    device->setFramebuffer(nullptr);

    device->setClip2D(Rect2D::xywh(0.0f, 0.0f, 64.0f, 4.0f));
    device->setFramebuffer(framebuffer);
    EXPECT_EQ(glGet4(GL_SCISSOR_BOX), (std::array<GLint, 4>{0, 0, 64, 4}));
    device->setColorClearValue(Color4(1.0f, 0.0f, 0.0f, 1.0f));
    device->clear();
    device->setFramebuffer(nullptr);
    EXPECT_EQ(glGet4(GL_SCISSOR_BOX), (std::array<GLint, 4>{0, 60, 64, 4}));
    device->clear();

    // Nothing is flipped in a framebuffer: its 2-D top rows are its first rows.
    EXPECT_EQ(redTexelsInRows(framebuffer->colorTexture(0), 0, 4), 64);
    EXPECT_EQ(redTexelsInRows(framebuffer->colorTexture(0), 4, 16), 0);
    capture();
    EXPECT_EQ(countInRows(0, 4, [](const Color4uint8& c) { return c.r == 255; }), 4 * windowSize);
    EXPECT_EQ(countInRows(4, windowSize, [](const Color4uint8& c) { return c.r == 255; }), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A pop that returns to the window puts the viewport and clip back in the window's rows even when
// the framebuffer level had the same rectangles.
TEST_F(RenderDeviceTargetsGLTest, popAcrossAFramebufferChangeSendsTheWindowsRows) {
    const std::shared_ptr<Framebuffer> framebuffer = Framebuffer::create(colorTexture(32, 32));
    device->setViewport(Rect2D::xywh(0.0f, 0.0f, 16.0f, 16.0f));
    device->setClip2D(Rect2D::xywh(0.0f, 0.0f, 8.0f, 8.0f));
    device->pushState();
    device->setFramebuffer(framebuffer);
    EXPECT_EQ(glGet4(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, 16, 16}));
    device->popState();
    EXPECT_EQ(glGetInteger(GL_DRAW_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(glGet4(GL_VIEWPORT), (std::array<GLint, 4>{0, 48, 16, 16}));
    EXPECT_EQ(glGet4(GL_SCISSOR_BOX), (std::array<GLint, 4>{0, 56, 8, 8}));

    device->setFramebuffer(framebuffer);
    device->pushState();
    device->setFramebuffer(nullptr);
    device->popState();
    EXPECT_EQ(glGetInteger(GL_DRAW_FRAMEBUFFER_BINDING), GLint(framebuffer->openGLID()));
    EXPECT_EQ(glGet4(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, 16, 16}));
    EXPECT_EQ(glGet4(GL_SCISSOR_BOX), (std::array<GLint, 4>{0, 0, 8, 8}));
    device->setFramebuffer(nullptr);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// 2-D mode covers the attached level, not level 0.
TEST_F(RenderDeviceTargetsGLTest, push2DCoversTheAttachedMipLevel) {
    const std::shared_ptr<Texture> texture = Texture::createEmpty(
        "RenderDeviceTargetsGLTest::mipMapped", 16, 12, ImageFormat::RGBA8(), Texture::DIM_2D, Texture::Settings());
    const std::shared_ptr<Framebuffer> framebuffer = Framebuffer::create("RenderDeviceTargetsGLTest::level");
    framebuffer->set(GL_COLOR_ATTACHMENT0, texture, 1, 1);
    EXPECT_EQ(framebuffer->width(), 8);
    EXPECT_EQ(framebuffer->height(), 6);
    framebuffer->set(GL_COLOR_ATTACHMENT0, texture, 1, 4);
    EXPECT_EQ(framebuffer->width(), 1) << "levels past the smallest side keep one texel";
    EXPECT_EQ(framebuffer->height(), 1);
    framebuffer->set(GL_COLOR_ATTACHMENT0, texture, 1, 1);

    device->push2D(framebuffer);
    EXPECT_EQ(glGet4(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, 8, 6}));
    device->setColorClearValue(Color4(0.0f, 0.0f, 1.0f, 1.0f));
    device->clear();
    device->setColor(Color4(1.0f, 0.0f, 0.0f, 1.0f));
    // The right half of the level: 2-D coordinates span the level's own pixels.
    drawQuad(*device, 4.0f, 0.0f, 8.0f, 6.0f);
    device->popState();

    const std::shared_ptr<Image> level = texture->toImage(ImageFormat::RGBA8(), 1);
    ASSERT_EQ(level->width(), 8);
    EXPECT_EQ(texel(level, 3, 2).b, 255);
    EXPECT_EQ(texel(level, 4, 2).r, 255);
    EXPECT_EQ(texel(level, 7, 5).r, 255);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Rows of an odd width are not a multiple of four bytes.
TEST_F(RenderDeviceTargetsGLTest, screenshotOfAnOddSizeReadsPackedRows) {
    const std::shared_ptr<Framebuffer> framebuffer = Framebuffer::create(colorTexture(5, 3));
    device->push2D(framebuffer);
    device->setColorClearValue(Color4(0.0f, 0.0f, 1.0f, 1.0f));
    device->clear();
    device->setColor(Color4(1.0f, 0.0f, 0.0f, 1.0f));
    drawQuad(*device, 1.0f, 1.0f, 3.0f, 2.0f);
    // Whatever alignment the caller left: rows of 15 bytes must not be read as 16.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    for (const bool alpha : {false, true}) {
        SCOPED_TRACE(alpha ? "RGBA" : "RGB");
        const std::shared_ptr<Image> image = device->screenshotImage(alpha, false);
        EXPECT_EQ(glGetInteger(GL_PACK_ALIGNMENT), 4) << "the caller's alignment comes back";
        ASSERT_EQ(image->width(), 5);
        ASSERT_EQ(image->height(), 3);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                const bool inside = x >= 1 && x < 3 && y == 1;
                const Color4uint8 color = texel(image, x, y);
                EXPECT_EQ(color.r, inside ? 255 : 0) << x << ", " << y;
                EXPECT_EQ(color.b, inside ? 0 : 255) << x << ", " << y;
            }
        }
    }
    device->popState();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// With a read framebuffer the rectangle counts its rows down from the viewport's height.
TEST_F(RenderDeviceTargetsGLTest, copyTextureFromScreenOfAReadFramebufferCountsRowsFromTheTop) {
    const std::shared_ptr<Framebuffer> framebuffer = Framebuffer::create(colorTexture(16, 16));
    device->push2D(framebuffer);
    device->setColorClearValue(Color4(0.0f, 0.0f, 1.0f, 1.0f));
    device->clear();
    device->setColor(Color4(1.0f, 0.0f, 0.0f, 1.0f));
    // OpenGL rows 0 ... 3 red.
    drawQuad(*device, 0.0f, 0.0f, 16.0f, 4.0f);

    const std::shared_ptr<Texture> copy = colorTexture(4, 4, ImageFormat::RGB8());
    struct Case {
        const char* name;
        Rect2D rectangle;
        uint8_t firstRowRed;
        uint8_t lastRowRed;
    };
    const Case cases[] = {
        {"the bottom of the rectangle at the viewport's height", Rect2D::xywh(0.0f, 12.0f, 16.0f, 4.0f), 255, 255},
        {"the top of the rectangle at row 0", Rect2D::xywh(0.0f, 0.0f, 16.0f, 4.0f), 0, 0},
        {"two rows across the red edge", Rect2D::xywh(0.0f, 11.0f, 8.0f, 2.0f), 255, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device->copyTextureFromScreen(copy, c.rectangle);
        EXPECT_EQ(copy->width(), int(c.rectangle.width()));
        EXPECT_EQ(copy->height(), int(c.rectangle.height()));
        // Row 0 of the copy is the lowest OpenGL row copied.
        const std::shared_ptr<Image> copied = copy->toImage(ImageFormat::RGB8());
        EXPECT_EQ(texel(copied, 0, 0).r, c.firstRowRed);
        EXPECT_EQ(texel(copied, copied->width() - 1, copied->height() - 1).r, c.lastRowRed);
    }
    device->popState();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
} // namespace Tarrow
