// The pixel-format records, the name table and the relations between formats.
#include <Tarrow/image/ImageFormat.h>

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace Tarrow {

// Built at compile time: no record can be reached before it exists, from any thread.
constinit const ImageFormat ImageFormat::s_records[] = {
    ImageFormat(1, false, ImageFormat::CODE_L8, ImageFormat::COLOR_SPACE_NONE,
        GL_LUMINANCE8, GL_LUMINANCE, 8, 0, 0, 0, 0, 0, 0, 8, 8, GL_UNSIGNED_BYTE,
        true, ImageFormat::NUMBER_FORMAT_NORMALIZED),
    ImageFormat(1, false, ImageFormat::CODE_L16, ImageFormat::COLOR_SPACE_NONE,
        GL_LUMINANCE16, GL_LUMINANCE, 16, 0, 0, 0, 0, 0, 0, 16, 16, GL_UNSIGNED_SHORT,
        true, ImageFormat::NUMBER_FORMAT_NORMALIZED),
    ImageFormat(1, false, ImageFormat::CODE_L16F, ImageFormat::COLOR_SPACE_NONE,
        GL_LUMINANCE16F_ARB, GL_LUMINANCE, 16, 0, 0, 0, 0, 0, 0, 16, 16, GL_HALF_FLOAT,
        true, ImageFormat::NUMBER_FORMAT_FLOAT),
    ImageFormat(1, false, ImageFormat::CODE_L32F, ImageFormat::COLOR_SPACE_NONE,
        GL_LUMINANCE32F_ARB, GL_LUMINANCE, 32, 0, 0, 0, 0, 0, 0, 32, 32, GL_FLOAT,
        true, ImageFormat::NUMBER_FORMAT_FLOAT),
    ImageFormat(1, false, ImageFormat::CODE_A8, ImageFormat::COLOR_SPACE_NONE,
        GL_ALPHA8, GL_ALPHA, 0, 8, 0, 0, 0, 0, 0, 8, 8, GL_UNSIGNED_BYTE,
        false, ImageFormat::NUMBER_FORMAT_NORMALIZED),
    ImageFormat(1, false, ImageFormat::CODE_A16, ImageFormat::COLOR_SPACE_NONE,
        GL_ALPHA16, GL_ALPHA, 0, 16, 0, 0, 0, 0, 0, 16, 16, GL_UNSIGNED_SHORT,
        false, ImageFormat::NUMBER_FORMAT_NORMALIZED),
    ImageFormat(1, false, ImageFormat::CODE_A16F, ImageFormat::COLOR_SPACE_NONE,
        GL_ALPHA16F_ARB, GL_ALPHA, 0, 16, 0, 0, 0, 0, 0, 16, 16, GL_HALF_FLOAT,
        false, ImageFormat::NUMBER_FORMAT_FLOAT),
    ImageFormat(1, false, ImageFormat::CODE_A32F, ImageFormat::COLOR_SPACE_NONE,
        GL_ALPHA32F_ARB, GL_ALPHA, 0, 32, 0, 0, 0, 0, 0, 32, 32, GL_FLOAT,
        false, ImageFormat::NUMBER_FORMAT_FLOAT),
    ImageFormat(2, false, ImageFormat::CODE_LA4, ImageFormat::COLOR_SPACE_NONE,
        GL_LUMINANCE4_ALPHA4, GL_LUMINANCE_ALPHA, 4, 4, 0, 0, 0, 0, 0, 8, 8, GL_UNSIGNED_BYTE,
        false, ImageFormat::NUMBER_FORMAT_NORMALIZED),
    ImageFormat(2, false, ImageFormat::CODE_LA8, ImageFormat::COLOR_SPACE_NONE,
        GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, 8, 8, 0, 0, 0, 0, 0, 16, 16, GL_UNSIGNED_BYTE,
        false, ImageFormat::NUMBER_FORMAT_NORMALIZED),
    ImageFormat(2, false, ImageFormat::CODE_LA16, ImageFormat::COLOR_SPACE_NONE,
        GL_LUMINANCE16_ALPHA16, GL_LUMINANCE_ALPHA, 16, 16, 0, 0, 0, 0, 0, 32, 32, GL_UNSIGNED_SHORT,
        false, ImageFormat::NUMBER_FORMAT_NORMALIZED),
    ImageFormat(2, false, ImageFormat::CODE_LA16F, ImageFormat::COLOR_SPACE_NONE,
        GL_LUMINANCE_ALPHA16F_ARB, GL_LUMINANCE_ALPHA, 16, 16, 0, 0, 0, 0, 0, 32, 32, GL_HALF_FLOAT,
        false, ImageFormat::NUMBER_FORMAT_FLOAT),
    ImageFormat(2, false, ImageFormat::CODE_LA32F, ImageFormat::COLOR_SPACE_NONE,
        GL_LUMINANCE_ALPHA32F_ARB, GL_LUMINANCE_ALPHA, 32, 32, 0, 0, 0, 0, 0, 64, 64, GL_FLOAT,
        false, ImageFormat::NUMBER_FORMAT_FLOAT),
    ImageFormat(3, false, ImageFormat::CODE_RGB5, ImageFormat::COLOR_SPACE_RGB,
        GL_RGB5, GL_RGBA, 0, 0, 5, 5, 5, 0, 0, 16, 16, GL_UNSIGNED_BYTE,
        true, ImageFormat::NUMBER_FORMAT_NORMALIZED),
    ImageFormat(4, false, ImageFormat::CODE_RGB5A1, ImageFormat::COLOR_SPACE_RGB,
        GL_RGB5_A1, GL_RGBA, 0, 1, 5, 5, 5, 0, 0, 16, 16, GL_UNSIGNED_BYTE,
        true, ImageFormat::NUMBER_FORMAT_NORMALIZED),
    ImageFormat(3, false, ImageFormat::CODE_RGB8, ImageFormat::COLOR_SPACE_RGB,
        GL_RGB8, GL_RGB, 0, 0, 8, 8, 8, 0, 0, 24, 32, GL_UNSIGNED_BYTE,
        true, ImageFormat::NUMBER_FORMAT_NORMALIZED),
    ImageFormat(3, false, ImageFormat::CODE_RGB10, ImageFormat::COLOR_SPACE_RGB,
        GL_RGB10, GL_RGB, 0, 0, 10, 10, 10, 0, 0, 30, 32, GL_UNSIGNED_SHORT,
        true, ImageFormat::NUMBER_FORMAT_NORMALIZED),
    ImageFormat(4, false, ImageFormat::CODE_RGB10A2, ImageFormat::COLOR_SPACE_RGB,
        GL_RGB10_A2, GL_RGBA, 0, 2, 10, 10, 10, 0, 0, 32, 32, GL_UNSIGNED_INT_10_10_10_2,
        true, ImageFormat::NUMBER_FORMAT_NORMALIZED),
    ImageFormat(3, false, ImageFormat::CODE_RGB16, ImageFormat::COLOR_SPACE_RGB,
        GL_RGB16, GL_RGB, 0, 0, 16, 16, 16, 0, 0, 48, 48, GL_UNSIGNED_SHORT,
        true, ImageFormat::NUMBER_FORMAT_NORMALIZED),
    ImageFormat(3, false, ImageFormat::CODE_RGB16F, ImageFormat::COLOR_SPACE_RGB,
        GL_RGB16F, GL_RGB, 0, 0, 16, 16, 16, 0, 0, 48, 48, GL_HALF_FLOAT,
        true, ImageFormat::NUMBER_FORMAT_FLOAT),
    ImageFormat(3, false, ImageFormat::CODE_RGB32F, ImageFormat::COLOR_SPACE_RGB,
        GL_RGB32F, GL_RGB, 0, 0, 32, 32, 32, 0, 0, 96, 96, GL_FLOAT,
        true, ImageFormat::NUMBER_FORMAT_FLOAT),
    ImageFormat(3, false, ImageFormat::CODE_R11G11B10F, ImageFormat::COLOR_SPACE_RGB,
        GL_R11F_G11F_B10F, GL_RGB, 0, 0, 11, 11, 10, 0, 0, 32, 32, GL_FLOAT,
        true, ImageFormat::NUMBER_FORMAT_FLOAT),
    ImageFormat(3, false, ImageFormat::CODE_RGB9E5F, ImageFormat::COLOR_SPACE_RGB,
        GL_RGB9_E5, GL_RGB, 0, 0, 14, 14, 14, 0, 0, 32, 32, GL_FLOAT,
        true, ImageFormat::NUMBER_FORMAT_FLOAT),
    ImageFormat(3, false, ImageFormat::CODE_RGB8I, ImageFormat::COLOR_SPACE_RGB,
        GL_RGB8I, GL_RGB_INTEGER, 0, 0, 8, 8, 8, 0, 0, 24, 32, GL_BYTE,
        true, ImageFormat::NUMBER_FORMAT_INTEGER),
    ImageFormat(3, false, ImageFormat::CODE_RGB8UI, ImageFormat::COLOR_SPACE_RGB,
        GL_RGB8UI, GL_RGB_INTEGER, 0, 0, 8, 8, 8, 0, 0, 24, 32, GL_UNSIGNED_BYTE,
        true, ImageFormat::NUMBER_FORMAT_INTEGER),
    ImageFormat(4, false, ImageFormat::CODE_RGBA8I, ImageFormat::COLOR_SPACE_RGB,
        GL_RGBA8I, GL_RGBA_INTEGER, 0, 8, 8, 8, 8, 0, 0, 32, 32, GL_BYTE,
        false, ImageFormat::NUMBER_FORMAT_INTEGER),
    ImageFormat(4, false, ImageFormat::CODE_RGBA8UI, ImageFormat::COLOR_SPACE_RGB,
        GL_RGBA8UI, GL_RGBA_INTEGER, 0, 8, 8, 8, 8, 0, 0, 32, 32, GL_UNSIGNED_BYTE,
        false, ImageFormat::NUMBER_FORMAT_INTEGER),
    ImageFormat(3, false, ImageFormat::CODE_RGB8_SNORM, ImageFormat::COLOR_SPACE_RGB,
        GL_RGB8_SNORM, GL_RGB, 0, 0, 8, 8, 8, 0, 0, 24, 32, GL_BYTE,
        true, ImageFormat::NUMBER_FORMAT_NORMALIZED),
    ImageFormat(4, false, ImageFormat::CODE_RGBA8_SNORM, ImageFormat::COLOR_SPACE_RGB,
        GL_RGBA8_SNORM, GL_RGBA, 0, 8, 8, 8, 8, 0, 0, 32, 32, GL_BYTE,
        false, ImageFormat::NUMBER_FORMAT_NORMALIZED),
    ImageFormat(3, false, ImageFormat::CODE_RGB16_SNORM, ImageFormat::COLOR_SPACE_RGB,
        GL_RGB16_SNORM, GL_RGB, 0, 0, 16, 16, 16, 0, 0, 48, 64, GL_SHORT,
        true, ImageFormat::NUMBER_FORMAT_NORMALIZED),
    ImageFormat(4, false, ImageFormat::CODE_RGBA16_SNORM, ImageFormat::COLOR_SPACE_RGB,
        GL_RGBA16_SNORM, GL_RGBA, 0, 16, 16, 16, 16, 0, 0, 64, 64, GL_SHORT,
        false, ImageFormat::NUMBER_FORMAT_NORMALIZED),
    ImageFormat(3, false, ImageFormat::CODE_BGR8, ImageFormat::COLOR_SPACE_RGB,
        GL_RGB8, GL_BGR, 0, 0, 8, 8, 8, 0, 0, 24, 32, GL_UNSIGNED_BYTE,
        true, ImageFormat::NUMBER_FORMAT_NORMALIZED),
    ImageFormat(4, false, ImageFormat::CODE_BGRA8, ImageFormat::COLOR_SPACE_RGB,
        GL_RGBA8, GL_BGRA, 0, 8, 8, 8, 8, 0, 0, 32, 32, GL_UNSIGNED_BYTE,
        false, ImageFormat::NUMBER_FORMAT_NORMALIZED),
    ImageFormat(1, false, ImageFormat::CODE_R8, ImageFormat::COLOR_SPACE_RGB,
        GL_R8, GL_RED, 0, 0, 8, 0, 0, 0, 0, 8, 8, GL_UNSIGNED_BYTE,
        true, ImageFormat::NUMBER_FORMAT_NORMALIZED),
    ImageFormat(1, false, ImageFormat::CODE_R8I, ImageFormat::COLOR_SPACE_RGB,
        GL_R8I, GL_RED_INTEGER, 0, 0, 8, 0, 0, 0, 0, 8, 8, GL_BYTE,
        true, ImageFormat::NUMBER_FORMAT_INTEGER),
    ImageFormat(1, false, ImageFormat::CODE_R8UI, ImageFormat::COLOR_SPACE_RGB,
        GL_R8UI, GL_RED_INTEGER, 0, 0, 8, 0, 0, 0, 0, 8, 8, GL_UNSIGNED_BYTE,
        true, ImageFormat::NUMBER_FORMAT_INTEGER),
    ImageFormat(1, false, ImageFormat::CODE_R16, ImageFormat::COLOR_SPACE_RGB,
        GL_R16, GL_RED, 0, 0, 16, 0, 0, 0, 0, 16, 16, GL_UNSIGNED_SHORT,
        true, ImageFormat::NUMBER_FORMAT_NORMALIZED),
    ImageFormat(1, false, ImageFormat::CODE_R16I, ImageFormat::COLOR_SPACE_RGB,
        GL_R16I, GL_RED_INTEGER, 0, 0, 16, 0, 0, 0, 0, 16, 16, GL_SHORT,
        true, ImageFormat::NUMBER_FORMAT_INTEGER),
    ImageFormat(1, false, ImageFormat::CODE_R16UI, ImageFormat::COLOR_SPACE_RGB,
        GL_R16UI, GL_RED_INTEGER, 0, 0, 16, 0, 0, 0, 0, 16, 16, GL_UNSIGNED_SHORT,
        true, ImageFormat::NUMBER_FORMAT_INTEGER),
    ImageFormat(1, false, ImageFormat::CODE_R32I, ImageFormat::COLOR_SPACE_RGB,
        GL_R32I, GL_RED_INTEGER, 0, 0, 32, 0, 0, 0, 0, 32, 32, GL_INT,
        true, ImageFormat::NUMBER_FORMAT_INTEGER),
    ImageFormat(1, false, ImageFormat::CODE_R32UI, ImageFormat::COLOR_SPACE_RGB,
        GL_R32UI, GL_RED_INTEGER, 0, 0, 32, 0, 0, 0, 0, 32, 32, GL_UNSIGNED_INT,
        true, ImageFormat::NUMBER_FORMAT_INTEGER),
    ImageFormat(2, false, ImageFormat::CODE_RG8, ImageFormat::COLOR_SPACE_RGB,
        GL_RG8, GL_RG, 0, 0, 8, 8, 0, 0, 0, 16, 16, GL_UNSIGNED_BYTE,
        true, ImageFormat::NUMBER_FORMAT_NORMALIZED),
    ImageFormat(2, false, ImageFormat::CODE_RG8I, ImageFormat::COLOR_SPACE_RGB,
        GL_RG8I, GL_RG_INTEGER, 0, 0, 8, 8, 0, 0, 0, 16, 16, GL_BYTE,
        true, ImageFormat::NUMBER_FORMAT_INTEGER),
    ImageFormat(2, false, ImageFormat::CODE_RG8UI, ImageFormat::COLOR_SPACE_RGB,
        GL_RG8UI, GL_RG_INTEGER, 0, 0, 8, 8, 0, 0, 0, 16, 16, GL_UNSIGNED_BYTE,
        true, ImageFormat::NUMBER_FORMAT_INTEGER),
    ImageFormat(1, false, ImageFormat::CODE_R16F, ImageFormat::COLOR_SPACE_RGB,
        GL_R16F, GL_RED, 0, 0, 16, 0, 0, 0, 0, 16, 16, GL_HALF_FLOAT,
        true, ImageFormat::NUMBER_FORMAT_FLOAT),
    ImageFormat(2, false, ImageFormat::CODE_RG16F, ImageFormat::COLOR_SPACE_RGB,
        GL_RG16F, GL_RG, 0, 0, 16, 16, 0, 0, 0, 32, 32, GL_HALF_FLOAT,
        true, ImageFormat::NUMBER_FORMAT_FLOAT),
    ImageFormat(1, false, ImageFormat::CODE_R32F, ImageFormat::COLOR_SPACE_RGB,
        GL_R32F, GL_RED, 0, 0, 32, 0, 0, 0, 0, 32, 32, GL_FLOAT,
        true, ImageFormat::NUMBER_FORMAT_FLOAT),
    ImageFormat(2, false, ImageFormat::CODE_RG32F, ImageFormat::COLOR_SPACE_RGB,
        GL_RG32F, GL_RG, 0, 0, 32, 32, 0, 0, 0, 64, 64, GL_FLOAT,
        true, ImageFormat::NUMBER_FORMAT_FLOAT),
    ImageFormat(4, false, ImageFormat::CODE_RGBA8, ImageFormat::COLOR_SPACE_RGB,
        GL_RGBA8, GL_RGBA, 0, 8, 8, 8, 8, 0, 0, 32, 32, GL_UNSIGNED_BYTE,
        false, ImageFormat::NUMBER_FORMAT_NORMALIZED),
    ImageFormat(4, false, ImageFormat::CODE_RGBA16, ImageFormat::COLOR_SPACE_RGB,
        GL_RGBA16, GL_RGBA, 0, 16, 16, 16, 16, 0, 0, 64, 64, GL_UNSIGNED_SHORT,
        false, ImageFormat::NUMBER_FORMAT_NORMALIZED),
    ImageFormat(4, false, ImageFormat::CODE_RGBA16F, ImageFormat::COLOR_SPACE_RGB,
        GL_RGBA16F, GL_RGBA, 0, 16, 16, 16, 16, 0, 0, 64, 64, GL_HALF_FLOAT,
        false, ImageFormat::NUMBER_FORMAT_FLOAT),
    ImageFormat(4, false, ImageFormat::CODE_RGBA32F, ImageFormat::COLOR_SPACE_RGB,
        GL_RGBA32F, GL_RGBA, 0, 32, 32, 32, 32, 0, 0, 128, 128, GL_FLOAT,
        false, ImageFormat::NUMBER_FORMAT_FLOAT),
    ImageFormat(3, false, ImageFormat::CODE_RGB32I, ImageFormat::COLOR_SPACE_RGB,
        GL_RGB32I, GL_RGB_INTEGER, 0, 0, 32, 32, 32, 0, 0, 96, 96, GL_INT,
        true, ImageFormat::NUMBER_FORMAT_INTEGER),
    ImageFormat(3, false, ImageFormat::CODE_RGB32UI, ImageFormat::COLOR_SPACE_RGB,
        GL_RGB32UI, GL_RGB_INTEGER, 0, 0, 32, 32, 32, 0, 0, 96, 96, GL_UNSIGNED_INT,
        true, ImageFormat::NUMBER_FORMAT_INTEGER),
    ImageFormat(4, false, ImageFormat::CODE_RGBA32I, ImageFormat::COLOR_SPACE_RGB,
        GL_RGBA32I, GL_RGBA_INTEGER, 0, 32, 32, 32, 32, 0, 0, 128, 128, GL_INT,
        false, ImageFormat::NUMBER_FORMAT_INTEGER),
    ImageFormat(4, false, ImageFormat::CODE_RGBA32UI, ImageFormat::COLOR_SPACE_RGB,
        GL_RGBA32UI, GL_RGBA_INTEGER, 0, 32, 32, 32, 32, 0, 0, 128, 128, GL_UNSIGNED_INT,
        false, ImageFormat::NUMBER_FORMAT_INTEGER),
    ImageFormat(3, false, ImageFormat::CODE_YUV420_PLANAR, ImageFormat::COLOR_SPACE_YUV,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 12, 12, GL_UNSIGNED_BYTE,
        true, ImageFormat::NUMBER_FORMAT_NORMALIZED),
    ImageFormat(3, false, ImageFormat::CODE_YUV422, ImageFormat::COLOR_SPACE_YUV,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 16, 16, GL_UNSIGNED_BYTE,
        true, ImageFormat::NUMBER_FORMAT_NORMALIZED),
    ImageFormat(3, false, ImageFormat::CODE_YUV444, ImageFormat::COLOR_SPACE_YUV,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 24, 24, GL_UNSIGNED_BYTE,
        true, ImageFormat::NUMBER_FORMAT_NORMALIZED),
    ImageFormat(3, true, ImageFormat::CODE_RGB_DXT1, ImageFormat::COLOR_SPACE_RGB,
        GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_RGB, 0, 0, 0, 0, 0, 0, 0, 64, 64, GL_UNSIGNED_BYTE,
        true, ImageFormat::NUMBER_FORMAT_COMPRESSED),
    ImageFormat(4, true, ImageFormat::CODE_RGBA_DXT1, ImageFormat::COLOR_SPACE_RGB,
        GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_RGBA, 0, 0, 0, 0, 0, 0, 0, 64, 64, GL_UNSIGNED_BYTE,
        false, ImageFormat::NUMBER_FORMAT_COMPRESSED),
    ImageFormat(4, true, ImageFormat::CODE_RGBA_DXT3, ImageFormat::COLOR_SPACE_RGB,
        GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_RGBA, 0, 0, 0, 0, 0, 0, 0, 128, 128, GL_UNSIGNED_BYTE,
        false, ImageFormat::NUMBER_FORMAT_COMPRESSED),
    ImageFormat(4, true, ImageFormat::CODE_RGBA_DXT5, ImageFormat::COLOR_SPACE_RGB,
        GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_RGBA, 0, 0, 0, 0, 0, 0, 0, 128, 128, GL_UNSIGNED_BYTE,
        false, ImageFormat::NUMBER_FORMAT_COMPRESSED),
    ImageFormat(3, false, ImageFormat::CODE_SRGB8, ImageFormat::COLOR_SPACE_SRGB,
        GL_SRGB8, GL_RGB, 0, 0, 8, 8, 8, 0, 0, 24, 32, GL_UNSIGNED_BYTE,
        true, ImageFormat::NUMBER_FORMAT_NORMALIZED),
    ImageFormat(4, false, ImageFormat::CODE_SRGBA8, ImageFormat::COLOR_SPACE_SRGB,
        GL_SRGB8_ALPHA8, GL_RGBA, 0, 8, 8, 8, 8, 0, 0, 32, 32, GL_UNSIGNED_BYTE,
        false, ImageFormat::NUMBER_FORMAT_NORMALIZED),
    ImageFormat(1, false, ImageFormat::CODE_SL8, ImageFormat::COLOR_SPACE_SRGB,
        GL_SLUMINANCE8, GL_LUMINANCE, 8, 0, 0, 0, 0, 0, 0, 8, 8, GL_UNSIGNED_BYTE,
        true, ImageFormat::NUMBER_FORMAT_NORMALIZED),
    ImageFormat(2, false, ImageFormat::CODE_SLA8, ImageFormat::COLOR_SPACE_SRGB,
        GL_SLUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, 8, 8, 0, 0, 0, 0, 0, 16, 16, GL_UNSIGNED_BYTE,
        false, ImageFormat::NUMBER_FORMAT_NORMALIZED),
    ImageFormat(3, true, ImageFormat::CODE_SRGB_DXT1, ImageFormat::COLOR_SPACE_SRGB,
        GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, GL_RGB, 0, 0, 0, 0, 0, 0, 0, 64, 64, GL_UNSIGNED_BYTE,
        true, ImageFormat::NUMBER_FORMAT_COMPRESSED),
    ImageFormat(4, true, ImageFormat::CODE_SRGBA_DXT1, ImageFormat::COLOR_SPACE_SRGB,
        GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT, GL_RGBA, 0, 0, 0, 0, 0, 0, 0, 64, 64, GL_UNSIGNED_BYTE,
        false, ImageFormat::NUMBER_FORMAT_COMPRESSED),
    ImageFormat(4, true, ImageFormat::CODE_SRGBA_DXT3, ImageFormat::COLOR_SPACE_SRGB,
        GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, GL_RGBA, 0, 0, 0, 0, 0, 0, 0, 128, 128, GL_UNSIGNED_BYTE,
        false, ImageFormat::NUMBER_FORMAT_COMPRESSED),
    ImageFormat(4, true, ImageFormat::CODE_SRGBA_DXT5, ImageFormat::COLOR_SPACE_SRGB,
        GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, GL_RGBA, 0, 0, 0, 0, 0, 0, 0, 128, 128, GL_UNSIGNED_BYTE,
        false, ImageFormat::NUMBER_FORMAT_COMPRESSED),
    ImageFormat(1, false, ImageFormat::CODE_DEPTH16, ImageFormat::COLOR_SPACE_NONE,
        GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, 0, 0, 0, 0, 0, 0, 16, 16, 16, GL_UNSIGNED_SHORT,
        false, ImageFormat::NUMBER_FORMAT_NORMALIZED),
    ImageFormat(1, false, ImageFormat::CODE_DEPTH24, ImageFormat::COLOR_SPACE_NONE,
        GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, 0, 0, 0, 0, 0, 0, 24, 24, 32, GL_UNSIGNED_INT,
        false, ImageFormat::NUMBER_FORMAT_NORMALIZED),
    ImageFormat(1, false, ImageFormat::CODE_DEPTH32, ImageFormat::COLOR_SPACE_NONE,
        GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, 0, 0, 0, 0, 0, 0, 32, 32, 32, GL_UNSIGNED_INT,
        false, ImageFormat::NUMBER_FORMAT_NORMALIZED),
    ImageFormat(1, false, ImageFormat::CODE_DEPTH32F, ImageFormat::COLOR_SPACE_NONE,
        GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT, 0, 0, 0, 0, 0, 0, 32, 32, 32, GL_FLOAT,
        false, ImageFormat::NUMBER_FORMAT_FLOAT),
    ImageFormat(1, false, ImageFormat::CODE_STENCIL1, ImageFormat::COLOR_SPACE_NONE,
        GL_STENCIL_INDEX1, GL_STENCIL_INDEX, 0, 0, 0, 0, 0, 1, 0, 1, 1, GL_UNSIGNED_BYTE,
        false, ImageFormat::NUMBER_FORMAT_NORMALIZED),
    ImageFormat(1, false, ImageFormat::CODE_STENCIL4, ImageFormat::COLOR_SPACE_NONE,
        GL_STENCIL_INDEX4, GL_STENCIL_INDEX, 0, 0, 0, 0, 0, 4, 0, 4, 4, GL_UNSIGNED_BYTE,
        false, ImageFormat::NUMBER_FORMAT_NORMALIZED),
    ImageFormat(1, false, ImageFormat::CODE_STENCIL8, ImageFormat::COLOR_SPACE_NONE,
        GL_STENCIL_INDEX8, GL_STENCIL_INDEX, 0, 0, 0, 0, 0, 8, 0, 8, 8, GL_UNSIGNED_BYTE,
        false, ImageFormat::NUMBER_FORMAT_NORMALIZED),
    ImageFormat(1, false, ImageFormat::CODE_STENCIL16, ImageFormat::COLOR_SPACE_NONE,
        GL_STENCIL_INDEX16, GL_STENCIL_INDEX, 0, 0, 0, 0, 0, 16, 0, 16, 16, GL_UNSIGNED_SHORT,
        false, ImageFormat::NUMBER_FORMAT_NORMALIZED),
    ImageFormat(2, false, ImageFormat::CODE_DEPTH24_STENCIL8, ImageFormat::COLOR_SPACE_NONE,
        GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, 0, 0, 0, 0, 0, 8, 24, 32, 32, GL_UNSIGNED_INT_24_8,
        false, ImageFormat::NUMBER_FORMAT_NORMALIZED),
};

namespace {

// Index into the records for each code, -1 where the code has no record.
constexpr int8_t recordIndexOfCode[ImageFormat::CODE_NUM] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13,
    14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27,
    28, 29, 30, -1, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40,
    41, 42, 43, -1, -1, -1, 44, 45, -1, -1, 46, 47, 48, 49,
    50, 51, -1, -1, 52, 53, 54, 55, -1, -1, -1, -1, -1, -1,
    -1, -1, -1, -1, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65,
    66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79,
};

// The names are indexed by code and cover every code, including those with no record, such as
// ARGB8 at code 31 or the BAYER and HSV codes. A name can therefore exist while fromCode() returns
// nullptr for it.
const std::array<std::string, ImageFormat::CODE_NUM>& nameTable() {
    // A function-local static is built once, on first call, and C++ makes that first
    // initialisation thread-safe. Entry order must stay in step with the Code enumeration, since
    // the code is the index.
    static const std::array<std::string, ImageFormat::CODE_NUM> names = {
    "L8",
    "L16",
    "L16F",
    "L32F",
    "A8",
    "A16",
    "A16F",
    "A32F",
    "LA4",
    "LA8",
    "LA16",
    "LA16F",
    "LA32F",
    "RGB5",
    "RGB5A1",
    "RGB8",
    "RGB10",
    "RGB10A2",
    "RGB16",
    "RGB16F",
    "RGB32F",
    "R11G11B10F",
    "RGB9E5F",
    "RGB8I",
    "RGB8UI",
    "RGBA8I",
    "RGBA8UI",
    "RGB8_SNORM",
    "RGBA8_SNORM",
    "RGB16_SNORM",
    "RGBA16_SNORM",
    "ARGB8",
    "BGR8",
    "BGRA8",
    "R8",
    "R8I",
    "R8UI",
    "R16",
    "R16I",
    "R16UI",
    "R32I",
    "R32UI",
    "RG8",
    "RG8I",
    "RG8UI",
    "RG16",
    "RG16I",
    "RG16UI",
    "R16F",
    "RG16F",
    "RG32I",
    "RG32UI",
    "R32F",
    "RG32F",
    "RGBA8",
    "RGBA16",
    "RGBA16F",
    "RGBA32F",
    "RGBA16I",
    "RGBA16UI",
    "RGB32I",
    "RGB32UI",
    "RGBA32I",
    "RGBA32UI",
    "BAYER_RGGB8",
    "BAYER_GRBG8",
    "BAYER_GBRG8",
    "BAYER_BGGR8",
    "BAYER_RGGB32F",
    "BAYER_GRBG32F",
    "BAYER_GBRG32F",
    "BAYER_BGGR32F",
    "HSV8",
    "HSV32F",
    "YUV420_PLANAR",
    "YUV422",
    "YUV444",
    "RGB_DXT1",
    "RGBA_DXT1",
    "RGBA_DXT3",
    "RGBA_DXT5",
    "SRGB8",
    "SRGBA8",
    "SL8",
    "SLA8",
    "SRGB_DXT1",
    "SRGBA_DXT1",
    "SRGBA_DXT3",
    "SRGBA_DXT5",
    "DEPTH16",
    "DEPTH24",
    "DEPTH32",
    "DEPTH32F",
    "STENCIL1",
    "STENCIL4",
    "STENCIL8",
    "STENCIL16",
    "DEPTH24_STENCIL8",
    };
    // A reference to the static array is returned, so callers may keep it for the life of the
    // program.
    return names;
}

} // namespace

