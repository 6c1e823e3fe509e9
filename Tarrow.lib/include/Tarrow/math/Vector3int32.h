// Integer triple: cell indices and grid sizes.
#pragma once

#include <Tarrow/math/Vector3.h>

#include <cstdint>

namespace Tarrow {

class Vector3int32 {
public:
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;

    constexpr Vector3int32() = default;
    constexpr Vector3int32(int32_t x, int32_t y, int32_t z) : x(x), y(y), z(z) {}

    // Reads x, y, z as one array, so this depends on the three fields being laid out next to each
    // other: 0 is x and 2 is z, with no range check.
    int32_t& operator[](int i) { return (&x)[i]; }
    const int32_t& operator[](int i) const { return (&x)[i]; }

    constexpr Vector3int32 operator+(const Vector3int32& v) const { return Vector3int32(x + v.x, y + v.y, z + v.z); }
    constexpr Vector3int32 operator-(const Vector3int32& v) const { return Vector3int32(x - v.x, y - v.y, z - v.z); }
    Vector3int32& operator+=(const Vector3int32& v) { x += v.x; y += v.y; z += v.z; return *this; }

    constexpr bool operator==(const Vector3int32& v) const { return x == v.x && y == v.y && z == v.z; }
    constexpr bool operator!=(const Vector3int32& v) const { return !(*this == v); }

    constexpr Vector3 toVector3() const { return Vector3(float(x), float(y), float(z)); }
    // Since * binds tighter than ^, each coordinate's bits are multiplied by its own constant
    // modulo 2^32 and the three products are XORed. (1, 0, 0) gives 73856093, and the zero vector
    // gives 0.
    uint32_t hashCode() const { return uint32_t(x) * 73856093u ^ uint32_t(y) * 19349663u ^ uint32_t(z) * 83492791u; }
};

} // namespace Tarrow
