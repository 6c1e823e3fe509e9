// Texture operations that go through a framebuffer or the screen: copying between textures with
// the copy shader, clearing levels and faces, reading single texels, copying a drawn pattern from
// the window.
#include <GLTarrow/gpu/Texture.h>

#include "DeviceOnWindowTest.h"

#include <ThrowingFailureHook.h>

#include <GLTarrow/draw/Draw.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/System.h>
#include <Tarrow/image/CPUPixelTransferBuffer.h>
#include <Tarrow/image/Image.h>
#include <Tarrow/image/PixelTransferBuffer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace Tarrow {
namespace {

using TextureFramebufferGLTest = TarrowTest::DeviceOnWindowTest;

// Reads one mip level (and cube face) as RGBA32F through a pixel transfer buffer, so whatever the
// stored format, each texel is four floats.
std::vector<float> floatsOf(const Texture& texture, int mipLevel, int cubeFace = 0) {
    const auto buffer = texture.toPixelTransferBuffer(ImageFormat::RGBA32F(), mipLevel, cubeFace);
    std::vector<float> values(buffer->size() / sizeof(float));
    buffer->getData(values.data());
    return values;
}

// Stops after three wrong texels, so a wholly wrong image gives three failures rather than one per
// texel; each bad texel reports only its first wrong channel.
void expectEveryTexel(const std::vector<float>& values, const Color4& color, float tolerance, const char* what) {
    ASSERT_FALSE(values.empty()) << what;
    int wrong = 0;
    for (size_t i = 0; i < values.size() && wrong < 3; i += 4) {
        const Color4 texel(values[i], values[i + 1], values[i + 2], values[i + 3]);
        for (int c = 0; c < 4; ++c) {
            if (std::abs(texel[c] - color[c]) > tolerance) {
                ++wrong;
                ADD_FAILURE() << what << ": texel " << i / 4 << " channel " << c << " is " << texel[c] << ", not "
                              << color[c];
                break;
            }
        }
    }
}

/** Less than half a step of an 8-bit channel: the same byte. */
constexpr float byteTolerance = 0.5f / 255.0f;

void expectColorNear(const Color4& actual, const Color4& expected, float tolerance) {
    for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(actual[c], expected[c], tolerance) << "channel " << c;
    }
}

TEST_F(TextureFramebufferGLTest, clearFillsOneLevelWithTheDeviceClearColourAndLeavesTheDeviceAsItWas) {
    struct Case {
        const ImageFormat* format;
        float tolerance;
    };
    const Color4 color(0.25f, 0.5f, 0.75f, 1.0f);
    // RGBA8 is allowed one byte step; the float formats must match exactly, since 0.25, 0.5 and
    // 0.75 are exact in both half and full float.
    for (const Case& c : {Case{ImageFormat::RGBA8(), 1.0f / 255.0f}, Case{ImageFormat::RGBA16F(), 0.0f},
                          Case{ImageFormat::RGBA32F(), 0.0f}}) {
        SCOPED_TRACE(c.format->name());
        // An 8 x 4 texture with a level 1 of 4 x 2; readTexel(7, 3) below reads the last texel of
        // level 0.
        const auto texture = Texture::createEmpty("cleared", 8, 4, c.format);
        device->setColorClearValue(color);
        // Level 0 is cleared through the device passed in; the second call passes none and still
        // takes the red clear colour set just before it.
        texture->clear(0, 0, device.get());
        device->setColorClearValue(Color4(1, 0, 0, 1));
        texture->clear(0, 1);

        expectEveryTexel(floatsOf(*texture, 0), color, c.tolerance, "level 0");
        expectEveryTexel(floatsOf(*texture, 1), Color4(1, 0, 0, 1), c.tolerance, "level 1");
        expectColorNear(texture->readTexel(7, 3), color, c.tolerance);
        // The shared framebuffer keeps no reference between calls.
        EXPECT_EQ(texture.use_count(), 1);
    }
    // After the clears and reads, no framebuffer is left bound, either in the device's render
    // state or in OpenGL.
    EXPECT_EQ(device->renderState().drawFramebuffer, nullptr);
    EXPECT_EQ(device->renderState().readFramebuffer, nullptr);
    GLint bound = -1;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureFramebufferGLTest, clearOfADepthTextureOrACubeFaceTouchesOnlyThatImage) {
    const auto depth = Texture::createEmpty("depth", 4, 4, ImageFormat::DEPTH32F(), Texture::DIM_2D,
                                            Texture::Settings::buffer());
    device->setDepthClearValue(0.25f);
    depth->clear();
    // A depth texel reads back with its depth in all four channels.
    EXPECT_EQ(depth->readTexel(2, 1), Color4(0.25f, 0.25f, 0.25f, 0.25f));

    const auto cube = Texture::createEmpty("cube", 4, 4, ImageFormat::RGBA32F(), Texture::DIM_CUBE_MAP,
                                           Texture::Settings::buffer());
    device->setColorClearValue(Color4(0, 0, 0, 0));
    // Every face is first cleared to transparent black, so any face that turns green later can
    // only have been touched by the clear of face 3.
    for (int face = 0; face < 6; ++face) {
        cube->clear(face, 0);
    }
    device->setColorClearValue(Color4(0, 1, 0, 1));
    cube->clear(3, 0);
    for (int face = 0; face < 6; ++face) {
        SCOPED_TRACE(face);
        expectEveryTexel(floatsOf(*cube, 0, face), (face == 3) ? Color4(0, 1, 0, 1) : Color4(0, 0, 0, 0), 0.0f,
                         "face");
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureFramebufferGLTest, readTexelReadsTheTexelAtBottomUpCoordinates) {
    // 3 x 2 RGB8: row 0 (the first in memory) is OpenGL's bottom row.
    const uint8_t pixels[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 51, 102, 153, 255, 255, 255, 0, 0, 0};
    const auto texture = Texture::fromMemory("pattern", pixels, ImageFormat::RGB8(), 3, 2, 1, ImageFormat::RGB8(),
                                             Texture::DIM_2D, Texture::Settings::buffer());
    struct Case {
        int x, y;
        Color4 expected;
    };
    for (const Case& c : {Case{0, 0, Color4(1, 0, 0, 1)}, Case{1, 0, Color4(0, 1, 0, 1)},
                          Case{2, 0, Color4(0, 0, 1, 1)}, Case{0, 1, Color4(0.2f, 0.4f, 0.6f, 1)},
                          Case{2, 1, Color4(0, 0, 0, 1)}}) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        expectColorNear(texture->readTexel(c.x, c.y), c.expected, 0.5f / 255.0f);
    }
    // readTexel keeps no reference to the texture.
    EXPECT_EQ(texture.use_count(), 1);
}

