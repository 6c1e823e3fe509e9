// The 2-D pass on the test window: pixel coordinates with y down, deepest surface drawn first.
#include <GLTarrow/widget/Surface2D.h>

#include <GLTestEnvironment.h>

#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/platform/GLFWWindow.h>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace Tarrow {
namespace {

using Rgb = std::array<GLubyte, 3>;

/** Fills its rectangle with its colour and notes that it was drawn. */
class Patch : public Surface2D {
public:
    // drawn is held by reference, so the caller's vector must outlive the Patch.
    Patch(std::string name, float depth, Rect2D rect, Rgb colour, std::vector<std::string>& drawn)
        : m_name(std::move(name)), m_depth(depth), m_rect(rect), m_colour(colour), m_drawn(drawn) {}

    void render(RenderDevice*) const override {
        // The name is logged at the moment of drawing, so the log shows the order sortAndRender
        // really used.
        m_drawn.push_back(m_name);
        glColor3ub(m_colour[0], m_colour[1], m_colour[2]);
        // Fixed-function drawing in whatever projection sortAndRender has set, so the rectangle's
        // numbers land on window pixels only if that pass uses pixel coordinates.
        glRectf(m_rect.x0(), m_rect.y0(), m_rect.x1(), m_rect.y1());
    }
    Rect2D bounds() const override { return m_rect; }
    float depth() const override { return m_depth; }

private:
    std::string m_name;
    float m_depth;
    Rect2D m_rect;
    Rgb m_colour;
    std::vector<std::string>& m_drawn;
};

/** The window pixel at (x, y) counted from the top, as the 2-D pass counts. */
Rgb windowPixel(int x, int yFromTop, int height) {
    Rgb pixel{};
    glReadBuffer(GL_BACK);
    // OpenGL counts rows from the bottom, so the row is flipped: with height 600 and yFromTop 2
    // the read is at row 597.
    glReadPixels(x, height - 1 - yFromTop, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel.data());
    return pixel;
}

TEST(Surface2DGLTest, sortAndRenderDrawsDeepestFirstInPixelCoordinates) {
    // Every attribute is saved and restored, so the depth test, draw buffer and clear colour
    // changed below do not leak into other tests on the shared window.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    GLFWWindow* window = TarrowTest::GLTestEnvironment::osWindow();
    const int height = window->height();
    {
        RenderDevice device;
        device.init(window);
        // With the depth test off, only the drawing order decides which colour ends up on a pixel.
        glDisable(GL_DEPTH_TEST);
        glDrawBuffer(GL_BACK);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // Kept to check afterwards that sortAndRender put the projection back.
        const Matrix4 projectionBefore = device.projectionMatrix();

        std::vector<std::string> drawn;
        const Rgb red{255, 0, 0};
        const Rgb green{0, 255, 0};
        const Rgb blue{0, 0, 255};
        Array<std::shared_ptr<Surface2D>> surfaces;
        // All three cover (10, 4)-(20, 12); the nearest (depth 0) must end on top.
        surfaces.append(std::make_shared<Patch>("middle", 0.5f, Rect2D::xyxy(10, 4, 30, 12), green, drawn));
        // The patches are appended out of depth order, so the logged order proves the sort rather
        // than the insertion order.
        surfaces.append(std::make_shared<Patch>("deepest", 1.0f, Rect2D::xyxy(0, 0, 40, 20), red, drawn));
        surfaces.append(std::make_shared<Patch>("nearest", 0.0f, Rect2D::xyxy(10, 4, 20, 12), blue, drawn));
        Surface2D::sortAndRender(&device, surfaces);
        glFinish();

        EXPECT_EQ(drawn, (std::vector<std::string>{"deepest", "middle", "nearest"}));
        EXPECT_FLOAT_EQ(surfaces[0]->depth(), 1.0f) << "the array is left sorted";
        // (15, 8) lies in all three patches, (25, 8) only in middle and deepest, (35, 2) only in
        // deepest, and a pixel near the bottom lies in none, so it keeps the black clear colour.
        EXPECT_EQ(windowPixel(15, 8, height), blue);
        EXPECT_EQ(windowPixel(25, 8, height), green);
        EXPECT_EQ(windowPixel(35, 2, height), red) << "y counts from the top";
        EXPECT_EQ(windowPixel(35, height - 2, height), (Rgb{0, 0, 0}));
        EXPECT_EQ(device.projectionMatrix(), projectionBefore) << "the device is restored";

        Array<std::shared_ptr<Surface2D>> none;
        // An empty array draws nothing, so the log stays at three entries.
        Surface2D::sortAndRender(&device, none);
        EXPECT_EQ(drawn.size(), 3u);
        // Released while the device is still in scope, before the attributes are popped.
        device.cleanup();
    }
    glPopAttrib();
}

} // namespace
} // namespace Tarrow
