// Small writers shared by the asset tools: RGBA PNG encoding and little-endian binary fields.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace assetWriting {

// Most significant byte first, as PNG length, size and CRC fields need; 0x20D becomes 00 00 02 0D.
inline void appendBig32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(uint8_t(value >> shift));
    }
}

// The length counts only the data, while the CRC covers the type and the data, which is why typeAt
// records where the type begins; only four characters of type are written, never its terminator.
inline void appendChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
    appendBig32(out, uint32_t(data.size()));
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    appendBig32(out, uint32_t(crc32(0L, &out[typeAt], uInt(4 + data.size()))));
}

// compressBound gives the worst-case size, compress2 writes the actual size back, and the vector
// is shrunk to it.
inline std::vector<uint8_t> deflate(const std::vector<uint8_t>& data) {
    uLongf size = compressBound(uLong(data.size()));
    std::vector<uint8_t> compressed(size);
    if (compress2(compressed.data(), &size, data.data(), uLong(data.size()), Z_BEST_COMPRESSION) != Z_OK) {
        throw std::runtime_error("zlib could not compress the data");
    }
    compressed.resize(size);
    return compressed;
}

/** A non-interlaced 8-bit RGBA PNG of rows packed top first; every row uses filter 0. */
inline std::vector<uint8_t> encodePng(const std::vector<uint8_t>& rgba, int width, int height) {
    std::vector<uint8_t> raw;
    // Each row gains one filter byte, so a 64 x 64 image needs 64 * 257 = 16448 raw bytes; rgba
    // must hold width * height * 4 bytes.
    raw.reserve(size_t(height) * (size_t(width) * 4 + 1));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        const auto row = rgba.begin() + ptrdiff_t(y) * width * 4;
        raw.insert(raw.end(), row, row + ptrdiff_t(width) * 4);
    }
    std::vector<uint8_t> header;
    appendBig32(header, uint32_t(width));
    appendBig32(header, uint32_t(height));
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8 bits, RGBA, deflate, no filter set, no interlace

    // The signature, then the IHDR, IDAT and IEND chunks, in this order.
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", deflate(raw));
    appendChunk(png, "IEND", {});
    return png;
}

/** Little-endian fields appended to a byte buffer. */
class LittleEndianWriter {
public:
    std::vector<uint8_t> bytes;

    void int32(int32_t value) {
        // The unsigned cast keeps the two's-complement bits, so -1 is written as FF FF FF FF.
        const uint32_t bits = uint32_t(value);
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(uint8_t(bits >> shift));
        }
    }
    void float32(float value) {
        uint32_t bits = 0;
        // Copies the float's bit pattern: 1.0f is 0x3F800000, written as 00 00 80 3F.
        std::memcpy(&bits, &value, 4);
        int32(int32_t(bits));
    }
    void raw(const void* data, size_t count) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + count);
    }
    /** An int32 length and the characters. */
    void lengthPrefixed(const std::string& text) {
        int32(int32_t(text.size()));
        raw(text.data(), text.size());
    }
};

inline void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A failed open or write leaves the stream in a failed state, which this single check catches.
    if (!file) {
        throw std::runtime_error("cannot write " + path);
    }
}

} // namespace assetWriting
