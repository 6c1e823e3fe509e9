// Bakes a TrueType font into the engine's bitmap-font format: 16 glyph cells per row in one
// 8-bit alpha sheet, an advance width per character and a baseline, zlib-compressed behind a
// little-endian 32-bit length. Character maps place Latin-1, symbol-font Greek or GUI symbols.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int charCount = 256;

struct Options {
    std::string fontPath;
    std::string symbolFontPath;
    std::string map = "latin1";
    std::string output;
    int cellSize = 32;
};

// Each code lists the code points to try in order; the first one the font has is drawn.
using CharacterMap = std::map<int, std::vector<uint32_t>>;

CharacterMap latin1Map() {
    CharacterMap map;
    for (int code = 32; code < charCount; ++code) {
        // 127-159 are control codes in Latin-1 and stay blank.
        if (code < 127 || code >= 160) {
            map[code] = {uint32_t(code)};
        }
    }
    return map;
}

// Greek letters at the codes of their Latin counterparts, as symbol fonts lay them out.
CharacterMap greekMap() {
    CharacterMap map = latin1Map();
    const char* latin = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    const uint32_t greek[] = {
        0x03B1, 0x03B2, 0x03C7, 0x03B4, 0x03B5, 0x03C6, 0x03B3, 0x03B7, 0x03B9, 0x03D5, 0x03BA, 0x03BB, 0x03BC,
        0x03BD, 0x03BF, 0x03C0, 0x03B8, 0x03C1, 0x03C3, 0x03C4, 0x03C5, 0x03D6, 0x03C9, 0x03BE, 0x03C8, 0x03B6,
        0x0391, 0x0392, 0x03A7, 0x0394, 0x0395, 0x03A6, 0x0393, 0x0397, 0x0399, 0x03D1, 0x039A, 0x039B, 0x039C,
        0x039D, 0x039F, 0x03A0, 0x0398, 0x03A1, 0x03A3, 0x03A4, 0x03A5, 0x03C2, 0x03A9, 0x039E, 0x03A8, 0x0396};
    for (int i = 0; latin[i] != '\0'; ++i) {
        map[int(uint8_t(latin[i]))] = {greek[i]};
    }
    map[165] = {0x221E}; // infinity
    map[176] = {0x00B0}; // degree
    return map;
}

// The GUI's symbol glyphs at the codes the GUI asks for; plain Latin elsewhere.
CharacterMap iconMap() {
    CharacterMap map = latin1Map();
    map['4'] = {0x25B6, 0x25BA};          // play
    map['='] = {0x25CF, 0x2B24};          // record
    map['<'] = {0x25A0, 0x25FC};          // stop
    map['5'] = {0x25B2, 0x25B4};          // expanded: the button collapses upwards
    map['6'] = {0x25BC, 0x25BE};          // collapsed: the button expands downwards
    map['q'] = {0x21BB, 0x27F3, 0x21BA};  // reload
    map[164] = {0x2750, 0x274F, 0x2398};  // copy
    map[0xCD] = {0x2B07, 0x21E9, 0x2193}; // save (a downward arrow into storage)
    map['L'] = {};                        // magnifier: drawn, the free fonts have none
    return map;
}

int nextPowerOfTwo(int n) {
    int p = 1;
    while (p < n) {
        p *= 2;
    }
    return p;
}

class Baker {
public:
    explicit Baker(const Options& options) : m_options(options) {
        if (FT_Init_FreeType(&m_library) != 0) {
            throw std::runtime_error("FreeType could not start");
        }
        m_face = openFace(options.fontPath);
        m_symbolFace = options.symbolFontPath.empty() ? nullptr : openFace(options.symbolFontPath);
    }

    ~Baker() {
        if (m_symbolFace != nullptr) {
            FT_Done_Face(m_symbolFace);
        }
        FT_Done_Face(m_face);
        FT_Done_FreeType(m_library);
    }

