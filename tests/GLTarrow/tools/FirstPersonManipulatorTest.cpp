#include "../window/FakeWindow.h"

#include <GLTarrow/tools/FirstPersonManipulator.h>
#include <GLTarrow/widget/UserInput.h>

#include <cmath>
#include <initializer_list>
#include <vector>

#include <InputEvents.h>
#include <VectorExpectations.h>
#include <gtest/gtest.h>

namespace Tarrow {
namespace {

using TarrowTest::FakeWindow;

constexpr float PI = 3.14159265f;

using TarrowTest::keyEvent;

TEvent buttonEvent(TEventType type, int button) {
    TEvent event;
    event.button.type = type;
    event.button.button = uint8_t(button);
    return event;
}

TEvent down(int key) { return keyEvent(TEventType::KEY_DOWN, key); }
TEvent up(int key) { return keyEvent(TEventType::KEY_UP, key); }

using TarrowTest::expectNear;

Vector3 lookDirection(const CoordinateFrame& frame) { return -frame.rotation.column(2); }

class FirstPersonManipulatorTest : public ::testing::Test {
protected:
    /** One frame of input with the given events, as the application feeds it. */
    void frame(std::initializer_list<TEvent> events = {}) {
        input.beginEvents();
        for (const TEvent& event : events) {
            input.processEvent(event);
        }
        input.endEvents();
    }

    /** A step of `seconds` of real time; the simulation steps must not matter. */
    void step(double seconds = 0.5) { manipulator->onSimulation(seconds, 0.0, 0.0); }

    /**
     One frame of `seconds` as the application runs it: each event to the manipulator first and to
     the input unless consumed (a release reaches it either way), the end of the events, the step.
    */
    void appFrame(std::initializer_list<TEvent> events, double seconds) {
        input.beginEvents();
        for (const TEvent& event : events) {
            if (!manipulator->onEvent(event) || event.type == TEventType::MOUSE_BUTTON_UP) {
                input.processEvent(event);
            }
        }
        input.endEvents();
        step(seconds);
    }

