// Row layout of pixel-transfer buffers and the conversions between their formats.
#include <Tarrow/image/PixelTransferBuffer.h>

#include <Tarrow/core/debugAssert.h>
#include <Tarrow/image/CPUPixelTransferBuffer.h>
#include <Tarrow/math/scalarMath.h>

#include <cstdint>
#include <cstring>

namespace Tarrow {

// Computes the byte stride of one row from width and bit depth, rounded up to whole bytes and then
// to the row alignment. Height and depth do not affect it.
PixelTransferBuffer::PixelTransferBuffer(const ImageFormat* format, int width, int height, int depth,
                                         int rowAlignment)
    : m_format(format), m_rowAlignment(rowAlignment), m_rowStride(0), m_width(width), m_height(height),
      m_depth(depth) {
    alwaysAssert(format != nullptr, "PixelTransferBuffer: the format may not be ImageFormat::AUTO()");
    alwaysAssert(width >= 0 && height >= 0 && depth >= 0, "PixelTransferBuffer: negative size");
    // 0 and 1 both mean unpadded rows; the GPU buffers pass 0.
    alwaysAssert(rowAlignment >= 0, "PixelTransferBuffer: the row alignment may not be negative");
    // Example: width 5 at 24 bits gives (120 + 7) / 8 = 15 bytes; with rowAlignment 4 the
    // remainder 3 adds 1 byte, giving 16. Sizes are widened to size_t before multiplying.
    m_rowStride = (size_t(width) * size_t(format->cpuBitsPerPixel) + 7) / 8;
    if (rowAlignment > 1 && m_rowStride % size_t(rowAlignment) != 0) {
        m_rowStride += size_t(rowAlignment) - m_rowStride % size_t(rowAlignment);
    }
}

namespace {

// NONE means no supported path. SWIZZLE exchanges bytes 0 and 2 of four-byte pixels, and ADD_ALPHA
// appends an opaque component. The last two move between 32-bit float and 8-bit normalised
// components.
enum class Conversion { NONE, SWIZZLE, ADD_ALPHA, FLOAT_TO_BYTES, BYTES_TO_FLOAT };

// True when the total bits equal the given width times the component count, as for RGBA8, where 32
// == 8 * 4.
bool bitsPerComponentAre(const ImageFormat* format, int bits) {
    return format->cpuBitsPerPixel == bits * format->numComponents;
}

// Adding alpha appends one component of the channels' own size holding "opaque". The packed
// R11G11B10F and the integer formats have no such component, so they are not offered.
bool canAddAlpha(const ImageFormat* source) {
    if (source->numberFormat == ImageFormat::NUMBER_FORMAT_INTEGER ||
        source->code == ImageFormat::CODE_R11G11B10F) {
        return false;
    }
    return bitsPerComponentAre(source, 8) || bitsPerComponentAre(source, 16) || bitsPerComponentAre(source, 32);
}

bool isSignedNormalized(const ImageFormat* format) {
    switch (format->code) {
    case ImageFormat::CODE_RGB8_SNORM:
    case ImageFormat::CODE_RGBA8_SNORM:
    case ImageFormat::CODE_RGB16_SNORM:
    case ImageFormat::CODE_RGBA16_SNORM: return true;
    default: return false;
    }
}

// The checks run in order and the first match wins. Non-RGB colour spaces reject everything, and
// the byte swap is offered from RGBA8 to BGRA8 only. Adding alpha is decided before the channel
// comparison. The float and byte paths require 32-bit floats against 8-bit normalised values.
Conversion chooseConversion(const ImageFormat* source, const ImageFormat* destination) {
    if (source->colorSpace != ImageFormat::COLOR_SPACE_RGB ||
        destination->colorSpace != ImageFormat::COLOR_SPACE_RGB) {
        return Conversion::NONE;
    }
    if (source == ImageFormat::RGBA8() && destination == ImageFormat::BGRA8()) {
        return Conversion::SWIZZLE;
    }
    if (destination == source->withAlpha()) {
        return canAddAlpha(source) ? Conversion::ADD_ALPHA : Conversion::NONE;
    }
    // The byte conversions quantise to 0..255: signed-normalised formats would be misread.
    if (isSignedNormalized(source) || isSignedNormalized(destination) || !source->sameChannels(destination)) {
        return Conversion::NONE;
    }
    // Example: a 32-bit float source and an 8-bit normalised destination that pass the channel
    // test give FLOAT_TO_BYTES; a 16-bit float source matches neither branch and gives NONE.
    if (source->numberFormat == ImageFormat::NUMBER_FORMAT_FLOAT &&
        destination->numberFormat == ImageFormat::NUMBER_FORMAT_NORMALIZED && bitsPerComponentAre(source, 32) &&
        bitsPerComponentAre(destination, 8)) {
        return Conversion::FLOAT_TO_BYTES;
    }
    if (source->numberFormat == ImageFormat::NUMBER_FORMAT_NORMALIZED && bitsPerComponentAre(source, 8) &&
        destination->numberFormat == ImageFormat::NUMBER_FORMAT_FLOAT && bitsPerComponentAre(destination, 32)) {
        return Conversion::BYTES_TO_FLOAT;
    }
    return Conversion::NONE;
}

// Where each component of a pixel sits in memory, by channel: red 0, green 1, blue 2, alpha 3.
// Only BGR8 and BGRA8 store their channels out of name order.
struct ChannelOrder {
    int channelAt[4];
};

// Entries are indexed by memory position. Formats other than the two BGR ones are taken to be in
// name order.
ChannelOrder channelOrder(const ImageFormat* format) {
    if (format->code == ImageFormat::CODE_BGR8 || format->code == ImageFormat::CODE_BGRA8) {
        return {{2, 1, 0, 3}};
    }
    return {{0, 1, 2, 3}};
}

// Positions of each channel in the destination, found from the source's channel at that position.
void destinationPositions(const ImageFormat* source, const ImageFormat* destination, int positions[4]) {
    const ChannelOrder from = channelOrder(source);
    const ChannelOrder to = channelOrder(destination);
    // Example: from an RGB source to BGR8, red at source position 0 lands at destination position
    // 2, green stays at 1 and blue moves to 0, giving {2, 1, 0}. A channel absent from the
    // destination leaves that entry as the caller set it.
    for (int sourcePosition = 0; sourcePosition < source->numComponents; ++sourcePosition) {
        for (int destinationPosition = 0; destinationPosition < destination->numComponents; ++destinationPosition) {
            if (to.channelAt[destinationPosition] == from.channelAt[sourcePosition]) {
                positions[sourcePosition] = destinationPosition;
            }
        }
    }
}

// Writes the value meaning full intensity in the destination's component encoding. Integer formats
// do not reach it, since canAddAlpha rejects them.
void writeOpaque(uint8_t* component, const ImageFormat* format, size_t componentBytes) {
    if (format->floatingPoint && componentBytes == 4) {
        const float one = 1.0f;
        std::memcpy(component, &one, 4);
    } else if (format->floatingPoint) {
        // 0x3C00 is 1.0 in IEEE half precision. Any floating-point component that is not 4 bytes
        // wide is written as a half.
        const uint16_t halfOne = 0x3C00;
        std::memcpy(component, &halfOne, 2);
    } else if (isSignedNormalized(format)) {
        // The largest positive value of the component's own width, written at that width so no
        // byte comes from beyond the constant whatever the byte order.
        if (componentBytes == 1) {
            const int8_t signedOne = INT8_MAX;
            std::memcpy(component, &signedOne, 1);
        } else if (componentBytes == 2) {
            const int16_t signedOne = INT16_MAX;
            std::memcpy(component, &signedOne, 2);
        } else {
            const int32_t signedOne = INT32_MAX;
            std::memcpy(component, &signedOne, 4);
        }
    } else {
        // For unsigned normalised components, all bits set is the maximum and means 1.0 at any
        // width.
        std::memset(component, 0xFF, componentBytes);
    }
}

// Converts one row of width pixels. The caller supplies the row starts, so row padding in either
// buffer never enters the pixel loops.
void convertRow(Conversion conversion, const uint8_t* source, uint8_t* destination, int width,
                const ImageFormat* sourceFormat, const ImageFormat* destinationFormat) {
    const int components = sourceFormat->numComponents;
    int positions[4] = {0, 1, 2, 3};
    // Computed once per row but used only by the float and byte paths, which write each component
    // at its destination position.
    destinationPositions(sourceFormat, destinationFormat, positions);
    switch (conversion) {
    case Conversion::SWIZZLE:
        for (int x = 0; x < width; ++x, source += 4, destination += 4) {
            destination[0] = source[2];
            destination[1] = source[1];
            destination[2] = source[0];
            destination[3] = source[3];
        }
        break;
    case Conversion::ADD_ALPHA: {
        // Example: RGB16F has 48 bits over 3 components, so componentBytes is 2, a source pixel is
        // 6 bytes and a destination pixel is 8.
        const size_t componentBytes = size_t(sourceFormat->cpuBitsPerPixel / components / 8);
        const size_t sourcePixel = componentBytes * size_t(components);
        for (int x = 0; x < width; ++x, source += sourcePixel, destination += sourcePixel + componentBytes) {
            std::memcpy(destination, source, sourcePixel);
            writeOpaque(destination + sourcePixel, destinationFormat, componentBytes);
        }
        break;
    }
    case Conversion::FLOAT_TO_BYTES:
        for (int x = 0; x < width; ++x, source += 4 * components, destination += components) {
            for (int c = 0; c < components; ++c) {
                float value;
                // Reading through memcpy keeps the float load independent of the source alignment.
                std::memcpy(&value, source + 4 * c, 4);
                destination[positions[c]] = quantizeUnitToByte(value);
            }
        }
        break;
    case Conversion::BYTES_TO_FLOAT:
        for (int x = 0; x < width; ++x, source += components, destination += 4 * components) {
            for (int c = 0; c < components; ++c) {
                // 255 becomes 1.0 and 128 becomes about 0.502.
                const float value = float(source[c]) * (1.0f / 255.0f);
                std::memcpy(destination + 4 * positions[c], &value, 4);
            }
        }
        break;
    case Conversion::NONE:
        break;
    }
}

} // namespace

// Returns the same buffer object, not a copy, when the format already matches. It returns null
// when no conversion is supported, and otherwise a new CPU buffer filled row by row.
std::shared_ptr<PixelTransferBuffer> PixelTransferBuffer::convertFormat(
    const std::shared_ptr<PixelTransferBuffer>& source, const ImageFormat* format) {
    alwaysAssert(source != nullptr && format != nullptr, "PixelTransferBuffer::convertFormat(): null argument");
    if (source->format() == format) {
        return source;
    }
    const Conversion conversion = chooseConversion(source->format(), format);
    if (conversion == Conversion::NONE) {
        return nullptr;
    }
    // The result's rows are addressed through row() and the source's through its own rowStride, so
    // the two strides may differ.
    auto result = CPUPixelTransferBuffer::create(source->width(), source->height(), format);
    const auto* pixels = static_cast<const uint8_t*>(source->mapRead());
    for (int y = 0; y < source->height(); ++y) {
        convertRow(conversion, pixels + size_t(y) * source->rowStride(), static_cast<uint8_t*>(result->row(y)),
                   source->width(), source->format(), format);
    }
    // The source stays mapped across all rows and is unmapped only after the last one.
    source->unmap();
    return result;
}

} // namespace Tarrow
