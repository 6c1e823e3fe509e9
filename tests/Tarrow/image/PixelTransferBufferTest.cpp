// Pixel-transfer buffers in main memory: row layout, mapping, and conversion between formats.
#include <Tarrow/core/AlignedMemoryManager.h>
#include <Tarrow/image/CPUPixelTransferBuffer.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

using namespace Tarrow;

namespace {

using Bytes = std::vector<uint8_t>;

// Builds a one-slice buffer with the given row alignment and copies tightly packed rows into it
// one at a time, so the source data never fills row padding. Row bytes come from cpuBitsPerPixel:
// RGBA8 one pixel wide gives 4, in a row of stride 8 when aligned to 8.
std::shared_ptr<CPUPixelTransferBuffer> bufferOf(const ImageFormat* format, int width, int height, const void* pixels,
                                                 int rowAlignment = 1) {
    auto buffer = CPUPixelTransferBuffer::create(width, height, format, MemoryManager::create(), 1, rowAlignment);
    const size_t rowBytes = size_t(width) * size_t(format->cpuBitsPerPixel) / 8;
    for (int y = 0; y < height; ++y) {
        std::memcpy(buffer->row(y), static_cast<const uint8_t*>(pixels) + size_t(y) * rowBytes, rowBytes);
    }
    return buffer;
}

// Reads the whole block, padding included, as size() / sizeof(T) elements.
template <class T>
std::vector<T> contents(const std::shared_ptr<PixelTransferBuffer>& buffer) {
    std::vector<T> values(buffer->size() / sizeof(T));
    buffer->getData(values.data());
    return values;
}

} // namespace

// Expected strides: five RGB8 pixels take 15 bytes, rounded up to 16 under 4-byte alignment; four
// take 12, already a multiple of 4. Four 12-bit YUV pixels take 6 bytes, nine 1-bit stencil pixels
// round up to 2, and 48 bytes of RGBA32F pad to 64.
TEST(CPUPixelTransferBuffer, rowStrideFollowsTheAlignment) {
    struct Case {
        const ImageFormat* format;
        int width, height, depth, alignment;
        size_t stride;
    };
    const Case cases[] = {
        {ImageFormat::RGB8(), 5, 2, 1, 1, 15},
        {ImageFormat::RGB8(), 5, 2, 1, 4, 16},
        {ImageFormat::RGB8(), 4, 2, 3, 4, 12},
        {ImageFormat::YUV420_PLANAR(), 4, 2, 1, 1, 6},
        {ImageFormat::STENCIL1(), 9, 1, 1, 1, 2},
        {ImageFormat::RGBA32F(), 3, 1, 1, 64, 64},
    };
    for (const Case& c : cases) {
        auto buffer = CPUPixelTransferBuffer::create(c.width, c.height, c.format, MemoryManager::create(), c.depth,
                                                     c.alignment);
        SCOPED_TRACE(c.format->name() + " alignment " + std::to_string(c.alignment));
        EXPECT_EQ(buffer->rowStride(), c.stride);
        // Slices are stacked with no padding between them, so the block holds stride * height *
        // depth bytes.
        EXPECT_EQ(buffer->size(), c.stride * size_t(c.height) * size_t(c.depth));
        EXPECT_EQ(buffer->rowAlignment(), c.alignment);
        // Row 1 of the last slice starts ((depth - 1) * height + 1) rows in; for the 4 x 2 x 3
        // case that is (2 * 2 + 1) * 12 = 60 bytes.
        EXPECT_EQ(static_cast<uint8_t*>(buffer->row(1, c.depth - 1)) - static_cast<uint8_t*>(buffer->buffer()),
                  std::ptrdiff_t((size_t(c.depth - 1) * size_t(c.height) + 1) * c.stride));
    }
}

TEST(CPUPixelTransferBuffer, setAndGetDataCopyTheWholePaddedBlock) {
    // Five RGB8 pixels pad to a 16-byte stride, so two rows make 32 bytes.
    auto buffer = CPUPixelTransferBuffer::create(5, 2, ImageFormat::RGB8(), AlignedMemoryManager::create(), 1, 4);
    ASSERT_EQ(buffer->size(), 32u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer->buffer()) % 16, 0u) << "the aligned manager's block";
    Bytes in(32);
    for (size_t i = 0; i < in.size(); ++i) {
        in[i] = uint8_t(i + 1);
    }
    buffer->setData(in.data());
    // Two extra zero bytes after the block show whether getData writes past its end.
    Bytes out(34, 0);
    buffer->getData(out.data());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 32), in);
    EXPECT_EQ(out[32], 0) << "getData copies exactly the block";
}

