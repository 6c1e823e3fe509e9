// Text drawn with a baked font into the test window and read back: where the ink lands for each
// anchor, outlines, word-wrapped blocks, 3-D text, and the render state left behind.
#include <GLTarrow/draw/TFont.h>

#include "../gpu/DeviceOnWindowTest.h"

#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/Texture.h>
#include <Tarrow/image/ImageFormat.h>
#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/Matrix3.h>
#include <Tarrow/math/Rect2D.h>
#include <Tarrow/math/Vector2int32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace Tarrow {
namespace {

/** The pixels that are not black, as a bounding box, with a count. */
struct Ink {
    int count = 0;
    // The box starts inverted, with x0 and y0 at 1000 and x1 and y1 at -1, so the first ink pixel
    // sets all four; when count is 0 the box stays inverted.
    int x0 = 1000;
    int y0 = 1000;
    int x1 = -1;
    int y1 = -1;
};

class TFontGLTest : public TarrowTest::DeviceOnWindowTest {
protected:
    void SetUp() override {
        DeviceOnWindowTest::SetUp();
        // The font file is read from the build's data directory; every test in this file draws
        // with it.
        font = TFont::fromFile(String(TARROW_DATA_FILES_DIR) + "/font/arial.fnt");
        ASSERT_NE(font, nullptr);
    }

    void TearDown() override {
        // The fixture's reference is dropped and the font cache emptied before the device is torn
        // down.
        font.reset();
        TFont::clearCache();
        DeviceOnWindowTest::TearDown();
    }

    /** Reads the window back; a pixel counts as ink when its channel passes the test. */
    template <class IsInk>
    Ink inkOf(IsInk isInk) {
        // capture reads the window into image, which is then scanned row by row.
        capture();
        Ink ink;
        for (int y = 0; y < image->height(); ++y) {
            for (int x = 0; x < image->width(); ++x) {
                if (isInk(pixel(x, y))) {
                    ++ink.count;
                    ink.x0 = std::min(ink.x0, x);
                    ink.y0 = std::min(ink.y0, y);
                    ink.x1 = std::max(ink.x1, x);
                    ink.y1 = std::max(ink.y1, y);
                }
            }
        }
        return ink;
    }

    Ink ink() {
        // A pixel is ink when any channel is above 40 of 255, which leaves out the faintest
        // filtered edges.
        return inkOf([](const Color4uint8& c) { return c.r > 40 || c.g > 40 || c.b > 40; });
    }

    /** Draws in 2-D mode and returns the ink. */
    Ink draw(const String& text, const Vector2& position, float size, TFont::HorizontalAnchor x = TFont::ANCHOR_LEFT,
             TFont::VerticalAnchor y = TFont::ANCHOR_TOP, const Color4& outline = Color4(0, 0, 0, 0)) {
        // Each draw clears to black first, so the ink comes from this text alone; the 2-D state is
        // pushed and then popped again.
        device->clear();
        device->push2D();
        font->draw2D(device.get(), text, position, size, Color4(1, 1, 1, 1), outline, x, y);
        device->popState();
        return ink();
    }