    std::vector<uint8_t> bake(const CharacterMap& map) {
        const int cell = m_options.cellSize;
        const int sheetWidth = nextPowerOfTwo(16 * cell);
        const int sheetHeight = nextPowerOfTwo(cell * (charCount / 16));
        m_sheet.assign(size_t(sheetWidth) * size_t(sheetHeight), 0);
        m_sheetWidth = sheetWidth;

        // The glyph cell is 1.5 times the text size; one font pixel of inset is lost at the top
        // and two at the bottom when the cells are drawn.
        const int pixelSize = int(std::lround(cell / 1.5));
        FT_Set_Pixel_Sizes(m_face, 0, FT_UInt(pixelSize));
        if (m_symbolFace != nullptr) {
            FT_Set_Pixel_Sizes(m_symbolFace, 0, FT_UInt(pixelSize));
        }
        const int ascender = int(m_face->size->metrics.ascender >> 6);
        const int descender = int(-(m_face->size->metrics.descender >> 6));
        const int baseline = std::max(1, (cell - (ascender + descender)) / 2) + ascender;

        std::vector<uint16_t> advances(charCount, 0);
        for (const auto& [code, candidates] : map) {
            advances[size_t(code)] = uint16_t(drawGlyph(code, candidates, baseline));
        }

        std::vector<uint8_t> data;
        auto put32 = [&](uint32_t v) {
            for (int i = 0; i < 4; ++i) {
                data.push_back(uint8_t(v >> (8 * i)));
            }
        };
        auto put16 = [&](uint16_t v) {
            data.push_back(uint8_t(v));
            data.push_back(uint8_t(v >> 8));
        };
        put32(2); // any format but 1 carries its character count
        put32(charCount);
        for (uint16_t advance : advances) {
            put16(advance);
        }
        put16(uint16_t(baseline));
        put16(uint16_t(16 * cell));
        data.insert(data.end(), m_sheet.begin(), m_sheet.end());
        return data;
    }

private:
    FT_Face openFace(const std::string& path) {
        FT_Face face = nullptr;
        if (FT_New_Face(m_library, path.c_str(), 0, &face) != 0) {
            throw std::runtime_error("cannot open font " + path);
        }
        return face;
    }

    // Draws the first available candidate into the code's cell, its advance box centred
    // horizontally (the font draws glyphs centred in their cells). Returns the advance.
    int drawGlyph(int code, const std::vector<uint32_t>& candidates, int baseline) {
        if (candidates.empty()) {
            return drawMagnifier(code);
        }
        FT_Face face = nullptr;
        FT_UInt index = 0;
        for (uint32_t codePoint : candidates) {
            for (FT_Face candidateFace : {m_face, m_symbolFace}) {
                if (candidateFace != nullptr && (index = FT_Get_Char_Index(candidateFace, codePoint)) != 0) {
                    face = candidateFace;
                    break;
                }
            }
            if (face != nullptr) {
                break;
            }
        }
        if (face == nullptr) {
            std::fprintf(stderr, "fontBaker: no glyph for code %d; left blank\n", code);
            return 0;
        }
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) {
            throw std::runtime_error("cannot render the glyph of code " + std::to_string(code));
        }

