// Three-component float vector: points and directions in space alike.
#pragma once

#include <Tarrow/math/scalarMath.h>
#include <Tarrow/math/Vector2.h>

#include <cstdint>

namespace Tarrow {

class Any;
class BinaryInput;
class Random;
class TextInput;

class Vector3 {
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(float x, float y, float z) : x(x), y(y), z(z) {}
    constexpr Vector3(const Vector2& v, float z) : x(v.x), y(v.y), z(z) {}

    /** Three 32-bit floats in the stream's byte order. */
    void deserialize(BinaryInput& input);

    /**
     Reads Vector3(x, y, z), Point3(x, y, z), a table of the keys x, y and z, or one of the named
     constants Vector3::inf, Vector3::zero and Vector3::nan (also spelled with Point3).
    */
    explicit Vector3(const Any& any);
    /** An array named "Vector3", or the given name. */
    Any toAny() const;
    Any toAny(const String& name) const;

    /** The token form "(x, y, z)". */
    void deserialize(TextInput& input);

    static const Vector3& zero();
    static const Vector3& one();
    static const Vector3& unitX();
    static const Vector3& unitY();
    static const Vector3& unitZ();
    static const Vector3& inf();
    static const Vector3& nan();
    /** The largest finite float in every component, and its negative. */
    static const Vector3& maxFinite();
    static const Vector3& minFinite();

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    constexpr Vector3 operator+(const Vector3& v) const { return Vector3(x + v.x, y + v.y, z + v.z); }
    constexpr Vector3 operator-(const Vector3& v) const { return Vector3(x - v.x, y - v.y, z - v.z); }
    constexpr Vector3 operator-() const { return Vector3(-x, -y, -z); }
    constexpr Vector3 operator*(const Vector3& v) const { return Vector3(x * v.x, y * v.y, z * v.z); }
    constexpr Vector3 operator*(float s) const { return Vector3(x * s, y * s, z * s); }
    constexpr Vector3 operator/(const Vector3& v) const { return Vector3(x / v.x, y / v.y, z / v.z); }

    /** Multiplies by the reciprocal 1/s, formed once. */
    Vector3 operator/(float s) const {
        const float inverse = 1.0f / s;
        return Vector3(x * inverse, y * inverse, z * inverse);
    }

    Vector3& operator+=(const Vector3& v) { x += v.x; y += v.y; z += v.z; return *this; }
    Vector3& operator-=(const Vector3& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    Vector3& operator*=(const Vector3& v) { x *= v.x; y *= v.y; z *= v.z; return *this; }
    Vector3& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    Vector3& operator/=(float s) { return *this = *this / s; }

    constexpr bool operator==(const Vector3& v) const { return x == v.x && y == v.y && z == v.z; }
    constexpr bool operator!=(const Vector3& v) const { return !(*this == v); }

    constexpr float dot(const Vector3& v) const { return x * v.x + y * v.y + z * v.z; }
    constexpr Vector3 cross(const Vector3& v) const {
        return Vector3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
    }
    constexpr float squaredLength() const { return x * x + y * y + z * z; }
    float length() const { return std::sqrt(squaredLength()); }

    /** The vector scaled to unit length (multiplied by the reciprocal length); zero stays zero. */
    Vector3 direction() const;

    /**
     A unit direction that tolerates near-zero and near-unit input: zero below a length of 1e-7
     (NaN too), the vector itself when its length is within 1e-5 of 1, else the normalised vector.
    */
    Vector3 directionOrZero() const;

    Vector3 min(const Vector3& v) const { return Vector3(std::fmin(x, v.x), std::fmin(y, v.y), std::fmin(z, v.z)); }
    Vector3 max(const Vector3& v) const { return Vector3(std::fmax(x, v.x), std::fmax(y, v.y), std::fmax(z, v.z)); }
    Vector3 abs() const { return Vector3(std::fabs(x), std::fabs(y), std::fabs(z)); }
    float min() const { return std::fmin(x, std::fmin(y, z)); }
    float max() const { return std::fmax(x, std::fmax(y, z)); }

    constexpr Vector2 xy() const { return Vector2(x, y); }
    constexpr Vector2 xz() const { return Vector2(x, z); }
    constexpr Vector3 zxy() const { return Vector3(z, x, y); }

    bool isNaN() const { return std::isnan(x) || std::isnan(y) || std::isnan(z); }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
    bool isZero() const { return x == 0.0f && y == 0.0f && z == 0.0f; }
    bool fuzzyEq(const Vector3& v) const {
        return Tarrow::fuzzyEq(x, v.x) && Tarrow::fuzzyEq(y, v.y) && Tarrow::fuzzyEq(z, v.z);
    }

    /** Index of the component of largest magnitude; ties go to the later axis. */
    int primaryAxis() const;

    /** For this unit normal, two unit tangents perpendicular to it and to each other, t2 = n x t1. */
    void tangentBasis(Vector3& tangent1, Vector3& tangent2) const;

    /** The mirror image of this vector about a normal of any length. */
    Vector3 reflectAbout(const Vector3& normal) const;

    /**
     The refracted direction of travel of a ray moving along this vector through a surface with the
     given normal (any length); the zero vector on total internal reflection.
    */
    Vector3 refractionDirection(const Vector3& normal, float indexInside, float indexOutside) const;

    /** A cosine-weighted random direction about a unit normal. */
    static Vector3 randomCosineHemisphere(const Vector3& normal, Random& random);
    /** The same over the whole sphere: the hemisphere about -normal half of the time. */
    static Vector3 randomCosineSphere(const Vector3& normal, Random& random);

    /** bits(x) ^ ~bits(y) ^ (~(bits(z) >> 16) | (bits(z) << 16)), modulo 2^32. */
    uint32_t hashCode() const;
};

inline constexpr Vector3 operator*(float s, const Vector3& v) { return v * s; }

} // namespace Tarrow
