// Axis-aligned 3-D box, the engine's standard bounds. The default box is empty (all NaN).
#pragma once

#include <Tarrow/math/Vector3.h>

namespace Tarrow {

class Any;
class Box;
class Sphere;

class AABox {
public:
    /** The empty box. */
    AABox();
    AABox(const Vector3& low, const Vector3& high) : m_low(low), m_high(high) {}
    /** The box of a single point. */
    explicit AABox(const Vector3& point) : m_low(point), m_high(point) {}

    /** All six coordinates NaN. */
    static const AABox& empty();
    /** From minus to plus infinity on every axis. */
    static const AABox& inf();

    const Vector3& low() const { return m_low; }
    const Vector3& high() const { return m_high; }

    /** Empty when the low corner has a NaN coordinate. */
    bool isEmpty() const { return m_low.isNaN(); }
    bool isFinite() const { return m_low.isFinite() && m_high.isFinite(); }

    /** Grows to include the point; a NaN coordinate of the point leaves that coordinate alone. */
    void merge(const Vector3& point);
    void merge(const AABox& other);
    void merge(const Box& box);

    /** The high-z face first, then the low-z face, each counter-clockwise from (low x, low y); i outside 0-7 gives zero. */
    Vector3 corner(int i) const;
    Vector3 center() const { return (m_low + m_high) * 0.5f; }
    Vector3 extent() const { return m_high - m_low; }
    bool contains(const Vector3& point) const {
        return point.x >= m_low.x && point.y >= m_low.y && point.z >= m_low.z && point.x <= m_high.x &&
               point.y <= m_high.y && point.z <= m_high.z;
    }

    /** Centre and half the diagonal; an empty box has radius 0. */
    Sphere boundingSphere() const;

    /** AABox(lo, hi), AABox(p) for a point, AABox::empty() or AABox::inf(). */
    Any toAny() const;

    /** Exact corners; two empty boxes are equal. */
    bool operator==(const AABox& other) const;
    bool operator!=(const AABox& other) const { return !(*this == other); }

private:
    Vector3 m_low;
    Vector3 m_high;
};

} // namespace Tarrow
