// The tolerance tests and rounding shared by the math types.
#include <Tarrow/math/scalarMath.h>


namespace Tarrow {

bool fuzzyEq(float a, float b) {
    if (a == b) {
        return true;
    }
    // The scale is formed in single precision; an infinite scale leaves the bare tolerance.
    const float scale = std::fabs(a) + 1.0f;
    const double tolerance = std::isinf(scale) ? 1e-5 : 1e-5 * double(scale);
    const float difference = std::fabs(a - b);
    return double(difference) <= tolerance;
}

bool fuzzyEq(double a, double b) {
    if (a == b) {
        return true;
    }
    const double scale = std::fabs(a) + 1.0;
    const double tolerance = std::isinf(scale) ? 5e-7 : 5e-7 * scale;
    return std::fabs(a - b) <= tolerance;
}

int32_t roundToInt32(float value) {
    const float rounded = std::floor(value + 0.5f);
    if (std::isnan(rounded)) {
        return 0;
    }
    // Outside the int32 range the conversion itself is undefined; saturate instead.
    if (rounded >= 2147483648.0f) {
        return std::numeric_limits<int32_t>::max();
    }
    if (rounded < -2147483648.0f) {
        return std::numeric_limits<int32_t>::min();
    }
    return int32_t(rounded);
}

} // namespace Tarrow
