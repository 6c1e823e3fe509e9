// Color4: constants, 8-bit conversions, packed ARGB values and division.
#include <Tarrow/math/Color4.h>

#include <Tarrow/core/Any.h>
#include <Tarrow/core/AnyTableReader.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/math/Color4uint8.h>
#include "math/packedColor.h"

#include <cmath>
#include <limits>

namespace Tarrow {

// Each 8-bit channel, alpha included, becomes a float through byteToUnitFloat.
Color4::Color4(const Color4uint8& color)
    : r(byteToUnitFloat(color.r)), g(byteToUnitFloat(color.g)), b(byteToUnitFloat(color.b)),
      a(byteToUnitFloat(color.a)) {}

Color4uint8::Color4uint8(const Color4& color)
    : r(quantizeUnitToByte(color.r)), g(quantizeUnitToByte(color.g)), b(quantizeUnitToByte(color.b)),
      a(quantizeUnitToByte(color.a)) {}

// Any name containing '3' is checked first and read as a Color3 with alpha 1, even in table form.
// Other tables go through AnyTableReader, where each of r, g, b and a is optional and verifyDone
// rejects leftover keys. A name of "color4" in any case reads four array elements. Any other name
// must be "Color4::fromARGB".
Color4::Color4(const Any& any) {
    any.verifyNameBeginsWith("Color", "Power", "Radiance", "Irradiance", "Energy", "Radiosity", "Biradiance");
    const String& name = any.name();
    if (name.find('3') != String::npos) {
        *this = Color4(Color3(any), 1.0f);
    } else if (any.type() == Any::TABLE) {
        AnyTableReader reader("Color4", any);
        reader.getIfPresent("r", r);
        reader.getIfPresent("g", g);
        reader.getIfPresent("b", b);
        reader.getIfPresent("a", a);
        reader.verifyDone();
    } else if (toLower(name) == "color4") {
        // No size check first: a missing element fails when read, extra ones are ignored.
        r = float(any[0]);
        g = float(any[1]);
        b = float(any[2]);
        a = float(any[3]);
    } else {
        any.verifyName("Color4::fromARGB");
        *this = fromARGB(uint32_t(packedColorValue(any[0].number())));
    }
}

const Color4& Color4::zero() {
    static const Color4 value(0.0f, 0.0f, 0.0f, 0.0f);
    return value;
}

const Color4& Color4::one() {
    static const Color4 value(1.0f, 1.0f, 1.0f, 1.0f);
    return value;
}

// All four channels, alpha included, are positive infinity; operator/ returns this value for a
// zero or NaN divisor.
const Color4& Color4::inf() {
    constexpr float infinity = std::numeric_limits<float>::infinity();
    static const Color4 value(infinity, infinity, infinity, infinity);
    return value;
}

// Quiet NaN in every channel, built once on first use.
const Color4& Color4::nan() {
    constexpr float quietNaN = std::numeric_limits<float>::quiet_NaN();
    static const Color4 value(quietNaN, quietNaN, quietNaN, quietNaN);
    return value;
}

// Unlike Color3::fromARGB, the top byte becomes alpha. For example, 0x80FF0000 gives full red with
// alpha from 0x80.
Color4 Color4::fromARGB(uint32_t argb) {
    return Color4(byteToUnitFloat(uint8_t(argb >> 16)), byteToUnitFloat(uint8_t(argb >> 8)),
                  byteToUnitFloat(uint8_t(argb)), byteToUnitFloat(uint8_t(argb >> 24)));
}

// A zero or NaN divisor gives inf() in all four channels; otherwise each channel is multiplied by
// the reciprocal.
Color4 Color4::operator/(float s) const {
    if (s == 0.0f || std::isnan(s)) {
        return inf();
    }
    const float inverse = 1.0f / s;
    return *this * inverse;
}

} // namespace Tarrow
