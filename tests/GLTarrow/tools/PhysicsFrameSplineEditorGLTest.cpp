// The motion-spline editor's window drawn with our skin and saved as test frames to be looked at: the
// packed window holds its controls, fits the target and covers what is behind it.
#include <GuiOnDeviceTest.h>
#include <TestFrames.h>

#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/gui/GuiTheme.h>
#include <GLTarrow/tools/PhysicsFrameSplineEditor.h>
#include <GLTarrow/widget/UserInput.h>
#include <GLTarrow/widget/WidgetManager.h>
#include <Tarrow/core/System.h>

#include <gtest/gtest.h>

namespace Tarrow {
namespace {

class PhysicsFrameSplineEditorGLTest : public TarrowTest::GuiOnDeviceTest {
protected:
    void SetUp() override {
        GuiOnDeviceTest::SetUp();
        // Every test gets a fresh color target of the fixture's size, 480 by 280, made after the
        // base fixture's setup.
        framebuffer = colorTarget("PhysicsFrameSplineEditorGLTest::color", width, height);
    }

    void TearDown() override {
        // The target is released first, before the base fixture tears down, which is the reverse
        // of the order in SetUp.
        framebuffer.reset();
        GuiOnDeviceTest::TearDown();
    }

    static constexpr int width = 480;
    static constexpr int height = 280;
    std::shared_ptr<Framebuffer> framebuffer;
};

TEST_F(PhysicsFrameSplineEditorGLTest, theWindowHoldsItsControls) {
    const std::shared_ptr<PhysicsFrameSplineEditor> editor = PhysicsFrameSplineEditor::create("Spline Editor", nullptr, theme);
    editor->moveTo(Vector2(10, 10));
    editor->setEnabled(true);
    // One step with all times zero is run before the window is drawn.
    editor->onSimulation(0, 0, 0);

    const std::shared_ptr<Image> picture = drawWindow(*editor, framebuffer);
    TarrowTest::saveTestFrame(*picture, "PhysicsFrameSplineEditorGLTest");

    const Rect2D r = editor->rect();
    for (int i = 0; i < editor->pane()->numContainers(); ++i) {
        const Rect2D child = editor->pane()->container(i)->rect();
        // Each child rect is compared with the size of the client area, so its far corner must lie
        // inside that area, with half a pixel of slack for rounding.
        EXPECT_LE(child.x1(), editor->clientRect().width() + 0.5f) << i;
        EXPECT_LE(child.y1(), editor->clientRect().height() + 0.5f) << i;
    }
    EXPECT_GT(r.width(), 200.0f);
    EXPECT_GT(r.height(), 150.0f);
    // The window is placed at (10, 10), and its far corner must still fall inside the 480 by 280
    // target.
    EXPECT_LE(r.x1(), float(width));
    EXPECT_LE(r.y1(), float(height));
    Color4uint8 inside;
    picture->get(Vector2int32(int(r.center().x), int(r.center().y)), inside);
    // The pixel at the window's centre must differ from the colour the saved frame shows where no
    // window is drawn.
    EXPECT_NE(inside, Color4uint8(77, 115, 153, 255)) << "the window covers the background";
}

} // namespace
} // namespace Tarrow
