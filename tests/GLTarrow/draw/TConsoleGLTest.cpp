// The console drawn into the test window: the panel's place and colour, its text rows (long lines
// wrapped), the cursor and key repeat, which runs once per drawn frame.
#include <GLTarrow/draw/TConsole.h>

#include "../gpu/DeviceOnWindowTest.h"

#include <TestClock.h>
#include <TestFrames.h>

#include <GLTarrow/draw/Draw.h>
#include <GLTarrow/draw/TFont.h>
#include <GLTarrow/window/TKey.h>
#include <Tarrow/core/consolePrint.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace Tarrow {
namespace {

class TConsoleGLTest : public TarrowTest::DeviceOnWindowTest {
protected:
    TConsoleGLTest() : m_previousHook(consolePrintHook()), m_scopedClock(clock) {}

    void SetUp() override {
        DeviceOnWindowTest::SetUp();
        font = TFont::fromFile(String(TARROW_DATA_FILES_DIR) + "/font/console-small.fnt");
        ASSERT_NE(font, nullptr);
        TConsole::Settings settings;
        settings.visibleRows = 3; // a 43-pixel panel: two buffer rows and the command line
        settings.panelColor = Color4(0, 1, 0, 1);
        settings.inputTextColor = Color4(1, 0, 0, 1);
        console = TConsole::create(font, settings);
    }

    void TearDown() override {
        console.reset();
        font.reset();
        TFont::clearCache();
        setConsolePrintHook(m_previousHook);
        DeviceOnWindowTest::TearDown();
    }

    void render() {
        device->clear();
        console->render(device.get());
        capture();
    }

    /** Red pixels (the input colour) in the rows [y0, y1). */
    int redInRows(int y0, int y1) const {
        return countInRows(y0, y1, [](const Color4uint8& c) { return c.r > 150 && c.g < 100; });
    }

    static TEvent key(TEventType type, int32_t sym) {
        TEvent event;
        event.key.type = type;
        event.key.sym = sym;
        return event;
    }

    void type(const std::string& text) {
        for (char c : text) {
            TEvent event;
            event.character.type = TEventType::CHAR_INPUT;
            event.character.unicode = uint16_t(c);
            console->onEvent(event);
        }
    }

    TarrowTest::TestClock clock;
    std::shared_ptr<TFont> font;
    std::shared_ptr<TConsole> console;

private:
    ConsolePrintHook m_previousHook;
    TarrowTest::ScopedTestClock m_scopedClock;
};

TEST_F(TConsoleGLTest, thePanelSitsAtTheBottomWithTheCommandLineInItsLastRow) {
    type("MMM");
    render();
    // 3 rows of 13 pixels and 4 of margin, 2 pixels from the window's edges.
    EXPECT_EQ(console->bounds(), Rect2D::xyxy(2, 64 - 43 - 2, 62, 62));
    EXPECT_EQ(pixel(1, 40), Color4uint8(0, 0, 0, 255)) << "outside";
    EXPECT_EQ(pixel(30, 10), Color4uint8(0, 0, 0, 255)) << "above";
    EXPECT_EQ(pixel(60, 22), Color4uint8(0, 255, 0, 255)) << "the panel";
    // The command line's row: from the inner bottom (61) one row up.
    EXPECT_GT(redInRows(61 - 13, 61), 10) << "the typed text";
    EXPECT_EQ(redInRows(0, 61 - 13), 0) << "nothing red above the command line";
}

// The command line's text starts at the inner corner of its row, 2 pixels in from the panel's left
// edge and one row up from the inner bottom: the font drawing it there alone gives the same top-left.
TEST_F(TConsoleGLTest, theCommandLineStartsAtTheInnerCornerOfItsRow) {
    const auto redTopLeft = [&] {
        Vector2int32 corner(windowSize, windowSize);
        for (int y = 0; y < windowSize; ++y) {
            for (int x = 0; x < windowSize; ++x) {
                const Color4uint8 c = pixel(x, y);
                if (c.r > 150 && c.g < 100) {
                    corner = Vector2int32(std::min(corner.x, x), std::min(corner.y, y));
                }
            }
        }
        return corner;
    };
    type("MMM");
    render();
    const Vector2int32 drawn = redTopLeft();

    device->clear();
    device->push2D();
    Draw::fastRect2D(console->bounds(), device.get(), Color4(0, 1, 0, 1));
    font->draw2D(device.get(), "MMM", Vector2(2 + 2, 61 - 13), 13 - 3, Color4(1, 0, 0, 1));
    device->popState();
    capture();
    const Vector2int32 expected = redTopLeft();
    ASSERT_LT(expected.x, windowSize);
    EXPECT_EQ(drawn, expected);
}

TEST_F(TConsoleGLTest, printedLinesFillTheRowsAboveTheCommandLine) {
    console->print("WWWW\n", Color4(1, 1, 1, 1));
    render();
    const int white =
        countInRows(61 - 2 * 13, 61 - 13, [](const Color4uint8& c) { return c.r > 150 && c.g > 150 && c.b > 150; });
    EXPECT_GT(white, 10) << "the newest line sits right above the command line";
}

TEST_F(TConsoleGLTest, aLineWiderThanThePanelWrapsOntoTheRowsAboveInsteadOfRunningOffTheEdge) {
    console->print("WW WW WW WW\n", Color4(1, 1, 1, 1));
    render();
    const auto white = [](const Color4uint8& c) { return c.r > 150 && c.g > 150 && c.b > 150; };
    EXPECT_GT(countInRows(61 - 2 * 13, 61 - 13, white), 10) << "the line's end right above the command line";
    EXPECT_GT(countInRows(61 - 3 * 13, 61 - 2 * 13, white), 10) << "its beginning one row higher";
    int beyond = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 61; x < 64; ++x) {
            beyond += white(pixel(x, y)) ? 1 : 0;
        }
    }
    EXPECT_EQ(beyond, 0) << "no text past the panel's inner edge";
    EXPECT_EQ(console->buffer().size(), 1) << "wrapping is only how the line is drawn";
}

