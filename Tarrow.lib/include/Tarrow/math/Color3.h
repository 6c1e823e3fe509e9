// Linear red, green and blue as floats; unbounded, since radiometric quantities may exceed 1.
#pragma once

#include <Tarrow/math/scalarMath.h>

#include <cstdint>

namespace Tarrow {

class Any;
class Color3uint8;

class Color3 {
public:
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;

    constexpr Color3() = default;
    constexpr Color3(float r, float g, float b) : r(r), g(g), b(b) {}
    /** A grey: all three channels equal. */
    constexpr explicit Color3(float value) : r(value), g(value), b(value) {}
    /** Each byte times the float nearest 1/255, so 255 gives exactly 1. */
    explicit Color3(const Color3uint8& color);

    /**
     Reads the names Color3, Power3, Radiance3, Irradiance3, Energy3, Radiosity3 and Biradiance3 alike:
     (r, g, b), a single grey value, ::one(), ::zero(), ::fromARGB(n), ::fromASRGB(n), or a table of
     the keys r, g and b (keys without letter case).
    */
    explicit Color3(const Any& any);
    /** Reads the whole colour before assigning, so a malformed value leaves this one unchanged. */
    Color3& operator=(const Any& any) { return *this = Color3(any); }
    Color3(const Color3&) = default;
    Color3& operator=(const Color3&) = default;
    /** An array named "Color3". */
    Any toAny() const;

    static const Color3& zero();
    static const Color3& one();
    static const Color3& black();
    static const Color3& white();
    static const Color3& red();
    static const Color3& green();
    static const Color3& blue();
    static const Color3& yellow();

    /** Bits 16-23 give red, 8-15 green and 0-7 blue; the alpha byte is ignored. */
    static Color3 fromARGB(uint32_t argb);
    /** fromARGB, then each channel raised to the power 2.2 to undo the sRGB encoding approximately. */
    static Color3 fromASRGB(uint32_t argb);

    float& operator[](int i) { return (&r)[i]; }
    const float& operator[](int i) const { return (&r)[i]; }

    constexpr Color3 operator+(const Color3& c) const { return Color3(r + c.r, g + c.g, b + c.b); }
    constexpr Color3 operator-(const Color3& c) const { return Color3(r - c.r, g - c.g, b - c.b); }
    constexpr Color3 operator-() const { return Color3(-r, -g, -b); }
    constexpr Color3 operator*(const Color3& c) const { return Color3(r * c.r, g * c.g, b * c.b); }
    constexpr Color3 operator*(float s) const { return Color3(r * s, g * s, b * s); }
    constexpr Color3 operator/(const Color3& c) const { return Color3(r / c.r, g / c.g, b / c.b); }
    /** Division by 0 or NaN gives +infinity in every channel; otherwise multiplies by 1/s. */
    Color3 operator/(float s) const;
    Color3& operator/=(float s) { return *this = *this / s; }
    Color3& operator+=(const Color3& c) { return *this = *this + c; }
    Color3& operator-=(const Color3& c) { return *this = *this - c; }
    Color3& operator*=(const Color3& c) { return *this = *this * c; }
    Color3& operator*=(float s) { return *this = *this * s; }

    constexpr bool operator==(const Color3& c) const { return r == c.r && g == c.g && b == c.b; }
    constexpr bool operator!=(const Color3& c) const { return !(*this == c); }
    bool fuzzyEq(const Color3& c) const {
        return Tarrow::fuzzyEq(r, c.r) && Tarrow::fuzzyEq(g, c.g) && Tarrow::fuzzyEq(b, c.b);
    }

    float min() const;
    float max() const;
    float average() const { return (r + g + b) / 3.0f; }
    bool isFinite() const { return Tarrow::isFinite(r) && Tarrow::isFinite(g) && Tarrow::isFinite(b); }

    /** bits(r) + 37 bits(g) + 101 bits(b) modulo 2^32: equal bit patterns, not equal values, hash alike. */
    uint32_t hashCode() const { return floatBits(r) + 37u * floatBits(g) + 101u * floatBits(b); }
};

inline constexpr Color3 operator*(float s, const Color3& c) { return c * s; }

} // namespace Tarrow
