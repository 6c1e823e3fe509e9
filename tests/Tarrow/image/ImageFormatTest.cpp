// The pixel-format catalogue: lookups by code and name, and the relations between formats.
#include <Tarrow/image/ImageFormat.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace Tarrow;

namespace {

// This helper casts a plain int into the code enumeration. The loops use it to reach every index,
// including codes without a record and the out-of-range values 98 and -7.
ImageFormat::Code codeAt(int index) {
    return static_cast<ImageFormat::Code>(index);
}

} // namespace

TEST(ImageFormat, everyRecordRoundTripsThroughItsCodeAndItsName) {
    // These codes have names, since nameOfCode is called on them, but they have no record.
    // fromString of those names must also give null, so having a name does not imply having a
    // record.
    const std::set<int> withoutRecord = {31, 45, 46, 47, 50, 51, 58, 59, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73};
    std::set<const ImageFormat*> distinct;
    for (int index = 0; index < ImageFormat::CODE_NUM; ++index) {
        const ImageFormat* format = ImageFormat::fromCode(codeAt(index));
        SCOPED_TRACE(ImageFormat::nameOfCode(codeAt(index)));
        if (withoutRecord.count(index)) {
            EXPECT_EQ(format, nullptr);
            EXPECT_EQ(ImageFormat::fromString(ImageFormat::nameOfCode(codeAt(index))), nullptr);
            continue;
        }
        ASSERT_NE(format, nullptr);
        EXPECT_EQ(format->code, index);
        // Two lookups of the same code must return one pointer. The tests compare records by
        // address for that reason.
        EXPECT_EQ(format, ImageFormat::fromCode(codeAt(index))) << "one record per format";
        EXPECT_EQ(ImageFormat::fromString(format->name()), format);
        // Comparing addresses requires name() and nameOfCode to return references to the same
        // stored string.
        EXPECT_EQ(&format->name(), &ImageFormat::nameOfCode(codeAt(index)));
        distinct.insert(format);
    }
    // The 80 records plus the 18 codes without a record account for 98 indices. Index 98, tested
    // below, therefore lies past the end, and adding a format changes both counts.
    EXPECT_EQ(distinct.size(), 80u);
    // CODE_NONE, a code past the end and a negative code must all give null.
    EXPECT_EQ(ImageFormat::fromCode(ImageFormat::CODE_NONE), nullptr);
    EXPECT_EQ(ImageFormat::fromCode(codeAt(98)), nullptr);
    EXPECT_EQ(ImageFormat::fromCode(codeAt(-7)), nullptr);
}

TEST(ImageFormat, namedFunctionsReturnTheRecordOfTheirName) {
    const ImageFormat* formats[] = {ImageFormat::L8(), ImageFormat::RGB16F(), ImageFormat::R11G11B10F(),
                                    ImageFormat::RGBA32UI(), ImageFormat::YUV420_PLANAR(),
                                    ImageFormat::SRGBA_DXT5(), ImageFormat::DEPTH24_STENCIL8()};
    const char* names[] = {"L8", "RGB16F", "R11G11B10F", "RGBA32UI", "YUV420_PLANAR", "SRGBA_DXT5",
                           "DEPTH24_STENCIL8"};
    for (size_t i = 0; i < std::size(formats); ++i) {
        EXPECT_EQ(formats[i]->name(), names[i]);
        // Each named accessor must return the same record that a lookup by its name returns.
        EXPECT_EQ(formats[i], ImageFormat::fromString(names[i]));
    }
    EXPECT_EQ(ImageFormat::fromCode(ImageFormat::CODE_RGB16F), ImageFormat::RGB16F());
}

TEST(ImageFormat, fromStringIsExactExceptForAuto) {
    // AUTO gives null in every spelling. Other matches are exact and case sensitive: "rgb8", a
    // trailing space and the empty string all fail. BAYER_GRBG8 has a code but still gives null.
    EXPECT_EQ(ImageFormat::fromString("AUTO"), nullptr);
    EXPECT_EQ(ImageFormat::fromString("Auto"), nullptr);
    EXPECT_EQ(ImageFormat::fromString("auto"), nullptr);
    EXPECT_EQ(ImageFormat::fromString("RGB16F"), ImageFormat::RGB16F());
    EXPECT_EQ(ImageFormat::fromString("rgb8"), nullptr);
    EXPECT_EQ(ImageFormat::fromString("BAYER_GRBG8"), nullptr);
    EXPECT_EQ(ImageFormat::fromString("ARGB8"), nullptr);
    EXPECT_EQ(ImageFormat::fromString(""), nullptr);
    EXPECT_EQ(ImageFormat::fromString("RGB8 "), nullptr);
}

