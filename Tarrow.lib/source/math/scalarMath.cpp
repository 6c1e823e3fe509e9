// The tolerance tests, rounding and hashing shared by the math types.
#include <Tarrow/math/scalarMath.h>

#include <cstring>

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

namespace {

uint32_t read16(const unsigned char* bytes) {
    uint16_t value;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
}

} // namespace

uint32_t superFastHash(const void* data, int length) {
    if (length <= 0 || data == nullptr) {
        return 0;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    uint32_t hash = uint32_t(length);
    const int remainder = length & 3;
    for (int blocks = length >> 2; blocks > 0; --blocks) {
        hash += read16(bytes);
        const uint32_t mixed = (read16(bytes + 2) << 11) ^ hash;
        hash = (hash << 16) ^ mixed;
        bytes += 4;
        hash += hash >> 11;
    }
    switch (remainder) {
    case 3:
        hash += read16(bytes);
        hash ^= hash << 16;
        hash ^= uint32_t(int32_t(static_cast<signed char>(bytes[2]))) << 18;
        hash += hash >> 11;
        break;
    case 2:
        hash += read16(bytes);
        hash ^= hash << 11;
        hash += hash >> 17;
        break;
    case 1:
        hash += uint32_t(int32_t(static_cast<signed char>(bytes[0])));
        hash ^= hash << 10;
        hash += hash >> 1;
        break;
    default:
        break;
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
