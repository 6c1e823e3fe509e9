// LineSegment2D: closest points.
#include <Tarrow/math/LineSegment2D.h>

namespace Tarrow {

// The direction holds the full offset from start to end, not a unit vector, so t = 1 reaches the
// end.
LineSegment2D LineSegment2D::fromTwoPoints(const Vector2& start, const Vector2& end) {
    LineSegment2D result;
    result.m_origin = start;
    result.m_direction = end - start;
    result.m_length = result.m_direction.length();
    return result;
}

// t is the point's projection as a fraction of the segment, clamped to 0 to 1; a NaN t returns the
// origin. For origin (0,0), direction (4,0) and point (2,3), t = 8/16 = 0.5, giving (2,0).
Vector2 LineSegment2D::closestPoint(const Vector2& point) const {
    if (fuzzyEq(m_length, 0.0f)) {
        return m_origin;
    }
    const float t = m_direction.dot(point - m_origin) / (m_length * m_length);
    if (!(t >= 0.0f)) {
        return m_origin;
    }
    if (t > 1.0f) {
        return m_origin + m_direction;
    }
    return m_origin + m_direction * t;
}

} // namespace Tarrow
