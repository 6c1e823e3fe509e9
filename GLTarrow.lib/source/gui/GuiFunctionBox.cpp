// The curve editor: keeping the control points in range, picking and adding points, dragging, and
// drawing the grid, the curve and the points with raw lines inside the theme's canvas.
#include <GLTarrow/gui/GuiFunctionBox.h>

#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gui/GuiTheme.h>
#include <GLTarrow/window/TKey.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace Tarrow {

namespace {

// The smallest time gap kept between neighbouring control points.
constexpr float minTimeGap = 0.01f;
/** Presses within this many pixels of a point or of the curve hit it. */
constexpr float pickRadius = 10.0f;
// The number of curve samples tested when a press may add a point.
constexpr int curveSamples = 100;
/** A motion this far (squared pixels) from the press is a stray event, not a drag. */
constexpr float strayMotionSquared = 100000.0f;

/** Counts renders of every function box; each tenth one pulls the spline back into range. */
int s_renderCount = 0;

float clampOrLow(float v, float low, float high) {
    // NaN goes to the low bound: clampOrLow(NaN, 0, 1) is 0, while clampOrLow(1.5, 0, 1) is 1.
    return std::isnan(v) ? low : std::clamp(v, low, high);
}

/** Events index both arrays by one control point: arrays of different lengths would be read past an end. */
void checkMatchingArrays(const Spline<float>& spline, const char* where) {
    alwaysAssert(spline.time.size() == spline.control.size(),
                 std::string(where) + ": the spline's time and control arrays differ in length");
}

} // namespace

// The spline is borrowed, not owned, and construction clamps its values and times in place, which
// can change the caller's spline.
GuiFunctionBox::GuiFunctionBox(GuiContainer* parent, const GuiText& caption, Spline<float>* spline)
    : GuiControl(parent, caption), m_spline(spline) {
    alwaysAssert(spline != nullptr && spline->size() > 0 && spline->time.size() == spline->size(),
                 "GuiFunctionBox: the spline needs at least one control point");
    // Both setters go through setRect, which re-runs layout, so the canvas and the scales reflect
    // the caption height and size.
    setCaptionHeight(20.0f);
    setSize(190.0f, 120.0f);
    // The spline is pulled into range before its first draw; clampTimes(-1) holds no point and
    // only spreads the times.
    clampValues();
    clampTimes(-1);
}

void GuiFunctionBox::setRect(const Rect2D& r) {
    GuiControl::setRect(r);
    layout();
}

void GuiFunctionBox::layout() {
    const std::shared_ptr<GuiTheme> currentTheme = theme();
    // Without a theme the canvas is the whole rectangle.
    m_canvasBounds = currentTheme != nullptr ? currentTheme->canvasToClientBounds(m_rect, m_captionHeight) : m_rect;
    m_plotBounds = m_canvasBounds.border(4.0f);
    // These scales convert pixels to time and value; for example, a plot 100 pixels wide showing
    // times 0 to 1 gives 0.01 time per pixel.
    m_timePerPixel = (m_maxTime - m_minTime) / m_plotBounds.width();
    m_valuePerPixel = (m_maxValue - m_minValue) / m_plotBounds.height();
}

Vector2 GuiFunctionBox::toPixel(float time, float value) const {
    // The value axis points up: m_maxValue maps to the plot's top edge y0, and m_minValue maps to
    // its bottom edge y1.
    return Vector2((time - m_minTime) / m_timePerPixel + m_plotBounds.x0(),
                   m_plotBounds.y1() - (value - m_minValue) / m_valuePerPixel);
}

void GuiFunctionBox::clampTimes(int index) {
    Array<float>& t = m_spline->time;
    const int n = t.size();
    // With an index held, neighbours are pushed away from it first, so the dragged point stays and
    // the others move. Example: times 0.6 and 0.5 with index 0 held push the second time to 0.61.
    if (index >= 0 && index < n) {
        for (int d = index - 1; d >= 0; --d) {
            t[d] = std::min(t[d], t[d + 1] - minTimeGap);
        }
        for (int d = index + 1; d < n; ++d) {
            t[d] = std::max(t[d], t[d - 1] + minTimeGap);
        }
    }
    for (int d = 0; d < n; ++d) {
        t[d] = clampOrLow(t[d], m_minTime, m_maxTime);
    }
    // A backward pass then a forward pass restore the gap after range clamping. The forward pass
    // runs last, so the minimum gap holds once it finishes.
    for (int d = n - 2; d >= 0; --d) {
        t[d] = std::min(t[d], t[d + 1] - minTimeGap);
    }
    for (int d = 1; d < n; ++d) {
        t[d] = std::max(t[d], t[d - 1] + minTimeGap);
    }
}

void GuiFunctionBox::clampValues() {
    Array<float>& v = m_spline->control;
    for (int d = 0; d < v.size(); ++d) {
        v[d] = clampOrLow(v[d], m_minValue, m_maxValue);
    }
}

