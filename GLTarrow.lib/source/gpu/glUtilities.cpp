// Small helpers every part of the device layer uses to talk to OpenGL.
#include <GLTarrow/gpu/glUtilities.h>

#include <GLTarrow/gpu/GLCaps.h>
#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/Matrix4.h>

namespace Tarrow {

int32_t glGetInteger(GLenum which) {
    GLint values[32] = {};
    glGetIntegerv(which, values);
    return values[0];
}

// Gives the byte size of one value of a GL data or uniform type, and 0 for any type not listed.
// Matrix sizes count every float: GL_FLOAT_MAT3 is 9 floats of 4 bytes, so 36.
int32_t sizeOfGLFormat(GLenum type) {
    switch (type) {
    case GL_BYTE:
    case GL_UNSIGNED_BYTE:
        return 1;
    case GL_SHORT:
    case GL_UNSIGNED_SHORT:
    case GL_2_BYTES:
        return 2;
    case GL_3_BYTES:
        return 3;
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_FLOAT:
    case GL_4_BYTES:
        return 4;
    case GL_DOUBLE:
    case GL_FLOAT_VEC2:
    case GL_INT_VEC2:
        return 8;
    case GL_FLOAT_VEC3:
    case GL_INT_VEC3:
        return 12;
    case GL_FLOAT_VEC4:
    case GL_INT_VEC4:
    case GL_FLOAT_MAT2:
        return 16;
    case GL_FLOAT_MAT3:
        return 36;
    case GL_FLOAT_MAT4:
        return 64;
    default:
        return 0;
    }
}

// GL_TEXTURE_2D and GL_TEXTURE_1D are always disabled; the 3D, cube-map and rectangle targets are
// disabled only when GLCaps reports their extension.
void glDisableAllTextures() {
    glDisable(GL_TEXTURE_2D);
    if (GLCaps::supports_GL_EXT_texture3D()) {
        glDisable(GL_TEXTURE_3D);
    }
    if (GLCaps::supports_GL_EXT_texture_cube_map()) {
        glDisable(GL_TEXTURE_CUBE_MAP);
    }
    glDisable(GL_TEXTURE_1D);
    if (GLCaps::supports_GL_EXT_texture_rectangle()) {
        glDisable(GL_TEXTURE_RECTANGLE);
    }
}

// OpenGL takes the matrix column by column, so each group of four holds one column of the
// rotation, read as r[row][column], and the last group holds the translation with a closing 1.
void loadGLMatrix(const CoordinateFrame& frame) {
    const Matrix3& r = frame.rotation;
    const Vector3& t = frame.translation;
    const GLfloat columns[16] = {r[0][0], r[1][0], r[2][0], 0.0f, r[0][1], r[1][1], r[2][1], 0.0f,
                                 r[0][2], r[1][2], r[2][2], 0.0f, t.x,     t.y,     t.z,     1.0f};
    glLoadMatrixf(columns);
}

// Turns [row][column] indexing into OpenGL's column-major order. For example, row 1, column 2 goes
// to index 2 * 4 + 1 = 9.
void loadGLMatrix(const Matrix4& matrix) {
    GLfloat columns[16];
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            columns[column * 4 + row] = matrix[row][column];
        }
    }
    glLoadMatrixf(columns);
}

} // namespace Tarrow
