// Four-component float vector: homogeneous points and plane equations.
#pragma once

#include <Tarrow/math/Vector2.h>
#include <Tarrow/math/Vector3.h>

#include <cstdint>

namespace Tarrow {

// A forward declaration is enough to declare the row-vector product below without pulling in the
// matrix header.
class Matrix4;

class Vector4 {
public:
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;

    constexpr Vector4() = default;
    constexpr Vector4(float x, float y, float z, float w) : x(x), y(y), z(z), w(w) {}
    constexpr Vector4(const Vector3& v, float w) : x(v.x), y(v.y), z(v.z), w(w) {}
    constexpr Vector4(const Vector2& v, float z, float w) : x(v.x), y(v.y), z(z), w(w) {}

    static const Vector4& zero();
    static const Vector4& nan();

    // Reads the four floats as one array in x, y, z, w order, so index 3 is w; there is no range
    // check.
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    constexpr Vector4 operator+(const Vector4& v) const { return Vector4(x + v.x, y + v.y, z + v.z, w + v.w); }
    constexpr Vector4 operator-(const Vector4& v) const { return Vector4(x - v.x, y - v.y, z - v.z, w - v.w); }
    constexpr Vector4 operator-() const { return Vector4(-x, -y, -z, -w); }
    // Multiplies component by component; dot gives the scalar product.
    constexpr Vector4 operator*(const Vector4& v) const { return Vector4(x * v.x, y * v.y, z * v.z, w * v.w); }
    constexpr Vector4 operator*(float s) const { return Vector4(x * s, y * s, z * s, w * s); }
    // Multiplies by the reciprocal instead of dividing four times. With s = 0 the reciprocal is
    // infinite, so nonzero components become infinite and zero components become NaN.
    Vector4 operator/(float s) const {
        const float inverse = 1.0f / s;
        return *this * inverse;
    }

    /** The vector as a row times the matrix: result i = sum over j of v[j] * M[j][i]. */
    Vector4 operator*(const Matrix4& matrix) const;

    // The compound forms rebuild the value through the binary operators and return this vector for
    // chaining.
    Vector4& operator+=(const Vector4& v) { return *this = *this + v; }
    Vector4& operator-=(const Vector4& v) { return *this = *this - v; }
    Vector4& operator*=(float s) { return *this = *this * s; }

    // Compares exactly, so a NaN component makes a vector unequal even to itself; fuzzyEq gives
    // the tolerant test.
    constexpr bool operator==(const Vector4& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    constexpr bool operator!=(const Vector4& v) const { return !(*this == v); }

    constexpr float dot(const Vector4& v) const { return x * v.x + y * v.y + z * v.z + w * v.w; }
    constexpr float squaredLength() const { return dot(*this); }
    float length() const { return std::sqrt(squaredLength()); }

    constexpr Vector2 xy() const { return Vector2(x, y); }
    constexpr Vector3 xyz() const { return Vector3(x, y, z); }

    bool isNaN() const { return std::isnan(x) || std::isnan(y) || std::isnan(z) || std::isnan(w); }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z) && std::isfinite(w); }
    // Each component uses the scalar fuzzyEq scaled by this vector's component, so a.fuzzyEq(b)
    // and b.fuzzyEq(a) can disagree.
    bool fuzzyEq(const Vector4& v) const {
        return Tarrow::fuzzyEq(x, v.x) && Tarrow::fuzzyEq(y, v.y) && Tarrow::fuzzyEq(z, v.z) &&
               Tarrow::fuzzyEq(w, v.w);
    }

    /** SuperFastHash over the 16 bytes x, y, z, w in memory order. */
    uint32_t hashCode() const;
};

// Lets the scalar come first by forwarding to v * s, so 2 * v equals v * 2.
inline constexpr Vector4 operator*(float s, const Vector4& v) { return v * s; }

} // namespace Tarrow