    FakeWindow window{1280, 720};
    UserInput input{&window};
    std::shared_ptr<FirstPersonManipulator> manipulator = FirstPersonManipulator::create(&input);
};

TEST_F(FirstPersonManipulatorTest, startsInactiveAtTheOriginLookingDownNegativeZ) {
    EXPECT_FALSE(manipulator->active());
    EXPECT_EQ(manipulator->mouseMode(), FirstPersonManipulator::MOUSE_LOOK);
    const CoordinateFrame start = manipulator->frame();
    expectNear(start.translation, Vector3(0, 0, 0));
    expectNear(lookDirection(start), Vector3(0, 0, -1));
    expectNear(start.rotation.column(0), Vector3(1, 0, 0));

    // Inactive: held keys do nothing.
    frame({down('w'), down('e')});
    step();
    expectNear(manipulator->eyePosition(), Vector3(0, 0, 0));
    EXPECT_EQ(manipulator->yaw(), 0.0f);
}

TEST_F(FirstPersonManipulatorTest, lookAtGivesYawAndPitchAndTheFrameLooksThere) {
    struct Case {
        Vector3 target;
        float yaw;
        float pitch;
    };
    const Case cases[] = {
        {{0, 0, -5}, 0.0f, 0.0f},
        {{3, 0, 0}, PI / 2, 0.0f},         // yaw grows to the right
        {{-3, 0, 0}, -PI / 2, 0.0f},
        {{0, 0, 5}, PI, 0.0f},
        {{0, -2, -2}, 0.0f, PI / 4},       // positive pitch looks down
        {{0, 7, 0}, NAN, -PI / 2},         // straight up: any yaw, and not clamped here
        {{0, -7, 0}, NAN, PI / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "target " << c.target.x << ", " << c.target.y << ", " << c.target.z);
        manipulator->setEyePosition(Vector3(0, 0, 0));
        manipulator->lookAt(c.target);
        if (!std::isnan(c.yaw)) {
            EXPECT_NEAR(manipulator->yaw(), c.yaw, 1e-6f);
        }
        EXPECT_NEAR(manipulator->pitch(), c.pitch, 1e-6f);
        expectNear(lookDirection(manipulator->frame()), c.target.direction());
        expectNear(manipulator->eyePosition(), Vector3(0, 0, 0));
    }

    // Looking at a point from elsewhere measures from the eye.
    manipulator->setEyePosition(Vector3(0, 0, 4));
    manipulator->lookAt(Vector3(0, 0, 0));
    expectNear(lookDirection(manipulator->frame()), Vector3(0, 0, -1));
}

TEST_F(FirstPersonManipulatorTest, theNextActiveStepClampsAVerticalPitch) {
    manipulator->setActive(true);
    manipulator->lookAt(Vector3(0, 10, 0));
    step();
    EXPECT_EQ(manipulator->pitch(), -FirstPersonManipulator::MAX_PITCH);
    manipulator->lookAt(Vector3(0, -10, 0));
    step();
    EXPECT_EQ(manipulator->pitch(), FirstPersonManipulator::MAX_PITCH);
    EXPECT_NEAR(FirstPersonManipulator::MAX_PITCH, PI / 2 - 0.001f, 1e-6f);
}

TEST_F(FirstPersonManipulatorTest, setFrameKeepsPositionAndLookAndDropsRoll) {
    const Vector3 look = Vector3(1, -0.5f, -2).direction();
    CoordinateFrame source(Matrix3::fromEulerAnglesZYX(0.0f, 0.0f, 0.0f), Vector3(1, 2, 3));
    source.lookAt(source.translation + look);
    // Roll the source about its own look axis.
    source.rotation = Matrix3::fromAxisAngle(look, 0.7f) * source.rotation;
    manipulator->setFrame(source);

    const CoordinateFrame result = manipulator->frame();
    expectNear(result.translation, Vector3(1, 2, 3));
    expectNear(lookDirection(result), look);
    // No roll: the right axis stays horizontal.
    EXPECT_NEAR(result.rotation.column(0).y, 0.0f, 1e-6f);
}

TEST_F(FirstPersonManipulatorTest, keysMoveAlongTheViewAtTheMoveRate) {
    struct Case {
        std::vector<int> keys;
        Vector3 motionPerSecond;
    };
    const float diagonal = 10.0f / std::sqrt(2.0f);
    const Case cases[] = {
        {{'w'}, {0, 0, -10}},
        {{'s'}, {0, 0, 10}},
        {{'d'}, {10, 0, 0}},
        {{'w', 'd'}, {diagonal, 0, -diagonal}},  // diagonals are not faster
        {{'z'}, {0, 10, 0}},
        {{'c'}, {0, -10, 0}},
        {{'z', 'c'}, {0, 0, 0}},
        {{'w', TKey::LEFT_SHIFT}, {0, 0, -1}},
        {{'a', TKey::RIGHT_SHIFT}, {-1, 0, 0}},
    };
    manipulator->setActive(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "first key " << c.keys[0] << ", " << c.keys.size() << " keys");
        manipulator->setEyePosition(Vector3(0, 0, 0));
        input.beginEvents();
        for (int key : c.keys) {
            input.processEvent(down(key));
        }
        input.endEvents();
        step(0.5);
        expectNear(manipulator->eyePosition(), c.motionPerSecond * 0.5f, 1e-5f);
        input.beginEvents();
        for (int key : c.keys) {
            input.processEvent(up(key));
        }
        input.endEvents();
    }
}

TEST_F(FirstPersonManipulatorTest, forwardFollowsThePitchAndTheRateIsSettable) {
    manipulator->setActive(true);
    manipulator->setMoveRate(4.0f);
    manipulator->lookAt(Vector3(0, -1, -1));
    frame({down('w')});
    step(1.0);
    const float component = 4.0f / std::sqrt(2.0f);
    expectNear(manipulator->eyePosition(), Vector3(0, -component, -component));
}

TEST_F(FirstPersonManipulatorTest, turnKeysTurnFourRadiansPerSecondWhateverShift) {
    manipulator->setActive(true);
    frame({down('e')});
    step(0.25);
    EXPECT_NEAR(manipulator->yaw(), 1.0f, 1e-6f);
    frame({down(TKey::LEFT_SHIFT)});
    step(0.25);
    EXPECT_NEAR(manipulator->yaw(), 2.0f, 1e-6f);
    frame({down('q')});
    step(0.25);
    EXPECT_NEAR(manipulator->yaw(), 2.0f, 1e-6f);  // both held: no turn
    frame({up('e')});
    step(0.25);
    EXPECT_NEAR(manipulator->yaw(), 1.0f, 1e-6f);
    // The yaw is never wrapped.
    step(1.0);
    EXPECT_NEAR(manipulator->yaw(), -3.0f, 1e-5f);
    step(1.0);
    EXPECT_NEAR(manipulator->yaw(), -7.0f, 1e-5f);
}

TEST_F(FirstPersonManipulatorTest, mouseLookCapturesTheCursorAndTurnsByTheMotion) {
    frame();
    manipulator->setActive(true);
    EXPECT_TRUE(input.pureDeltaMouse());

    // The cursor is re-centred on capture; motion is measured from there. Not scaled by the step.
    window.cursor = Vector2(640 + 30, 360 - 10);
    frame();
    step(0.5);
    EXPECT_NEAR(manipulator->yaw(), 20.0f * 30 / 2000, 1e-6f);
    EXPECT_NEAR(manipulator->pitch(), -20.0f * 10 / 2000, 1e-6f);

    manipulator->setActive(false);
    EXPECT_FALSE(input.pureDeltaMouse());
    EXPECT_EQ(window.inputCaptureCount(), 0);
}

TEST_F(FirstPersonManipulatorTest, screenEdgesTurnWithinTheirMargins) {
    struct Case {
        Vector2 cursor;
        float yawRate;    // radians per second
        float pitchRate;
    };
    // 1280 x 720: margins of 160 and 120 pixels; full rate 0.2 * 20 = 4 radians per second.
    const Case cases[] = {
        {{0, 360}, -4.0f, 0.0f},
        {{80, 360}, -1.0f, 0.0f},
        {{160, 360}, 0.0f, 0.0f},
        {{640, 360}, 0.0f, 0.0f},
        {{1120, 360}, 0.0f, 0.0f},
        {{1280, 360}, 4.0f, 0.0f},
        {{640, 0}, 0.0f, -2.4f},
        {{640, 720}, 0.0f, 2.4f},
        {{640, 660}, 0.0f, 0.6f},
        {{640, 60}, 0.0f, -0.6f},
        {{0, 0}, -4.0f, -2.4f},
    };
    manipulator->setMouseMode(FirstPersonManipulator::MOUSE_TURN_AT_EDGES);
    manipulator->setActive(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "cursor " << c.cursor.x << ", " << c.cursor.y);
        manipulator->lookAt(Vector3(0, 0, -1));
        window.cursor = c.cursor;
        frame();
        step(0.1);
        EXPECT_NEAR(manipulator->yaw(), c.yawRate * 0.1f, 1e-5f);
        EXPECT_NEAR(manipulator->pitch(), c.pitchRate * 0.1f, 1e-5f);
    }
    EXPECT_FALSE(input.pureDeltaMouse());
}

