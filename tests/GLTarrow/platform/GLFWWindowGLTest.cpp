/*
 * Tests the single window from the test environment by calling GLFWWindow's static GLFW callbacks
 * directly with made-up input, then reading back the TEvents the window queued, to check how keys,
 * buttons, motion, characters, resizes and drops are translated. Other tests call the window's own
 * methods (capture, cursor visibility, clipboard, rectangles, icon, joysticks, gamma) and check
 * the result through GLFW queries or the X11 window property. The window is shared by every test,
 * so SetUp empties its queue first, and several tests put back the size, capture or cursor state
 * they change. Failure reports are caught by swapping in a recording assertion hook and then
 * restoring the previous one.
 */
#include <GLTarrow/platform/GLFWWindow.h>

#include "GLTestEnvironment.h"

#include <Tarrow/core/debugAssert.h>
#include <Tarrow/platform/clipboard.h>

#include <Tarrow/image/Image.h>

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
// Last: Xlib's macros (None, Success, Bool) would clash with the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

// GLFW's X11 accessors, declared here because their header also wants the RandR headers.
extern "C" Display* glfwGetX11Display(void);
extern "C" Window glfwGetX11Window(GLFWwindow* window);

#include <string>
#include <vector>

namespace Tarrow {
namespace {

// Messages handed to recordFailure, in the order the checks failed; tests clear it before
// installing the hook.
std::vector<std::string> s_failures;

// Keeps only the message. The false result is what the hook returns to the failing check, after
// which the test goes on running.
bool recordFailure(const char*, const std::string& message, const char*, int, bool) {
    s_failures.push_back(message);
    return false;
}

/** Drives the callbacks of the process's one window and reads what they fired. */
class GLFWWindowGLTest : public ::testing::Test {
protected:
    // The ASSERT ends the test early if the environment has no window, so the other fixture
    // members are never used on null.
    void SetUp() override {
        window = TarrowTest::GLTestEnvironment::osWindow();
        ASSERT_NE(window, nullptr);
        handle = window->handle();
        // Throws away events left by earlier tests or by the window system, so each test counts
        // only what its own calls fire.
        drain();
    }

    // Polls until the queue is empty and keeps nothing.
    void drain() {
        TEvent event;
        while (window->pollEvent(event)) {
        }
    }

    // Returns the queued events in the order they fired and leaves the queue empty, so a second
    // call returns only newer events.
    std::vector<TEvent> events() {
        std::vector<TEvent> fired;
        TEvent event;
        while (window->pollEvent(event)) {
            fired.push_back(event);
        }
        return fired;
    }

    // Lets the X server's configure notices arrive until the settings hold the size.
    bool waitForSize(int width, int height) {
        // Up to 200 waits of 10 ms, so about two seconds at most. Draining on each turn keeps the
        // resize events the waits produce out of later event counts.
        for (int attempt = 0; attempt < 200 && (window->width() != width || window->height() != height); ++attempt) {
            glfwWaitEventsTimeout(0.01);
            drain();
        }
        // The size is checked again after the loop, so running out of attempts returns false
        // instead of passing.
        return window->width() == width && window->height() == height;
    }