// Each accessor returns a fixed address into s_records. The index must equal recordIndexOfCode for
// that code, so inserting a record means shifting these indices and that table together.
const ImageFormat* ImageFormat::L8() { return &s_records[0]; }
const ImageFormat* ImageFormat::L16() { return &s_records[1]; }
const ImageFormat* ImageFormat::L16F() { return &s_records[2]; }
const ImageFormat* ImageFormat::L32F() { return &s_records[3]; }
const ImageFormat* ImageFormat::A8() { return &s_records[4]; }
const ImageFormat* ImageFormat::A16() { return &s_records[5]; }
const ImageFormat* ImageFormat::A16F() { return &s_records[6]; }
const ImageFormat* ImageFormat::A32F() { return &s_records[7]; }
const ImageFormat* ImageFormat::LA4() { return &s_records[8]; }
const ImageFormat* ImageFormat::LA8() { return &s_records[9]; }
const ImageFormat* ImageFormat::LA16() { return &s_records[10]; }
const ImageFormat* ImageFormat::LA16F() { return &s_records[11]; }
const ImageFormat* ImageFormat::LA32F() { return &s_records[12]; }
const ImageFormat* ImageFormat::RGB5() { return &s_records[13]; }
const ImageFormat* ImageFormat::RGB5A1() { return &s_records[14]; }
const ImageFormat* ImageFormat::RGB8() { return &s_records[15]; }
const ImageFormat* ImageFormat::RGB10() { return &s_records[16]; }
const ImageFormat* ImageFormat::RGB10A2() { return &s_records[17]; }
const ImageFormat* ImageFormat::RGB16() { return &s_records[18]; }
const ImageFormat* ImageFormat::RGB16F() { return &s_records[19]; }
const ImageFormat* ImageFormat::RGB32F() { return &s_records[20]; }
const ImageFormat* ImageFormat::R11G11B10F() { return &s_records[21]; }
const ImageFormat* ImageFormat::RGB9E5F() { return &s_records[22]; }
const ImageFormat* ImageFormat::RGB8I() { return &s_records[23]; }
const ImageFormat* ImageFormat::RGB8UI() { return &s_records[24]; }
const ImageFormat* ImageFormat::RGBA8I() { return &s_records[25]; }
const ImageFormat* ImageFormat::RGBA8UI() { return &s_records[26]; }
const ImageFormat* ImageFormat::RGB8_SNORM() { return &s_records[27]; }
const ImageFormat* ImageFormat::RGBA8_SNORM() { return &s_records[28]; }
const ImageFormat* ImageFormat::RGB16_SNORM() { return &s_records[29]; }
const ImageFormat* ImageFormat::RGBA16_SNORM() { return &s_records[30]; }
// Code 31 (ARGB8) has no record, so from BGR8 onward the record index is one less than the code:
// code 32 maps to record 31.
const ImageFormat* ImageFormat::BGR8() { return &s_records[31]; }
const ImageFormat* ImageFormat::BGRA8() { return &s_records[32]; }
const ImageFormat* ImageFormat::R8() { return &s_records[33]; }
const ImageFormat* ImageFormat::R8I() { return &s_records[34]; }
const ImageFormat* ImageFormat::R8UI() { return &s_records[35]; }
const ImageFormat* ImageFormat::R16() { return &s_records[36]; }
const ImageFormat* ImageFormat::R16I() { return &s_records[37]; }
const ImageFormat* ImageFormat::R16UI() { return &s_records[38]; }
const ImageFormat* ImageFormat::R32I() { return &s_records[39]; }
const ImageFormat* ImageFormat::R32UI() { return &s_records[40]; }
const ImageFormat* ImageFormat::RG8() { return &s_records[41]; }
const ImageFormat* ImageFormat::RG8I() { return &s_records[42]; }
const ImageFormat* ImageFormat::RG8UI() { return &s_records[43]; }
// Codes 45 to 47 (RG16, RG16I, RG16UI) are skipped, so R16F at code 48 lands on record 44.
const ImageFormat* ImageFormat::R16F() { return &s_records[44]; }
const ImageFormat* ImageFormat::RG16F() { return &s_records[45]; }
const ImageFormat* ImageFormat::R32F() { return &s_records[46]; }
const ImageFormat* ImageFormat::RG32F() { return &s_records[47]; }
const ImageFormat* ImageFormat::RGBA8() { return &s_records[48]; }
const ImageFormat* ImageFormat::RGBA16() { return &s_records[49]; }
const ImageFormat* ImageFormat::RGBA16F() { return &s_records[50]; }
const ImageFormat* ImageFormat::RGBA32F() { return &s_records[51]; }
// RGBA16I and RGBA16UI, codes 58 and 59, have no record, which is why RGB32I at code 60 uses
// record 52.
const ImageFormat* ImageFormat::RGB32I() { return &s_records[52]; }
const ImageFormat* ImageFormat::RGB32UI() { return &s_records[53]; }
const ImageFormat* ImageFormat::RGBA32I() { return &s_records[54]; }
const ImageFormat* ImageFormat::RGBA32UI() { return &s_records[55]; }
// The ten BAYER and HSV codes, 64 to 73, have no record, so YUV420_PLANAR at code 74 uses record
// 56.
const ImageFormat* ImageFormat::YUV420_PLANAR() { return &s_records[56]; }
const ImageFormat* ImageFormat::YUV422() { return &s_records[57]; }
const ImageFormat* ImageFormat::YUV444() { return &s_records[58]; }
const ImageFormat* ImageFormat::RGB_DXT1() { return &s_records[59]; }
const ImageFormat* ImageFormat::RGBA_DXT1() { return &s_records[60]; }
const ImageFormat* ImageFormat::RGBA_DXT3() { return &s_records[61]; }
const ImageFormat* ImageFormat::RGBA_DXT5() { return &s_records[62]; }
const ImageFormat* ImageFormat::SRGB8() { return &s_records[63]; }
const ImageFormat* ImageFormat::SRGBA8() { return &s_records[64]; }
const ImageFormat* ImageFormat::SL8() { return &s_records[65]; }
const ImageFormat* ImageFormat::SLA8() { return &s_records[66]; }
const ImageFormat* ImageFormat::SRGB_DXT1() { return &s_records[67]; }
const ImageFormat* ImageFormat::SRGBA_DXT1() { return &s_records[68]; }
const ImageFormat* ImageFormat::SRGBA_DXT3() { return &s_records[69]; }
const ImageFormat* ImageFormat::SRGBA_DXT5() { return &s_records[70]; }
const ImageFormat* ImageFormat::DEPTH16() { return &s_records[71]; }
const ImageFormat* ImageFormat::DEPTH24() { return &s_records[72]; }
const ImageFormat* ImageFormat::DEPTH32() { return &s_records[73]; }
const ImageFormat* ImageFormat::DEPTH32F() { return &s_records[74]; }
const ImageFormat* ImageFormat::STENCIL1() { return &s_records[75]; }
const ImageFormat* ImageFormat::STENCIL4() { return &s_records[76]; }
const ImageFormat* ImageFormat::STENCIL8() { return &s_records[77]; }
const ImageFormat* ImageFormat::STENCIL16() { return &s_records[78]; }
// The last record, 79, matches the final table entry. A code appended after it needs a new table
// entry and name as well.
const ImageFormat* ImageFormat::DEPTH24_STENCIL8() { return &s_records[79]; }

