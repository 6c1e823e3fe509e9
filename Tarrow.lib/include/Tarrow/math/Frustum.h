// View volume as a convex solid, possibly unbounded: homogeneous corners and faces with inward normals.
#pragma once

#include <Tarrow/core/SmallArray.h>
#include <Tarrow/math/Plane.h>
#include <Tarrow/math/Vector4.h>

namespace Tarrow {

class Frustum {
public:
    class Face {
    public:
        /** Indices into vertexPos, counter-clockwise seen from inside. */
        int vertexIndex[4] = {0, 0, 0, 0};
        /** Unit normal pointing into the volume. */
        Plane plane;
    };

    /** Corners with w = 1 for finite points and w = 0 for points at infinity in direction (x, y, z). */
    SmallArray<Vector4, 8> vertexPos;
    SmallArray<Face, 6> faceArray;

    /** Whether the point lies on the inner side of every face. */
    bool contains(const Vector3& point) const {
        for (int i = 0; i < faceArray.size(); ++i) {
            if (!faceArray[i].plane.halfSpaceContainsClamped(point)) {
                return false;
            }
        }
        return true;
    }
};

} // namespace Tarrow
