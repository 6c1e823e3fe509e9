// The fly camera's frame, mouse capture and motion step.
#include <GLTarrow/tools/FirstPersonManipulator.h>

#include <GLTarrow/widget/UserInput.h>
#include <GLTarrow/window/OSWindow.h>
#include <Tarrow/core/Array.h>
#include <Tarrow/math/Matrix3.h>

#include <algorithm>
#include <cmath>

namespace Tarrow {

namespace {

/** Controller look response: a dead zone of 0.1, then the fourth power, reaching 1 at full deflection. */
float controllerLookRate(float value, float scale) {
    // Subtracting the dead zone and multiplying by 1.1111112 maps deflections from 0.1 to 1 onto 0
    // to 1 before the power is taken. For example, a value of 0.55 gives 0.45 × 1.111 = 0.5, and
    // 0.5⁴ = 0.0625 of scale.
    const float magnitude = std::pow(std::max(std::fabs(value) - 0.1f, 0.0f) * 1.1111112f, 4.0f);
    // The sign is applied after the power, because the even power would otherwise turn a negative
    // deflection into a positive turn.
    const float sign = value > 0.0f ? 1.0f : (value < 0.0f ? -1.0f : 0.0f);
    return sign * magnitude * scale;
}

/** Unit length, with the directions a key combination can give passed through untouched. */
Vector3 normalizedDirection(const Vector3& direction) {
    const float length = direction.length();
    // Zero input (no keys held) returns zero instead of dividing by a zero length.
    if (length < 1e-7f) {
        return Vector3(0.0f, 0.0f, 0.0f);
    }
    // Single-axis inputs such as (1, 0, 0) already have unit length and pass through. Combinations
    // such as (1, 0, 1), whose length is about 1.414, are scaled to 1 so diagonal motion is no
    // faster.
    if (length > 0.99999f && length < 1.00001f) {
        return direction;
    }
    return direction / length;
}

} // namespace

std::shared_ptr<FirstPersonManipulator> FirstPersonManipulator::create(UserInput* userInput) {
    return std::shared_ptr<FirstPersonManipulator>(new FirstPersonManipulator(userInput));
}

void FirstPersonManipulator::lookAt(const Vector3& target) {
    const Vector3 d = target - m_position;
    // Yaw is measured from the -Z axis: a target straight ahead along -Z gives yaw 0, and one
    // along +X gives π/2.
    m_yaw = std::atan2(d.x, -d.z);
    // Pitch comes from height over horizontal distance, negated, so d = (0, 1, -1) gives -π/4.
    m_pitch = -std::atan2(d.y, std::sqrt(d.x * d.x + d.z * d.z));
}

// Only the position and the viewing direction (the frame's -Z column) are kept, so any roll in the
// given frame is dropped.
void FirstPersonManipulator::setFrame(const CoordinateFrame& frame) {
    m_position = frame.translation;
    const Vector3 look = -frame.rotation.column(2);
    lookAt(m_position + look);
}

void FirstPersonManipulator::getFrame(CoordinateFrame& frame) const {
    frame.translation = m_position;
    // The rotation is rebuilt from yaw and pitch alone with zero roll, using the negated angles in
    // the form lookAt stores them.
    frame.rotation = Matrix3::fromEulerAnglesZYX(0.0f, -m_yaw, -m_pitch);
}

// Either Ctrl key counts; with it held, the left button also starts held look.
bool FirstPersonManipulator::ctrlDown() const {
    return m_userInput->keyDown(TKey::RIGHT_CTRL) || m_userInput->keyDown(TKey::LEFT_CTRL);
}

void FirstPersonManipulator::setActive(bool active) {
    // An unchanged state returns early, so each mode's mouse setup is applied only on a real
    // transition.
    if (active == m_active) {
        return;
    }
    m_active = active;
    if (m_userInput != nullptr) {
        switch (m_mouseMode) {
        case MOUSE_LOOK:
            // Continuous look needs relative mouse motion for as long as the manipulator is
            // active.
            m_userInput->setPureDeltaMouse(active);
            break;

        case MOUSE_LOOK_WHILE_HELD: {
            // The look flag follows the buttons only through events, which an inactive manipulator
            // does not see; set it from the buttons now, or a button released while inactive would
            // leave the cursor captured at the next step.
            const bool held = active && (m_userInput->keyDown(TKey::RIGHT_MOUSE) ||
                                         (m_userInput->keyDown(TKey::LEFT_MOUSE) && ctrlDown()));
            m_lookHeld = held;
            m_userInput->setPureDeltaMouse(held);
            break;
        }

        // These modes read the cursor position or ignore the mouse, so relative mouse is turned
        // off. Window capture for them is handled in updateCapture.
        case MOUSE_TURN_AT_EDGES:
        case MOUSE_KEYS_ONLY:
            m_userInput->setPureDeltaMouse(false);
            break;

        default:
            break;
        }
    }
    // This runs on deactivation too, so a captured window is released when the manipulator goes
    // inactive.
    updateCapture();
}

void FirstPersonManipulator::onUserInput(UserInput* userInput) {
    // A new input may report a different window; updateCapture moves the capture count from the
    // old window to the new one.
    m_userInput = userInput;
    updateCapture();
}

void FirstPersonManipulator::updateCapture() {
    // Only the edge-turn and keys-only modes hold an input capture on the window.
    const bool confined = m_mouseMode == MOUSE_TURN_AT_EDGES || m_mouseMode == MOUSE_KEYS_ONLY;
    OSWindow* const wanted = m_active && confined && m_userInput != nullptr ? m_userInput->window() : nullptr;
    // The manipulator holds at most one increment, on one window. Returning on an unchanged target
    // keeps every increment paired with one decrement.
    if (wanted == m_capturedWindow) {
        return;
    }
    if (m_capturedWindow != nullptr) {
        m_capturedWindow->decInputCaptureCount();
    }
    m_capturedWindow = wanted;
    if (m_capturedWindow != nullptr) {
        m_capturedWindow->incInputCaptureCount();
    }
}

void FirstPersonManipulator::setMouseMode(MouseMode mode) {
    if (mode == m_mouseMode) {
        return;
    }
    // Deactivating under the old mode undoes that mode's mouse setup before the new mode applies
    // its own. Assigning the mode alone would leave relative mouse on after leaving MOUSE_LOOK.
    if (m_active) {
        setActive(false);
        m_mouseMode = mode;
        setActive(true);
    } else {
        m_mouseMode = mode;
    }
}

void FirstPersonManipulator::onSimulation(double realTimeStep, double simulationTimeStep, double idealSimulationTimeStep) {
    (void)simulationTimeStep;
    (void)idealSimulationTimeStep;
    if (!m_active || m_userInput == nullptr) {
        return;
    }
    // Only real time drives motion, so the camera keeps its speed when simulation time is paused
    // or scaled.
    const float dt = float(realTimeStep);
    OSWindow* window = m_userInput->window();

    bool ascend = m_userInput->keyDown(m_ascendKey);
    bool descend = m_userInput->keyDown(m_descendKey);
    bool slow = m_userInput->keyDown(TKey::LEFT_SHIFT) || m_userInput->keyDown(TKey::RIGHT_SHIFT);

    float controllerYaw = 0.0f;
    float controllerPitch = 0.0f;
    if (window != nullptr && window->numJoysticks() > 0) {
        // Refilled in place every step: the step allocates nothing once these have grown.
        static Array<float> axes;
        static Array<bool> buttons;
        window->getJoystickState(0, axes, buttons);
        // Controller input is used only when at least five axes and nine buttons are reported. Its
        // buttons add to the keys rather than replacing them.
        if (axes.size() > 4 && buttons.size() > 8) {
            ascend = ascend || buttons[0];
            descend = descend || buttons[8];
            slow = slow || buttons[4];
            // At full deflection, the controller turns at a quarter of turnRate per second.
            const float scale = dt * m_turnRate * 0.25f;
            controllerYaw = controllerLookRate(axes[4], scale);
            controllerPitch = controllerLookRate(axes[3], scale);
        }
    }

    // Holding both ascend and descend, or neither, gives no vertical motion.
    const float vertical = (ascend && !descend) ? 1.0f : ((descend && !ascend) ? -1.0f : 0.0f);
    const Vector3 direction = normalizedDirection(Vector3(m_userInput->getX(), vertical, m_userInput->getY()));

    // Movement uses the orientation from before this step's turning is applied.
    const CoordinateFrame current = frame();
    const Vector3 right = current.rotation.column(0);
    const Vector3 up = current.rotation.column(1);
    const Vector3 forward = -current.rotation.column(2);
    // Example: dt 0.02 and moveRate 5 move the camera 0.1 units this step along a unit direction,
    // multiplied by m_slowFactor while slowed.
    const float speed = dt * m_moveRate * (slow ? m_slowFactor : 1.0f);
    m_position += (forward * direction.z + up * direction.y + right * direction.x) * speed;

    float mouseYaw = 0.0f;
    float mousePitch = 0.0f;
    Vector2 dragBeforeCapture(0.0f, 0.0f);
    switch (m_mouseMode) {
    case MOUSE_LOOK_WHILE_HELD:
        // Motion made between the press and the capture would otherwise be lost.
        // m_lookCapturePending is cleared just below, so this drag is added on one step only.
        if (m_lookHeld && m_lookCapturePending && !m_userInput->pureDeltaMouse()) {
            // The cursor is still free: where it is now, less where the button went down.
            dragBeforeCapture = m_userInput->mouseXY() - m_lookPressPosition;
        }
        m_lookCapturePending = false;
        // Relative mouse is matched to the held flag every step: it captures after a press and
        // releases after a release.
        m_userInput->setPureDeltaMouse(m_lookHeld);
        if (!m_lookHeld) {
            break;
        }
        [[fallthrough]];
    case MOUSE_LOOK: {
        const Vector2 motion = m_userInput->mouseDXY() + dragBeforeCapture;
        // Example: with turnRate 1, a 100-unit horizontal mouse move adds 0.05 radians to yaw.
        mouseYaw = m_turnRate * motion.x / 2000.0f;
        mousePitch = m_turnRate * motion.y / 2000.0f;
        break;
    }

    case MOUSE_TURN_AT_EDGES: {
        if (window == nullptr) {
            break;
        }
        const float width = float(window->width());
        const float height = float(window->height());
        const Vector2 mouse = m_userInput->mouseXY();
        // The turning band is an eighth of the width and a sixth of the height, never under 50; an
        // 800-wide window gives a band of 100.
        const float marginX = std::max(width / 8.0f, 50.0f);
        const float marginY = std::max(height / 6.0f, 50.0f);
        if (mouse.x <= marginX) {
            // Turning grows with the square of how deep the cursor sits in the band. At x = 25 in
            // a band of 100, t = 0.75 and the yaw rate is -0.5625.
            const float t = 1.0f - mouse.x / marginX;
            mouseYaw = -t * t;
        } else if (mouse.x >= width - marginX) {
            const float t = 1.0f - (width - mouse.x) / marginX;
            mouseYaw = t * t;
        }
        if (mouse.y <= marginY) {
            const float t = 1.0f - mouse.y / marginY;
            // Vertical edge turning runs at 0.6 of the horizontal rate.
            mousePitch = -0.6f * t * t;
        } else if (mouse.y >= height - marginY) {
            const float t = 1.0f - (height - mouse.y) / marginY;
            mousePitch = 0.6f * t * t;
        }
        // The band rates become per-step angles: at full depth the camera turns 0.2 × turnRate per
        // second.
        const float scale = dt * m_turnRate * 0.2f;
        mouseYaw *= scale;
        mousePitch *= scale;
        break;
    }

    default:
        break;
    }

    m_yaw += controllerYaw + mouseYaw;
    m_pitch += controllerPitch + mousePitch;

    const bool turnLeft = m_userInput->keyDown(m_turnLeftKey);
    const bool turnRight = m_userInput->keyDown(m_turnRightKey);
    // Holding both turn keys cancels the turn.
    const float turn = (turnLeft && !turnRight) ? -1.0f : ((turnRight && !turnLeft) ? 1.0f : 0.0f);
    m_yaw += turn * m_turnRate * dt * 0.2f;

    // Clamping comes last so it bounds the sum of stored, controller and mouse pitch; yaw is left
    // unbounded.
    m_pitch = std::clamp(m_pitch, -MAX_PITCH, MAX_PITCH);
}

bool FirstPersonManipulator::onEvent(const TEvent& event) {
    // Only the held-look mode uses button events. Returning false leaves the event to other
    // handlers.
    if (!m_active || m_mouseMode != MOUSE_LOOK_WHILE_HELD) {
        return false;
    }
    const bool down = event.type == TEventType::MOUSE_BUTTON_DOWN;
    if (!down && event.type != TEventType::MOUSE_BUTTON_UP) {
        return false;
    }

    const auto startLooking = [this, &event] {
        // A second look button pressed while already looking keeps the first press position and
        // does not restart the pending capture.
        if (!m_lookHeld) {
            m_lookPressPosition = Vector2(float(event.button.x), float(event.button.y));
            m_lookCapturePending = true;
        }
        m_lookHeld = true;
    };
    switch (event.button.button) {
    // Button 2 starts looking on press and stops on release, and its events are always consumed.
    case 2:
        if (down) {
            startLooking();
        } else {
            m_lookHeld = false;
        }
        return true;

    case 0:
        if (m_userInput == nullptr) {
            return false;
        }
        if (down) {
            // A press of button 0 starts looking only with Ctrl held; otherwise the event is
            // passed on.
            if (ctrlDown()) {
                startLooking();
                return true;
            }
            return false;
        }
        // When button 0 is released, looking continues only if the right button is still down, and
        // the event is consumed only in that case.
        m_lookHeld = m_userInput->keyDown(TKey::RIGHT_MOUSE);
        return m_lookHeld;

    default:
        return false;
    }
}

} // namespace Tarrow