    /** The window's icon property: width, height, then one 0xAARRGGBB value per pixel. */
    std::vector<uint32_t> iconProperty() {
        Display* display = glfwGetX11Display();
        const Atom iconAtom = XInternAtom(display, "_NET_WM_ICON", False);
        // Flushes the pending icon request to the server before the property is read back.
        XSync(display, False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        std::vector<uint32_t> values;
        // Asks for up to 1 << 20 longs of type CARDINAL from offset 0. If the call fails, or the
        // property is missing, values stays empty.
        if (XGetWindowProperty(display, glfwGetX11Window(handle), iconAtom, 0, 1 << 20, False, XA_CARDINAL, &type,
                               &format, &count, &remaining, &data) == Success &&
            data != nullptr) {
            // Format 32 properties come back as one long per value.
            const auto* longs = reinterpret_cast<const unsigned long*>(data);
            for (unsigned long i = 0; i < count; ++i) {
                // Where long is 64 bits, each value sits in one long, and cutting it to 32 bits
                // keeps the 0xAARRGGBB word.
                values.push_back(uint32_t(longs[i]));
            }
        }
        // Xlib allocates data, so it is freed whenever it was set, whatever the call returned.
        if (data != nullptr) {
            XFree(data);
        }
        return values;
    }

    // The engine window. The raw GLFW handle below is the one the static callbacks take to find
    // it.
    GLFWWindow* window = nullptr;
    GLFWwindow* handle = nullptr;
};

// Scan codes 50 and 38 are passed in, but the expected scancode field comes from the token, not
// from these arguments.
TEST_F(GLFWWindowGLTest, shiftAKeepsTheModifierState) {
    GLFWWindow::keyCallback(handle, GLFW_KEY_LEFT_SHIFT, 50, GLFW_PRESS, 0);
    GLFWWindow::keyCallback(handle, GLFW_KEY_A, 38, GLFW_PRESS, 0);
    GLFWWindow::keyCallback(handle, GLFW_KEY_A, 38, GLFW_REPEAT, 0);
    GLFWWindow::keyCallback(handle, GLFW_KEY_A, 38, GLFW_RELEASE, 0);
    GLFWWindow::keyCallback(handle, GLFW_KEY_LEFT_SHIFT, 50, GLFW_RELEASE, 0);

    const std::vector<TEvent> fired = events();
    ASSERT_EQ(fired.size(), 5u);
    // Press sets a modifier's bit before its own event, and release clears it before its own
    // event. So the key-up of A still carries LSHIFT, and the shift key-up carries 0.
    const struct {
        TEventType type;
        int sym;
        int mod;
        int state;
    } expected[] = {{TEventType::KEY_DOWN, 304, KEYMOD_LSHIFT, 1}, {TEventType::KEY_DOWN, 'a', KEYMOD_LSHIFT, 1},
                    {TEventType::KEY_REPEAT, 'a', KEYMOD_LSHIFT, 1}, {TEventType::KEY_UP, 'a', KEYMOD_LSHIFT, 0},
                    {TEventType::KEY_UP, 304, 0, 0}};
    for (size_t i = 0; i < fired.size(); ++i) {
        EXPECT_EQ(fired[i].type, expected[i].type) << i;
        EXPECT_EQ(fired[i].key.sym, expected[i].sym) << i;
        EXPECT_EQ(fired[i].key.mod, expected[i].mod) << i;
        EXPECT_EQ(fired[i].key.state, expected[i].state) << i;
    }
    // The platform token travels in the unicode field and its low byte as the scan code.
    EXPECT_EQ(fired[1].key.unicode, GLFW_KEY_A);
    EXPECT_EQ(fired[1].key.scancode, GLFW_KEY_A);
    // GLFW_KEY_LEFT_SHIFT is 340, so the scan code is 340 & 0xFF = 84. GLFW_KEY_A is 65, which
    // already fits in a byte.
    EXPECT_EQ(fired[0].key.scancode, GLFW_KEY_LEFT_SHIFT & 0xFF);

    // Right-hand modifiers combine as bits. When right alt is released, its own event already
    // lacks RALT and keeps only RCTRL.
    GLFWWindow::keyCallback(handle, GLFW_KEY_RIGHT_CONTROL, 0, GLFW_PRESS, 0);
    GLFWWindow::keyCallback(handle, GLFW_KEY_RIGHT_ALT, 0, GLFW_PRESS, 0);
    GLFWWindow::keyCallback(handle, GLFW_KEY_RIGHT_ALT, 0, GLFW_RELEASE, 0);
    GLFWWindow::keyCallback(handle, GLFW_KEY_RIGHT_CONTROL, 0, GLFW_RELEASE, 0);
    const std::vector<TEvent> modifiers = events();
    ASSERT_EQ(modifiers.size(), 4u);
    EXPECT_EQ(modifiers[1].key.mod, KEYMOD_RCTRL | KEYMOD_RALT);
    EXPECT_EQ(modifiers[2].key.mod, KEYMOD_RCTRL);
    EXPECT_EQ(modifiers[3].key.mod, 0);
}

TEST_F(GLFWWindowGLTest, theMousePositionReadsTheSameInWholeAndFractionalPixels) {
    // Wherever the pointer is (the middle of the screen under the test server), both ask the same.
    int ix = -1;
    int iy = -1;
    // 0xFF and the -1 coordinates are values the call must overwrite, so a reading that left them
    // unchanged would show.
    uint8_t buttons = 0xFF;
    window->getRelativeMouseState(ix, iy, buttons);
    EXPECT_EQ(buttons, 0);
    double x = -1.0;
    double y = -1.0;
    buttons = 0xFF;
    // The double overload must agree exactly with the int one, so the fractional reading here is a
    // whole number.
    window->getRelativeMouseState(x, y, buttons);
    EXPECT_EQ(x, double(ix));
    EXPECT_EQ(y, double(iy));
    EXPECT_EQ(buttons, 0);
    EXPECT_NE(ix + iy, 0) << "a pointer at the window's corner would not tell a reading from none";
}

TEST_F(GLFWWindowGLTest, keysAndActionsWithoutACodeFireNothing) {
    // These tokens have no engine code. Action 7 is none of press, release or repeat. None of them
    // may queue anything.
    for (int key : {GLFW_KEY_UNKNOWN, GLFW_KEY_F16, GLFW_KEY_F25}) {
        GLFWWindow::keyCallback(handle, key, 0, GLFW_PRESS, 0);
        GLFWWindow::keyCallback(handle, key, 0, GLFW_RELEASE, 0);
    }
    GLFWWindow::keyCallback(handle, GLFW_KEY_A, 0, 7, 0);
    GLFWWindow::mouseButtonCallback(handle, GLFW_MOUSE_BUTTON_LEFT, 7, 0);
    EXPECT_TRUE(events().empty());
}

// GLFW's right button (1) becomes engine button 2, middle (2) becomes 1, and button 4 (3) stays 3.
TEST_F(GLFWWindowGLTest, buttonsFireDownUpAndClick) {
    GLFWWindow::mouseButtonCallback(handle, GLFW_MOUSE_BUTTON_RIGHT, GLFW_PRESS, 0);
    GLFWWindow::mouseButtonCallback(handle, GLFW_MOUSE_BUTTON_RIGHT, GLFW_RELEASE, 0);
    GLFWWindow::mouseButtonCallback(handle, GLFW_MOUSE_BUTTON_MIDDLE, GLFW_PRESS, 0);
    GLFWWindow::mouseButtonCallback(handle, GLFW_MOUSE_BUTTON_4, GLFW_PRESS, 0);

    const std::vector<TEvent> fired = events();
    // A press then release of the same button gives down, up and then click. The middle and
    // button-4 presses, which are not released, give only downs.
    ASSERT_EQ(fired.size(), 5u);
    EXPECT_EQ(fired[0].type, TEventType::MOUSE_BUTTON_DOWN);
    EXPECT_EQ(fired[0].button.state, 1);
    EXPECT_EQ(fired[1].type, TEventType::MOUSE_BUTTON_UP);
    EXPECT_EQ(fired[1].button.state, 0);
    EXPECT_EQ(fired[2].type, TEventType::MOUSE_BUTTON_CLICK);
    EXPECT_EQ(fired[2].button.numClicks, 1);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(fired[i].button.button, 2) << i;
    }
    EXPECT_EQ(fired[3].button.button, 1);
    EXPECT_EQ(fired[4].button.button, 3);
}

// The events of a slow frame are polled long after they happened: a button carries where the
// cursor was when it went down (the motion before it), not where the cursor is at the poll.
TEST_F(GLFWWindowGLTest, aButtonIsPlacedWhereTheMotionBeforeItLeftTheCursor) {
    Display* display = glfwGetX11Display();
    // Moves the real pointer to (21, 33), away from the positions fed below, so a button that read
    // the pointer at poll time would fail. drain drops what the warp fires.
    XWarpPointer(display, None, glfwGetX11Window(handle), 0, 0, 0, 0, 21, 33);
    XSync(display, False);
    drain();
    // Motion counts only while the cursor is inside, so the motion events that set the button
    // positions need this.
    GLFWWindow::cursorEnterCallback(handle, GLFW_TRUE);
    GLFWWindow::cursorPosCallback(handle, 310.7, 190.2);
    GLFWWindow::mouseButtonCallback(handle, GLFW_MOUSE_BUTTON_RIGHT, GLFW_PRESS, 0);
    GLFWWindow::cursorPosCallback(handle, 340.0, 190.0);
    GLFWWindow::mouseButtonCallback(handle, GLFW_MOUSE_BUTTON_RIGHT, GLFW_RELEASE, 0);
    std::vector<TEvent> fired = events();
    // The five events are motion, down, motion, up and click. 310.7 and 190.2 truncate to 310 and
    // 190.
    ASSERT_EQ(fired.size(), 5u);
    EXPECT_EQ(fired[1].type, TEventType::MOUSE_BUTTON_DOWN);
    EXPECT_EQ(fired[1].button.x, 310);
    EXPECT_EQ(fired[1].button.y, 190);
    EXPECT_EQ(fired[3].type, TEventType::MOUSE_BUTTON_UP);
    EXPECT_EQ(fired[3].button.x, 340);
    EXPECT_EQ(fired[3].button.y, 190);

    // The engine's own cursor moves report no motion: a button after one is placed where the cursor
    // then is (unmoved where the window system refuses the move).
    window->setRelativeMousePosition(Vector2(77, 88));
    int x = -1;
    int y = -1;
    uint8_t buttons = 0;
    // Where the window now reports the cursor, which is what the next button must carry.
    window->getRelativeMouseState(x, y, buttons);
    GLFWWindow::mouseButtonCallback(handle, GLFW_MOUSE_BUTTON_LEFT, GLFW_PRESS, 0);
    GLFWWindow::mouseButtonCallback(handle, GLFW_MOUSE_BUTTON_LEFT, GLFW_RELEASE, 0);
    fired = events();
    ASSERT_FALSE(fired.empty());
    EXPECT_EQ(fired[0].type, TEventType::MOUSE_BUTTON_DOWN);
    EXPECT_EQ(fired[0].button.x, x);
    EXPECT_EQ(fired[0].button.y, y);
    // Rules out a button that merely reused the last reported motion at (340, 190).
    EXPECT_NE(x * 1000 + y, 340 * 1000 + 190);
    // Leaves the cursor outside, as later tests expect.
    GLFWWindow::cursorEnterCallback(handle, GLFW_FALSE);
}

TEST_F(GLFWWindowGLTest, charactersOutsidePrintableAsciiAreDropped) {
    // Only 32 through 126 survive. 233, tab (9), 31, 127 and the emoji code point are dropped, so
    // three events remain.
    for (unsigned int codePoint : {233u, 9u, 31u, 127u, 0x1F600u, 32u, 126u, unsigned('q')}) {
        GLFWWindow::charCallback(handle, codePoint);
    }
    const std::vector<TEvent> fired = events();
    ASSERT_EQ(fired.size(), 3u);
    EXPECT_EQ(fired[0].character.unicode, 32);
    EXPECT_EQ(fired[1].character.unicode, 126);
    EXPECT_EQ(fired[2].character.unicode, 'q');
    EXPECT_EQ(fired[2].type, TEventType::CHAR_INPUT);
}

TEST_F(GLFWWindowGLTest, resizeFiresTheRequestedSizeAndStoresAtLeastEight) {
    const int width = window->width();
    const int height = window->height();
    // The event reports the requested 4 x 300, while the stored width is raised to the minimum of
    // 8.
    GLFWWindow::windowSizeCallback(handle, 4, 300);
    const std::vector<TEvent> fired = events();
    ASSERT_EQ(fired.size(), 1u);
    EXPECT_EQ(fired[0].type, TEventType::VIDEO_RESIZE);
    EXPECT_EQ(fired[0].resize.w, 4);
    EXPECT_EQ(fired[0].resize.h, 300);
    EXPECT_EQ(window->width(), 8);
    EXPECT_EQ(window->height(), 300);
    // Puts back the size the rest of the suite expects.
    window->handleResize(width, height);
}

TEST_F(GLFWWindowGLTest, motionOnlyWhileTheCursorIsInside) {
    // After the cursor leaves, motion is dropped entirely.
    GLFWWindow::cursorEnterCallback(handle, GLFW_FALSE);
    GLFWWindow::cursorPosCallback(handle, 3.0, 4.0);
    EXPECT_TRUE(events().empty());

    GLFWWindow::cursorEnterCallback(handle, GLFW_TRUE);
    // Positions truncate to (10, 20). The next motion's relative step is taken from that truncated
    // point: 15 - 10 = 5 and 18 - 20 = -2.
    GLFWWindow::cursorPosCallback(handle, 10.9, 20.2);
    GLFWWindow::cursorPosCallback(handle, 15.0, 18.0);
    const std::vector<TEvent> fired = events();
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0].motion.x, 10);
    EXPECT_EQ(fired[0].motion.y, 20);
    EXPECT_EQ(fired[1].motion.xrel, 5);
    EXPECT_EQ(fired[1].motion.yrel, -2);
}

