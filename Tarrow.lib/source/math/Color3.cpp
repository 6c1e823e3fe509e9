// Color3: constants, 8-bit conversions, packed ARGB values and division.
#include <Tarrow/math/Color3.h>

#include <Tarrow/core/Any.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/math/Color3uint8.h>
#include "math/packedColor.h"

#include <cmath>
#include <limits>

namespace Tarrow {

// Each 8-bit channel becomes a float through byteToUnitFloat.
Color3::Color3(const Color3uint8& color)
    : r(byteToUnitFloat(color.r)), g(byteToUnitFloat(color.g)), b(byteToUnitFloat(color.b)) {}

// Each float channel becomes a byte through quantizeUnitToByte.
Color3uint8::Color3uint8(const Color3& color)
    : r(quantizeUnitToByte(color.r)), g(quantizeUnitToByte(color.g)), b(quantizeUnitToByte(color.b)) {}

// Accepts the listed names and their "::" forms. An array with no suffix takes one number
// (repeated as grey) or exactly three. A suffix selects a constructor: "one" and "zero" take no
// arguments, while "fromARGB" and "fromASRGB" read a packed number through packedColorValue. A
// table takes case-insensitive r, g and b keys. Any other suffix, key or type fails verification.
Color3::Color3(const Any& any) {
    any.verifyNameBeginsWith("Color3", "Power3", "Radiance3", "Irradiance3", "Energy3", "Radiosity3", "Biradiance3");
    const Any::Type type = any.type();
    if (type == Any::ARRAY || type == Any::EMPTY_CONTAINER) {
        const String& name = any.name();
        const size_t colons = name.find("::");
        const String key = (colons == String::npos) ? String() : name.substr(colons + 2);
        if (key.empty()) {
            if (any.size() == 1) {
                *this = Color3(float(any[0]));
            } else {
                any.verifySize(3);
                *this = Color3(float(any[0]), float(any[1]), float(any[2]));
            }
        } else if (key == "one") {
            any.verifySize(0);
            *this = one();
        } else if (key == "zero") {
            any.verifySize(0);
            *this = zero();
        } else if (key == "fromARGB") {
            *this = fromARGB(uint32_t(packedColorValue(any[0].number())));
        } else if (key == "fromASRGB") {
            *this = fromASRGB(uint32_t(packedColorValue(any[0].number())));
        } else {
            any.verify(false, "Expected Color3 constructor");
        }
    } else if (type == Any::TABLE) {
        for (const auto& entry : any.table()) {
            const String key = toLower(entry.key);
            if (key == "r") {
                r = float(entry.value);
            } else if (key == "g") {
                g = float(entry.value);
            } else if (key == "b") {
                b = float(entry.value);
            } else {
                any.verify(false, "Illegal key: " + entry.key);
            }
        }
    } else {
        any.verify(false, "Bad Color3 constructor");
    }
}

// Always a three-element "Color3" array, even when the value was read under another name such as
// Radiance3.
Any Color3::toAny() const {
    Any result(Any::ARRAY, "Color3");
    result.append(r, g, b);
    return result;
}

// These constants are function-local statics built on first use; zero() and black() hold the same
// value, as do one() and white().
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

// Bits 16 to 23 give red, 8 to 15 green and 0 to 7 blue; the top byte is ignored. For example,
// 0x00FF0000 gives pure red.
Color3 Color3::fromARGB(uint32_t argb) {
    return Color3(byteToUnitFloat(uint8_t(argb >> 16)), byteToUnitFloat(uint8_t(argb >> 8)),
                  byteToUnitFloat(uint8_t(argb)));
}

// Decodes with a plain 2.2 power, not the piecewise sRGB curve. A byte that maps to 0.5 becomes
// about 0.218.
Color3 Color3::fromASRGB(uint32_t argb) {
    const Color3 encoded = fromARGB(argb);
    return Color3(std::pow(encoded.r, 2.2f), std::pow(encoded.g, 2.2f), std::pow(encoded.b, 2.2f));
}

// A zero or NaN divisor yields all infinities; any other divisor multiplies by its reciprocal.
Color3 Color3::operator/(float s) const {
    if (s == 0.0f || std::isnan(s)) {
        const float infinity = std::numeric_limits<float>::infinity();
        return Color3(infinity, infinity, infinity);
    }
    const float inverse = 1.0f / s;
    return *this * inverse;
}

// fmin and fmax skip a NaN channel as long as another channel is a number.
float Color3::min() const {
    return std::fmin(r, std::fmin(g, b));
}

float Color3::max() const {
    return std::fmax(r, std::fmax(g, b));
}

} // namespace Tarrow
