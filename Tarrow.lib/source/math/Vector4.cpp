// Constants of Vector4 and its product with a matrix as a row vector.
#include <Tarrow/math/Vector4.h>

#include <Tarrow/core/superFastHash.h>
#include <Tarrow/math/Matrix4.h>

#include <limits>

namespace Tarrow {

// Built once, on the first call; the returned reference stays valid for the rest of the program.
const Vector4& Vector4::zero() {
    static const Vector4 value(0.0f, 0.0f, 0.0f, 0.0f);
    return value;
}

const Vector4& Vector4::nan() {
    constexpr float quietNaN = std::numeric_limits<float>::quiet_NaN();
    static const Vector4 value(quietNaN, quietNaN, quietNaN, quietNaN);
    return value;
}

// Row vector times matrix: component i is the sum over j of (*this)[j] * matrix[j][i], so (1, 0,
// 0, 0) yields matrix[0][0..3].
Vector4 Vector4::operator*(const Matrix4& matrix) const {
    Vector4 result;
    for (int i = 0; i < 4; ++i) {
        float sum = 0.0f;
        for (int j = 0; j < 4; ++j) {
            sum += (*this)[j] * matrix[j][i];
        }
        result[i] = sum;
    }
    return result;
}

// Hashes the object's raw bytes, so it follows bit patterns rather than float equality.
uint32_t Vector4::hashCode() const {
    return superFastHash(this, sizeof(Vector4));
}

} // namespace Tarrow
