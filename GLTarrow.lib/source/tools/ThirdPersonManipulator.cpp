// The third-person manipulator: handle geometry, drawing, picking and dragging.
#include <GLTarrow/tools/ThirdPersonManipulator.h>

#include <GLTarrow/draw/Draw.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/tools/TPMSurface.h>
#include <GLTarrow/window/OSWindow.h>
#include <Tarrow/math/Color4.h>
#include <Tarrow/math/Matrix3.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tarrow {

namespace {

// Indexed by handle. The middle three entries are black, and the last three repeat the first
// three's axis colors.
const Color3 BASE_COLOR[ThirdPersonManipulator::HANDLE_COUNT] = {
    Color3(0.9f, 0.0f, 0.0f), Color3(0.0f, 0.9f, 0.1f), Color3(0.0f, 0.4f, 1.0f),
    Color3(0.0f, 0.0f, 0.0f), Color3(0.0f, 0.0f, 0.0f), Color3(0.0f, 0.0f, 0.0f),
    Color3(0.9f, 0.0f, 0.0f), Color3(0.0f, 0.9f, 0.1f), Color3(0.0f, 0.4f, 1.0f)};

const Color3 HOVER_COLOR[ThirdPersonManipulator::HANDLE_COUNT] = {
    Color3(1.0f, 0.5f, 0.5f), Color3(0.6f, 1.0f, 0.7f), Color3(0.5f, 0.7f, 1.0f),
    Color3(0.0f, 0.0f, 0.0f), Color3(0.0f, 0.0f, 0.0f), Color3(0.0f, 0.0f, 0.0f),
    Color3(1.0f, 0.5f, 0.5f), Color3(0.6f, 1.0f, 0.7f), Color3(0.5f, 0.7f, 1.0f)};

// Applied after hover, so it overrides both the base and the hover color.
const Color3 IN_USE_COLOR(1.0f, 1.0f, 0.0f);

constexpr float RING_RADIUS = 0.65f;
// The angle step is 0.025 of a turn, so point 40 closes the circle with 40 segments.
constexpr int RING_POINTS = 41;

} // namespace

std::shared_ptr<ThirdPersonManipulator> ThirdPersonManipulator::create() {
    return std::shared_ptr<ThirdPersonManipulator>(new ThirdPersonManipulator());
}

ThirdPersonManipulator::ThirdPersonManipulator() : m_surface(TPMSurface::create(this)) {
    // Arrow shafts from 0.2 to 1.1 along each axis; Draw::axes draws the arrows themselves.
    for (int axis = 0; axis < 3; ++axis) {
        Array<Vector3> points;
        Vector3 start, end;
        // For example, axis 1 gives a shaft from (0, 0.2, 0) to (0, 1.1, 0).
        start[axis] = 0.2f;
        end[axis] = 1.1f;
        points.append(start);
        points.append(end);
        m_handle[axis].setPolyline(points);
        // Hidden shafts are not drawn, but render() still projects them, so they stay pickable.
        m_handle[axis].m_visible = false;
    }

    // The ring about X, then the same points rotated onto Y and Z by cycling the coordinates.
    Array<Vector3> ring;
    for (int i = 0; i < RING_POINTS; ++i) {
        // For example, i = 10 gives π/2.
        const float theta = float(double(i) * 6.28318531) * 0.025f;
        ring.append(Vector3(0.0f, RING_RADIUS * std::cos(theta), RING_RADIUS * std::sin(theta)));
    }
    for (int h = FIRST_ROTATION_HANDLE; h < HANDLE_COUNT; ++h) {
        m_handle[h].setPolyline(ring);
        for (Vector3& point : ring) {
            // zxy takes (0, c, s) to (s, 0, c), a ring about Y. The next cycle gives (c, s, 0), a
            // ring about Z.
            point = point.zxy();
        }
    }
}

