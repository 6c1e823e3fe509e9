// The CPU pixel converter: its direct rows, the two-step path through RGBA32F, padding, flips,
// the Bayer mosaics and the YUV layouts.
#include <Tarrow/image/ImageFormat.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

using namespace Tarrow;

namespace {

using Bytes = std::vector<uint8_t>;
using Code = ImageFormat::Code;

constexpr uint8_t untouched = 0xA5;
// Bytes become floats by one multiplication with the float nearest 1/255.
constexpr float byteScale = 1.0f / 255.0f;

Bytes floatBytes(std::initializer_list<float> values) {
    Bytes bytes(values.size() * sizeof(float));
    std::memcpy(bytes.data(), values.begin(), bytes.size());
    return bytes;
}

std::vector<float> asFloats(const Bytes& bytes) {
    std::vector<float> values(bytes.size() / sizeof(float));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return values;
}

struct Converted {
    bool ok;
    Bytes pixels;
};

// Converts one plane into a destination of the given size that starts filled with a marker byte.
Converted convert(const Bytes& source, int width, int height, Code sourceCode, Code destinationCode,
                  size_t destinationBytes, bool invertY = false, int sourcePadding = 0, int destinationPadding = 0) {
    Converted result{false, Bytes(destinationBytes, untouched)};
    const Array<const void*> sourcePlanes{source.data()};
    const Array<void*> destinationPlanes{result.pixels.data()};
    result.ok = ImageFormat::convert(sourcePlanes, width, height, sourceCode, sourcePadding, destinationPlanes,
                                     destinationCode, destinationPadding, invertY);
    return result;
}

} // namespace

TEST(ImageFormatConvert, directRowsConvertEachPixel) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Code source;
        Bytes input;
        Code destination;
        Bytes expected;
    };
    const Case cases[] = {
        {ImageFormat::CODE_L8, {7}, ImageFormat::CODE_RGB8, {7, 7, 7}},
        {ImageFormat::CODE_L32F, floatBytes({0.5f}), ImageFormat::CODE_RGB8, {128, 128, 128}},
        {ImageFormat::CODE_RGB8, {1, 2, 3}, ImageFormat::CODE_RGBA8, {1, 2, 3, 255}},
        {ImageFormat::CODE_RGB8, {1, 2, 3}, ImageFormat::CODE_BGR8, {3, 2, 1}},
        {ImageFormat::CODE_BGR8, {1, 2, 3}, ImageFormat::CODE_RGB8, {3, 2, 1}},
        {ImageFormat::CODE_BGR8, {1, 2, 3}, ImageFormat::CODE_RGBA8, {3, 2, 1, 255}},
        {ImageFormat::CODE_RGBA8, {1, 2, 3, 4}, ImageFormat::CODE_RGB8, {1, 2, 3}},
        {ImageFormat::CODE_RGBA8, {1, 2, 3, 4}, ImageFormat::CODE_BGR8, {3, 2, 1}},
        {ImageFormat::CODE_RGB8, {255, 0, 51}, ImageFormat::CODE_RGBA32F, floatBytes({1.0f, 0.0f, 51 * byteScale, 1.0f})},
        {ImageFormat::CODE_BGR8, {255, 0, 51}, ImageFormat::CODE_RGBA32F, floatBytes({51 * byteScale, 0.0f, 1.0f, 1.0f})},
        {ImageFormat::CODE_RGBA8, {0, 128, 255, 51}, ImageFormat::CODE_RGBA32F,
         floatBytes({0.0f, 128 * byteScale, 1.0f, 51 * byteScale})},
        {ImageFormat::CODE_RGB32F, floatBytes({-1.0f, 2.5f, 0.25f}), ImageFormat::CODE_RGBA32F,
         floatBytes({-1.0f, 2.5f, 0.25f, 1.0f})},
        {ImageFormat::CODE_RGBA32F, floatBytes({2.0f, -1.0f, nan, 0.5f}), ImageFormat::CODE_RGBA8, {255, 0, 0, 128}},
        {ImageFormat::CODE_RGBA32F, floatBytes({0.998f, 0.999f, 0.5f, 0.0f}), ImageFormat::CODE_RGB8, {254, 255, 128}},
        {ImageFormat::CODE_RGBA32F, floatBytes({1.0f, 0.0f, 0.2f, 0.0f}), ImageFormat::CODE_BGR8, {51, 0, 255}},
        {ImageFormat::CODE_RGBA32F, floatBytes({1.5f, -2.0f, 0.25f, 9.0f}), ImageFormat::CODE_RGB32F,
         floatBytes({1.5f, -2.0f, 0.25f})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ImageFormat::nameOfCode(c.source) + " -> " + ImageFormat::nameOfCode(c.destination));
        const Converted result = convert(c.input, 1, 1, c.source, c.destination, c.expected.size());
        EXPECT_TRUE(result.ok);
        EXPECT_EQ(result.pixels, c.expected);
    }
}