TEST_F(GLFWWindowGLTest, scrollCloseFocusIconifyAndDrop) {
    // Scroll deltas truncate toward zero, so 1.9 gives 1 and -2.7 gives -2.
    GLFWWindow::scrollCallback(handle, 1.9, -2.7);
    GLFWWindow::windowCloseCallback(handle);
    GLFWWindow::windowFocusCallback(handle, GLFW_TRUE);
    const char* paths[] = {"/tmp/a.obj", "/tmp/b c.png"};
    GLFWWindow::dropCallback(handle, 2, paths);

    const std::vector<TEvent> fired = events();
    ASSERT_EQ(fired.size(), 4u);
    EXPECT_EQ(fired[0].scroll.dx, 1);
    EXPECT_EQ(fired[0].scroll.dy, -2);
    EXPECT_EQ(fired[1].type, TEventType::QUIT);
    EXPECT_EQ(fired[2].focus.hasFocus, 1);
    EXPECT_EQ(fired[3].type, TEventType::FILE_DROP);
    Array<String> files;
    // The stale entry must be gone afterwards, so getDroppedFilenames replaces the array's
    // contents rather than appending to them.
    files.append("stale");
    window->getDroppedFilenames(files);
    ASSERT_EQ(files.size(), 2);
    EXPECT_EQ(files[0], "/tmp/a.obj");
    EXPECT_EQ(files[1], "/tmp/b c.png");

    // The flag follows what GLFW reports, so a repeated report cannot invert it.
    GLFWWindow::windowIconifyCallback(handle, GLFW_TRUE);
    GLFWWindow::windowIconifyCallback(handle, GLFW_TRUE);
    EXPECT_TRUE(window->isIconified());
    GLFWWindow::windowIconifyCallback(handle, GLFW_FALSE);
    EXPECT_FALSE(window->isIconified());
}

