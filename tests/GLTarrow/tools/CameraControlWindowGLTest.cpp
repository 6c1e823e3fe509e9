// The debug camera window drawn with our skin, expanded, one picture per tab saved as test frames to be
// looked at, and the collapsed window drawing nothing below its first row.
#include <GuiOnDeviceTest.h>
#include <TestFrames.h>

#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gui/GuiNumberBox.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/gui/GuiScrollPane.h>
#include <GLTarrow/gui/GuiTabPane.h>
#include <GLTarrow/gui/GuiTextBox.h>
#include <GLTarrow/gui/GuiTheme.h>
#include <GLTarrow/render/Film.h>
#include <GLTarrow/render/FilmSettings.h>
#include <GLTarrow/scene/Camera.h>
#include <GLTarrow/tools/CameraControlWindow.h>
#include <GLTarrow/tools/FirstPersonManipulator.h>
#include <GLTarrow/tools/UprightSplineManipulator.h>
#include <GLTarrow/widget/UserInput.h>
#include <GLTarrow/widget/WidgetManager.h>
#include <GLTarrow/window/TKey.h>
#include <Tarrow/core/System.h>

#include <gtest/gtest.h>

#include <string>

namespace Tarrow {
namespace {

// Fixture for a 320 x 520 device picture: the base test's GUI state plus one colour framebuffer
// that every draw of this test renders into.
class CameraControlWindowGLTest : public TarrowTest::GuiOnDeviceTest {
protected:
    // width and height are static constexpr, so they can be passed to the base constructor before
    // any member exists.
    CameraControlWindowGLTest() : GuiOnDeviceTest(width, height) {}

    void SetUp() override {
        GuiOnDeviceTest::SetUp();
        framebuffer = colorTarget("CameraControlWindowGLTest::color", width, height);
    }

    void TearDown() override {
        framebuffer.reset();
        GuiOnDeviceTest::TearDown();
    }

    std::shared_ptr<Image> draw(const GuiWindow& window) {
        // Each picture is preceded by an input pass at the current cursor, so the window is drawn
        // with that frame's input already delivered.
        inputPass(events.cursor);
        return drawWindow(window, framebuffer);
    }

    static constexpr int width = 320;
    static constexpr int height = 520;
    std::shared_ptr<Framebuffer> framebuffer;
};

TEST_F(CameraControlWindowGLTest, eachTabDrawsInsideTheExpandedWindow) {
    const std::shared_ptr<Camera> camera = Camera::create("(Debug Camera)");
    const std::shared_ptr<FirstPersonManipulator> fly = FirstPersonManipulator::create(userInput.get());
    std::shared_ptr<Manipulator> driver;
    const std::shared_ptr<Film> film = Film::create(ImageFormat::RGBA16F(), ImageFormat::RGBA8());
    const std::shared_ptr<CameraControlWindow> window = CameraControlWindow::create(
        fly, UprightSplineManipulator::create(camera), &driver, camera, film, theme);
    manager->add(window);
    manager->setFocusedWidget(window);
    // Docked to the right edge: the window is 302 wide, so x0 = 320 - 302 = 18.
    EXPECT_FLOAT_EQ(window->rect().x0(), float(width) - 302.0f);

    const std::shared_ptr<Image> collapsed = draw(*window);
    Color4uint8 below;
    // Samples 20 pixels below the collapsed window's bottom edge, at its horizontal centre; a red
    // below 100 means nothing bright was drawn there.
    collapsed->get(Vector2int32(int(window->rect().center().x), int(window->rect().y1()) + 20), below);
    EXPECT_LT(below.r, 100) << "nothing drawn under the collapsed window";

    // Expands by setting the rect straight to the expanded size at the same top-left corner,
    // skipping the morph animation.
    window->setRect(Rect2D::xywh(window->rect().min(), window->expandedSize()));
    // Labels follow the tab order and name the saved frames, e.g. tab 1 is saved as
    // "CameraControlWindowGLTest-dof".
    const char* names[] = {"film", "dof", "motion", "spline", "projection"};
    for (int i = 0; i < window->tabPane()->numTabs(); ++i) {
        window->tabPane()->setSelectedTabId(window->tabPane()->tabId(i));
        const std::shared_ptr<Image> picture = draw(*window);
        TarrowTest::saveTestFrame(*picture, std::string("CameraControlWindowGLTest-") + names[i]);
        // Only the selected tab's content is drawn; the window's background is left to its right.
        EXPECT_TRUE(window->tabPane()->contentPane(i)->visible()) << names[i];
        Color4uint8 outside;
        // Samples 5 pixels left of the window, at mid-height: with x0 = 18 that is x = 13.
        picture->get(Vector2int32(int(window->rect().x0()) - 5, int(window->rect().center().y)), outside);
        EXPECT_LT(outside.r, 100) << names[i];
    }

    // With a film, the "Film" tab holds the film settings' editor, bound to the camera's settings.
    GuiPane* filmTab = window->tabPane()->contentPane(0);
    ASSERT_GT(filmTab->numContainers(), 0);
    // The Film tab's first container must be a scroll pane; the gamma box is looked for inside its
    // view pane.
    GuiScrollPane* scroll = dynamic_cast<GuiScrollPane*>(filmTab->container(0));
    ASSERT_NE(scroll, nullptr);
    GuiNumberBox<float>* gamma = nullptr;
    // Number boxes can be listed as containers or as controls, so both lists are searched; each
    // loop stops at the first box captioned "Gamma".
    for (int i = 0; i < scroll->viewPane()->numContainers() && gamma == nullptr; ++i) {
        GuiNumberBox<float>* box = dynamic_cast<GuiNumberBox<float>*>(scroll->viewPane()->container(i));
        gamma = box != nullptr && box->caption().text() == "Gamma" ? box : nullptr;
    }
    for (int i = 0; i < scroll->viewPane()->numControls() && gamma == nullptr; ++i) {
        GuiNumberBox<float>* box = dynamic_cast<GuiNumberBox<float>*>(scroll->viewPane()->control(i));
        gamma = box != nullptr && box->caption().text() == "Gamma" ? box : nullptr;
    }
    ASSERT_NE(gamma, nullptr);
    // "3.5" is typed one CHAR_INPUT event per character; the Return key below commits the edit.
    for (const char c : std::string("3.5")) {
        TEvent e;
        e.character.type = TEventType::CHAR_INPUT;
        e.character.unicode = uint16_t(c);
        gamma->textBox()->onEvent(e);
    }
    TEvent enter;
    enter.key.type = TEventType::KEY_DOWN;
    enter.key.sym = TKey::RETURN;
    enter.key.state = 1;
    gamma->textBox()->onEvent(enter);
    // Committing the box writes straight through to the camera's film settings.
    EXPECT_FLOAT_EQ(camera->filmSettings().gamma(), 3.5f);
}

} // namespace
} // namespace Tarrow
