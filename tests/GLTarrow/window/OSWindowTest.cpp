/*
 * Drives OSWindow's shared logic through FakeWindow, whose public fields record what the base
 * class asks of the platform (event fetches, capture and cursor changes, clipboard text, the icon)
 * and let a test feed it platform events. The tests cover the event queue's order and growth, the
 * capture and hide counters, the colour format picked from channel depths, icon loading, resizing,
 * the static clipboard routed through the current window, and the stack of loop bodies that
 * runMainLoop drains. Tests that change global state, such as the app data folder or the failure
 * hook, set it back before they assert.
 */
#include "FakeWindow.h"

#include <GLTarrow/window/OSWindow.h>
#include <Tarrow/core/System.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/image/Image.h>
#include <Tarrow/image/ImageFormat.h>

#include <ScopedProcessState.h>
#include <TemporaryDirectory.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace Tarrow {
namespace {

using TarrowTest::FakeWindow;

// The sym carries the test's marker, so the order in which events come back can be read from sym
// alone.
TEvent keyEvent(int sym) {
    TEvent event;
    event.key.type = TEventType::KEY_DOWN;
    event.key.sym = sym;
    return event;
}

TEST(OSWindowTest, pollEventReturnsEventsInFiringOrder) {
    FakeWindow window;
    // With an empty queue, pollEvent returns false and leaves the caller's event as it was; 999
    // marks the old contents.
    TEvent untouched = keyEvent(999);
    EXPECT_FALSE(window.pollEvent(untouched));
    EXPECT_EQ(untouched.key.sym, 999);

    window.fireEvent(keyEvent('a'));
    window.fireEvent(keyEvent('b'));
    // Platform input arrives during the poll, behind what was fired earlier.
    window.pendingPlatformEvents.push_back(keyEvent('c'));

    TEvent event;
    // Events from fireEvent come out first, in firing order, then the platform event the poll
    // fetched.
    for (int expected : {'a', 'b', 'c'}) {
        ASSERT_TRUE(window.pollEvent(event));
        EXPECT_EQ(event.key.sym, expected);
    }
    event = keyEvent(7);
    EXPECT_FALSE(window.pollEvent(event));
    EXPECT_EQ(event.key.sym, 7);
    // Each pollEvent fetches platform events once: one empty poll, three reads and one final empty
    // poll make 5.
    EXPECT_EQ(window.getOSEventsCalls, 5);
}

// All 1000 events are fired before any poll, so the queue has to grow and still keep first-in,
// first-out order.
TEST(OSWindowTest, queueGrowsWithoutDroppingEvents) {
    FakeWindow window;
    for (int i = 0; i < 1000; ++i) {
        window.fireEvent(keyEvent(i));
    }
    TEvent event;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_TRUE(window.pollEvent(event));
        ASSERT_EQ(event.key.sym, i);
    }
    EXPECT_FALSE(window.pollEvent(event));
}

TEST(OSWindowTest, captureCountActsOnlyBetweenZeroAndOne) {
    FakeWindow window;
    // The platform hears only about crossings: 0 to 1 sends true and 1 to 0 sends false, while
    // steps above one send nothing.
    window.incInputCaptureCount();
    window.incInputCaptureCount();
    window.decInputCaptureCount();
    EXPECT_EQ(window.inputCaptureCalls, std::vector<bool>{true});
    EXPECT_EQ(window.inputCaptureCount(), 1);

    window.decInputCaptureCount();
    EXPECT_EQ(window.inputCaptureCalls, (std::vector<bool>{true, false}));

    // Below zero nothing acts, and climbing back to zero does not either.
    window.decInputCaptureCount();
    // The third dec took the count to -1 and this inc brings it back to 0; neither crosses between
    // 0 and 1, so the list stays at two calls.
    window.incInputCaptureCount();
    EXPECT_EQ(window.inputCaptureCalls.size(), 2u);
    // 0 to 1 again, so capture is sent once more.
    window.incInputCaptureCount();
    EXPECT_EQ(window.inputCaptureCalls, (std::vector<bool>{true, false, true}));
}