void ThirdPersonManipulator::onPose(Array<std::shared_ptr<Surface>>& posedArray,
                                    Array<std::shared_ptr<Surface2D>>& posed2DArray) {
    (void)posed2DArray;
    // An inactive manipulator adds no surface, so it is not drawn.
    if (m_active) {
        posedArray.append(m_surface);
    }
}

void ThirdPersonManipulator::setActive(bool active) {
    // Toggling drops any drag in progress but leaves m_inUse set.
    if (active != m_active) {
        m_dragging = false;
        m_active = active;
    }
}

// pushState and popState bracket every state change below. Color precedence is base, then hover,
// then in-use.
void ThirdPersonManipulator::render(RenderDevice* rd) {
    rd->pushState();

    Color3 color[HANDLE_COUNT];
    for (int h = 0; h < HANDLE_COUNT; ++h) {
        color[h] = BASE_COLOR[h];
    }
    if (m_overHandle != -1) {
        color[m_overHandle] = HOVER_COLOR[m_overHandle];
    }
    for (int h = 0; h < HANDLE_COUNT; ++h) {
        if (m_inUse[h]) {
            color[h] = IN_USE_COLOR;
        }
    }

    rd->setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD);
    rd->setShadeModel(GL_SMOOTH);
    rd->setAlphaTest(GL_ALWAYS, 0.0f);
    // Identity, because Draw::axes takes m_controlFrame itself.
    rd->setObjectToWorldMatrix(CoordinateFrame());

    // The arrows, then their hidden parts faintly.
    const float axesScale = 0.5f * m_size;
    Draw::axes(m_controlFrame, rd, Color4(color[0], 1.0f), Color4(color[1], 1.0f), Color4(color[2], 1.0f), axesScale);
    rd->setDepthTest(GL_GREATER);
    Draw::axes(m_controlFrame, rd, Color4(color[0], 0.1f), Color4(color[1], 0.1f), Color4(color[2], 0.1f), axesScale);
    rd->setDepthTest(GL_LEQUAL);

    // Handle points are in control-frame units from here on.
    rd->setObjectToWorldMatrix(m_controlFrame);
    if (m_translationEnabled) {
        for (int h = 0; h < FIRST_ROTATION_HANDLE; ++h) {
            m_handle[h].render(rd, color[h], 1.0f);
        }
    }
    if (m_rotationEnabled) {
        for (int h = FIRST_ROTATION_HANDLE; h < HANDLE_COUNT; ++h) {
            m_handle[h].render(rd, color[h], 1.5f);
        }
    }
    // Runs for every handle, hidden or disabled, while the control frame is still the
    // object-to-world matrix. The stored target size feeds toTargetPixels.
    for (TPMHandle& handle : m_handle) {
        handle.computeProjection(rd);
    }
    m_targetWidth = float(rd->width());
    m_targetHeight = float(rd->height());

    rd->popState();
}

Vector2 ThirdPersonManipulator::toTargetPixels(float x, float y) const {
    const OSWindow* osWindow = window();
    if (osWindow == nullptr) {
        // No manager yet: take the window to be the render target.
        return Vector2(x, y);
    }
    // Assumes the window is centered on the target. For example, a 1280-wide target in a 1024-wide
    // window shifts x by 128.
    return Vector2(x + (m_targetWidth - float(osWindow->width())) / 2.0f,
                   y + (m_targetHeight - float(osWindow->height())) / 2.0f);
}

// The hover is cleared first. The shared nearestDepth lets a later handle replace an earlier one
// only when it is nearer. The nearest hit's tangent and w stay in m_dragTangent and m_dragW for a
// rotation drag.
void ThirdPersonManipulator::pick(const Vector2& p) {
    m_overHandle = -1;
    float nearestDepth = std::numeric_limits<float>::infinity();
    if (m_translationEnabled) {
        for (int h = 0; h < FIRST_ROTATION_HANDLE; ++h) {
            if (m_handle[h].contains(p, nearestDepth, m_dragTangent, m_dragW, m_translationPickRadius)) {
                m_overHandle = h;
            }
        }
    }
    if (m_rotationEnabled) {
        for (int h = FIRST_ROTATION_HANDLE; h < HANDLE_COUNT; ++h) {
            if (m_handle[h].contains(p, nearestDepth, m_dragTangent, m_dragW, m_rotationPickRadius)) {
                m_overHandle = h;
            }
        }
    }
}

