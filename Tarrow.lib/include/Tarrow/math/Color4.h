// Linear red, green, blue and alpha (coverage) as floats.
#pragma once

#include <Tarrow/math/Color3.h>
#include <Tarrow/math/scalarMath.h>

#include <cstdint>

namespace Tarrow {

class Any;
class Color4uint8;

class Color4 {
public:
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    constexpr Color4() = default;
    constexpr Color4(float r, float g, float b, float a) : r(r), g(g), b(b), a(a) {}
    constexpr Color4(const Color3& rgb, float a = 1.0f) : r(rgb.r), g(rgb.g), b(rgb.b), a(a) {}
    /** Each byte times the float nearest 1/255. */
    explicit Color4(const Color4uint8& color);

    /**
     Reads Color4(r, g, b, a), a Color4 table of r, g, b and a, Color4::fromARGB(n), and every Color3
     form (any name containing a 3, alpha 1), under the physical names as for Color3.
    */
    explicit Color4(const Any& any);

    static const Color4& zero();
    static const Color4& one();
    static const Color4& inf();
    static const Color4& nan();

    /** Bits 24-31 give alpha, 16-23 red, 8-15 green and 0-7 blue. */
    static Color4 fromARGB(uint32_t argb);

    float& operator[](int i) { return (&r)[i]; }
    const float& operator[](int i) const { return (&r)[i]; }

    constexpr Color3 rgb() const { return Color3(r, g, b); }

    constexpr Color4 operator+(const Color4& c) const { return Color4(r + c.r, g + c.g, b + c.b, a + c.a); }
    constexpr Color4 operator-(const Color4& c) const { return Color4(r - c.r, g - c.g, b - c.b, a - c.a); }
    constexpr Color4 operator*(const Color4& c) const { return Color4(r * c.r, g * c.g, b * c.b, a * c.a); }
    constexpr Color4 operator*(float s) const { return Color4(r * s, g * s, b * s, a * s); }
    /** Division by 0 or NaN gives Color4::inf; otherwise every channel, alpha too, times 1/s. */
    Color4 operator/(float s) const;
    Color4& operator/=(float s) { return *this = *this / s; }
    Color4& operator+=(const Color4& c) { return *this = *this + c; }
    Color4& operator*=(float s) { return *this = *this * s; }

    constexpr bool operator==(const Color4& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    constexpr bool operator!=(const Color4& c) const { return !(*this == c); }
    bool fuzzyEq(const Color4& c) const {
        return Tarrow::fuzzyEq(r, c.r) && Tarrow::fuzzyEq(g, c.g) && Tarrow::fuzzyEq(b, c.b) && Tarrow::fuzzyEq(a, c.a);
    }
    bool isFinite() const { return rgb().isFinite() && Tarrow::isFinite(a); }

    /** bits(r) + 37 bits(g) + 101 bits(b) + 241 bits(a) modulo 2^32. */
    uint32_t hashCode() const {
        return floatBits(r) + 37u * floatBits(g) + 101u * floatBits(b) + 241u * floatBits(a);
    }
};

inline constexpr Color4 operator*(float s, const Color4& c) { return c * s; }

} // namespace Tarrow
