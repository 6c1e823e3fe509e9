// Sphere: bounds, frustum culling, merging and the frame transform.
#include <Tarrow/math/Sphere.h>

#include <Tarrow/core/debugAssert.h>
#include <Tarrow/math/AABox.h>
#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/Plane.h>

#include <cmath>

namespace Tarrow {

void Sphere::bounds(AABox& result) const {
    const Vector3 extent(radius, radius, radius);
    result = AABox(center - extent, center + extent);
}

// Tests the planes in order, plane i only when bit i of mask is set, and reports the first plane
// that culls, or -1. An infinite or NaN radius is never culled.
bool Sphere::culledBy(const Plane* planes, int count, int& cullingPlane, uint32_t mask) const {
    if (!std::isfinite(radius)) {
        return false;
    }
    alwaysAssert(count < 31, "numPlanes < 31");
    for (int i = 0; i < count; ++i) {
        if ((mask & 1u) != 0) {
            // The point of the sphere farthest into the plane's inside.
            const Vector3 deepest = center + planes[i].normal() * radius;
            // If even that point fails the plane's test, no part of the sphere passes it.
            if (!planes[i].halfSpaceContainsClamped(deepest)) {
                cullingPlane = i;
                return true;
            }
        }
        mask >>= 1;
    }
    cullingPlane = -1;
    return false;
}

bool Sphere::culledBy(const Array<Plane>& planes, int& cullingPlane, uint32_t mask) const {
    return culledBy(planes.data(), planes.size(), cullingPlane, mask);
}

void Sphere::merge(const Sphere& other) {
    const float distanceSquared = (center - other.center).squaredLength();
    // With finite values, coincident centres fall into one of the two containment cases, so the
    // division below does not see a zero distance.
    if (radius <= other.radius && distanceSquared <= (other.radius - radius) * (other.radius - radius)) {
        *this = other;
        return;
    }
    if (radius >= other.radius && distanceSquared <= (radius - other.radius) * (radius - other.radius)) {
        return;
    }
    // Otherwise the result spans the far points of both spheres along the line through the
    // centres: centres 0 and 10 on x, with radii 1 and 2, give centre 5.5 and radius 6.5.
    const Vector3 away = (center - other.center) / std::sqrt(distanceSquared);
    const Vector3 farHere = center + away * radius;
    const Vector3 farThere = other.center - away * other.radius;
    center = (farHere + farThere) / 2.0f;
    radius = (farHere - farThere).length() / 2.0f;
}

String Sphere::toString() const {
    return format("Sphere(<%g, %g, %g>, %g)", double(center.x), double(center.y), double(center.z), double(radius));
}

Sphere CoordinateFrame::toWorldSpace(const Sphere& sphere) const {
    // The centre is transformed; the radius is carried over unchanged.
    return Sphere(pointToWorldSpace(sphere.center), sphere.radius);
}

} // namespace Tarrow
