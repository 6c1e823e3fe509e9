// The theme's layout geometry and skin-piece tiling without a GPU: close buttons, scroll-bar and
// slider thumbs, client rectangles, tiles, the text fallbacks of queued captions, and GuiMorph.
#include "SkinFileBuilder.h"

#include <GLTarrow/draw/TFont.h>
#include <GLTarrow/gui/GuiMorph.h>
#include <GLTarrow/gui/GuiText.h>
#include <GLTarrow/gui/GuiTheme.h>
#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/image/Image.h>

#include <TemporaryDirectory.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

namespace Tarrow {
namespace {

using TarrowTest::SkinFileBuilder;
using TarrowTest::TemporaryDirectory;

// The fallback font for every theme in this file; SetUp stops the test if it does not load,
// because the theme measures captions with it.
const String fontPath = String(TARROW_DATA_FILES_DIR) + "/font/arial.fnt";

// One draw call as the sink received it: where it lands on screen and which atlas pixels it takes.
struct Quad {
    Rect2D vertex;
    Rect2D source;
};

// Keeps the quads in call order, so the tests can check tiling and nine-piece layout by index with
// no GPU behind it.
class RecordingSink : public GuiTheme::QuadSink {
public:
    void quad(const Rect2D& vertex, const Rect2D& source) override { quads.push_back({vertex, source}); }
    std::vector<Quad> quads;
};

// SetUp parses one theme from the builder's default records with three overrides. Tests that need
// other records edit the builder and call parse again, which yields a second theme and leaves
// theme as it was.
class GuiThemeLooks : public ::testing::Test {
protected:
    void SetUp() override {
        font = TFont::fromFile(fontPath);
        ASSERT_NE(font, nullptr);
        // The atlas is blank because only geometry is checked here. It goes through a file because
        // the builder holds the encoded PNG bytes, not the image.
        const std::shared_ptr<Image> atlas = Image::create(64, 32, ImageFormat::RGBA8());
        atlas->save(directory / "atlas.png");
        std::ifstream file(directory / "atlas.png", std::ios::binary);
        builder.atlas.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        // The close-button example: a 16 x 16 image, a right border of 3.
        builder.records["window"] = SkinFileBuilder::window("", SkinFileBuilder::pad(1, 20, 3, 1));
        // A 12-pixel title is lower than the 16-pixel close image, so tool windows get the close
        // button at half size.
        builder.records["toolWindow"] = SkinFileBuilder::window("", SkinFileBuilder::pad(1, 12, 3, 1));
        // Buttons 10 wide and a bar 6 high give the 120 - 2 x 10 = 100 pixels of track that
        // thumbsStayOnTheirTracks works from; every state offset is zero.
        builder.records["horizontalScrollBar"] =
            "HScrollBar { leftButton = " + SkinFileBuilder::rect(0, 0, 10, 6) + "; rightButton = " +
            SkinFileBuilder::rect(0, 0, 10, 6) + "; bar = HScrollBar::Bar { base = " + SkinFileBuilder::stretchH(0, 6) +
            "; }; thumb = HScrollBar::Thumb { base = " + SkinFileBuilder::stretchH(0, 6) +
            "; thumbEnabled = HScrollBar::Focus { focused = Vector2(0, 0); defocused = Vector2(0, 0); }; }; "
            "enabled = HScrollBar::Focus { focused = Vector2(0, 0); defocused = Vector2(0, 0); }; }";
        theme = parse();
    }

    // Serialises the builder's records as they are at the time of the call, so each call gives a
    // new theme from the current edits. The 13 and the two colours are fallbacks: the skin's own
    // top-level size of 11 wins, as the pane and queued-text tests show.
    std::shared_ptr<GuiTheme> parse() const {
        const std::string bytes = builder.payload();
        // The name is only a label for messages; the bytes come from memory.
        BinaryInput input(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()), ENDIAN_LITTLE, "looks.gtm");
        return GuiTheme::fromBinaryInput("looks.gtm", input, font, 13.0f, Color4(0, 0, 0, 1), Color4(0, 0, 0, 0));
    }

