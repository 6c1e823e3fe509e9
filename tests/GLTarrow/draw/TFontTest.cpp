// Font files without a GPU: header parsing and its errors, the cache, measuring, glyph layout,
// anchors, word wrap, and the fonts the build bakes.
#include "FontFileBuilder.h"

#include <GLTarrow/draw/TFont.h>
#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/ParseError.h>

#include <TemporaryDirectory.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace Tarrow {
namespace {

using TarrowTest::FontFileBuilder;
using TarrowTest::TemporaryDirectory;

// The same name is given to the BinaryInput and to the font, so any ParseError raised while
// reading carries it. The byte string stays alive until fromBinaryInput has returned.
std::shared_ptr<TFont> parse(const FontFileBuilder& builder, const String& name = "test.fnt") {
    const std::string bytes = builder.bytes();
    BinaryInput input(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()), ENDIAN_LITTLE, name);
    return TFont::fromBinaryInput(name, input);
}

/** A 256-character font with 4-pixel cells: at size 8 one font pixel is 3 screen units. */
FontFileBuilder smallFont() {
    FontFileBuilder builder;
    // At size 8 each font pixel is 3 units, so these advances measure 9 units for most glyphs.
    // They measure 3 for 'i', 12 for 'M' and 6 for a space, and the metrics and word-wrap tests
    // below rely on those widths.
    builder.advances.assign(256, 3);
    builder.advances['i'] = 1;
    builder.advances['M'] = 4;
    builder.advances[' '] = 2;
    return builder;
}

// A line is 1.5 times the size high: 12 units at size 8, as the baked fonts show with 18 at size
// 12.
constexpr float size8 = 8.0f;

TEST(TFontFile, formatOneHas128CharactersAndNoCountField) {
    FontFileBuilder builder;
    // Format 1 has a fixed count of 128 and no count field.
    builder.format = 1;
    // 16 columns across 32 pixels gives 2-pixel cells. The 128 characters fill 8 rows, which is 16
    // pixels high, so no rounding is needed.
    builder.width = 32; // 2-pixel cells: a 32 x 16 sheet
    builder.advances.assign(128, 2);
    builder.advances['A'] = 1;
    builder.baseline = 1;
    // Pixel (31, 15) lies in column 15 of row 7. That is glyph 7 * 16 + 15 = 127, which is why
    // glyph 127 has ink and glyph 126 does not.
    builder.pixels.push_back({31, 15, 200}); // the last pixel of the sheet
    const std::shared_ptr<TFont> font = parse(builder);

    EXPECT_EQ(font->charCount(), 128);
    EXPECT_EQ(font->cellWidth(), 2);
    EXPECT_EQ(font->cellHeight(), 2);
    EXPECT_EQ(font->baseline(), 1);
    EXPECT_EQ(font->sheetWidth(), 32);
    EXPECT_EQ(font->sheetHeight(), 16);
    EXPECT_EQ(font->advance('A'), 1);
    // 'A' + 128 is 193, and 193 modulo 128 is 65, which is 'A' again.
    EXPECT_EQ(font->advance('A' + 128), 1) << "codes wrap modulo the character count";
    EXPECT_EQ(font->sheetAlpha(31, 15), 200) << "the sheet starts right after the header";
    EXPECT_FALSE(font->glyphIsBlank(127));
    EXPECT_TRUE(font->glyphIsBlank(126));
}

TEST(TFontFile, format2With256CharactersHasSixteenGlyphRows) {
    FontFileBuilder builder = smallFont();
    // 16 rows of 3-pixel cells make 48 pixels in both directions, and the sheet is stored at 64 x
    // 64.
    builder.width = 48; // 3-pixel cells: 48 wide rounds up to 64, 48 high rounds up to 64
    // Glyph 255 is the last cell, at column 15 and row 15. Its pixels span 45 to 47 on both axes,
    // and the check below reads the corner (47, 47).
    builder.fillGlyph(255);
    const std::shared_ptr<TFont> font = parse(builder);

    EXPECT_EQ(font->charCount(), 256);
    EXPECT_EQ(font->cellWidth(), 3);
    EXPECT_EQ(font->sheetWidth(), 64);
    EXPECT_EQ(font->sheetHeight(), 64);
    EXPECT_EQ(font->advance('i'), 1);
    // Code 200 keeps smallFont's default advance of 3.
    EXPECT_EQ(font->advance(200), 3);
    EXPECT_FALSE(font->glyphIsBlank(255)) << "row 15, column 15";
    EXPECT_EQ(font->sheetAlpha(15 * 3 + 2, 15 * 3 + 2), 255);
    EXPECT_TRUE(font->glyphIsBlank(254));
}