TEST_F(TextureFramebufferGLTest, copyFromScreenTakesTheRectangleInWindowCoordinatesAndTheNewFormat) {
    device->setColorClearValue(Color4(0, 0, 1, 1));
    // The whole window is cleared blue, the colour expected outside the rectangle.
    device->clear();
    device->push2D();
    // Rows counted from the top: OpenGL rows 44 ... 59 from the bottom of the 64-pixel window.
    Draw::rect2D(Rect2D::xyxy(8, 4, 24, 20), device.get(), Color4(1, 0, 0, 1));
    device->popState();

    const auto texture = Texture::createEmpty("screen copy", 2, 2, ImageFormat::RGB8(), Texture::DIM_2D,
                                              Texture::Settings::buffer());
    // The rectangle covers window columns 4 to 27 and rows 40 to 61 counted from the bottom; the
    // texture is resized to 24 x 22 and takes the new format.
    texture->copyFromScreen(Rect2D::xywh(4, 40, 24, 22), ImageFormat::RGBA8());
    EXPECT_EQ(texture->width(), 24);
    EXPECT_EQ(texture->height(), 22);
    EXPECT_EQ(texture->format(), ImageFormat::RGBA8());

    const auto image = texture->toImage(ImageFormat::RGBA8());
    ASSERT_EQ(image->width(), 24);
    ASSERT_EQ(image->height(), 22);
    int wrong = 0;
    for (int y = 0; y < 22 && wrong < 5; ++y) {
        for (int x = 0; x < 24 && wrong < 5; ++x) {
            // Window column 8 is texture column 4; window row 44 (bottom-up) is texture row 4.
            const bool inside = x >= 4 && x < 20 && y >= 4 && y < 20;
            Color4uint8 color;
            image->get(Vector2int32(x, y), color);
            const Color4uint8 expected = inside ? Color4uint8(255, 0, 0, 255) : Color4uint8(0, 0, 255, 255);
            if (color.r != expected.r || color.g != expected.g || color.b != expected.b) {
                ++wrong;
                ADD_FAILURE() << "texel (" << x << ", " << y << ") is " << int(color.r) << " " << int(color.g) << " "
                              << int(color.b);
            }
        }
    }

    // Window columns 10 to 12 and rows 50 to 51 lie wholly inside the red rectangle, so texel (2,
    // 1), window (12, 51), must be red.
    texture->copyFromScreen(Rect2D::xywh(10, 50, 3, 2));
    EXPECT_EQ(texture->width(), 3);
    EXPECT_EQ(texture->format(), ImageFormat::RGBA8()) << "a null format keeps the texture's";
    expectColorNear(texture->readTexel(2, 1), Color4(1, 0, 0, 1), 0.0f);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

/** The copy shader is found in the program's data files. */
class TextureCopyGLTest : public TarrowTest::DeviceOnWindowTest {
protected:
    // The data directory is set, and the file cache cleared so no earlier lookup is reused, before
    // the base SetUp runs.
    void SetUp() override {
        previousDataDir = System::appDataDir();
        System::setAppDataDir(TARROW_DATA_FILES_DIR "/");
        FileSystem::clearCache();
        DeviceOnWindowTest::SetUp();
    }

    void TearDown() override {
        // The copy shader's program is unbound before the base teardown; the data directory is
        // restored last.
        glUseProgram(0);
        DeviceOnWindowTest::TearDown();
        System::setAppDataDir(previousDataDir);
    }

    /** A 16 x 16 RGBA8 texture whose level 2 (4 x 4) holds texel (x, y) = (16x, 16y, 200, 255). */
    std::shared_ptr<Texture> patternedSource() {
        // 16 x 16 has five levels (16, 8, 4, 2, 1); all are cleared red, and only level 2 is then
        // overwritten with the pattern.
        const auto texture = Texture::createEmpty("source", 16, 16, ImageFormat::RGBA8());
        device->setColorClearValue(Color4(1, 0, 0, 1));
        for (int level = 0; level < 5; ++level) {
            texture->clear(0, level);
        }
        auto pattern = CPUPixelTransferBuffer::create(4, 4, ImageFormat::RGBA8(), MemoryManager::create(), 1, 1);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                const uint8_t texel[4] = {uint8_t(16 * x), uint8_t(16 * y), 200, 255};
                // Row-major offset: texel (x, y) begins at byte (y * 4 + x) * 4.
                std::memcpy(static_cast<uint8_t*>(pattern->buffer()) + (y * 4 + x) * 4, texel, 4);
            }
        }
        texture->update(pattern, 2);
        return texture;
    }

    std::string previousDataDir;
};

