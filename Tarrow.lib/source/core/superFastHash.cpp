// SuperFastHash, kept bit-exact: stored hashes and table orders depend on it.
#include <Tarrow/core/superFastHash.h>

namespace Tarrow {

namespace {

uint32_t read16(const unsigned char* bytes) {
    return uint32_t(bytes[0]) + (uint32_t(bytes[1]) << 8);
}

// The tail bytes are read as signed characters; the sign extension is part of the hash.
uint32_t signedByte(const unsigned char* bytes) {
    return uint32_t(int32_t(static_cast<signed char>(bytes[0])));
}

} // namespace

uint32_t superFastHash(const void* data, size_t length) {
    if (data == nullptr || length == 0) {
        return 0;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    uint32_t hash = uint32_t(length);
    const size_t remainder = length & 3;

    for (size_t blocks = length >> 2; blocks > 0; --blocks) {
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
        hash ^= signedByte(bytes + 2) << 18;
        hash += hash >> 11;
        break;
    case 2:
        hash += read16(bytes);
        hash ^= hash << 11;
        hash += hash >> 17;
        break;
    case 1:
        hash += signedByte(bytes);
        hash ^= hash << 10;
        hash += hash >> 1;
        break;
    default:
        break;
    }

    // Final avalanche of the last bits.
    hash ^= hash << 3;
    hash += hash >> 5;
    hash ^= hash << 4;
    hash += hash >> 17;
    hash ^= hash << 25;
    hash += hash >> 6;
    return hash;
}

} // namespace Tarrow
