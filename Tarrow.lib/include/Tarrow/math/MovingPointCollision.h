// When a point moving with constant velocity first touches a fixed shape, with the contact point
// and the surface normal there. A miss is the time +infinity; shapes are hit from outside.
#pragma once

#include <Tarrow/math/Vector3.h>

namespace Tarrow {

class AABox;
class Box;
class Plane;
class Sphere;

class MovingPointCollision {
public:
    /**
     Whether the point enters the box, with the entry point and the entry face's normal. A point
     that starts inside reports false with inside set and location = point.
    */
    static bool contactOnAABox(const Vector3& point, const Vector3& velocity, const AABox& box, Vector3& location,
                               bool& inside, Vector3& normal);
    /** The distance (not a multiple of the velocity) from the point to where it enters the box. */
    static float timeToAABox(const Vector3& point, const Vector3& velocity, const AABox& box, Vector3& location,
                             bool& inside, Vector3& normal);
    /** Hits only the front; a point on the plane hits at once. */
    static float timeToPlane(const Vector3& point, const Vector3& velocity, const Plane& plane, Vector3& location,
                             Vector3& normal);
    /** The rectangle A, B, C, D, its front given by A, B, C counter-clockwise. */
    static float timeToRectangle(const Vector3& point, const Vector3& velocity, const Vector3& a, const Vector3& b,
                                 const Vector3& c, const Vector3& d, Vector3& location, Vector3& normal);
    static float timeToBox(const Vector3& point, const Vector3& velocity, const Box& box, Vector3& location,
                           Vector3& normal);
    /** A solid sphere is hit at once from inside; a hollow one at its far side. */
    static float timeToSphere(const Vector3& point, const Vector3& velocity, const Sphere& sphere, Vector3& location,
                              Vector3& normal, bool solid = false);

    /**
     Whether q (on the triangle's plane) lies in the triangle, edges included, tested in the
     projection that drops the given axis (-1: the normal's primary axis). Barycentric gets the
     weights of A, B and C. A degenerate triangle contains only A.
    */
    static bool pointInTriangle(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& normal,
                                const Vector3& q, Vector3& barycentric, int axis = -1);
    static bool pointInRectangle(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d,
                                 const Vector3& normal, const Vector3& q);
};

} // namespace Tarrow
