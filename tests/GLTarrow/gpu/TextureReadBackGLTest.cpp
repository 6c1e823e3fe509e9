// Reading textures back: formats, sRGB decoding, odd row lengths and the pack state left behind.
#include <GLTarrow/gpu/Texture.h>

#include <Tarrow/image/Image.h>
#include <Tarrow/image/Image3.h>
#include <Tarrow/image/Image4.h>

#include <ThrowingFailureHook.h>

#include <gtest/gtest.h>

#include <vector>

namespace Tarrow {
namespace {

// Copies the buffer's whole contents, sized by size(), so any row padding the readback adds would
// make the vector longer than the source pixels and fail the comparison.
std::vector<uint8_t> bytesOf(const std::shared_ptr<PixelTransferBuffer>& buffer) {
    std::vector<uint8_t> bytes(buffer->size());
    buffer->getData(bytes.data());
    return bytes;
}

TEST(TextureReadBackGLTest, oddRowsReadBackPackedAndThePackStateStays) {
    // In RGB8 a row of width 1, 2, 3 or 5 is 3, 6, 9 or 15 bytes, and none of these is a multiple
    // of 4. With a pack alignment of 4, width 2 would be read as 8-byte rows, so a packed result
    // shows the readback overrides the alignment.
    for (int width : {1, 2, 3, 5}) {
        std::vector<uint8_t> pixels(size_t(width) * 2 * 3);
        for (size_t i = 0; i < pixels.size(); ++i) {
            // The uint8_t cast wraps the values modulo 256. Neighbouring bytes differ by 11, so a
            // shifted or padded byte breaks the comparison.
            pixels[i] = uint8_t(i * 11 + 1);
        }
        const auto texture = Texture::fromMemory("odd", pixels.data(), ImageFormat::RGB8(), width, 2, 1, nullptr,
                                                 Texture::DIM_2D, Texture::Settings::buffer());
        // The alignment is set after the upload, so only the readback sees it; the check below
        // then requires the readback to put the value 4 back.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        const auto buffer = texture->toPixelTransferBuffer();
        EXPECT_EQ(buffer->format(), ImageFormat::RGB8());
        // The width is streamed into the failure message so a failure names the row length that
        // broke.
        EXPECT_EQ(bytesOf(buffer), pixels) << width;
        GLint alignment = 0;
        glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
        EXPECT_EQ(alignment, 4) << width;
    }
    // One error check after the loop covers every width's upload and readback.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(TextureReadBackGLTest, sRGBDecodingReadsTheRequestedMipLevel) {
    // Level 0 is 2x2 SRGB8, so 12 zero bytes; level 1 is 1x1. A zero result would mean level 0 was
    // read instead.
    const uint8_t level0[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const uint8_t level1[] = {188, 10, 50};
    Texture::MipsAndFaces levels;
    levels.append(Array<const void*>({level0}));
    levels.append(Array<const void*>({level1}));
    const auto texture = Texture::fromMemory("srgb levels", levels, ImageFormat::SRGB8(), 2, 2, 1, ImageFormat::SRGB8(),
                                             Texture::DIM_2D, Texture::Settings::defaults());
    // Asking for RGB8 at mip 1 decodes the sRGB bytes 188, 10 and 50 to linear 128, 1 and 8; for
    // example 188 decodes to about 0.503, and 0.503 times 255 is about 128.
    const auto decoded = texture->toPixelTransferBuffer(ImageFormat::RGB8(), 1);
    // Level 1 of a 2-wide texture is 1 wide.
    EXPECT_EQ(decoded->width(), 1);
    EXPECT_EQ(bytesOf(decoded), std::vector<uint8_t>({128, 1, 8}));
}

TEST(TextureReadBackGLTest, sRGBTexelsComeBackStoredOrDecoded) {
    const uint8_t pixels[] = {128, 0, 255, 188, 10, 50};
    const auto texture = Texture::fromMemory("srgb", pixels, ImageFormat::SRGB8(), 2, 1, 1, nullptr, Texture::DIM_2D,
                                             Texture::Settings::buffer());
    // Its own format: the stored bytes under the linear name.
    const auto stored = texture->toPixelTransferBuffer();
    // With no format given, the texel bytes come back unchanged, labelled RGB8 rather than SRGB8.
    EXPECT_EQ(stored->format(), ImageFormat::RGB8());
    EXPECT_EQ(bytesOf(stored), std::vector<uint8_t>(pixels, pixels + 6));

    // A linear format: decoded values.
    const auto decoded = bytesOf(texture->toPixelTransferBuffer(ImageFormat::RGB8()));
    // sRGB 128 decodes to about 0.216, and 0.216 times 255 is about 55. The values 0 and 255 are
    // fixed points of the curve.
    EXPECT_EQ(decoded, std::vector<uint8_t>({55, 0, 255, 128, 1, 8}));
    const auto linear = texture->toImage3();
    // The float image holds decoded linear values: 0.2158605 is the decode of 128/255 and
    // 0.5028865 the decode of 188/255.
    EXPECT_NEAR(linear->get(0, 0).r, 0.2158605f, 1e-4f);
    EXPECT_NEAR(linear->get(1, 0).r, 0.5028865f, 1e-4f);

    // Linear data cannot be read as sRGB without an encoding pass.
    const auto plain = Texture::fromMemory("plain", pixels, ImageFormat::RGB8(), 2, 1, 1);
    // While the hook is in scope, a failed check throws FailedCheck, which EXPECT_THROW can catch.
    TarrowTest::ThrowingFailureHook hook;
    EXPECT_THROW(plain->toPixelTransferBuffer(ImageFormat::SRGB8()), TarrowTest::FailedCheck);
}

TEST(TextureReadBackGLTest, levelsFacesAndFloatImages) {
    // Zero-filled 4x4 RGBA8 data, 64 bytes.
    const uint8_t pixels[4 * 4 * 4] = {};
    Texture::MipsAndFaces faces;
    // One mip level with an empty face list; the loop below appends the six face pointers to it.
    faces.append(Array<const void*>());
    uint8_t face[6][4];
    for (int f = 0; f < 6; ++f) {
        for (int c = 0; c < 4; ++c) {
            // Face f holds f*40 to f*40+3, so face 4 is 160, 161, 162 and 163. That tells one face
            // from another in the readback below.
            face[f][c] = uint8_t(f * 40 + c);
        }
        faces[0].append(face[f]);
    }
    const auto cube = Texture::fromMemory("cube", faces, ImageFormat::RGBA8(), 1, 1, 1, nullptr,
                                          Texture::DIM_CUBE_MAP, Texture::Settings::cubeMap());
    // The arguments nullptr, 0 and 4 ask for the texture's own format, mip level 0 and face index
    // 4.
    EXPECT_EQ(bytesOf(cube->toPixelTransferBuffer(nullptr, 0, 4)), std::vector<uint8_t>({160, 161, 162, 163}));

    const auto mipped = Texture::fromMemory("mipped", pixels, ImageFormat::RGBA8(), 4, 4, 1);
    // Each level halves the size, so 4x4 becomes 2x2 at level 1 and 1x1 at level 2.
    const auto level2 = mipped->toPixelTransferBuffer(nullptr, 2);
    EXPECT_EQ(level2->width(), 1);
    EXPECT_EQ(level2->height(), 1);

    const uint8_t rgba[] = {255, 0, 51, 102};
    // The buffer preset's CLAMP wrap mode is expected to carry over to the Image4.
    Texture::Settings clamped = Texture::Settings::buffer();
    const auto texture = Texture::fromMemory("rgba", rgba, ImageFormat::RGBA8(), 1, 1, 1, nullptr, Texture::DIM_2D, clamped);
    const auto image4 = texture->toImage4();
    EXPECT_EQ(image4->wrapMode(), WrapMode::CLAMP);
    const Color4 texel = image4->get(0, 0);
    // The normalized bytes read back as 255/255 = 1, 0/255 = 0, 51/255 = 0.2 and 102/255 = 0.4.
    EXPECT_NEAR(texel.r, 1.0f, 1e-6f);
    EXPECT_NEAR(texel.g, 0.0f, 1e-6f);
    EXPECT_NEAR(texel.b, 0.2f, 1e-6f);
    EXPECT_NEAR(texel.a, 0.4f, 1e-6f);
    // toImage keeps the stored RGBA8 format rather than converting to float.
    const auto image = texture->toImage();
    EXPECT_EQ(image->format(), ImageFormat::RGBA8());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
} // namespace Tarrow
