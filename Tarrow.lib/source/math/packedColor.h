// The integer behind a packed colour written as a number in text (Color3::fromARGB(4281558681)).
#pragma once

#include <cmath>
#include <cstdint>

namespace Tarrow {

/**
 The number truncated toward zero to a 64-bit integer; the caller keeps the low 32 bits. NaN and
 values beyond the 64-bit range have no integer and give 0 rather than an undefined conversion.
*/
inline int64_t packedColorValue(double number) {
    if (!(std::fabs(number) < 9.2e18)) {
        return 0;
    }
    return int64_t(number);
}

} // namespace Tarrow