TEST(ImageFormatConvert, flipThroughTheTwoStepPathKeepsEveryByte) {
    // 16 x 16 RGB8 pixels hold every byte value several times over.
    const int width = 16, height = 16;
    Bytes source(size_t(width * height * 3));
    for (size_t i = 0; i < source.size(); ++i) {
        source[i] = uint8_t((i * 7) % 256);
    }
    const size_t rowBytes = size_t(width) * 3;

    const Converted copy = convert(source, width, height, ImageFormat::CODE_RGB8, ImageFormat::CODE_RGB8, source.size());
    EXPECT_TRUE(copy.ok);
    EXPECT_EQ(copy.pixels, source);

    const Converted flipped =
        convert(source, width, height, ImageFormat::CODE_RGB8, ImageFormat::CODE_RGB8, source.size(), true);
    ASSERT_TRUE(flipped.ok);
    for (int y = 0; y < height; ++y) {
        EXPECT_EQ(0, std::memcmp(flipped.pixels.data() + size_t(y) * rowBytes,
                                 source.data() + size_t(height - 1 - y) * rowBytes, rowBytes))
            << "row " << y;
    }
}

TEST(ImageFormatConvert, wideRowsKeepEveryByteInPlace) {
    // 3 x 2 RGB8 into RGBA8, both ways up: each pixel keeps its own three bytes and gets 255.
    const Bytes rgb = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    const Bytes top = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255};
    const Bytes bottom = {10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 255};
    Bytes upright = top;
    upright.insert(upright.end(), bottom.begin(), bottom.end());
    Bytes flipped = bottom;
    flipped.insert(flipped.end(), top.begin(), top.end());
    EXPECT_EQ(convert(rgb, 3, 2, ImageFormat::CODE_RGB8, ImageFormat::CODE_RGBA8, 24).pixels, upright);
    EXPECT_EQ(convert(rgb, 3, 2, ImageFormat::CODE_RGB8, ImageFormat::CODE_RGBA8, 24, true).pixels, flipped);

    // A same-format flip with padding on both sides: rows move whole, the destination's padding stays unwritten.
    const Bytes padded = {1, 2, 3, 4, 99, 5, 6, 7, 8, 99};
    const Converted moved = convert(padded, 1, 2, ImageFormat::CODE_RGBA8, ImageFormat::CODE_RGBA8, 12, true, 8, 16);
    ASSERT_TRUE(moved.ok);
    EXPECT_EQ(moved.pixels, (Bytes{5, 6, 7, 8, untouched, untouched, 1, 2, 3, 4, untouched, untouched}));
}

TEST(ImageFormatConvert, flipReversesRowsOfDirectConversions) {
    // 1 x 2 RGBA8: top (1, 2, 3, 4), bottom (5, 6, 7, 8).
    const Converted bgr = convert({1, 2, 3, 4, 5, 6, 7, 8}, 1, 2, ImageFormat::CODE_RGBA8, ImageFormat::CODE_BGR8, 6, true);
    EXPECT_TRUE(bgr.ok);
    EXPECT_EQ(bgr.pixels, (Bytes{7, 6, 5, 3, 2, 1}));
}