// The lookup costs one table read. It returns nullptr both for codes past the end and for codes
// whose table entry is -1.
const ImageFormat* ImageFormat::fromCode(Code code) {
    // Casting to unsigned makes a negative code wrap to a huge value, so the single upper-bound
    // test below also rejects it.
    const auto index = static_cast<uint32_t>(code);
    // Example: code 31 passes the range test, but its entry is -1, so the result is nullptr. Code
    // 32 reads entry 31 and yields the BGR8 record.
    if (index >= static_cast<uint32_t>(CODE_NUM) || recordIndexOfCode[index] < 0) {
        return nullptr;
    }
    return &s_records[recordIndexOfCode[index]];
}

// The name is checked against "auto" first. After that, the first table entry equal to it picks
// the code, and that code then goes through fromCode().
const ImageFormat* ImageFormat::fromString(const std::string& name) {
    // A lowered copy is used only for the "auto" test, so "Auto" and "AUTO" both reach AUTO().
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "auto") {
        return AUTO();
    }
    const auto& names = nameTable();
    // The search is linear over all codes. That is fine for a table this size, but a name with no
    // record, such as "ARGB8", still ends in fromCode() returning nullptr.
    for (int32_t index = 0; index < CODE_NUM; ++index) {
        // The table is compared with the name as it was passed in, not with the lowered copy.
        if (names[index] == name) {
            return fromCode(static_cast<Code>(index));
        }
    }
    // Any name that matches no entry returns nullptr, so callers must check the result.
    return nullptr;
}

