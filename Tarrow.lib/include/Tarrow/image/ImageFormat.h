// The catalogue of pixel formats: one immutable record per format, always handled by pointer, so
// two formats are equal exactly when their pointers are.
#pragma once

#include <Tarrow/core/Array.h>
#include <Tarrow/math/Color4.h>

#include <cstdint>
#include <string>

namespace Tarrow {

class ImageFormat {
public:
    // Every format the engine can name. Some codes have no record (the Bayer mosaics, HSV, ARGB8
    // and a few integer formats); the converters still accept the Bayer codes.
    enum Code : int32_t {
        CODE_NONE = -1,
        CODE_L8 = 0,
        CODE_L16 = 1,
        CODE_L16F = 2,
        CODE_L32F = 3,
        CODE_A8 = 4,
        CODE_A16 = 5,
        CODE_A16F = 6,
        CODE_A32F = 7,
        CODE_LA4 = 8,
        CODE_LA8 = 9,
        CODE_LA16 = 10,
        CODE_LA16F = 11,
        CODE_LA32F = 12,
        CODE_RGB5 = 13,
        CODE_RGB5A1 = 14,
        CODE_RGB8 = 15,
        CODE_RGB10 = 16,
        CODE_RGB10A2 = 17,
        CODE_RGB16 = 18,
        CODE_RGB16F = 19,
        CODE_RGB32F = 20,
        CODE_R11G11B10F = 21,
        CODE_RGB9E5F = 22,
        CODE_RGB8I = 23,
        CODE_RGB8UI = 24,
        CODE_RGBA8I = 25,
        CODE_RGBA8UI = 26,
        CODE_RGB8_SNORM = 27,
        CODE_RGBA8_SNORM = 28,
        CODE_RGB16_SNORM = 29,
        CODE_RGBA16_SNORM = 30,
        CODE_ARGB8 = 31,
        CODE_BGR8 = 32,
        CODE_BGRA8 = 33,
        CODE_R8 = 34,
        CODE_R8I = 35,
        CODE_R8UI = 36,
        CODE_R16 = 37,
        CODE_R16I = 38,
        CODE_R16UI = 39,
        CODE_R32I = 40,
        CODE_R32UI = 41,
        CODE_RG8 = 42,
        CODE_RG8I = 43,
        CODE_RG8UI = 44,
        CODE_RG16 = 45,
        CODE_RG16I = 46,
        CODE_RG16UI = 47,
        CODE_R16F = 48,
        CODE_RG16F = 49,
        CODE_RG32I = 50,
        CODE_RG32UI = 51,
        CODE_R32F = 52,
        CODE_RG32F = 53,
        CODE_RGBA8 = 54,
        CODE_RGBA16 = 55,
        CODE_RGBA16F = 56,
        CODE_RGBA32F = 57,
        CODE_RGBA16I = 58,
        CODE_RGBA16UI = 59,
        CODE_RGB32I = 60,
        CODE_RGB32UI = 61,
        CODE_RGBA32I = 62,
        CODE_RGBA32UI = 63,
        CODE_BAYER_RGGB8 = 64,
        CODE_BAYER_GRBG8 = 65,
        CODE_BAYER_GBRG8 = 66,
        CODE_BAYER_BGGR8 = 67,
        CODE_BAYER_RGGB32F = 68,
        CODE_BAYER_GRBG32F = 69,
        CODE_BAYER_GBRG32F = 70,
        CODE_BAYER_BGGR32F = 71,
        CODE_HSV8 = 72,
        CODE_HSV32F = 73,
        CODE_YUV420_PLANAR = 74,
        CODE_YUV422 = 75,
        CODE_YUV444 = 76,
        CODE_RGB_DXT1 = 77,
        CODE_RGBA_DXT1 = 78,
        CODE_RGBA_DXT3 = 79,
        CODE_RGBA_DXT5 = 80,
        CODE_SRGB8 = 81,
        CODE_SRGBA8 = 82,
        CODE_SL8 = 83,
        CODE_SLA8 = 84,
        CODE_SRGB_DXT1 = 85,
        CODE_SRGBA_DXT1 = 86,
        CODE_SRGBA_DXT3 = 87,
        CODE_SRGBA_DXT5 = 88,
        CODE_DEPTH16 = 89,
        CODE_DEPTH24 = 90,
        CODE_DEPTH32 = 91,
        CODE_DEPTH32F = 92,
        CODE_STENCIL1 = 93,
        CODE_STENCIL4 = 94,
        CODE_STENCIL8 = 95,
        CODE_STENCIL16 = 96,
        CODE_DEPTH24_STENCIL8 = 97,
        CODE_NUM = 98
    };

