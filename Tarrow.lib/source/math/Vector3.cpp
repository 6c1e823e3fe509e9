// Constants, bases, reflection and refraction of Vector3.
#include <Tarrow/math/Vector3.h>

#include <Tarrow/core/Any.h>
#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/core/Random.h>
#include <Tarrow/core/TextInput.h>
#include <Tarrow/math/scalarMath.h>

#include <limits>

namespace Tarrow {

namespace {
// Used to build the nan, maxFinite and minFinite constants.
constexpr float quietNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float largest = std::numeric_limits<float>::max();
} // namespace

// Reads x, y and z, in that order, as 32-bit patterns and reinterprets them as floats.
void Vector3::deserialize(BinaryInput& input) {
    // Through the integer reader so that the stream's byte order applies to the float bits.
    x = floatFromBits(uint32_t(input.readInt32()));
    y = floatFromBits(uint32_t(input.readInt32()));
    z = floatFromBits(uint32_t(input.readInt32()));
}

Vector3::Vector3(const Any& any) {
    // The named constants are recognised by name alone; their contents are not looked at.
    const String& name = any.name();
    if (name == "Vector3::inf" || name == "Point3::inf") {
        *this = inf();
        return;
    }
    if (name == "Vector3::zero" || name == "Point3::zero") {
        *this = zero();
        return;
    }
    if (name == "Vector3::nan" || name == "Point3::nan") {
        *this = nan();
        return;
    }
    // Otherwise the name must be Vector3 or Point3, with three numbers given as an array or under
    // x, y and z.
    any.verifyName("Vector3", "Point3");
    any.verifyType(Any::ARRAY, Any::TABLE);
    any.verifySize(3);
    if (any.type() == Any::ARRAY) {
        x = float(any[0]);
        y = float(any[1]);
        z = float(any[2]);
    } else {
        x = float(any["x"]);
        y = float(any["y"]);
        z = float(any["z"]);
    }
}

Any Vector3::toAny() const {
    return toAny("Vector3");
}

// The name is only a label; the components are appended in x, y, z order.
Any Vector3::toAny(const String& name) const {
    Any result(Any::ARRAY, name);
    result.append(x, y, z);
    return result;
}

// Expects the form (x, y, z), with literal parentheses and commas.
void Vector3::deserialize(TextInput& input) {
    input.readSymbol("(");
    x = float(input.readNumber());
    input.readSymbol(",");
    y = float(input.readNumber());
    input.readSymbol(",");
    z = float(input.readNumber());
    input.readSymbol(")");
}

const Vector3& Vector3::zero() {
    static const Vector3 value(0.0f, 0.0f, 0.0f);
    return value;
}

const Vector3& Vector3::one() {
    static const Vector3 value(1.0f, 1.0f, 1.0f);
    return value;
}

const Vector3& Vector3::unitX() {
    static const Vector3 value(1.0f, 0.0f, 0.0f);
    return value;
}

const Vector3& Vector3::unitY() {
    static const Vector3 value(0.0f, 1.0f, 0.0f);
    return value;
}

const Vector3& Vector3::unitZ() {
    static const Vector3 value(0.0f, 0.0f, 1.0f);
    return value;
}

const Vector3& Vector3::inf() {
    static const Vector3 value(infinityFloat, infinityFloat, infinityFloat);
    return value;
}

const Vector3& Vector3::nan() {
    static const Vector3 value(quietNaN, quietNaN, quietNaN);
    return value;
}

const Vector3& Vector3::maxFinite() {
    static const Vector3 value(largest, largest, largest);
    return value;
}

const Vector3& Vector3::minFinite() {
    static const Vector3 value(-largest, -largest, -largest);
    return value;
}

Vector3 Vector3::direction() const {
    const float lengthSquared = squaredLength();
    if (lengthSquared == 0.0f) {
        return zero();
    }
    return *this * (1.0f / std::sqrt(lengthSquared));
}

Vector3 Vector3::directionOrZero() const {
    const float length = this->length();
    // Lengths below 1e-7, and NaN, give zero. Vectors within 1e-5 of unit length come back
    // unchanged, so the result may be that far from unit length.
    if (!(length >= 1e-7f)) {
        return zero();
    }
    if (length > 0.99999f && length < 1.00001f) {
        return *this;
    }
    return *this * (1.0f / length);
}

// Ties go to the later axis: (1, 1, 0) gives 1 and (1, 1, 1) gives 2.
int Vector3::primaryAxis() const {
    const float a = std::fabs(x);
    const float b = std::fabs(y);
    const float c = std::fabs(z);
    if (a > b) {
        return (a > c) ? 0 : 2;
    }
    return (b > c) ? 1 : 2;
}

// The projection removes this vector's own part exactly only when it has unit length; tangent2 is
// this vector crossed with tangent1.
void Vector3::tangentBasis(Vector3& tangent1, Vector3& tangent2) const {
    // Start from the axis least parallel to the normal so that the projection stays well-conditioned.
    const Vector3& start = (std::fabs(x) >= 0.9f) ? unitY() : unitX();
    tangent1 = (start - *this * dot(start)).direction();
    tangent2 = cross(tangent1);
}

Vector3 Vector3::reflectAbout(const Vector3& normal) const {
    const Vector3 unitNormal = normal / normal.length();
    // Mirrors about the normal's line, not about the plane: (1, 1, 0) about (0, 1, 0) gives (-1,
    // 1, 0). The normal may have any nonzero length.
    return unitNormal * (2.0f * dot(unitNormal)) - *this;
}

Vector3 Vector3::refractionDirection(const Vector3& normal, float indexInside, float indexOutside) const {
    // Both inputs are normalised first, so only their directions matter.
    const Vector3 travel = *this / length();
    Vector3 unitNormal = normal / normal.length();
    float fromIndex = indexOutside;
    float toIndex = indexInside;
    if (normal.dot(*this) > 0.0f) {
        // Leaving through the surface: the normal faces the other way and the media swap.
        unitNormal = -unitNormal;
        fromIndex = indexInside;
        toIndex = indexOutside;
    }
    const float ratio = fromIndex / toIndex;
    const Vector3 toward = -travel;
    const float cosine = toward.dot(unitNormal);
    const float k = 1.0f - ratio * ratio * (1.0f - cosine * cosine);
    // Total internal reflection returns zero. Leaving an index 1.5 medium into index 1 with cosine
    // 0.6 gives k = 1 - 2.25 × 0.64 = -0.44.
    if (k < 0.0f) {
        return zero();
    }
    // Head-on entry through normal (0, 1, 0) with travel (0, -1, 0) has cosine 1 and k 1, so the
    // ray passes straight through as (0, -1, 0).
    return -(toward - unitNormal * cosine) * ratio - unitNormal * std::sqrt(k);
}

namespace {

// A direction drawn about +z, carried into the frame whose z axis is the normal.
Vector3 aboutNormal(const Vector3& normal, float x, float y, float z) {
    // The sample's z lies along the normal, and x and y lie along the two tangents from
    // tangentBasis.
    Vector3 tangent1, tangent2;
    normal.tangentBasis(tangent1, tangent2);
    return tangent1 * x + tangent2 * y + normal * z;
}

} // namespace

// Random fills x, y and z about +z, and aboutNormal turns them to face the normal.
Vector3 Vector3::randomCosineHemisphere(const Vector3& normal, Random& random) {
    float x, y, z;
    random.cosineHemisphere(x, y, z);
    return aboutNormal(normal, x, y, z);
}

Vector3 Vector3::randomCosineSphere(const Vector3& normal, Random& random) {
    float x, y, z;
    random.cosineSphere(x, y, z);
    return aboutNormal(normal, x, y, z);
}

uint32_t Vector3::hashCode() const {
    const uint32_t bitsX = floatBits(x);
    const uint32_t bitsY = floatBits(y);
    const uint32_t bitsZ = floatBits(z);
    return bitsX ^ ~bitsY ^ (~(bitsZ >> 16) | (bitsZ << 16));
}

} // namespace Tarrow
