// MovingPointCollision: contact times of a moving point against boxes, planes, rectangles and spheres.
#include <Tarrow/math/MovingPointCollision.h>

#include <Tarrow/math/AABox.h>
#include <Tarrow/math/Box.h>
#include <Tarrow/math/Plane.h>
#include <Tarrow/math/Sphere.h>
#include <Tarrow/math/scalarMath.h>

#include <cmath>
#include <limits>

namespace Tarrow {

namespace {
} // namespace

// Slab test: each axis on which the point lies outside the box gets the time its coordinate
// reaches the nearer face, and the largest such time is the entry moment. Axes already inside
// their slab keep -1, so they never win. Example: point (-2,0,0), velocity (1,0,0), box from -1 to
// 1: maxT.x = 1 and axis 0; y and z at t = 1 are 0 and lie inside, so location is (-1,0,0) and
// normal (-1,0,0).
bool MovingPointCollision::contactOnAABox(const Vector3& point, const Vector3& velocity, const AABox& box,
                                          Vector3& location, bool& inside, Vector3& normal) {
    inside = true;
    Vector3 maxT(-1.0f, -1.0f, -1.0f);
    const Vector3& low = box.low();
    const Vector3& high = box.high();
    for (int i = 0; i < 3; ++i) {
        // Only a velocity of +0 skips the division; -0 divides and gives an infinite time.
        const bool positiveZero = floatBits(velocity[i]) == 0u;
        if (point[i] < low[i]) {
            location[i] = low[i];
            inside = false;
            if (!positiveZero) {
                maxT[i] = (low[i] - point[i]) / velocity[i];
            }
        } else if (point[i] > high[i]) {
            location[i] = high[i];
            inside = false;
            if (!positiveZero) {
                maxT[i] = (high[i] - point[i]) / velocity[i];
            }
        }
    }
    // Starting inside is reported as no contact, with location set to the point and normal left
    // unwritten.
    if (inside) {
        location = point;
        return false;
    }
    int axis = 0;
    if (maxT[1] > maxT[axis]) {
        axis = 1;
    }
    if (maxT[2] > maxT[axis]) {
        axis = 2;
    }
    // signbit also catches -0, so a contact must lie ahead of the point.
    if (std::signbit(maxT[axis])) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        if (i == axis) {
            continue;
        }
        location[i] = point[i] + maxT[axis] * velocity[i];
        // Written as !(>=) so that a NaN coordinate fails the test too.
        if (!(location[i] >= low[i]) || location[i] > high[i]) {
            return false;
        }
    }
    normal = Vector3::zero();
    // The normal opposes the motion along the hit axis: moving in -x meets the +x face.
    normal[axis] = (velocity[axis] <= 0.0f) ? 1.0f : -1.0f;
    return true;
}

// Returns the straight-line distance from the point to the contact rather than the velocity
// multiplier, so it equals contactOnAABox's time only for a unit-length velocity; a start inside
// yields infinity with inside set.
float MovingPointCollision::timeToAABox(const Vector3& point, const Vector3& velocity, const AABox& box,
                                        Vector3& location, bool& inside, Vector3& normal) {
    if (contactOnAABox(point, velocity, box, location, inside, normal)) {
        return (location - point).length();
    }
    return infinityFloat;
}

// Only approaches from the side the normal faces count. Example: plane y = 0 (normal (0,1,0), e =
// 0), point y = 2 and velocity (0,-1,0) give g = 2, approach = -1 and t = 2, landing at y = 0.
// Times are in units of the velocity, and misses leave normal unwritten.
float MovingPointCollision::timeToPlane(const Vector3& point, const Vector3& velocity, const Plane& plane,
                                        Vector3& location, Vector3& normal) {
    Vector3 n;
    float e;
    plane.equation(n, e);
    const float g = n.dot(point);
    if (fuzzyEq(g + e, 0.0f)) {
        location = point;
        normal = n;
        return 0.0f;
    }
    const float approach = n.dot(velocity);
    // Parallel motion and motion away from the front never hit, and neither does a point behind
    // the plane heading toward it.
    if (approach >= 0.0f) {
        location = Vector3::inf();
        return infinityFloat;
    }
    const float t = -(g + e) / approach;
    // A point behind the plane moving further back gives a negative t; the negated test also sends
    // a NaN t to infinity.
    if (!(t >= 0.0f)) {
        location = Vector3::inf();
        return infinityFloat;
    }
    location = point + velocity * t;
    normal = n;
    return t;
}

float MovingPointCollision::timeToRectangle(const Vector3& point, const Vector3& velocity, const Vector3& a,
                                            const Vector3& b, const Vector3& c, const Vector3& d, Vector3& location,
                                            Vector3& normal) {
    const Plane plane(a, b, c);
    const float time = timeToPlane(point, velocity, plane, location, normal);
    // A plane hit that falls outside the rectangle still leaves location at that plane point while
    // infinity is returned.
    if (time == infinityFloat || pointInRectangle(a, b, c, d, plane.normal(), location)) {
        return time;
    }
    return infinityFloat;
}