TEST(CPUPixelTransferBuffer, mappingHandsOutTheBlockUntilUnmapped) {
    auto buffer = CPUPixelTransferBuffer::create(2, 2, ImageFormat::RGBA8());
    EXPECT_EQ(buffer->mappedPointer(), nullptr);
    // Every map call on a CPU buffer returns the block itself, and unmap() clears only the
    // recorded pointer.
    void* first = buffer->mapReadWrite();
    EXPECT_EQ(first, buffer->buffer());
    EXPECT_EQ(buffer->mapRead(), first);
    EXPECT_EQ(buffer->mapWrite(), first);
    EXPECT_EQ(buffer->mappedPointer(), first);
    buffer->unmap();
    EXPECT_EQ(buffer->mappedPointer(), nullptr);
    EXPECT_TRUE(buffer->readyToMap());
    EXPECT_FALSE(buffer->requiresGPUContext());
}

TEST(PixelTransferBuffer, convertFormatSwizzlesAddsAlphaAndRefusesTheRest) {
    const uint8_t rgba[] = {10, 20, 30, 40, 50, 60, 70, 80};
    std::shared_ptr<PixelTransferBuffer> source = bufferOf(ImageFormat::RGBA8(), 2, 1, rgba);
    // Converting to the format a buffer already has returns the same shared pointer, not a copy.
    EXPECT_EQ(PixelTransferBuffer::convertFormat(source, ImageFormat::RGBA8()), source);
    auto bgra = PixelTransferBuffer::convertFormat(source, ImageFormat::BGRA8());
    ASSERT_NE(bgra, nullptr);
    EXPECT_EQ(bgra->format(), ImageFormat::BGRA8());
    // BGRA8 swaps red and blue within each pixel: (10, 20, 30, 40) becomes (30, 20, 10, 40).
    EXPECT_EQ(contents<uint8_t>(bgra), (Bytes{30, 20, 10, 40, 70, 60, 50, 80}));
    EXPECT_EQ(PixelTransferBuffer::convertFormat(source, ImageFormat::RGB8()), nullptr) << "alpha is never removed";

    const uint8_t rgb[] = {1, 2, 3};
    auto rgbBuffer = bufferOf(ImageFormat::RGB8(), 1, 1, rgb);
    // Adding alpha to 8-bit unsigned channels writes 255.
    EXPECT_EQ(contents<uint8_t>(PixelTransferBuffer::convertFormat(rgbBuffer, ImageFormat::RGBA8())), (Bytes{1, 2, 3, 255}));

    const uint8_t grey[] = {9};
    auto l8 = bufferOf(ImageFormat::L8(), 1, 1, grey);
    // A single grey channel is not widened to grey-alpha, colour or float.
    for (const ImageFormat* format : {ImageFormat::LA8(), ImageFormat::RGB8(), ImageFormat::L32F()}) {
        EXPECT_EQ(PixelTransferBuffer::convertFormat(l8, format), nullptr) << format->name();
    }
}

TEST(PixelTransferBuffer, addingAlphaWritesAnOpaqueChannelOrRefuses) {
    const float rgb32[] = {0.25f, -1.0f, 7.0f};
    auto floats = PixelTransferBuffer::convertFormat(bufferOf(ImageFormat::RGB32F(), 1, 1, rgb32), ImageFormat::RGBA32F());
    ASSERT_NE(floats, nullptr);
    // The added alpha is the format's opaque value: 1.0 for floats, 0xFFFF for 16-bit unsigned,
    // the half-float one for RGB16F, and 127 and 0x7FFF for signed normalised channels. The colour
    // channels are copied bit for bit, as the -5 stored as 0xFB shows.
    EXPECT_EQ(contents<float>(floats), (std::vector<float>{0.25f, -1.0f, 7.0f, 1.0f}));

    const uint16_t rgb16[] = {1, 2, 3};
    auto shorts = PixelTransferBuffer::convertFormat(bufferOf(ImageFormat::RGB16(), 1, 1, rgb16), ImageFormat::RGBA16());
    ASSERT_NE(shorts, nullptr);
    EXPECT_EQ(contents<uint16_t>(shorts), (std::vector<uint16_t>{1, 2, 3, 0xFFFF}));

    const uint16_t halves[] = {0x3800, 0x0000, 0xBC00};
    auto half = PixelTransferBuffer::convertFormat(bufferOf(ImageFormat::RGB16F(), 1, 1, halves), ImageFormat::RGBA16F());
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(contents<uint16_t>(half), (std::vector<uint16_t>{0x3800, 0x0000, 0xBC00, 0x3C00})) << "half-float 1.0";

    const int8_t snorm[] = {-5, 0, 5};
    auto signedBytes =
        PixelTransferBuffer::convertFormat(bufferOf(ImageFormat::RGB8_SNORM(), 1, 1, snorm), ImageFormat::RGBA8_SNORM());
    ASSERT_NE(signedBytes, nullptr);
    EXPECT_EQ(contents<uint8_t>(signedBytes), (Bytes{0xFB, 0, 5, 127}));
    const int16_t snorm16[] = {-300, 0, 300};
    auto signedShorts = PixelTransferBuffer::convertFormat(bufferOf(ImageFormat::RGB16_SNORM(), 1, 1, snorm16),
                                                           ImageFormat::RGBA16_SNORM());
    ASSERT_NE(signedShorts, nullptr);
    EXPECT_EQ(contents<int16_t>(signedShorts), (std::vector<int16_t>{-300, 0, 300, 0x7FFF}));

    // No opaque value is defined for these: refused rather than left unwritten.
    const uint32_t packed[] = {0};
    // Packed floats and integer formats are refused when alpha would have to be added.
    EXPECT_EQ(PixelTransferBuffer::convertFormat(bufferOf(ImageFormat::R11G11B10F(), 1, 1, packed), ImageFormat::RGBA16F()),
              nullptr);
    const uint8_t integers[] = {1, 2, 3};
    EXPECT_EQ(PixelTransferBuffer::convertFormat(bufferOf(ImageFormat::RGB8UI(), 1, 1, integers), ImageFormat::RGBA8UI()),
              nullptr);
}

