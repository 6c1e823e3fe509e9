// Constants and normalisation of Vector2.
#include <Tarrow/math/Vector2.h>

#include <Tarrow/core/Any.h>
#include <Tarrow/core/BinaryInput.h>

#include <limits>

namespace Tarrow {

// Reads x then y as 32-bit patterns and reinterprets them as floats.
void Vector2::deserialize(BinaryInput& input) {
    // Through the integer reader so that the stream's byte order applies to the float bits.
    x = floatFromBits(uint32_t(input.readInt32()));
    y = floatFromBits(uint32_t(input.readInt32()));
}

// Accepts Vector2 or Point2, given as a two-element array or as a table with x and y.
Vector2::Vector2(const Any& any) {
    any.verifyName("Vector2", "Point2");
    any.verifyType(Any::ARRAY, Any::TABLE);
    any.verifySize(2);
    if (any.type() == Any::ARRAY) {
        x = float(any[0]);
        y = float(any[1]);
    } else {
        x = float(any["x"]);
        y = float(any["y"]);
    }
}

// Always written under the name Vector2, even when it was read as Point2.
Any Vector2::toAny() const {
    Any result(Any::ARRAY, "Vector2");
    result.append(x, y);
    return result;
}

// A function-local static is built on the first call and then shared by every caller.
const Vector2& Vector2::zero() {
    static const Vector2 value(0.0f, 0.0f);
    return value;
}

const Vector2& Vector2::inf() {
    static const Vector2 value(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity());
    return value;
}

const Vector2& Vector2::nan() {
    static const Vector2 value(std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN());
    return value;
}

Vector2 Vector2::direction() const {
    const float lengthSquared = squaredLength();
    // A zero vector returns zero rather than NaN, and so does one whose squared length underflows
    // to zero, such as (1e-30, 0).
    if (lengthSquared == 0.0f) {
        return zero();
    }
    return *this * (1.0f / std::sqrt(lengthSquared));
}

} // namespace Tarrow