    TemporaryDirectory directory;
    std::shared_ptr<TFont> font;
    SkinFileBuilder builder{fontPath};
    std::shared_ptr<GuiTheme> theme;
};

// Window 100..300 by 50..200, title 20, right border 3: the margin is max(20 / 4, 3) = 5 and the
// image is 16, so the centre x is 300 - 5 - 8 = 287, and y is halfway down the title, 50 + 10 =
// 60.
TEST_F(GuiThemeLooks, closeButtonScalesWithTheTitleAndSitsOnTheSkinsSide) {
    const Rect2D window = Rect2D::xyxy(100, 50, 300, 200);
    const Rect2D full = theme->windowToCloseButtonBounds(window, GuiTheme::WindowStyle::NORMAL);
    EXPECT_EQ(full.center(), Vector2(300 - 5 - 8, 60)) << "margin max(20 / 4, 3), half the 16-pixel image";
    EXPECT_EQ(full.extent(), Vector2(16, 16));
    // Title 12: the margin max(12 / 4, 3) = 3 is halved along with the image, giving centre x 300
    // - 1.5 - 4 = 294.5 and y 50 + 6 = 56.
    const Rect2D half = theme->windowToCloseButtonBounds(window, GuiTheme::WindowStyle::TOOL);
    EXPECT_EQ(half.extent(), Vector2(8, 8)) << "a title lower than the image halves it";
    EXPECT_EQ(half.center(), Vector2(300 - 3 * 0.5f - 4, 56));

    // A border wider than the margin moves the button in, on its own side: the right one, or the
    // left one for close buttons at the left of the title. Both titles are 12 high (margin 3, half size).
    builder.records["dialogWindow"] = SkinFileBuilder::window("", SkinFileBuilder::pad(1, 12, 7, 1));
    builder.records["drawer"] = SkinFileBuilder::window("", SkinFileBuilder::pad(7, 12, 1, 1));
    const std::shared_ptr<GuiTheme> bordered = parse();
    // Dialog: its right border 7 beats the margin 3 and is halved to 3.5. Drawer: its 7 is on the
    // left, so the right side keeps the margin 3, halved to 1.5.
    EXPECT_EQ(bordered->windowToCloseButtonBounds(window, GuiTheme::WindowStyle::DIALOG).center().x, 300 - 7 * 0.5f - 4);
    EXPECT_EQ(bordered->windowToCloseButtonBounds(window, GuiTheme::WindowStyle::DRAWER).center().x, 300 - 3 * 0.5f - 4);

    // With "osx" the button is placed from the left edge against the left border: normal 100 + 5 +
    // 8 = 113, drawer left border 7 halved to 3.5, dialog left border 1 below the margin 3.
    builder.records["windowButtonStyle"] = "\"osx\"";
    const std::shared_ptr<GuiTheme> osx = parse();
    EXPECT_EQ(osx->windowToCloseButtonBounds(window, GuiTheme::WindowStyle::NORMAL).center(), Vector2(100 + 5 + 8, 60));
    EXPECT_EQ(osx->windowToCloseButtonBounds(window, GuiTheme::WindowStyle::DRAWER).center().x, 100 + 7 * 0.5f + 4);
    EXPECT_EQ(osx->windowToCloseButtonBounds(window, GuiTheme::WindowStyle::DIALOG).center().x, 100 + 3 * 0.5f + 4);
    // The title strip spans the whole window width and the 20 pixels of the top border.
    EXPECT_EQ(theme->windowToTitleBounds(window, GuiTheme::WindowStyle::NORMAL), Rect2D::xywh(100, 50, 200, 20));
}

TEST_F(GuiThemeLooks, clientAndFrameRectanglesAreInverses) {
    const Rect2D r = Rect2D::xyxy(10, 20, 210, 120);
    // Each of the six window styles must round-trip: client to frame and back gives r exactly.
    for (int style = 0; style < 6; ++style) {
        const auto s = GuiTheme::WindowStyle(style);
        EXPECT_EQ(theme->windowToClientBounds(theme->clientToWindowBounds(r, s), s), r) << style;
    }
    // The net pad here is (3, 22)-(5, 3), 2 more on each side than the border pad (1, 20)-(3, 1)
    // from SetUp: r 10,20..210,120 becomes 13,42..205,117.
    EXPECT_EQ(theme->windowToClientBounds(r, GuiTheme::WindowStyle::NORMAL), Rect2D::xyxy(13, 42, 205, 117));

    // Pane client pad (1, 2)-(3, 4); a caption adds the style's text size (the theme's 11) at the top.
    const GuiText caption = "Visualize";
    // An empty caption adds no height, so only the pad applies: 10 + 1, 20 + 2, 210 - 3, 120 - 4.
    EXPECT_EQ(theme->paneToClientBounds(r, "", GuiTheme::PaneStyle::SIMPLE), Rect2D::xyxy(11, 22, 207, 116));
    EXPECT_EQ(theme->paneToClientBounds(r, caption, GuiTheme::PaneStyle::SIMPLE), Rect2D::xyxy(11, 33, 207, 116));
    // Round trip for the ornate style with a caption: the caption height taken off is added back,
    // so r returns.
    EXPECT_EQ(theme->clientToPaneBounds(theme->paneToClientBounds(r, caption, GuiTheme::PaneStyle::ORNATE), caption,
                                        GuiTheme::PaneStyle::ORNATE),
              r);
    // Each side moves in by 1 and the top also by the 15 given: 20 + 1 + 15 = 36.
    EXPECT_EQ(theme->canvasToClientBounds(r, 15), Rect2D::xyxy(11, 36, 209, 119));

    // A pane style with a caption size of its own moves the client area by that size instead.
    builder.records["ornatePane"] = SkinFileBuilder::pane("font = TextStyle { size = 17; };");
    const std::shared_ptr<GuiTheme> ownSize = parse();
    // The top is 22 + 17 = 39 instead of 22 + 11 = 33, while the simple style keeps the theme
    // size: the override stays with its own style.
    EXPECT_EQ(ownSize->paneToClientBounds(r, caption, GuiTheme::PaneStyle::ORNATE), Rect2D::xyxy(11, 39, 207, 116));
    EXPECT_EQ(ownSize->paneToClientBounds(r, caption, GuiTheme::PaneStyle::SIMPLE), Rect2D::xyxy(11, 33, 207, 116));
}

TEST_F(GuiThemeLooks, thumbsStayOnTheirTracks) {
    // A NaN position must not move the thumb off the track; its case below expects the start.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Slider: caption 50 wide, thumb 6 wide, bounds 150 wide: the thumb travels 100 - 6 pixels.
    const Rect2D slider = Rect2D::xywh(0, 0, 150, 20);
    // The thumb starts at 50 + position x 94: 0.5 gives 97 and 1 gives 144. Positions outside 0..1
    // clamp to the ends and NaN lands at the start.
    const struct {
        float position;
        float x0;
    } sliderCases[] = {{-0.5f, 50}, {0.0f, 50}, {0.5f, 97}, {1.0f, 144}, {1.5f, 144}, {nan, 50}};
    for (const auto& c : sliderCases) {
        const Rect2D thumb = theme->horizontalSliderToThumbBounds(slider, c.position, 50);
        EXPECT_FLOAT_EQ(thumb.x0(), c.x0) << c.position;
        EXPECT_FLOAT_EQ(thumb.center().y, 10) << c.position;
    }
    // The track is the 100 pixels right of the caption, 4 high and centred on the bounds' middle
    // line y = 10.
    EXPECT_EQ(theme->horizontalSliderToTrackBounds(slider, 50), Rect2D::xywh(50, 8, 100, 4));

    // Scroll bars: a 120-pixel bar between buttons 10 wide leaves 100.
    const Rect2D bar = theme->horizontalScrollBarToBarBounds(Rect2D::xywh(0, 0, 120, 6));
    ASSERT_EQ(bar, Rect2D::xywh(10, 0, 100, 6));
    // Expected lengths fit 100 / (scale + 1) with a floor of 20 (100 / 10 = 10 rises to 20, 100 /
    // 2 = 50, 100 / 1 = 100), and x0 = 10 + (100 - length) x position / scale, so 9 of 9 gives 10
    // + 80 = 90.
    const struct {
        Rect2D bar;
        float position, scale;
        float x0, length;
    } scrollCases[] = {
        {bar, 0, 9, 10, 20},  {bar, 9, 9, 90, 20},   // a minimum-size thumb reaches both ends
        {bar, 0, 1, 10, 50},  {bar, 1, 1, 60, 50},   // half the bar at each end
        {bar, 0, 0, 10, 100},                        // nothing to scroll: the whole bar
        {Rect2D::xywh(0, 0, 15, 6), 3, 0, 0, 15},    // a bar of 20 or less is all thumb
        {Rect2D::xywh(0, 0, 20, 6), 1, 1, 0, 20},
    };
    for (const auto& c : scrollCases) {
        const Rect2D thumb = theme->horizontalScrollBarToThumbBounds(c.bar, c.position, c.scale);
        EXPECT_FLOAT_EQ(thumb.x0(), c.x0) << c.position << " of " << c.scale;
        EXPECT_FLOAT_EQ(thumb.width(), c.length) << c.position << " of " << c.scale;
    }
    // A vertical bar from y 10, 100 high: at the end the 20-pixel thumb starts at 10 + 80 = 90.
    const Rect2D vertical = theme->verticalScrollBarToThumbBounds(Rect2D::xywh(0, 10, 6, 100), 9, 9);
    EXPECT_EQ(vertical, Rect2D::xywh(0, 90, 6, 20));
}

// Fill renders straight into the sink, so no theme or fixture is needed.
TEST(GuiThemeFill, tilesRepeatWholeAndCutTheLastOne) {
    GuiTheme::Fill fill;
    fill.source = Rect2D::xywh(100, 50, 10, 4);
    fill.hmode = GuiTheme::Fill::TILE;
    fill.vmode = GuiTheme::Fill::STRETCH;
    RecordingSink sink;
    // Across 25 with 10-pixel tiles: 0..10, 10..20, then 5 left over. Vertically the 4-pixel
    // source is stretched to 8, and the offset (20, 0) shifts every source to x 120.
    fill.render(sink, Rect2D::xywh(0, 0, 25, 8), Vector2(20, 0));
    ASSERT_EQ(sink.quads.size(), 3u) << "two whole tiles and a half";
    EXPECT_EQ(sink.quads[1].vertex, Rect2D::xywh(10, 0, 10, 8));
    EXPECT_EQ(sink.quads[1].source, Rect2D::xywh(120, 50, 10, 4)) << "moved by the state offset";
    EXPECT_EQ(sink.quads[2].vertex, Rect2D::xywh(20, 0, 5, 8));
    EXPECT_EQ(sink.quads[2].source, Rect2D::xywh(120, 50, 5, 4)) << "the last tile is cut, not squeezed";

    // The sink keeps appending, so it is cleared before each new render.
    sink.quads.clear();
    fill.render(sink, Rect2D::xywh(0, 0, 30, 8), Vector2(0, 0));
    EXPECT_EQ(sink.quads.size(), 3u) << "an exact multiple draws no cut tile";

    // Down only: whole tiles as wide as the bounds, then one cut to the height left.
    sink.quads.clear();
    fill.hmode = GuiTheme::Fill::STRETCH;
    fill.vmode = GuiTheme::Fill::TILE;
    // Bounds start at y 2: rows at 2, 6 and 10, the last only 12 - 10 = 2 high. The offset (0, 20)
    // moves the sources to y 70, and across, the 10-wide source is stretched to 7.
    fill.render(sink, Rect2D::xywh(3, 2, 7, 10), Vector2(0, 20));
    ASSERT_EQ(sink.quads.size(), 3u) << "two whole tiles and a half";
    EXPECT_EQ(sink.quads[1].vertex, Rect2D::xywh(3, 6, 7, 4));
    EXPECT_EQ(sink.quads[1].source, Rect2D::xywh(100, 70, 10, 4));
    EXPECT_EQ(sink.quads[2].vertex, Rect2D::xywh(3, 10, 7, 2));
    EXPECT_EQ(sink.quads[2].source, Rect2D::xywh(100, 70, 10, 2)) << "cut, not squeezed";

    sink.quads.clear();
    fill.hmode = GuiTheme::Fill::TILE;
    // Both directions tile over 15 x 6: two columns by two rows, with the last column 5 wide and
    // the last row 2 high.
    fill.render(sink, Rect2D::xywh(0, 0, 15, 6), Vector2(0, 0));
    ASSERT_EQ(sink.quads.size(), 4u);
    EXPECT_EQ(sink.quads[3].vertex, Rect2D::xywh(10, 4, 5, 2));
    EXPECT_EQ(sink.quads[3].source, Rect2D::xywh(100, 50, 5, 2)) << "the corner tile is cut both ways";

    sink.quads.clear();
    fill.render(sink, Rect2D::xywh(0, 0, 20, 8), Vector2(0, 0));
    EXPECT_EQ(sink.quads.size(), 4u) << "an exact multiple both ways draws no cut row or column";

    sink.quads.clear();
    fill.source = Rect2D::empty();
    fill.render(sink, Rect2D::xywh(0, 0, 15, 6), Vector2(0, 0));
    EXPECT_TRUE(sink.quads.empty()) << "a tile without size draws nothing (and ends)";
    // Zero width alone counts as no size, even with a height of 4.
    fill.source = Rect2D::xywh(0, 0, 0, 4);
    fill.render(sink, Rect2D::xywh(0, 0, 15, 6), Vector2(0, 0));
    EXPECT_TRUE(sink.quads.empty());
}

TEST(GuiThemeFill, stretchRectangleRowsCollapseWhenTooLow) {
    GuiTheme::StretchRectHV nine;
    // One row of three pieces at height y: left 3 wide, centre 2, right 4, each 5 high.
    const auto row = [](float y) {
        GuiTheme::StretchRectH h;
        h.left = Rect2D::xywh(0, y, 3, 5);
        h.center.source = Rect2D::xywh(3, y, 2, 5);
        h.right = Rect2D::xywh(5, y, 4, 5);
        return h;
    };
    nine.top = row(0);
    nine.bottom = row(10);
    nine.centerLeft.source = Rect2D::xywh(0, 5, 3, 5);
    nine.centerCenter.source = Rect2D::xywh(3, 5, 2, 5);
    nine.centerRight.source = Rect2D::xywh(5, 5, 4, 5);
    RecordingSink sink;
    // Quads come row by row, left to right. In 100..150 by 100..130 the middle column runs from
    // 100 + 3 to 150 - 4 = 146, and the centre row from 100 + 5 to 130 - 5 = 125.
    nine.render(sink, Rect2D::xywh(100, 100, 50, 30), Vector2(0, 0));
    ASSERT_EQ(sink.quads.size(), 9u);
    EXPECT_EQ(sink.quads[1].vertex, Rect2D::xyxy(103, 100, 146, 105)) << "top middle between the corners";
    EXPECT_EQ(sink.quads[4].vertex, Rect2D::xyxy(103, 105, 146, 125)) << "centre";
    EXPECT_EQ(sink.quads[8].vertex, Rect2D::xyxy(146, 125, 150, 130)) << "bottom-right corner at its size";

    sink.quads.clear();
    // A height of 8 is less than the two 5-pixel rows: the centre row is dropped, and the bottom
    // row's top is 5, where the top row ends, rather than 8 - 5 = 3.
    nine.render(sink, Rect2D::xywh(0, 0, 50, 8), Vector2(0, 0));
    ASSERT_EQ(sink.quads.size(), 6u) << "no centre row";
    EXPECT_EQ(sink.quads[3].vertex.y0(), 5.0f) << "the bottom row starts right below the top row";
}

TEST_F(GuiThemeLooks, queuedTextFallsBackFromElementToControlToTheme) {
    const std::shared_ptr<TFont> otherFont = TFont::fromFile(String(TARROW_DATA_FILES_DIR) + "/font/greek.fnt");
    GuiTheme::TextStyle control;
    control.size = 17.0f;
    control.color = Color4(0, 1, 0, 1);

    // Size -1 leaves this element's size unset while its colour is set; the second element brings
    // its own font and size.
    GuiText caption("first", nullptr, -1.0f, Color4(1, 0, 0, 1));
    caption.append("second", otherFont, 30.0f);
    theme->addDelayedText(caption, control, Vector2(5, 6), TFont::ANCHOR_RIGHT, TFont::ANCHOR_BOTTOM, 40.0f);
    GuiTheme::TextStyle unset;
    // A style with nothing set and no wrap width leaves every value to the theme.
    theme->addDelayedText(GuiText("plain"), unset, Vector2(0, 0), TFont::ANCHOR_LEFT, TFont::ANCHOR_TOP);

    EXPECT_EQ(theme->delayedTextCount(), 2);
    EXPECT_TRUE(theme->delayedTexts(otherFont).size() == 0) << "only the first element is queued";
    // Neither the first element nor the control style gives a font, so both texts are grouped
    // under the theme's font.
    const Array<GuiTheme::Text> queued = theme->delayedTexts(font);
    ASSERT_EQ(queued.size(), 2);
    EXPECT_EQ(queued[0].text, "first");
    EXPECT_EQ(queued[0].color, Color4(1, 0, 0, 1)) << "the element's own colour";
    EXPECT_EQ(queued[0].size, 17.0f) << "the control's size";
    EXPECT_EQ(queued[0].outlineColor, Color4(0, 0, 0, 0)) << "the theme's outline";
    EXPECT_EQ(queued[0].position, Vector2(5, 6));
    EXPECT_EQ(queued[0].wrapWidth, 40.0f);
    EXPECT_EQ(queued[0].xAlign, TFont::ANCHOR_RIGHT);
    // The lookup runs element, then control, then theme; here only the theme has values.
    EXPECT_EQ(queued[1].size, 11.0f) << "unset everywhere: the theme's default size from the skin";
    EXPECT_EQ(queued[1].color, Color4(0.1f, 0.2f, 0.3f, 1));
    // With no wrap width given the width is infinite, so the text never wraps.
    EXPECT_TRUE(std::isinf(queued[1].wrapWidth));
}

TEST_F(GuiThemeLooks, captionsMeasureTheirFirstElement) {
    // An empty caption measures zero in both directions.
    EXPECT_EQ(theme->textBounds(""), Vector2(0, 0));
    const GuiText plain("Output");
    const GuiText outlined("Output", nullptr, -1.0f, Color4(-1, -1, -1, -1), Color4(1, 1, 1, 1));
    const Vector2 size = theme->textBounds(plain);
    EXPECT_EQ(size, font->bounds("Output", 11.0f));
    // An outline colour adds 2 to each dimension of the plain size.
    EXPECT_EQ(theme->textBounds(outlined), size + Vector2(2, 2));
    // Size 20.7 is measured as 20.
    EXPECT_EQ(theme->textBounds(GuiText("Output", nullptr, 20.7f)), font->bounds("Output", 20.0f)) << "sizes truncate";
    // The button's centre pieces are 2 x 2 on each side.
    EXPECT_EQ(theme->minButtonSize(plain, GuiTheme::ButtonStyle::NORMAL), size + Vector2(4, 4));
}

TEST(GuiMorph, lastsAtLeastAShortMomentAndMovesAt1500PixelsPerSecond) {
    GuiMorph morph;
    EXPECT_FALSE(morph.active());
    const Rect2D from = Rect2D::xywh(0, 0, 100, 50);
    morph.morph(from, Rect2D::xywh(60, 0, 100, 50), 10.0);
    EXPECT_TRUE(morph.active());
    // A move of 60 pixels at 1500 per second would take 0.04 s; the duration is raised to 0.12.
    EXPECT_DOUBLE_EQ(morph.duration(), 0.12);
    // From (0, 0) to (1800, 2400) is 3000 pixels, which takes 2 s.
    morph.morph(from, Rect2D::xywh(1800, 2400, 100, 50), 10.0);
    EXPECT_DOUBLE_EQ(morph.duration(), 2.0);

    // Set to true first, to show that rectAt writes the flag even when the morph is not over.
    bool finished = true;
    // Started at 10, so at 11 the morph is halfway and each coordinate is halfway.
    EXPECT_EQ(morph.rectAt(11.0, finished), Rect2D::xywh(900, 1200, 100, 50));
    EXPECT_FALSE(finished);
    EXPECT_EQ(morph.rectAt(12.5, finished), Rect2D::xywh(1800, 2400, 100, 50));
    EXPECT_TRUE(finished);

    // Away from the origin and changing size, each corner moves on its own line; at exactly the
    // duration the end is reached, and the morph ends on the frame after.
    morph.morph(Rect2D::xywh(100, 200, 100, 50), Rect2D::xywh(1800, 2600, 300, 50), 10.0);
    EXPECT_DOUBLE_EQ(morph.duration(), 2.0);
    EXPECT_EQ(morph.rectAt(11.0, finished), Rect2D::xyxy(950, 1400, 1150, 1450));
    EXPECT_EQ(morph.rectAt(12.0, finished), Rect2D::xywh(1800, 2600, 300, 50));
    EXPECT_FALSE(finished);

    // A local struct with only setRect is enough for update.
    struct Owner {
        Rect2D rect;
        void setRect(const Rect2D& r) { rect = r; }
    } owner;
    morph.morph(from, Rect2D::xywh(5, 5, 10, 10), -1000.0); // long over
    // One update past the end writes the end rectangle to the owner and ends the morph.
    morph.update(owner);
    EXPECT_EQ(owner.rect, Rect2D::xywh(5, 5, 10, 10));
    EXPECT_FALSE(morph.active());
}

} // namespace
} // namespace Tarrow
