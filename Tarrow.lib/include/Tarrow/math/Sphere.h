// Sphere: bounding volumes of models and surfaces, and the frustum test the renderer runs on each.
#pragma once

#include <Tarrow/core/Array.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/math/Vector3.h>

namespace Tarrow {

class AABox;
class Plane;

class Sphere {
public:
    Vector3 center;
    float radius = 0.0f;

    Sphere() = default;
    Sphere(const Vector3& center, float radius) : center(center), radius(radius) {}
    virtual ~Sphere() = default;
    Sphere(const Sphere&) = default;
    Sphere& operator=(const Sphere&) = default;

    /** Points on the surface are inside. */
    bool contains(const Vector3& point) const { return radius * radius >= (point - center).squaredLength(); }
    /** Touching spheres intersect. */
    bool intersects(const Sphere& other) const { return other.radius + radius >= (other.center - center).length(); }
    void bounds(AABox& result) const;

    /**
     Whether the sphere lies wholly outside one of the planes (normals pointing inside). Bit i of the
     mask enables plane i; cullingPlane gets the culling plane's index, or -1 when none culls. A
     sphere whose radius is not finite is never culled and leaves cullingPlane alone. At most 30 planes.
    */
    bool culledBy(const Plane* planes, int count, int& cullingPlane, uint32_t mask = 0xFFFFFFFFu) const;
    bool culledBy(const Array<Plane>& planes, int& cullingPlane, uint32_t mask = 0xFFFFFFFFu) const;

    /** Grows to the smallest sphere enclosing both. */
    void merge(const Sphere& other);

    /** "Sphere(<x, y, z>, r)". */
    virtual String toString() const;
};

} // namespace Tarrow
