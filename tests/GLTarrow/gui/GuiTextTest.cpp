// Caption values: elements, joined text, and the glyph captions.
#include <GLTarrow/draw/TFont.h>
#include <GLTarrow/gui/GuiText.h>
#include <Tarrow/core/System.h>

#include <ScopedProcessState.h>

#include <gtest/gtest.h>

namespace Tarrow {
namespace {

// A plain caption has one element per non-empty piece. Style fields left negative (size -1, colour
// alpha below 0) mean the theme's style is kept.
TEST(GuiText, elementsAreMadeOnlyForTextAndJoinInOrder) {
    const GuiText empty("");
    EXPECT_EQ(empty.numElements(), 0);
    EXPECT_EQ(empty.text(), "");
    EXPECT_FALSE(empty.isIcon());

    GuiText text = "Depth";
    ASSERT_EQ(text.numElements(), 1);
    EXPECT_EQ(text.element(0).size, -1.0f) << "a plain caption overrides no style";
    EXPECT_LT(text.element(0).color.a, 0.0f);
    // Appending an empty string is skipped, so element indices stay 0, 1, 2 for the three pieces
    // that follow.
    text.append("");
    EXPECT_EQ(text.numElements(), 1) << "an empty piece adds no element";
    text.append(" of", nullptr, 9.0f, Color4(1, 0, 0, 1), Color4(0, 0, 1, 0.5f), Vector2(2, -3));
    EXPECT_EQ(text.text(), "Depth of");
    text.append(" Field");
    ASSERT_EQ(text.numElements(), 3);
    EXPECT_EQ(text.text(), "Depth of Field");
    EXPECT_EQ(text.element(1).size, 9.0f);
    EXPECT_EQ(text.element(1).color, Color4(1, 0, 0, 1));
    EXPECT_EQ(text.element(1).outlineColor, Color4(0, 0, 1, 0.5f));
    EXPECT_EQ(text.element(1).offset, Vector2(2, -3));

    const GuiText copy = text;
    // Only the original is edited after copying. The copy still joins to "Depth of Field", so the
    // two share no element storage.
    text.element(2).text = " changed";
    EXPECT_EQ(copy.text(), "Depth of Field") << "copies own their elements";
}

TEST(GuiText, aCaptionOfManyPiecesJoinsThemAllAndReadsNothingBeyond) {
    // Past the first piece the pieces live in a growing block; at each count where the block is
    // full, a read one past the last piece leaves it (the sanitized build stops there).
    GuiText text;
    String expected;
    // Odd i gives "c" plus i and even i gives "ab" plus i, e.g. "c1", "ab2", "c3". After every
    // append the count and joined text are checked, so each point where storage grows is passed.
    for (int i = 1; i <= 40; ++i) {
        const String piece = (i % 2 == 0 ? "ab" : "c") + std::to_string(i);
        text.append(piece, nullptr, float(i));
        expected += piece;
        ASSERT_EQ(text.numElements(), i);
        ASSERT_EQ(text.text(), expected) << i << " pieces";
    }
}

TEST(GuiText, glyphCaptionsUseTheIconFont) {
    const TarrowTest::ScopedProcessState restored;
    // The trailing slash lets file lookups under the test data directory find the icon font when
    // the symbol captions are built.
    System::setAppDataDir(TARROW_DATA_FILES_DIR "/");
    const GuiText record = GuiText::recordSymbol();
    const GuiText play = GuiText::playSymbol();
    ASSERT_EQ(record.numElements(), 1);
    EXPECT_EQ(record.text(), "=");
    EXPECT_EQ(record.element(0).size, 16.0f);
    EXPECT_EQ(record.element(0).color, Color4(0.5f, 0, 0, 1));
    ASSERT_NE(record.element(0).font, nullptr);
    // Both symbols hold the same font pointer, so the font is loaded once and shared.
    EXPECT_EQ(record.element(0).font, play.element(0).font) << "one cached font";
    EXPECT_LT(play.element(0).color.a, 0.0f);
    EXPECT_EQ(play.text(), "4");
}

// Each symbol caption: one element, its own glyph of the icon font at 16 pixels, no outline, no offset.
TEST(GuiText, eachSymbolIsItsGlyphOfTheIconFont) {
    const String previous = System::appDataDir();
    System::setAppDataDir(TARROW_DATA_FILES_DIR "/");
    const std::shared_ptr<TFont> iconFont = TFont::fromFile(System::findDataFile("icon.fnt"));
    const struct {
        const char* what;
        GuiText text;
        const char* glyph;
        bool coloured;
    } symbols[] = {
        {"play", GuiText::playSymbol(), "4", false},
        {"record", GuiText::recordSymbol(), "=", true},
        {"stop", GuiText::stopSymbol(), "<", false},
    };
    System::setAppDataDir(previous);
    for (const auto& s : symbols) {
        SCOPED_TRACE(s.what);
        ASSERT_EQ(s.text.numElements(), 1);
        const GuiText::Element& e = s.text.element(0);
        EXPECT_EQ(e.text, s.glyph);
        // This compares shared pointers, so it passes only if TFont::fromFile hands back the very
        // object the captions hold.
        EXPECT_EQ(e.font, iconFont);
        EXPECT_EQ(e.size, 16.0f);
        // Only the record glyph sets a colour; play and stop leave alpha negative.
        if (s.coloured) {
            EXPECT_EQ(e.color, Color4(0.5f, 0.0f, 0.0f, 1.0f));
        } else {
            EXPECT_LT(e.color.a, 0.0f) << "unset";
        }
        EXPECT_LT(e.outlineColor.a, 0.0f) << "unset";
        EXPECT_EQ(e.offset, Vector2(0, 0));
        EXPECT_FALSE(s.text.isIcon());
    }
}

} // namespace
} // namespace Tarrow
