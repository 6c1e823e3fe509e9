// Turns OpenGL enumerants into their names, for error messages and logs.
#pragma once

#include <GL/glew.h>

namespace Tarrow {

/**
 The name of an enumerant ("GL_FLOAT_VEC4_ARB"). A value the table does not know gives "?0x...?"
 in a single static buffer that the next unknown value overwrites; copy it to keep it.
*/
const char* GLenumToString(GLenum value);

} // namespace Tarrow
