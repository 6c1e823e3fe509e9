// Operations on existing textures: resizing, updating, depth comparison, mip-map generation and
// the built-in textures.
#include <GLTarrow/gpu/Texture.h>

#include <GLTarrow/gpu/GLCaps.h>
#include <GLTarrow/gpu/GLPixelTransferBuffer.h>
#include <Tarrow/image/CPUPixelTransferBuffer.h>

#include <ThrowingFailureHook.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace Tarrow {
namespace {

// Copies one face of the texture into a vector sized by the buffer that toPixelTransferBuffer
// returns. The first two arguments, nullptr and 0, are passed to it unchanged.
std::vector<uint8_t> bytesOf(const Texture& texture, int cubeFace = 0) {
    const auto buffer = texture.toPixelTransferBuffer(nullptr, 0, cubeFace);
    std::vector<uint8_t> bytes(buffer->size());
    buffer->getData(bytes.data());
    return bytes;
}

// Reads a per-texture parameter by binding the texture to its own target and then unbinding it.
GLint parameter(const Texture& texture, GLenum name) {
    GLint value = -1;
    glBindTexture(texture.openGLTextureTarget(), texture.openGLID());
    glGetTexParameteriv(texture.openGLTextureTarget(), name, &value);
    glBindTexture(texture.openGLTextureTarget(), 0);
    return value;
}

TEST(TextureOperationsGLTest, resizeReallocatesLevelZeroAndForgetsStatistics) {
    const uint8_t pixels[2 * 2 * 3] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    const auto texture = Texture::fromMemory("resized", pixels, ImageFormat::RGB8(), 2, 2, 1);
    // The mean is kept so it can be checked that a resize to the same size leaves both statistics
    // and contents unchanged.
    const Color4 mean = texture->mean();
    texture->resize(2, 2);
    EXPECT_EQ(texture->mean(), mean);
    EXPECT_EQ(bytesOf(*texture), std::vector<uint8_t>(pixels, pixels + 12));

    // A new size reallocates level 0 at 5 x 3, keeps the format and drops the statistics, so the
    // mean reads NaN.
    texture->resize(5, 3);
    EXPECT_EQ(texture->width(), 5);
    EXPECT_EQ(texture->height(), 3);
    EXPECT_TRUE(std::isnan(texture->mean().r));
    GLint width = 0;
    glBindTexture(GL_TEXTURE_2D, texture->openGLID());
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(width, 5);
    EXPECT_EQ(texture->format(), ImageFormat::RGB8());

    // Depth-and-stencil storage is only accepted with its own packed pixel type.
    const auto depthStencil = Texture::createEmpty("depth and stencil", 4, 4, ImageFormat::DEPTH24_STENCIL8(),
                                                   Texture::DIM_2D, Texture::Settings::buffer());
    // The depth-and-stencil texture is resized to 6 x 2 and then checked for the new size and for
    // no GL error.
    depthStencil->resize(6, 2);
    GLint height = 0;
    glBindTexture(GL_TEXTURE_2D, depthStencil->openGLID());
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(width, 6);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    const auto cube = Texture::createEmpty("cube", 4, 4, ImageFormat::RGBA8(), Texture::DIM_CUBE_MAP,
                                           Texture::Settings::buffer());
    // With the hook in scope, resizing a cube map raises FailedCheck with the exact message
    // compared below.
    TarrowTest::ThrowingFailureHook hook;
    try {
        cube->resize(8, 8);
        ADD_FAILURE() << "a cube map was resized";
    } catch (const TarrowTest::FailedCheck& check) {
        EXPECT_EQ(check.message, "Cannot resize cube map textures");
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(TextureOperationsGLTest, updateTakesCPUAndGPUBuffersWithTheirRowPadding) {
    const auto texture = Texture::createEmpty("target", 3, 2, ImageFormat::RGB8(), Texture::DIM_2D,
                                              Texture::Settings::buffer());
    std::vector<uint8_t> pixels(3 * 2 * 3);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = uint8_t(i + 1);
    }

    // Rows of 9 bytes padded to 12 in the buffer arrive packed in the texture.
    auto padded = CPUPixelTransferBuffer::create(3, 2, ImageFormat::RGB8(), MemoryManager::create(), 1, 4);
    // Three RGB8 texels make 9 bytes per row, stored at a 12-byte stride, so each row carries 3
    // bytes of padding.
    ASSERT_EQ(padded->rowStride(), 12u);
    for (int y = 0; y < 2; ++y) {
        // Each 9-byte row is copied to the start of its padded row, leaving the padding bytes out
        // of the image.
        std::memcpy(padded->row(y), &pixels[size_t(y) * 9], 9);
    }
    texture->update(padded);
    EXPECT_EQ(bytesOf(*texture), pixels);
    EXPECT_EQ(padded->mappedPointer(), nullptr);

    // The reversed bytes differ from the first upload, so the read-back proves that the second
    // update took effect.
    std::vector<uint8_t> other(pixels.rbegin(), pixels.rend());
    const auto gpu = GLPixelTransferBuffer::create(3, 2, ImageFormat::RGB8(), other.data());
    texture->update(gpu);
    EXPECT_EQ(bytesOf(*texture), other);
    GLint unpack = -1;
    // After updating from a GPU buffer, no pixel-unpack buffer may be left bound.
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &unpack);
    EXPECT_EQ(unpack, 0);

    const auto cube = Texture::createEmpty("cube", 1, 1, ImageFormat::RGBA8(), Texture::DIM_CUBE_MAP,
                                           Texture::Settings::buffer());
    auto texel = CPUPixelTransferBuffer::create(1, 1, ImageFormat::RGBA8());
    const uint8_t value[4] = {1, 2, 3, 4};
    texel->setData(value);
    // Face 3 is written and then read back through the same face index, so a texel landing on
    // another face would fail.
    cube->update(texel, 0, 3);
    EXPECT_EQ(bytesOf(*cube, 3), std::vector<uint8_t>({1, 2, 3, 4}));

    TarrowTest::ThrowingFailureHook hook;
    try {
        // An RGBA8 source into an RGB8 texture must fail the channel-count check with the exact
        // message compared below.
        texture->update(CPUPixelTransferBuffer::create(3, 2, ImageFormat::RGBA8()));
        ADD_FAILURE() << "four channels went into three";
    } catch (const TarrowTest::FailedCheck& check) {
        EXPECT_EQ(check.message, "Data must have the same number of channels as the texture: this = RGB8  src = RGBA8");
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(TextureOperationsGLTest, depthComparisonAndMipMapGenerationSwitch) {
    const auto depth = Texture::createEmpty("depth", 4, 4, ImageFormat::DEPTH24(), Texture::DIM_2D,
                                            Texture::Settings::buffer());
    // Buffer settings start with depth comparison off.
    EXPECT_EQ(parameter(*depth, GL_TEXTURE_COMPARE_MODE), GL_NONE);
    // DEPTH_GEQUAL has to update both the stored settings and the GL compare mode and function;
    // DEPTH_NORMAL turns the comparison off again.
    depth->setDepthReadMode(Texture::DEPTH_GEQUAL);
    EXPECT_EQ(depth->settings().depthReadMode, Texture::DEPTH_GEQUAL);
    EXPECT_EQ(parameter(*depth, GL_TEXTURE_COMPARE_MODE), GL_COMPARE_R_TO_TEXTURE);
    EXPECT_EQ(parameter(*depth, GL_TEXTURE_COMPARE_FUNC), GL_GEQUAL);
    depth->setDepthReadMode(Texture::DEPTH_NORMAL);
    EXPECT_EQ(parameter(*depth, GL_TEXTURE_COMPARE_MODE), GL_NONE);

    const auto color = Texture::createEmpty("color", 4, 4, ImageFormat::RGBA8());
    color->setAutoMipMap(false);
    EXPECT_FALSE(color->settings().autoMipMap);
    // GL_GENERATE_MIPMAP is checked only on drivers whose automatic generation GLCaps trusts; the
    // stored flag is checked on every driver.
    if (GLCaps::supports_GL_SGIS_generate_mipmap() && !GLCaps::mipMapGenerationBug() && !GLCaps::mipMapReadbackBug()) {
        EXPECT_EQ(parameter(*color, GL_GENERATE_MIPMAP), GL_FALSE);
        color->setAutoMipMap(true);
        EXPECT_EQ(parameter(*color, GL_GENERATE_MIPMAP), GL_TRUE);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(TextureOperationsGLTest, builtInTexturesAreMadeOnceWithTheirStatistics) {
    // Repeated calls must return the same texture, so the built-in is created once.
    const auto& white = Texture::white();
    EXPECT_EQ(Texture::white(), white);
    EXPECT_EQ(white->name(), "<white>");
    EXPECT_EQ(white->format(), ImageFormat::RGB8());
    EXPECT_EQ(white->width(), 4);
    EXPECT_EQ(white->min(), Color4(1, 1, 1, 1));
    EXPECT_EQ(white->mean(), Color4(1, 1, 1, 1));
    // A 4 x 4 RGB8 image of 255s is 48 bytes.
    EXPECT_EQ(bytesOf(*white), std::vector<uint8_t>(4 * 4 * 3, 255));

    const auto& cube = Texture::whiteCube();
    EXPECT_EQ(cube->name(), "White cube");
    EXPECT_EQ(cube->dimension(), Texture::DIM_CUBE_MAP);
    EXPECT_EQ(cube->max(), Color4(1, 1, 1, 1));
    for (int f = 0; f < 6; ++f) {
        // Every one of the six faces is a 4 x 4 RGB8 image of 255s.
        EXPECT_EQ(bytesOf(*cube, f), std::vector<uint8_t>(4 * 4 * 3, 255)) << f;
    }

    const auto& zero = Texture::zero();
    EXPECT_EQ(zero->name(), "Zero");
    EXPECT_EQ(zero->format(), ImageFormat::RGBA8());
    EXPECT_EQ(zero->width(), 8);
    // The zero texture's max is all zeros, including alpha.
    EXPECT_EQ(zero->max(), Color4(0, 0, 0, 0));
    EXPECT_EQ(Texture::zero(), zero);
}

} // namespace
} // namespace Tarrow
