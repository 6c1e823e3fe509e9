// Ray with values precomputed for fast intersection tests; a miss is the time +infinity.
#pragma once

#include <Tarrow/math/Vector3.h>

namespace Tarrow {

class AABox;
class Box;
class Sphere;

class Ray {
public:
    /** Sign classes of the direction: M negative, O zero (either sign), P positive, for x, y, z. */
    enum Classification : int {
        MMM = 0, MMP, MPM, MPP, PMM, PMP, PPM, PPP, POO, MOO, OPO, OMO, OOP, OOM, OMM, OMP, OPM, OPP,
        MOM, MOP, POM, POP, MMO, MPO, PMO, PPO
    };

    Ray() { set(Vector3::zero(), Vector3::zero()); }
    Ray(const Vector3& origin, const Vector3& direction) { set(origin, direction); }

    /** Stores both and refreshes the derived values; the direction is not normalised. */
    void set(const Vector3& origin, const Vector3& direction);

    const Vector3& origin() const { return m_origin; }
    const Vector3& direction() const { return m_direction; }
    /** (1/dx, 1/dy, 1/dz), infinite for a zero component. */
    const Vector3& inverseDirection() const { return m_inverseDirection; }
    Classification classification() const { return m_classification; }
    /** dx/dy, dy/dx, dz/dy, dy/dz, dx/dz, dz/dx. */
    const float* slopes() const { return m_slopes; }
    /** The intercepts that go with the slopes. */
    const float* slopeConstants() const { return m_slopeConstants; }

    Vector3 pointAt(float t) const { return m_origin + m_direction * t; }

    /** The distance to the box's entry point; 0 from inside. */
    float intersectionTime(const AABox& box) const;
    /** The time to the first face hit from outside; 0 from inside. */
    float intersectionTime(const Box& box) const;
    /** A solid sphere gives 0 from inside; a hollow one the time to its far side. */
    float intersectionTime(const Sphere& sphere, bool solid = false) const;
    /**
     One-sided triangle test (hits only the front, where (B - A) x (C - A) points towards the ray's
     origin) with precomputed edges B - A and C - A. The weights of A, B and C are written on a hit.
    */
    float intersectionTime(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& edge01,
                           const Vector3& edge02, float& w0, float& w1, float& w2) const;
    float intersectionTime(const Vector3& a, const Vector3& b, const Vector3& c) const {
        float w0, w1, w2;
        return intersectionTime(a, b, c, b - a, c - a, w0, w1, w2);
    }

private:
    Vector3 m_origin;
    Vector3 m_direction;
    Vector3 m_inverseDirection;
    Classification m_classification = OOP;
    float m_slopes[6] = {};
    float m_slopeConstants[6] = {};
};

} // namespace Tarrow