TEST_F(GLFWWindowGLTest, cursorModesFollowCaptureAndVisibility) {
    // Capture changes with every look around: the terminal hears nothing of them.
    ::testing::internal::CaptureStderr();
    window->setInputCapture(true);
    window->setInputCapture(false);
    window->setInputCapture(false);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    window->setInputCapture(true);
    EXPECT_TRUE(window->inputCapture());
    // Capture hides the cursor (HIDDEN, not DISABLED).
    EXPECT_EQ(glfwGetInputMode(handle, GLFW_CURSOR), GLFW_CURSOR_HIDDEN);
    window->setMouseVisible(false);
    EXPECT_EQ(window->mouseHideCount(), 1);
    // Releasing capture leaves the cursor hidden while the hide count from setMouseVisible(false)
    // is still 1. Showing the mouse again brings the count to 0 and the mode back to NORMAL.
    window->setInputCapture(false);
    EXPECT_EQ(glfwGetInputMode(handle, GLFW_CURSOR), GLFW_CURSOR_HIDDEN);
    window->setMouseVisible(true);
    EXPECT_EQ(glfwGetInputMode(handle, GLFW_CURSOR), GLFW_CURSOR_NORMAL);
    EXPECT_EQ(window->mouseHideCount(), 0);
    EXPECT_TRUE(window->mouseVisible());
}

