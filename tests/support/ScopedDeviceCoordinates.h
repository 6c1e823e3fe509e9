// Fixed-function drawing in normalised device coordinates for tests that render and read back:
// identity matrices, a viewport over the target, smooth filled polygons, no program, lighting,
// texturing, culling, blending or masking, whatever an earlier test left behind.
#pragma once

#include <GL/glew.h>

namespace TarrowTest {

/** Saves every attribute, both matrices and the program; restores them at scope end. */
class ScopedDeviceCoordinates {
public:
    ScopedDeviceCoordinates(int width, int height) {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glViewport(0, 0, width, height);
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_ALPHA_TEST);
        glDisable(GL_BLEND);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glShadeModel(GL_SMOOTH);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glGetIntegerv(GL_CURRENT_PROGRAM, &m_program);
        glUseProgram(0);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
    }
    ~ScopedDeviceCoordinates() {
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glPopAttrib();
        glUseProgram(GLuint(m_program));
    }
    ScopedDeviceCoordinates(const ScopedDeviceCoordinates&) = delete;
    ScopedDeviceCoordinates& operator=(const ScopedDeviceCoordinates&) = delete;

private:
    GLint m_program = 0;
};

} // namespace TarrowTest