TEST(TFontFile, badHeadersAreErrorsNamingTheFile) {
    struct Case {
        const char* what;
        FontFileBuilder builder;
    };
    std::vector<Case> cases;
    // Each case starts from a valid smallFont and applies one change, so each failure comes from
    // the named field alone.
    const auto add = [&](const char* what, auto change) {
        FontFileBuilder builder = smallFont();
        change(builder);
        cases.push_back({what, builder});
    };
    add("count 300", [](FontFileBuilder& b) { b.count = 300; b.advanceEntries = 0; });
    add("count 0", [](FontFileBuilder& b) { b.count = 0; b.advanceEntries = 0; });
    add("count -256", [](FontFileBuilder& b) { b.count = -256; b.advanceEntries = 0; });
    add("count 64", [](FontFileBuilder& b) { b.count = 64; b.advanceEntries = 0; });
    add("no count field", [](FontFileBuilder& b) { b.count = -1; b.advanceEntries = 0; });
    add("advance table cut short", [](FontFileBuilder& b) { b.advanceEntries = 100; });
    add("sheet 15 pixels wide", [](FontFileBuilder& b) { b.width = 15; });
    add("sheet 0 pixels wide", [](FontFileBuilder& b) { b.width = 0; });
    // smallFont's sheet is 64 x 64: 16 columns of 4-pixel cells, and 16 rows of them. 4096 bytes
    // are needed, and this case supplies 4095.
    add("sheet one byte short", [](FontFileBuilder& b) { b.sheetBytes = 64 * 64 - 1; });
    add("no sheet", [](FontFileBuilder& b) { b.sheetBytes = 0; });
    // A sheet 65535 pixels wide is declared, while only 100 bytes follow it.
    add("huge sheet declared", [](FontFileBuilder& b) { b.width = 65535; b.sheetBytes = 100; });

    // ADD_FAILURE rather than FAIL lets the remaining cases run after one is wrongly accepted.
    // Every rejection must name the file both in the filename field and in the message text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            parse(c.builder, "broken-font.fnt");
            ADD_FAILURE() << "accepted";
        } catch (const ParseError& e) {
            EXPECT_EQ(e.filename, "broken-font.fnt");
            EXPECT_NE(e.message.find("broken-font.fnt"), std::string::npos) << e.message;
        }
    }

    // A file too short for the format field, and one holding only the format field.
    for (const std::string& bytes : {std::string(), std::string("\x02\x00\x00\x00", 4)}) {
        // The second input holds a format of 2 and nothing after it.
        BinaryInput input(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()), ENDIAN_LITTLE, "x.fnt");
        EXPECT_THROW(TFont::fromBinaryInput("x.fnt", input), ParseError) << bytes.size();
    }
}

TEST(TFontFile, fromFileReadsCompressedFilesAndReportsDamagedOnes) {
    TemporaryDirectory directory;
    FontFileBuilder builder = smallFont();
    // good.fnt and badCount.fnt are written with file(), while plain.fnt gets only the raw
    // bytes(). fromFile must tell these apart.
    const std::string good = directory.write("good.fnt", builder.file());
    // 512 is more than the 256 characters a count can hold.
    builder.count = 512;
    builder.advanceEntries = 0;
    const std::string badCount = directory.write("badCount.fnt", builder.file());
    const std::string notCompressed = directory.write("plain.fnt", smallFont().bytes());

    const std::shared_ptr<TFont> font = TFont::fromFile(good);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->name(), good);
    EXPECT_EQ(font->advance('M'), 4);

    // A missing file yields a null pointer instead of an exception.
    EXPECT_EQ(TFont::fromFile(directory / "missing.fnt"), nullptr);

    try {
        TFont::fromFile(badCount);
        ADD_FAILURE() << "accepted";
    } catch (const ParseError& e) {
        EXPECT_EQ(e.filename, badCount);
    }
    try {
        TFont::fromFile(notCompressed);
        ADD_FAILURE() << "accepted";
    } catch (const String& message) {
        EXPECT_NE(message.find("plain.fnt"), std::string::npos) << message;
    }
    // The cache is keyed by base name, so an entry left here would be returned to a later test
    // that loads a file with the same name.
    TFont::clearCache();
}