// The nearest existing point within pickRadius pixels wins. Otherwise, if points may be added, the
// nearest curve sample within the radius gives a new point's time and value.
int GuiFunctionBox::findOrAddControlPoint(const Vector2& point) {
    checkMatchingArrays(*m_spline, "GuiFunctionBox::findOrAddControlPoint()");
    const Array<float>& times = m_spline->time;
    const Array<float>& values = m_spline->control;
    int nearest = -1;
    float nearestDistance = std::numeric_limits<float>::infinity();
    for (int i = 0; i < values.size(); ++i) {
        const float distance = (toPixel(times[i], values[i]) - point).length();
        if (distance < nearestDistance) {
            nearest = i;
            nearestDistance = distance;
        }
    }
    // An existing point is hit at exactly pickRadius pixels, whereas a curve sample must be
    // strictly closer.
    if (nearest >= 0 && nearestDistance <= pickRadius) {
        return nearest;
    }
    if (m_fixedPointCount) {
        return -1;
    }

    int sample = -1;
    float sampleDistance = std::numeric_limits<float>::infinity();
    float sampleTime = 0.0f;
    float sampleValue = 0.0f;
    for (int i = 0; i < curveSamples; ++i) {
        // Both time and x divide by curveSamples - 1, so sample 0 falls on m_minTime at the left
        // edge and sample 99 on m_maxTime at the right edge.
        const float t = m_minTime + (m_maxTime - m_minTime) * float(i) / float(curveSamples - 1);
        const float v = m_spline->evaluate(t);
        const Vector2 pixel(m_plotBounds.x0() + float(i) * m_plotBounds.width() / float(curveSamples - 1),
                            m_plotBounds.y1() - (v - m_minValue) / m_valuePerPixel);
        const float distance = (pixel - point).length();
        if (distance < sampleDistance) {
            sample = i;
            sampleDistance = distance;
            sampleTime = t;
            sampleValue = v;
        }
    }
    if (sample < 0 || !(sampleDistance < pickRadius)) {
        return -1;
    }

    // New points are inserted in time order: at the front, at the end, or before the first later
    // time. A sample time equal to the last point's time finds no later time and adds nothing.
    int index;
    // A program may have emptied the spline: its curve is then zero and the press adds its first point.
    if (times.empty() || sampleTime < times[0]) {
        index = 0;
        m_spline->time.insert(0, sampleTime);
        m_spline->control.insert(0, sampleValue);
    } else if (sampleTime > times.last()) {
        index = values.size();
        m_spline->append(sampleTime, sampleValue);
    } else {
        index = -1;
        for (int i = 1; i < times.size(); ++i) {
            if (times[i] > sampleTime) {
                index = i;
                break;
            }
        }
        if (index < 0) {
            return -1;
        }
        m_spline->time.insert(index, sampleTime);
        m_spline->control.insert(index, sampleValue);
    }
    // The new point is held while clamping, so its neighbours move to make room.
    clampTimes(index);
    clampValues();
    return index;
}

bool GuiFunctionBox::onEvent(const TEvent& event) {
    checkMatchingArrays(*m_spline, "GuiFunctionBox::onEvent()");
    switch (event.type) {
    case TEventType::MOUSE_BUTTON_DOWN: {
        const Vector2 point = event.mousePosition();
        // Presses outside the canvas pass on. Presses inside are consumed even when they hit
        // nothing, which clears the selection to -1.
        if (!m_canvasBounds.contains(point)) {
            return false;
        }
        m_selected = findOrAddControlPoint(point);
        if (m_selected >= 0) {
            // The drag remembers the point's time and value and the press position, and each
            // motion is applied relative to these.
            m_dragStartTime = m_spline->time[m_selected];
            m_dragStartValue = m_spline->control[m_selected];
            m_dragStart = point;
            m_dragging = true;
        }
        return true;
    }
    case TEventType::MOUSE_BUTTON_UP:
        m_dragging = false;
        return true;
    case TEventType::MOUSE_MOTION: {
        // Motion counts only while dragging a point that is still within the spline.
        if (!m_dragging || m_selected < 0 || m_selected >= m_spline->size()) {
            return false;
        }
        const Vector2 delta = event.mousePosition() - m_dragStart;
        // Moves of 100000 squared pixels, about 316 pixels, or more are ignored.
        if (delta.squaredLength() >= strayMotionSquared) {
            return false;
        }
        m_spline->time[m_selected] = m_dragStartTime + delta.x * m_timePerPixel;
        // Screen y grows downward, so delta.y is subtracted: a drag 10 pixels up at 0.01 value per
        // pixel raises the value by 0.1.
        m_spline->control[m_selected] = m_dragStartValue - delta.y * m_valuePerPixel;
        clampTimes(m_selected);
        clampValues();
        return true;
    }
    case TEventType::KEY_DOWN:
        // Delete or Backspace removes the selected point, unless the point count is fixed or it is
        // the only point left.
        if ((event.key.sym == TKey::DELETE || event.key.sym == TKey::BACKSPACE) && !m_fixedPointCount &&
            m_selected >= 0 && m_selected < m_spline->size() && m_spline->size() > 1) {
            m_spline->control.remove(m_selected);
            m_spline->time.remove(m_selected);
            m_selected = -1;
            m_dragging = false;
            return true;
        }
        return false;
    default:
        return false;
    }
}

