// Infinity and a quiet NaN by short names, for the tests of values at the edges.
#pragma once

#include <limits>

inline constexpr float infinity = std::numeric_limits<float>::infinity();
inline constexpr float quietNaN = std::numeric_limits<float>::quiet_NaN();