TEST(ImageFormatConvert, honoursRowPaddingGivenInBits) {
    // 2 x 2 RGB8 with one padding byte per row, into RGBA32F (the row supports source padding).
    const Bytes padded = {10, 20, 30, 40, 50, 60, 99, 70, 80, 90, 100, 110, 120, 99};
    const Converted floats =
        convert(padded, 2, 2, ImageFormat::CODE_RGB8, ImageFormat::CODE_RGBA32F, 64, false, 8);
    ASSERT_TRUE(floats.ok);
    const std::vector<float> values = asFloats(floats.pixels);
    EXPECT_FLOAT_EQ(values[8], 70 * byteScale) << "the second row starts after the padding byte";
    EXPECT_FLOAT_EQ(values[14], 120 * byteScale);


    // The same format with the same padding is one block copy that includes the padding.
    const Converted copy = convert(padded, 2, 2, ImageFormat::CODE_RGB8, ImageFormat::CODE_RGB8, padded.size(), false, 8, 8);
    ASSERT_TRUE(copy.ok);
    EXPECT_EQ(copy.pixels, padded);

    // 12 bits of padding skip one whole byte.
    const Converted twelveBits =
        convert(padded, 2, 2, ImageFormat::CODE_RGB8, ImageFormat::CODE_RGBA32F, 64, false, 12);
    ASSERT_TRUE(twelveBits.ok);
    EXPECT_EQ(twelveBits.pixels, floats.pixels);
}

TEST(ImageFormatConvert, twoStepPathServesPaddingThatNoDirectRowSupports) {
    const Bytes padded = {10, 20, 30, 40, 50, 60, 99, 70, 80, 90, 100, 110, 120, 99};
    const Converted rgba = convert(padded, 2, 2, ImageFormat::CODE_RGB8, ImageFormat::CODE_RGBA8, 16, false, 8);
    ASSERT_TRUE(rgba.ok);
    EXPECT_EQ(rgba.pixels, (Bytes{10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 100, 110, 120, 255}));

    // Destination padding of 16 bits after each RGB8 row; the padding bytes are left alone.
    const Bytes rgba8 = {1, 2, 3, 0, 4, 5, 6, 0};
    const Converted rgb = convert(rgba8, 1, 2, ImageFormat::CODE_RGBA8, ImageFormat::CODE_RGB8, 10, false, 0, 16);
    ASSERT_TRUE(rgb.ok);
    EXPECT_EQ(rgb.pixels, (Bytes{1, 2, 3, untouched, untouched, 4, 5, 6, untouched, untouched}));
}

TEST(ImageFormatConvert, refusesPairsWithoutAPathAndWritesNothing) {
    struct Case {
        Code source;
        Code destination;
        bool invertY;
        int sourcePadding;
    };
    const Case cases[] = {
        {ImageFormat::CODE_L8, ImageFormat::CODE_RGBA8, false, 0},      // no row reaches RGBA32F from L8
        {ImageFormat::CODE_RGB8, ImageFormat::CODE_L8, false, 0},       // no row writes L8
        {ImageFormat::CODE_RGB8, ImageFormat::CODE_YUV444, true, 0},    // YUV rows cannot flip
        {ImageFormat::CODE_YUV444, ImageFormat::CODE_RGB8, false, 8},   // nor take padding
        {ImageFormat::CODE_RGB8, ImageFormat::CODE_RGB16F, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ImageFormat::nameOfCode(c.source) + " -> " + ImageFormat::nameOfCode(c.destination));
        const Converted result = convert(Bytes(64, 1), 2, 2, c.source, c.destination, 64, c.invertY, c.sourcePadding);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.pixels, Bytes(64, untouched));
    }
}

TEST(ImageFormatConvert, yuv444FollowsTheStudioRange) {
    const Converted forward =
        convert({255, 255, 255, 0, 0, 0}, 2, 1, ImageFormat::CODE_RGB8, ImageFormat::CODE_YUV444, 6);
    EXPECT_TRUE(forward.ok);
    EXPECT_EQ(forward.pixels, (Bytes{235, 128, 128, 16, 128, 128}));

    const Converted back =
        convert({16, 128, 128, 235, 128, 128}, 2, 1, ImageFormat::CODE_YUV444, ImageFormat::CODE_RGB8, 6);
    EXPECT_TRUE(back.ok);
    EXPECT_EQ(back.pixels, (Bytes{0, 0, 0, 255, 255, 255}));

    // Pure red: Y = 82, U = 90, V = 240; the integer round trip leaves one step of green.
    const Converted red = convert({255, 0, 0}, 1, 1, ImageFormat::CODE_RGB8, ImageFormat::CODE_YUV444, 3);
    EXPECT_EQ(red.pixels, (Bytes{82, 90, 240}));
    const Converted redBack = convert(red.pixels, 1, 1, ImageFormat::CODE_YUV444, ImageFormat::CODE_RGB8, 3);
    EXPECT_EQ(redBack.pixels, (Bytes{255, 1, 0}));
}