        const int cell = m_options.cellSize;
        const FT_GlyphSlot glyph = face->glyph;
        const int advance = std::min(cell, int((glyph->advance.x + 32) >> 6));
        const int originX = (code & 15) * cell + (cell - advance) / 2;
        const int originY = (code >> 4) * cell + baseline;
        const FT_Bitmap& bitmap = glyph->bitmap;
        const int cellLeft = (code & 15) * cell;
        const int cellTop = (code >> 4) * cell;
        for (int row = 0; row < int(bitmap.rows); ++row) {
            const int y = originY - glyph->bitmap_top + row;
            if (y < cellTop + 1 || y > cellTop + cell - 2) {
                continue;
            }
            for (int column = 0; column < int(bitmap.width); ++column) {
                const int x = originX + glyph->bitmap_left + column;
                if (x < cellLeft || x >= cellLeft + cell) {
                    continue;
                }
                m_sheet[size_t(y) * size_t(m_sheetWidth) + size_t(x)] = bitmap.buffer[row * bitmap.pitch + column];
            }
        }
        return advance;
    }

    // A ring with a handle towards the lower right, anti-aliased by distance to the strokes.
    int drawMagnifier(int code) {
        const int cell = m_options.cellSize;
        const double c = cell;
        const double centre = 0.42 * c;
        const double radius = 0.2 * c;
        const double stroke = 0.07 * c;
        const double handleStart = centre + radius * std::sqrt(0.5);
        const double handleEnd = 0.78 * c;
        for (int y = 1; y < cell - 1; ++y) {
            for (int x = 0; x < cell; ++x) {
                const double px = x + 0.5;
                const double py = y + 0.5;
                const double ring = std::abs(std::hypot(px - centre, py - centre) - radius) - stroke / 2;
                // Distance to the handle segment along the diagonal.
                const double t = std::clamp(((px - handleStart) + (py - handleStart)) / 2, 0.0, handleEnd - handleStart);
                const double handle = std::hypot(px - handleStart - t, py - handleStart - t) - stroke * 0.7;
                const double coverage = std::clamp(0.5 - std::min(ring, handle), 0.0, 1.0);
                const size_t index = size_t((code >> 4) * cell + y) * size_t(m_sheetWidth) + size_t((code & 15) * cell + x);
                m_sheet[index] = uint8_t(std::lround(coverage * 255));
            }
        }
        return int(0.85 * c);
    }

    Options m_options;
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
    FT_Face m_symbolFace = nullptr;
    std::vector<uint8_t> m_sheet;
    int m_sheetWidth = 0;
};

void writeCompressed(const std::string& path, const std::vector<uint8_t>& data) {
    uLongf compressedSize = compressBound(uLong(data.size()));
    std::vector<uint8_t> compressed(compressedSize);
    if (compress2(compressed.data(), &compressedSize, data.data(), uLong(data.size()), Z_BEST_COMPRESSION) != Z_OK) {
        throw std::runtime_error("compression failed");
    }
    std::ofstream out(path, std::ios::binary);
    const uint32_t length = uint32_t(data.size());
    const uint8_t header[4] = {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16), uint8_t(length >> 24)};
    out.write(reinterpret_cast<const char*>(header), 4);
    out.write(reinterpret_cast<const char*>(compressed.data()), std::streamsize(compressedSize));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

void usage() {
    std::fprintf(stderr,
                 "usage: fontBaker --font FILE.ttf [--symbols FILE.ttf] [--map latin1|greek|icon] [--cell PIXELS] "
                 "--output FILE.fnt\n");
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (i + 1 >= argc) {
            usage();
            return 2;
        }
        const std::string value = argv[++i];
        if (argument == "--font") {
            options.fontPath = value;
        } else if (argument == "--symbols") {
            options.symbolFontPath = value;
        } else if (argument == "--map") {
            options.map = value;
        } else if (argument == "--cell") {
            options.cellSize = std::atoi(value.c_str());
        } else if (argument == "--output") {
            options.output = value;
        } else {
            usage();
            return 2;
        }
    }
    if (options.fontPath.empty() || options.output.empty() || options.cellSize < 16 || options.cellSize > 256) {
        usage();
        return 2;
    }

    try {
        CharacterMap map;
        if (options.map == "latin1") {
            map = latin1Map();
        } else if (options.map == "greek") {
            map = greekMap();
        } else if (options.map == "icon") {
            map = iconMap();
        } else {
            usage();
            return 2;
        }
        Baker baker(options);
        writeCompressed(options.output, baker.bake(map));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fontBaker: %s\n", e.what());
        return 1;
    }
    return 0;
}
