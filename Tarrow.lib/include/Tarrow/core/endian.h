// Byte order of files and of the machine.
#pragma once

#include <bit>

namespace Tarrow {

enum Endian { ENDIAN_BIG = 0, ENDIAN_LITTLE = 1 };

/** The byte order of the processor this build runs on. */
constexpr Endian nativeEndian() {
    return std::endian::native == std::endian::big ? ENDIAN_BIG : ENDIAN_LITTLE;
}

} // namespace Tarrow
