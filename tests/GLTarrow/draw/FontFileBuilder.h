// Builds font files in the engine's ".fnt" layout for tests, with every header field settable so
// that malformed files can be made as easily as good ones.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace TarrowTest {

struct FontFileBuilder {
    int32_t format = 2;
    /** Written only when format is not 1; -1 writes no count even then (a truncated header). */
    int32_t count = 256;
    /** One entry per character; missing entries are written as defaultAdvance. */
    std::vector<uint16_t> advances;
    uint16_t defaultAdvance = 3;
    int advanceEntries = -1; // -1: as many as the character count
    uint16_t baseline = 3;
    uint16_t width = 64;     // sheet width in the header; the cell is width / 16
    int sheetBytes = -1;     // -1: exactly what the header implies
    /** Pixels set in the sheet: (x, y, alpha). */
    struct Pixel {
        int x;
        int y;
        uint8_t alpha;
    };
    std::vector<Pixel> pixels;

    int characters() const { return format == 1 ? 128 : count; }
    int cell() const { return width / 16; }

    static int powerOfTwoAtLeast(int n) {
        int p = 1;
        while (p < n) {
            p *= 2;
        }
        return p;
    }

    int sheetWidth() const { return powerOfTwoAtLeast(16 * cell()); }
    int sheetHeight() const { return powerOfTwoAtLeast(cell() * (characters() / 16)); }

    /** Fills the cell of a code with full alpha. */
    void fillGlyph(int code) {
        for (int y = 0; y < cell(); ++y) {
            for (int x = 0; x < cell(); ++x) {
                pixels.push_back({(code & 15) * cell() + x, (code >> 4) * cell() + y, 255});
            }
        }
    }

    /** The uncompressed bytes. */
    std::string bytes() const {
        std::string out;
        const auto put32 = [&](int32_t v) {
            for (int i = 0; i < 4; ++i) {
                out.push_back(char(uint32_t(v) >> (8 * i)));
            }
        };
        const auto put16 = [&](uint16_t v) {
            out.push_back(char(v & 0xFF));
            out.push_back(char(v >> 8));
        };
        put32(format);
        if (format != 1 && count != -1) {
            put32(count);
        }
        const int entries = advanceEntries >= 0 ? advanceEntries : characters();
        if (entries < characters()) {
            for (int i = 0; i < entries; ++i) {
                put16(i < int(advances.size()) ? advances[size_t(i)] : defaultAdvance);
            }
            return out; // a file that ends inside the advance table
        }
        for (int i = 0; i < entries; ++i) {
            put16(i < int(advances.size()) ? advances[size_t(i)] : defaultAdvance);
        }
        put16(baseline);
        put16(width);
        if (width < 16) {
            return out;
        }
        // Only the bytes written are made, so a header may declare a sheet far larger than memory.
        const size_t fullSize = size_t(sheetWidth()) * size_t(sheetHeight());
        const size_t written = sheetBytes >= 0 ? std::min(size_t(sheetBytes), fullSize) : fullSize;
        std::vector<uint8_t> sheet(written, 0);
        for (const Pixel& p : pixels) {
            const size_t at = size_t(p.y) * size_t(sheetWidth()) + size_t(p.x);
            if (at < written) {
                sheet[at] = p.alpha;
            }
        }
        out.append(sheet.begin(), sheet.end());
        return out;
    }

    /** The bytes as a font file stores them: a 32-bit length, then a zlib stream of stored blocks. */
    static std::string compress(const std::string& data) {
        std::string out;
        const uint32_t length = uint32_t(data.size());
        for (int i = 0; i < 4; ++i) {
            out.push_back(char(length >> (8 * i)));
        }
        out.push_back(char(0x78));
        out.push_back(char(0x01));
        size_t at = 0;
        do {
            const size_t block = std::min<size_t>(65535, data.size() - at);
            const bool last = at + block == data.size();
            out.push_back(char(last ? 1 : 0));
            out.push_back(char(block & 0xFF));
            out.push_back(char(block >> 8));
            out.push_back(char(~block & 0xFF));
            out.push_back(char((~block >> 8) & 0xFF));
            out.append(data, at, block);
            at += block;
        } while (at < data.size());
        uint32_t a = 1;
        uint32_t b = 0;
        for (unsigned char c : data) {
            a = (a + c) % 65521;
            b = (b + a) % 65521;
        }
        const uint32_t adler = (b << 16) | a;
        for (int i = 3; i >= 0; --i) {
            out.push_back(char(adler >> (8 * i)));
        }
        return out;
    }

    std::string file() const { return compress(bytes()); }
};

} // namespace TarrowTest