// A failed check must let a person use its prompt while the application has the mouse, and give
// the application its mouse back when the check goes on.
int s_cursorModeInReport = -1;

// Records the cursor mode at the moment the failure report runs, through the environment's window,
// because the hook gets no window.
bool recordCursorMode(const char*, const std::string&, const char*, int, bool) {
    s_cursorModeInReport = glfwGetInputMode(TarrowTest::GLTestEnvironment::osWindow()->handle(), GLFW_CURSOR);
    return false;
}

TEST_F(GLFWWindowGLTest, aFailedCheckShowsTheCursorAndPutsItsModeBack) {
    window->setInputCapture(true);
    ASSERT_EQ(glfwGetInputMode(handle, GLFW_CURSOR), GLFW_CURSOR_HIDDEN);
    const AssertionHook previous = failureHook();
    setFailureHook(&recordCursorMode);
    s_cursorModeInReport = -1;
    // volatile keeps the compiler from treating the always-false condition as known.
    const volatile bool ready = false;
    alwaysAssert(ready, "not ready");
    setFailureHook(previous);
    // The cursor was visible while the report ran, and hidden again once the check returned,
    // because capture is still on.
    EXPECT_EQ(s_cursorModeInReport, GLFW_CURSOR_NORMAL);
    EXPECT_EQ(glfwGetInputMode(handle, GLFW_CURSOR), GLFW_CURSOR_HIDDEN);
    window->setInputCapture(false);
    EXPECT_EQ(glfwGetInputMode(handle, GLFW_CURSOR), GLFW_CURSOR_NORMAL);
}

