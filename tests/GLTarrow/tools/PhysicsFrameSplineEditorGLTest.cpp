// The motion-spline editor's window drawn with our skin and saved under /tmp to be looked at: the
// packed window holds its controls, fits the target and covers what is behind it.
#include "../app/DeviceOnWindowTest.h"
#include "../app/FakeWindow.h"

#include <GLTarrow/app/UserInput.h>
#include <GLTarrow/app/WidgetManager.h>
#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/gui/GuiTheme.h>
#include <GLTarrow/tools/PhysicsFrameSplineEditor.h>
#include <Tarrow/core/System.h>

#include <gtest/gtest.h>

namespace Tarrow {
namespace {

class PhysicsFrameSplineEditorGLTest : public TarrowTest::DeviceOnWindowTest {
protected:
    void SetUp() override {
        DeviceOnWindowTest::SetUp();
        previousDataDir = System::appDataDir();
        System::setAppDataDir(TARROW_DATA_FILES_DIR "/");
        font = TFont::fromFile(System::findDataFile("arial.fnt"));
        theme = GuiTheme::fromFile(System::findDataFile("osx-10.7.gtm"), font, 11.0f, Color4(0, 0, 0, 1),
                                   Color4(0, 0, 0, 0));
        framebuffer = Framebuffer::create(Texture::createEmpty("PhysicsFrameSplineEditorGLTest::color", width, height,
                                                               ImageFormat::RGBA8(), Texture::DIM_2D,
                                                               Texture::Settings::buffer()));
    }

    void TearDown() override {
        framebuffer.reset();
        theme.reset();
        GuiTheme::clearCache();
        System::setAppDataDir(previousDataDir);
        DeviceOnWindowTest::TearDown();
    }

    static constexpr int width = 480;
    static constexpr int height = 280;
    String previousDataDir;
    std::shared_ptr<TFont> font;
    std::shared_ptr<GuiTheme> theme;
    std::shared_ptr<Framebuffer> framebuffer;
};

TEST_F(PhysicsFrameSplineEditorGLTest, theWindowHoldsItsControls) {
    const std::shared_ptr<PhysicsFrameSplineEditor> editor = PhysicsFrameSplineEditor::create("Spline Editor", nullptr, theme);
    editor->moveTo(Vector2(10, 10));
    editor->setEnabled(true);
    editor->onSimulation(0, 0, 0);

    device->push2D(framebuffer);
    device->setColorClearValue(Color4(0.3f, 0.45f, 0.6f, 1.0f));
    device->clear();
    editor->render(device.get());
    const std::shared_ptr<Image> picture = device->screenshotImage(false, false);
    device->popState();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    picture->save("/tmp/PhysicsFrameSplineEditorGLTest.png");

    const Rect2D r = editor->rect();
    for (int i = 0; i < editor->pane()->numContainers(); ++i) {
        const Rect2D child = editor->pane()->container(i)->rect();
        EXPECT_LE(child.x1(), editor->clientRect().width() + 0.5f) << i;
        EXPECT_LE(child.y1(), editor->clientRect().height() + 0.5f) << i;
    }
    EXPECT_GT(r.width(), 200.0f);
    EXPECT_GT(r.height(), 150.0f);
    EXPECT_LE(r.x1(), float(width));
    EXPECT_LE(r.y1(), float(height));
    Color4uint8 inside;
    picture->get(Vector2int32(int(r.center().x), int(r.center().y)), inside);
    EXPECT_NE(inside, Color4uint8(77, 115, 153, 255)) << "the window covers the background";
}

} // namespace
} // namespace Tarrow
