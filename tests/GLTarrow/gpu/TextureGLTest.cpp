// Textures made from memory, pixel-transfer buffers and nothing: what reaches the GPU, the
// sampling parameters, statistics, and what a draw with the texture puts on screen.
#include <GLTarrow/gpu/Texture.h>

#include <GLTarrow/gpu/GLCaps.h>
#include <Tarrow/image/CPUPixelTransferBuffer.h>

#include <ThrowingFailureHook.h>

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace Tarrow {
namespace {

// Reads one level of the texture back as tightly packed unsigned bytes. The query target defaults
// to the texture's own target, but a cube face target can be passed instead; binding always uses
// the texture's target because faces are bound through GL_TEXTURE_CUBE_MAP. Bytes per texel come
// from the read format: GL_RGBA gives 4, GL_RGB gives 3 and anything else gives 1, so a 2 x 2
// level read as GL_RGB yields 12 bytes.
std::vector<uint8_t> readBack(const Texture& texture, GLenum format, int level = 0, GLenum target = 0) {
    if (target == 0) {
        target = texture.openGLTextureTarget();
    }
    GLint width = 0;
    GLint height = 0;
    glBindTexture(texture.openGLTextureTarget(), texture.openGLID());
    glGetTexLevelParameteriv(target, level, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(target, level, GL_TEXTURE_HEIGHT, &height);
    const int channels = (format == GL_RGBA) ? 4 : (format == GL_RGB) ? 3 : 1;
    std::vector<uint8_t> bytes(size_t(width) * size_t(height) * size_t(channels));
    // With a pack alignment of 1, rows whose byte width is not a multiple of 4 (a 2-texel GL_RGB
    // row is 6 bytes) are written unpadded. That matches the vector, which is sized without
    // padding. The value is set back to 4, the OpenGL initial value, so later reads in other tests
    // see the usual state.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(target, level, format, GL_UNSIGNED_BYTE, bytes.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Unbinding keeps this helper from leaving the texture bound for whatever the test does next.
    glBindTexture(texture.openGLTextureTarget(), 0);
    return bytes;
}

// Reads one per-level value, such as width, height, internal format, sample count or compressed
// size. As in readBack, a cube face can be named as the target while binding still uses
// GL_TEXTURE_CUBE_MAP.
GLint levelParameter(const Texture& texture, GLenum parameter, int level = 0, GLenum target = 0) {
    if (target == 0) {
        target = texture.openGLTextureTarget();
    }
    // Starts at -1 so that a query which writes nothing cannot pass for a width of 0 or a real
    // enum.
    GLint value = -1;
    glBindTexture(texture.openGLTextureTarget(), texture.openGLID());
    glGetTexLevelParameteriv(target, level, parameter, &value);
    glBindTexture(texture.openGLTextureTarget(), 0);
    return value;
}

// Reads a per-texture parameter (wrap, filters, compare mode, LOD range) rather than a per-level
// one, so no level or face is involved.
GLint textureParameter(const Texture& texture, GLenum parameter) {
    GLint value = -1;
    glBindTexture(texture.openGLTextureTarget(), texture.openGLID());
    glGetTexParameteriv(texture.openGLTextureTarget(), parameter, &value);
    glBindTexture(texture.openGLTextureTarget(), 0);
    return value;
}

// Compares all four channels with a tolerance of 1e-5 and tags any failure with the label so the
// failing statistic is named.
void expectColor(const Color4& actual, const Color4& expected, const char* what) {
    EXPECT_NEAR(actual.r, expected.r, 1e-5f) << what;
    EXPECT_NEAR(actual.g, expected.g, 1e-5f) << what;
    EXPECT_NEAR(actual.b, expected.b, 1e-5f) << what;
    EXPECT_NEAR(actual.a, expected.a, 1e-5f) << what;
}

// True only when all four channels are NaN, which is how the tests expect a texture without
// statistics to report min, max and mean.
bool isNaN(const Color4& c) {
    return std::isnan(c.r) && std::isnan(c.g) && std::isnan(c.b) && std::isnan(c.a);
}

TEST(TextureGLTest, uploadsPixelsAndComputesStatistics) {
    // Two opaque black texels and two opaque white ones in RGBA8. The test still expects opaque()
    // to be false although every alpha byte is 255.
    const uint8_t pixels[] = {0, 0, 0, 255, 255, 255, 255, 255, 0, 0, 0, 255, 255, 255, 255, 255};
    const auto texture = Texture::fromMemory("checker", pixels, ImageFormat::RGBA8(), 2, 2, 1);
    ASSERT_NE(texture, nullptr);
    EXPECT_NE(texture->openGLID(), 0u);
    EXPECT_EQ(texture->name(), "checker");
    EXPECT_EQ(texture->format(), ImageFormat::RGBA8());
    EXPECT_EQ(texture->dimension(), Texture::DIM_2D);
    EXPECT_EQ(texture->width(), 2);
    EXPECT_EQ(texture->height(), 2);
    EXPECT_EQ(texture->depth(), 1);
    EXPECT_EQ(texture->bounds(), Rect2D::xywh(0, 0, 2, 2));
    EXPECT_FALSE(texture->opaque());
    EXPECT_EQ(readBack(*texture, GL_RGBA), std::vector<uint8_t>(pixels, pixels + sizeof(pixels)));
    expectColor(texture->min(), Color4(0, 0, 0, 1), "min");
    expectColor(texture->max(), Color4(1, 1, 1, 1), "max");
    // Each colour channel holds 0, 1, 0, 1, so its mean is 0.5; alpha is 1 in every texel, so its
    // mean stays 1.
    expectColor(texture->mean(), Color4(0.5f, 0.5f, 0.5f, 1), "mean");
    EXPECT_EQ(texture->visualization(), Texture::Visualization::defaults());

    // An RGB8 image's alpha statistics are 1; other formats and Preprocess::none give none.
    const uint8_t rgb[] = {10, 20, 30, 50, 60, 70};
    const auto opaque = Texture::fromMemory("rgb", rgb, ImageFormat::RGB8(), 2, 1, 1);
    // The two texels are (10, 20, 30) and (50, 60, 70): min is the first texel and the mean is
    // (10+50)/2 = 30, (20+60)/2 = 40 and (30+70)/2 = 50, each divided by 255.
    expectColor(opaque->min(), Color4(10 / 255.0f, 20 / 255.0f, 30 / 255.0f, 1), "rgb min");
    expectColor(opaque->mean(), Color4(30 / 255.0f, 40 / 255.0f, 50 / 255.0f, 1), "rgb mean");
    EXPECT_TRUE(opaque->opaque());
    const auto noStatistics = Texture::fromMemory("rgb", rgb, ImageFormat::RGB8(), 2, 1, 1, nullptr, Texture::DIM_2D,
                                                  Texture::Settings::defaults(), Texture::Preprocess::none());
    // Same bytes and format as above, but with Preprocess::none the statistics stay unset and read
    // as NaN.
    EXPECT_TRUE(isNaN(noStatistics->mean()));
    const uint8_t grey[] = {10, 20};
    // An L8 source with default preprocessing still yields NaN statistics.
    EXPECT_TRUE(isNaN(Texture::fromMemory("grey", grey, ImageFormat::L8(), 2, 1, 1)->min()));

    // A cube map's statistics are those of its last face (-Z), each face 2 x 1 with its own values.
    uint8_t faces[6][6];
    // One mip level whose array holds six face pointers, appended in face order.
    Texture::MipsAndFaces cube;
    cube.append(Array<const void*>());
    for (int f = 0; f < 6; ++f) {
        for (int c = 0; c < 3; ++c) {
            // Face f, channel c holds 10f + 40c in its first texel and 4 more in its second. For
            // the last face (f = 5) that gives (50, 90, 130) and (54, 94, 134), mean (52, 92,
            // 132). These are exactly the expected values, so no other face contributes.
            faces[f][c] = uint8_t(10 * f + 40 * c);
            faces[f][3 + c] = uint8_t(10 * f + 40 * c + 4);
        }
        cube[0].append(faces[f]);
    }
    const auto cubeMap = Texture::fromMemory("cube", cube, ImageFormat::RGB8(), 2, 1, 1, nullptr,
                                             Texture::DIM_CUBE_MAP, Texture::Settings::cubeMap());
    expectColor(cubeMap->min(), Color4(50 / 255.0f, 90 / 255.0f, 130 / 255.0f, 1), "cube min");
    expectColor(cubeMap->max(), Color4(54 / 255.0f, 94 / 255.0f, 134 / 255.0f, 1), "cube max");
    expectColor(cubeMap->mean(), Color4(52 / 255.0f, 92 / 255.0f, 132 / 255.0f, 1), "cube mean");
}

TEST(TextureGLTest, modulationAndGammaWorkOnCopies) {
    // One upload: the source format, the modulation colour and gamma put into Preprocess, the
    // caller's bytes, and the bytes expected back from the GPU.
    struct Case {
        const char* what;
        const ImageFormat* format;
        Color4 modulate;
        float gamma;
        std::vector<uint8_t> input;
        std::vector<uint8_t> expected;
    };
    // In the gamma 2 case, 128 gives (128/255)^2 * 255 = 64.25, rounded to 64, and 64 gives 16.06,
    // rounded to 16. In the saturating case, 200 * 2 = 400 is clamped to 255.
    const Case cases[] = {
        {"modulate RGB8", ImageFormat::RGB8(), Color4(0.5f, 0.5f, 0.5f, 1), 1.0f, {200, 100, 0}, {100, 50, 0}},
        // Each channel's factor on its own, the others left at one.
        {"red alone", ImageFormat::RGB8(), Color4(0.5f, 1, 1, 1), 1.0f, {200, 100, 60}, {100, 100, 60}},
        {"green alone", ImageFormat::RGB8(), Color4(1, 0.5f, 1, 1), 1.0f, {200, 100, 60}, {200, 50, 60}},
        {"blue alone", ImageFormat::RGB8(), Color4(1, 1, 0.5f, 1), 1.0f, {200, 100, 60}, {200, 100, 30}},
        // Rounded to the nearest byte: 200 gives 156.86 and 220 gives 189.80.
        {"gamma 2 on L8", ImageFormat::L8(), Color4(1, 1, 1, 1), 2.0f, {128, 255, 0, 64, 200, 220},
         {64, 255, 0, 16, 157, 190}},
        {"alpha modulated in RGBA8", ImageFormat::RGBA8(), Color4(1, 1, 1, 0.5f), 1.0f, {10, 20, 30, 200}, {10, 20, 30, 100}},
        {"saturates", ImageFormat::RGB8(), Color4(2, 2, 2, 1), 1.0f, {100, 200, 255}, {200, 255, 255}},
        // Only 8-bit L8, RGB8 and RGBA8 sources are touched.
        {"other formats untouched", ImageFormat::RG8(), Color4(0.5f, 0.5f, 0.5f, 0.5f), 2.0f, {200, 100}, {200, 100}},
    };
    for (const Case& c : cases) {
        Texture::Preprocess preprocess;
        preprocess.modulate = c.modulate;
        preprocess.gammaAdjust = c.gamma;
        const std::vector<uint8_t> original = c.input;
        // The width comes from byte count divided by bytes per texel, with a height of one. For
        // example, 3 RGB8 bytes give width 1 and 6 L8 bytes give width 6.
        const int width = int(c.input.size()) / (c.format->cpuBitsPerPixel / 8);
        const auto texture = Texture::fromMemory(c.what, c.input.data(), c.format, width, 1, 1, nullptr,
                                                 Texture::DIM_2D, Texture::Settings::buffer(), preprocess);
        // The read format must have as many components as the stored texels so the read returns
        // exactly expected.size() bytes. RG8 has two components, so it is matched by pointer
        // against ImageFormat::RG8() to get GL_RG.
        const GLenum readFormat = (c.format->numComponents == 4) ? GL_RGBA
                                  : (c.format->numComponents == 3) ? GL_RGB
                                  : (c.format == ImageFormat::RG8()) ? GL_RG
                                                                     : GL_RED;
        std::vector<uint8_t> uploaded(c.expected.size());
        glBindTexture(GL_TEXTURE_2D, texture->openGLID());
        // A one-texel RGB8 row is 3 bytes, so without an alignment of 1 the read would pad it to 4
        // and overrun the buffer.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, readFormat, GL_UNSIGNED_BYTE, uploaded.data());
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glBindTexture(GL_TEXTURE_2D, 0);
        EXPECT_EQ(uploaded, c.expected) << c.what;
        // The caller's input must come back unchanged, so modulation and gamma have to work on a
        // copy.
        EXPECT_EQ(c.input, original) << c.what << ": the caller's bytes changed";
    }
}

// A pixel-unpack buffer the caller left bound must not take the upload (the client pointer would be
// read as an offset into it), and is bound again afterwards.
TEST(TextureGLTest, aBoundUnpackBufferNeitherTakesTheUploadNorIsLost) {
    // Drains errors left by earlier tests so that the final check sees only what this test caused.
    while (glGetError() != GL_NO_ERROR) {
    }
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
    // The buffer is filled with 4096 bytes of 7. If the upload read its source from this buffer,
    // the texture would hold 7s instead of the pixel values.
    const std::vector<uint8_t> filler(4096, 7);
    glBufferData(GL_PIXEL_UNPACK_BUFFER, GLsizeiptr(filler.size()), filler.data(), GL_STATIC_DRAW);
    // 3 x 2 RGBA8 is 24 bytes with values 20 + 9i, the largest being 20 + 9*23 = 227, so no byte
    // wraps.
    std::vector<uint8_t> pixels(3 * 2 * 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = uint8_t(20 + 9 * i);
    }
    const auto texture = Texture::fromMemory("unpack", pixels.data(), ImageFormat::RGBA8(), 3, 2, 1, nullptr,
                                             Texture::DIM_2D, Texture::Settings::buffer());
    GLint bound = 0;
    glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &bound);
    EXPECT_EQ(GLuint(bound), buffer) << "the caller's unpack buffer is bound again";
    // The caller's buffer is unbound again before reading the texture back and deleting the
    // buffer.
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    std::vector<uint8_t> uploaded(pixels.size());
    glBindTexture(GL_TEXTURE_2D, texture->openGLID());
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, uploaded.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(uploaded, pixels);
    glDeleteBuffers(1, &buffer);
    // This single error check covers the buffer setup, the upload and the read-back.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(TextureGLTest, automaticFormatAndItsOverrides) {
    // 64 zero bytes are enough for every source here: 4 x 4 RGBA8 is 64 bytes, RGB8 is 48 and DXT5
    // is a single 16-byte block.
    const uint8_t pixels[64] = {};
    struct Case {
        const char* what;
        const ImageFormat* source;
        const ImageFormat* desired;
        bool preferSRGB;
        const ImageFormat* stored;
    };
    // A null desired format means automatic. preferSRGB turns RGB8 into SRGB8 and RGBA8 into
    // SRGBA8 only in that case, an explicit format overrides the preference, and compressed data
    // keeps its own format even when RGBA8 is asked for.
    const Case cases[] = {
        {"auto keeps RGB8", ImageFormat::RGB8(), nullptr, false, ImageFormat::RGB8()},
        {"auto sRGB of RGB8", ImageFormat::RGB8(), nullptr, true, ImageFormat::SRGB8()},
        {"auto sRGB of RGBA8", ImageFormat::RGBA8(), nullptr, true, ImageFormat::SRGBA8()},
        {"explicit format wins over the preference", ImageFormat::RGBA8(), ImageFormat::RGBA16F(), true,
         ImageFormat::RGBA16F()},
        {"compressed data is stored as itself", ImageFormat::RGBA_DXT5(), ImageFormat::RGBA8(), false,
         ImageFormat::RGBA_DXT5()},
    };
    for (const Case& c : cases) {
        const auto texture = Texture::fromMemory(c.what, pixels, c.source, 4, 4, 1, c.desired, Texture::DIM_2D,
                                                 Texture::Settings::buffer(), Texture::Preprocess::none(), c.preferSRGB);
        EXPECT_EQ(texture->format(), c.stored) << c.what;
        // The driver's internal format is checked only when it can hold DXT5; otherwise only the
        // format the Texture records is compared.
        if (c.stored != ImageFormat::RGBA_DXT5() || GLCaps::supports_GL_EXT_texture_compression_s3tc()) {
            EXPECT_EQ(GLenum(levelParameter(*texture, GL_TEXTURE_INTERNAL_FORMAT)), c.stored->openGLFormat) << c.what;
        }
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A compressed image takes whole 4 x 4 blocks: partial blocks at the edges count as full ones.
TEST(TextureGLTest, compressedImagesOfPartialBlocksUploadEveryBlock) {
    if (!GLCaps::supports_GL_EXT_texture_compression_s3tc()) {
        GTEST_SKIP() << "the driver has no S3TC";
    }
    // Four 16-byte DXT5 blocks, the most any case below needs.
    const uint8_t blocks[4 * 16] = {};
    struct Case {
        int width;
        int height;
        GLint bytes;
    };
    // Blocks are counted by rounding each side up to a multiple of 4. 2 x 2 is one block (16
    // bytes), 5 x 3 is 2 x 1 blocks (32 bytes) and 5 x 5 is 2 x 2 blocks (64 bytes).
    for (const Case& c : {Case{2, 2, 16}, Case{5, 3, 32}, Case{5, 5, 64}}) {
        const auto texture = Texture::fromMemory("partial blocks", blocks, ImageFormat::RGBA_DXT5(), c.width, c.height,
                                                 1, nullptr, Texture::DIM_2D, Texture::Settings::buffer());
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.width << " x " << c.height;
        EXPECT_EQ(levelParameter(*texture, GL_TEXTURE_WIDTH), c.width);
        EXPECT_EQ(levelParameter(*texture, GL_TEXTURE_COMPRESSED_IMAGE_SIZE), c.bytes) << c.width << " x " << c.height;
    }
}

TEST(TextureGLTest, scaledUploadRecordsTheSizeOnTheGPU) {
    // A 100 x 60 image of one colour with scale factor 0.5 goes up as 50 x 30 of the same colour.
    std::vector<uint8_t> pixels(100 * 60 * 3);
    for (size_t i = 0; i < pixels.size(); i += 3) {
        pixels[i] = 40;
        pixels[i + 1] = 120;
        pixels[i + 2] = 220;
    }
    Texture::Preprocess half;
    half.scaleFactor = 0.5f;
    // A scale factor of 0.5 turns 100 x 60 into 50 x 30, and the Texture's own width and height
    // follow the scaled size.
    const auto texture = Texture::fromMemory("half", pixels.data(), ImageFormat::RGB8(), 100, 60, 1, nullptr,
                                             Texture::DIM_2D, Texture::Settings::buffer(), half);
    EXPECT_EQ(levelParameter(*texture, GL_TEXTURE_WIDTH), 50);
    EXPECT_EQ(levelParameter(*texture, GL_TEXTURE_HEIGHT), 30);
    EXPECT_EQ(texture->width(), 50);
    EXPECT_EQ(texture->height(), 30);
    const std::vector<uint8_t> uploaded = readBack(*texture, GL_RGB);
    ASSERT_EQ(uploaded.size(), size_t(50 * 30 * 3));
    // ASSERT stops at the first wrong texel instead of reporting up to 1500 failures.
    for (size_t i = 0; i < uploaded.size(); i += 3) {
        ASSERT_EQ(uploaded[i], 40) << i;
        ASSERT_EQ(uploaded[i + 1], 120) << i;
        ASSERT_EQ(uploaded[i + 2], 220) << i;
    }

    // Rectangle textures are never scaled.
    const auto rectangle = Texture::fromMemory("rect", pixels.data(), ImageFormat::RGB8(), 100, 60, 1, nullptr,
                                               Texture::DIM_2D_RECT, Texture::Settings::buffer(), half);
    EXPECT_EQ(levelParameter(*rectangle, GL_TEXTURE_WIDTH), 100);
    EXPECT_EQ(rectangle->width(), 100);
}

TEST(TextureGLTest, settingsBecomeTextureParameters) {
    const uint8_t pixels[16] = {};
    // Each case pairs a Settings value with the GL wrap, filter and compare parameters it is
    // expected to produce.
    struct Case {
        const char* what;
        Texture::Settings settings;
        GLint wrap;
        GLint magnification;
        GLint minification;
        GLint compareMode;
        GLint compareFunction;
    };
    // Variants are copied from presets and changed in one field, so each case differs from its
    // preset by that field alone.
    Texture::Settings ignoreWrap = Texture::Settings::buffer();
    ignoreWrap.wrapMode = WrapMode::IGNORE;
    Texture::Settings greaterShadow = Texture::Settings::shadow();
    greaterShadow.depthReadMode = Texture::DEPTH_GEQUAL;
    // The compare function starts as GL_LEQUAL; only a comparing mode sets it.
    const Case cases[] = {
        {"defaults", Texture::Settings::defaults(), GL_REPEAT, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_NONE, GL_LEQUAL},
        {"buffer", Texture::Settings::buffer(), GL_CLAMP_TO_EDGE, GL_NEAREST, GL_NEAREST, GL_NONE, GL_LEQUAL},
        {"cube map", Texture::Settings::cubeMap(), GL_CLAMP_TO_EDGE, GL_LINEAR, GL_LINEAR_MIPMAP_NEAREST, GL_NONE,
         GL_LEQUAL},
        {"shadow", Texture::Settings::shadow(), GL_CLAMP_TO_BORDER, GL_LINEAR, GL_LINEAR, GL_COMPARE_R_TO_TEXTURE,
         GL_LEQUAL},
        {"shadow, greater", greaterShadow, GL_CLAMP_TO_BORDER, GL_LINEAR, GL_LINEAR, GL_COMPARE_R_TO_TEXTURE,
         GL_GEQUAL},
        // IGNORE leaves the driver's initial wrap.
        {"ignore", ignoreWrap, GL_REPEAT, GL_NEAREST, GL_NEAREST, GL_NONE, GL_LEQUAL},
    };
    for (const Case& c : cases) {
        const auto texture = Texture::fromMemory(c.what, pixels, ImageFormat::RGBA8(), 2, 2, 1, nullptr,
                                                 Texture::DIM_2D, c.settings);
        // All three directions: a 2D texture keeps R too, and a 3D texture sampled with it needs it.
        for (const GLenum direction : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R}) {
            EXPECT_EQ(textureParameter(*texture, direction), c.wrap) << c.what << ", direction " << direction;
        }
        EXPECT_EQ(textureParameter(*texture, GL_TEXTURE_MAG_FILTER), c.magnification) << c.what;
        EXPECT_EQ(textureParameter(*texture, GL_TEXTURE_MIN_FILTER), c.minification) << c.what;
        EXPECT_EQ(textureParameter(*texture, GL_TEXTURE_COMPARE_MODE), c.compareMode) << c.what;
        EXPECT_EQ(textureParameter(*texture, GL_TEXTURE_COMPARE_FUNC), c.compareFunction) << c.what;
        // The Texture keeps the Settings it was given, compared with Settings' operator==.
        EXPECT_TRUE(texture->settings() == c.settings) << c.what;
    }

    // A mip-mapped texture's level range: the coarsest and the finest level each where it belongs.
    if (GLCaps::supports("GL_EXT_texture_lod") || GLCaps::supports("GL_SGIS_texture_lod")) {
        Texture::Settings range = Texture::Settings::defaults();
        range.minMipMap = 2;
        range.maxMipMap = 5;
        const auto ranged = Texture::fromMemory("range", pixels, ImageFormat::RGBA8(), 4, 1, 1, nullptr,
                                                Texture::DIM_2D, range);
        EXPECT_EQ(textureParameter(*ranged, GL_TEXTURE_MIN_LOD), 2);
        EXPECT_EQ(textureParameter(*ranged, GL_TEXTURE_MAX_LOD), 5);
    }

    // Mip-mapped textures ask for anisotropy 4 and keep asking; llvmpipe, whose anisotropic filter
    // has no bound, is given 1.
    ASSERT_EQ(Texture::Settings::defaults().maxAnisotropy, 4.0f);
    const auto filtered = Texture::fromMemory("filtered", pixels, ImageFormat::RGBA8(), 2, 2, 1);
    EXPECT_EQ(filtered->settings().maxAnisotropy, 4.0f);
    GLfloat anisotropy = 0.0f;
    glBindTexture(GL_TEXTURE_2D, filtered->openGLID());
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, &anisotropy);
    glBindTexture(GL_TEXTURE_2D, 0);
    // The renderer name is attached to a failure so it can be told which driver gave another
    // value.
    EXPECT_EQ(anisotropy, 1.0f) << GLCaps::renderer();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(TextureGLTest, trilinearGeneratesMipMapsWhateverAutoMipMapSays) {
    // Skipped when the driver lacks GL_SGIS_generate_mipmap or GLCaps reports a generation or
    // read-back bug, since level sizes could not be trusted then.
    if (!GLCaps::supports_GL_SGIS_generate_mipmap() || GLCaps::mipMapGenerationBug() || GLCaps::mipMapReadbackBug()) {
        GTEST_SKIP() << "the driver generates no mip maps automatically";
    }
    const uint8_t pixels[8 * 8 * 4] = {};
    Texture::Settings trilinear;
    // autoMipMap is off in both settings, so any mip levels must come from the mip-mapped
    // interpolate mode alone; bilinear differs from it only in the interpolate mode.
    trilinear.autoMipMap = false;
    Texture::Settings bilinear = trilinear;
    bilinear.interpolateMode = Texture::BILINEAR_MIPMAP;
    const auto a = Texture::fromMemory("a", pixels, ImageFormat::RGBA8(), 8, 8, 1, nullptr, Texture::DIM_2D, trilinear);
    const auto b = Texture::fromMemory("b", pixels, ImageFormat::RGBA8(), 8, 8, 1, nullptr, Texture::DIM_2D, bilinear);
    EXPECT_EQ(textureParameter(*a, GL_GENERATE_MIPMAP), GL_TRUE);
    // A one-level upload of a mip-mapped mode always gets its chain, so sampling never meets
    // missing levels.
    EXPECT_EQ(levelParameter(*a, GL_TEXTURE_WIDTH, 3), 1);
    // An 8 x 8 chain halves to 4, 2 and 1, so level 1 is 4 wide and level 3 is 1 wide.
    EXPECT_EQ(levelParameter(*b, GL_TEXTURE_WIDTH, 1), 4);
    EXPECT_EQ(levelParameter(*b, GL_TEXTURE_WIDTH, 3), 1);
}

TEST(TextureGLTest, mipLevelsAndCubeFacesGoWhereTheyBelong) {
    // Three given levels of a 4 x 2 texture: level 1 is 2 x 1, level 2 stays one row high.
    const uint8_t level0[4 * 2] = {1, 2, 3, 4, 5, 6, 7, 8};
    const uint8_t level1[2] = {90, 91};
    const uint8_t level2[1] = {77};
    Texture::MipsAndFaces levels;
    // Each level array holds a single pointer because a 2D texture has one face.
    levels.append(Array<const void*>(static_cast<const void*>(level0)));
    levels.append(Array<const void*>(static_cast<const void*>(level1)));
    levels.append(Array<const void*>(static_cast<const void*>(level2)));
    const auto mipped = Texture::fromMemory("mips", levels, ImageFormat::R8(), 4, 2, 1, nullptr, Texture::DIM_2D,
                                            Texture::Settings::buffer());
    // Level 1 is 2 x 1, so reading it as GL_RED gives exactly its two bytes.
    EXPECT_EQ(readBack(*mipped, GL_RED, 1), std::vector<uint8_t>({90, 91}));
    EXPECT_EQ(levelParameter(*mipped, GL_TEXTURE_HEIGHT, 2), 1);
    EXPECT_EQ(readBack(*mipped, GL_RED, 2), std::vector<uint8_t>({77}));

    // Taller than wide, so each level's height halves from its own height: level 1 of 2 x 8 is 1 x 4.
    const uint8_t tall0[2 * 8] = {};
    const uint8_t tall1[1 * 4] = {11, 12, 13, 14};
    Texture::MipsAndFaces tallLevels;
    tallLevels.append(Array<const void*>(static_cast<const void*>(tall0)));
    tallLevels.append(Array<const void*>(static_cast<const void*>(tall1)));
    const auto tall = Texture::fromMemory("tall", tallLevels, ImageFormat::R8(), 2, 8, 1, nullptr, Texture::DIM_2D,
                                          Texture::Settings::buffer());
    // 8 halved is 4 while the width 2 halves to 1, which shows each dimension is halved on its
    // own.
    EXPECT_EQ(levelParameter(*tall, GL_TEXTURE_HEIGHT, 1), 4);
    EXPECT_EQ(readBack(*tall, GL_RED, 1), std::vector<uint8_t>({11, 12, 13, 14}));

    // Six faces of a cube map, one value each, in the order +X, -X, +Y, -Y, +Z, -Z.
    uint8_t faces[6][4];
    Texture::MipsAndFaces cube;
    cube.append(Array<const void*>());
    for (int f = 0; f < 6; ++f) {
        // Face f is filled with 10(f + 1), that is 10 through 60, so a face landing on the wrong
        // target shows up at once.
        std::memset(faces[f], 10 * (f + 1), sizeof(faces[f]));
        cube[0].append(faces[f]);
    }
    const auto cubeMap = Texture::fromMemory("cube", cube, ImageFormat::L8(), 2, 2, 1, nullptr, Texture::DIM_CUBE_MAP,
                                             Texture::Settings::cubeMap());
    for (int f = 0; f < 6; ++f) {
        // The six face targets are consecutive enums starting at GL_TEXTURE_CUBE_MAP_POSITIVE_X,
        // so adding f walks +X, -X, +Y, -Y, +Z, -Z.
        const auto face = readBack(*cubeMap, GL_RED, 0, GL_TEXTURE_CUBE_MAP_POSITIVE_X + f);
        EXPECT_EQ(face, std::vector<uint8_t>(4, uint8_t(10 * (f + 1)))) << "face " << f;
    }

    // One image is no cube map: GL_TEXTURE_CUBE_MAP itself takes no upload.
    const auto single = Texture::fromMemory("single", faces[0], ImageFormat::L8(), 2, 2, 1, nullptr,
                                            Texture::DIM_CUBE_MAP, Texture::Settings::cubeMap());
    // A width of 0 at +X means no face image was allocated. The error check that follows shows the
    // single image was not passed to GL_TEXTURE_CUBE_MAP itself.
    EXPECT_EQ(levelParameter(*single, GL_TEXTURE_WIDTH, 0, GL_TEXTURE_CUBE_MAP_POSITIVE_X), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(TextureGLTest, emptyTexturesForRenderTargets) {
    const auto depth = Texture::createEmpty("depth", 16, 8, ImageFormat::DEPTH24(), Texture::DIM_2D,
                                            Texture::Settings::buffer());
    EXPECT_EQ(depth->format(), ImageFormat::DEPTH24());
    EXPECT_EQ(depth->visualization(), Texture::Visualization::depthBuffer());
    // An empty texture has no pixels to measure, so all three statistics are NaN.
    EXPECT_TRUE(isNaN(depth->min()) && isNaN(depth->max()) && isNaN(depth->mean()));
    // DEPTH24 has to give a 24-bit depth level on the GPU.
    EXPECT_EQ(levelParameter(*depth, GL_TEXTURE_DEPTH_SIZE), 24);

    // With default settings even an empty texture gets a full mip chain: 8, 4, 2, 1 puts a 1-texel
    // level at index 3.
    const auto mipped = Texture::createEmpty("mipped", 8, 8, ImageFormat::RGBA8());
    EXPECT_EQ(mipped->visualization(), Texture::Visualization::defaults());
    EXPECT_EQ(levelParameter(*mipped, GL_TEXTURE_WIDTH, 3), 1);

    const auto cube = Texture::createEmpty("cube", 4, 4, ImageFormat::RGBA8(), Texture::DIM_CUBE_MAP,
                                           Texture::Settings::buffer());
    EXPECT_EQ(cube->openGLTextureTarget(), GLenum(GL_TEXTURE_CUBE_MAP));
    for (int f = 0; f < 6; ++f) {
        EXPECT_EQ(levelParameter(*cube, GL_TEXTURE_WIDTH, 0, GL_TEXTURE_CUBE_MAP_POSITIVE_X + f), 4) << f;
    }

    // GL_MAX_SAMPLES limits the sample counts the driver can give; counts above it are skipped
    // rather than failed.
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    // Two samples are already a multisample texture; the driver may give more than asked.
    for (const int samples : {2, 4}) {
        if (maxSamples < samples) {
            continue;
        }
        Texture::Settings multisampled = Texture::Settings::defaults();
        multisampled.numSamples = samples;
        const auto target = Texture::createEmpty("msaa", 8, 6, ImageFormat::RGBA8(), Texture::DIM_2D, multisampled);
        EXPECT_EQ(target->openGLTextureTarget(), GLenum(GL_TEXTURE_2D_MULTISAMPLE)) << samples;
        // At least the requested count is enough, because the driver may round up.
        EXPECT_GE(levelParameter(*target, GL_TEXTURE_SAMPLES), samples);
        EXPECT_EQ(levelParameter(*target, GL_TEXTURE_WIDTH), 8);
        EXPECT_EQ(levelParameter(*target, GL_TEXTURE_HEIGHT), 6);
        EXPECT_EQ(target->width(), 8);
        EXPECT_EQ(target->height(), 6);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Rectangle textures have one level and no repeat; OpenGL refuses to build levels of stencil
// and integer formats. Default (trilinear, tiled) settings must still leave OpenGL without an error.
TEST(TextureGLTest, oneLevelTargetsAndStencilFormatsTakeOnlySettingsTheyAccept) {
    // Drains earlier errors so each check below blames only the call just before it.
    while (glGetError() != GL_NO_ERROR) {
    }
    // Default settings ask for trilinear filtering and repeat, but the rectangle is expected to
    // get clamp-to-edge and GL_LINEAR filters, without any GL error.
    const auto rectangle = Texture::createEmpty("rectangle", 6, 4, ImageFormat::RGBA8(), Texture::DIM_2D_RECT);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "rectangle";
    EXPECT_EQ(textureParameter(*rectangle, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(textureParameter(*rectangle, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(textureParameter(*rectangle, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    Texture::Settings nearest;
    // NEAREST_MIPMAP on a rectangle texture is expected to reach OpenGL as plain GL_NEAREST.
    nearest.interpolateMode = Texture::NEAREST_MIPMAP;
    const uint8_t pixels[6 * 4 * 4] = {};
    const auto nearestRectangle = Texture::fromMemory("nearest rectangle", pixels, ImageFormat::RGBA8(), 6, 4, 1,
                                                      nullptr, Texture::DIM_2D_RECT, nearest);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "nearest rectangle";
    EXPECT_EQ(textureParameter(*nearestRectangle, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    // The settings are kept as asked: only what OpenGL is given differs.
    EXPECT_TRUE(nearestRectangle->settings() == nearest);
    // An explicit request for mip maps on a rectangle texture must not raise a GL error either.
    rectangle->generateMipMaps();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "rectangle mip maps";

    const auto depthStencil = Texture::createEmpty("depth and stencil", 8, 8, ImageFormat::DEPTH24_STENCIL8());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "depth and stencil";
    // A stencil size of 8 confirms the packed depth-and-stencil format was stored.
    EXPECT_EQ(levelParameter(*depthStencil, GL_TEXTURE_STENCIL_SIZE), 8);
    depthStencil->generateMipMaps();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "depth-and-stencil mip maps";

    // Nor can it build levels of integer texels.
    const auto integer = Texture::createEmpty("integer", 8, 8, ImageFormat::R32UI());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "integer";

    // A depth format without stencil still gets its levels.
    const auto depth = Texture::createEmpty("depth", 8, 8, ImageFormat::DEPTH24());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << "depth";
    // DEPTH24 with default settings gets a full chain: an 8-wide base is 1 wide at level 3.
    EXPECT_EQ(levelParameter(*depth, GL_TEXTURE_WIDTH, 3), 1);
}

TEST(TextureGLTest, pixelTransferBufferIsTheSourceAndStaysUnmapped) {
    // A 3 x 1 RGB8 CPU buffer holds 9 bytes, exactly the size of the pixels array.
    auto buffer = CPUPixelTransferBuffer::create(3, 1, ImageFormat::RGB8());
    const uint8_t pixels[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    buffer->setData(pixels);
    const auto texture = Texture::fromPixelTransferBuffer("from buffer", buffer, nullptr, Texture::DIM_2D,
                                                          Texture::Settings::buffer());
    EXPECT_EQ(texture->format(), ImageFormat::RGB8());
    EXPECT_EQ(texture->width(), 3);
    EXPECT_EQ(readBack(*texture, GL_RGB), std::vector<uint8_t>(pixels, pixels + 9));
    // After the texture has read from the buffer, no mapping of it may remain.
    EXPECT_EQ(buffer->mappedPointer(), nullptr);

    // Padded rows would be read at the wrong offsets.
    auto padded = CPUPixelTransferBuffer::create(3, 2, ImageFormat::RGB8(), MemoryManager::create(), 1, 4);
    // With this hook in scope, a failing check surfaces as a TarrowTest::FailedCheck exception,
    // which EXPECT_THROW and the catch blocks here can observe.
    TarrowTest::ThrowingFailureHook hook;
    EXPECT_THROW(Texture::fromPixelTransferBuffer("padded", padded), TarrowTest::FailedCheck);
}

TEST(TextureGLTest, interpolateModesOutsideTheTableFailTheirCheck) {
    TarrowTest::ThrowingFailureHook hook;
    // hasMipMaps is expected false for BILINEAR_NO_MIPMAP and true for NEAREST_MIPMAP.
    EXPECT_FALSE(Texture::hasMipMaps(Texture::BILINEAR_NO_MIPMAP));
    EXPECT_TRUE(Texture::hasMipMaps(Texture::NEAREST_MIPMAP));
    try {
        // The value 7 is cast into InterpolateMode; the check it trips must carry exactly the
        // message compared below.
        Texture::hasMipMaps(Texture::InterpolateMode(7));
        ADD_FAILURE() << "mode 7 accepted";
    } catch (const TarrowTest::FailedCheck& check) {
        EXPECT_EQ(check.message, "Illegal interpolate mode");
    }
}

TEST(TextureGLTest, registryListsLiveTexturesAndForgetsDeadOnes) {
    const uint8_t pixel[4] = {};
    const auto first = Texture::fromMemory("first", pixel, ImageFormat::RGBA8(), 1, 1, 1);
    const auto second = Texture::fromMemory("second", pixel, ImageFormat::RGBA8(), 1, 1, 1);
    // The shared_ptr is a temporary destroyed at the end of this statement, so only an expired
    // weak_ptr is left and the registry must not list that texture.
    std::weak_ptr<Texture> dead = Texture::fromMemory("dead", pixel, ImageFormat::RGBA8(), 1, 1, 1);
    ASSERT_TRUE(dead.expired());

    Array<std::weak_ptr<Texture>> listed;
    // A placeholder at index 0 shows whether allTextures appends to the array or replaces its
    // contents.
    listed.append(std::weak_ptr<Texture>());
    Texture::allTextures(listed);
    int firstCount = 0;
    int secondCount = 0;
    // Starts at 1 to skip the placeholder. Other live textures may be listed too, so only first
    // and second are counted.
    for (int i = 1; i < listed.size(); ++i) {
        const auto texture = listed[i].lock();
        ASSERT_NE(texture, nullptr) << "an expired texture was listed";
        // Each of the two textures has to appear exactly once; a duplicate entry would make its
        // count 2.
        firstCount += (texture == first);
        secondCount += (texture == second);
    }
    EXPECT_EQ(firstCount, 1);
    EXPECT_EQ(secondCount, 1);
    EXPECT_TRUE(listed[0].expired()) << "the array was not appended to";
}

// Draws the texture over the whole hidden window with the fixed-function pipeline and reads the
// back buffer: what sampling the texture really produces.
std::vector<uint8_t> drawFullScreen(const Texture& texture) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // With identity matrices and a 2 x 2 viewport, the quad covers four pixels, so each texel of a
    // 2 x 2 texture maps to exactly one pixel.
    glViewport(0, 0, 2, 2);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glEnable(GL_TEXTURE_2D);
    // With GL_REPLACE the fragment colour is the texel itself, unaffected by any current vertex
    // colour.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBindTexture(GL_TEXTURE_2D, texture.openGLID());
    // The quad spans clip space from -1 to 1 with texture coordinates from 0 to 1, so texture row
    // 0 lands at the bottom row, which glReadPixels returns first.
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
    std::vector<uint8_t> pixels(2 * 2 * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    // The back buffer is read directly without a swap, so nothing needs to be presented on the
    // hidden window.
    glReadPixels(0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    // Pack alignment is client state, which glPushAttrib does not save, so it is restored by hand
    // after the pop.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return pixels;
}

TEST(TextureGLTest, drawingSamplesTheTextureAndDecodesSRGB) {
    // A 2 x 2 texture over a 2 x 2 viewport: each texel lands on one pixel, row 0 at the bottom.
    const uint8_t pixels[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 128, 128, 128};
    const auto linear = Texture::fromMemory("linear", pixels, ImageFormat::RGB8(), 2, 2, 1, nullptr, Texture::DIM_2D,
                                            Texture::Settings::buffer());
    const std::vector<uint8_t> drawn = drawFullScreen(*linear);
    // The drawn image has 4 bytes per pixel (RGBA) while the source has 3, hence the two strides.
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(drawn[size_t(p) * 4 + 0], pixels[p * 3 + 0]) << p;
        EXPECT_EQ(drawn[size_t(p) * 4 + 1], pixels[p * 3 + 1]) << p;
        EXPECT_EQ(drawn[size_t(p) * 4 + 2], pixels[p * 3 + 2]) << p;
    }

    // The same bytes stored as sRGB read back linear: 128 decodes to 0.2158, written as 55.
    const auto srgb = Texture::fromMemory("srgb", pixels, ImageFormat::RGB8(), 2, 2, 1, nullptr, Texture::DIM_2D,
                                          Texture::Settings::buffer(), Texture::Preprocess::defaults(), true);
    ASSERT_EQ(srgb->format(), ImageFormat::SRGB8());
    const std::vector<uint8_t> decoded = drawFullScreen(*srgb);
    // Pixel 0 is the red texel: 255 decodes to 1.0 and is written as 255. Bytes 12 and 13 are the
    // red and green of pixel 3, the grey texel.
    EXPECT_EQ(decoded[0], 255);
    EXPECT_NEAR(decoded[12], 55, 1);
    EXPECT_NEAR(decoded[13], 55, 1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
} // namespace Tarrow
