// Infinite plane with a side: normal . p = distance, the positive half-space on the normal's side.
#pragma once

#include <Tarrow/math/Vector3.h>

namespace Tarrow {

class Plane {
public:
    /** Unit normal (0, 1, 0) and distance 0. */
    Plane() = default;
    /** Through three points, counter-clockwise seen from the positive side. */
    Plane(const Vector3& a, const Vector3& b, const Vector3& c);
    /** The normal is normalised; the plane passes through the point. */
    Plane(const Vector3& normal, const Vector3& point);
    virtual ~Plane() = default;
    Plane(const Plane&) = default;
    Plane& operator=(const Plane&) = default;

    /** The plane a x + b y + c z + d = 0. */
    static Plane fromEquation(float a, float b, float c, float d);

    const Vector3& normal() const { return m_normal; }
    float distance() const { return m_distance; }

    /** The coefficients of normal . p + d = 0. */
    void equation(Vector3& normal, float& d) const {
        normal = m_normal;
        d = -m_distance;
    }

    /** Whether p lies on the positive side, with p's coordinates first clamped to the finite floats. */
    bool halfSpaceContainsClamped(const Vector3& point) const;

    bool operator==(const Plane& other) const { return m_normal == other.m_normal && m_distance == other.m_distance; }

private:
    Vector3 m_normal = Vector3(0.0f, 1.0f, 0.0f);
    float m_distance = 0.0f;
};

} // namespace Tarrow