TEST_F(FirstPersonManipulatorTest, controllerLooksAndMovesWithEnoughAxesAndButtons) {
    window.joystickCount = 1;
    window.axes = {0, 0, 0, 0.05f, 1.0f};  // axis 4 yaw at full deflection; axis 3 inside the dead zone
    window.buttons = std::vector<bool>(9, false);
    window.buttons[0] = true;  // ascend
    manipulator->setActive(true);
    frame();
    step(0.5);
    EXPECT_NEAR(manipulator->yaw(), 0.5f * 20 * 0.25f, 1e-5f);
    EXPECT_EQ(manipulator->pitch(), 0.0f);
    expectNear(manipulator->eyePosition(), Vector3(0, 5, 0));

    // Half deflection: ((0.55 - 0.1) / 0.9)^4 of the full rate, negative.
    manipulator->setEyePosition(Vector3(0, 0, 0));
    manipulator->lookAt(Vector3(0, 0, -1));
    window.axes = {0, 0, 0, -0.55f, 0};
    window.buttons[0] = false;
    window.buttons[4] = true;  // slow: no effect on turning
    step(1.0);
    EXPECT_NEAR(manipulator->pitch(), -0.0625f * 20 * 0.25f, 1e-5f);

    // The slow button (4) slows moving, here the ascent of button 0.
    manipulator->setEyePosition(Vector3(0, 0, 0));
    manipulator->lookAt(Vector3(0, 0, -1));
    window.axes = {0, 0, 0, 0, 0};
    window.buttons[0] = true;
    step(1.0);
    expectNear(manipulator->eyePosition(), Vector3(0, 1, 0));
    manipulator->setEyePosition(Vector3(0, 0, 0));

    // Too few buttons: the controller is ignored.
    manipulator->lookAt(Vector3(0, 0, -1));
    window.axes = {0, 0, 0, 1, 1};
    window.buttons = std::vector<bool>(8, true);
    step(1.0);
    EXPECT_EQ(manipulator->yaw(), 0.0f);
    EXPECT_EQ(manipulator->pitch(), 0.0f);
}