TEST(ImageFormat, recordsKeepTheirInvariants) {
    for (int index = 0; index < ImageFormat::CODE_NUM; ++index) {
        const ImageFormat* format = ImageFormat::fromCode(codeAt(index));
        if (format == nullptr) {
            continue;
        }
        SCOPED_TRACE(format->name());
        // floatingPoint and compressed must agree with numberFormat. GL storage must never use
        // fewer bits than the CPU layout.
        EXPECT_EQ(format->floatingPoint, format->numberFormat == ImageFormat::NUMBER_FORMAT_FLOAT);
        EXPECT_EQ(format->compressed, format->numberFormat == ImageFormat::NUMBER_FORMAT_COMPRESSED);
        EXPECT_GE(format->openGLBitsPerPixel, format->cpuBitsPerPixel);
        // A compressed format is opaque exactly when it has three components. An uncompressed
        // format is opaque when it has no alpha, depth or stencil bits. RGB5A1 and RGB10A2 count
        // as opaque despite their alpha bits.
        if (format->compressed) {
            EXPECT_EQ(format->opaque, format->numComponents == 3);
        } else if (format->code == ImageFormat::CODE_RGB5A1 || format->code == ImageFormat::CODE_RGB10A2) {
            EXPECT_TRUE(format->opaque);
        } else {
            EXPECT_EQ(format->opaque, format->alphaBits == 0 && format->depthBits == 0 && format->stencilBits == 0);
        }
        const bool greyOrSpecial = format->luminanceBits > 0 || format->alphaBits > 0 || format->depthBits > 0 ||
                                   format->stencilBits > 0;
        // A format with no colour space must store luminance, alpha, depth or stencil bits.
        if (format->colorSpace == ImageFormat::COLOR_SPACE_NONE) {
            EXPECT_TRUE(greyOrSpecial);
        }
    }
}

TEST(ImageFormat, recordsCarryTheOpenGLEnumsOfTheirFormat) {
    struct Expected {
        const ImageFormat* format;
        GLenum internal, transfer, type;
        int cpuBits, glBits;
    };
    // cpuBits can fall below glBits where GL pads each pixel: RGB8 uses 24 bits against 32,
    // RGB16_SNORM 48 against 64, and DEPTH24 24 against 32. BGRA8 keeps GL_RGBA8 storage and swaps
    // only the transfer order. YUV422 has 0 for both its internal and base format.
    const Expected table[] = {
        {ImageFormat::L8(), GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE, 8, 8},
        {ImageFormat::LA16F(), GL_LUMINANCE_ALPHA16F_ARB, GL_LUMINANCE_ALPHA, GL_HALF_FLOAT, 32, 32},
        {ImageFormat::RGB8(), GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 24, 32},
        {ImageFormat::RGB10A2(), GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_10_10_10_2, 32, 32},
        {ImageFormat::RGB16_SNORM(), GL_RGB16_SNORM, GL_RGB, GL_SHORT, 48, 64},
        {ImageFormat::BGRA8(), GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 32, 32},
        {ImageFormat::RG8UI(), GL_RG8UI, GL_RG_INTEGER, GL_UNSIGNED_BYTE, 16, 16},
        {ImageFormat::RGBA32F(), GL_RGBA32F, GL_RGBA, GL_FLOAT, 128, 128},
        {ImageFormat::YUV422(), 0, 0, GL_UNSIGNED_BYTE, 16, 16},
        {ImageFormat::RGBA_DXT1(), GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_RGBA, GL_UNSIGNED_BYTE, 64, 64},
        {ImageFormat::SLA8(), GL_SLUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE, 16, 16},
        {ImageFormat::DEPTH24(), GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 24, 32},
        {ImageFormat::DEPTH32F(), GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, GL_FLOAT, 32, 32},
        {ImageFormat::STENCIL1(), GL_STENCIL_INDEX1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, 1, 1},
        {ImageFormat::DEPTH24_STENCIL8(), GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 32, 32},
    };
    for (const Expected& expected : table) {
        SCOPED_TRACE(expected.format->name());
        EXPECT_EQ(expected.format->openGLFormat, expected.internal);
        EXPECT_EQ(expected.format->openGLBaseFormat, expected.transfer);
        EXPECT_EQ(expected.format->openGLDataFormat, expected.type);
        EXPECT_EQ(expected.format->cpuBitsPerPixel, expected.cpuBits);
        EXPECT_EQ(expected.format->openGLBitsPerPixel, expected.glBits);
    }
    // The combined depth-stencil format counts as two components.
    EXPECT_EQ(ImageFormat::DEPTH24_STENCIL8()->numComponents, 2);
    EXPECT_EQ(ImageFormat::YUV420_PLANAR()->colorSpace, ImageFormat::COLOR_SPACE_YUV);
    EXPECT_EQ(ImageFormat::SRGB8()->colorSpace, ImageFormat::COLOR_SPACE_SRGB);
    EXPECT_EQ(ImageFormat::R11G11B10F()->blueBits, 10);
}