bool ThirdPersonManipulator::onEvent(const TEvent& event) {
    if (!m_active) {
        return false;
    }
    switch (event.type) {
    case TEventType::MOUSE_MOTION: {
        const Vector2 p = toTargetPixels(float(event.motion.x), float(event.motion.y));
        // Deltas are in target pixels since the previous motion event. Hovering is not updated
        // while dragging.
        if (m_dragging) {
            onDrag(p - m_lastMouse);
        } else {
            pick(p);
        }
        m_lastMouse = p;
        // Never consumed: the rest of the application still sees the mouse move.
        return false;
    }

    case TEventType::MOUSE_BUTTON_UP:
        // Only button 0 ends a drag, and only one that is in progress.
        if (event.button.button == 0 && m_dragging) {
            m_dragging = false;
            onDragEnd(Vector2(float(event.button.x), float(event.button.y)));
            return true;
        }
        return false;

    case TEventType::MOUSE_BUTTON_DOWN:
        // Uses the handle chosen by the last motion event's pick.
        if (event.button.button == 0 && m_overHandle != -1) {
            m_dragHandle = m_overHandle;
            m_dragging = true;
            m_inUse[m_dragHandle] = true;
            onDragBegin(Vector2(float(event.button.x), float(event.button.y)));
            return true;
        }
        return false;

    default:
        return false;
    }
}

void ThirdPersonManipulator::onDragBegin(const Vector2& position) {
    (void)position;
}

void ThirdPersonManipulator::onDragEnd(const Vector2& position) {
    (void)position;
    // Clears every in-use flag, not only the dragged one.
    std::fill(std::begin(m_inUse), std::end(m_inUse), false);
}

void ThirdPersonManipulator::onDrag(const Vector2& delta) {
    const int h = m_dragHandle;
    if (h >= 0 && h < 3) {
        // The fraction of the projected shaft travelled along it, as world units along the axis.
        const TPMHandle& handle = m_handle[h];
        if (handle.m_screenSegments.size() == 0 || handle.m_screenSegments[0].size() == 0) {
            return;
        }
        const LineSegment2D& shaft = handle.m_screenSegments[0][0];
        const Vector2 d = shaft.endPoint(1) - shaft.endPoint(0);
        // s is delta's length along the shaft as a fraction of the projected shaft. For example, d
        // = (90, 0) and delta = (9, 0) give 810 / 8100 = 0.1. The 0.5 floor bounds s when the
        // shaft projects to nearly a point.
        const float s = d.dot(delta) / std::max(d.squaredLength(), 0.5f);
        // column(h) is frame axis h in world space, so dragging the full shaft moves one unit.
        m_controlFrame.translation += m_controlFrame.rotation.column(h) * s;
    } else if (h >= FIRST_ROTATION_HANDLE && h < HANDLE_COUNT) {
        // A ring picked at or behind the eye has no usable w: skip the step rather than spin by
        // an infinite or reversed angle.
        if (!(m_dragW > 0.0f) || !std::isfinite(m_dragW)) {
            return;
        }
        // For example, tangent (300, 400), delta (10, 0) and w = 0.5 give 3000 × 0.00004 / 0.5 =
        // 0.24 radians.
        const float angle = m_dragTangent.dot(delta) * 0.00004f / m_dragW;
        if (!std::isfinite(angle)) {
            return;
        }
        Vector3 axis;
        axis[h - FIRST_ROTATION_HANDLE] = 1.0f;
        // Multiplying on the right turns about the frame's own local axis.
        m_controlFrame.rotation = m_controlFrame.rotation * Matrix3::fromAxisAngle(axis, angle);
        // Keeps repeated products from drifting away from a rotation.
        m_controlFrame.rotation.orthonormalize();
    }
}

} // namespace Tarrow