    enum ColorSpace : int32_t {
        COLOR_SPACE_NONE = 0,
        COLOR_SPACE_RGB = 1,
        COLOR_SPACE_YUV = 3,
        COLOR_SPACE_SRGB = 4
    };

    enum NumberFormat : int32_t {
        NUMBER_FORMAT_FLOAT = 0,
        NUMBER_FORMAT_INTEGER = 1,
        NUMBER_FORMAT_NORMALIZED = 2,
        NUMBER_FORMAT_COMPRESSED = 3
    };

    // 3 for the YUV formats, 2 for depth plus stencil.
    const int32_t numComponents;
    const bool compressed;
    const Code code;
    const ColorSpace colorSpace;
    // OpenGL internal format of a texture or render buffer of this format.
    const uint32_t openGLFormat;
    // OpenGL client format and type used when pixels of this format are transferred.
    const uint32_t openGLBaseFormat;
    const int32_t luminanceBits;
    const int32_t alphaBits;
    const int32_t redBits;
    const int32_t greenBits;
    const int32_t blueBits;
    const int32_t stencilBits;
    const int32_t depthBits;
    // For the block-compressed formats: the bits of one 4 x 4 block.
    const int32_t cpuBitsPerPixel;
    // RGB8 occupies 32 bits on the GPU.
    const int32_t openGLBitsPerPixel;
    const uint32_t openGLDataFormat;
    // True for RGB5A1 and RGB10A2 as well: their alpha is too coarse to blend with.
    const bool opaque;
    const bool floatingPoint;
    const NumberFormat numberFormat;

    // Carried to every converter for future use; no converter consults it yet.
    enum BayerAlgorithm : int32_t {
        BAYER_ALGORITHM_NONE = 0,
        BAYER_ALGORITHM_FAST = 1,
        BAYER_ALGORITHM_MHC = 2,
        BAYER_ALGORITHM_HIGH_QUALITY = 3
    };

    ImageFormat(const ImageFormat&) = delete;
    ImageFormat& operator=(const ImageFormat&) = delete;

    // The automatic choice: null, wherever a format is optional.
    static const ImageFormat* AUTO() { return nullptr; }

    static const ImageFormat* L8();
    static const ImageFormat* L16();
    static const ImageFormat* L16F();
    static const ImageFormat* L32F();
    static const ImageFormat* A8();
    static const ImageFormat* A16();
    static const ImageFormat* A16F();
    static const ImageFormat* A32F();
    static const ImageFormat* LA4();
    static const ImageFormat* LA8();
    static const ImageFormat* LA16();
    static const ImageFormat* LA16F();
    static const ImageFormat* LA32F();
    static const ImageFormat* RGB5();
    static const ImageFormat* RGB5A1();
    static const ImageFormat* RGB8();
    static const ImageFormat* RGB10();
    static const ImageFormat* RGB10A2();
    static const ImageFormat* RGB16();
    static const ImageFormat* RGB16F();
    static const ImageFormat* RGB32F();
    static const ImageFormat* R11G11B10F();
    static const ImageFormat* RGB9E5F();
    static const ImageFormat* RGB8I();
    static const ImageFormat* RGB8UI();
    static const ImageFormat* RGBA8I();
    static const ImageFormat* RGBA8UI();
    static const ImageFormat* RGB8_SNORM();
    static const ImageFormat* RGBA8_SNORM();
    static const ImageFormat* RGB16_SNORM();
    static const ImageFormat* RGBA16_SNORM();
    static const ImageFormat* BGR8();
    static const ImageFormat* BGRA8();
    static const ImageFormat* R8();
    static const ImageFormat* R8I();
    static const ImageFormat* R8UI();
    static const ImageFormat* R16();
    static const ImageFormat* R16I();
    static const ImageFormat* R16UI();
    static const ImageFormat* R32I();
    static const ImageFormat* R32UI();
    static const ImageFormat* RG8();
    static const ImageFormat* RG8I();
    static const ImageFormat* RG8UI();
    static const ImageFormat* R16F();
    static const ImageFormat* RG16F();
    static const ImageFormat* R32F();
    static const ImageFormat* RG32F();
    static const ImageFormat* RGBA8();
    static const ImageFormat* RGBA16();
    static const ImageFormat* RGBA16F();
    static const ImageFormat* RGBA32F();
    static const ImageFormat* RGB32I();
    static const ImageFormat* RGB32UI();
    static const ImageFormat* RGBA32I();
    static const ImageFormat* RGBA32UI();
    static const ImageFormat* YUV420_PLANAR();
    static const ImageFormat* YUV422();
    static const ImageFormat* YUV444();
    static const ImageFormat* RGB_DXT1();
    static const ImageFormat* RGBA_DXT1();
    static const ImageFormat* RGBA_DXT3();
    static const ImageFormat* RGBA_DXT5();
    static const ImageFormat* SRGB8();
    static const ImageFormat* SRGBA8();
    static const ImageFormat* SL8();
    static const ImageFormat* SLA8();
    static const ImageFormat* SRGB_DXT1();
    static const ImageFormat* SRGBA_DXT1();
    static const ImageFormat* SRGBA_DXT3();
    static const ImageFormat* SRGBA_DXT5();
    static const ImageFormat* DEPTH16();
    static const ImageFormat* DEPTH24();
    static const ImageFormat* DEPTH32();
    static const ImageFormat* DEPTH32F();
    static const ImageFormat* STENCIL1();
    static const ImageFormat* STENCIL4();
    static const ImageFormat* STENCIL8();
    static const ImageFormat* STENCIL16();
    static const ImageFormat* DEPTH24_STENCIL8();

