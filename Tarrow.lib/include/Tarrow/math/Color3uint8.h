// 8-bit colour, three bytes with no padding: the pixel layout of RGB8 images.
#pragma once

#include <cstdint>

namespace Tarrow {

class Color3;

class Color3uint8 {
public:
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;

    constexpr Color3uint8() = default;
    constexpr Color3uint8(uint8_t r, uint8_t g, uint8_t b) : r(r), g(g), b(b) {}
    /** Each channel clamped to [0, 1] and quantised (see quantizeUnitToByte). */
    explicit Color3uint8(const Color3& color);

    uint8_t& operator[](int i) { return (&r)[i]; }
    const uint8_t& operator[](int i) const { return (&r)[i]; }

    constexpr bool operator==(const Color3uint8& other) const { return r == other.r && g == other.g && b == other.b; }
    constexpr bool operator!=(const Color3uint8& other) const { return !(*this == other); }
};

static_assert(sizeof(Color3uint8) == 3, "image rows are read directly as arrays of Color3uint8");

} // namespace Tarrow
