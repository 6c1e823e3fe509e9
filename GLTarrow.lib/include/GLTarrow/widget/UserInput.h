// Per-frame input state polled during the frame: keys and buttons held, pressed and released, a
// four-way direction, controller sticks, the mouse and a pure-delta mouse mode for mouse look.
#pragma once

#include <GLTarrow/window/TEvent.h>
#include <GLTarrow/window/TKey.h>
#include <Tarrow/core/Array.h>
#include <Tarrow/core/Table.h>
#include <Tarrow/math/Vector2.h>

namespace Tarrow {

class OSWindow;

/**
 Fed once per frame: beginEvents, processEvent for each polled event, endEvents. Keys, mouse
 buttons (TKey::LEFT_MOUSE + b) and controller buttons (TKey::CONTROLLER_A + i) share one table
 of key codes; codes outside it are ignored.
*/
class UserInput {
public:
    /** What a key does in the four-way direction. */
    enum UIFunction { UP = 0, DOWN = 1, LEFT = 2, RIGHT = 3, NONE = 4 };

    using KeyMapping = Table<TKey, UIFunction>;

    /** Arrow keys and W, A, S, D drive the direction. */
    explicit UserInput(OSWindow* window);

    UserInput(const UserInput&) = delete;
    UserInput& operator=(const UserInput&) = delete;

    /** Starts over on `window` with `keyMapping`, or the arrow keys and W, A, S, D when null. */
    void init(OSWindow* window, const KeyMapping* keyMapping = nullptr);

    /** Replaces the direction mapping; every key reads as released afterwards. */
    void setKeyMapping(const KeyMapping& keyMapping);

    void beginEvents();
    void processEvent(const TEvent& event);
    void endEvents();

    /** Whether the key (or button) is held; false for codes outside the table. */
    bool keyDown(TKey key) const;

    /** Whether the key went down (or up) since the last beginEvents; both when it did both. */
    bool keyPressed(TKey key) const { return m_pressedKeys.contains(key); }
    bool keyReleased(TKey key) const { return m_releasedKeys.contains(key); }

    /** The codes that went down (up) since the last beginEvents, in order. */
    const Array<TKey>& pressedKeys() const { return m_pressedKeys; }
    const Array<TKey>& releasedKeys() const { return m_releasedKeys; }

    /** -1 (left), +1 (right), or the left stick's x beyond 0.05 when the keys do not decide; else 0. */
    float getX() const;

    /** -1 (down), +1 (up), or the left stick's y beyond 0.05 when the keys do not decide; else 0. */
    float getY() const;

    /** The mouse motion between the last two endEvents. */
    Vector2 mouseDXY() const { return m_mouseMotion; }

    /** The cursor position; in pure-delta mode, where the cursor was when the mouse was grabbed. */
    Vector2 mouseXY() const { return m_mousePosition; }

    /**
     In pure-delta mode the cursor is hidden, captured and kept near the window centre while the
     window has focus; only its motion counts.
    */
    void setPureDeltaMouse(bool on);
    bool pureDeltaMouse() const { return m_pureDeltaMouse; }

    /** Controller sticks and triggers after the dead zone and response curve. */
    Vector2 leftStick() const { return m_leftStick; }
    Vector2 rightStick() const { return m_rightStick; }
    float leftTrigger() const { return m_leftTrigger; }
    float rightTrigger() const { return m_rightTrigger; }

    OSWindow* window() const { return m_window; }

    /** Stick and trigger response: 0 inside the dead zone of 0.15, else v·|v|. */
    static double applyDeadZoneAndCurve(double value);

private:
    void setDirection(UIFunction function, bool held);
    void grabMouse();
    void releaseMouse();
    /** Sends the system cursor to position and takes the cursor from where it then is. */
    void moveCursor(const Vector2& position);

    OSWindow* m_window = nullptr;
    Array<bool> m_keyState;
    Array<TKey> m_pressedKeys;
    Array<TKey> m_releasedKeys;
    Array<UIFunction> m_keyFunction;
    bool m_inEventProcessing = false;
    Vector2 m_mousePosition;
    Vector2 m_windowCenter;
    bool m_windowHadFocus = false;
    bool m_pureDeltaMouse = false;
    /** Whether this object holds one count of the window's hide and capture counts. */
    bool m_mouseGrabbed = false;
    Vector2 m_mouseMotion;
    bool m_left = false;
    bool m_right = false;
    bool m_up = false;
    bool m_down = false;
    double m_stickX = 0.0;
    double m_stickY = 0.0;
    Vector2 m_cursor;
    Vector2 m_leftStick;
    Vector2 m_rightStick;
    float m_leftTrigger = 0.0f;
    float m_rightTrigger = 0.0f;
    bool m_useJoystick = false;
    /** Joystick 0's state, kept between frames. */
    Array<float> m_axes;
    Array<bool> m_buttons;
};

} // namespace Tarrow
