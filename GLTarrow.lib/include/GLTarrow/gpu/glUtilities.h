// Small helpers every part of the device layer uses to talk to OpenGL.
#pragma once

#include <GL/glew.h>

#include <cstdint>

namespace Tarrow {

class CoordinateFrame;
class Matrix4;

/** One integer state value. Room for 32 values, so queries that answer several never overrun. */
int32_t glGetInteger(GLenum which);

/** Bytes of one value of an OpenGL data type (GL_FLOAT_MAT3 is 36); 0 for types not listed. */
int32_t sizeOfGLFormat(GLenum type);

/**
 Switches off every fixed-function texture target of the active texture unit that the driver has
 (2-D, 3-D, cube map, 1-D, rectangle), so that the next fixed-function draw is untextured.
*/
void glDisableAllTextures();

/** Loads the frame as a 4 x 4 matrix into the current matrix mode. */
void loadGLMatrix(const CoordinateFrame& frame);

/** Loads the matrix (stored by rows) into the current matrix mode; OpenGL reads columns. */
void loadGLMatrix(const Matrix4& matrix);

} // namespace Tarrow