// Unlike name(), this accepts any Code value. It returns a reference, so the fallback below must
// outlive the call.
const std::string& ImageFormat::nameOfCode(Code code) {
    // A static empty string gives out-of-range codes a valid reference to return, in place of a
    // dangling temporary.
    static const std::string none;
    const auto index = static_cast<uint32_t>(code);
    // As in fromCode(), the unsigned cast sends negative codes to the empty-string branch.
    return index < static_cast<uint32_t>(CODE_NUM) ? nameTable()[index] : none;
}

const std::string& ImageFormat::name() const {
    // No range check is made here. This relies on every record's code lying within the name table,
    // which holds for every code used in the record list.
    return nameTable()[code];
}

// Formats that already carry alpha return themselves. Opaque ones map to a counterpart with an
// alpha channel, and opaque formats not listed give nullptr.
const ImageFormat* ImageFormat::withAlpha() const {
    if (!opaque) {
        return this;
    }
    // Each listed pair keeps the component type. For example, L8 becomes LA8 and RGB8UI becomes
    // RGBA8UI.
    switch (code) {
    case CODE_L8: return LA8();
    case CODE_L16F: return LA16F();
    case CODE_RGB8: return RGBA8();
    case CODE_RGB16: return RGBA16();
    case CODE_RGB16F: return RGBA16F();
    // R11G11B10F has no packed alpha form, so it widens to RGBA16F. The returned layout differs
    // from the source, not just by a fourth channel.
    case CODE_R11G11B10F: return RGBA16F();
    case CODE_RGB32F: return RGBA32F();
    case CODE_RGB8I: return RGBA8I();
    case CODE_RGB8UI: return RGBA8UI();
    case CODE_RGB8_SNORM: return RGBA8_SNORM();
    case CODE_RGB16_SNORM: return RGBA16_SNORM();
    case CODE_BGR8: return BGRA8();
    case CODE_RGB32I: return RGBA32I();
    case CODE_RGB32UI: return RGBA32UI();
    // Formats such as RGB5 or L32F, if opaque, reach this line and return nullptr, not themselves.
    default: return nullptr;
    }
}