TEST(ImageFormat, withAlphaAndSRGBVariant) {
    // Formats that already carry alpha, and DEPTH24, return themselves. R11G11B10F widens to
    // RGBA16F. The last six formats have no alpha variant and give null.
    const std::pair<const ImageFormat*, const ImageFormat*> withAlpha[] = {
        {ImageFormat::RGBA8(), ImageFormat::RGBA8()},
        {ImageFormat::DEPTH24(), ImageFormat::DEPTH24()},
        {ImageFormat::L8(), ImageFormat::LA8()},
        {ImageFormat::L16F(), ImageFormat::LA16F()},
        {ImageFormat::RGB8(), ImageFormat::RGBA8()},
        {ImageFormat::R11G11B10F(), ImageFormat::RGBA16F()},
        {ImageFormat::RGB32F(), ImageFormat::RGBA32F()},
        {ImageFormat::RGB8_SNORM(), ImageFormat::RGBA8_SNORM()},
        {ImageFormat::BGR8(), ImageFormat::BGRA8()},
        {ImageFormat::RGB32UI(), ImageFormat::RGBA32UI()},
        {ImageFormat::L16(), nullptr},
        {ImageFormat::RGB5A1(), nullptr},
        {ImageFormat::R8(), nullptr},
        {ImageFormat::SRGB8(), nullptr},
        {ImageFormat::YUV444(), nullptr},
        {ImageFormat::RGB_DXT1(), nullptr},
    };
    for (const auto& [format, expected] : withAlpha) {
        EXPECT_EQ(format->withAlpha(), expected) << format->name();
    }
    EXPECT_EQ(ImageFormat::RGB8()->sRGBVariant(), ImageFormat::SRGB8());
    EXPECT_EQ(ImageFormat::RGBA8()->sRGBVariant(), ImageFormat::SRGBA8());
    EXPECT_EQ(ImageFormat::RGBA_DXT3()->sRGBVariant(), ImageFormat::SRGBA_DXT3());
    // A format that is already sRGB, and L8, returns itself rather than null.
    EXPECT_EQ(ImageFormat::SRGB8()->sRGBVariant(), ImageFormat::SRGB8());
    EXPECT_EQ(ImageFormat::L8()->sRGBVariant(), ImageFormat::L8());
}

TEST(ImageFormat, sameMemoryLayoutAndSameChannels) {
    // Channel order and integer type may differ, but colour space, channel count and the
    // difference between L32F and R32UI all break the match. RGBA_DXT1 and SRGBA_DXT1 differ only
    // in colour space, yet they also fail.
    EXPECT_TRUE(ImageFormat::RGB8()->sameMemoryLayout(ImageFormat::BGR8()));
    EXPECT_TRUE(ImageFormat::RGB8()->sameMemoryLayout(ImageFormat::RGB8UI()));
    EXPECT_FALSE(ImageFormat::RGB8()->sameMemoryLayout(ImageFormat::SRGB8()));
    EXPECT_FALSE(ImageFormat::RGB8()->sameMemoryLayout(ImageFormat::RGBA8()));
    EXPECT_FALSE(ImageFormat::RGBA_DXT1()->sameMemoryLayout(ImageFormat::SRGBA_DXT1()));
    EXPECT_TRUE(ImageFormat::RGB_DXT1()->sameMemoryLayout(ImageFormat::RGB_DXT1()));
    EXPECT_FALSE(ImageFormat::L32F()->sameMemoryLayout(ImageFormat::R32UI()));

    EXPECT_TRUE(ImageFormat::RGB8()->sameChannels(ImageFormat::BGR8()));
    // sameChannels ignores channel order and number type. Luminance against red, and depth against
    // depth-stencil, still differ.
    EXPECT_TRUE(ImageFormat::RGB8()->sameChannels(ImageFormat::RGB32F()));
    EXPECT_FALSE(ImageFormat::L8()->sameChannels(ImageFormat::R8()));
    EXPECT_FALSE(ImageFormat::RGB8()->sameChannels(ImageFormat::RGBA8()));
    EXPECT_FALSE(ImageFormat::DEPTH24()->sameChannels(ImageFormat::DEPTH24_STENCIL8()));
}

TEST(ImageFormat, channelMaskMarksTheStoredChannels) {
    // Luminance is marked in the red slot, so LA8 gives (1, 0, 0, 1). Depth and stencil formats
    // mark no colour channel.
    EXPECT_EQ(ImageFormat::LA8()->channelMask(), Color4(1, 0, 0, 1));
    EXPECT_EQ(ImageFormat::R11G11B10F()->channelMask(), Color4(1, 1, 1, 0));
    EXPECT_EQ(ImageFormat::RG16F()->channelMask(), Color4(1, 1, 0, 0));
    EXPECT_EQ(ImageFormat::A8()->channelMask(), Color4(0, 0, 0, 1));
    EXPECT_EQ(ImageFormat::BGRA8()->channelMask(), Color4(1, 1, 1, 1));
    EXPECT_EQ(ImageFormat::DEPTH24_STENCIL8()->channelMask(), Color4(0, 0, 0, 0));
}
