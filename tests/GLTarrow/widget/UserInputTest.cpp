/*
 * Tests UserInput through a FakeWindow, one frame at a time: beginEvents, a processEvent for each
 * event, endEvents, and then the state is read. Key and mouse-button events decide the held keys,
 * the per-frame pressed and released lists and the direction axes. Stick values, controller
 * buttons and the cursor come from what the test sets on the FakeWindow, and the window's capture
 * and visibility calls show what the pure-delta mouse mode did to the system cursor. A failure
 * hook that throws turns the null-window assertion into an exception the test can catch.
 */
#include "../window/FakeWindow.h"

#include <GLTarrow/widget/UserInput.h>
#include <Tarrow/core/debugAssert.h>

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace Tarrow {
namespace {

using TarrowTest::FakeWindow;

TEvent keyEvent(TEventType type, int sym) {
    TEvent event;
    event.key.type = type;
    event.key.sym = sym;
    // state is 0 only for KEY_UP; KEY_DOWN and KEY_REPEAT both get 1.
    event.key.state = type == TEventType::KEY_UP ? 0 : 1;
    return event;
}

TEvent buttonEvent(TEventType type, int button) {
    TEvent event;
    event.button.type = type;
    // The button number is narrowed to uint8_t, so the 255 used below survives unchanged.
    event.button.button = uint8_t(button);
    return event;
}

class UserInputTest : public ::testing::Test {
protected:
    /** One frame with the given events. */
    void frame(std::initializer_list<TEvent> events) {
        input.beginEvents();
        for (const TEvent& event : events) {
            input.processEvent(event);
        }
        input.endEvents();
    }

    // 800 x 600, so the centre used by the pure-delta tests is (400, 300).
    FakeWindow window{800, 600};
    // Declared after window so the window exists when input is built from its address.
    UserInput input{&window};
};

TEST_F(UserInputTest, keyPressedAndReleasedInOneFrameIsInBothLists) {
    frame({keyEvent(TEventType::KEY_DOWN, 'w'), keyEvent(TEventType::KEY_UP, 'w')});
    EXPECT_TRUE(input.keyPressed('w'));
    EXPECT_TRUE(input.keyReleased('w'));
    // A press and a release in the same frame leave the key not held, yet both lists name it.
    EXPECT_FALSE(input.keyDown('w'));
    EXPECT_EQ(input.getY(), 0.0f);

    // The lists describe one frame only.
    frame({});
    EXPECT_EQ(input.pressedKeys().size(), 0);
    EXPECT_EQ(input.releasedKeys().size(), 0);
}

TEST_F(UserInputTest, directionKeysGiveXAndY) {
    frame({keyEvent(TEventType::KEY_DOWN, 'a')});
    EXPECT_EQ(input.getX(), -1.0f);
    frame({keyEvent(TEventType::KEY_DOWN, TKey::RIGHT)});
    // Left gives -1 and right +1, and holding both sums to 0.
    EXPECT_EQ(input.getX(), 0.0f);  // both held
    frame({keyEvent(TEventType::KEY_UP, 'a')});
    EXPECT_EQ(input.getX(), 1.0f);
    frame({keyEvent(TEventType::KEY_DOWN, TKey::UP), keyEvent(TEventType::KEY_REPEAT, 's')});
    // The KEY_REPEAT for 's' comes with no KEY_DOWN before it, so 's' is not held and Y is +1 from
    // UP alone.
    EXPECT_EQ(input.getY(), 1.0f);  // repeats are ignored
    EXPECT_FALSE(input.keyDown('s'));
}

TEST_F(UserInputTest, customMappingReplacesTheDefaults) {
    UserInput::KeyMapping mapping;
    mapping.set(TKey('j'), UserInput::LEFT);
    UserInput custom(&window);
    // Under this mapping 'j' drives LEFT, so X is -1, while 'a' is still tracked as a held key.
    custom.init(&window, &mapping);
    custom.beginEvents();
    custom.processEvent(keyEvent(TEventType::KEY_DOWN, 'a'));
    custom.processEvent(keyEvent(TEventType::KEY_DOWN, 'j'));
    custom.endEvents();
    EXPECT_EQ(custom.getX(), -1.0f);
    EXPECT_TRUE(custom.keyDown('a'));

    // A new mapping starts from no key held: a key held under the old one would never be released.
    custom.setKeyMapping(UserInput::KeyMapping());
    EXPECT_FALSE(custom.keyDown('a'));
    EXPECT_FALSE(custom.keyDown('j'));
}

TEST_F(UserInputTest, mouseButtonsAreKeysFrom324) {
    frame({buttonEvent(TEventType::MOUSE_BUTTON_DOWN, 2)});
    EXPECT_TRUE(input.keyDown(TKey::RIGHT_MOUSE));
    // Mouse button 2 becomes key code 326 (324 + 2).
    EXPECT_TRUE(input.keyPressed(326));
    frame({buttonEvent(TEventType::MOUSE_BUTTON_UP, 2)});
    EXPECT_FALSE(input.keyDown(TKey::RIGHT_MOUSE));
}

TEST_F(UserInputTest, codesOutsideTheTableAreIgnored) {
    // Key codes 400 and -1 are refused, and so are mouse buttons 20 and 255, which map to 344 and
    // 579 (324 + n); 344 is also the code of the KEY_UP, so none of these lands in a list.
    frame({keyEvent(TEventType::KEY_DOWN, 400), keyEvent(TEventType::KEY_DOWN, -1),
           keyEvent(TEventType::KEY_UP, 344), buttonEvent(TEventType::MOUSE_BUTTON_DOWN, 20),
           buttonEvent(TEventType::MOUSE_BUTTON_UP, 255)});
    EXPECT_EQ(input.pressedKeys().size(), 0);
    EXPECT_EQ(input.releasedKeys().size(), 0);
    EXPECT_FALSE(input.keyDown(400));
    EXPECT_FALSE(input.keyDown(-1));
    // The highest code is still in the table.
    frame({keyEvent(TEventType::KEY_DOWN, TKey::LAST)});
    EXPECT_TRUE(input.keyDown(TKey::LAST));
}

TEST(UserInputStickTest, deadZoneAndCurve) {
    const struct {
        double in;
        double out;
    } cases[] = {{0.0, 0.0}, {0.1, 0.0}, {-0.149, 0.0}, {0.15, 0.0225}, {0.5, 0.25}, {-0.5, -0.25}, {1.0, 1.0}, {-1.0, -1.0}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(UserInput::applyDeadZoneAndCurve(c.in), c.out) << c.in;
    }
}

TEST(UserInputStickTest, controllerAxesAndButtons) {
    FakeWindow window;
    window.joystickCount = 1;
    // Each stick and trigger value expected below is one of these readings passed through the dead
    // zone and curve: 0.5 gives 0.25, -0.1 gives 0 and 0.6 gives magnitude 0.36.
    window.axes = {0.5f, -0.1f, 0.6f, 1.0f, -0.5f, 0.0f};
    window.buttons = std::vector<bool>(20, false);
    window.buttons[0] = true;
    window.buttons[14] = true;  // the last of the fifteen buttons with key codes
    window.buttons[15] = true;  // beyond them
    window.buttons[16] = true;
    UserInput input(&window);

    input.beginEvents();
    input.endEvents();
    EXPECT_FLOAT_EQ(input.leftStick().x, 0.25f);
    EXPECT_FLOAT_EQ(input.leftStick().y, 0.0f);
    EXPECT_FLOAT_EQ(input.rightStick().x, -0.25f);
    EXPECT_FLOAT_EQ(input.rightStick().y, 1.0f);
    EXPECT_FLOAT_EQ(input.leftTrigger(), 0.36f);
    EXPECT_FLOAT_EQ(input.rightTrigger(), -0.36f);
    // With no direction key held, X and Y follow the left stick.
    EXPECT_FLOAT_EQ(input.getX(), 0.25f);
    EXPECT_FLOAT_EQ(input.getY(), 0.0f);
    EXPECT_TRUE(input.keyDown(TKey::CONTROLLER_A));
    EXPECT_TRUE(input.keyPressed(329));
    EXPECT_TRUE(input.keyDown(TKey::CONTROLLER_GUIDE));
    // Only two presses are listed, CONTROLLER_A (code 329) first and then CONTROLLER_GUIDE;
    // buttons 15 and 16 produce no keys.
    ASSERT_EQ(input.pressedKeys().size(), 2);
    EXPECT_EQ(input.pressedKeys()[1], TKey(TKey::CONTROLLER_GUIDE));

    // Held: not pressed again. Released: listed once.
    input.beginEvents();
    input.endEvents();
    EXPECT_EQ(input.pressedKeys().size(), 0);
    window.buttons[0] = false;
    input.beginEvents();
    input.endEvents();
    EXPECT_TRUE(input.keyReleased(TKey::CONTROLLER_A));
    EXPECT_FALSE(input.keyDown(TKey::CONTROLLER_A));

    // Keys win over the stick.
    input.beginEvents();
    input.processEvent(keyEvent(TEventType::KEY_DOWN, 'a'));
    input.endEvents();
    // 'a' gives -1 even though the left stick's X is 0.25.
    EXPECT_EQ(input.getX(), -1.0f);
}

TEST_F(UserInputTest, mouseMotionBetweenFrames) {
    // The first frame sets the baseline, so the next delta is (130 - 100, 90 - 100).
    window.cursor = Vector2(100, 100);
    frame({});
    window.cursor = Vector2(130, 90);
    frame({});
    EXPECT_EQ(input.mouseDXY(), Vector2(30, -10));
    EXPECT_EQ(input.mouseXY(), Vector2(130, 90));

    // A wild reading is dropped for the frame.
    window.cursor = Vector2(-200000, 5);
    frame({});
    EXPECT_EQ(input.mouseDXY(), Vector2(0, 0));
    EXPECT_EQ(input.mouseXY(), Vector2(130, 90));
}

TEST_F(UserInputTest, pureDeltaModeGrabsOnceAndRestoresTheCursor) {
    window.cursor = Vector2(100, 120);
    frame({});
    input.setPureDeltaMouse(true);
    // A second request for the same mode grabs nothing more, so each count stays at 1.
    input.setPureDeltaMouse(true);
    EXPECT_EQ(window.inputCaptureCount(), 1);
    EXPECT_EQ(window.mouseHideCount(), 1);
    // On entering the mode the cursor jumps to the window centre, while mouseXY keeps the position
    // from before the grab.
    EXPECT_EQ(window.cursor, Vector2(400, 300));
    EXPECT_EQ(input.mouseXY(), Vector2(100, 120));

    // Inside the middle of the window the cursor stays where it went.
    window.cursor = Vector2(410, 300);
    frame({});
    EXPECT_EQ(input.mouseDXY(), Vector2(10, 0));
    EXPECT_EQ(window.cursor, Vector2(410, 300));
    EXPECT_EQ(input.mouseXY(), Vector2(100, 120));

    // Past 1.5 times the centre it is put back.
    window.cursor = Vector2(610, 300);
    frame({});
    // 610 is past 600 (1.5 x 400), so the cursor is recentred; the delta is taken before that, 610
    // - 400 = 200.
    EXPECT_EQ(input.mouseDXY(), Vector2(200, 0));
    EXPECT_EQ(window.cursor, Vector2(400, 300));
    window.cursor = Vector2(395, 300);
    frame({});
    // This delta is measured from the recentred point: 395 - 400 = -5.
    EXPECT_EQ(input.mouseDXY(), Vector2(-5, 0));
    // Rows are measured against the centre's row (300): 460 is past 450, 160 inside 150.
    window.cursor = Vector2(395, 460);
    frame({});
    EXPECT_EQ(window.cursor, Vector2(400, 300));
    window.cursor = Vector2(400, 160);
    frame({});
    EXPECT_EQ(window.cursor, Vector2(400, 160));
    // 160 - 300 = -140, and the cursor is left where it was.
    EXPECT_EQ(input.mouseDXY(), Vector2(0, -140));

    input.setPureDeltaMouse(false);
    EXPECT_EQ(window.inputCaptureCount(), 0);
    EXPECT_EQ(window.mouseHideCount(), 0);
    // Leaving the mode puts the cursor back where it was before the grab.
    EXPECT_EQ(window.cursor, Vector2(100, 120));
    EXPECT_EQ(window.inputCaptureCalls, (std::vector<bool>{true, false}));
    EXPECT_EQ(window.mouseVisibleCalls, (std::vector<bool>{false, true}));
}

// The middle of an 800 x 600 window, where a captured cursor may wander, runs from half to one and
// a half times the centre on each axis, its borders included.
TEST_F(UserInputTest, pureDeltaModeRecentresOnlyPastTheBordersOfTheMiddle) {
    // On x, 200 and 600 (0.5 and 1.5 x 400) stay and 199 and 601 are recentred; on y, 150 and 450
    // stay and 149 and 451 are recentred.
    const struct {
        Vector2 cursor;
        bool recentred;
    } cases[] = {
        {{200, 300}, false}, {{199, 300}, true}, {{600, 300}, false}, {{601, 300}, true},
        {{400, 150}, false}, {{400, 149}, true}, {{400, 450}, false}, {{400, 451}, true},
    };
    frame({});
    input.setPureDeltaMouse(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cursor.x << ", " << c.cursor.y);
        // Each case starts from the centre, so the expected delta is the case's cursor minus (400,
        // 300).
        window.cursor = Vector2(400, 300);
        frame({});
        window.cursor = c.cursor;
        frame({});
        EXPECT_EQ(input.mouseDXY(), c.cursor - Vector2(400, 300));
        EXPECT_EQ(window.cursor, c.recentred ? Vector2(400, 300) : c.cursor);
    }
    input.setPureDeltaMouse(false);
}

TEST_F(UserInputTest, pureDeltaModeFollowsTheWindowFocus) {
    window.focus = false;
    frame({});
    input.setPureDeltaMouse(true);
    // Turning the mode on while unfocused still hides the cursor once.
    EXPECT_EQ(window.mouseHideCount(), 1);

    // Gaining focus does not grab a second time, so switching off shows the cursor again.
    window.focus = true;
    frame({});
    EXPECT_EQ(window.mouseHideCount(), 1);
    window.focus = false;
    frame({});
    // Losing focus gives the cursor back, and regaining it hides it again.
    EXPECT_EQ(window.mouseHideCount(), 0);
    window.focus = true;
    frame({});
    EXPECT_EQ(window.mouseHideCount(), 1);
    input.setPureDeltaMouse(false);
    EXPECT_EQ(window.mouseHideCount(), 0);
    EXPECT_EQ(window.inputCaptureCount(), 0);
}

// Throwing lets the assertion reach the test as a std::logic_error that carries its message.
bool throwFailure(const char*, const std::string& message, const char*, int, bool) {
    throw std::logic_error(message);
}

TEST(UserInputContractTest, aWindowIsRequired) {
    const AssertionHook previous = failureHook();
    setFailureHook(throwFailure);
    try {
        UserInput input(nullptr);
        // Reached only if the constructor returned without a failed assertion.
        ADD_FAILURE() << "no assertion";
    } catch (const std::logic_error& failure) {
        EXPECT_STREQ(failure.what(), "Window must not be NULL");
    }
    // The previous hook is put back so later tests are not affected by the throwing one.
    setFailureHook(previous);
}

} // namespace
} // namespace Tarrow
