// The console without drawing: activation and focus, printing, editing keys, history, completion,
// paste, key repeat on the test clock and the print hook.
#include "../window/FakeWindow.h"

#include <GLTarrow/draw/TConsole.h>
#include <GLTarrow/widget/WidgetManager.h>
#include <GLTarrow/window/TKey.h>
#include <Tarrow/core/consolePrint.h>

#include <TemporaryDirectory.h>
#include <TestClock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Tarrow {
namespace {

using TarrowTest::FakeWindow;
using TarrowTest::ScopedTestClock;
using TarrowTest::TemporaryDirectory;
using TarrowTest::TestClock;

class TConsoleTest : public ::testing::Test {
protected:
    // The previous print hook is saved before any console exists, because making a console
    // installs its own hook; the scoped clock makes `clock` the time the console reads, so tests
    // drive key repeat and blinking by advancing it.
    TConsoleTest() : m_previousHook(consolePrintHook()), m_scopedClock(clock) {
        // The fake window is made current before the manager is created on it, and stays current
        // for the whole test.
        OSWindow::setCurrent(&window);
        manager = WidgetManager::create(&window);
    }

    // Teardown runs in reverse: the manager drops its widgets while the window is still current,
    // then the hook saved at construction is put back so no console's hook outlives its test.
    ~TConsoleTest() override {
        manager->clear();
        OSWindow::setCurrent(nullptr);
        setConsolePrintHook(m_previousHook);
    }

    /** A console in the manager, focused and active, as the application sets it up. */
    std::shared_ptr<TConsole> makeConsole(TConsole::Settings settings = TConsole::Settings()) {
        // The fixture's flag overrides whatever the caller put in settings, so a test sets
        // completeFileNames before calling makeConsole.
        settings.completeFileNames = completeFileNames;
        // record is the command callback and the fixture itself its data, so every issued command
        // lands in commands.
        std::shared_ptr<TConsole> console = TConsole::create(nullptr, settings, &record, this);
        manager->add(console);
        // Switching off and then on brings the console open from the closed state whatever it
        // started in; the Escape test relies on it then holding the manager's focus.
        console->setActive(false);
        console->setActive(true);
        return console;
    }

    static void record(const String& command, void* data) {
        // data is the fixture pointer handed over in makeConsole; commands are appended in the
        // order they are issued.
        static_cast<TConsoleTest*>(data)->commands.push_back(command);
    }

    static TEvent keyDown(int32_t sym, int32_t mod = 0) {
        TEvent event;
        event.key.type = TEventType::KEY_DOWN;
        // A state of 1 marks the key as pressed; mod carries modifier bits such as KEYMOD_LCTRL.
        event.key.state = 1;
        event.key.sym = sym;
        event.key.mod = mod;
        return event;
    }

    static TEvent keyUp(int32_t sym) {
        TEvent event;
        event.key.type = TEventType::KEY_UP;
        event.key.sym = sym;
        return event;
    }

    // The byte goes through unsigned char so that bytes above 127 keep their value: '\xff' becomes
    // 255, not a sign-extended -1 cut down to 65535.
    static TEvent character(char c) {
        TEvent event;
        event.character.type = TEventType::CHAR_INPUT;
        event.character.unicode = uint16_t(static_cast<unsigned char>(c));
        return event;
    }

    /** Types the text as character events, through the manager as the application routes them. */
    void type(const std::string& text) {
        for (char c : text) {
            // Characters go through the manager, so they reach the console only while it holds the
            // focus.
            manager->onEvent(character(c));
        }
    }

    /** A press and release of an editing key. */
    void press(int32_t sym, int32_t mod = 0) {
        // Each key-down must be consumed; the streamed sym names the failing key. The release
        // follows so the key is not left held, which would make processKeyRepeat repeat it.
        EXPECT_TRUE(manager->onEvent(keyDown(sym, mod))) << sym;
        manager->onEvent(keyUp(sym));
    }

    std::vector<std::string> bufferLines(const TConsole& console) const {
        std::vector<std::string> lines;
        // Each buffered line's text is copied as stored, trailing newline included, so tests can
        // compare exact lines.
        for (int i = 0; i < console.buffer().size(); ++i) {
            lines.push_back(console.buffer()[i].text);
        }
        return lines;
    }