TEST(ImageFormatConvert, yuv422SharesChromaBetweenPairs) {
    // One pair: white and black average to grey (127) for the chroma.
    const Converted packed = convert({255, 255, 255, 0, 0, 0}, 2, 1, ImageFormat::CODE_RGB8, ImageFormat::CODE_YUV422, 4);
    EXPECT_TRUE(packed.ok);
    EXPECT_EQ(packed.pixels, (Bytes{235, 128, 16, 128}));

    const Converted back = convert(packed.pixels, 2, 1, ImageFormat::CODE_YUV422, ImageFormat::CODE_RGB8, 6);
    EXPECT_TRUE(back.ok);
    EXPECT_EQ(back.pixels, (Bytes{255, 255, 255, 0, 0, 0}));

    // Red beside blue: the chroma of the pair is that of their average, (127, 0, 127).
    const Converted coloured = convert({255, 0, 0, 0, 0, 255}, 2, 1, ImageFormat::CODE_RGB8, ImageFormat::CODE_YUV422, 4);
    EXPECT_TRUE(coloured.ok);
    EXPECT_EQ(coloured.pixels, (Bytes{82, uint8_t(((-38 * 127 + 112 * 127 + 128) >> 8) + 128), 41,
                                      uint8_t(((112 * 127 - 18 * 127 + 128) >> 8) + 128)}));

    const Converted odd = convert(Bytes(9, 0), 3, 1, ImageFormat::CODE_RGB8, ImageFormat::CODE_YUV422, 6);
    EXPECT_FALSE(odd.ok) << "an odd width has no pair for its last pixel";
}

TEST(ImageFormatConvert, yuv420PlanarUsesThreePlanes) {
    // 4 x 2 RGB8: the left block's left column is red over blue, the right block is white.
    Bytes rgb(4 * 2 * 3, 255);
    const uint8_t red[] = {255, 0, 0}, blue[] = {0, 0, 255};
    std::memcpy(&rgb[0], red, 3);
    std::memcpy(&rgb[12], blue, 3);
    Bytes luma(8, untouched), u(2, untouched), v(2, untouched);
    const Array<const void*> source{rgb.data()};
    const Array<void*> planes{luma.data(), u.data(), v.data()};
    ASSERT_TRUE(ImageFormat::convert(source, 4, 2, ImageFormat::CODE_RGB8, 0, planes, ImageFormat::CODE_YUV420_PLANAR, 0));
    EXPECT_EQ(luma, (Bytes{82, 235, 235, 235, 41, 235, 235, 235}));
    // The left block's chroma comes from the average of red and blue, (127, 0, 127).
    EXPECT_EQ(u[0], ((-38 * 127 - 74 * 0 + 112 * 127 + 128) >> 8) + 128);
    EXPECT_EQ(v[0], ((112 * 127 - 94 * 0 - 18 * 127 + 128) >> 8) + 128);
    EXPECT_EQ(u[1], 128);
    EXPECT_EQ(v[1], 128);

    Bytes back(rgb.size(), untouched);
    const Array<const void*> yuvPlanes{luma.data(), u.data(), v.data()};
    const Array<void*> rgbPlane{back.data()};
    ASSERT_TRUE(ImageFormat::convert(yuvPlanes, 4, 2, ImageFormat::CODE_YUV420_PLANAR, 0, rgbPlane, ImageFormat::CODE_RGB8, 0));
    EXPECT_EQ(Bytes(back.begin() + 6, back.begin() + 12), Bytes(6, 255)) << "the white block comes back white";

    // The same-format copy moves all three planes, not a block of plane 0 past its end.
    Bytes lumaCopy(8, 0), uCopy(2, 0), vCopy(2, 0);
    const Array<void*> copyPlanes{lumaCopy.data(), uCopy.data(), vCopy.data()};
    ASSERT_TRUE(ImageFormat::convert(yuvPlanes, 4, 2, ImageFormat::CODE_YUV420_PLANAR, 0, copyPlanes,
                                     ImageFormat::CODE_YUV420_PLANAR, 0));
    EXPECT_EQ(lumaCopy, luma);
    EXPECT_EQ(uCopy, u);
    EXPECT_EQ(vCopy, v);

    EXPECT_FALSE(ImageFormat::convert(source, 4, 3, ImageFormat::CODE_RGB8, 0, planes, ImageFormat::CODE_YUV420_PLANAR, 0))
        << "an odd height leaves a block without its lower row";
}

