// The CPU pixel converter: a table of row converters between formats, with a two-step path through
// RGBA32F for pairs that no row covers.
//
// Sections: byte/float helpers; the per-pixel row loop; the Bayer mosaic and demosaic; YUV; the
// table; ImageFormat::convert.
#include <Tarrow/image/ImageFormat.h>

#include <Tarrow/core/System.h>
#include <Tarrow/core/debugAssert.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace Tarrow {

namespace {

using Code = ImageFormat::Code;

// ---------------------------------------------------------------------------------------------
// Byte and float helpers. Floats go through memcpy: padded rows leave them unaligned.

constexpr float byteToFloatScale = 1.0f / 255.0f;

inline float byteToFloat(uint8_t byte) {
    return float(byte) * byteToFloatScale;
}

// NaN and everything not above 0 give 0.
inline uint8_t floatToByte(float value) {
    if (!(value > 0.0f)) {
        return 0;
    }
    // Anything at or above 1.0 saturates, so HDR values and infinity clamp instead of overflowing
    // the uint8_t cast.
    if (value >= 1.0f) {
        return 255;
    }
    // Adding 0.5 before the truncating cast rounds to nearest. For example, 0.5 gives 127.5 + 0.5
    // = 128, and 0.2 gives 51 + 0.5 = 51.5, which truncates to 51.
    return uint8_t(value * 255.0f + 0.5f);
}

// Reads four bytes in machine byte order from any address; nothing here requires float alignment.
inline float loadFloat(const uint8_t* source) {
    float value;
    std::memcpy(&value, source, sizeof(float));
    return value;
}

inline void storeFloat(uint8_t* destination, float value) {
    std::memcpy(destination, &value, sizeof(float));
}

// ---------------------------------------------------------------------------------------------
// The row loop every per-pixel routine shares. Padding arrives in bits and is skipped in whole bytes.

struct Rows {
    // Each plane pointer addresses the first byte of row 0 of the region this call covers.
    const uint8_t* source;
    int width;
    int height;
    // Padding per row in bits; only the whole-byte part (bits / 8) moves the stride, so 12 bits of
    // padding add 1 byte.
    int sourcePaddingBits;
    uint8_t* destination;
    int destinationPaddingBits;
    // When set, destination row y is filled from source row height - 1 - y.
    bool invertY;
};

// Visits every pixel row by row and hands the functor byte pointers of one source and one
// destination pixel. Strides are pixel bytes times width plus padding bytes. For example, width
// 10, 3 bytes a pixel and 16 padding bits give 30 + 2 = 32 bytes a row. Padding bytes are skipped,
// never written.
template <size_t SOURCE_BYTES, size_t DESTINATION_BYTES, class PixelFunction>
void convertPixels(const Rows& rows, PixelFunction convertPixel) {
    const size_t width = size_t(rows.width);
    const size_t sourceStride = width * SOURCE_BYTES + size_t(rows.sourcePaddingBits / 8);
    const size_t destinationStride = width * DESTINATION_BYTES + size_t(rows.destinationPaddingBits / 8);
    for (int y = 0; y < rows.height; ++y) {
        // The flip is done by choosing the source row; destination rows are always written top to
        // bottom.
        const int sourceRow = rows.invertY ? rows.height - 1 - y : y;
        const uint8_t* source = rows.source + size_t(sourceRow) * sourceStride;
        uint8_t* destination = rows.destination + size_t(y) * destinationStride;
        for (size_t x = 0; x < width; ++x) {
            convertPixel(source + x * SOURCE_BYTES, destination + x * DESTINATION_BYTES);
        }
    }
}

// The routine argument block built by convert. Plane arrays hold one pointer for packed formats
// and three for YUV420_PLANAR. The codes are carried so that one routine can serve several table
// rows, as the Bayer routines do.
struct RoutineArguments {
    const void* const* sourcePlanes;
    int width;
    int height;
    int sourcePaddingBits;
    void* const* destinationPlanes;
    int destinationPaddingBits;
    bool invertY;
    Code sourceCode;
    Code destinationCode;
    ImageFormat::BayerAlgorithm bayerAlgorithm;

    // Only plane 0 goes into Rows; the planar YUV routines read the other planes themselves.
    Rows rows() const {
        return {static_cast<const uint8_t*>(sourcePlanes[0]), width, height, sourcePaddingBits,
                static_cast<uint8_t*>(destinationPlanes[0]), destinationPaddingBits, invertY};
    }
};

using Routine = void (*)(const RoutineArguments&);

// Grey is spread into all three channels unchanged.
void l8ToRGB8(const RoutineArguments& arguments) {
    convertPixels<1, 3>(arguments.rows(), [](const uint8_t* s, uint8_t* d) { d[0] = d[1] = d[2] = s[0]; });
}

// Each float is clamped to [0, 1] by floatToByte before being spread into the three channels.
void l32FToRGB8(const RoutineArguments& arguments) {
    convertPixels<4, 3>(arguments.rows(), [](const uint8_t* s, uint8_t* d) { d[0] = d[1] = d[2] = floatToByte(loadFloat(s)); });
}

// The strides carry no padding: this routine's table row accepts none, so findEntry only sends it
// requests with zero padding.
void rgb8ToRGBA8(const RoutineArguments& arguments) {
    const Rows rows = arguments.rows();
    const size_t width = size_t(rows.width);
    const size_t sourceStride = width * 3;
    const size_t destinationStride = width * 4;
    // Every pixel but a row's last is read as four bytes, its own three and the next pixel's first,
    // whose place the opaque alpha then takes: one load and one store a pixel. The last pixel of a
    // row is read bytewise, so nothing past the source is touched.
    const uint32_t alpha = System::machineEndian() == ENDIAN_LITTLE ? 0xFF000000u : 0x000000FFu;
    const uint32_t colour = ~alpha;
    for (int y = 0; y < rows.height; ++y) {
        const int sourceRow = rows.invertY ? rows.height - 1 - y : y;
        const uint8_t* source = rows.source + size_t(sourceRow) * sourceStride;
        uint8_t* destination = rows.destination + size_t(y) * destinationStride;
        size_t x = 0;
        // Stops one pixel early, so a width of 1 goes straight to the tail and a width of 0 writes
        // nothing.
        for (; x + 1 < width; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, source + x * 3, 4);
            pixel = (pixel & colour) | alpha;
            std::memcpy(destination + x * 4, &pixel, 4);
        }
        if (x < width) {
            destination[x * 4] = source[x * 3];
            destination[x * 4 + 1] = source[x * 3 + 1];
            destination[x * 4 + 2] = source[x * 3 + 2];
            destination[x * 4 + 3] = 255;
        }
    }
}

