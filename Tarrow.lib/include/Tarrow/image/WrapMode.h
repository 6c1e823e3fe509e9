// What a read outside an image, a typed map or a texture returns; shared by all three.
#pragma once

#include <cstdint>
#include <string>

namespace Tarrow {

enum class WrapMode : int32_t {
    // The nearest edge value.
    CLAMP = 0,
    // Coordinates taken modulo the size.
    TILE = 1,
    // Zero in every channel.
    ZERO = 2,
    // Images read as CLAMP; typed maps return a default value.
    IGNORE = 3,
    // A failed always-assertion.
    ERROR = 4
};

// The name used wherever a wrap mode is written as text: "CLAMP", "TILE", "ZERO", "IGNORE", "ERROR".
const std::string& toString(WrapMode mode);

// Reads a mode by its exact name; false, leaving mode as it was, when the name is none of them.
bool wrapModeFromString(const std::string& name, WrapMode& mode);

} // namespace Tarrow