    std::shared_ptr<TFont> font;
};

TEST_F(TFontGLTest, inkLiesInsideTheTextBoxAndMovesWithEachAnchor) {
    // The line height is 1.5 times the size: 16 gives 24 pixels.
    const float size = 16.0f; // a 24-pixel line
    const String text = "HM";
    const Vector2 position(32, 32);
    const Ink reference = draw(text, position, size);
    ASSERT_GT(reference.count, 40) << "the glyphs are drawn";
    const Vector2 extent = font->bounds(text, size);
    // Two pixels of slack on either side allow for glyphs that reach past their advance;
    // vertically the ink must stay within the 24-pixel line under the top.
    EXPECT_GE(reference.x0, 32 - 2);
    EXPECT_LE(reference.x1, 32 + int(extent.x) + 2);
    EXPECT_GE(reference.y0, 32);
    EXPECT_LE(reference.y1, 32 + 24);

    const struct {
        TFont::HorizontalAnchor x;
        TFont::VerticalAnchor y;
    } anchors[] = {{TFont::ANCHOR_RIGHT, TFont::ANCHOR_BOTTOM},
                   {TFont::ANCHOR_CENTER, TFont::ANCHOR_MIDDLE},
                   {TFont::ANCHOR_LEFT, TFont::ANCHOR_BASELINE}};
    for (const auto& anchor : anchors) {
        SCOPED_TRACE(testing::Message() << anchor.x << " " << anchor.y);
        const Ink moved = draw(text, position, size, anchor.x, anchor.y);
        // anchorOffset predicts how far each anchor moves the text from the left-top placement;
        // the ink's top-left corner must move by that much, within a pixel.
        const Vector2 offset = font->anchorOffset(text, size, TFont::PROPORTIONAL, anchor.x, anchor.y);
        EXPECT_NEAR(moved.x0 - reference.x0, offset.x, 1.0);
        EXPECT_NEAR(moved.y0 - reference.y0, offset.y, 1.0);
        // Only 10% of the count may change, since a shift to another fraction of a pixel filters
        // the edges differently.
        EXPECT_NEAR(moved.count, reference.count, reference.count / 10);
    }
}

TEST_F(TFontGLTest, spacesDrawNothingAndTheStateIsRestored) {
    device->push2D();
    const Vector2 extent = font->draw2D(device.get(), "   ", Vector2(10, 10), 12.0f);
    // Three spaces advance the pen by nothing: the extent is 0 wide and one line, 1.5 x 12 = 18,
    // high.
    EXPECT_EQ(extent, Vector2(0.0f, 18.0f));
    EXPECT_EQ(ink().count, 0);

    // The state is copied before the draw; the texture, the blend and alpha test, and texture unit
    // 0's LOD bias and matrix must be the same afterwards.
    const RenderDevice::RenderState before = device->renderState();
    font->draw2D(device.get(), "Text", Vector2(2, 2), 12.0f, Color4(1, 1, 1, 1));
    const RenderDevice::RenderState& after = device->renderState();
    EXPECT_EQ(after.textures[0], before.textures[0]);
    EXPECT_EQ(after.srcBlendFunc, before.srcBlendFunc);
    EXPECT_EQ(after.alphaTest, before.alphaTest);
    EXPECT_EQ(after.textureUnits[0].LODBias, before.textureUnits[0].LODBias);
    EXPECT_TRUE(std::equal(std::begin(after.textureUnits[0].textureMatrix), std::end(after.textureUnits[0].textureMatrix),
                           std::begin(before.textureUnits[0].textureMatrix)));
    // Starts at 1, so a query that wrote nothing would fail the check.
    GLint arrayEnabled = 1;
    glGetIntegerv(GL_VERTEX_ARRAY, &arrayEnabled);
    EXPECT_EQ(arrayEnabled, 0) << "client arrays are switched off again";
    device->popState();
    EXPECT_GT(ink().count, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    ASSERT_NE(font->texture(), nullptr);
    // The font's texture is as wide as its sheet.
    EXPECT_EQ(font->texture()->width(), font->sheetWidth());
}

TEST_F(TFontGLTest, anOutlineSurroundsTheGlyphsOnlyWhenItIsVisible) {
    // Filtered glyph edges mix the outline with the white text: red-dominant pixels are outline.
    const auto red = [](const Color4uint8& c) { return c.r > 120 && c.r > c.g + 60; };
    draw("I", Vector2(24, 16), 16.0f, TFont::ANCHOR_LEFT, TFont::ANCHOR_TOP, Color4(1, 0, 0, 1));
    EXPECT_GT(inkOf(red).count, 4) << "the outline shows around the white stroke";
    // An outline with alpha 0.05 leaves no pixel red enough to count.
    draw("I", Vector2(24, 16), 16.0f, TFont::ANCHOR_LEFT, TFont::ANCHOR_TOP, Color4(1, 0, 0, 0.05f));
    EXPECT_EQ(inkOf(red).count, 0);
}

TEST_F(TFontGLTest, wordWrapStacksLinesAndAnInfiniteWidthKeepsOne) {
    const float size = 10.0f; // 15-pixel lines, placed 12 pixels apart
    device->push2D();
    // In this file draw2DWordWrap is called between configureRenderDevice and restoreRenderDevice,
    // which draw2D is not.
    font->configureRenderDevice(device.get());
    const Vector2 block = font->draw2DWordWrap(device.get(), 40.0f, "Hi Hi Hi Hi", Vector2(2, 2), size, Color4(1, 1, 1, 1),
                                               Color4(0, 0, 0, 0), TFont::ANCHOR_LEFT, TFont::ANCHOR_TOP,
                                               TFont::PROPORTIONAL);
    font->restoreRenderDevice(device.get());
    device->popState();
    // The height is turned into a count of 15-pixel lines: 30 pixels give 30 / 15 + 0.5, so 2.
    const int lines = int(block.y / 15.0f + 0.5f);
    EXPECT_GE(lines, 2);
    // A line may run past the 40-pixel width by at most one "H".
    EXPECT_LE(block.x, 40.0f + font->bounds("H", size).x);
    const Ink wrapped = ink();
    // The ink reaches below the bottom of the first line, at 2 + 15.
    EXPECT_GT(wrapped.y1, 2 + 15) << "ink below the first line";

    device->clear();
    device->push2D();
    font->configureRenderDevice(device.get());
    // An infinite width draws one line, even through a newline (drawn as the glyph of code 10).
    const Vector2 single = font->draw2DWordWrap(device.get(), std::numeric_limits<float>::infinity(), "Hi\nHi",
                                                Vector2(2, 2), size, Color4(1, 1, 1, 1), Color4(0, 0, 0, 0),
                                                TFont::ANCHOR_LEFT, TFont::ANCHOR_TOP, TFont::PROPORTIONAL);
    font->restoreRenderDevice(device.get());
    device->popState();
    // The newline is not treated as a break: the block is one 15-pixel line high.
    EXPECT_EQ(single.y, 15.0f);
    EXPECT_LE(ink().y1, 2 + 15);
}

// Text goes straight to OpenGL, so it must bring the framebuffer's attachments up to date itself.
TEST_F(TFontGLTest, textLandsInTheTextureAttachedLast) {
    const auto target = [](const char* name) {
        // The textures are 32 by 32 RGBA8, made to be drawn into.
        return Texture::createEmpty(name, 32, 32, ImageFormat::RGBA8(), Texture::DIM_2D, Texture::Settings::buffer());
    };
    const std::shared_ptr<Texture> first = target("TFontGLTest::first");
    const std::shared_ptr<Texture> second = target("TFontGLTest::second");
    // The framebuffer starts with the second texture, switches to the first for a clear, and ends
    // on the second before the text is drawn, so the text must land in the second.
    const std::shared_ptr<Framebuffer> framebuffer = Framebuffer::create(second);
    device->push2D(framebuffer);
    device->clear();
    framebuffer->set(GL_COLOR_ATTACHMENT0, first);
    device->clear();
    framebuffer->set(GL_COLOR_ATTACHMENT0, second);
    font->draw2D(device.get(), "HM", Vector2(2, 2), 16.0f, Color4(1, 1, 1, 1));
    device->popState();

    const auto inkIn = [](const Texture& texture) {
        // The texture is read back, and texels whose red is above 40 are counted.
        const std::shared_ptr<Image> texels = texture.toImage(ImageFormat::RGBA8());
        int count = 0;
        for (int y = 0; y < texels->height(); ++y) {
            for (int x = 0; x < texels->width(); ++x) {
                Color4uint8 color;
                texels->get(Vector2int32(x, y), color);
                count += color.r > 40 ? 1 : 0;
            }
        }
        return count;
    };
    EXPECT_GT(inkIn(*second), 20);
    EXPECT_EQ(inkIn(*first), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Wrapped lines advance by ceil(0.8 x line height): 14 pixels for the 16.5-pixel lines of size 11.
TEST_F(TFontGLTest, wrappedLinesAdvanceByWholePixelsOfFourFifthsOfTheLine) {
    const float size = 11.0f;
    const Ink single = draw("H", Vector2(4, 4), size);
    ASSERT_GT(single.count, 10);

    device->clear();
    device->push2D();
    font->configureRenderDevice(device.get());
    // The width is one "H" plus one pixel, so "H H" breaks into two lines of one H each.
    const Vector2 block = font->draw2DWordWrap(device.get(), font->bounds("H", size).x + 1.0f, "H H", Vector2(4, 4),
                                               size, Color4(1, 1, 1, 1), Color4(0, 0, 0, 0), TFont::ANCHOR_LEFT,
                                               TFont::ANCHOR_TOP, TFont::PROPORTIONAL);
    font->restoreRenderDevice(device.get());
    device->popState();
    // The height is 2 x 16.5 = 33, the line height 1.5 x 11 summed, even though the lines are
    // drawn only 14 pixels apart.
    EXPECT_FLOAT_EQ(block.y, 2.0f * 16.5f) << "the reported height sums whole lines";
    const Ink two = ink();
    // The second H starts exactly 14 rows below the first, so the block keeps the first line's
    // top, ends 14 rows lower and holds exactly twice the ink.
    EXPECT_EQ(two.y0, single.y0);
    EXPECT_EQ(two.y1, single.y1 + 14);
    EXPECT_EQ(two.count, 2 * single.count);
}

TEST_F(TFontGLTest, threeDimensionalTextLandsAtItsFrame) {
    // A 4-unit orthographic view seen from z = 5; at 16 pixels per unit the 1.5-unit line is 24
    // pixels high.
    device->setProjectionMatrix(Matrix4::orthogonalProjection(-2.0f, 2.0f, -2.0f, 2.0f, 0.1f, 20.0f));
    device->setCameraToWorldMatrix(CoordinateFrame(Vector3(0.0f, 0.0f, 5.0f)));
    const Vector3 where(0.5f, 0.5f, 0.0f);
    const Vector2 result = font->draw3DBillboard(device.get(), "OO", where, 1.0f, Color4(1, 1, 1, 1));
    // The line height is 1.5 times the size, and the text is centred on its point, so the pen ends
    // half the text's width to the right.
    EXPECT_FLOAT_EQ(result.y, 1.5f);
    EXPECT_FLOAT_EQ(result.x, font->bounds("OO", 1.0f).x / 2.0f) << "centred: the pen ends half the width right";

    const Ink drawn = ink();
    ASSERT_GT(drawn.count, 10);
    // project gives the anchor's window position, and the centre of the ink box must lie within 4
    // pixels of it.
    const Vector4 centre = device->project(where);
    // 1.5 world units of line are 24 pixels: the ink stays within that box around the anchor.
    EXPECT_NEAR((drawn.x0 + drawn.x1) / 2.0, centre.x, 4.0);
    EXPECT_NEAR((drawn.y0 + drawn.y1) / 2.0, centre.y, 4.0);
    EXPECT_LE(drawn.y1 - drawn.y0, 24);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A billboard faces the camera whatever the object frame: under a quarter turn about the view
// axis the text still reads across the screen, centred on its transformed position.
TEST_F(TFontGLTest, billboardsFaceTheCameraUnderARotatedObjectFrame) {
    device->setProjectionMatrix(Matrix4::orthogonalProjection(-2.0f, 2.0f, -2.0f, 2.0f, 0.1f, 20.0f));
    device->setCameraToWorldMatrix(CoordinateFrame(Vector3(0.0f, 0.0f, 5.0f)));
    // The reference: the same text drawn at the origin with no object rotation.
    const Ink upright = [&] {
        device->clear();
        font->draw3DBillboard(device.get(), "OOO", Vector3(0.0f, 0.0f, 0.0f), 0.5f, Color4(1, 1, 1, 1));
        return ink();
    }();
    ASSERT_GT(upright.x1 - upright.x0, upright.y1 - upright.y0) << "three letters are wider than high";

    // A quarter turn, pi/2, about the view axis is applied to the object frame.
    device->setObjectToWorldMatrix(CoordinateFrame(Matrix3::fromAxisAngle(Vector3(0.0f, 0.0f, 1.0f), 1.5707964f)));
    device->clear();
    const Vector3 where(0.75f, 0.0f, 0.0f);
    font->draw3DBillboard(device.get(), "OOO", where, 0.5f, Color4(1, 1, 1, 1));
    const Ink turned = ink();
    // Width and height are unchanged, within a pixel: had the text turned with the frame, they
    // would be swapped.
    EXPECT_NEAR(turned.x1 - turned.x0, upright.x1 - upright.x0, 1.0);
    EXPECT_NEAR(turned.y1 - turned.y0, upright.y1 - upright.y0, 1.0);
    // The text is centred where the rotated frame puts the point (0.75, 0, 0), as project reports
    // it.
    const Vector4 centre = device->project(where);
    EXPECT_NEAR((turned.x0 + turned.x1) / 2.0, centre.x, 3.0);
    EXPECT_NEAR((turned.y0 + turned.y1) / 2.0, centre.y, 3.0);
}

// The 3-D outline is drawn at (+-size/12, +-size/12) around the text: 1/6 world unit, 2.67 pixels
// here, on every side.
TEST_F(TFontGLTest, threeDimensionalOutlinesSurroundTheTextBySizeOverTwelve) {
    device->setProjectionMatrix(Matrix4::orthogonalProjection(-2.0f, 2.0f, -2.0f, 2.0f, 0.1f, 20.0f));
    device->setCameraToWorldMatrix(CoordinateFrame(Vector3(0.0f, 0.0f, 5.0f)));
    // Near-white pixels are the text, and any strong red covers both the text and the red outline.
    const auto white = [](const Color4uint8& c) { return c.r > 200 && c.g > 200; };
    const auto anyInk = [](const Color4uint8& c) { return c.r > 100; };
    font->draw3D(device.get(), "I", CoordinateFrame(), 2.0f, Color4(1, 1, 1, 1), Color4(1, 0, 0, 1),
                 TFont::ANCHOR_CENTER, TFont::ANCHOR_MIDDLE);
    const Ink text = inkOf(white);
    const Ink all = inkOf(anyInk);
    ASSERT_GT(text.count, 10);
    // 2 / 12 x 16 pixels per unit = 2.67 pixels, the gap between the text box and the outline box
    // expected on each side.
    const double offset = 2.0 / 12.0 * 16.0;
    EXPECT_NEAR(text.x0 - all.x0, offset, 1.5);
    EXPECT_NEAR(all.x1 - text.x1, offset, 1.5);
    EXPECT_NEAR(text.y0 - all.y0, offset, 1.5);
    EXPECT_NEAR(all.y1 - text.y1, offset, 1.5);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
} // namespace Tarrow