// Serves RGB8 to BGR8 and back: exchanging bytes 0 and 2 is its own inverse.
void swapRedBlue8(const RoutineArguments& arguments) {
    // s[0] is saved before d[0] is written, so the exchange still holds when source and
    // destination are the same bytes.
    convertPixels<3, 3>(arguments.rows(), [](const uint8_t* s, uint8_t* d) {
        const uint8_t first = s[0];
        d[1] = s[1];
        d[0] = s[2];
        d[2] = first;
    });
}

// The missing alpha becomes fully opaque, 1.0.
void rgb8ToRGBA32F(const RoutineArguments& arguments) {
    convertPixels<3, 16>(arguments.rows(), [](const uint8_t* s, uint8_t* d) {
        storeFloat(d, byteToFloat(s[0]));
        storeFloat(d + 4, byteToFloat(s[1]));
        storeFloat(d + 8, byteToFloat(s[2]));
        storeFloat(d + 12, 1.0f);
    });
}

// Reverses the byte order into RGB and adds an opaque alpha of 255.
void bgr8ToRGBA8(const RoutineArguments& arguments) {
    convertPixels<3, 4>(arguments.rows(), [](const uint8_t* s, uint8_t* d) {
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
        d[3] = 255;
    });
}

void bgr8ToRGBA32F(const RoutineArguments& arguments) {
    convertPixels<3, 16>(arguments.rows(), [](const uint8_t* s, uint8_t* d) {
        storeFloat(d, byteToFloat(s[2]));
        storeFloat(d + 4, byteToFloat(s[1]));
        storeFloat(d + 8, byteToFloat(s[0]));
        storeFloat(d + 12, 1.0f);
    });
}

// Alpha is dropped; the colour bytes are copied as they are.
void rgba8ToRGB8(const RoutineArguments& arguments) {
    convertPixels<4, 3>(arguments.rows(), [](const uint8_t* s, uint8_t* d) {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
    });
}

void rgba8ToBGR8(const RoutineArguments& arguments) {
    convertPixels<4, 3>(arguments.rows(), [](const uint8_t* s, uint8_t* d) {
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
    });
}

void rgba8ToRGBA32F(const RoutineArguments& arguments) {
    convertPixels<4, 16>(arguments.rows(), [](const uint8_t* s, uint8_t* d) {
        storeFloat(d, byteToFloat(s[0]));
        storeFloat(d + 4, byteToFloat(s[1]));
        storeFloat(d + 8, byteToFloat(s[2]));
        storeFloat(d + 12, byteToFloat(s[3]));
    });
}

// The three floats are copied as raw bytes, with no conversion, and alpha 1.0 is appended.
void rgb32FToRGBA32F(const RoutineArguments& arguments) {
    convertPixels<12, 16>(arguments.rows(), [](const uint8_t* s, uint8_t* d) {
        std::memcpy(d, s, 12);
        storeFloat(d + 12, 1.0f);
    });
}

// Alpha is dropped, and each colour is clamped and rounded by floatToByte.
void rgba32FToRGB8(const RoutineArguments& arguments) {
    convertPixels<16, 3>(arguments.rows(), [](const uint8_t* s, uint8_t* d) {
        d[0] = floatToByte(loadFloat(s));
        d[1] = floatToByte(loadFloat(s + 4));
        d[2] = floatToByte(loadFloat(s + 8));
    });
}

void rgba32FToRGBA8(const RoutineArguments& arguments) {
    convertPixels<16, 4>(arguments.rows(), [](const uint8_t* s, uint8_t* d) {
        d[0] = floatToByte(loadFloat(s));
        d[1] = floatToByte(loadFloat(s + 4));
        d[2] = floatToByte(loadFloat(s + 8));
        d[3] = floatToByte(loadFloat(s + 12));
    });
}

// The same as rgba32FToRGB8, with red written to byte 2 and blue to byte 0.
void rgba32FToBGR8(const RoutineArguments& arguments) {
    convertPixels<16, 3>(arguments.rows(), [](const uint8_t* s, uint8_t* d) {
        d[2] = floatToByte(loadFloat(s));
        d[1] = floatToByte(loadFloat(s + 4));
        d[0] = floatToByte(loadFloat(s + 8));
    });
}

