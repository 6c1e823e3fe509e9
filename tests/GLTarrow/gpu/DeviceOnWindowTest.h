// A fixture for tests that draw through a RenderDevice on the process's one test window and read
// the pixels back; every OpenGL attribute, and what the test changes of the process, is put back
// afterwards.
#pragma once

#include <GLTestEnvironment.h>
#include <ScopedCommonLog.h>
#include <ScopedProcessState.h>

#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/platform/GLFWWindow.h>
#include <Tarrow/image/Image.h>
#include <Tarrow/math/Color4uint8.h>
#include <Tarrow/math/Vector2int32.h>

#include <gtest/gtest.h>

#include <memory>

namespace TarrowTest {

class DeviceOnWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
        window = GLTestEnvironment::osWindow();
        ASSERT_NE(window, nullptr);
        device = std::make_unique<Tarrow::RenderDevice>();
        device->init(window);
        device->setColorClearValue(clearColor);
        device->clear();
    }

    void TearDown() override {
        if (device != nullptr) {
            device->cleanup();
            device.reset();
        }
        for (GLenum mode : {GL_PROJECTION, GL_MODELVIEW}) {
            glMatrixMode(mode);
            glLoadIdentity();
        }
        glPopClientAttrib();
        glPopAttrib();
        while (glGetError() != GL_NO_ERROR) {
        }
    }

    /** Reads the window back, row 0 at the top. */
    void capture() { image = device->screenshotImage(false, true); }

    Tarrow::Color4uint8 pixel(int x, int y) const {
        Tarrow::Color4uint8 color;
        image->get(Tarrow::Vector2int32(x, y), color);
        return color;
    }

    /** Pixels of the last capture in the rows [y0, y1) that pass the test. */
    template <class Test>
    int countInRows(int y0, int y1, Test test) const {
        int count = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = 0; x < image->width(); ++x) {
                count += test(pixel(x, y)) ? 1 : 0;
            }
        }
        return count;
    }

    /** The window's size is 64 x 64. */
    static constexpr int windowSize = 64;

    Tarrow::Color4 clearColor{0.0f, 0.0f, 0.0f, 1.0f};
    // First made, last gone: whatever the test changes of the process comes back after everything else.
    ScopedProcessState restored;
    ScopedCommonLog log;
    Tarrow::GLFWWindow* window = nullptr;
    std::unique_ptr<Tarrow::RenderDevice> device;
    std::shared_ptr<Tarrow::Image> image;
};

} // namespace TarrowTest
