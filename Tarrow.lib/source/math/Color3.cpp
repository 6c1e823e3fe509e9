// Color3: constants, 8-bit conversions, packed ARGB values and division.
#include <Tarrow/math/Color3.h>

#include <Tarrow/math/Color3uint8.h>

#include <cmath>
#include <limits>

namespace Tarrow {

Color3::Color3(const Color3uint8& color)
    : r(byteToUnitFloat(color.r)), g(byteToUnitFloat(color.g)), b(byteToUnitFloat(color.b)) {}

Color3uint8::Color3uint8(const Color3& color)
    : r(quantizeUnitToByte(color.r)), g(quantizeUnitToByte(color.g)), b(quantizeUnitToByte(color.b)) {}

const Color3& Color3::zero() {
    static const Color3 value(0.0f, 0.0f, 0.0f);
    return value;
}

const Color3& Color3::one() {
    static const Color3 value(1.0f, 1.0f, 1.0f);
    return value;
}

const Color3& Color3::black() {
    static const Color3 value(0.0f, 0.0f, 0.0f);
    return value;
}

const Color3& Color3::white() {
    static const Color3 value(1.0f, 1.0f, 1.0f);
    return value;
}

const Color3& Color3::red() {
    static const Color3 value(1.0f, 0.0f, 0.0f);
    return value;
}

const Color3& Color3::green() {
    static const Color3 value(0.0f, 1.0f, 0.0f);
    return value;
}

const Color3& Color3::blue() {
    static const Color3 value(0.0f, 0.0f, 1.0f);
    return value;
}

const Color3& Color3::yellow() {
    static const Color3 value(1.0f, 1.0f, 0.0f);
    return value;
}

Color3 Color3::fromARGB(uint32_t argb) {
    return Color3(byteToUnitFloat(uint8_t(argb >> 16)), byteToUnitFloat(uint8_t(argb >> 8)),
                  byteToUnitFloat(uint8_t(argb)));
}

Color3 Color3::fromASRGB(uint32_t argb) {
    const Color3 encoded = fromARGB(argb);
    return Color3(std::pow(encoded.r, 2.2f), std::pow(encoded.g, 2.2f), std::pow(encoded.b, 2.2f));
}

Color3 Color3::operator/(float s) const {
    if (s == 0.0f || std::isnan(s)) {
        const float infinity = std::numeric_limits<float>::infinity();
        return Color3(infinity, infinity, infinity);
    }
    const float inverse = 1.0f / s;
    return *this * inverse;
}

float Color3::min() const {
    return std::fmin(r, std::fmin(g, b));
}

float Color3::max() const {
    return std::fmax(r, std::fmax(g, b));
}

} // namespace Tarrow