TEST(TFontFile, sameBaseNameSharesOneCacheEntryWhileTheFontLives) {
    TemporaryDirectory directory;
    FontFileBuilder first = smallFont();
    first.advances['A'] = 1;
    FontFileBuilder second = smallFont();
    second.advances['A'] = 2;
    const std::string firstPath = directory.write("one/shared.fnt", first.file());
    const std::string secondPath = directory.write("two/shared.fnt", second.file());

    std::shared_ptr<TFont> font = TFont::fromFile(firstPath);
    std::shared_ptr<TFont> again = TFont::fromFile(secondPath);
    // Both paths end in shared.fnt, so the second call returns the first font. Its advance of 1
    // for 'A' shows the second file was never read.
    EXPECT_EQ(again, font) << "the key is the base name with extension";
    EXPECT_EQ(again->advance('A'), 1);
    EXPECT_EQ(TFont::cacheSize(), 1);

    const std::weak_ptr<TFont> watch = font;
    font.reset();
    again.reset();
    EXPECT_TRUE(watch.expired()) << "the cache does not keep fonts alive";
    // cacheSize counts only fonts that are still alive, so the expired entry no longer counts.
    EXPECT_EQ(TFont::cacheSize(), 0);
    const std::shared_ptr<TFont> reread = TFont::fromFile(secondPath);
    EXPECT_EQ(reread->advance('A'), 2) << "a dead entry is replaced by the file asked for";

    TFont::clearCache();
    EXPECT_EQ(TFont::cacheSize(), 0);
    EXPECT_EQ(reread->advance('A'), 2) << "clearing the cache leaves the fonts to their owners";
}

TEST(TFontMetrics, boundsSumAdvancesOrUseTheWidthOfM) {
    const std::shared_ptr<TFont> font = parse(smallFont());
    // At size 8 a line is 12 high and a font pixel measures 12 / 4 = 3.
    EXPECT_EQ(font->bounds("iM", size8), Vector2(15.0f, 12.0f));
    // Two spaces of 2 pixels each give 4 * 3 = 12.
    EXPECT_EQ(font->bounds("  ", size8), Vector2(12.0f, 12.0f)) << "spaces count";
    // Empty text has no width but still a full line height.
    EXPECT_EQ(font->bounds("", size8), Vector2(0.0f, 12.0f));
    const Vector2 mono = font->bounds("iM ", size8, TFont::MONOSPACED);
    // Monospaced text ignores the advances. Each of the 3 characters takes 0.85 of the 4-pixel
    // cell, at 3 units per pixel: 30.6.
    EXPECT_FLOAT_EQ(mono.x, 3.0f * 0.85f * 4.0f * 3.0f);
    // At size 16 a pixel is 6 units, so 5 pixels measure 30.
    EXPECT_FLOAT_EQ(font->bounds("iM", 16.0f).x, 30.0f) << "widths scale with the size";
}