namespace {

const Code bayerCodes[] = {ImageFormat::CODE_BAYER_RGGB8, ImageFormat::CODE_BAYER_GRBG8, ImageFormat::CODE_BAYER_GBRG8,
                           ImageFormat::CODE_BAYER_BGGR8};

// The channel each pattern samples at (x, y). The mixed patterns are named column by column:
// GRBG8 reads G, R down its first column and B, G down its second.
int sampledChannel(Code code, int x, int y) {
    static const char* const rows[][2] = {{"RG", "GB"}, {"GB", "RG"}, {"GR", "BG"}, {"BG", "GR"}};
    const char letter = rows[code - ImageFormat::CODE_BAYER_RGGB8][y % 2][x % 2];
    return letter == 'R' ? 0 : letter == 'G' ? 1 : 2;
}

} // namespace

TEST(ImageFormatConvert, demosaicKeepsUniformGreyAndPrimariesEverywhere) {
    const int width = 6, height = 4;
    const uint8_t colours[][3] = {{77, 77, 77}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    for (const Code code : bayerCodes) {
        for (const auto& colour : colours) {
            SCOPED_TRACE(ImageFormat::nameOfCode(code) + " colour " + std::to_string(colour[0]) + "," +
                         std::to_string(colour[1]) + "," + std::to_string(colour[2]));
            Bytes bayer(size_t(width * height));
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    bayer[size_t(y * width + x)] = colour[sampledChannel(code, x, y)];
                }
            }
            const Converted rgb = convert(bayer, width, height, code, ImageFormat::CODE_RGB8, bayer.size() * 3);
            ASSERT_TRUE(rgb.ok);
            for (size_t i = 0; i < rgb.pixels.size(); ++i) {
                ASSERT_EQ(rgb.pixels[i], colour[i % 3]) << "pixel " << i / 3;
            }
        }
    }
}

namespace {

// Weight of the demosaic kernel at offset (dx, dy): 'c' cross, 'h' horizontal pair, 'v' vertical
// pair, 'd' diagonal. Each sums to 8.
float demosaicWeight(char kernel, int dx, int dy) {
    if (kernel == 'v') {
        return demosaicWeight('h', dy, dx);
    }
    const int ax = std::abs(dx), ay = std::abs(dy);
    const auto at = [&](int x, int y) { return (ax == x && ay == y) || (ax == y && ay == x && kernel != 'h'); };
    switch (kernel) {
    case 'c': return at(0, 0) ? 4.0f : at(1, 0) ? 2.0f : at(2, 0) ? -1.0f : 0.0f;
    case 'd': return at(0, 0) ? 6.0f : at(1, 1) ? 2.0f : at(2, 0) ? -1.5f : 0.0f;
    default:
        return at(0, 0) ? 5.0f : at(1, 0) ? 4.0f : at(2, 0) || at(1, 1) ? -1.0f : at(0, 2) ? 0.5f : 0.0f;
    }
}

// The kernel that fills channel c at (x, y).
char demosaicKernel(Code code, int x, int y, int c) {
    const int own = sampledChannel(code, x, y);
    if (own != 1) {
        return c == 1 ? 'c' : 'd';
    }
    return c == sampledChannel(code, x + 1, y) ? 'h' : 'v';
}

} // namespace

