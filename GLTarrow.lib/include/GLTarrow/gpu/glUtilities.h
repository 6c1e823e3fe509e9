// Small helpers every part of the device layer uses to talk to OpenGL.
#pragma once

#include <GL/glew.h>

#include <cstdint>

namespace Tarrow {

/** One integer state value. Room for 32 values, so queries that answer several never overrun. */
int32_t glGetInteger(GLenum which);

/** Bytes of one value of an OpenGL data type (GL_FLOAT_MAT3 is 36); 0 for types not listed. */
int32_t sizeOfGLFormat(GLenum type);

} // namespace Tarrow