// Only the plain 8-bit RGB/RGBA and DXT formats have sRGB twins here. Every other format,
// including those already in sRGB, returns itself.
const ImageFormat* ImageFormat::sRGBVariant() const {
    switch (code) {
    case CODE_RGB8: return SRGB8();
    case CODE_RGBA8: return SRGBA8();
    case CODE_RGB_DXT1: return SRGB_DXT1();
    case CODE_RGBA_DXT1: return SRGBA_DXT1();
    case CODE_RGBA_DXT3: return SRGBA_DXT3();
    case CODE_RGBA_DXT5: return SRGBA_DXT5();
    // Returning this means the result is never null. A caller cannot tell "already sRGB" apart
    // from "no sRGB twin".
    default: return this;
    }
}

// Two formats count as the same memory layout when their bytes can be reinterpreted as each other
// without conversion, which these field comparisons decide.
bool ImageFormat::sameMemoryLayout(const ImageFormat* other) const {
    // Identity is checked first, so a compressed format still matches itself even though the next
    // test rejects compressed pairs.
    if (other == this) {
        return true;
    }
    // Compressed data has no per-pixel layout to compare, so any pair involving one, apart from
    // identity, is reported as different.
    if (other == nullptr || compressed || other->compressed) {
        return false;
    }
    // All five fields must agree. RGB8 and SRGB8 share size and data type but differ in colour
    // space, so they count as different layouts.
    return colorSpace == other->colorSpace && floatingPoint == other->floatingPoint &&
           numComponents == other->numComponents && cpuBitsPerPixel == other->cpuBitsPerPixel &&
           openGLDataFormat == other->openGLDataFormat;
}

