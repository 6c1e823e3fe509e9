// Rounding of 16-bit integer pairs: values outside the 16-bit range wrap.
#include <Tarrow/math/Vector2int16.h>

#include <Tarrow/core/Any.h>

#include <cmath>
#include <limits>

namespace Tarrow {

namespace {

int16_t lowSixteenBits(int value) {
    return int16_t(uint16_t(uint32_t(value)));
}

// A number of the text rounded half up, as the float constructor rounds: adding one half and
// truncating toward zero would turn -8 into -7.
int roundedElement(const Any& element) {
    const double rounded = std::floor(element.number() + 0.5);
    if (!(rounded > -2147483649.0)) {
        return std::isnan(rounded) ? 0 : std::numeric_limits<int32_t>::min();
    }
    if (rounded >= 2147483648.0) {
        return std::numeric_limits<int32_t>::max();
    }
    return int(rounded);
}

} // namespace

Vector2int16::Vector2int16(const Vector2& v) : x(lowSixteenBits(roundToInt32(v.x))), y(lowSixteenBits(roundToInt32(v.y))) {}

Vector2int16::Vector2int16(const Any& any) {
    any.verifyName("Vector2int16", "Point2int16");
    any.verifyType(Any::ARRAY, Any::TABLE);
    any.verifySize(2);
    if (any.type() == Any::ARRAY) {
        x = lowSixteenBits(roundedElement(any[0]));
        y = lowSixteenBits(roundedElement(any[1]));
    } else {
        x = lowSixteenBits(roundedElement(any["x"]));
        y = lowSixteenBits(roundedElement(any["y"]));
    }
}

Any Vector2int16::toAny() const {
    Any result(Any::ARRAY, "Vector2int16");
    result.append(int(x), int(y));
    return result;
}

} // namespace Tarrow
