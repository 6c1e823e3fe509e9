// Per-frame input state from window events, the controller and the cursor.
#include <GLTarrow/widget/UserInput.h>

#include <GLTarrow/window/OSWindow.h>
#include <Tarrow/core/debugAssert.h>

#include <algorithm>
#include <cmath>

namespace Tarrow {

namespace {

// Stick and trigger readings whose magnitude is below this are treated as zero before the curve is
// applied.
constexpr double s_deadZone = 0.15;
// getX and getY ignore a curved stick value at or below this. Because the curve squares the
// magnitude, a raw reading from 0.15 up to about 0.224 passes the dead zone yet still reads as 0
// there (0.2 curves to 0.04).
constexpr float s_stickThreshold = 0.05f;
// Some platforms report a wild cursor position for one frame (for example while the window is
// being moved); such a reading is dropped.
constexpr double s_maxPlausibleCursor = 100000.0;
// Only this many controller buttons become key codes, numbered upward from CONTROLLER_A, which
// matches the 15 controller names in TKey. Any extra buttons a device reports are ignored.
constexpr int s_controllerButtonCount = 15;

// Guards every index into m_keyState and m_keyFunction, which init sizes to CODE_COUNT.
bool isKeyCode(int code) {
    return code >= 0 && code < TKey::CODE_COUNT;
}

} // namespace

UserInput::UserInput(OSWindow* window) {
    // No mapping is passed, so init installs the default arrow-key and WASD bindings.
    init(window, nullptr);
}

// Zeroes small readings and squares the magnitude while keeping the sign, so fine control stays
// near the centre. For example, 0.1 gives 0, 0.5 gives 0.25, -0.5 gives -0.25 and 1 stays 1. The
// output jumps from 0 to 0.0225 at the dead-zone edge.
double UserInput::applyDeadZoneAndCurve(double value) {
    if (std::fabs(value) < s_deadZone) {
        return 0.0;
    }
    return value * std::fabs(value);
}

void UserInput::init(OSWindow* window, const KeyMapping* keyMapping) {
    m_pureDeltaMouse = false;
    m_mouseMotion = Vector2(0.0f, 0.0f);
    alwaysAssert(window != NULL, "Window must not be NULL");
    // If the assertion does not stop the program, the object is left with only the mouse fields
    // set.
    if (window == nullptr) {
        return;
    }
    m_window = window;
    // Integer division happens before the conversion, so an 801-pixel-wide window gives a centre x
    // of 400.
    m_windowCenter = Vector2(float(window->width() / 2), float(window->height() / 2));
    m_left = m_right = m_up = m_down = false;
    m_stickX = m_stickY = 0.0;
    m_inEventProcessing = false;

    // Both tables must be sized before setKeyMapping writes into them.
    m_keyState.resize(TKey::CODE_COUNT);
    m_keyFunction.resize(TKey::CODE_COUNT);
    if (keyMapping != nullptr) {
        setKeyMapping(*keyMapping);
    } else {
        KeyMapping defaults;
        defaults.set(TKey(TKey::RIGHT), RIGHT);
        defaults.set(TKey(TKey::LEFT), LEFT);
        defaults.set(TKey(TKey::UP), UP);
        defaults.set(TKey(TKey::DOWN), DOWN);
        defaults.set(TKey('d'), RIGHT);
        defaults.set(TKey('a'), LEFT);
        defaults.set(TKey('w'), UP);
        defaults.set(TKey('s'), DOWN);
        setKeyMapping(defaults);
    }

    // Joystick use is decided only here, so a controller connected after init is not polled until
    // init runs again.
    m_useJoystick = window->numJoysticks() > 0;
    uint8_t buttons = 0;
    // Seeds m_cursor so the first endEvents measures motion from this position rather than from
    // zero.
    window->getRelativeMouseState(m_cursor, buttons);
    m_mousePosition = m_cursor;
    m_windowHadFocus = window->hasFocus();
}

void UserInput::setKeyMapping(const KeyMapping& keyMapping) {
    // Every key state is reset, so keys held during a remap read as up until their next event
    // arrives.
    for (int code = TKey::CODE_COUNT - 1; code >= 0; --code) {
        m_keyState[code] = false;
        // Preset to NONE so that, if get leaves it untouched for an unmapped key, the key drives
        // no direction.
        UIFunction function = NONE;
        keyMapping.get(TKey(code), function);
        m_keyFunction[code] = function;
    }
}

void UserInput::beginEvents() {
    m_inEventProcessing = true;
    // The pressed and released lists cover one frame: they are cleared here, then filled by
    // processEvent and by the controller pass in endEvents.
    m_pressedKeys.clear(false);
    m_releasedKeys.clear(false);
}

void UserInput::setDirection(UIFunction function, bool held) {
    switch (function) {
    case UP: m_up = held; break;
    case DOWN: m_down = held; break;
    case LEFT: m_left = held; break;
    case RIGHT: m_right = held; break;
    case NONE: break;
    }
}

// Keyboard keys and mouse buttons share one code space. A mouse button event becomes LEFT_MOUSE
// plus the button index, so button 2 is LEFT_MOUSE + 2.
void UserInput::processEvent(const TEvent& event) {
    int code;
    bool down;
    switch (event.type) {
    case TEventType::KEY_DOWN: code = event.key.sym; down = true; break;
    case TEventType::KEY_UP: code = event.key.sym; down = false; break;
    case TEventType::MOUSE_BUTTON_DOWN: code = TKey::LEFT_MOUSE + event.button.button; down = true; break;
    case TEventType::MOUSE_BUTTON_UP: code = TKey::LEFT_MOUSE + event.button.button; down = false; break;
    default: return;
    }
    // Codes outside the table are dropped before any state changes.
    if (!isKeyCode(code)) {
        return;
    }
    // Direction flags follow the key's mapped function, so two keys bound to the same direction
    // share one flag, and releasing either one clears it.
    setDirection(m_keyFunction[code], down);
    m_keyState[code] = down;
    (down ? m_pressedKeys : m_releasedKeys).append(TKey(code));
}

void UserInput::endEvents() {
    m_inEventProcessing = false;

    // Controller buttons arrive without events. Presses and releases are found by comparing this
    // frame's button states with the previous ones kept in m_keyState.
    if (m_useJoystick) {
        m_window->getJoystickState(0, m_axes, m_buttons);
        // Sticks are read only from a device reporting at least five axes: the left stick from
        // axes 0 and 1, the right stick from axis 4 for x and axis 3 for y.
        if (m_axes.size() >= 5) {
            m_stickX = applyDeadZoneAndCurve(m_axes[0]);
            m_stickY = applyDeadZoneAndCurve(m_axes[1]);
            m_leftStick = Vector2(float(m_stickX), float(m_stickY));
            m_rightStick = Vector2(float(applyDeadZoneAndCurve(m_axes[4])), float(applyDeadZoneAndCurve(m_axes[3])));
        }
        // Both triggers come from axis 2, read with opposite signs.
        if (m_axes.size() >= 6) {
            m_leftTrigger = float(applyDeadZoneAndCurve(m_axes[2]));
            m_rightTrigger = float(applyDeadZoneAndCurve(-m_axes[2]));
        }
        // Clamped to the device's count so a controller with fewer buttons is not read past its
        // end.
        const int buttonCount = std::min(m_buttons.size(), s_controllerButtonCount);
        for (int i = 0; i < buttonCount; ++i) {
            const int code = TKey::CONTROLLER_A + i;
            const bool held = m_buttons[i];
            if (!m_keyState[code] && held) {
                m_pressedKeys.append(TKey(code));
            } else if (m_keyState[code] && !held) {
                m_releasedKeys.append(TKey(code));
            }
            m_keyState[code] = held;
        }
    }

    // Recomputed each frame so the recentring region follows window resizes.
    m_windowCenter = Vector2(float(m_window->width() / 2), float(m_window->height() / 2));

    Vector2 cursor;
    uint8_t buttons = 0;
    m_window->getRelativeMouseState(cursor, buttons);
    // An implausible reading keeps the previous position, which makes this frame's motion zero.
    if (std::fabs(cursor.x) > s_maxPlausibleCursor) {
        cursor = m_cursor;
    }
    m_mouseMotion = cursor - m_cursor;
    m_cursor = cursor;

    const bool focus = m_window->hasFocus();
    if (m_pureDeltaMouse) {
        // The middle region spans half to one and a half times the centre on each axis. With an
        // 800 by 600 window, centre (400, 300), the cursor is recentred once x leaves 200–600 or y
        // leaves 150–450.
        const bool outsideMiddle = m_cursor.x < m_windowCenter.x * 0.5f || m_cursor.x > m_windowCenter.x * 1.5f ||
                                   m_cursor.y < m_windowCenter.y * 0.5f || m_cursor.y > m_windowCenter.y * 1.5f;
        if (outsideMiddle && focus) {
            moveCursor(m_windowCenter);
        }
        // Grabbing when focus is gained and releasing when it is lost keeps the window's capture
        // and hide counts tied to focus while pure delta mode stays on.
        if (focus && !m_windowHadFocus) {
            grabMouse();
        } else if (!focus && m_windowHadFocus) {
            releaseMouse();
        }
    } else {
        // Outside pure delta mode the reported position follows the cursor. In that mode it keeps
        // the value saved at grab time.
        m_mousePosition = m_cursor;
    }
    m_windowHadFocus = focus;
}

bool UserInput::keyDown(TKey key) const {
    // Codes out of range read as up instead of indexing past the table.
    return isKeyCode(key.code()) && m_keyState[key.code()];
}

float UserInput::getX() const {
    // Keyboard directions win over the stick. Holding both left and right cancels out and lets the
    // stick decide.
    if (m_left && !m_right) {
        return -1.0f;
    }
    if (m_right && !m_left) {
        return 1.0f;
    }
    if (m_useJoystick && std::fabs(m_leftStick.x) > s_stickThreshold) {
        return m_leftStick.x;
    }
    return 0.0f;
}

float UserInput::getY() const {
    // Same rule as getX, with down as the negative direction.
    if (m_down && !m_up) {
        return -1.0f;
    }
    if (m_up && !m_down) {
        return 1.0f;
    }
    if (m_useJoystick && std::fabs(m_leftStick.y) > s_stickThreshold) {
        return m_leftStick.y;
    }
    return 0.0f;
}

void UserInput::setPureDeltaMouse(bool on) {
    // Returning on an unchanged setting keeps grab and release calls paired.
    if (on == m_pureDeltaMouse) {
        return;
    }
    m_pureDeltaMouse = on;
    if (on) {
        grabMouse();
    } else {
        releaseMouse();
    }
}

void UserInput::grabMouse() {
    // Grabbing twice (switched on without focus, then focus gained) would leave the cursor hidden
    // after the release: the window's counts nest.
    if (m_mouseGrabbed) {
        return;
    }
    m_mouseGrabbed = true;
    uint8_t buttons = 0;
    // Saves where the cursor was so releaseMouse can put it back.
    m_window->getRelativeMouseState(m_mousePosition, buttons);
    moveCursor(m_windowCenter);
    // Discards motion so the jump to the centre is not read as a drag.
    m_mouseMotion = Vector2(0.0f, 0.0f);
    m_window->incMouseHideCount();
    m_window->incInputCaptureCount();
}

void UserInput::releaseMouse() {
    if (!m_mouseGrabbed) {
        return;
    }
    m_mouseGrabbed = false;
    m_window->decInputCaptureCount();
    // Puts the cursor back at the position saved at grab time.
    moveCursor(m_mousePosition);
    m_window->decMouseHideCount();
}

void UserInput::moveCursor(const Vector2& position) {
    m_window->setRelativeMousePosition(position);
    // The next motion is measured from where the cursor is, not from where it was sent: a window
    // without the focus ignores the move, and a drag measured from the centre it never reached
    // would turn the view by the cursor's distance from it, on both axes.
    Vector2 cursor;
    uint8_t buttons = 0;
    m_window->getRelativeMouseState(cursor, buttons);
    // An implausible reading falls back to the requested position.
    m_cursor = std::fabs(cursor.x) > s_maxPlausibleCursor ? position : cursor;
}

} // namespace Tarrow
