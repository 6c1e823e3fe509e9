// Constants of Vector4 and its product with a matrix as a row vector.
#include <Tarrow/math/Vector4.h>

#include <Tarrow/math/Matrix4.h>

#include <cstring>
#include <limits>

namespace Tarrow {

const Vector4& Vector4::zero() {
    static const Vector4 value(0.0f, 0.0f, 0.0f, 0.0f);
    return value;
}

const Vector4& Vector4::nan() {
    constexpr float quietNaN = std::numeric_limits<float>::quiet_NaN();
    static const Vector4 value(quietNaN, quietNaN, quietNaN, quietNaN);
    return value;
}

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

namespace {

uint32_t read16(const unsigned char* bytes) {
    uint16_t value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

} // namespace

uint32_t Vector4::hashCode() const {
    // SuperFastHash of the 16 bytes: four whole blocks and no tail.
    const auto* bytes = reinterpret_cast<const unsigned char*>(this);
    uint32_t hash = uint32_t(sizeof(Vector4));
    for (int block = 0; block < 4; ++block, bytes += 4) {
        hash += read16(bytes);
        const uint32_t mixed = (read16(bytes + 2) << 11) ^ hash;
        hash = (hash << 16) ^ mixed;
        hash += hash >> 11;
    }
    hash ^= hash << 3;
    hash += hash >> 5;
    hash ^= hash << 4;
    hash += hash >> 17;
    hash ^= hash << 25;
    hash += hash >> 6;
    return hash;
}

} // namespace Tarrow
