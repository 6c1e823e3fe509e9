// A window with a render device attached: a new size reaches the device's viewport.
#include <GLTarrow/window/OSWindow.h>

#include "FakeWindow.h"

#include <GLTarrow/gpu/RenderDevice.h>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>

namespace Tarrow {
namespace {

/** Counts the swaps the device asks for; the OpenGL work goes to the test context, which is current. */
class SwapCountingWindow : public TarrowTest::FakeWindow {
public:
    SwapCountingWindow() : FakeWindow(64, 64) {}
    void swapGLBuffers() override { ++swaps; }
    int swaps = 0;
};

std::array<GLint, 4> glViewport4() {
    std::array<GLint, 4> values{};
    glGetIntegerv(GL_VIEWPORT, values.data());
    return values;
}

TEST(OSWindowGLTest, resizeMovesTheAttachedDevicesViewportAndSwapsOnce) {
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    SwapCountingWindow window;
    {
        RenderDevice device;
        device.init(&window);
        ASSERT_EQ(window.renderDevice(), &device);
        const int swapsBefore = window.swaps;

        window.handleResize(40, 30);
        EXPECT_EQ(window.width(), 40);
        EXPECT_EQ(device.viewport(), Rect2D::xyxy(0, 0, 40, 30));
        EXPECT_EQ(glViewport4(), (std::array<GLint, 4>{0, 0, 40, 30}));
        EXPECT_EQ(window.swaps, swapsBefore + 1);

        window.handleResize(40, 30);
        EXPECT_EQ(window.swaps, swapsBefore + 1) << "the same size neither swaps";
        EXPECT_EQ(glViewport4(), (std::array<GLint, 4>{0, 0, 40, 30})) << "nor touches the viewport";

        // One side alone is a new size too: the height, then the width.
        for (const std::array<int, 2> size : {std::array<int, 2>{40, 52}, std::array<int, 2>{56, 52}}) {
            SCOPED_TRACE(size[0]);
            window.handleResize(size[0], size[1]);
            EXPECT_EQ(window.width(), size[0]);
            EXPECT_EQ(window.height(), size[1]);
            EXPECT_EQ(device.viewport(), Rect2D::xyxy(0, 0, float(size[0]), float(size[1])));
            EXPECT_EQ(glViewport4(), (std::array<GLint, 4>{0, 0, size[0], size[1]}));
        }
        EXPECT_EQ(window.swaps, swapsBefore + 3);
        device.cleanup();
    }
    window.handleResize(50, 20);
    EXPECT_EQ(window.height(), 20) << "without a device only the settings change";
    glPopAttrib();
}

} // namespace
} // namespace Tarrow