    // Null for codes without a record and for anything outside the code range.
    static const ImageFormat* fromCode(Code code);

    // "auto" in any letter case gives null; otherwise an exact, case-sensitive name.
    static const ImageFormat* fromString(const std::string& name);

    // The name of any code, with or without a record; "" outside the code range.
    static const std::string& nameOfCode(Code code);

    const std::string& name() const;

    // Itself when the format already has alpha; null when no alpha form exists.
    const ImageFormat* withAlpha() const;

    // The sRGB counterpart of the 8-bit RGB(A) and DXT formats; every other format returns itself.
    const ImageFormat* sRGBVariant() const;

    // Whether pixel memory of one format can be read as the other. Channel order is not compared.
    bool sameMemoryLayout(const ImageFormat* other) const;

    // 1 in each channel the format stores, 0 elsewhere; luminance counts as red. Depth and stencil
    // formats give all zeros.
    Color4 channelMask() const;

    // Same number of components and the same set of channels; bit counts and order do not matter.
    bool sameChannels(const ImageFormat* other) const;

    // Converts width x height pixels from one format to another, optionally flipping them top to
    // bottom. Rows run top first; row padding is counted in bits. Every format uses plane 0 alone
    // except YUV420_PLANAR, which takes its Y, U and V planes in elements 0, 1 and 2. The caller
    // provides destination memory of the right size. Returns false, writing nothing, when no
    // conversion exists for this pair with these options (or the size does not fit a YUV layout).
    static bool convert(const Array<const void*>& sourcePlanes, int width, int height,
                        const ImageFormat* sourceFormat, int sourceRowPadding,
                        const Array<void*>& destinationPlanes, const ImageFormat* destinationFormat,
                        int destinationRowPadding, bool invertY = false,
                        BayerAlgorithm bayerAlgorithm = BAYER_ALGORITHM_MHC);

    // The same by code: the only way to name the Bayer mosaics, which have no record.
    static bool convert(const Array<const void*>& sourcePlanes, int width, int height, Code sourceCode,
                        int sourceRowPadding, const Array<void*>& destinationPlanes, Code destinationCode,
                        int destinationRowPadding, bool invertY = false,
                        BayerAlgorithm bayerAlgorithm = BAYER_ALGORITHM_MHC);

    // The same over plain arrays of plane pointers.
    static bool convert(const void* const* sourcePlanes, int sourcePlaneCount, int width, int height,
                        Code sourceCode, int sourceRowPadding, void* const* destinationPlanes,
                        int destinationPlaneCount, Code destinationCode, int destinationRowPadding,
                        bool invertY = false, BayerAlgorithm bayerAlgorithm = BAYER_ALGORITHM_MHC);

private:
    constexpr ImageFormat(int32_t numComponents, bool compressed, Code code, ColorSpace colorSpace,
                          uint32_t openGLFormat, uint32_t openGLBaseFormat, int32_t luminanceBits,
                          int32_t alphaBits, int32_t redBits, int32_t greenBits, int32_t blueBits,
                          int32_t stencilBits, int32_t depthBits, int32_t cpuBitsPerPixel,
                          int32_t openGLBitsPerPixel, uint32_t openGLDataFormat, bool opaque,
                          NumberFormat numberFormat)
        : numComponents(numComponents), compressed(compressed), code(code), colorSpace(colorSpace),
          openGLFormat(openGLFormat), openGLBaseFormat(openGLBaseFormat), luminanceBits(luminanceBits),
          alphaBits(alphaBits), redBits(redBits), greenBits(greenBits), blueBits(blueBits),
          stencilBits(stencilBits), depthBits(depthBits), cpuBitsPerPixel(cpuBitsPerPixel),
          openGLBitsPerPixel(openGLBitsPerPixel), openGLDataFormat(openGLDataFormat), opaque(opaque),
          floatingPoint(numberFormat == NUMBER_FORMAT_FLOAT), numberFormat(numberFormat) {}

    static const ImageFormat s_records[];
};

} // namespace Tarrow
