// The kinds of primitive the device draws, with OpenGL's own values so they go to the driver unchanged.
#pragma once

#include <cstdint>

namespace Tarrow {

/** GL_LINE_LOOP (2) and GL_POLYGON (9) may be passed as casts: they draw, but count no triangles. */
enum class PrimitiveType : int32_t {
    POINTS = 0,
    LINES = 1,
    LINE_STRIP = 3,
    TRIANGLES = 4,
    TRIANGLE_STRIP = 5,
    TRIANGLE_FAN = 6,
    QUADS = 7,
    QUAD_STRIP = 8
};

} // namespace Tarrow
