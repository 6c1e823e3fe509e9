// Convex polygon in space, vertices in boundary order.
#pragma once

#include <Tarrow/core/Array.h>
#include <Tarrow/math/Vector3.h>

namespace Tarrow {

// Keeps a copied vertex list readable by index; it checks no convexity, order or count, and
// vertex(i) leaves range checks to Array. The virtual destructor lets derived polygons be deleted
// through this type.
class ConvexPolygon {
public:
    ConvexPolygon() = default;
    explicit ConvexPolygon(const Array<Vector3>& vertices) : m_vertices(vertices) {}
    virtual ~ConvexPolygon() = default;
    ConvexPolygon(const ConvexPolygon&) = default;
    ConvexPolygon& operator=(const ConvexPolygon&) = default;

    const Array<Vector3>& vertices() const { return m_vertices; }
    int numVertices() const { return m_vertices.size(); }
    const Vector3& vertex(int i) const { return m_vertices[i]; }

private:
    Array<Vector3> m_vertices;
};

} // namespace Tarrow
