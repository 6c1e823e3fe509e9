// ConvexPolygon2D: the point-in-polygon test.
#include <Tarrow/math/ConvexPolygon2D.h>

namespace Tarrow {

// Copies the vertices, reversing their order when asked, so contains always sees one winding.
ConvexPolygon2D::ConvexPolygon2D(const Array<Vector2>& vertices, bool reverse) : m_vertices(vertices) {
    if (reverse) {
        m_vertices.reverse();
    }
}

// For each edge, the cross product of the vectors from the point to its two ends must have the
// sign the winding expects. Points on an edge pass, NaN fails, and a polygon with no vertices
// contains every point.
bool ConvexPolygon2D::contains(const Vector2& point, bool reverse) const {
    const float sign = reverse ? -1.0f : 1.0f;
    const int n = m_vertices.size();
    for (int i = 0; i < n; ++i) {
        const Vector2 a = m_vertices[i] - point;
        const Vector2 b = m_vertices[(i + 1) % n] - point;
        if (!(-(a.x * b.y - a.y * b.x) * sign >= 0.0f)) {
            return false;
        }
    }
    return true;
}

} // namespace Tarrow
