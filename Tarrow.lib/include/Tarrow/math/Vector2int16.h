// Pair of signed 16-bit integers: compact pixel positions.
#pragma once

#include <Tarrow/math/Vector2.h>

#include <cstdint>

namespace Tarrow {

class Any;

class Vector2int16 {
public:
    int16_t x = 0;
    int16_t y = 0;

    constexpr Vector2int16() = default;
    constexpr Vector2int16(int16_t x, int16_t y) : x(x), y(y) {}
    /** Rounds each component to floor(v + 0.5) in single precision and keeps the low 16 bits. */
    explicit Vector2int16(const Vector2& v);
    /**
     Reads Vector2int16(x, y), Point2int16(x, y) or a table of x and y: each number rounded half up
     (floor(n + 0.5), so -8 stays -8) and then truncated to its low 16 bits.
    */
    explicit Vector2int16(const Any& any);
    Any toAny() const;

    int16_t& operator[](int i) { return (&x)[i]; }
    const int16_t& operator[](int i) const { return (&x)[i]; }

    Vector2int16 operator+(const Vector2int16& v) const { return Vector2int16(int16_t(x + v.x), int16_t(y + v.y)); }
    Vector2int16 operator-(const Vector2int16& v) const { return Vector2int16(int16_t(x - v.x), int16_t(y - v.y)); }

    constexpr bool operator==(const Vector2int16& v) const { return x == v.x && y == v.y; }
    constexpr bool operator!=(const Vector2int16& v) const { return !(*this == v); }

    constexpr Vector2 toVector2() const { return Vector2(float(x), float(y)); }
    uint32_t hashCode() const { return uint32_t(uint16_t(x)) | (uint32_t(uint16_t(y)) << 16); }
};

} // namespace Tarrow
