// Rect2D: construction, borders, intersection and the text form.
#include <Tarrow/math/Rect2D.h>

#include <Tarrow/core/Any.h>

#include <algorithm>
#include <cmath>

namespace Tarrow {

// Both corners NaN is the empty rectangle that isEmpty tests for.
Rect2D::Rect2D() : m_min(Vector2::nan()), m_max(Vector2::nan()) {}

// Reads one of the empty names, or a four-number array named Rect2D::xyxy or Rect2D::xywh; xywh(1,
// 2, 3, 4) becomes xyxy(1, 2, 4, 6).
Rect2D::Rect2D(const Any& any) {
    const String& name = any.name();
    if (name == "Rect2D::empty" || name == "AABox2D::empty") {
        *this = empty();
        return;
    }
    any.verifyName("Rect2D::xyxy", "Rect2D::xywh");
    any.verifyType(Any::ARRAY);
    any.verifySize(4);
    const float a = float(any[0]);
    const float b = float(any[1]);
    const float c = float(any[2]);
    const float d = float(any[3]);
    *this = (name == "Rect2D::xywh") ? xywh(a, b, c, d) : xyxy(a, b, c, d);
}

const Rect2D& Rect2D::empty() {
    static const Rect2D value;
    return value;
}

Rect2D Rect2D::xywh(float x, float y, float width, float height) {
    return xyxy(x, y, x + width, y + height);
}

// Corners are sorted on each axis, so xyxy(5, 0, 1, 2) gives min (1, 0) and max (5, 2).
Rect2D Rect2D::xyxy(float x0, float y0, float x1, float y1) {
    Rect2D result;
    result.m_min = Vector2(std::min(x0, x1), std::min(y0, y1));
    result.m_max = Vector2(std::max(x0, x1), std::max(y0, y1));
    return result;
}

// Empty only when each corner has a NaN coordinate.
bool Rect2D::isEmpty() const {
    return (std::isnan(m_min.x) || std::isnan(m_min.y)) && (std::isnan(m_max.x) || std::isnan(m_max.y));
}

float Rect2D::width() const {
    return isEmpty() ? 0.0f : m_max.x - m_min.x;
}

float Rect2D::height() const {
    return isEmpty() ? 0.0f : m_max.y - m_min.y;
}

Rect2D Rect2D::border(float d) const {
    if (isEmpty()) {
        return empty();
    }
    // A border wider than half the size flips the corners through xyxy rather than emptying the
    // rectangle: width 4 with d 3 gives width 2.
    return xyxy(m_min.x + d, m_min.y + d, m_max.x - d, m_max.y - d);
}

Rect2D Rect2D::intersect(const Rect2D& other) const {
    // The comparisons are strict, so rectangles that only share an edge give empty; an empty
    // operand also gives empty, since NaN compares false.
    if (other.m_max.x > m_min.x && m_min.y < other.m_max.y && m_max.x > other.m_min.x && other.m_min.y < m_max.y) {
        return xyxy(std::max(m_min.x, other.m_min.x), std::max(m_min.y, other.m_min.y), std::min(m_max.x, other.m_max.x),
                    std::min(m_max.y, other.m_max.y));
    }
    return empty();
}

bool Rect2D::operator==(const Rect2D& other) const {
    // All empty rectangles are equal, whatever their NaN pattern.
    if (isEmpty() || other.isEmpty()) {
        return isEmpty() && other.isEmpty();
    }
    return m_min == other.m_min && m_max == other.m_max;
}

} // namespace Tarrow
