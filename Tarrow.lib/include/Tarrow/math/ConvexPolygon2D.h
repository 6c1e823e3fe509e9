// Convex polygon on screen, for hit-testing handles.
#pragma once

#include <Tarrow/core/Array.h>
#include <Tarrow/math/Vector2.h>

namespace Tarrow {

class ConvexPolygon2D {
public:
    ConvexPolygon2D() = default;
    /** Copies the vertices, reversing their order when reverse is true. */
    explicit ConvexPolygon2D(const Array<Vector2>& vertices, bool reverse = false);

    /**
     Whether p lies inside or on an edge. Without reversal the vertices turn clockwise in a y-up
     frame (counter-clockwise on a y-down screen). A polygon without vertices contains every point.
    */
    bool contains(const Vector2& point, bool reverse = false) const;

    const Array<Vector2>& vertices() const { return m_vertices; }

private:
    Array<Vector2> m_vertices;
};

} // namespace Tarrow