// Copies the first twelve bytes (red, green, blue) and leaves alpha behind.
void rgba32FToRGB32F(const RoutineArguments& arguments) {
    convertPixels<16, 12>(arguments.rows(), [](const uint8_t* s, uint8_t* d) { std::memcpy(d, s, 12); });
}

// ---------------------------------------------------------------------------------------------
// Temporary images come from the engine's pool and go back to it on every path out.

struct PoolFree {
    // Returns a block to the same System allocator that allocateTemporary took it from.
    void operator()(void* block) const { System::free(block); }
};
using PoolBlock = std::unique_ptr<uint8_t, PoolFree>;

// Asserts on a null result, so callers use the block without checking it.
PoolBlock allocateTemporary(size_t bytes) {
    PoolBlock block(static_cast<uint8_t*>(System::malloc(bytes)));
    alwaysAssert(block != nullptr, "ImageFormat::convert(): out of memory for a temporary image");
    return block;
}

// ---------------------------------------------------------------------------------------------
// Bayer mosaics: one channel sampled per pixel in a repeating 2 x 2 pattern.

enum Channel { RED = 0, GREEN = 1, BLUE = 2 };

// The channel sampled at (x, y): the pattern's two rows, even row first.
Channel bayerChannel(Code code, int x, int y) {
    // Indexed as [y & 1][x & 1]. For example, RGGB has red at (0, 0), green at (1, 0) and (0, 1),
    // and blue at (1, 1).
    static constexpr Channel rggb[2][2] = {{RED, GREEN}, {GREEN, BLUE}};
    static constexpr Channel grbg[2][2] = {{GREEN, BLUE}, {RED, GREEN}};
    static constexpr Channel gbrg[2][2] = {{GREEN, RED}, {BLUE, GREEN}};
    static constexpr Channel bggr[2][2] = {{BLUE, GREEN}, {GREEN, RED}};
    // Only the low bits matter, so any non-negative coordinate works, including x + 1 past the
    // last column as demosaic uses it.
    const int row = y & 1;
    const int column = x & 1;
    switch (code) {
    case ImageFormat::CODE_BAYER_RGGB8: return rggb[row][column];
    case ImageFormat::CODE_BAYER_GRBG8: return grbg[row][column];
    case ImageFormat::CODE_BAYER_GBRG8: return gbrg[row][column];
    // Both CODE_BAYER_BGGR8 and any other code fall here.
    default: return bggr[row][column];
    }
}

// Honours the destination padding: the rows claim it, so the mosaic writes it.
void mosaic(const uint8_t* rgb, int width, int height, Code code, uint8_t* destination, int destinationPaddingBits) {
    // The source is tightly packed RGB8 at 3 bytes a pixel; the destination has 1 byte a pixel
    // plus the padding bytes. For example, width 6 with 16 padding bits gives a stride of 8.
    const size_t stride = size_t(width) + size_t(destinationPaddingBits / 8);
    for (int y = 0; y < height; ++y) {
        const uint8_t* source = rgb + size_t(y) * size_t(width) * 3;
        uint8_t* row = destination + size_t(y) * stride;
        for (int x = 0; x < width; ++x) {
            // The channel value 0, 1 or 2 is the byte offset inside the RGB pixel, so the chosen
            // sample is copied as it is.
            row[x] = source[size_t(x) * 3 + bayerChannel(code, x, y)];
        }
    }
}

// Linear 5 x 5 demosaic kernels, rows by dy from -2 to 2; each sums to 8.
using Kernel = float[5][5];
// Estimates green at a red or blue site. The sum of weights is -1 + 2 + 6 + 2 - 1 = 8, so a flat
// image keeps its value.
constexpr Kernel crossKernel = {
    {0, 0, -1, 0, 0}, {0, 0, 2, 0, 0}, {-1, 2, 4, 2, -1}, {0, 0, 2, 0, 0}, {0, 0, -1, 0, 0}};
// Estimates, at a green site, the channel sampled by its left and right neighbours; horizontal
// neighbours carry the weight 4.
constexpr Kernel horizontalPairKernel = {
    {0, 0, 0.5f, 0, 0}, {0, -1, 0, -1, 0}, {-1, 4, 5, 4, -1}, {0, -1, 0, -1, 0}, {0, 0, 0.5f, 0, 0}};
// The transpose of horizontalPairKernel. It estimates, at a green site, the channel sampled above
// and below.
constexpr Kernel verticalPairKernel = {
    {0, 0, -1, 0, 0}, {0, -1, 4, -1, 0}, {0.5f, 0, 5, 0, 0.5f}, {0, -1, 4, -1, 0}, {0, 0, -1, 0, 0}};
// Estimates, at a red site, blue (and the reverse) from the four diagonal neighbours.
constexpr Kernel diagonalKernel = {
    {0, 0, -1.5f, 0, 0}, {0, 2, 0, 2, 0}, {-1.5f, 0, 6, 0, -1.5f}, {0, 2, 0, 2, 0}, {0, 0, -1.5f, 0, 0}};

// Neighbours wrap around the image edges.
uint8_t interpolate(const uint8_t* bayer, int width, int height, int x, int y, const Kernel& kernel) {
    // Sums the weighted neighbours in the 0..1 float range and divides by the kernel total of 8.
    // The result goes through floatToByte, so an undershoot below 0 becomes 0 and an overshoot
    // above 1 becomes 255.
    float sum = 0.0f;
    for (int dy = -2; dy <= 2; ++dy) {
        // The double modulo keeps negative offsets in range. With y = 0, dy = -2 and height 5, -2
        // % 5 = -2, then (-2 + 5) % 5 = 3, the third row from the top.
        const int row = ((y + dy) % height + height) % height;
        for (int dx = -2; dx <= 2; ++dx) {
            const float weight = kernel[dy + 2][dx + 2];
            // Zero weights are skipped, so only the kernel's nonzero taps read memory.
            if (weight != 0.0f) {
                const int column = ((x + dx) % width + width) % width;
                sum += byteToFloat(bayer[size_t(row) * size_t(width) + size_t(column)]) * weight;
            }
        }
    }
    return floatToByte(sum / 8.0f);
}