// The first face's result seeds best, location and normal. Later faces replace them only with a
// strictly smaller time, so on a tie the earlier face wins. Each later face is split into
// triangles c0 c1 c2 and c2 c3 c0, as in pointInRectangle.
float MovingPointCollision::timeToBox(const Vector3& point, const Vector3& velocity, const Box& box,
                                      Vector3& location, Vector3& normal) {
    Vector3 c0, c1, c2, c3;
    box.faceCorners(0, c0, c1, c2, c3);
    float best = timeToRectangle(point, velocity, c0, c1, c2, c3, location, normal);
    for (int face = 1; face < 6; ++face) {
        box.faceCorners(face, c0, c1, c2, c3);
        const Plane plane(c0, c1, c2);
        Vector3 faceLocation;
        Vector3 faceNormal;
        float time = timeToPlane(point, velocity, plane, faceLocation, faceNormal);
        if (time != infinityFloat) {
            Vector3 weights;
            if (!pointInTriangle(c0, c1, c2, plane.normal(), faceLocation, weights) &&
                !pointInTriangle(c2, c3, c0, plane.normal(), faceLocation, weights)) {
                time = infinityFloat;
            }
        }
        if (time < best) {
            best = time;
            location = faceLocation;
            normal = faceNormal;
        }
    }
    return best;
}

// With solid set, a start inside the sphere is an immediate hit; a hollow sphere is tested for
// crossing its surface. Example: center at the origin, radius 1, point (-3,0,0), velocity (2,0,0):
// along = 3, squared line distance 9 - 9 = 0, halfChord = 1, so time = (3 - 1) * 0.5 = 1 and
// location (-1,0,0).
float MovingPointCollision::timeToSphere(const Vector3& point, const Vector3& velocity, const Sphere& sphere,
                                         Vector3& location, Vector3& normal, bool solid) {
    if (solid && sphere.contains(point)) {
        location = point;
        normal = (point - sphere.center).direction();
        return 0.0f;
    }
    const Vector3 toCenter = sphere.center - point;
    const float inverseSpeed = 1.0f / velocity.length();
    const float along = toCenter.dot(velocity * inverseSpeed);
    const float distanceSquared = toCenter.dot(toCenter);
    const float radiusSquared = sphere.radius * sphere.radius;
    // along is the distance to the closest approach along the unit direction, and distanceSquared
    // - along * along is the squared distance of the line from the center. The motion misses when
    // the point is outside and heading away, or when the line passes farther out than the radius.
    if ((along < 0.0f && distanceSquared > radiusSquared) || radiusSquared < distanceSquared - along * along) {
        location = Vector3::inf();
        return infinityFloat;
    }
    const float halfChord = std::sqrt(radiusSquared - (distanceSquared - along * along));
    // From inside a hollow sphere the point leaves through the far side.
    const float time = (radiusSquared < distanceSquared) ? (along - halfChord) * inverseSpeed
                                                         : (along + halfChord) * inverseSpeed;
    location = point + velocity * time;
    normal = (location - sphere.center).direction();
    return time;
}

// The test works in 2D. The axis (normal.primaryAxis() unless the caller passes one) is dropped,
// and i, j are the two remaining axes in cyclic order. area is twice the signed projected area,
// and each weight is a sub-triangle's area over it. Example: a (0,0,0), b (1,0,0), c (0,1,0), q
// (0.25,0.25,0) with axis 2 give area 1 and weights (0.5, 0.25, 0.25). q is taken to lie in the
// plane, and barycentric is written only on success.
bool MovingPointCollision::pointInTriangle(const Vector3& a, const Vector3& b, const Vector3& c,
                                           const Vector3& normal, const Vector3& q, Vector3& barycentric, int axis) {
    if (axis == -1) {
        axis = normal.primaryAxis();
    }
    const int i = (axis + 1) % 3;
    const int j = (axis + 2) % 3;
    const float area = (b[i] - a[i]) * (c[j] - a[j]) - (b[j] - a[j]) * (c[i] - a[i]);
    // A flat or NaN projection cannot be divided by, so only q equal to a counts as inside.
    if (area == 0.0f || std::isnan(area)) {
        return q == a;
    }
    const float b0 = ((b[i] - q[i]) * (c[j] - q[j]) - (c[i] - q[i]) * (b[j] - q[j])) / area;
    // The negated range tests also reject NaN weights.
    if (!(b0 >= 0.0f && b0 <= 1.0f)) {
        return false;
    }
    const float b1 = ((q[i] - a[i]) * (c[j] - a[j]) - (c[i] - a[i]) * (q[j] - a[j])) / area;
    if (!(b1 >= 0.0f && b1 <= 1.0f)) {
        return false;
    }
    const float b2 = 1.0f - b0 - b1;
    if (!(b2 >= 0.0f && b2 <= 1.0f)) {
        return false;
    }
    barycentric = Vector3(b0, b1, b2);
    return true;
}

// The corners must go in order around the rectangle. The quad is split along the a-c diagonal, so
// a point on that diagonal passes through either half.
bool MovingPointCollision::pointInRectangle(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d,
                                            const Vector3& normal, const Vector3& q) {
    Vector3 weights;
    return pointInTriangle(a, b, c, normal, q, weights) || pointInTriangle(c, d, a, normal, q, weights);
}

} // namespace Tarrow