TEST(OSWindowTest, hideCountBelowZeroBehavesLikeZero) {
    FakeWindow window;
    // A negative hide count leaves the cursor as zero does: -1 to 0 makes no call, and only 0 to 1
    // hides (false) and 1 to 0 shows (true).
    window.decMouseHideCount();
    EXPECT_EQ(window.mouseHideCount(), -1);
    window.incMouseHideCount();
    EXPECT_EQ(window.mouseHideCount(), 0);
    EXPECT_TRUE(window.mouseVisibleCalls.empty());

    window.incMouseHideCount();
    EXPECT_EQ(window.mouseVisibleCalls, std::vector<bool>{false});
    window.incMouseHideCount();
    window.decMouseHideCount();
    // Trace: 1 to 2 and 2 to 1 call nothing, then 1 to 0 shows the cursor.
    window.decMouseHideCount();
    EXPECT_EQ(window.mouseVisibleCalls, (std::vector<bool>{false, true}));
}

// Each row holds rgbBits, alphaBits and the expected format. Alpha -1 gives RGB8 at 8 bits but
// RGB5A1 at 5 bits, and pairs with no exact format, such as 12/4 or 0/0, come out as RGB8.
TEST(OSWindowTest, colorFormatFollowsChannelDepths) {
    const struct {
        int rgbBits;
        int alphaBits;
        const ImageFormat* format;
    } cases[] = {
        {8, 0, ImageFormat::RGB8()},    {8, 8, ImageFormat::RGBA8()},    {8, -1, ImageFormat::RGB8()},
        {5, 0, ImageFormat::RGB5()},    {5, 1, ImageFormat::RGB5A1()},   {5, -1, ImageFormat::RGB5A1()},
        {10, 0, ImageFormat::RGB10()},  {10, 2, ImageFormat::RGB10A2()}, {16, 0, ImageFormat::RGB16()},
        {16, 16, ImageFormat::RGBA16()}, {12, 4, ImageFormat::RGB8()},   {0, 0, ImageFormat::RGB8()},
    };
    for (const auto& c : cases) {
        OSWindow::Settings settings;
        settings.rgbBits = c.rgbBits;
        settings.alphaBits = c.alphaBits;
        EXPECT_EQ(settings.colorFormat(), c.format) << c.rgbBits << "/" << c.alphaBits;
    }
}

TEST(OSWindowTest, setIconLoadsTheFileIntoTheIconImage) {
    TarrowTest::TemporaryDirectory directory;
    const std::string path = directory / "icon.png";
    auto picture = Image::create(3, 2, ImageFormat::RGBA8());
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            // The channels vary with x and y, so one pixel checks the layout: (2, 1) holds 10*2 =
            // 20 and 100+1 = 101.
            picture->set(Vector2int32(x, y), Color4uint8(uint8_t(10 * x), uint8_t(100 + y), 7, 200));
        }
    }
    picture->save(path);

    FakeWindow window;
    window.setIcon(path);
    ASSERT_NE(window.icon, nullptr);
    EXPECT_EQ(window.icon->width(), 3);
    EXPECT_EQ(window.icon->height(), 2);
    Color4uint8 pixel;
    window.icon->get(Vector2int32(2, 1), pixel);
    EXPECT_EQ(pixel, Color4uint8(20, 101, 7, 200));

    // The icon is cleared first, so the null check after the throw shows the failed load put no
    // image in place.
    window.icon.reset();
    EXPECT_THROW(window.setIcon(directory / "missing.png"), Image::Error);
    EXPECT_EQ(window.icon, nullptr);
}

// The build draws the default icon into the data files; the settings find it there.
TEST(OSWindowTest, defaultIconIsTheDataFileOfThatName) {
    std::unique_ptr<OSWindow::Settings> found;
    {
        const TarrowTest::ScopedProcessState restored;
        System::setAppDataDir(TARROW_DATA_FILES_DIR "/");
        // The Settings are built while the data folder is set and kept past the block, so
        // defaultIconFilename is fixed when they are built.
        found = std::make_unique<OSWindow::Settings>();
    }
    const OSWindow::Settings& settings = *found;

    // Only the ending is checked, since the folder part comes from the build's data path.
    ASSERT_TRUE(endsWith(settings.defaultIconFilename, "icon/Tarrow-64.png")) << settings.defaultIconFilename;
    auto icon = Image::fromFile(settings.defaultIconFilename);
    EXPECT_EQ(icon->width(), 64);
    EXPECT_EQ(icon->height(), 64);
    ASSERT_EQ(icon->format(), ImageFormat::RGBA8());
    Color4uint8 corner;
    Color4uint8 centre;
    icon->get(Vector2int32(0, 0), corner);
    icon->get(Vector2int32(32, 32), centre);
    EXPECT_EQ(corner.a, 0) << "round icon on a transparent square";
    EXPECT_EQ(centre.a, 255);

    // The copy is made outside the block and must still carry the stored filename.
    const OSWindow::Settings copy = settings;
    EXPECT_EQ(copy.defaultIconFilename, settings.defaultIconFilename);
}

