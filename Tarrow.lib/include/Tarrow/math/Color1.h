// Linear grey level as a float.
#pragma once

#include <Tarrow/math/scalarMath.h>

#include <cstdint>

namespace Tarrow {

// One float channel whose arithmetic mirrors Color3 and Color4, channel by channel; nothing
// clamps, so values may leave [0, 1]. The conversion from Color1uint8 is only declared here.
class Color1uint8;

class Color1 {
public:
    float value = 0.0f;

    constexpr Color1() = default;
    constexpr explicit Color1(float value) : value(value) {}
    /** The byte times the float nearest 1/255. */
    explicit Color1(const Color1uint8& color);

    constexpr Color1 operator+(const Color1& other) const { return Color1(value + other.value); }
    constexpr Color1 operator-(const Color1& other) const { return Color1(value - other.value); }
    constexpr Color1 operator*(const Color1& other) const { return Color1(value * other.value); }
    constexpr Color1 operator*(float s) const { return Color1(value * s); }
    // Plain float division with no special case for zero or NaN, unlike Color3 and Color4; 0 / 0
    // gives NaN.
    Color1 operator/(float s) const { return Color1(value / s); }
    Color1& operator+=(const Color1& other) { value += other.value; return *this; }
    Color1& operator*=(float s) { value *= s; return *this; }

    constexpr bool operator==(const Color1& other) const { return value == other.value; }
    constexpr bool operator!=(const Color1& other) const { return !(*this == other); }

    // Hashes the bit pattern, so 0.0f and -0.0f compare equal yet hash differently.
    uint32_t hashCode() const { return floatBits(value); }
};

// Lets the scalar stand on the left, as in 2.0f * c.
inline constexpr Color1 operator*(float s, const Color1& c) { return c * s; }

} // namespace Tarrow
