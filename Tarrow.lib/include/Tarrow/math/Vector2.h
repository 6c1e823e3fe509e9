// Two-component float vector: texture and screen coordinates, 2-D points and directions.
#pragma once

#include <Tarrow/core/stringUtils.h>
#include <Tarrow/math/scalarMath.h>

#include <cstdint>

namespace Tarrow {

class Any;
class BinaryInput;

class Vector2 {
public:
    float x = 0.0f;
    float y = 0.0f;

    constexpr Vector2() = default;
    constexpr Vector2(float x, float y) : x(x), y(y) {}

    /** Two 32-bit floats in the stream's byte order. */
    void deserialize(BinaryInput& input);

    /** Reads Vector2(x, y), Point2(x, y) or a table of the keys x and y. */
    explicit Vector2(const Any& any);
    /** An array named "Vector2". */
    Any toAny() const;

    static const Vector2& zero();
    static const Vector2& inf();
    static const Vector2& nan();

    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    constexpr Vector2 operator+(const Vector2& v) const { return Vector2(x + v.x, y + v.y); }
    constexpr Vector2 operator-(const Vector2& v) const { return Vector2(x - v.x, y - v.y); }
    constexpr Vector2 operator-() const { return Vector2(-x, -y); }
    constexpr Vector2 operator*(const Vector2& v) const { return Vector2(x * v.x, y * v.y); }
    constexpr Vector2 operator*(float s) const { return Vector2(x * s, y * s); }
    constexpr Vector2 operator/(const Vector2& v) const { return Vector2(x / v.x, y / v.y); }

    /** Multiplies by the reciprocal 1/s, formed once: s = 0 gives infinities (NaN for a zero component). */
    Vector2 operator/(float s) const {
        const float inverse = 1.0f / s;
        return Vector2(x * inverse, y * inverse);
    }

    Vector2& operator+=(const Vector2& v) { x += v.x; y += v.y; return *this; }
    Vector2& operator-=(const Vector2& v) { x -= v.x; y -= v.y; return *this; }
    Vector2& operator*=(const Vector2& v) { x *= v.x; y *= v.y; return *this; }
    Vector2& operator*=(float s) { x *= s; y *= s; return *this; }
    Vector2& operator/=(float s) { return *this = *this / s; }

    constexpr bool operator==(const Vector2& v) const { return x == v.x && y == v.y; }
    constexpr bool operator!=(const Vector2& v) const { return !(*this == v); }

    constexpr float dot(const Vector2& v) const { return x * v.x + y * v.y; }
    constexpr float squaredLength() const { return x * x + y * y; }
    float length() const { return std::sqrt(squaredLength()); }

    /** The vector scaled to unit length; the zero vector stays zero. */
    Vector2 direction() const;

    Vector2 min(const Vector2& v) const { return Vector2(std::fmin(x, v.x), std::fmin(y, v.y)); }
    Vector2 max(const Vector2& v) const { return Vector2(std::fmax(x, v.x), std::fmax(y, v.y)); }
    Vector2 abs() const { return Vector2(std::fabs(x), std::fabs(y)); }

    bool isNaN() const { return std::isnan(x) || std::isnan(y); }
    bool isFinite() const { return std::isfinite(x) && std::isfinite(y); }
    bool isZero() const { return x == 0.0f && y == 0.0f; }
    bool fuzzyEq(const Vector2& v) const { return Tarrow::fuzzyEq(x, v.x) && Tarrow::fuzzyEq(y, v.y); }

    /** bits(x) + 37 * bits(y) over the IEEE bit patterns, modulo 2^32. */
    uint32_t hashCode() const { return floatBits(x) + 37u * floatBits(y); }
};

inline constexpr Vector2 operator*(float s, const Vector2& v) { return v * s; }

} // namespace Tarrow
