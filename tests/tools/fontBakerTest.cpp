// The fonts the build bakes: format, metrics, and that the glyphs the GUI relies on are really there.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Holds the fields of one baked font as load decodes them; after a failed load every field keeps
// its zero or empty default, so the assertions below fail instead of reading garbage.
struct BakedFont {
    int32_t format = 0;
    int32_t count = 0;
    std::vector<uint16_t> advances;
    int baseline = 0;
    int cell = 0;
    int sheetWidth = 0;
    int sheetHeight = 0;
    std::vector<uint8_t> sheet;

    // Copies one cell, row by row: the code's sheet column is code & 15 and its sheet row is code
    // >> 4. With cell 32 and sheetWidth 512, 'M' (77) sits in row 4, column 13, so its first pixel
    // row starts at 4 * 32 * 512 + 13 * 32 = 65952.
    std::vector<uint8_t> glyph(int code) const {
        std::vector<uint8_t> pixels;
        for (int y = 0; y < cell; ++y) {
            const auto row = sheet.begin() + ((code >> 4) * cell + y) * sheetWidth + (code & 15) * cell;
            pixels.insert(pixels.end(), row, row + cell);
        }
        return pixels;
    }

    // A glyph counts as blank only when every alpha byte in its cell is zero; anti-aliased edges
    // alone are enough to make it non-blank.
    bool blank(int code) const {
        const std::vector<uint8_t> pixels = glyph(code);
        return std::all_of(pixels.begin(), pixels.end(), [](uint8_t a) { return a == 0; });
    }
};

// Assembles four bytes, lowest first, matching the length header and int32 fields the baker
// writes.
uint32_t little32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The file is a 4-byte little-endian uncompressed length followed by a zlib stream; errors are
// reported with ADD_FAILURE and a default font is returned, so the calling test keeps running.
BakedFont load(const std::string& name) {
    const std::string path = std::string(TARROW_DATA_FILES_DIR) + "/font/" + name;
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    BakedFont font;
    if (bytes.size() < 4) {
        ADD_FAILURE() << path << " is missing or short";
        return font;
    }
    // The stated length sizes the buffer, and uncompress writes back the number of bytes it
    // produced, so a stream shorter than stated fails the comparison.
    uLongf length = little32(bytes.data());
    std::vector<uint8_t> data(length);
    if (uncompress(data.data(), &length, bytes.data() + 4, uLong(bytes.size() - 4)) != Z_OK || length != data.size()) {
        ADD_FAILURE() << path << " does not decompress to its stated length";
        return font;
    }

    size_t at = 0;
    font.format = int32_t(little32(&data[at]));
    at += 4;
    // Format 1 implies 128 characters and has no count field; every other format stores its count
    // right after the format.
    font.count = 128;
    if (font.format != 1) {
        font.count = int32_t(little32(&data[at]));
        at += 4;
    }
    for (int i = 0; i < font.count; ++i) {
        font.advances.push_back(uint16_t(data[at] | (data[at + 1] << 8)));
        at += 2;
    }
    // Two 16-bit fields follow the advances: the baseline, and the width of a row of 16 cells,
    // from which the cell size comes (512 gives cell 32).
    font.baseline = data[at] | (data[at + 1] << 8);
    const int width = data[at + 2] | (data[at + 3] << 8);
    at += 4;
    font.cell = width / 16;
    // The sheet sizes are rebuilt as next powers of two, the same way bake computes them: cell 20
    // gives 16 * 20 = 320, rounded up to 512, for both width and height.
    font.sheetWidth = 1;
    while (font.sheetWidth < 16 * font.cell) {
        font.sheetWidth *= 2;
    }
    font.sheetHeight = 1;
    while (font.sheetHeight < font.cell * (font.count / 16)) {
        font.sheetHeight *= 2;
    }
    font.sheet.assign(data.begin() + long(at), data.end());
    return font;
}

} // namespace

// ASSERT_EQ on the count guards the advances indexing below, and the minimum cell of 16 matches
// the smallest size fontBaker accepts.
TEST(fontBaker, everyFontHasTheFullHeaderAndSheet) {
    for (const char* name : {"arial.fnt", "console-small.fnt", "greek.fnt", "icon.fnt"}) {
        SCOPED_TRACE(name);
        const BakedFont font = load(name);
        EXPECT_NE(font.format, 1);
        ASSERT_EQ(font.count, 256);
        ASSERT_GE(font.cell, 16);
        EXPECT_EQ(font.sheet.size(), size_t(font.sheetWidth) * size_t(font.sheetHeight));
        EXPECT_GT(font.baseline, 0);
        EXPECT_LT(font.baseline, font.cell);
        for (uint16_t advance : font.advances) {
            EXPECT_LE(advance, font.cell);
        }
        EXPECT_GT(font.advances[' '], 0);
        EXPECT_TRUE(font.blank(' '));
        EXPECT_FALSE(font.blank('M'));
    }
}

// Space is left out of the monospace loop, which covers the printable codes 33 to 126.
TEST(fontBaker, proportionalAndMonospacedAdvances) {
    const BakedFont sans = load("arial.fnt");
    EXPECT_LT(sans.advances['i'], sans.advances['M']);
    for (int code : {0xB2, 0xBA}) { // superscript two and the ordinal sign, used in captions
        EXPECT_FALSE(sans.blank(code)) << code;
    }

    const BakedFont mono = load("console-small.fnt");
    for (int code = 33; code < 127; ++code) {
        EXPECT_EQ(mono.advances[size_t(code)], mono.advances['M']) << char(code);
    }
}

TEST(fontBaker, greekLettersSitAtLatinCodes) {
    const BakedFont greek = load("greek.fnt");
    const BakedFont latin = load("icon.fnt"); // baked from the same face, Latin at the letters
    for (int code : {'a', 'g', 'q', 'y', 'f', 'W'}) {
        EXPECT_FALSE(greek.blank(code)) << char(code);
        // The Greek font must not simply repeat the Latin glyph at these codes.
        EXPECT_NE(greek.glyph(code), latin.glyph(code)) << char(code);
    }
    EXPECT_FALSE(greek.blank(165)); // infinity
    EXPECT_FALSE(greek.blank(176)); // degree
}

TEST(fontBaker, iconFontHoldsTheGuiSymbols) {
    const BakedFont icon = load("icon.fnt");
    const BakedFont greek = load("greek.fnt"); // digits and punctuation stay Latin there
    for (int code : {int('4'), int('='), int('<'), int('5'), int('6'), int('q'), 164, 0xCD, int('L')}) {
        EXPECT_FALSE(icon.blank(code)) << code;
        EXPECT_GT(icon.advances[size_t(code)], 0) << code;
    }
    // These five codes stay Latin in greek.fnt, so a difference shows that the symbol replaced the
    // letter.
    for (int code : {'4', '=', '<', '5', '6'}) {
        EXPECT_NE(icon.glyph(code), greek.glyph(code)) << char(code) << " is still the Latin glyph";
    }
    EXPECT_NE(icon.glyph('5'), icon.glyph('6'));
}