TEST(ImageFormatConvert, demosaicWeighsTheNeighbourhoodWithTheFiveByFiveKernels) {
    // One bright sample on a grey field: each interpolated channel within reach of it is the grey
    // plus the kernel's weight at that offset times (255 - 127) / 8 = 16.
    const int size = 10;
    for (const Code code : bayerCodes) {
        for (int site = 0; site < 4; ++site) {
            const int px = 4 + site % 2, py = 4 + site / 2;
            SCOPED_TRACE(ImageFormat::nameOfCode(code) + " bright sample at " + std::to_string(px) + "," +
                         std::to_string(py));
            Bytes bayer(size * size, 127);
            bayer[size_t(py * size + px)] = 255;
            const Converted rgb = convert(bayer, size, size, code, ImageFormat::CODE_RGB8, bayer.size() * 3);
            ASSERT_TRUE(rgb.ok);
            for (int y = py - 2; y <= py + 2; ++y) {
                for (int x = px - 2; x <= px + 2; ++x) {
                    for (int c = 0; c < 3; ++c) {
                        if (c == sampledChannel(code, x, y)) {
                            continue;
                        }
                        const float weight = demosaicWeight(demosaicKernel(code, x, y, c), px - x, py - y);
                        EXPECT_EQ(rgb.pixels[size_t((y * size + x) * 3 + c)], int(127 + 16 * weight))
                            << "pixel " << x << "," << y << " channel " << c;
                    }
                }
            }
        }
    }
}

TEST(ImageFormatConvert, mosaicWritesEveryPixelAndDemosaicKeepsTheSampledChannel) {
    const int width = 6, height = 4;
    std::mt19937 random(12345);
    Bytes rgb(size_t(width * height * 3));
    for (uint8_t& byte : rgb) {
        byte = uint8_t(random() & 0xFF);
    }
    for (const Code code : bayerCodes) {
        SCOPED_TRACE(ImageFormat::nameOfCode(code));
        const Converted bayer = convert(rgb, width, height, ImageFormat::CODE_RGB8, code, size_t(width * height));
        ASSERT_TRUE(bayer.ok);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                EXPECT_EQ(bayer.pixels[size_t(y * width + x)], rgb[size_t((y * width + x) * 3 + sampledChannel(code, x, y))])
                    << x << "," << y;
            }
        }
        const Converted back = convert(bayer.pixels, width, height, code, ImageFormat::CODE_RGB8, rgb.size());
        ASSERT_TRUE(back.ok);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const size_t channel = size_t((y * width + x) * 3 + sampledChannel(code, x, y));
                EXPECT_EQ(back.pixels[channel], rgb[channel]) << x << "," << y;
            }
        }
    }
}

TEST(ImageFormatConvert, mosaicHonoursDestinationPaddingAndFlip) {
    // RGBA32F straight into a mosaic: rows are one byte plus two padding bytes, and the flip puts
    // the bottom source row on top.
    const Bytes source = floatBytes({1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1});  // red, green / blue, white
    const Array<const void*> sourcePlanes{source.data()};
    Bytes mosaic(8, untouched);
    const Array<void*> destination{mosaic.data()};
    ASSERT_TRUE(ImageFormat::convert(sourcePlanes, 2, 2, ImageFormat::CODE_RGBA32F, 0, destination,
                                     ImageFormat::CODE_BAYER_RGGB8, 16, true));
    // Flipped image: blue, white / red, green. RGGB samples R, G on row 0 and G, B on row 1.
    EXPECT_EQ(mosaic, (Bytes{0, 255, untouched, untouched, 0, 0, untouched, untouched}));
}

TEST(ImageFormatConvert, twoStepPathFlipsWideImagesBandByBand) {
    // Rows this wide go through the two-step path one at a time; the flip must still mirror the
    // whole image, and padding must be skipped in every band.
    const int width = 70000, height = 5;
    const size_t rowBytes = size_t(width) * 4;
    Bytes source(rowBytes * height);
    for (size_t i = 0; i < source.size(); ++i) {
        source[i] = uint8_t((i / 4) * 13 + i % 4 + i / rowBytes * 50);
    }
    const size_t destinationStride = size_t(width) * 3 + 2;
    const Converted flipped = convert(source, width, height, ImageFormat::CODE_RGBA8, ImageFormat::CODE_RGB8,
                                      destinationStride * height, true, 0, 16);
    ASSERT_TRUE(flipped.ok);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = flipped.pixels.data() + size_t(y) * destinationStride;
        const uint8_t* expected = source.data() + size_t(height - 1 - y) * rowBytes;
        for (int x = 0; x < width; x += 9999) {
            EXPECT_EQ(Bytes(row + x * 3, row + x * 3 + 3), Bytes(expected + x * 4, expected + x * 4 + 3)) << x << "," << y;
        }
        EXPECT_EQ(row[size_t(width) * 3], untouched) << "padding of row " << y;
    }
}