TEST_F(TextureCopyGLTest, copiesTheSourceLevelTexelForTexelWithTheShift) {
    const auto source = patternedSource();
    const auto destination = Texture::createEmpty("destination", 32, 32, ImageFormat::RGBA8(), Texture::DIM_2D,
                                                  Texture::Settings::buffer());
    // Copying level 2 into level 0 resizes the destination to that level's 4 x 4.
    Texture::copy(source, destination, 2, 0);
    ASSERT_EQ(destination->width(), 4);
    ASSERT_EQ(destination->height(), 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            expectColorNear(destination->readTexel(x, y), Color4(16 * x / 255.0f, 16 * y / 255.0f, 200 / 255.0f, 1),
                            byteTolerance);
        }
    }

    // A shift of (1, 2) makes destination (x, y) read source (x + 1, y + 2): (0, 0) gets source
    // (1, 2) = (16, 32, 200) and (2, 1) gets (3, 3) = (48, 48, 200).
    Texture::copy(source, destination, 2, 0, Vector2int16(1, 2), 0, device.get(), false);
    expectColorNear(destination->readTexel(0, 0), Color4(16 / 255.0f, 32 / 255.0f, 200 / 255.0f, 1), byteTolerance);
    expectColorNear(destination->readTexel(2, 1), Color4(48 / 255.0f, 48 / 255.0f, 200 / 255.0f, 1), byteTolerance);

    // A level of a wide source gives a copy as wide and as high as that level.
    const auto wide = Texture::createEmpty("wide", 16, 8, ImageFormat::RGBA8());
    device->setColorClearValue(Color4(0, 1, 0, 1));
    wide->clear(0, 1);
    // Level 1 of the 16 x 8 source is 8 x 4 and cleared green, so the destination becomes 8 x 4
    // and all green.
    Texture::copy(wide, destination, 1, 0);
    EXPECT_EQ(destination->width(), 8);
    EXPECT_EQ(destination->height(), 4);
    expectEveryTexel(floatsOf(*destination, 0), Color4(0, 1, 0, 1), 0.0f, "wide level 1");

    // Equal levels take the size of the source's level 0.
    const auto sameLevel = Texture::createEmpty("same level", 2, 2, ImageFormat::RGBA8());
    // With both levels at 1, the destination takes the source's 16 x 16 and its level 1 holds the
    // source's red level 1.
    Texture::copy(source, sameLevel, 1, 1);
    EXPECT_EQ(sameLevel->width(), 16);
    EXPECT_EQ(sameLevel->height(), 16);
    expectEveryTexel(floatsOf(*sameLevel, 1), Color4(1, 0, 0, 1), 0.0f, "level 1");
    // The copies keep no reference to either texture.
    EXPECT_EQ(source.use_count(), 1);
    EXPECT_EQ(destination.use_count(), 1);
    EXPECT_EQ(device->renderState().drawFramebuffer, nullptr);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureCopyGLTest, sRGBSourcesArriveDecodedAndDepthCopiesAsDepth) {
    // Two SRGB8 texels: (0, 128, 255) and a grey of 188.
    const uint8_t stored[] = {0, 128, 255, 188, 188, 188};
    const auto srgb = Texture::fromMemory("srgb", stored, ImageFormat::SRGB8(), 2, 1, 1, ImageFormat::SRGB8(),
                                          Texture::DIM_2D, Texture::Settings::buffer());
    const auto linear = Texture::createEmpty("linear", 1, 1, ImageFormat::RGBA32F(), Texture::DIM_2D,
                                             Texture::Settings::buffer());
    // With default arguments, level 0 is copied into a float texture, which must hold linear
    // values.
    Texture::copy(srgb, linear);
    // The sRGB decoding curve: linear below 0.04045, a 2.4 power above it.
    const auto decode = [](float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
    expectColorNear(linear->readTexel(0, 0), Color4(0, decode(128 / 255.0f), 1, 1), 0.002f);
    expectColorNear(linear->readTexel(1, 0), Color4(decode(188 / 255.0f), decode(188 / 255.0f), decode(188 / 255.0f), 1),
                    0.002f);

    const auto depthSource = Texture::createEmpty("depth source", 4, 4, ImageFormat::DEPTH32F(), Texture::DIM_2D,
                                                  Texture::Settings::buffer());
    device->setDepthClearValue(0.375f);
    depthSource->clear();
    const auto depthDestination = Texture::createEmpty("depth destination", 4, 4, ImageFormat::DEPTH32F(),
                                                       Texture::DIM_2D, Texture::Settings::buffer());
    // Depth is copied as depth, so the cleared 0.375 must reach every texel.
    Texture::copy(depthSource, depthDestination);
    expectColorNear(depthDestination->readTexel(3, 2), Color4(0.375f, 0.375f, 0.375f, 0.375f), 1e-6f);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(TextureCopyGLTest, refusesWhatItCannotCopy) {
    const auto color = Texture::createEmpty("colour", 4, 4, ImageFormat::RGBA8());
    const auto depth = Texture::createEmpty("depth", 4, 4, ImageFormat::DEPTH32F(), Texture::DIM_2D,
                                            Texture::Settings::buffer());
    const auto cube = Texture::createEmpty("cube", 4, 4, ImageFormat::RGBA8(), Texture::DIM_CUBE_MAP,
                                           Texture::Settings::buffer());
    struct Case {
        std::function<void()> copy;
        const char* message;
    };
    // Each refused copy must report exactly this message.
    const Case cases[] = {
        {[&] { Texture::copy(color, nullptr); }, "Both textures sent to Texture::copy must already exist"},
        {[&] { Texture::copy(depth, depth, 1, 0); }, "Texture::copy only defined for mipLevel 0 for depth textures"},
        {[&] { Texture::copy(color, depth); }, "Cannot copy color texture to depth texture or vice-versa"},
        {[&] { Texture::copy(cube, color); }, "Texture::copy only defined for 2D textures"},
        {[&] { Texture::copy(color, color, 2, 1); }, "If miplevels mismatch, dstMipLevel must be 0 in Texture::copy"},
    };
    // While the hook lives, a failed check surfaces here as a FailedCheck carrying its message.
    TarrowTest::ThrowingFailureHook hook;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            c.copy();
            ADD_FAILURE() << "copied";
        } catch (const TarrowTest::FailedCheck& check) {
            EXPECT_EQ(check.message, c.message);
        }
    }
    // The refused copy with color as destination left its 4 x 4 size unchanged.
    EXPECT_EQ(color->width(), 4) << "a refused copy resizes nothing";
}

TEST(TextureFramebufferWithoutDeviceGLTest, clearAndReadTexelNeedADevice) {
    // A plain TEST has no window fixture, so no render device is current.
    ASSERT_EQ(RenderDevice::current(), nullptr);
    const auto texture = Texture::createEmpty("no device", 2, 2, ImageFormat::RGBA8());
    TarrowTest::ThrowingFailureHook hook;
    // Both clear and readTexel must fail their device check instead of running.
    for (const auto& operation : {std::function<void()>([&] { texture->clear(); }),
                                  std::function<void()>([&] { texture->readTexel(0, 0); })}) {
        try {
            operation();
            ADD_FAILURE() << "ran without a device";
        } catch (const TarrowTest::FailedCheck& check) {
            EXPECT_NE(check.message.find("needs a render device"), std::string::npos) << check.message;
        }
    }
    // The failed calls leave no reference to the texture behind.
    EXPECT_EQ(texture.use_count(), 1);
}

} // namespace
} // namespace Tarrow
