// One pickable handle of the third-person manipulator: polylines in the controlled frame, drawn as
// lit lines and projected to the screen once per draw so the mouse can be tested against them.
#pragma once

#include <Tarrow/core/Array.h>
#include <Tarrow/math/Color3.h>
#include <Tarrow/math/LineSegment.h>
#include <Tarrow/math/LineSegment2D.h>
#include <Tarrow/math/Vector2.h>

namespace Tarrow {

class RenderDevice;

/**
 Picking never projects: `contains` compares a point with the screen segments cached by the last
 `computeProjection`, which is why a handle cannot be picked before it has been drawn once.
*/
class TPMHandle {
public:
    /** Each inner array is one polyline: segment k ends where segment k + 1 starts. */
    Array<Array<LineSegment>> m_polylines;
    /** An invisible handle is picked but not drawn by render (the arrows are drawn elsewhere). */
    bool m_visible = true;
    /** Per polyline, its segments in render-target pixels. */
    Array<Array<LineSegment2D>> m_screenSegments;
    /** Per polyline, the depth after the perspective division of each of its vertices. */
    Array<Array<float>> m_screenDepth;
    /** Per polyline, the reciprocal of the clip-space w of each of its vertices. */
    Array<Array<float>> m_screenW;

    /** Replaces the geometry with one polyline through the points. */
    void setPolyline(const Array<Vector3>& points);

    /** Number of vertices of polyline i: its segments plus one. */
    int vertexCount(int polyline) const { return m_polylines[polyline].size() + 1; }
    /** Vertex k of polyline i: the start of segment k, or the end of the last segment. */
    Vector3 vertex(int polyline, int k) const;

    /** Projects every vertex under the device's current matrices and viewport. */
    void computeProjection(RenderDevice* rd);

    /**
     Whether `point` lies within `lineRadius` pixels of a polyline nearer than `nearestDepth`. On a
     hit, lowers `nearestDepth` to the hit's depth and sets `tangent` (screen pixels per unit of
     length along the hit segment) and `w` (of the segment's first vertex).
    */
    bool contains(const Vector2& point, float& nearestDepth, Vector2& tangent, float& w, float lineRadius) const;

    /**
     Draws each polyline as a line strip lit by normals that face the eye, thinner with distance,
     with its hidden parts faintly, and writes its depth when depth writes are on.
    */
    void render(RenderDevice* rd, const Color3& color, float lineScale) const;
};

} // namespace Tarrow