TEST(TFontMetrics, quadsCentreEachGlyphInItsAdvanceAndSkipSpaces) {
    const std::shared_ptr<TFont> font = parse(smallFont());
    Array<TFont::CharQuad> quads;
    const Vector2 extent = font->computeCharQuads("a b", 10.0f, 20.0f, size8, TFont::PROPORTIONAL, quads);
    // 'a' takes 9 units, the space 6 and 'b' 9. The extent counts the space even though it gets no
    // quad.
    EXPECT_EQ(extent, Vector2(9.0f + 6.0f + 9.0f, 12.0f));
    ASSERT_EQ(quads.size(), 2);

    // 'a' = 97: column 1, row 6; advance 3 of a 4-pixel cell, so it is shifted left by half a pixel.
    EXPECT_EQ(quads[0].screenTopLeft, Vector2(10.0f - 1.5f, 23.0f));
    EXPECT_EQ(quads[0].screenBottomRight, Vector2(10.0f - 1.5f + 12.0f, 29.0f));
    // Texel corners are inclusive. Columns 4 to 7 are four texels, matching the 12-unit screen
    // width. Rows 25 and 26 are two texels, matching the 6 units from y 23 to 29, which starts one
    // font pixel below y = 20.
    EXPECT_EQ(quads[0].texelTopLeft, Vector2(4.0f, 25.0f));
    EXPECT_EQ(quads[0].texelBottomRight, Vector2(7.0f, 26.0f));
    // 'b' after 'a' (9) and the space (6).
    EXPECT_EQ(quads[1].screenTopLeft, Vector2(25.0f - 1.5f, 23.0f));
    // 'b' is 98, so it sits in column 2, starting at texel x 8.
    EXPECT_EQ(quads[1].texelTopLeft, Vector2(8.0f, 25.0f));

    // The same array is reused. It holds exactly two quads afterwards, so each call replaces the
    // earlier quads instead of adding to them.
    font->computeCharQuads("ab", 0.0f, 0.0f, size8, TFont::MONOSPACED, quads);
    ASSERT_EQ(quads.size(), 2);
    EXPECT_EQ(quads[0].screenTopLeft.x, 0.0f) << "monospaced glyphs are not shifted";
    // The second glyph starts one monospaced cell along: 0.85 * 4 * 3 = 10.2.
    EXPECT_FLOAT_EQ(quads[1].screenTopLeft.x, 0.85f * 4.0f * 3.0f);

    // Three spaces are 3 * 6 = 18 wide. They yield no quads, and the two quads from the previous
    // call are gone.
    EXPECT_EQ(font->computeCharQuads("   ", 0.0f, 0.0f, size8, TFont::PROPORTIONAL, quads).x, 18.0f);
    EXPECT_TRUE(quads.empty());
}

TEST(TFontMetrics, anchorsMoveTheTopLeftCorner) {
    const std::shared_ptr<TFont> font = parse(smallFont()); // baseline 3 font pixels = 9 units
    struct Case {
        TFont::HorizontalAnchor x;
        TFont::VerticalAnchor y;
        Vector2 offset;
    };
    // "iM" is 15 wide and 12 high, with its baseline 9 down. RIGHT and CENTER subtract all or half
    // of the width. BASELINE, MIDDLE and BOTTOM subtract 9, 6 and 12.
    const Case cases[] = {
        {TFont::ANCHOR_LEFT, TFont::ANCHOR_TOP, Vector2(0.0f, 0.0f)},
        {TFont::ANCHOR_RIGHT, TFont::ANCHOR_BASELINE, Vector2(-15.0f, -9.0f)},
        {TFont::ANCHOR_CENTER, TFont::ANCHOR_MIDDLE, Vector2(-7.5f, -6.0f)},
        {TFont::ANCHOR_LEFT, TFont::ANCHOR_BOTTOM, Vector2(0.0f, -12.0f)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(font->anchorOffset("iM", size8, TFont::PROPORTIONAL, c.x, c.y), c.offset) << c.x << " " << c.y;
    }
}

TEST(TFontWordWrap, cutsAtSpacesNewlinesOrInsideWords) {
    const std::shared_ptr<TFont> font = parse(smallFont()); // letters 9 wide, spaces 6, at size 8
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* text;
        float maxWidth;
        const char* firstLine;
        const char* rest;
    };
    const Case cases[] = {
        {"abc def", 45.0f, "abc", "def"},       // the width ends inside the second word
        {"abc def", 100.0f, "abc def", ""},     // everything fits
        {"abc def", inf, "abc def", ""},
        {"ab\n  cd ", inf, "ab", "cd"},         // a newline ends the line; the rest is trimmed
        {"ab\ncd", 1000.0f, "ab", "cd"},
        {"abcdefgh", 30.0f, "abc", "defgh"},    // no space: cut where the word overflows
        {"abcdef gh", 30.0f, "abc", "def gh"},  // the only space comes too late
        {"a bcdefgh", 30.0f, "a", "bcdefgh"},   // a space in reach is preferred
        {"abc", 5.0f, "a", "bc"},               // the first glyph alone is too wide: it still goes
        {"abc", 0.0f, "a", "bc"},
        {"abc", -3.0f, "a", "bc"},
        {"", 10.0f, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.maxWidth));
        String text = c.text;
        // The preset value shows that firstLine is overwritten in every case, including empty
        // text.
        String firstLine = "stale";
        const int cut = font->wordWrapCut(c.maxWidth, text, firstLine, size8);
        EXPECT_EQ(firstLine, c.firstLine);
        EXPECT_EQ(text, c.rest);
        // The returned cut is the length of the first line, not counting the trimmed whitespace.
        EXPECT_EQ(cut, int(firstLine.size()));
    }
}