TEST(FirstPersonManipulatorStickTest, aStickPartlyDeflectedMovesAtTheFullRate) {
    // The stick only steers: 0.6 of its travel (0.36 after the response curve) strafes at the move rate.
    FakeWindow window{1280, 720};
    window.joystickCount = 1;
    window.axes = {0.6f, 0, 0, 0, 0};
    window.buttons = std::vector<bool>(9, false);
    UserInput input{&window};
    const std::shared_ptr<FirstPersonManipulator> manipulator = FirstPersonManipulator::create(&input);
    manipulator->setActive(true);
    input.beginEvents();
    input.endEvents();
    ASSERT_NEAR(input.getX(), 0.36f, 1e-6f);
    manipulator->onSimulation(0.5, 0.0, 0.0);
    expectNear(manipulator->eyePosition(), Vector3(5, 0, 0), 1e-5f);
}

TEST_F(FirstPersonManipulatorTest, changingTheMouseModeReleasesAndCapturesUnderEachMode) {
    frame();
    manipulator->setMouseMode(FirstPersonManipulator::MOUSE_TURN_AT_EDGES);
    EXPECT_EQ(window.inputCaptureCount(), 0);  // inactive: only the mode changes
    manipulator->setActive(true);
    EXPECT_EQ(window.inputCaptureCount(), 1);
    EXPECT_FALSE(input.pureDeltaMouse());

    manipulator->setMouseMode(FirstPersonManipulator::MOUSE_LOOK);
    EXPECT_TRUE(input.pureDeltaMouse());
    EXPECT_EQ(window.inputCaptureCount(), 1);  // the edge capture given back, the pure-delta one taken

    manipulator->setMouseMode(FirstPersonManipulator::MOUSE_KEYS_ONLY);
    EXPECT_FALSE(input.pureDeltaMouse());
    EXPECT_EQ(window.inputCaptureCount(), 1);

    manipulator->setActive(true);  // unchanged: no second capture
    EXPECT_EQ(window.inputCaptureCount(), 1);
    manipulator->setActive(false);
    EXPECT_EQ(window.inputCaptureCount(), 0);

    // Activated in a mode with a visible cursor, it frees a cursor left captured for mouse look.
    input.setPureDeltaMouse(true);
    manipulator->setActive(true);
    EXPECT_FALSE(input.pureDeltaMouse());
    EXPECT_EQ(window.inputCaptureCount(), 1);
    manipulator->setActive(false);
}

// The capture count is the window's, shared with every other user: whatever the order in which the
// manipulator is activated, deactivated and given its input, it raises the count at most once and
// lowers it only where it raised it.
TEST_F(FirstPersonManipulatorTest, theCaptureCountStaysBalancedWhateverTheOrder) {
    const auto confinedWithoutInput = [] {
        const std::shared_ptr<FirstPersonManipulator> m = FirstPersonManipulator::create(nullptr);
        m->setMouseMode(FirstPersonManipulator::MOUSE_TURN_AT_EDGES);
        m->setActive(true);
        return m;
    };

    // Activated without an input, given one, deactivated.
    std::shared_ptr<FirstPersonManipulator> late = confinedWithoutInput();
    EXPECT_EQ(window.inputCaptureCount(), 0);
    late->onUserInput(&input);
    EXPECT_EQ(window.inputCaptureCount(), 1) << "the capture the mode asks for, taken once the window is known";
    late->onUserInput(&input);
    EXPECT_EQ(window.inputCaptureCount(), 1) << "the input is handed over every frame";
    late->setActive(false);
    EXPECT_EQ(window.inputCaptureCount(), 0);

    // Deactivated before it ever had an input, given one afterwards.
    late = confinedWithoutInput();
    late->setActive(false);
    late->onUserInput(&input);
    EXPECT_EQ(window.inputCaptureCount(), 0);
    late->setActive(true);
    late->setActive(false);
    EXPECT_EQ(window.inputCaptureCount(), 0);

    // An input taken away while captured gives the capture back where it was taken.
    manipulator->setMouseMode(FirstPersonManipulator::MOUSE_KEYS_ONLY);
    manipulator->setActive(true);
    EXPECT_EQ(window.inputCaptureCount(), 1);
    manipulator->onUserInput(nullptr);
    EXPECT_EQ(window.inputCaptureCount(), 0);
    manipulator->setActive(false);
    EXPECT_EQ(window.inputCaptureCount(), 0);
    manipulator->onUserInput(&input);
    EXPECT_EQ(window.inputCaptureCount(), 0) << "inactive: nothing to capture";
}

