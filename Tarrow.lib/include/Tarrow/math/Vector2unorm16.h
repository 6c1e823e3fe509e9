// Pair of unsigned 16-bit fixed-point fractions (65535 stands for 1): packed texture coordinates.
#pragma once

#include <Tarrow/math/Vector2.h>

#include <cstdint>

namespace Tarrow {

class Vector2unorm16 {
public:
    uint16_t x = 0;
    uint16_t y = 0;

    constexpr Vector2unorm16() = default;
    /** From the raw fixed-point bits. */
    static constexpr Vector2unorm16 fromBits(uint16_t x, uint16_t y) {
        Vector2unorm16 result;
        result.x = x;
        result.y = y;
        return result;
    }
    /** Clamps each component to [0, 1] (NaN gives 0) and stores the integer part of v * 65535 + 0.5. */
    explicit Vector2unorm16(const Vector2& v);

    constexpr bool operator==(const Vector2unorm16& v) const { return x == v.x && y == v.y; }
    constexpr bool operator!=(const Vector2unorm16& v) const { return !(*this == v); }

    /** The fractions as floats, 65535 giving exactly 1. */
    Vector2 toVector2() const { return Vector2(float(x) / 65535.0f, float(y) / 65535.0f); }
};

} // namespace Tarrow