TEST_F(GLFWWindowGLTest, clipboardRoundTripsThroughTheWindowAndTheCoreHook) {
    window->writeClipboardText("copied text");
    EXPECT_EQ(window->readClipboardText(), "copied text");
    // The platform clipboard helper and the window share one clipboard, so text written through
    // either reads back through the window.
    EXPECT_TRUE(platform::copyTextToClipboard("from a failure report"));
    EXPECT_EQ(window->readClipboardText(), "from a failure report");
}

TEST_F(GLFWWindowGLTest, badJoystickAndGammaRequestsAreReported) {
    const AssertionHook previous = failureHook();
    setFailureHook(recordFailure);
    s_failures.clear();

    Array<float> axes;
    axes.append(1.0f);
    Array<bool> buttons;
    buttons.append(true);
    // The joystick count is one past the last valid index, so this index is always out of range.
    const unsigned int missing = unsigned(window->numJoysticks());
    window->getJoystickState(missing, axes, buttons);
    // The arrays were filled beforehand, so their being empty shows the bad request clears them.
    EXPECT_EQ(axes.size(), 0);
    EXPECT_EQ(buttons.size(), 0);
    EXPECT_EQ(window->joystickName(missing), "");

    Array<uint16_t> ramp;
    ramp.resize(255);
    // 255 entries is one short of the 256 required. The three failures are the state request, the
    // name request and this ramp; the middle message is not checked.
    window->setGammaRamp(ramp);

    setFailureHook(previous);
    ASSERT_EQ(s_failures.size(), 3u);
    EXPECT_EQ(s_failures[0], "Tried to access joystick " + std::to_string(missing) + ", only " +
                                 std::to_string(missing) + " available.");
    EXPECT_EQ(s_failures[2], "Gamma ramp must have 256 entries");
}