TEST(OSWindowTest, handleResizeStoresOnlyAChangedSize) {
    FakeWindow window(640, 480);
    // This is the size the constructor gave, so nothing changes.
    window.handleResize(640, 480);
    EXPECT_EQ(window.width(), 640);
    window.handleResize(320, 200);
    EXPECT_EQ(window.width(), 320);
    EXPECT_EQ(window.height(), 200);
}

TEST(OSWindowTest, clipboardGoesThroughTheCurrentWindow) {
    EXPECT_EQ(OSWindow::current(), nullptr);
    // With no current window, the text is dropped and getClipboardText returns an empty string.
    OSWindow::setClipboardText("lost");
    EXPECT_EQ(OSWindow::getClipboardText(), "");
    {
        FakeWindow window;
        OSWindow::setCurrent(&window);
        EXPECT_EQ(OSWindow::current(), &window);
        OSWindow::setClipboardText("copied");
        EXPECT_EQ(window.clipboard, "copied");
        EXPECT_EQ(OSWindow::getClipboardText(), "copied");
    }
    // Destroying the current window leaves none.
    EXPECT_EQ(OSWindow::current(), nullptr);
    // Destroying the window cleared current, so the clipboard reads empty again and is not taken
    // from a destroyed window.
    EXPECT_EQ(OSWindow::getClipboardText(), "");
}

// Passed to countedFrame through the loop body's void pointer. framesLeft must start above zero,
// because the body pops itself only when the decrement reaches exactly zero.
struct LoopState {
    FakeWindow* window = nullptr;
    int framesLeft = 0;
    int framesRun = 0;
};

void countedFrame(void* data) {
    LoopState* state = static_cast<LoopState*>(data);
    ++state->framesRun;
    // Popping ends this body's turn, so the body below it runs next, or the loop ends when none is
    // left.
    if (--state->framesLeft == 0) {
        state->window->popLoopBody();
    }
}

TEST(OSWindowTest, mainLoopRunsTheTopBodyUntilTheStackEmpties) {
    FakeWindow window;
    window.popLoopBody();  // empty: nothing happens
    // Executing with no body pushed also does nothing.
    window.executeLoopBody();

    LoopState outer{&window, 2, 0};
    LoopState inner{&window, 3, 0};
    // Pushed last, inner is on top and runs three frames before it pops; outer then runs two
    // frames and empties the stack.
    window.pushLoopBody(countedFrame, &outer);
    window.pushLoopBody(countedFrame, &inner);
    window.runMainLoop();
    EXPECT_EQ(inner.framesRun, 3);
    EXPECT_EQ(outer.framesRun, 2);
}

// Holds the messages given to the failure hook. It is global, so each test clears it before use.
std::vector<std::string> s_failures;

// Matches AssertionHook, keeps only the message and ignores the other arguments.
bool recordFailure(const char*, const std::string& message, const char*, int, bool) {
    s_failures.push_back(message);
    return false;
}

class LoopDrivingWindow : public FakeWindow {
public:
    // Claims a main loop of its own but keeps the base runMainLoop, which is the case the base
    // reports.
    bool requiresMainLoop() const override { return true; }
};

TEST(OSWindowTest, aWindowThatNeedsItsOwnLoopMustProvideIt) {
    // The old hook is saved and put back straight after runMainLoop, before any assertion, so an
    // ASSERT that leaves early cannot leave recordFailure in place for later tests.
    const AssertionHook previous = failureHook();
    setFailureHook(recordFailure);
    s_failures.clear();
    LoopDrivingWindow window;
    LoopState state{&window, 1, 0};
    window.pushLoopBody(countedFrame, &state);
    window.runMainLoop();
    setFailureHook(previous);

    ASSERT_EQ(s_failures.size(), 1u);
    EXPECT_EQ(s_failures[0],
              "This OSWindow implementation failed to overwrite runMainLoop even though it requires a main loop.");
    // Reported, and the loop still ran.
    EXPECT_EQ(state.framesRun, 1);
}

} // namespace
} // namespace Tarrow