    TestClock clock;
    FakeWindow window;
    std::shared_ptr<WidgetManager> manager;
    // Filled by record in issue order; it stays empty when no command is issued.
    std::vector<std::string> commands;
    // Copied into the settings by makeConsole, so it must be set before the console is made.
    bool completeFileNames = false;

private:
    ConsolePrintHook m_previousHook;
    ScopedTestClock m_scopedClock;
};

TEST_F(TConsoleTest, printKeepsAtMostOneNewlinePerLineAtItsEnd) {
    struct Case {
        const char* text;
        std::vector<std::string> lines;
    };
    // A newline closes the piece before it, and every piece of a text that contains one ends up
    // with a newline ("one\ntwo" gives "one\n" and "two\n"); a text with no newline is kept as one
    // line without one.
    const Case cases[] = {
        {"one\ntwo", {"one\n", "two\n"}},
        {"word\n", {"word\n"}},
        {"word", {"word"}},
        {"a\n\nb\n", {"a\n", "\n", "b\n"}},
    };
    for (const Case& c : cases) {
        // A fresh console per case, outside the manager, so the buffers of different cases never
        // mix.
        const std::shared_ptr<TConsole> fresh = TConsole::create(nullptr);
        fresh->print(c.text, Color4(1, 0, 0, 1));
        EXPECT_EQ(bufferLines(*fresh), c.lines) << c.text;
        EXPECT_EQ(fresh->buffer()[0].color, Color4(1, 0, 0, 1));
    }
}

TEST_F(TConsoleTest, theBufferDropsItsOldestLineAtTheLimit) {
    const std::shared_ptr<TConsole> console = makeConsole();
    ASSERT_EQ(console->settings().scrollbackLimit, 2000);
    // Prints 2001 lines, 0 to 2000, against a limit of 2000: only "0\n" is dropped, so the buffer
    // runs from "1\n" to "2000\n".
    for (int i = 0; i <= 2000; ++i) {
        console->print(std::to_string(i) + "\n");
    }
    EXPECT_EQ(console->buffer().size(), 2000);
    EXPECT_EQ(console->buffer().front().text, "1\n");
    EXPECT_EQ(console->buffer().last().text, "2000\n");
}

TEST_F(TConsoleTest, pageUpStopsWhereTheOldestLineIsInView) {
    const std::shared_ptr<TConsole> console = makeConsole(); // 15 rows, 14 of them for the buffer
    for (int i = 0; i < 20; ++i) {
        console->print("line\n");
    }
    // Ten presses overshoot; the offset stops at 20 - 15 + 1 = 6 and goes no further, and Page
    // Down likewise stops at 0.
    for (int i = 0; i < 10; ++i) {
        press(TKey::PAGE_UP);
    }
    EXPECT_EQ(console->scrollOffset(), 20 - 15 + 1);
    for (int i = 0; i < 10; ++i) {
        press(TKey::PAGE_DOWN);
    }
    EXPECT_EQ(console->scrollOffset(), 0);

    // Scrolled up by one page, then a command is issued; the RETURN brings the offset back to 0.
    press(TKey::PAGE_UP);
    type("x");
    press(TKey::RETURN);
    EXPECT_EQ(console->scrollOffset(), 0) << "issuing a command shows the newest lines";
}

TEST_F(TConsoleTest, editingKeysMoveTheCursorAndChangeTheLine) {
    const std::shared_ptr<TConsole> console = makeConsole();
    type("helo");
    // "helo" leaves the cursor at 4; LEFT moves it to 3, and "l" is inserted there, giving "hello"
    // with the cursor at 4.
    press(TKey::LEFT);
    type("l");
    EXPECT_EQ(console->inputLine(), "hello");
    EXPECT_EQ(console->cursor(), 4);

    press(TKey::HOME);
    press(TKey::BACKSPACE); // nothing before the cursor
    // At 0 LEFT does nothing, and DELETE removes the "h" under the cursor.
    press(TKey::LEFT);
    press(TKey::DELETE);
    EXPECT_EQ(console->inputLine(), "ello");
    EXPECT_EQ(console->cursor(), 0);

    press(TKey::END);
    press(TKey::DELETE); // nothing after the cursor
    // At the end RIGHT does nothing, and BACKSPACE removes the "o" before the cursor, leaving 3.
    press(TKey::RIGHT);
    press(TKey::BACKSPACE);
    EXPECT_EQ(console->inputLine(), "ell");
    EXPECT_EQ(console->cursor(), 3);

    // Ctrl+K cuts from the cursor to the end onto the clipboard.
    press(TKey::LEFT);
    // Two LEFT presses put the cursor at 1, so Ctrl+K removes "ll" and puts it on the window's
    // clipboard.
    press(TKey::LEFT);
    EXPECT_TRUE(manager->onEvent(keyDown('k', KEYMOD_LCTRL)));
    EXPECT_EQ(console->inputLine(), "e");
    EXPECT_EQ(window.clipboard, "ll");

    // Letters and digits pressed as keys are kept from the application; function keys are not.
    EXPECT_TRUE(console->onEvent(keyDown('w')));
    EXPECT_TRUE(console->onEvent(keyDown('z')));
    EXPECT_FALSE(console->onEvent(keyDown('{'))) << "keys past 'z' reach the application";
    EXPECT_FALSE(console->onEvent(keyDown(TKey::LEFT_SHIFT)));
    EXPECT_FALSE(console->onEvent(character('z'))) << "characters are inserted but not consumed";
}

TEST_F(TConsoleTest, historyWalksIssuedCommandsAndStopsAtBothEnds) {
    const std::shared_ptr<TConsole> console = makeConsole();
    // Each command is typed and issued: record gets them in order, each is echoed into the buffer
    // without a newline, and the line is left empty.
    for (const char* command : {"one", "two", "three"}) {
        type(command);
        press(TKey::RETURN);
    }
    EXPECT_EQ(commands, (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(bufferLines(*console), (std::vector<std::string>{"one", "two", "three"})) << "echoed";
    EXPECT_EQ(console->inputLine(), "");

    // DOWN at the newest entry leaves the line empty; UP recalls "three" with the cursor after its
    // fifth character.
    press(TKey::DOWN);
    EXPECT_EQ(console->inputLine(), "") << "nothing newer than the newest";
    press(TKey::UP);
    EXPECT_EQ(console->inputLine(), "three");
    EXPECT_EQ(console->cursor(), 5);
    // Three more UP presses would go past "one", but the walk stops at the oldest entry.
    press(TKey::UP);
    press(TKey::UP);
    press(TKey::UP);
    EXPECT_EQ(console->inputLine(), "one");
    press(TKey::DOWN);
    EXPECT_EQ(console->inputLine(), "two");

    // Issuing a recalled command unchanged keeps the place in the history.
    press(TKey::RETURN);
    press(TKey::UP);
    EXPECT_EQ(console->inputLine(), "one");
    EXPECT_EQ(console->history().size(), 4);
    EXPECT_EQ(console->history().last(), "two");
}

TEST_F(TConsoleTest, tabCyclesThroughRememberedWordsAndBack) {
    TConsole::Settings settings;
    // "alpine" is offered after the words taken from printed text, but it does not count among
    // completionWords.
    settings.extraCompletionWords.append("alpine");
    const std::shared_ptr<TConsole> console = makeConsole(settings);
    // The quoted "alpaca x" yields "alpaca", and "x" and 'q' have one character each, so four
    // words remain: alpha, alphabet, beta, alpaca.
    console->print("alpha alphabet beta \"alpaca x\" 'q'\n");
    EXPECT_EQ(console->completionWords().size(), 4) << "words of one character are not remembered";

    type("go al;");
    // LEFT puts the cursor before ';', so the word being completed is "al" and the semicolon stays
    // after each candidate.
    press(TKey::LEFT);
    const std::vector<std::string> expected = {"go alpha;", "go alphabet;", "go alpaca;", "go alpine;", "go al;"};
    // Each Tab moves to the next candidate that starts with "al", in the order given; after the
    // last one it comes back to the typed "al".
    for (const std::string& line : expected) {
        press(TKey::TAB);
        EXPECT_EQ(console->inputLine(), line);
    }
    // Back on the typed word, the cursor sits at 5, after "al" and before ';'.
    EXPECT_EQ(console->cursor(), 5);

    press(TKey::TAB, KEYMOD_LSHIFT);
    EXPECT_EQ(console->inputLine(), "go alpine;") << "Shift+Tab from the typed word goes to the last candidate";

    // Any other key ends the cycle; Tab then completes the new word.
    press(TKey::END);
    // END ends the cycle, so "be" is completed on its own, to "beta".
    type(" be");
    press(TKey::TAB);
    EXPECT_EQ(console->inputLine(), "go alpine; beta");

    // Typing after a completion starts a new word: the old list must not write "be" back.
    type(" ");
    // After the space the word under the cursor is empty, and Tab leaves the line unchanged rather
    // than writing "be" back.
    press(TKey::TAB);
    EXPECT_EQ(console->inputLine(), "go alpine; beta ");
    type("zz");
    press(TKey::TAB);
    EXPECT_EQ(console->inputLine(), "go alpine; beta zz") << "nothing to offer: the line stays";
}

TEST_F(TConsoleTest, rememberedWordsDropTheOldestPastTheLimit) {
    TConsole::Settings settings;
    settings.completionWordLimit = 3;
    const std::shared_ptr<TConsole> console = makeConsole(settings);
    // Five words against a limit of 3: only "aa" is dropped, so the queue holds bb, cc, dd and ee.
    console->print("aa bb cc dd ee\n");
    ASSERT_EQ(console->completionWords().size(), 4) << "the queue holds one word over its limit";
    EXPECT_EQ(console->completionWords().front(), "bb");
    type("a");
    // Only "aa" started with "a", and it has been dropped, so Tab finds nothing.
    press(TKey::TAB);
    EXPECT_EQ(console->inputLine(), "a") << "a dropped word is no longer offered";
}

TEST_F(TConsoleTest, linesTheTokenizerCannotReadArePrintedAndIssued) {
    // A backtick, a control byte and byte 255 start no token; the words are just not remembered.
    setConsolePrintHook(nullptr);
    // The hook was cleared just before, so the hook consolePrint uses below is the one this
    // console installs.
    const std::shared_ptr<TConsole> console = makeConsole();
    // Each text stays one buffer line, exactly as printed and newline included, even though its
    // odd bytes start no token.
    for (const std::string& text : {std::string("say `hi`\n"), std::string("bell \x07\n"), std::string("y \xff\n")}) {
        EXPECT_NO_THROW(console->print(text)) << text;
        EXPECT_EQ(console->buffer().last().text, text);
    }
    // consolePrint goes through the installed hook and reaches this console.
    EXPECT_NO_THROW(consolePrint("quoted `x`\n"));
    EXPECT_EQ(console->buffer().last().text, "quoted `x`\n");

    // The backticks do not stop the command: it reaches the callback and the history unchanged.
    type("run `x`");
    press(TKey::RETURN);
    EXPECT_EQ(commands, std::vector<std::string>{"run `x`"});
    EXPECT_EQ(console->history().last(), "run `x`");
}

TEST_F(TConsoleTest, tabCompletesFileNamesInTheTypedDirectory) {
    TemporaryDirectory directory;
    // Two names in sub start with "re" and one does not, so exactly two candidates are expected.
    directory.write("sub/report.txt", "x");
    directory.write("sub/readme.md", "x");
    directory.write("sub/other.txt", "x");
    completeFileNames = true;
    TConsole::Settings settings;
    // Word completion is off, so only file names can be offered.
    settings.completeWords = false;
    const std::shared_ptr<TConsole> console = makeConsole(settings);

    const std::string path = directory.path() + "/sub/re";
    type("load " + path);
    press(TKey::TAB);
    const std::string first = console->inputLine();
    press(TKey::TAB);
    const std::string second = console->inputLine();
    std::vector<std::string> offered = {first, second};
    // The order of the two candidates is not fixed, so they are sorted before the comparison.
    std::sort(offered.begin(), offered.end());
    EXPECT_EQ(offered, (std::vector<std::string>{"load " + directory.path() + "/sub/readme.md",
                                                 "load " + directory.path() + "/sub/report.txt"}));
    // A third Tab comes back to the path as typed.
    press(TKey::TAB);
    EXPECT_EQ(console->inputLine(), "load " + path);
}

TEST_F(TConsoleTest, escapeAndTildeSwitchTheConsoleAndLosingFocusClosesIt) {
    const std::shared_ptr<TConsole> console = makeConsole();
    EXPECT_EQ(manager->focusedWidget(), console);
    // A point a million units from the origin lies inside the bounds, which is how the test checks
    // that the open console covers the whole window.
    EXPECT_TRUE(console->bounds().contains(Vector2(1.0e6f, -1.0e6f))) << "an open console takes the whole window";

    type("~");
    EXPECT_EQ(console->inputLine(), "~") << "typed while open, the tilde is text";
    // Escape is consumed; it closes the console and the manager loses its focused widget.
    EXPECT_TRUE(manager->onEvent(keyDown(TKey::ESCAPE)));
    EXPECT_FALSE(console->active());
    EXPECT_EQ(manager->focusedWidget(), nullptr);

    EXPECT_FALSE(console->onEvent(keyDown(TKey::RETURN))) << "a closed console passes keys on";
    EXPECT_FALSE(console->onEvent(character('a')));
    // onPose appends what should be drawn; a closed console adds nothing to either list.
    Array<std::shared_ptr<Surface>> posed;
    Array<std::shared_ptr<Surface2D>> posed2D;
    console->onPose(posed, posed2D);
    EXPECT_TRUE(posed2D.empty()) << "a closed console is not drawn";

    // Sent straight to the closed console, a tilde character is consumed and opens it, and the
    // focus comes back.
    EXPECT_TRUE(console->onEvent(character('~')));
    EXPECT_TRUE(console->active());
    EXPECT_EQ(manager->focusedWidget(), console);
    console->onPose(posed, posed2D);
    // The same lists are reused: the open console adds itself as the one 2-D surface.
    ASSERT_EQ(posed2D.size(), 1);
    EXPECT_EQ(posed2D[0], console);

    manager->setFocusedWidget(nullptr);
    // The focus is taken away first; onUserInput then finds the console without focus and closes
    // it.
    console->onUserInput(nullptr);
    EXPECT_FALSE(console->active());
}

TEST_F(TConsoleTest, pasteInsertsTextAndNeverIssuesIt) {
    const std::shared_ptr<TConsole> console = makeConsole();
    struct Case {
        TEvent key;
        const char* clipboard;
        const char* line;
    };
    // Each clipboard text is pasted between the brackets: CRLF and LF inside become one space
    // each, newline runs at either end are dropped, and an empty clipboard inserts nothing.
    // Ctrl+V, right Ctrl+Y and right Shift+Insert all paste.
    const Case cases[] = {
        {keyDown('v', KEYMOD_LCTRL), "first\r\nsecond", "[first second]"},
        {keyDown('y', KEYMOD_RCTRL), "rm -rf\n", "[rm -rf]"},
        {keyDown(TKey::INSERT, KEYMOD_RSHIFT), "\r\n\r\nx\n\n", "[x]"},
        {keyDown('v', KEYMOD_LCTRL), "", "[]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clipboard);
        type("[]");
        // LEFT puts the cursor between "[" and "]", so the paste lands inside them.
        press(TKey::LEFT);
        window.clipboard = c.clipboard;
        EXPECT_TRUE(manager->onEvent(c.key));
        EXPECT_EQ(console->inputLine(), c.line);
        EXPECT_TRUE(commands.empty()) << "pasting ran a command";
        EXPECT_TRUE(console->history().empty());
        // The line is cleared key by key, so the next case starts empty without issuing anything;
        // the history therefore stays empty.
        press(TKey::HOME);
        while (!console->inputLine().empty()) {
            press(TKey::DELETE);
        }
    }

    // A pasted command runs only when RETURN is pressed after it.
    window.clipboard = "echo hi";
    manager->onEvent(keyDown('v', KEYMOD_LCTRL));
    press(TKey::RETURN);
    EXPECT_EQ(commands, std::vector<std::string>{"echo hi"});
}

TEST_F(TConsoleTest, aHeldEditingKeyRepeatsAfterTheDelayAtTheRepeatRate) {
    const std::shared_ptr<TConsole> console = makeConsole();
    type("abcdefghij");
    // Ten characters typed; each deletion shortens the line by one, so the length counts the
    // repeats.
    const auto length = [&] { return int(console->inputLine().size()); };

    EXPECT_TRUE(manager->onEvent(keyDown(TKey::BACKSPACE)));
    EXPECT_EQ(length(), 9) << "one at once";
    EXPECT_TRUE(console->cursorVisible()) << "steady while a key is held";

    // After 0.2 s nothing happens, since the delay is not over; at 0.26 s one repeat takes the
    // line from 9 to 8.
    clock.advance(0.2);
    console->processKeyRepeat();
    EXPECT_EQ(length(), 9) << "nothing before the delay of 0.25 s";
    clock.advance(0.06);
    console->processKeyRepeat();
    EXPECT_EQ(length(), 8);
    // A second call at the same moment adds no repeat: the rate allows one every 1/18 s.
    console->processKeyRepeat();
    EXPECT_EQ(length(), 8) << "at most 18 repeats a second";
    // Three frames, each a little over 1/18 s, give one repeat apiece: from 8 down to 5.
    for (int frame = 0; frame < 3; ++frame) {
        clock.advance(1.0 / 18.0 + 0.001);
        console->processKeyRepeat();
    }
    EXPECT_EQ(length(), 5);

    // Releasing another key is not consumed, and the backspace goes on repeating, down to 4.
    EXPECT_FALSE(manager->onEvent(keyUp(TKey::LEFT))) << "only the held key's release stops it";
    clock.advance(1.0 / 18.0 + 0.001);
    console->processKeyRepeat();
    EXPECT_EQ(length(), 4);

    // The release of the held key is consumed and stops the repeat, even a full second later.
    EXPECT_TRUE(manager->onEvent(keyUp(TKey::BACKSPACE)));
    clock.advance(1.0);
    console->processKeyRepeat();
    EXPECT_EQ(length(), 4) << "released";

    // Tab completes once per press, however long it is held.
    console->print("abcde_word\n");
    // The line is "abcd" here. END and TAB are pressed but never released, so both count as held
    // while the clock moves on.
    press(TKey::HOME);
    manager->onEvent(keyDown(TKey::END));
    manager->onEvent(keyDown(TKey::TAB));
    const std::string completed = console->inputLine();
    clock.advance(1.0);
    console->processKeyRepeat();
    EXPECT_EQ(console->inputLine(), completed);
}

TEST_F(TConsoleTest, theCursorBlinksOnceTheKeysRest) {
    const std::shared_ptr<TConsole> console = makeConsole();
    press(TKey::HOME);
    // The press resets the blink; 0.35 s later the cursor is still shown.
    clock.advance(0.25 + 0.1);
    EXPECT_TRUE(console->cursorVisible()) << "steady just after typing";
    std::vector<bool> seen;
    // Twelve samples 1/6 s apart cover two seconds; only seeing both states is checked, not the
    // blink rate.
    for (int i = 0; i < 12; ++i) {
        clock.advance(1.0 / 6.0);
        seen.push_back(console->cursorVisible());
    }
    EXPECT_NE(std::count(seen.begin(), seen.end(), true), 0);
    EXPECT_NE(std::count(seen.begin(), seen.end(), false), 0);
}

TEST_F(TConsoleTest, thePrintHookReachesTheNewestLiveConsole) {
    setConsolePrintHook(nullptr);
    // The hook was cleared first, so the hook found afterwards can only be the one the console
    // installed.
    const std::shared_ptr<TConsole> older = makeConsole();
    ASSERT_EQ(consolePrintHook(), &TConsole::consolePrintHook);
    // A console made outside the manager still becomes the hook's target, ahead of the older one.
    std::shared_ptr<TConsole> newer = TConsole::create(nullptr);

    consolePrintHook()("hello\n");
    EXPECT_TRUE(older->buffer().empty());
    ASSERT_EQ(newer->buffer().size(), 1);
    // Text from the hook takes the console's outputTextColor.
    EXPECT_EQ(newer->buffer()[0].color, newer->settings().outputTextColor);

    newer.reset();
    // Once the newer console is destroyed, printing reaches no console at all: the older one is
    // not used in its place.
    consolePrintHook()("nobody\n"); // the target is gone: nothing happens
    EXPECT_TRUE(older->buffer().empty());
}

} // namespace
} // namespace Tarrow