TEST_F(FirstPersonManipulatorTest, lookButtonsInLookWhileHeld) {
    const TEventType DOWN = TEventType::MOUSE_BUTTON_DOWN;
    const TEventType UP = TEventType::MOUSE_BUTTON_UP;
    frame();
    manipulator->setMouseMode(FirstPersonManipulator::MOUSE_LOOK_WHILE_HELD);

    // Inactive: nothing is consumed.
    EXPECT_FALSE(manipulator->onEvent(buttonEvent(DOWN, 2)));
    manipulator->setActive(true);
    EXPECT_FALSE(input.pureDeltaMouse());

    EXPECT_TRUE(manipulator->onEvent(buttonEvent(DOWN, 2)));
    EXPECT_TRUE(manipulator->lookHeld());
    step();
    EXPECT_TRUE(input.pureDeltaMouse());  // the capture follows at the next step
    EXPECT_TRUE(manipulator->onEvent(buttonEvent(UP, 2)));
    EXPECT_FALSE(manipulator->lookHeld());
    step();
    EXPECT_FALSE(input.pureDeltaMouse());

    EXPECT_FALSE(manipulator->onEvent(buttonEvent(DOWN, 0)));  // left without Ctrl
    EXPECT_FALSE(manipulator->onEvent(buttonEvent(DOWN, 1)));  // middle
    EXPECT_FALSE(manipulator->onEvent(keyEvent(TEventType::KEY_DOWN, 'w')));
    EXPECT_FALSE(manipulator->lookHeld());

    frame({down(TKey::LEFT_CTRL)});
    EXPECT_TRUE(manipulator->onEvent(buttonEvent(DOWN, 0)));
    EXPECT_TRUE(manipulator->lookHeld());
    EXPECT_FALSE(manipulator->onEvent(buttonEvent(UP, 0)));  // the release ends it, not consumed
    EXPECT_FALSE(manipulator->lookHeld());

    // With the right button still down, the left release keeps looking and is consumed.
    frame({buttonEvent(DOWN, 2)});
    EXPECT_TRUE(manipulator->onEvent(buttonEvent(DOWN, 0)));
    EXPECT_TRUE(manipulator->onEvent(buttonEvent(UP, 0)));
    EXPECT_TRUE(manipulator->lookHeld());

    // Without a user input Ctrl cannot be read: a left press is not taken, a right one is.
    const std::shared_ptr<FirstPersonManipulator> blind = FirstPersonManipulator::create(nullptr);
    blind->setMouseMode(FirstPersonManipulator::MOUSE_LOOK_WHILE_HELD);
    blind->setActive(true);
    EXPECT_FALSE(blind->onEvent(buttonEvent(DOWN, 0)));
    EXPECT_FALSE(blind->lookHeld());
    EXPECT_TRUE(blind->onEvent(buttonEvent(DOWN, 2)));

    // Mouse motion turns only while held.
    step();
    window.cursor = Vector2(640 + 100, 360);
    frame();
    step();
    EXPECT_NEAR(manipulator->yaw(), 1.0f, 1e-6f);
}

