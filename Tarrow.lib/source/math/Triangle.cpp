// Triangle: the derived fields.
#include <Tarrow/math/Triangle.h>

#include <cmath>

namespace Tarrow {

Triangle::Triangle() : Triangle(Vector3::zero(), Vector3::zero(), Vector3::zero()) {}

// Edge i runs from vertex i to vertex i + 1, wrapping around, so edge 2 is a minus c; an edge of
// zero or NaN length stores a zero direction.
Triangle::Triangle(const Vector3& a, const Vector3& b, const Vector3& c) : m_vertices{a, b, c}, m_plane(a, b, c) {
    for (int i = 0; i < 3; ++i) {
        const Vector3 edge = m_vertices[(i + 1) % 3] - m_vertices[i];
        const float length = edge.length();
        m_edgeLengths[i] = length;
        m_edgeDirections[i] = (length == 0.0f || std::isnan(length)) ? Vector3::zero() : edge / length;
    }
    m_firstSide = b - a;
    m_secondSide = c - a;
    m_primaryAxis = m_plane.normal().primaryAxis();
    // Half the cross product of edges 0 and 2, rebuilt from their unit directions and lengths; a
    // zero-length edge gives area 0.
    m_area = 0.5f * m_edgeDirections[0].cross(m_edgeDirections[2]).length() * m_edgeLengths[0] * m_edgeLengths[2];
}

} // namespace Tarrow
