// Rounding of 16-bit integer pairs: values outside the 16-bit range wrap.
#include <Tarrow/math/Vector2int16.h>

namespace Tarrow {

Vector2int16::Vector2int16(const Vector2& v)
    : x(int16_t(uint16_t(uint32_t(roundToInt32(v.x))))), y(int16_t(uint16_t(uint32_t(roundToInt32(v.y))))) {}

} // namespace Tarrow
