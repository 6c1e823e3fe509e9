// 8-bit grey: the pixel layout of L8 images.
#pragma once

#include <cstdint>

namespace Tarrow {

class Color1;

class Color1uint8 {
public:
    uint8_t value = 0;

    constexpr Color1uint8() = default;
    constexpr explicit Color1uint8(uint8_t value) : value(value) {}
    /** Clamped to [0, 1] and quantised (see quantizeUnitToByte). */
    explicit Color1uint8(const Color1& color);

    constexpr bool operator==(const Color1uint8& other) const { return value == other.value; }
    constexpr bool operator!=(const Color1uint8& other) const { return !(*this == other); }
};

} // namespace Tarrow
