// Pixel access of images, reads with wrap modes, and copies to and from pixel-transfer buffers.
#include <Tarrow/image/Image.h>

#include "image/freeImageSupport.h"

#include <Tarrow/core/AlignedMemoryManager.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/image/CPUPixelTransferBuffer.h>

#include <algorithm>
#include <cstring>

namespace Tarrow {

namespace {

using uint32 = uint32_t;

// Maps a stored byte to the unit range: 255 reads as 1.0 and 128 as about 0.502.
constexpr float pixelByteScale = 1.0f / 255.0f;

// Rounded: values not above 0, NaN included, give 0.
uint8_t roundToByte(float value) {
    if (!(value > 0.0f)) {
        return 0;
    }
    // Rounds to nearest: 0.5 gives 127.5 + 0.5 = 128. Anything from 1.0 up is held at 255, so the
    // cast never sees a value above the byte range.
    return value >= 1.0f ? uint8_t(255) : uint8_t(value * 255.0f + 0.5f);
}

// Truncated, then clamped: what writing a pixel stores. NaN gives 0.
uint8_t truncateToByte(float value) {
    const float scaled = value * 255.0f;
    if (!(scaled >= 1.0f)) {
        return 0;
    }
    // Truncation means a set followed by a get does not round-trip exactly: 0.5 scales to 127.5
    // and stores 127, which reads back as about 0.498.
    return scaled >= 255.0f ? uint8_t(255) : uint8_t(scaled);
}

// The library counts scan lines from the bottom.
const BYTE* pixelAddress(FIBITMAP* bitmap, const Vector2int32& position, size_t bytesPerPixel) {
    const int line = int(FreeImage_GetHeight(bitmap)) - 1 - position.y;
    return FreeImage_GetScanLine(bitmap, line) + size_t(position.x) * bytesPerPixel;
}

// Reuses the row flip of pixelAddress. The const comes only from that helper, since the library's
// scan-line call itself returns a writable pointer.
BYTE* writablePixelAddress(FIBITMAP* bitmap, const Vector2int32& position, size_t bytesPerPixel) {
    return const_cast<BYTE*>(pixelAddress(bitmap, position, bytesPerPixel));
}

// Copies the four bytes instead of casting the pointer, so the read does not depend on the address
// being aligned for float.
float loadPixelFloat(const BYTE* address) {
    float value;
    std::memcpy(&value, address, sizeof(float));
    return value;
}

void storePixelFloat(BYTE* address, float value) {
    std::memcpy(address, &value, sizeof(float));
}

} // namespace

// Casting to unsigned folds the negative test into the upper one: x = -1 becomes 4294967295, which
// is never below a width.
bool Image::contains(const Vector2int32& position) const {
    return uint32(position.x) < uint32(width()) && uint32(position.y) < uint32(height());
}

namespace {

// Rounds partial bytes up: 24 bits give 3, 1 bit gives 1 and 128 bits give 16.
size_t bytesPerPixelOf(const ImageFormat* format) {
    return size_t(format->cpuBitsPerPixel + 7) / 8;
}

// Narrows a Color4 that has been read to the type the wrap-mode get asks for. Only Color3 and
// Color4 are provided, matching the two explicit instantiations below.
template <class ColorType>
ColorType fromColor4(const Color4& color);

template <>
Color4 fromColor4<Color4>(const Color4& color) {
    return color;
}

template <>
Color3 fromColor4<Color3>(const Color4& color) {
    return color.rgb();
}

} // namespace

// Decodes one pixel by library image type and bit depth. 8-bit bitmaps become grey with full
// alpha, 24-bit ones gain alpha 1, and float types are read unscaled. Channels come in memory
// order, which is red first once a bitmap is in engine order. Bit depths and types not listed
// leave color exactly as passed in, so callers that need a defined result initialise it first.
void Image::get(const Vector2int32& position, Color4& color) const {
    debugAssert(contains(position), "Image: pixel position outside the image");
    const unsigned bitsPerPixel = FreeImage_GetBPP(m_bitmap);
    switch (FreeImage_GetImageType(m_bitmap)) {
    case FIT_BITMAP: {
        const BYTE* pixel = pixelAddress(m_bitmap, position, bitsPerPixel / 8);
        if (bitsPerPixel == 8) {
            const float value = float(pixel[0]) * pixelByteScale;
            color = Color4(value, value, value, 1.0f);
        } else if (bitsPerPixel == 24) {
            color = Color4(float(pixel[0]) * pixelByteScale, float(pixel[1]) * pixelByteScale,
                           float(pixel[2]) * pixelByteScale, 1.0f);
        } else if (bitsPerPixel == 32) {
            color = Color4(float(pixel[0]) * pixelByteScale, float(pixel[1]) * pixelByteScale,
                           float(pixel[2]) * pixelByteScale, float(pixel[3]) * pixelByteScale);
        }
        break;
    }
    // One float per pixel is repeated across red, green and blue. Values outside 0..1 are kept as
    // stored.
    case FIT_FLOAT: {
        const float value = loadPixelFloat(pixelAddress(m_bitmap, position, 4));
        color = Color4(value, value, value, 1.0f);
        break;
    }
    case FIT_RGBF: {
        const BYTE* pixel = pixelAddress(m_bitmap, position, 12);
        color = Color4(loadPixelFloat(pixel), loadPixelFloat(pixel + 4), loadPixelFloat(pixel + 8), 1.0f);
        break;
    }
    case FIT_RGBAF: {
        const BYTE* pixel = pixelAddress(m_bitmap, position, 16);
        color = Color4(loadPixelFloat(pixel), loadPixelFloat(pixel + 4), loadPixelFloat(pixel + 8), loadPixelFloat(pixel + 12));
        break;
    }
    default: break;
    }
}

void Image::get(const Vector2int32& position, Color3& color) const {
    // Starts from transparent black, so an unsupported pixel type yields (0, 0, 0) and not
    // whatever the caller's color held.
    Color4 read(0.0f, 0.0f, 0.0f, 0.0f);
    get(position, read);
    color = read.rgb();
}

// Byte counterpart of the float get. Bitmap bytes are copied untouched, while float channels go
// through roundToByte, so 0.5 gives 128 and 1.7 gives 255.
void Image::get(const Vector2int32& position, Color4uint8& color) const {
    debugAssert(contains(position), "Image: pixel position outside the image");
    const unsigned bitsPerPixel = FreeImage_GetBPP(m_bitmap);
    switch (FreeImage_GetImageType(m_bitmap)) {
    case FIT_BITMAP: {
        const BYTE* pixel = pixelAddress(m_bitmap, position, bitsPerPixel / 8);
        if (bitsPerPixel == 8) {
            color = Color4uint8(pixel[0], pixel[0], pixel[0], 255);
        } else if (bitsPerPixel == 24) {
            color = Color4uint8(pixel[0], pixel[1], pixel[2], 255);
        } else if (bitsPerPixel == 32) {
            color = Color4uint8(pixel[0], pixel[1], pixel[2], pixel[3]);
        }
        break;
    }
    case FIT_FLOAT: {
        const uint8_t value = roundToByte(loadPixelFloat(pixelAddress(m_bitmap, position, 4)));
        color = Color4uint8(value, value, value, 255);
        break;
    }
    case FIT_RGBF: {
        const BYTE* pixel = pixelAddress(m_bitmap, position, 12);
        color = Color4uint8(roundToByte(loadPixelFloat(pixel)), roundToByte(loadPixelFloat(pixel + 4)),
                            roundToByte(loadPixelFloat(pixel + 8)), 255);
        break;
    }
    case FIT_RGBAF: {
        // RGBA float is read through the Color4 overload and narrowed by the Color4uint8
        // constructor, not by roundToByte as the other float types are.
        Color4 read;
        get(position, read);
        color = Color4uint8(read);
        break;
    }
    default: break;
    }
}

void Image::get(const Vector2int32& position, Color1uint8& color) const {
    // Only the red byte is kept. For an 8-bit grey bitmap it is the grey value; for colour bitmaps
    // green and blue are dropped.
    Color4uint8 read(0, 0, 0, 0);
    get(position, read);
    color = Color1uint8(read.r);
}

// For byte bitmaps, writes the first bitsPerPixel / 8 channels of color: an 8-bit bitmap takes
// only red, 24-bit takes red, green and blue, and 32-bit also takes alpha. Unlisted depths and
// types are left unchanged.
void Image::set(const Vector2int32& position, const Color4& color) {
    debugAssert(contains(position), "Image: pixel position outside the image");
    const unsigned bitsPerPixel = FreeImage_GetBPP(m_bitmap);
    switch (FreeImage_GetImageType(m_bitmap)) {
    case FIT_BITMAP: {
        BYTE* pixel = writablePixelAddress(m_bitmap, position, bitsPerPixel / 8);
        if (bitsPerPixel == 8 || bitsPerPixel == 24 || bitsPerPixel == 32) {
            for (unsigned channel = 0; channel < bitsPerPixel / 8; ++channel) {
                // Truncates, so 1.0 stores 255 but 0.999 stores 254.
                pixel[channel] = truncateToByte(color[int(channel)]);
            }
        }
        break;
    }
    // A single-channel float image keeps only red, stored as is without clamping.
    case FIT_FLOAT: storePixelFloat(writablePixelAddress(m_bitmap, position, 4), color.r); break;
    case FIT_RGBF: {
        BYTE* pixel = writablePixelAddress(m_bitmap, position, 12);
        storePixelFloat(pixel, color.r);
        storePixelFloat(pixel + 4, color.g);
        storePixelFloat(pixel + 8, color.b);
        break;
    }
    case FIT_RGBAF: {
        BYTE* pixel = writablePixelAddress(m_bitmap, position, 16);
        for (int channel = 0; channel < 4; ++channel) {
            storePixelFloat(pixel + 4 * channel, color[channel]);
        }
        break;
    }
    default: break;
    }
}

// Byte bitmaps take the leading bytes of color as they lie in memory, red first. Float images
// store each byte divided by 255, so 255 becomes 1.0.
void Image::set(const Vector2int32& position, const Color4uint8& color) {
    debugAssert(contains(position), "Image: pixel position outside the image");
    const unsigned bitsPerPixel = FreeImage_GetBPP(m_bitmap);
    switch (FreeImage_GetImageType(m_bitmap)) {
    case FIT_BITMAP:
        if (bitsPerPixel == 8 || bitsPerPixel == 24 || bitsPerPixel == 32) {
            std::memcpy(writablePixelAddress(m_bitmap, position, bitsPerPixel / 8), &color, bitsPerPixel / 8);
        }
        break;
    case FIT_FLOAT:
        storePixelFloat(writablePixelAddress(m_bitmap, position, 4), float(color.r) * pixelByteScale);
        break;
    case FIT_RGBF: {
        BYTE* pixel = writablePixelAddress(m_bitmap, position, 12);
        for (int channel = 0; channel < 3; ++channel) {
            storePixelFloat(pixel + 4 * channel, float(color[channel]) * pixelByteScale);
        }
        break;
    }
    case FIT_RGBAF: set(position, Color4(color)); break;
    default: break;
    }
}

// Reads a pixel at a position that may lie outside the image, resolving it by wrapMode first.
// Positions inside the image bypass all wrap handling.
template <class ColorType>
ColorType Image::get(const Vector2int32& position, WrapMode wrapMode) const {
    const int imageWidth = width();
    const int imageHeight = height();
    Vector2int32 pos = position;
    if (uint32(pos.x) >= uint32(imageWidth) || uint32(pos.y) >= uint32(imageHeight)) {
        const ColorType zero = fromColor4<ColorType>(Color4(0.0f, 0.0f, 0.0f, 0.0f));
        if (wrapMode == WrapMode::ERROR) {
            // The condition repeats the bounds test that just failed, so it always fails here, and
            // its message carries the position and the image size. If the assertion returns, the
            // caller gets zero.
            alwaysAssert(((uint32(pos.x) < uint32(width())) && (uint32(pos.y) < uint32(height()))),
                         "Index out of bounds: pos = (" + std::to_string(pos.x) + ", " + std::to_string(pos.y) +
                             "), image dimensions = " + std::to_string(imageWidth) + " x " +
                             std::to_string(imageHeight));
            return zero;
        }
        // An empty image has no pixel to clamp or tile to.
        if (wrapMode == WrapMode::ZERO || imageWidth == 0 || imageHeight == 0) {
            return zero;
        }
        if (wrapMode == WrapMode::TILE) {
            // Tiling maps any integer into range, negatives included. With width 4, x = -5 gives
            // -5 % 4 = -1, then (4 - 1) % 4 = 3; x = 9 gives (4 + 1) % 4 = 1. Adding the width
            // first keeps the negative remainder of C++ from yielding a negative index.
            pos = Vector2int32((imageWidth + pos.x % imageWidth) % imageWidth,
                               (imageHeight + pos.y % imageHeight) % imageHeight);
        } else {
            // Every mode not handled above, CLAMP and IGNORE included, clamps to the nearest edge
            // pixel: x = -3 becomes 0, and x = width + 2 becomes width - 1.
            pos = pos.clamp(Vector2int32(0, 0), Vector2int32(imageWidth - 1, imageHeight - 1));
        }
    }
    // The zero start gives an unsupported pixel type a transparent black result.
    Color4 color(0.0f, 0.0f, 0.0f, 0.0f);
    get(pos, color);
    return fromColor4<ColorType>(color);
}

template Color3 Image::get<Color3>(const Vector2int32&, WrapMode) const;
template Color4 Image::get<Color4>(const Vector2int32&, WrapMode) const;

// Copies the whole image in its own format, one buffer row per image row, top row first.
std::shared_ptr<CPUPixelTransferBuffer> Image::toPixelTransferBuffer() const {
    return toPixelTransferBuffer(0, 0, width(), height());
}

std::shared_ptr<CPUPixelTransferBuffer> Image::toPixelTransferBuffer(int x, int y, int regionWidth,
                                                                     int regionHeight) const {
    const int x0 = std::max(x, 0);
    const int y0 = std::max(y, 0);
    // The region is clipped to the image, and the sum is formed in 64 bits so a large regionWidth
    // cannot overflow. Example with width 5: x = -3 and regionWidth 10 give x0 = 0 and x1 = min(7,
    // 5) = 5. The result is a buffer 5 pixels wide starting at column 0, so the part left of the
    // image is dropped, not padded.
    const int x1 = int(std::min<int64_t>(int64_t(x) + regionWidth, width()));
    const int y1 = int(std::min<int64_t>(int64_t(y) + regionHeight, height()));
    // An image with no format, or a region lying fully outside the image, gives null instead of an
    // empty buffer.
    if (m_format == nullptr || x1 <= x0 || y1 <= y0) {
        return nullptr;
    }
    auto buffer = CPUPixelTransferBuffer::create(x1 - x0, y1 - y0, m_format, AlignedMemoryManager::create(), 1, 1);
    const size_t bytesPerPixel = bytesPerPixelOf(m_format);
    // Each image row is contiguous in the bitmap, so one memcpy per row suffices. The row flip in
    // pixelAddress puts image row y0 into buffer row 0.
    for (int row = y0; row < y1; ++row) {
        std::memcpy(buffer->row(row - y0), pixelAddress(m_bitmap, Vector2int32(x0, row), bytesPerPixel),
                    size_t(x1 - x0) * bytesPerPixel);
    }
    return buffer;
}

std::shared_ptr<CPUPixelTransferBuffer> Image::toPixelTransferBuffer(Rect2D& rect) const {
    // The caller's rect is replaced by its clipped version, so after the call it describes exactly
    // the area the buffer covers.
    rect = rect.intersect(bounds());
    if (rect.isEmpty()) {
        return nullptr;
    }
    // Inside the bounds every value fits an int, and x + width never passes the right edge.
    return toPixelTransferBuffer(int(rect.x0()), int(rect.y0()), int(rect.width()), int(rect.height()));
}

// Copies buffer pixels byte for byte into the image, with the buffer's top-left at (x, y). Nothing
// happens if the image has no format or the memory layouts differ, since no conversion is done.
// Parts of the buffer falling outside the image are skipped.
void Image::copyFromPixelTransferBuffer(const std::shared_ptr<PixelTransferBuffer>& buffer, int x, int y) {
    if (m_format == nullptr || !m_format->sameMemoryLayout(buffer->format())) {
        return;
    }
    const int x0 = std::max(x, 0);
    const int y0 = std::max(y, 0);
    const int x1 = int(std::min<int64_t>(int64_t(x) + buffer->width(), width()));
    const int y1 = int(std::min<int64_t>(int64_t(y) + buffer->height(), height()));
    if (x1 <= x0 || y1 <= y0) {
        return;
    }
    const size_t bytesPerPixel = bytesPerPixelOf(m_format);
    // The buffer stays mapped for the whole copy and is unmapped once all rows are written.
    const auto* pixels = static_cast<const uint8_t*>(buffer->mapRead());
    for (int row = y0; row < y1; ++row) {
        // Source offsets are measured from the buffer origin at (x, y). With x = -2 the copy
        // starts at buffer column 2, and buffer row (row - y) is found with the buffer's own
        // stride, which may include padding.
        const uint8_t* source = pixels + size_t(row - y) * buffer->rowStride() + size_t(x0 - x) * bytesPerPixel;
        std::memcpy(writablePixelAddress(m_bitmap, Vector2int32(x0, row), bytesPerPixel), source,
                    size_t(x1 - x0) * bytesPerPixel);
    }
    buffer->unmap();
}

// Creates an image of the buffer's size and format, then copies the buffer in at the origin.
std::shared_ptr<Image> Image::fromPixelTransferBuffer(const std::shared_ptr<PixelTransferBuffer>& buffer) {
    std::shared_ptr<Image> image = create(buffer->width(), buffer->height(), buffer->format());
    image->copyFromPixelTransferBuffer(buffer, 0, 0);
    return image;
}

} // namespace Tarrow
