// 8-bit colour with alpha, four bytes: the pixel layout of RGBA8 images.
#pragma once

#include <Tarrow/math/Color3uint8.h>

#include <cstdint>

namespace Tarrow {

class Color4;

class Color4uint8 {
public:
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;

    constexpr Color4uint8() = default;
    constexpr Color4uint8(uint8_t r, uint8_t g, uint8_t b, uint8_t a) : r(r), g(g), b(b), a(a) {}
    constexpr Color4uint8(const Color3uint8& rgb, uint8_t a) : r(rgb.r), g(rgb.g), b(rgb.b), a(a) {}
    /** Each channel, alpha included, clamped to [0, 1] and quantised (see quantizeUnitToByte). */
    explicit Color4uint8(const Color4& color);

    uint8_t& operator[](int i) { return (&r)[i]; }
    const uint8_t& operator[](int i) const { return (&r)[i]; }

    constexpr Color3uint8 rgb() const { return Color3uint8(r, g, b); }

    constexpr bool operator==(const Color4uint8& other) const {
        return r == other.r && g == other.g && b == other.b && a == other.a;
    }
    constexpr bool operator!=(const Color4uint8& other) const { return !(*this == other); }
};

static_assert(sizeof(Color4uint8) == 4, "image rows are read directly as arrays of Color4uint8");

} // namespace Tarrow