// Both buffers are tightly packed, with no padding and no flip. bayerToRGBA32F applies those
// afterwards on the whole RGB8 image.
void demosaic(const uint8_t* bayer, int width, int height, Code code, uint8_t* rgb) {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* pixel = rgb + (size_t(y) * size_t(width) + size_t(x)) * 3;
            const Channel own = bayerChannel(code, x, y);
            // The sampled channel is copied exactly; only the other two channels are estimated.
            pixel[own] = bayer[size_t(y) * size_t(width) + size_t(x)];
            if (own == GREEN) {
                // The channel of the right-hand neighbour names what the horizontal kernel
                // estimates. In RGGB at (1, 0), the pixel is green, (2, 0) is red, so red comes
                // from the horizontal kernel and blue from the vertical one.
                const Channel horizontal = bayerChannel(code, x + 1, y);
                const Channel vertical = horizontal == RED ? BLUE : RED;
                pixel[horizontal] = interpolate(bayer, width, height, x, y, horizontalPairKernel);
                pixel[vertical] = interpolate(bayer, width, height, x, y, verticalPairKernel);
            } else {
                // At a red site the diagonal kernel estimates blue, and at a blue site it
                // estimates red.
                const Channel opposite = own == RED ? BLUE : RED;
                pixel[GREEN] = interpolate(bayer, width, height, x, y, crossKernel);
                pixel[opposite] = interpolate(bayer, width, height, x, y, diagonalKernel);
            }
        }
    }
}

// The flip happens while quantising into the temporary RGB8 image.
void rgba32FToBayer(const RoutineArguments& arguments) {
    // The size is never zero bytes, even for an empty image; the temporary is tight RGB8.
    const size_t pixels = size_t(arguments.width) * size_t(arguments.height);
    PoolBlock rgb = allocateTemporary(std::max<size_t>(pixels * 3, 1));
    void* rgbPlane = rgb.get();
    // The temporary plane has zero padding on both sides. The flip is applied in this step, so
    // mosaic copies rows in order.
    rgba32FToRGB8({arguments.sourcePlanes, arguments.width, arguments.height, 0, &rgbPlane, 0, arguments.invertY,
                   arguments.sourceCode, ImageFormat::CODE_RGB8, arguments.bayerAlgorithm});
    mosaic(rgb.get(), arguments.width, arguments.height, arguments.destinationCode,
           static_cast<uint8_t*>(arguments.destinationPlanes[0]), arguments.destinationPaddingBits);
}

// The demosaic reads the unflipped mosaic. The flip is applied when the RGB8 rows are read into
// the RGBA32F destination.
void bayerToRGBA32F(const RoutineArguments& arguments) {
    const size_t pixels = size_t(arguments.width) * size_t(arguments.height);
    PoolBlock rgb = allocateTemporary(std::max<size_t>(pixels * 3, 1));
    demosaic(static_cast<const uint8_t*>(arguments.sourcePlanes[0]), arguments.width, arguments.height,
             arguments.sourceCode, rgb.get());
    const void* rgbPlane = rgb.get();
    // The destination padding is passed as 0: this routine's table row refuses destination
    // padding, so findEntry sends none.
    rgb8ToRGBA32F({&rgbPlane, arguments.width, arguments.height, 0, arguments.destinationPlanes, 0,
                   arguments.invertY, ImageFormat::CODE_RGB8, arguments.destinationCode, arguments.bayerAlgorithm});
}

// ---------------------------------------------------------------------------------------------
// YUV, 8-bit studio range in integer arithmetic.

struct YUV {
    uint8_t y, u, v;
};

