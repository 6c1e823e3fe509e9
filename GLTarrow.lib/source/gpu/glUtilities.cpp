// Small helpers every part of the device layer uses to talk to OpenGL.
#include <GLTarrow/gpu/glUtilities.h>

namespace Tarrow {

int32_t glGetInteger(GLenum which) {
    GLint values[32] = {};
    glGetIntegerv(which, values);
    return values[0];
}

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

} // namespace Tarrow
