// Fixed-function drawing in normalised device coordinates for tests that render and read back:
// identity matrices, a viewport over the target, no lighting, texturing or culling.
#pragma once

#include <GL/glew.h>

namespace TarrowTest {

/** Saves every attribute and both matrices; restores them at scope end. */
class ScopedDeviceCoordinates {
public:
    ScopedDeviceCoordinates(int width, int height) {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glViewport(0, 0, width, height);
        glDisable(GL_LIGHTING);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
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
    }
    ScopedDeviceCoordinates(const ScopedDeviceCoordinates&) = delete;
    ScopedDeviceCoordinates& operator=(const ScopedDeviceCoordinates&) = delete;
};

} // namespace TarrowTest
