// Color4: constants, 8-bit conversions, packed ARGB values and division.
#include <Tarrow/math/Color4.h>

#include <Tarrow/math/Color4uint8.h>

#include <cmath>
#include <limits>

namespace Tarrow {

Color4::Color4(const Color4uint8& color)
    : r(byteToUnitFloat(color.r)), g(byteToUnitFloat(color.g)), b(byteToUnitFloat(color.b)),
      a(byteToUnitFloat(color.a)) {}

Color4uint8::Color4uint8(const Color4& color)
    : r(quantizeUnitToByte(color.r)), g(quantizeUnitToByte(color.g)), b(quantizeUnitToByte(color.b)),
      a(quantizeUnitToByte(color.a)) {}

const Color4& Color4::zero() {
    static const Color4 value(0.0f, 0.0f, 0.0f, 0.0f);
    return value;
}

const Color4& Color4::one() {
    static const Color4 value(1.0f, 1.0f, 1.0f, 1.0f);
    return value;
}

const Color4& Color4::inf() {
    constexpr float infinity = std::numeric_limits<float>::infinity();
    static const Color4 value(infinity, infinity, infinity, infinity);
    return value;
}

const Color4& Color4::nan() {
    constexpr float quietNaN = std::numeric_limits<float>::quiet_NaN();
    static const Color4 value(quietNaN, quietNaN, quietNaN, quietNaN);
    return value;
}

Color4 Color4::fromARGB(uint32_t argb) {
    return Color4(byteToUnitFloat(uint8_t(argb >> 16)), byteToUnitFloat(uint8_t(argb >> 8)),
                  byteToUnitFloat(uint8_t(argb)), byteToUnitFloat(uint8_t(argb >> 24)));
}

Color4 Color4::operator/(float s) const {
    if (s == 0.0f || std::isnan(s)) {
        return inf();
    }
    const float inverse = 1.0f / s;
    return *this * inverse;
}

} // namespace Tarrow
