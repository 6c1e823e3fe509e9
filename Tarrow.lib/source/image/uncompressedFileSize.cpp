// Pixel-data sizes of uncompressed BMP, TGA and binary PBM/PGM/PPM files, read from their headers.
#include "image/uncompressedFileSize.h"

#include <cstdlib>
#include <initializer_list>
#include <limits>

namespace Tarrow {

namespace {

uint32_t little16(const uint8_t* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8;
}

uint32_t little32(const uint8_t* bytes) {
    return little16(bytes) | little16(bytes + 2) << 16;
}

int64_t bmpSize(const uint8_t* bytes, size_t size) {
    if (size < 26) {
        return -1;
    }
    const int64_t dataOffset = little32(bytes + 10);
    const uint32_t headerSize = little32(bytes + 14);
    int64_t width = 0;
    int64_t height = 0;
    uint32_t bitsPerPixel = 0;
    if (headerSize == 12) {
        width = little16(bytes + 18);
        height = little16(bytes + 20);
        bitsPerPixel = little16(bytes + 24);
    } else if (headerSize >= 40 && size >= 34) {
        width = int32_t(little32(bytes + 18));
        height = std::llabs(int64_t(int32_t(little32(bytes + 22))));
        bitsPerPixel = little16(bytes + 28);
        // Run-length and embedded JPEG or PNG data have no fixed size: only plain and bit-field layouts.
        const uint32_t compression = little32(bytes + 30);
        if (compression != 0 && compression != 3 && compression != 6) {
            return -1;
        }
    } else {
        return -1;
    }
    if (width <= 0 || bitsPerPixel == 0 || bitsPerPixel > 32) {
        return -1;
    }
    // Rows are padded to whole 32-bit words.
    const int64_t rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
    return dataOffset + rowBytes * height;
}

int64_t tgaSize(const uint8_t* bytes, size_t size) {
    if (size < 18) {
        return -1;
    }
    const uint32_t idLength = bytes[0];
    const uint32_t colorMapType = bytes[1];
    const uint32_t imageType = bytes[2];
    // 1 colour-mapped, 2 true-colour, 3 grey; 9 to 11 are their run-length forms.
    if (imageType < 1 || imageType > 3 || colorMapType > 1) {
        return -1;
    }
    const int64_t colorMapBytes = colorMapType == 1 ? int64_t(little16(bytes + 5)) * ((bytes[7] + 7) / 8) : 0;
    const int64_t width = little16(bytes + 12);
    const int64_t height = little16(bytes + 14);
    const int64_t pixelBytes = (bytes[16] + 7) / 8;
    return 18 + idLength + colorMapBytes + width * height * pixelBytes;
}

bool isDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

enum class HeaderNumber { NONE, READ, TOO_LARGE };

// Reads one header number of a netpbm file, skipping comments and every other byte that is not a
// digit, as the decoder does: a stricter reader would miss sizes the decoder goes on to allocate.
// A number past what an int holds is one the decoder wraps into some other size.
HeaderNumber netpbmNumber(const uint8_t* bytes, size_t size, size_t& position, int64_t& value) {
    while (position < size && !isDigit(bytes[position])) {
        if (bytes[position] == '#') {
            while (position < size && bytes[position] != '\n' && bytes[position] != '\r') {
                ++position;
            }
        } else {
            ++position;
        }
    }
    if (position >= size) {
        return HeaderNumber::NONE;
    }
    value = 0;
    while (position < size && isDigit(bytes[position])) {
        value = value * 10 + (bytes[position] - '0');
        if (value > std::numeric_limits<int32_t>::max()) {
            return HeaderNumber::TOO_LARGE;
        }
        ++position;
    }
    return HeaderNumber::READ;
}

int64_t netpbmSize(const uint8_t* bytes, size_t size) {
    if (size < 3 || bytes[0] != 'P' || bytes[1] < '4' || bytes[1] > '6') {
        return -1;
    }
    const char kind = char(bytes[1]);
    size_t position = 2;
    int64_t width = 0;
    int64_t height = 0;
    int64_t maximum = 1;
    for (int64_t* number : {&width, &height, kind != '4' ? &maximum : nullptr}) {
        if (number == nullptr) {
            continue;
        }
        const HeaderNumber read = netpbmNumber(bytes, size, position, *number);
        if (read == HeaderNumber::NONE) {
            return -1;
        }
        // No file can hold what such a header declares, and no whole file has one.
        if (read == HeaderNumber::TOO_LARGE) {
            return std::numeric_limits<int64_t>::max();
        }
    }
    // One white-space byte separates the header from the samples.
    ++position;
    if (kind == '4') {
        return int64_t(position) + (width + 7) / 8 * height;
    }
    const int64_t sampleBytes = (maximum < 256 ? 1 : 2) * (kind == '6' ? 3 : 1);
    // Both sides are below 2^31, so their product fits; the samples' bytes might not.
    const int64_t samples = width * height;
    if (samples > (std::numeric_limits<int64_t>::max() - int64_t(position)) / sampleBytes) {
        return std::numeric_limits<int64_t>::max();
    }
    return int64_t(position) + samples * sampleBytes;
}

} // namespace

int64_t declaredUncompressedFileSize(FREE_IMAGE_FORMAT fileType, const uint8_t* bytes, size_t size) {
    switch (fileType) {
    case FIF_BMP: return bmpSize(bytes, size);
    case FIF_TARGA: return tgaSize(bytes, size);
    // The library names any netpbm file by its first plugin; the magic number tells the binary forms.
    case FIF_PBM:
    case FIF_PGM:
    case FIF_PPM:
    case FIF_PBMRAW:
    case FIF_PGMRAW:
    case FIF_PPMRAW: return netpbmSize(bytes, size);
    default: return -1;
    }
}

} // namespace Tarrow
