// Rounding and clamping of integer pairs.
#include <Tarrow/math/Vector2int32.h>

namespace Tarrow {

Vector2int32::Vector2int32(const Vector2& v) : x(roundToInt32(v.x)), y(roundToInt32(v.y)) {}

Vector2int32 Vector2int32::clamp(const Vector2int32& low, const Vector2int32& high) const {
    Vector2int32 result;
    for (int i = 0; i < 2; ++i) {
        const int32_t value = (*this)[i];
        // Low wins when the value is at or below it; otherwise high caps the value. With low 5 and
        // high 3, value 4 gives 5 and value 7 gives 3.
        result[i] = (low[i] >= value) ? low[i] : ((value < high[i]) ? value : high[i]);
    }
    return result;
}

} // namespace Tarrow
