// Quantisation of unit fractions to 16-bit fixed point.
#include <Tarrow/math/Vector2unorm16.h>

namespace Tarrow {

namespace {

uint16_t quantize(float value) {
    if (!(value > 0.0f)) {
        return 0;
    }
    const float clamped = (value >= 1.0f) ? 1.0f : value;
    const float scaled = clamped * 65535.0f + 0.5f;
    return uint16_t(scaled);
}

} // namespace

Vector2unorm16::Vector2unorm16(const Vector2& v) : x(quantize(v.x)), y(quantize(v.y)) {}

} // namespace Tarrow
