// Scalar helpers of the math library: the tolerance test, finiteness, angle conversion, bit patterns
// and the float-to-byte quantisation that every 8-bit colour and pixel path shares.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Tarrow {

/** The value of pi the engine uses wherever an angle is computed in double precision. */
inline constexpr double pi = 3.1415926535898;

/** Pi and half pi as single-precision values. */
inline constexpr float piFloat = 3.1415927f;
inline constexpr float halfPiFloat = 1.5707964f;

/** Positive infinity as a float: no hit, no bound. */
inline constexpr float infinityFloat = std::numeric_limits<float>::infinity();

/**
 True when a and b are equal within 1e-5 on the scale of a: the scale comes from the first argument
 only, so the test is not symmetric. Infinite scales fall back to the bare tolerance.
*/
bool fuzzyEq(float a, float b);

/** The same for doubles, with the tolerance 5e-7 on the scale of a. */
bool fuzzyEq(double a, double b);

inline bool fuzzyNe(float a, float b) { return !fuzzyEq(a, b); }
inline bool fuzzyNe(double a, double b) { return !fuzzyEq(a, b); }

/** Ordering tests that treat values within the tolerance of fuzzyEq as equal. */
inline bool fuzzyLt(float a, float b) { return a < b && !fuzzyEq(a, b); }
inline bool fuzzyGt(float a, float b) { return a > b && !fuzzyEq(a, b); }
inline bool fuzzyLe(float a, float b) { return a < b || fuzzyEq(a, b); }
inline bool fuzzyGe(float a, float b) { return a > b || fuzzyEq(a, b); }

/** True when the value is neither NaN nor infinite. */
inline bool isFinite(float value) { return std::isfinite(value); }
inline bool isFinite(double value) { return std::isfinite(value); }

inline bool isNaN(float value) { return std::isnan(value); }
inline bool isNaN(double value) { return std::isnan(value); }

/** Degrees to radians in single precision, as the text forms of frames and matrices convert them. */
inline float degreesToRadians(float degrees) {
    const float step = degrees * piFloat;
    return step * float(1.0 / 180.0);
}

/** Radians to degrees in single precision, the inverse rule of degreesToRadians. */
inline float radiansToDegrees(float radians) {
    const float step = radians * 180.0f;
    return step * float(1.0 / pi);
}

/** The IEEE-754 bit pattern of a float read as an unsigned 32-bit integer. */
inline uint32_t floatBits(float value) { return std::bit_cast<uint32_t>(value); }

/** A float whose bit pattern is the given integer. */
inline float floatFromBits(uint32_t bits) { return std::bit_cast<float>(bits); }

/** floor(value + 0.5) in single precision converted to int32; NaN gives 0 and the range saturates. */
int32_t roundToInt32(float value);

/**
 Clamps to [0, 1] (anything not above 0, NaN included, becomes 0) and scales to a byte with the
 integer part of c * 255 + 0.5 in single precision: 0.998 gives 254, 0.999 gives 255.
*/
inline uint8_t quantizeUnitToByte(float value) {
    if (!(value > 0.0f)) {
        return 0;
    }
    const float clamped = (value >= 1.0f) ? 1.0f : value;
    const float scaled = clamped * 255.0f + 0.5f;
    return uint8_t(scaled);
}

/** A byte as a fraction of 255: multiplies by the float nearest 1/255, so 255 gives exactly 1. */
inline float byteToUnitFloat(uint8_t value) {
    constexpr float inverse255 = std::bit_cast<float>(uint32_t(0x3B808081));
    return float(value) * inverse255;
}

} // namespace Tarrow
