// The prompt's back-ends: the interactivity setting, the terminal key reader and the dialog window.
#include <Tarrow/platform/promptBackend.h>

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <future>
#include <thread>
#include <unistd.h>

using namespace Tarrow;

TEST(promptBackend, buttonRowSharesTheWidthEqually) {
    struct Case {
        int count;
        std::vector<std::pair<int, int>> placements; // x, width
    };
    // The expected values follow width = (336 - 2 * (count - 1)) / count, with integer division,
    // and x = 2 + i * (width + 2). For example, three buttons give (336 - 4) / 3 = 110 and x
    // values of 2, 114 and 226. Zero buttons give an empty row.
    const std::vector<Case> cases = {
        {0, {}},
        {1, {{2, 336}}},
        {2, {{2, 167}, {171, 167}}},
        {3, {{2, 110}, {114, 110}, {226, 110}}},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<int, int>> actual;
        // Only x and width are compared; no other field of a placement is checked here.
        for (const platform::PromptButtonPlacement& placement : platform::promptButtonPlacements(c.count)) {
            actual.emplace_back(placement.x, placement.width);
        }
        EXPECT_EQ(actual, c.placements) << c.count << " choices";
    }
}

TEST(promptBackend, nonInteractiveSettingReadsTheEnvironment) {
    const char* saved = std::getenv("TARROW_NONINTERACTIVE");
    // The value is copied because setenv and unsetenv may invalidate the pointer that getenv
    // returned.
    const std::string savedValue = saved != nullptr ? saved : "";
    const std::vector<std::pair<const char*, bool>> cases = {
        {nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
    for (const auto& [value, expected] : cases) {
        if (value == nullptr) {
            unsetenv("TARROW_NONINTERACTIVE");
        } else {
            setenv("TARROW_NONINTERACTIVE", value, 1);
        }
        EXPECT_EQ(platform::nonInteractiveSetting(), expected) << (value != nullptr ? value : "unset");
    }
    if (saved != nullptr) {
        setenv("TARROW_NONINTERACTIVE", savedValue.c_str(), 1);
    } else {
        unsetenv("TARROW_NONINTERACTIVE");
    }
}

TEST(promptBackend, terminalKeyReaderTakesOneByteAndReportsTheEnd) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    // The real standard input is kept so that it can be put back at the end of the test.
    const int savedInput = dup(STDIN_FILENO);
    dup2(pipeEnds[0], STDIN_FILENO);
    close(pipeEnds[0]);

    ASSERT_EQ(write(pipeEnds[1], "7\xE9", 2), 2);
    // Closing the write end makes the third read see end of input instead of blocking.
    close(pipeEnds[1]);
    // A pipe is not a terminal, even though keys can still be read from it.
    EXPECT_FALSE(platform::hasTerminal());
    EXPECT_EQ(platform::readTerminalKey(), '7');
    // The byte 0xE9 comes back as 233, not as a negative char, so -1 stays distinct as the
    // end-of-input value.
    EXPECT_EQ(platform::readTerminalKey(), 0xE9);
    EXPECT_EQ(platform::readTerminalKey(), -1);

    dup2(savedInput, STDIN_FILENO);
    close(savedInput);
}

namespace {

// This is a depth-first search of the window tree for the first window whose name equals title. It
// returns 0 when nothing matches.
Window findWindow(Display* display, Window parent, const std::string& title) {
    char* name = nullptr;
    if (XFetchName(display, parent, &name) != 0 && name != nullptr) {
        // The name is compared before XFree, which releases it.
        const bool found = title == name;
        XFree(name);
        if (found) {
            return parent;
        }
    }
    Window root;
    Window ignored;
    Window* children = nullptr;
    unsigned int count = 0;
    Window result = 0;
    // The query can fail when another program's window vanishes during the search; the test's
    // error handler swallows the X error, and the subtree is then skipped.
    if (XQueryTree(display, parent, &root, &ignored, &children, &count) != 0) {
        // The search stops at the first match found among the children.
        for (unsigned int i = 0; i < count && result == 0; ++i) {
            result = findWindow(display, children[i], title);
        }
        if (children != nullptr) {
            XFree(children);
        }
    }
    return result;
}

/** One thing done to the dialog: a key (with or without Shift) or a click on a button. */
struct Action {
    KeySym key = NoSymbol;
    bool shift = false;
    // A value of -1 marks a key action; otherwise this is an index into the dialog's button
    // placements.
    int clickButton = -1;
};

Action key(KeySym symbol, bool shift = false) {
    return {symbol, shift, -1};
}

Action click(int button) {
    return {NoSymbol, false, button};
}

// Synthesises a single KeyPress. Shift is carried only in the state mask, and no separate Shift
// key event is sent.
void sendKey(Display* display, Window window, KeySym symbol, bool shift) {
    XEvent event{};
    event.xkey.type = KeyPress;
    event.xkey.display = display;
    event.xkey.window = window;
    event.xkey.root = DefaultRootWindow(display);
    event.xkey.same_screen = True;
    event.xkey.keycode = XKeysymToKeycode(display, symbol);
    event.xkey.state = shift ? ShiftMask : 0;
    XSendEvent(display, window, True, KeyPressMask, &event);
}

void sendClick(Display* display, Window window, int x, int y) {
    // A click is a press followed by a release of Button1 at the same window coordinates.
    for (int type : {ButtonPress, ButtonRelease}) {
        XEvent event{};
        event.xbutton.type = type;
        event.xbutton.display = display;
        event.xbutton.window = window;
        event.xbutton.root = DefaultRootWindow(display);
        event.xbutton.same_screen = True;
        event.xbutton.button = Button1;
        event.xbutton.x = x;
        event.xbutton.y = y;
        XSendEvent(display, window, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
    }
}

} // namespace

TEST(promptBackend, dialogWindowAnswersKeysAndClicks) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        GTEST_SKIP() << "no display";
    }
    // Other test programs share the display: their windows can vanish while the tree is searched.
    const auto previousHandler = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    // Where the buttons are: dialog units scale with the fixed font, as the dialog computes them.
    XFontStruct* font = XLoadQueryFont(display, "fixed");
    ASSERT_NE(font, nullptr);
    // Example: a glyph 6 pixels wide with ascent plus descent of 13 gives unitX 1.5 and unitY
    // 1.625.
    const double unitX = font->max_bounds.width / 4.0;
    const double unitY = (font->ascent + font->descent) / 8.0;
    XFreeFont(display, font);

    struct Case {
        const char* name;
        int choices;
        std::vector<Action> actions;
        int expected;
    };
    const std::vector<Case> cases = {
        {"digit picks its choice", 3, {key(XK_2)}, 2},
        {"return takes the first button", 3, {key(XK_Return)}, 0},
        {"tab moves the focus", 3, {key(XK_Tab), key(XK_Tab), key(XK_space)}, 2},
        {"shift tab wraps backwards", 3, {key(XK_Tab, true), key(XK_Return)}, 2},
        {"escape and digits past the choices do nothing", 3, {key(XK_Escape), key(XK_5), key(XK_1)}, 1},
        {"a click picks its button", 4, {click(3)}, 3},
        {"buttons past the tenth do nothing", 12, {click(11), key(XK_Right), key(XK_9)}, 9},
        {"no choices still gives one button", 0, {key(XK_Return)}, 0},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The process id and case number make each title unique, because findWindow matches by
        // title on a display that other programs share.
        const std::string title = "prompt test " + std::to_string(::getpid()) + " " + std::to_string(number++);
        std::vector<std::string> choices;
        for (int i = 0; i < c.choices; ++i) {
            choices.push_back("Choice " + std::to_string(i));
        }
        // windowPrompt blocks until it is answered, so it runs on its own thread while this thread
        // sends events. title and choices outlive it, because the answer is taken within the same
        // iteration.
        auto answer = std::async(std::launch::async, [&] {
            return platform::windowPrompt(title, "Line one\nLine two\r\n\ttabbed", choices);
        });

        Window window = 0;
        // Polls up to 1000 times at 10 ms intervals, about ten seconds in all.
        for (int attempt = 0; attempt < 1000 && window == 0; ++attempt) {
            window = findWindow(display, DefaultRootWindow(display), title);
            if (window == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (window == 0) {
            ADD_FAILURE() << "the dialog window never appeared";
            // Returning normally would destroy the future, and that destructor waits for the async
            // thread, which never ends. _Exit ends the process without running destructors.
            std::_Exit(1); // its thread would wait for an answer forever
        }
        const std::vector<platform::PromptButtonPlacement> buttons =
            platform::promptButtonPlacements(std::max(c.choices, 1));
        for (const Action& action : c.actions) {
            if (action.clickButton >= 0) {
                const platform::PromptButtonPlacement& button = buttons[size_t(action.clickButton)];
                // Clicks at the button's centre in dialog units, scaled to pixels. With width / 2
                // in integer division, a lone button {2, 336} gives 170 units, or 255 pixels at
                // unitX 1.5. The row is at 211 units times unitY.
                sendClick(display, window, int(std::lround((button.x + button.width / 2) * unitX)),
                          int(std::lround((205 + 6) * unitY)));
            } else {
                sendKey(display, window, action.key, action.shift);
            }
        }
        // Without the flush the sent events could stay in Xlib's buffer and never reach the
        // dialog.
        XFlush(display);
        // This has the same forever-waiting thread as above if no answer arrives.
        if (answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the dialog did not answer";
            std::_Exit(1);
        }
        EXPECT_EQ(answer.get(), c.expected);
    }
    XCloseDisplay(display);
    // The handler is restored only after the display is closed, so errors raised while closing are
    // still swallowed.
    XSetErrorHandler(previousHandler);
}
