// The 32-bit string hash behind every Table keyed by text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Tarrow {

/**
 The published SuperFastHash: seeded with the length, reading 16-bit little-endian pairs, with
 the one to three tail bytes read as signed characters. 0 for an empty or null input. The
 value is the same on every compiler and pointer size.
*/
uint32_t superFastHash(const void* data, size_t length);

} // namespace Tarrow