// A level right-button drag turns the yaw by the pixels dragged and leaves the pitch alone, however
// long the frames and whether the window has the focus: a click into a window is what gives it the
// focus, and a window without it does not move the cursor to the centre. The drag starts 40 pixels
// left of and below the centre of the 1280 x 720 window and crosses the right border of its middle.
// In a slow frame the mouse moves on before the frame handles the press: that way counts too, and
// the way the cursor went before the press does not.
TEST_F(FirstPersonManipulatorTest, aLevelDragTurnsOnlyTheYawWhateverTheFramesAndTheFocus) {
    const struct {
        const char* what;
        double seconds;
        bool focusAtPress;
        bool focusWhileDragging;
        float draggedBeforeTheFrame;
    } cases[] = {
        {"fast frames", 1.0 / 60.0, true, true, 0},
        {"slow frames", 0.7, true, true, 0},
        {"slow frames, dragging before the frame handles the press", 0.7, true, true, 50},
        {"fast frames, focus after the press", 1.0 / 60.0, false, true, 0},
        {"slow frames, focus after the press", 0.7, false, true, 70},
        {"slow frames, focus lost while dragging", 0.7, true, false, 0},
        {"slow frames, no focus", 0.7, false, false, 30},
    };
    TEvent press = buttonEvent(TEventType::MOUSE_BUTTON_DOWN, 2);
    press.button.x = 600;
    press.button.y = 400;
    const TEvent release = buttonEvent(TEventType::MOUSE_BUTTON_UP, 2);
    window.cursorMovesNeedFocus = true;
    manipulator->setMouseMode(FirstPersonManipulator::MOUSE_LOOK_WHILE_HELD);
    manipulator->setActive(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        manipulator->lookAt(Vector3(0, 0, -1));
        window.focus = true;
        window.cursor = Vector2(450, 250);
        appFrame({}, c.seconds);

        // On its way to the press point, pressed there, dragged on: all before the frame polls.
        window.focus = c.focusAtPress;
        window.cursor = Vector2(600 + c.draggedBeforeTheFrame, 400);
        appFrame({press}, c.seconds);
        ASSERT_TRUE(input.pureDeltaMouse());
        window.focus = c.focusWhileDragging;
        for (int i = 0; i < 4; ++i) {
            window.cursor.x += 150.0f;
            appFrame({}, c.seconds);
            EXPECT_EQ(input.mouseDXY().x, 150.0f) << "drag frame " << i;
            EXPECT_EQ(input.mouseDXY().y, 0.0f) << "drag frame " << i;
        }
        // Something else frees the cursor for a frame (a failure prompt): the manipulator captures
        // it again, and the way it went meanwhile is no drag.
        input.setPureDeltaMouse(false);
        window.cursor.x += 20.0f;
        appFrame({}, c.seconds);
        EXPECT_TRUE(input.pureDeltaMouse());
        appFrame({release}, c.seconds);
        EXPECT_FALSE(input.pureDeltaMouse());

        EXPECT_NEAR(manipulator->yaw(), (c.draggedBeforeTheFrame + 600) * 20.0f / 2000.0f, 1e-5f);
        EXPECT_EQ(manipulator->pitch(), 0.0f);
    }
}

TEST_F(FirstPersonManipulatorTest, aLookButtonReleasedWhileInactiveDoesNotKeepTheCursorCaptured) {
    frame();
    manipulator->setMouseMode(FirstPersonManipulator::MOUSE_LOOK_WHILE_HELD);
    manipulator->setActive(true);
    frame({buttonEvent(TEventType::MOUSE_BUTTON_DOWN, 2)});
    EXPECT_TRUE(manipulator->onEvent(buttonEvent(TEventType::MOUSE_BUTTON_DOWN, 2)));
    step();
    EXPECT_TRUE(input.pureDeltaMouse());

    manipulator->setActive(false);
    EXPECT_FALSE(input.pureDeltaMouse());
    frame({buttonEvent(TEventType::MOUSE_BUTTON_UP, 2)});  // never reaches the inactive manipulator
    manipulator->setActive(true);
    step();
    EXPECT_FALSE(input.pureDeltaMouse());
    EXPECT_EQ(window.inputCaptureCount(), 0);

    // Activated while the right button is held: captured at once and kept by the next step.
    manipulator->setActive(false);
    frame({buttonEvent(TEventType::MOUSE_BUTTON_DOWN, 2)});
    manipulator->setActive(true);
    EXPECT_TRUE(input.pureDeltaMouse());
    step();
    EXPECT_TRUE(input.pureDeltaMouse());
}

} // namespace
} // namespace Tarrow