TEST(PixelTransferBuffer, convertFormatBetweenFloatsAndBytesKeepsChannelsInPlace) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Floats clamp to [0, 1] and round to the nearest byte: 1.5 gives 255, 0.5 * 255 = 127.5 gives
    // 128, -2 gives 0, NaN gives 0, 0.998 * 255 = 254.49 gives 254 and 0.2 * 255 = 51.
    const float rgb32[] = {1.5f, 0.5f, -2.0f, nan, 0.998f, 0.2f};
    auto source = bufferOf(ImageFormat::RGB32F(), 2, 1, rgb32);
    EXPECT_EQ(contents<uint8_t>(PixelTransferBuffer::convertFormat(source, ImageFormat::RGB8())),
              (Bytes{255, 128, 0, 0, 254, 51}));
    // BGR8 reverses each pixel, so the second pixel, 0 254 51 in RGB, is stored as 51 254 0.
    EXPECT_EQ(contents<uint8_t>(PixelTransferBuffer::convertFormat(source, ImageFormat::BGR8())),
              (Bytes{0, 128, 255, 51, 254, 0}))
        << "blue first in BGR8";

    const uint8_t bgr[] = {0, 128, 255};
    auto floats = PixelTransferBuffer::convertFormat(bufferOf(ImageFormat::BGR8(), 1, 1, bgr), ImageFormat::RGB32F());
    ASSERT_NE(floats, nullptr);
    const float scale = 1.0f / 255.0f;
    // Blue-first bytes come back in RGB order, each scaled by 1/255.
    EXPECT_EQ(contents<float>(floats), (std::vector<float>{255 * scale, 128 * scale, 0.0f}));

    const uint8_t rgba[] = {255, 0, 51, 128};
    auto rgbaFloats =
        PixelTransferBuffer::convertFormat(bufferOf(ImageFormat::RGBA8(), 1, 1, rgba), ImageFormat::RGBA32F());
    // Alpha is converted like the colour channels: 128 becomes 128/255.
    EXPECT_EQ(contents<float>(rgbaFloats), (std::vector<float>{1.0f, 0.0f, 51 * scale, 128 * scale}));

    // Floats do not convert to signed bytes, and float RGB does not convert to byte RGBA.
    EXPECT_EQ(PixelTransferBuffer::convertFormat(source, ImageFormat::RGB8_SNORM()), nullptr)
        << "unsigned quantisation would misread signed bytes";
    EXPECT_EQ(PixelTransferBuffer::convertFormat(source, ImageFormat::RGBA8()), nullptr) << "different channels";
}

TEST(PixelTransferBuffer, convertFormatReadsPaddedSourceRows) {
    const uint8_t rgba[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // 1 x 3 RGBA8 rows aligned to 8 bytes: each row carries 4 padding bytes.
    auto source = bufferOf(ImageFormat::RGBA8(), 1, 3, rgba, 8);
    ASSERT_EQ(source->rowStride(), 8u);
    // The converted buffer is tightly packed with alignment 1: it keeps the 12 pixel bytes and
    // drops the 12 padding bytes of the source.
    auto converted = PixelTransferBuffer::convertFormat(source, ImageFormat::BGRA8());
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted->rowAlignment(), 1);
    EXPECT_EQ(contents<uint8_t>(converted), (Bytes{3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12}));
    // The conversion leaves the source buffer unmapped when it is done.
    EXPECT_EQ(source->mappedPointer(), nullptr) << "the source is unmapped again";
}
