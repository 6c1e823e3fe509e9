// Triangle with its plane, edges, area and primary axis derived once when the vertices are set.
#pragma once

#include <Tarrow/math/Plane.h>
#include <Tarrow/math/Vector3.h>

namespace Tarrow {

class Triangle {
public:
    /** Three vertices at the origin: zero edges and area, and a NaN plane. */
    Triangle();
    Triangle(const Vector3& a, const Vector3& b, const Vector3& c);

    /** Vertex 0, 1 or 2. */
    const Vector3& vertex(int i) const { return m_vertices[i]; }
    /** Unit direction of edge i (0: A to B, 1: B to C, 2: C to A), zero for an edge of length 0. */
    const Vector3& edgeDirection(int i) const { return m_edgeDirections[i]; }
    float edgeLength(int i) const { return m_edgeLengths[i]; }
    const Plane& plane() const { return m_plane; }
    const Vector3& normal() const { return m_plane.normal(); }
    /** The axis of the normal's largest component. */
    int primaryAxis() const { return m_primaryAxis; }
    /** B - A and C - A. */
    const Vector3& firstSide() const { return m_firstSide; }
    const Vector3& secondSide() const { return m_secondSide; }
    float area() const { return m_area; }

private:
    Vector3 m_vertices[3];
    Vector3 m_edgeDirections[3];
    float m_edgeLengths[3] = {0.0f, 0.0f, 0.0f};
    Plane m_plane;
    int m_primaryAxis = 0;
    Vector3 m_firstSide;
    Vector3 m_secondSide;
    float m_area = 0.0f;
};

} // namespace Tarrow
