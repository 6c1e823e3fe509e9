// The fly camera: keys move it along its own axes, the mouse, keys and a game controller turn it.
#pragma once

#include <GLTarrow/tools/Manipulator.h>
#include <GLTarrow/window/TKey.h>
#include <Tarrow/math/Vector2.h>
#include <Tarrow/math/Vector3.h>

#include <memory>

namespace Tarrow {

class OSWindow;
class UserInput;

/**
 Holds a position, a yaw and a pitch, and derives its frame from them (rotation Ry(-yaw) Rx(-pitch)),
 so it never rolls. Yaw 0 looks down -z and grows to the right; positive pitch looks down. It moves
 only while active, by the real-time step, so pausing scene time does not stop the camera.
*/
class FirstPersonManipulator : public Manipulator {
public:
    enum MouseMode {
        /** The cursor is captured and hidden while active; every motion turns the camera. */
        MOUSE_LOOK = 0,
        /** The cursor is captured, and motion turns, only while the right button (or Ctrl + left) is held. */
        MOUSE_LOOK_WHILE_HELD = 1,
        /** The cursor stays visible and confined; it turns the camera near the window edges. */
        MOUSE_TURN_AT_EDGES = 2,
        /** The cursor stays visible and confined; only keys and the controller turn. */
        MOUSE_KEYS_ONLY = 3
    };

    /** Pitch is kept within this of straight up and down, where yaw would lose its meaning. */
    static constexpr float MAX_PITCH = 1.5697963f;

    static std::shared_ptr<FirstPersonManipulator> create(UserInput* userInput);

    /** Turns toward target without moving and without clamping the pitch. */
    void lookAt(const Vector3& target);

    /** Takes the position and the look direction; roll is dropped. */
    void setFrame(const CoordinateFrame& frame) override;
    void getFrame(CoordinateFrame& frame) const override;

    /** Captures or releases the mouse as the mouse mode asks. */
    void setActive(bool active) override;
    bool active() const override { return m_active; }

    /** While active, releases under the old mode and captures under the new one. */
    void setMouseMode(MouseMode mode);
    MouseMode mouseMode() const { return MouseMode(m_mouseMode); }

    /** World units per second. */
    void setMoveRate(float unitsPerSecond) { m_moveRate = unitsPerSecond; }
    float moveRate() const { return m_moveRate; }

    /** Scales every turn: keys and screen edges turn at 0.2 times it in radians per second. */
    void setTurnRate(float rate) { m_turnRate = rate; }
    float turnRate() const { return m_turnRate; }

    void setEyePosition(const Vector3& position) { m_position = position; }
    const Vector3& eyePosition() const { return m_position; }

    float yaw() const { return m_yaw; }
    float pitch() const { return m_pitch; }

    /** Whether a look button is held in MOUSE_LOOK_WHILE_HELD. */
    bool lookHeld() const { return m_lookHeld; }

    /** One motion step over the real-time step; the simulation steps are ignored. */
    void onSimulation(double realTimeStep, double simulationTimeStep, double idealSimulationTimeStep) override;

    /** Follows the look buttons in MOUSE_LOOK_WHILE_HELD; consumes nothing otherwise. */
    bool onEvent(const TEvent& event) override;

    /** Also takes the window capture the mouse mode asks for when it could not be taken without an input. */
    void onUserInput(UserInput* userInput) override;

    /** The window whose input-capture count this manipulator holds raised, or null. */
    OSWindow* capturedWindow() const { return m_capturedWindow; }

protected:
    explicit FirstPersonManipulator(UserInput* userInput) : m_userInput(userInput) {}

private:
    bool ctrlDown() const;
    /** Raises or lowers the window's input-capture count so that it is held exactly while the mode asks. */
    void updateCapture();

    int32_t m_ascendKey = 'z';
    int32_t m_descendKey = 'c';
    int32_t m_turnLeftKey = 'q';
    int32_t m_turnRightKey = 'e';
    float m_moveRate = 10.0f;
    float m_turnRate = 20.0f;
    /** Speed factor while Shift is held. */
    float m_slowFactor = 0.1f;
    float m_yaw = 0.0f;
    float m_pitch = 0.0f;
    Vector3 m_position;
    bool m_active = false;
    /** Not owned. */
    UserInput* m_userInput = nullptr;
    int32_t m_mouseMode = MOUSE_LOOK;
    bool m_lookHeld = false;
    /**
     Where the look button went down, while the capture that follows it is still to come: the next
     step counts the cursor's way from there as part of the drag. A slow frame would otherwise lose
     whatever the mouse moved between the press and the step that handles it.
    */
    Vector2 m_lookPressPosition;
    bool m_lookCapturePending = false;
    /**
     Where the input-capture count was raised. It is lowered there and only there, so the count stays
     balanced whatever the order of activation, deactivation and the arrival of the user input.
    */
    OSWindow* m_capturedWindow = nullptr;
};

} // namespace Tarrow