TEST_F(TConsoleGLTest, scrollHintsShowOnceTheLinesFillThePanelAndAMarkOnceTheNewestAreScrolledAway) {
    // The lines in blue and the command line in red, so that white over the green panel, whatever
    // its coverage, is a hint or the mark.
    const auto light = [](const Color4uint8& c) { return c.r > 60 && c.b > 60; };
    const auto blue = [](const Color4uint8& c) { return c.b > 150 && c.r < 100 && c.g < 150; };
    const Color4 lineColor(0, 0, 1, 1);
    console->print("MM\n", lineColor);
    render();
    EXPECT_EQ(countInRows(0, 64, light), 0) << "one line fits: no hints";

    console->print("MM\nMM\nMM\n", lineColor);
    render();
    EXPECT_GT(countInRows(0, 64, light), 5) << "more lines than rows: the hints show";
    const int beforeScroll = countInRows(46, 53, light);

    console->onEvent(key(TEventType::KEY_DOWN, TKey::PAGE_UP));
    console->onEvent(key(TEventType::KEY_UP, TKey::PAGE_UP));
    ASSERT_GT(console->scrollOffset(), 0);
    render();
    TarrowTest::saveTestFrame(*image, "console-scrolled-back");
    // A white line across the panel right above the command line, and the older lines still drawn.
    EXPECT_GT(countInRows(46, 53, light) - beforeScroll, 40) << "the mark";
    EXPECT_GT(countInRows(61 - 3 * 13, 61 - 13, blue), 10) << "the older lines";
}

TEST_F(TConsoleGLTest, aHeldKeyRepeatsOncePerDrawnFrameAndTheCursorBlinks) {
    type("abcdefgh");
    console->onEvent(key(TEventType::KEY_DOWN, TKey::BACKSPACE));
    EXPECT_EQ(console->inputLine(), "abcdefg");
    clock.advance(0.3);
    render();
    EXPECT_EQ(console->inputLine(), "abcdef") << "repeated by the frame after the delay";
    clock.advance(0.01);
    render();
    EXPECT_EQ(console->inputLine(), "abcdef") << "not yet time for the next repeat";
    console->onEvent(key(TEventType::KEY_UP, TKey::BACKSPACE));

    // Once the keys rest the cursor blinks: some frames show it and some do not.
    int least = 1 << 30;
    int most = 0;
    for (int frame = 0; frame < 8; ++frame) {
        clock.advance(1.0 / 6.0);
        render();
        // The underscore is thin at this size and sits below the row (text is 1.5 x its size
        // high, the row 13 pixels): any trace of red down to the window's edge counts.
        const int red = countInRows(61 - 13, 64, [](const Color4uint8& c) { return c.r > 40; });
        least = std::min(least, red);
        most = std::max(most, red);
    }
    EXPECT_GT(most, least) << "the underscore comes and goes";
}

} // namespace
} // namespace Tarrow
