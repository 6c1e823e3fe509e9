// Integer pair: pixel positions and sizes.
#pragma once

#include <Tarrow/math/Vector2.h>

#include <cstdint>

namespace Tarrow {

class Vector2int32 {
public:
    int32_t x = 0;
    int32_t y = 0;

    constexpr Vector2int32() = default;
    constexpr Vector2int32(int32_t x, int32_t y) : x(x), y(y) {}
    /** Rounds each component to floor(v + 0.5) in single precision. */
    explicit Vector2int32(const Vector2& v);

    int32_t& operator[](int i) { return (&x)[i]; }
    const int32_t& operator[](int i) const { return (&x)[i]; }

    constexpr Vector2int32 operator+(const Vector2int32& v) const { return Vector2int32(x + v.x, y + v.y); }
    constexpr Vector2int32 operator-(const Vector2int32& v) const { return Vector2int32(x - v.x, y - v.y); }
    constexpr Vector2int32 operator-() const { return Vector2int32(-x, -y); }
    constexpr Vector2int32 operator*(const Vector2int32& v) const { return Vector2int32(x * v.x, y * v.y); }
    constexpr Vector2int32 operator*(int32_t s) const { return Vector2int32(x * s, y * s); }
    Vector2int32& operator+=(const Vector2int32& v) { x += v.x; y += v.y; return *this; }
    Vector2int32& operator-=(const Vector2int32& v) { x -= v.x; y -= v.y; return *this; }

    constexpr bool operator==(const Vector2int32& v) const { return x == v.x && y == v.y; }
    constexpr bool operator!=(const Vector2int32& v) const { return !(*this == v); }

    /** Per component: low when low >= v, else the smaller of v and high (so low wins when low > high). */
    Vector2int32 clamp(const Vector2int32& low, const Vector2int32& high) const;

    constexpr Vector2 toVector2() const { return Vector2(float(x), float(y)); }
    uint32_t hashCode() const { return uint32_t(x) + 37u * uint32_t(y); }
};

} // namespace Tarrow