// Integer luma with rounding by +128 before the shift. Black (0, 0, 0) gives 0 + 16 = 16. White
// gives (220 * 255 + 128) >> 8 = 219, plus 16 = 235.
inline int lumaOf(int r, int g, int b) {
    return ((66 * r + 129 * g + 25 * b + 128) >> 8) + 16;
}
// The weights sum to 0, so any grey gives 128. Pure blue gives (112 * 255 + 128) >> 8 = 112, plus
// 128 = 240.
inline int blueDifferenceOf(int r, int g, int b) {
    return ((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128;
}
// Grey gives 128 here too. Pure red gives (112 * 255 + 128) >> 8 = 112, plus 128 = 240.
inline int redDifferenceOf(int r, int g, int b) {
    return ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128;
}

inline uint8_t clampByte(int value) {
    return uint8_t(std::clamp(value, 0, 255));
}

// The reverse transform, with each channel clamped to 0..255. Y = 235 with U = V = 128 gives (298
// * 219 + 128) >> 8 = 255 in every channel; Y = 16 gives 0.
inline void yuvToRGB(int y, int u, int v, uint8_t* rgb) {
    const int c = y - 16;
    const int d = u - 128;
    const int e = v - 128;
    rgb[0] = clampByte((298 * c + 409 * e + 128) >> 8);
    rgb[1] = clampByte((298 * c - 100 * d - 208 * e + 128) >> 8);
    rgb[2] = clampByte((298 * c + 516 * d + 128) >> 8);
}

void rgb8ToYUV444(const RoutineArguments& arguments) {
    convertPixels<3, 3>(arguments.rows(), [](const uint8_t* s, uint8_t* d) {
        // The casts are applied without clamping.
        d[0] = uint8_t(lumaOf(s[0], s[1], s[2]));
        d[1] = uint8_t(blueDifferenceOf(s[0], s[1], s[2]));
        d[2] = uint8_t(redDifferenceOf(s[0], s[1], s[2]));
    });
}

void yuv444ToRGB8(const RoutineArguments& arguments) {
    convertPixels<3, 3>(arguments.rows(), [](const uint8_t* s, uint8_t* d) { yuvToRGB(s[0], s[1], s[2], d); });
}

// Two pixels share one U and V, computed from their average colour.
void rgb8ToYUV422(const RoutineArguments& arguments) {
    // Each pair of pixels is one unit: 6 RGB bytes become 4 bytes in the order Y0, U, Y1, V, over
    // width / 2 units a row. sizeFits guarantees an even width. The table gives this routine no
    // padding and no flip, so the Rows carry zero and false.
    convertPixels<6, 4>({static_cast<const uint8_t*>(arguments.sourcePlanes[0]), arguments.width / 2, arguments.height,
                         0, static_cast<uint8_t*>(arguments.destinationPlanes[0]), 0, false},
                        [](const uint8_t* s, uint8_t* d) {
                            // A truncating average of the pair; for example, 10 and 13 give 11.
                            const int r = (s[0] + s[3]) >> 1;
                            const int g = (s[1] + s[4]) >> 1;
                            const int b = (s[2] + s[5]) >> 1;
                            d[0] = uint8_t(lumaOf(s[0], s[1], s[2]));
                            d[1] = uint8_t(blueDifferenceOf(r, g, b));
                            d[2] = uint8_t(lumaOf(s[3], s[4], s[5]));
                            d[3] = uint8_t(redDifferenceOf(r, g, b));
                        });
}

void yuv422ToRGB8(const RoutineArguments& arguments) {
    convertPixels<4, 6>({static_cast<const uint8_t*>(arguments.sourcePlanes[0]), arguments.width / 2, arguments.height,
                         0, static_cast<uint8_t*>(arguments.destinationPlanes[0]), 0, false},
                        [](const uint8_t* s, uint8_t* d) {
                            // Both pixels of the pair use the shared U at s[1] and V at s[3], with
                            // their own Y at s[0] and s[2].
                            yuvToRGB(s[0], s[1], s[3], d);
                            yuvToRGB(s[2], s[1], s[3], d + 3);
                        });
}

// The chroma planes are width / 2 samples wide, one row for each two image rows. For example,
// width 8 with x = 5 and y = 3 gives 8 * 1 / 2 + 2 = 6.
inline size_t chromaIndex(int width, int x, int y) {
    return size_t(width) * size_t(y / 2) / 2 + size_t(x / 2);
}

// U and V of each 2 x 2 block come from the average of its two left pixels.
void rgb8ToYUV420Planar(const RoutineArguments& arguments) {
    // All planes are tightly packed: RGB8 in, then Y, U and V planes out.
    const uint8_t* rgb = static_cast<const uint8_t*>(arguments.sourcePlanes[0]);
    uint8_t* luma = static_cast<uint8_t*>(arguments.destinationPlanes[0]);
    uint8_t* blueDifference = static_cast<uint8_t*>(arguments.destinationPlanes[1]);
    uint8_t* redDifference = static_cast<uint8_t*>(arguments.destinationPlanes[2]);
    const int width = arguments.width;
    for (int y = 0; y < arguments.height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* pixel = rgb + (size_t(y) * size_t(width) + size_t(x)) * 3;
            luma[size_t(y) * size_t(width) + size_t(x)] = uint8_t(lumaOf(pixel[0], pixel[1], pixel[2]));
            // Chroma is written once for each 2 x 2 block, at its top-left pixel.
            if ((x & 1) == 0 && (y & 1) == 0) {
                // The row below exists, because sizeFits requires an even height and y is even
                // here.
                const uint8_t* below = pixel + size_t(width) * 3;
                const int r = (pixel[0] + below[0]) >> 1;
                const int g = (pixel[1] + below[1]) >> 1;
                const int b = (pixel[2] + below[2]) >> 1;
                blueDifference[chromaIndex(width, x, y)] = uint8_t(blueDifferenceOf(r, g, b));
                redDifference[chromaIndex(width, x, y)] = uint8_t(redDifferenceOf(r, g, b));
            }
        }
    }
}

// The reverse of rgb8ToYUV420Planar, with no padding and no flip.
void yuv420PlanarToRGB8(const RoutineArguments& arguments) {
    const uint8_t* luma = static_cast<const uint8_t*>(arguments.sourcePlanes[0]);
    const uint8_t* blueDifference = static_cast<const uint8_t*>(arguments.sourcePlanes[1]);
    const uint8_t* redDifference = static_cast<const uint8_t*>(arguments.sourcePlanes[2]);
    uint8_t* rgb = static_cast<uint8_t*>(arguments.destinationPlanes[0]);
    const int width = arguments.width;
    for (int y = 0; y < arguments.height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t index = size_t(y) * size_t(width) + size_t(x);
            // chromaIndex maps all four pixels of a 2 x 2 block to the same U and V samples.
            yuvToRGB(luma[index], blueDifference[chromaIndex(width, x, y)], redDifference[chromaIndex(width, x, y)],
                     rgb + index * 3);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// The table, searched in order. Each row converts one source code to one destination code.

struct ConversionEntry {
    // Each flag says the routine accepts a positive padding on that side, or a flip. findEntry
    // matches a request only when every flag the request needs is set.
    Routine routine;
    Code source;
    Code destination;
    bool sourcePadding;
    bool destinationPadding;
    bool invertY;
};

// findEntry returns the first row that matches. The YUV rows accept no flip and no padding, so
// such requests fall to the two-step path, which has no RGBA32F row for YUV.
constexpr ConversionEntry conversionTable[] = {
    {l8ToRGB8, ImageFormat::CODE_L8, ImageFormat::CODE_RGB8, false, false, true},
    {l32FToRGB8, ImageFormat::CODE_L32F, ImageFormat::CODE_RGB8, false, false, true},
    {rgb8ToRGBA8, ImageFormat::CODE_RGB8, ImageFormat::CODE_RGBA8, false, false, true},
    {swapRedBlue8, ImageFormat::CODE_RGB8, ImageFormat::CODE_BGR8, false, false, true},
    {rgb8ToRGBA32F, ImageFormat::CODE_RGB8, ImageFormat::CODE_RGBA32F, true, false, true},
    {swapRedBlue8, ImageFormat::CODE_BGR8, ImageFormat::CODE_RGB8, false, false, true},
    {bgr8ToRGBA8, ImageFormat::CODE_BGR8, ImageFormat::CODE_RGBA8, false, false, true},
    {bgr8ToRGBA32F, ImageFormat::CODE_BGR8, ImageFormat::CODE_RGBA32F, true, false, true},
    {rgba8ToRGB8, ImageFormat::CODE_RGBA8, ImageFormat::CODE_RGB8, false, false, true},
    {rgba8ToBGR8, ImageFormat::CODE_RGBA8, ImageFormat::CODE_BGR8, false, false, true},
    {rgba8ToRGBA32F, ImageFormat::CODE_RGBA8, ImageFormat::CODE_RGBA32F, true, false, true},
    {rgb32FToRGBA32F, ImageFormat::CODE_RGB32F, ImageFormat::CODE_RGBA32F, true, false, true},
    {rgba32FToRGB8, ImageFormat::CODE_RGBA32F, ImageFormat::CODE_RGB8, false, true, true},
    {rgba32FToRGBA8, ImageFormat::CODE_RGBA32F, ImageFormat::CODE_RGBA8, false, true, true},
    {rgba32FToBGR8, ImageFormat::CODE_RGBA32F, ImageFormat::CODE_BGR8, false, true, true},
    {rgba32FToRGB32F, ImageFormat::CODE_RGBA32F, ImageFormat::CODE_RGB32F, false, true, true},
    {rgba32FToBayer, ImageFormat::CODE_RGBA32F, ImageFormat::CODE_BAYER_RGGB8, false, true, true},
    {rgba32FToBayer, ImageFormat::CODE_RGBA32F, ImageFormat::CODE_BAYER_GBRG8, false, true, true},
    {rgba32FToBayer, ImageFormat::CODE_RGBA32F, ImageFormat::CODE_BAYER_GRBG8, false, true, true},
    {rgba32FToBayer, ImageFormat::CODE_RGBA32F, ImageFormat::CODE_BAYER_BGGR8, false, true, true},
    {bayerToRGBA32F, ImageFormat::CODE_BAYER_RGGB8, ImageFormat::CODE_RGBA32F, false, false, true},
    {bayerToRGBA32F, ImageFormat::CODE_BAYER_GBRG8, ImageFormat::CODE_RGBA32F, false, false, true},
    {bayerToRGBA32F, ImageFormat::CODE_BAYER_GRBG8, ImageFormat::CODE_RGBA32F, false, false, true},
    {bayerToRGBA32F, ImageFormat::CODE_BAYER_BGGR8, ImageFormat::CODE_RGBA32F, false, false, true},
    {rgb8ToYUV420Planar, ImageFormat::CODE_RGB8, ImageFormat::CODE_YUV420_PLANAR, false, false, false},
    {rgb8ToYUV422, ImageFormat::CODE_RGB8, ImageFormat::CODE_YUV422, false, false, false},
    {rgb8ToYUV444, ImageFormat::CODE_RGB8, ImageFormat::CODE_YUV444, false, false, false},
    {yuv420PlanarToRGB8, ImageFormat::CODE_YUV420_PLANAR, ImageFormat::CODE_RGB8, false, false, false},
    {yuv422ToRGB8, ImageFormat::CODE_YUV422, ImageFormat::CODE_RGB8, false, false, false},
    {yuv444ToRGB8, ImageFormat::CODE_YUV444, ImageFormat::CODE_RGB8, false, false, false},
};

// Padding of zero or less fits any row. For example, RGB8 to RGBA8 with 8 bits of source padding
// skips rgb8ToRGBA8, because its sourcePadding is false, and returns nullptr.
const ConversionEntry* findEntry(Code source, Code destination, int sourcePaddingBits, int destinationPaddingBits,
                                 bool invertY) {
    for (const ConversionEntry& entry : conversionTable) {
        if (entry.source == source && entry.destination == destination &&
            (sourcePaddingBits <= 0 || entry.sourcePadding) &&
            (destinationPaddingBits <= 0 || entry.destinationPadding) && (!invertY || entry.invertY)) {
            return &entry;
        }
    }
    return nullptr;
}

// Size of the band of RGBA32F rows the two-step path converts at a time.
constexpr size_t bandBytes = size_t(1) << 20;

// Counts as Bayer every code in the enum range from CODE_BAYER_RGGB8 to CODE_BAYER_BGGR8, so those
// four codes must stay adjacent.
bool isBayer(Code code) {
    return code >= ImageFormat::CODE_BAYER_RGGB8 && code <= ImageFormat::CODE_BAYER_BGGR8;
}

// YUV420_PLANAR is the only code that needs more than one plane.
int planeCount(Code code) {
    return code == ImageFormat::CODE_YUV420_PLANAR ? 3 : 1;
}

// Bits per pixel of every code the converter can name; the Bayer codes have no record.
int bitsPerPixel(Code code) {
    if (isBayer(code)) {
        return 8;
    }
    const ImageFormat* format = ImageFormat::fromCode(code);
    // A code with no format record gives 0 bits.
    return format != nullptr ? format->cpuBitsPerPixel : 0;
}

// The chroma of the YUV layouts is shared by pairs or blocks of pixels; odd sizes would read or
// write past the planes.
bool sizeFits(Code code, int width, int height) {
    // A pair of pixels shares one chroma sample in YUV422, and a 2 x 2 block shares one in YUV420.
    switch (code) {
    case ImageFormat::CODE_YUV422: return width % 2 == 0;
    case ImageFormat::CODE_YUV420_PLANAR: return width % 2 == 0 && height % 2 == 0;
    default: return true;
    }
}

void copySameFormat(const void* const* sourcePlanes, void* const* destinationPlanes, Code code, int width, int height,
                    int paddingBits) {
    if (code == ImageFormat::CODE_YUV420_PLANAR) {
        // Three separate planes: a full-resolution Y and quarter-resolution U and V.
        const size_t lumaBytes = size_t(width) * size_t(height);
        // The planes are tight, each quarter size: width 8 and height 4 give 32 luma bytes and 8
        // bytes for each chroma plane.
        const size_t chromaBytes = size_t(width / 2) * size_t(height / 2);
        std::memcpy(destinationPlanes[0], sourcePlanes[0], lumaBytes);
        std::memcpy(destinationPlanes[1], sourcePlanes[1], chromaBytes);
        std::memcpy(destinationPlanes[2], sourcePlanes[2], chromaBytes);
        return;
    }
    // Counts the padding in bits and rounds the total up to whole bytes. For example, width 3,
    // height 2, 24 bits a pixel and 8 padding bits give 2 * (72 + 8) = 160 bits, which is 20
    // bytes.
    const size_t bits = size_t(height) * (size_t(width) * size_t(bitsPerPixel(code)) + size_t(paddingBits));
    std::memcpy(destinationPlanes[0], sourcePlanes[0], (bits + 7) / 8);
}

// The 8-bit colour formats whose flip through RGBA32F gives every byte back unchanged (a byte
// survives the trip to float and back), so moving whole rows gives the same result.
bool flipsByteForByte(Code code) {
    return code == ImageFormat::CODE_RGB8 || code == ImageFormat::CODE_BGR8 || code == ImageFormat::CODE_RGBA8;
}

// Rows in reverse order; as in the two-step path, the padding bytes of the destination are not written.
void flipRows(const void* source, int sourcePaddingBits, void* destination, int destinationPaddingBits, Code code,
              int width, int height) {
    // Whole bytes a pixel times width; padding bytes are only stepped over.
    const size_t rowBytes = size_t(width) * size_t(bitsPerPixel(code) / 8);
    const size_t sourceStride = rowBytes + size_t(sourcePaddingBits / 8);
    const size_t destinationStride = rowBytes + size_t(destinationPaddingBits / 8);
    for (int y = 0; y < height; ++y) {
        std::memcpy(static_cast<uint8_t*>(destination) + size_t(y) * destinationStride,
                    static_cast<const uint8_t*>(source) + size_t(height - 1 - y) * sourceStride, rowBytes);
    }
}

} // namespace

bool ImageFormat::convert(const void* const* sourcePlanes, int sourcePlaneCount, int width, int height, Code sourceCode,
                          int sourceRowPadding, void* const* destinationPlanes, int destinationPlaneCount,
                          Code destinationCode, int destinationRowPadding, bool invertY, BayerAlgorithm bayerAlgorithm) {
    // Checked before anything else, since the planar routines index planes 1 and 2 without further
    // checks.
    alwaysAssert(sourcePlaneCount >= planeCount(sourceCode) && destinationPlaneCount >= planeCount(destinationCode),
                 "ImageFormat::convert(): YUV420_PLANAR needs three planes");
    // Invalid sizes return false before any byte is written.
    if (width < 0 || height < 0 || sourceRowPadding < 0 || destinationRowPadding < 0 ||
        !sizeFits(sourceCode, width, height) || !sizeFits(destinationCode, width, height)) {
        return false;
    }

    // A straight copy needs identical layouts: the same code, the same padding and no flip.
    if (sourceCode == destinationCode && sourceRowPadding == destinationRowPadding && !invertY) {
        copySameFormat(sourcePlanes, destinationPlanes, sourceCode, width, height, sourceRowPadding);
        return true;
    }
    // The padding may differ here, because flipRows uses a separate stride for each side.
    if (sourceCode == destinationCode && invertY && flipsByteForByte(sourceCode)) {
        flipRows(sourcePlanes[0], sourceRowPadding, destinationPlanes[0], destinationRowPadding, sourceCode, width,
                 height);
        return true;
    }

    // A direct table row, when one exists, does the whole conversion in one pass.
    if (const ConversionEntry* entry = findEntry(sourceCode, destinationCode, sourceRowPadding, destinationRowPadding,
                                                 invertY)) {
        entry->routine({sourcePlanes, width, height, sourceRowPadding, destinationPlanes, destinationRowPadding, invertY,
                        sourceCode, destinationCode, bayerAlgorithm});
        return true;
    }

    // The first step writes the tight temporary, so it takes no flip and no destination padding.
    // The second step carries both the flip and the destination padding.
    const ConversionEntry* toFloat = findEntry(sourceCode, CODE_RGBA32F, sourceRowPadding, 0, false);
    const ConversionEntry* fromFloat = findEntry(CODE_RGBA32F, destinationCode, 0, destinationRowPadding, invertY);
    // For example, a YUV or L8 source, or a flipped YUV destination, has no route through RGBA32F,
    // so the call returns false.
    if (toFloat == nullptr || fromFloat == nullptr) {
        return false;
    }
    if (isBayer(sourceCode) || isBayer(destinationCode)) {
        // The mosaic steps need the whole image: the demosaic wraps around its edges.
        PoolBlock temporary = allocateTemporary(std::max<size_t>(size_t(width) * size_t(height) * 16, 1));
        void* temporaryPlane = temporary.get();
        const void* temporarySource = temporary.get();
        toFloat->routine({sourcePlanes, width, height, sourceRowPadding, &temporaryPlane, 0, false, sourceCode,
                          CODE_RGBA32F, bayerAlgorithm});
        fromFloat->routine({&temporarySource, width, height, 0, destinationPlanes, destinationRowPadding, invertY,
                            CODE_RGBA32F, destinationCode, bayerAlgorithm});
        return true;
    }

    // Row-by-row routines go through a band of rows at a time: a small temporary stays in the
    // cache, where a whole RGBA32F image (16 bytes a pixel) would cost more than the arithmetic.
    const size_t temporaryRowBytes = std::max<size_t>(size_t(width) * 16, 1);
    // Rows that fit in bandBytes, at least 1 and at most height. For example, width 1920 gives
    // 30720-byte rows and 1048576 / 30720 = 34 rows a band, so 1080 rows take 32 bands, the last
    // of 26.
    const int bandRows = int(std::clamp<size_t>(bandBytes / temporaryRowBytes, 1, size_t(std::max(height, 1))));
    PoolBlock temporary = allocateTemporary(temporaryRowBytes * size_t(bandRows));
    void* temporaryPlane = temporary.get();
    const void* temporarySource = temporary.get();
    // Byte offsets of a band's first row, matching the strides the routines compute from the same
    // padding / 8.
    const size_t sourceStride = size_t(width) * size_t(bitsPerPixel(sourceCode) / 8) + size_t(sourceRowPadding / 8);
    const size_t destinationStride =
        size_t(width) * size_t(bitsPerPixel(destinationCode) / 8) + size_t(destinationRowPadding / 8);
    for (int firstRow = 0; firstRow < height; firstRow += bandRows) {
        const int rows = std::min(bandRows, height - firstRow);
        // Destination rows [firstRow, firstRow + rows) come from the mirrored band when flipping.
        const int sourceRow = invertY ? height - firstRow - rows : firstRow;
        const void* sourceBand = static_cast<const uint8_t*>(sourcePlanes[0]) + size_t(sourceRow) * sourceStride;
        void* destinationBand = static_cast<uint8_t*>(destinationPlanes[0]) + size_t(firstRow) * destinationStride;
        // Each band is converted into the start of the temporary; the previous band's contents are
        // overwritten.
        toFloat->routine({&sourceBand, width, rows, sourceRowPadding, &temporaryPlane, 0, false, sourceCode,
                          CODE_RGBA32F, bayerAlgorithm});
        fromFloat->routine({&temporarySource, width, rows, 0, &destinationBand, destinationRowPadding, invertY,
                            CODE_RGBA32F, destinationCode, bayerAlgorithm});
    }
    return true;
}

// Passes the array sizes as plane counts, so the assertion in the main overload checks them.
bool ImageFormat::convert(const Array<const void*>& sourcePlanes, int width, int height, Code sourceCode,
                          int sourceRowPadding, const Array<void*>& destinationPlanes, Code destinationCode,
                          int destinationRowPadding, bool invertY, BayerAlgorithm bayerAlgorithm) {
    return convert(sourcePlanes.data(), int(sourcePlanes.size()), width, height, sourceCode, sourceRowPadding,
                   destinationPlanes.data(), int(destinationPlanes.size()), destinationCode, destinationRowPadding,
                   invertY, bayerAlgorithm);
}

// The null check comes before the codes are read from the formats.
bool ImageFormat::convert(const Array<const void*>& sourcePlanes, int width, int height, const ImageFormat* sourceFormat,
                          int sourceRowPadding, const Array<void*>& destinationPlanes,
                          const ImageFormat* destinationFormat, int destinationRowPadding, bool invertY,
                          BayerAlgorithm bayerAlgorithm) {
    alwaysAssert(sourceFormat != nullptr && destinationFormat != nullptr,
                 "ImageFormat::convert(): formats may not be ImageFormat::AUTO()");
    return convert(sourcePlanes, width, height, sourceFormat->code, sourceRowPadding, destinationPlanes,
                   destinationFormat->code, destinationRowPadding, invertY, bayerAlgorithm);
}

} // namespace Tarrow