// The result holds 1 for each channel the format stores and 0 otherwise, in red, green, blue and
// alpha order.
Color4 ImageFormat::channelMask() const {
    // Only presence matters, not width: 8 bits and 32 bits both give 1.0f.
    const auto present = [](int32_t bits) { return bits != 0 ? 1.0f : 0.0f; };
    // Luminance is counted in the red slot. A format with luminanceBits 8, alphaBits 8 and no
    // colour bits yields (1, 0, 0, 1).
    return Color4(present(redBits + luminanceBits), present(greenBits), present(blueBits), present(alphaBits));
}

// Two formats match when they have the same number of components and the same set of present
// channels, whatever their bit widths or number format.
bool ImageFormat::sameChannels(const ImageFormat* other) const {
    // A null format matches nothing, so callers need not test for null themselves.
    if (other == nullptr) {
        return false;
    }
    // The lambda reduces each width to present or absent, so 8 and 16 count as the same.
    const auto same = [](int32_t a, int32_t b) { return (a != 0) == (b != 0); };
    // With this rule, RGB8 and RGB32F compare equal (three components, RGB present), while RGB8
    // and RGBA8 differ in both component count and alpha.
    return numComponents == other->numComponents && same(alphaBits, other->alphaBits) &&
           same(redBits, other->redBits) && same(greenBits, other->greenBits) &&
           same(blueBits, other->blueBits) && same(luminanceBits, other->luminanceBits) &&
           same(stencilBits, other->stencilBits) && same(depthBits, other->depthBits);
}

} // namespace Tarrow