TEST_F(GLFWWindowGLTest, clientAndFullRectanglesPlaceAndSizeTheWindow) {
    const Rect2D original = window->clientRect();
    EXPECT_EQ(original.width(), float(window->width()));

    // Coordinates and sizes are truncated, so 37.8 becomes 37 and 50.9 becomes 50, as the expected
    // rectangle shows.
    window->setClientRect(Rect2D::xywh(37.8f, 41, 80, 50.9f));
    ASSERT_TRUE(waitForSize(80, 50)) << window->width() << " x " << window->height();
    EXPECT_EQ(window->clientRect(), Rect2D::xywh(37, 41, 80, 50));
    // The full rectangle includes the window manager's frame, so it must contain the 37, 41 to
    // 117, 91 client area.
    const Rect2D full = window->fullRect();
    EXPECT_LE(full.x0(), 37.0f);
    EXPECT_LE(full.y0(), 41.0f);
    EXPECT_GE(full.x1(), 117.0f);
    EXPECT_GE(full.y1(), 91.0f);

    // The frame rectangle is the client rectangle grown by the frame the window manager reports.
    const Rect2D target = Rect2D::xywh(20, 30, 100, 90);
    const float frameWidth = full.width() - 80.0f;
    const float frameHeight = full.height() - 50.0f;
    window->setFullRect(target);
    // The client size should be the target minus the frame measured above, for example 100 -
    // frameWidth across.
    ASSERT_TRUE(waitForSize(100 - int(frameWidth), 90 - int(frameHeight)));
    EXPECT_EQ(window->fullRect(), target);

    // Restores the original client rectangle for the tests after this one.
    window->setClientRect(original);
    EXPECT_TRUE(waitForSize(int(original.width()), int(original.height())));
}

TEST_F(GLFWWindowGLTest, iconImageReachesTheWindowSystemRedFirst) {
    auto picture = Image::create(3, 2, ImageFormat::RGB8());
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            // Pixel (x, y) gets red 200 + x, green 50 * y, blue 9, opaque. Top-left (0, 0) is C8
            // 00 09, giving 0xFFC80009. Bottom-right (2, 1) is CA 32 09, giving 0xFFCA3209 at
            // index 2 + 5, in row-major order.
            picture->set(Vector2int32(x, y), Color4uint8(uint8_t(200 + x), uint8_t(50 * y), uint8_t(9), 255));
        }
    }
    window->setIconImage(picture);
    std::vector<uint32_t> property = iconProperty();
    ASSERT_EQ(property.size(), 2u + 6u);
    EXPECT_EQ(property[0], 3u);
    EXPECT_EQ(property[1], 2u);
    EXPECT_EQ(property[2], 0xFFC80009u) << "top-left pixel, opaque";
    EXPECT_EQ(property[2 + 5], 0xFFCA3209u) << "bottom-right pixel";

    auto translucent = Image::create(1, 1, ImageFormat::RGBA8());
    translucent->set(Vector2int32(0, 0), Color4uint8(1, 2, 3, 128));
    window->setIconImage(translucent);
    property = iconProperty();
    ASSERT_EQ(property.size(), 3u);
    // Alpha 128 is 0x80, and it leads the packed word.
    EXPECT_EQ(property[2], 0x80010203u);

    const AssertionHook previous = failureHook();
    setFailureHook(recordFailure);
    s_failures.clear();
    // A one-channel image is reported and refused. The 1 x 1 icon, three values long, stays in
    // place.
    window->setIconImage(Image::create(2, 2, ImageFormat::L8()));
    setFailureHook(previous);
    ASSERT_EQ(s_failures.size(), 1u);
    EXPECT_EQ(s_failures[0], "Icon image must have at least 3 channels.");
    EXPECT_EQ(iconProperty().size(), 3u) << "the icon stays";
}

TEST_F(GLFWWindowGLTest, describesItself) {
    EXPECT_EQ(window->getAPIName(), "GLFW");
    EXPECT_EQ(window->className(), "GLFWWindow");
    // rfind with position 0 matches only at the start, so this checks that the version string
    // begins with "3.".
    EXPECT_EQ(window->getAPIVersion().rfind("3.", 0), 0u) << window->getAPIVersion();
    window->setCaption("Renamed");
    EXPECT_EQ(window->caption(), "Renamed");
    // This window is the current OSWindow, and its GLFW context is the one current on this thread.
    EXPECT_EQ(OSWindow::current(), window);
    EXPECT_EQ(glfwGetCurrentContext(), handle);
}

} // namespace
} // namespace Tarrow
