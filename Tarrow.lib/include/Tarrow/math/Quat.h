// Quaternion (x, y, z, w), the rotation form used wherever rotations are interpolated. It need not be
// of unit length: splines combine quaternions component-wise, and the conversions normalise.
#pragma once

#include <Tarrow/math/Vector3.h>

#include <cmath>
#include <limits>

namespace Tarrow {

class Any;
class Matrix3;

class Quat {
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    /** The identity rotation (0, 0, 0, 1). */
    constexpr Quat() = default;
    constexpr Quat(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}
    /**
     The rotation of a matrix by the largest-diagonal method; the result has its component on the
     largest diagonal axis not above zero. Rotations too small to resolve give the identity.
    */
    explicit Quat(const Matrix3& rotation);

    /** Reads Quat(x, y, z, w), or any Matrix3 form (name compared without letter case). */
    explicit Quat(const Any& any);

    /** Rotation about a unit axis by an angle in radians. */
    static Quat fromAxisAngleRotation(const Vector3& axis, float angle);

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    constexpr Quat operator+(const Quat& q) const { return Quat(x + q.x, y + q.y, z + q.z, w + q.w); }
    constexpr Quat operator-(const Quat& q) const { return Quat(x - q.x, y - q.y, z - q.z, w - q.w); }
    constexpr Quat operator-() const { return Quat(-x, -y, -z, -w); }
    constexpr Quat operator*(float s) const { return Quat(x * s, y * s, z * s, w * s); }
    /** The Hamilton product: the rotation q applied first, then this. */
    Quat operator*(const Quat& q) const;
    Quat& operator+=(const Quat& q) { return *this = *this + q; }
    Quat& operator*=(float s) { return *this = *this * s; }

    constexpr bool operator==(const Quat& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    constexpr bool operator!=(const Quat& q) const { return !(*this == q); }

    constexpr float dot(const Quat& q) const { return x * q.x + y * q.y + z * q.z + w * q.w; }
    float length() const { return std::sqrt(dot(*this)); }
    /** Multiplied by the reciprocal of its length. */
    Quat normalized() const { return *this * (1.0f / length()); }
    constexpr Quat conjugate() const { return Quat(-x, -y, -z, w); }
    constexpr Vector3 imaginary() const { return Vector3(x, y, z); }

    /** The rotation matrix of the normalised quaternion; a zero quaternion gives NaN elements. */
    Matrix3 toRotationMatrix() const;

    /**
     Spherical interpolation from this towards other by alpha along the shorter arc. Below the
     threshold angle it falls back to a normalised linear blend; one call turns by at most maxAngle.
    */
    Quat slerp(const Quat& other, float alpha, float threshold = 0.05f,
               float maxAngle = std::numeric_limits<float>::infinity()) const;
};

inline constexpr Quat operator*(float s, const Quat& q) { return q * s; }

} // namespace Tarrow
