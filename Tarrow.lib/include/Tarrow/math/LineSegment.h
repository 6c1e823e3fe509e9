// Line segment in space: a start point and the direction to the end point.
#pragma once

#include <Tarrow/math/Vector3.h>

namespace Tarrow {

class LineSegment {
public:
    LineSegment() = default;
    virtual ~LineSegment() = default;
    LineSegment(const LineSegment&) = default;
    LineSegment& operator=(const LineSegment&) = default;

    static LineSegment fromTwoPoints(const Vector3& start, const Vector3& end) {
        LineSegment result;
        result.m_start = start;
        result.m_direction = end - start;
        return result;
    }

    /** 1 gives the end point, anything else the start. */
    Vector3 endPoint(int i) const { return (i == 1) ? m_start + m_direction : m_start; }
    const Vector3& start() const { return m_start; }
    /** End point minus start point. */
    const Vector3& direction() const { return m_direction; }
    float length() const { return m_direction.length(); }

private:
    Vector3 m_start;
    Vector3 m_direction;
};

} // namespace Tarrow