TEST(TFontWordWrap, repeatedCutsAlwaysEmptyTheTextAndKeepEveryWord) {
    const std::shared_ptr<TFont> font = parse(smallFont());
    const String original = "The quick brown fox\njumps over   the lazy dog; supercalifragilistic!";
    for (float maxWidth : {0.0f, 4.0f, 9.0f, 20.0f, 50.0f, 200.0f}) {
        SCOPED_TRACE(maxWidth);
        String text = original;
        String joined;
        int lines = 0;
        // The line bound stops the loop if a cut ever fails to shorten the text.
        while (!text.empty() && lines <= int(original.size())) {
            String line;
            const size_t before = text.size();
            font->wordWrapCut(maxWidth, text, line, size8);
            EXPECT_LT(text.size(), before) << "no progress";
            joined += line;
            ++lines;
        }
        EXPECT_TRUE(text.empty());
        String expected;
        // Only spaces and newlines may be dropped by wrapping. Every other character must come
        // back in its original order.
        for (char c : original) {
            if (c != ' ' && c != '\n') {
                expected += c;
            }
        }
        String got;
        for (char c : joined) {
            if (c != ' ' && c != '\n') {
                got += c;
            }
        }
        EXPECT_EQ(got, expected);
    }
}

TEST(TFontBaked, theBuildsFontsLoadWithTheirMetrics) {
    // TARROW_DATA_FILES_DIR comes from the build and points at the data files the build installs.
    const String directory = String(TARROW_DATA_FILES_DIR) + "/font/";
    for (const char* name : {"arial.fnt", "console-small.fnt", "greek.fnt", "icon.fnt"}) {
        SCOPED_TRACE(name);
        const std::shared_ptr<TFont> font = TFont::fromFile(directory + name);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->charCount(), 256);
        EXPECT_GE(font->cellHeight(), 16);
        EXPECT_GT(font->baseline(), font->cellHeight() / 2) << "the baseline sits in the lower half of the cell";
        EXPECT_LT(font->baseline(), font->cellHeight());
        EXPECT_GT(font->advance(' '), 0);
        EXPECT_TRUE(font->glyphIsBlank(' '));
        EXPECT_FALSE(font->glyphIsBlank('M'));
        // A line of text at size 12 is 18 high, whatever the cell size.
        EXPECT_FLOAT_EQ(font->bounds("Hello", 12.0f).y, 18.0f);
    }

    const std::shared_ptr<TFont> sans = TFont::fromFile(directory + "arial.fnt");
    // A proportional font measures four 'i' narrower than four 'M'.
    EXPECT_LT(sans->bounds("iiii", 12.0f).x, sans->bounds("MMMM", 12.0f).x);
    EXPECT_FALSE(sans->glyphIsBlank(0xB2));
    EXPECT_FALSE(sans->glyphIsBlank(0xBA));

    const std::shared_ptr<TFont> console = TFont::fromFile(directory + "console-small.fnt");
    // In the console font both strings measure the same, so its advances are all equal for these
    // glyphs.
    EXPECT_FLOAT_EQ(console->bounds("iiii", 12.0f).x, console->bounds("MMMM", 12.0f).x);

    const std::shared_ptr<TFont> icon = TFont::fromFile(directory + "icon.fnt");
    for (int code : {int('4'), int('='), int('<'), int('5'), int('6'), int('q'), 164, 0xCD, int('L')}) {
        EXPECT_FALSE(icon->glyphIsBlank(code)) << code;
        EXPECT_GT(icon->advance(code), 0) << code;
    }

    const std::shared_ptr<TFont> greek = TFont::fromFile(directory + "greek.fnt");
    EXPECT_FALSE(greek->glyphIsBlank(165)); // infinity
    EXPECT_FALSE(greek->glyphIsBlank(176)); // degree
    // The baked fonts share the cache with every other test, so it is cleared before leaving.
    TFont::clearCache();
}

} // namespace
} // namespace Tarrow