void GuiFunctionBox::render(RenderDevice* renderDevice, const std::shared_ptr<GuiTheme>& theme) const {
    if (!m_visible) {
        return;
    }
    // Layout follows the theme, which a control may only meet here; drawing keeps the spline in range.
    GuiFunctionBox& self = const_cast<GuiFunctionBox&>(*this);
    self.layout();
    theme->renderCanvas(m_rect, m_enabled, focused(), m_caption, m_captionHeight);

    // The counter is shared by every box, so with several boxes the clamp falls on whichever box's
    // render brings the counter to 0.
    s_renderCount = (s_renderCount + 1) % 10;
    if (s_renderCount == 0) {
        // Holding m_selected keeps the selected point in place while its neighbours are adjusted.
        self.clampTimes(m_selected);
        self.clampValues();
    }

    theme->pauseRendering();
    // The plot bounds are in object space. Adding the object-to-world translation gives the clip
    // in device coordinates, and intersecting with the current clip means the clip never widens.
    const Vector3& t = renderDevice->objectToWorldMatrix().translation;
    const Rect2D onScreen =
        Rect2D::xyxy(m_plotBounds.x0() + t.x, m_plotBounds.y0() + t.y, m_plotBounds.x1() + t.x, m_plotBounds.y1() + t.y);
    renderDevice->setClip2D(onScreen.intersect(renderDevice->clip2D()));
    drawGrid(renderDevice);
    drawSpline(renderDevice);
    drawControlPoints(renderDevice);
    theme->resumeRendering();
}

void GuiFunctionBox::drawGrid(RenderDevice* renderDevice) const {
    const Rect2D& p = m_plotBounds;
    renderDevice->setLineWidth(1.0f);
    renderDevice->setColor(m_gridColor);
    renderDevice->beginPrimitive(PrimitiveType::LINES);
    // Ten lines each way at steps of i/9, so the first and last lines fall on the plot's edges.
    for (int i = 0; i < 10; ++i) {
        const float y = p.y0() + float(i) * p.height() / 9.0f;
        renderDevice->sendVertex(Vector2(p.x0(), y));
        renderDevice->sendVertex(Vector2(p.x1(), y));
        const float x = p.x0() + float(i) * p.width() / 9.0f;
        renderDevice->sendVertex(Vector2(x, p.y0()));
        renderDevice->sendVertex(Vector2(x, p.y1()));
    }
    renderDevice->endPrimitive();
}

void GuiFunctionBox::drawSpline(RenderDevice* renderDevice) const {
    const Rect2D& p = m_plotBounds;
    // About one segment per 4 pixels, with a minimum of 30; a 200-pixel-wide plot gives 50.
    const int n = std::max(int(p.width() * 0.25f), 30);
    renderDevice->setColor(m_curveColor);
    renderDevice->beginPrimitive(PrimitiveType::LINE_STRIP);
    // Two samples past each end: the clip cuts the strip exactly at the plot's edge.
    for (int i = -2; i <= n + 1; ++i) {
        const float time = m_minTime + (m_maxTime - m_minTime) * float(i) / float(n - 1);
        const float x = p.x0() + float(i) * p.width() / float(n - 1);
        // This uses the same value-to-pixel mapping as toPixel().
        const float y = p.y1() - (m_spline->evaluate(time) - m_minValue) / m_valuePerPixel;
        renderDevice->sendVertex(Vector2(x, y));
    }
    renderDevice->endPrimitive();
}

void GuiFunctionBox::drawControlPoints(RenderDevice* renderDevice) const {
    // The selection counts only when its index is within the spline.
    const bool hasSelection = m_selected >= 0 && m_selected < m_spline->size();
    const auto point = [&](int i) { renderDevice->sendVertex(toPixel(m_spline->time[i], m_spline->control[i])); };
    renderDevice->setColor(m_controlPointColor);
    // Draw order matters: the 8-pixel selected point drawn first shows as a ring around the
    // 6-pixel points drawn after it, and the final redraw in the curve colour fills its centre.
    if (hasSelection) {
        renderDevice->setPointSize(8.0f);
        renderDevice->beginPrimitive(PrimitiveType::POINTS);
        point(m_selected);
        renderDevice->endPrimitive();
    }
    renderDevice->setPointSize(6.0f);
    renderDevice->beginPrimitive(PrimitiveType::POINTS);
    for (int i = 0; i < m_spline->size(); ++i) {
        point(i);
    }
    renderDevice->endPrimitive();
    if (hasSelection) {
        // A black ring around a red centre.
        renderDevice->setColor(m_curveColor);
        renderDevice->beginPrimitive(PrimitiveType::POINTS);
        point(m_selected);
        renderDevice->endPrimitive();
    }
}

} // namespace Tarrow
