// Line segment in the plane, used for hit-testing on screen.
#pragma once

#include <Tarrow/math/Vector2.h>

namespace Tarrow {

class LineSegment2D {
public:
    LineSegment2D() = default;

    static LineSegment2D fromTwoPoints(const Vector2& start, const Vector2& end);

    /** 0 gives the origin, anything else the end point. */
    Vector2 endPoint(int i) const { return (i == 0) ? m_origin : m_origin + m_direction; }
    float length() const { return m_length; }

    /** The point of the segment nearest p; the origin for a segment of (fuzzily) zero length. */
    Vector2 closestPoint(const Vector2& point) const;
    float distance(const Vector2& point) const { return (closestPoint(point) - point).length(); }

private:
    Vector2 m_origin;
    Vector2 m_direction;
    float m_length = 0.0f;
};

} // namespace Tarrow
