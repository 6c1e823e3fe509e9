// The debug camera window without a GPU: docking and expanding, every control writing the camera in
// the camera's units, the clamps a new window applies, the far-plane choice, the order of the
// depth-of-field planes, the copy to the clipboard, and camera paths saved, listed and loaded in a
// temporary working directory.
#include "../gui/GuiTestFixture.h"

#include <ScopedCommonLog.h>
#include <ScopedProcessState.h>
#include <TemporaryDirectory.h>

#include <GLTarrow/gui/GuiButton.h>
#include <GLTarrow/gui/GuiCheckBox.h>
#include <GLTarrow/gui/GuiDropDownList.h>
#include <GLTarrow/gui/GuiFrameBox.h>
#include <GLTarrow/gui/GuiLabel.h>
#include <GLTarrow/gui/GuiMenu.h>
#include <GLTarrow/gui/GuiNumberBox.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/gui/GuiRadioButton.h>
#include <GLTarrow/gui/GuiSlider.h>
#include <GLTarrow/gui/GuiTabPane.h>
#include <GLTarrow/gui/GuiTextBox.h>
#include <GLTarrow/render/DepthOfFieldSettings.h>
#include <GLTarrow/render/MotionBlurSettings.h>
#include <GLTarrow/scene/Camera.h>
#include <GLTarrow/tools/CameraControlWindow.h>
#include <GLTarrow/tools/FirstPersonManipulator.h>
#include <GLTarrow/tools/UprightSplineManipulator.h>
#include <GLTarrow/window/TKey.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/System.h>
#include <Tarrow/math/UprightSpline.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace Tarrow {
namespace {

// The window with the name dialog answered by the test.
class TestCameraWindow : public CameraControlWindow {
public:
    TestCameraWindow(const std::shared_ptr<FirstPersonManipulator>& fly, const std::shared_ptr<UprightSplineManipulator>& path,
                     const Pointer<std::shared_ptr<Manipulator>>& driver, const std::shared_ptr<Camera>& camera,
                     const std::shared_ptr<GuiTheme>& theme)
        : CameraControlWindow(fly, path, driver, camera, nullptr, theme) {}
    std::string typedName;
    bool accept = true;

protected:
    bool askPathName(std::string& name) override {
        name = typedName;
        return accept;
    }
};

class CameraControlWindowTest : public TarrowTest::GuiTestFixture {
protected:
    void SetUp() override {
        GuiTestFixture::SetUp();
        System::setAppDataDir(TARROW_DATA_FILES_DIR "/");
        std::filesystem::current_path(workingDir.path());
        FileSystem::clearCache();
        previousCurrent = OSWindow::current();
        OSWindow::setCurrent(&osWindow);
        camera = Camera::create("(Debug Camera)");
        // As the application sets them up: the fly camera turns only while a button is held, so
        // flying leaves the cursor free for the windows, and the recorder is one of the widgets.
        flyCamera = FirstPersonManipulator::create(userInput.get());
        flyCamera->setMouseMode(FirstPersonManipulator::MOUSE_LOOK_WHILE_HELD);
        recorder = UprightSplineManipulator::create(camera);
        manager->add(recorder);
    }

    void TearDown() override {
        window.reset();
        OSWindow::setCurrent(previousCurrent);
    }

    void makeWindow() {
        window.reset(new TestCameraWindow(flyCamera, recorder, &driver, camera, theme));
        manager->add(window);
        manager->setFocusedWidget(window);
        frameWithMouseAt(0, 0);
    }

    GuiPane* tab(const char* caption) {
        GuiTabPane* tabs = window->tabPane();
        for (int i = 0; i < tabs->numTabs(); ++i) {
            if (tabs->tabDropDown()->item(i).text() == caption) {
                return tabs->contentPane(i);
            }
        }
        ADD_FAILURE() << "no tab " << caption;
        return nullptr;
    }

    /** The first control of the pane captioned so (number boxes included). */
    template <class T>
    static T* find(GuiPane* pane, const std::string& caption) {
        for (int i = 0; i < pane->numControls(); ++i) {
            if (T* c = dynamic_cast<T*>(pane->control(i)); c != nullptr && c->caption().text() == caption) {
                return c;
            }
        }
        for (int i = 0; i < pane->numContainers(); ++i) {
            if (T* c = dynamic_cast<T*>(pane->container(i)); c != nullptr && c->caption().text() == caption) {
                return c;
            }
        }
        ADD_FAILURE() << "no control " << caption;
        return nullptr;
    }

    /** Types text into a number box and presses Return, as a user does. */
    template <class T>
    static void type(GuiNumberBox<T>* box, const std::string& text) {
        // Whatever was typed before goes first.
        box->textBox()->onEvent(key(TKey::END));
        while (!box->textBox()->editText().empty()) {
            box->textBox()->onEvent(key(TKey::BACKSPACE));
        }
        for (char c : text) {
            TEvent e;
            e.character.type = TEventType::CHAR_INPUT;
            e.character.unicode = uint16_t(c);
            box->textBox()->onEvent(e);
        }
        box->textBox()->onEvent(key(TKey::RETURN));
    }

    static TEvent key(int32_t sym) {
        TEvent e;
        e.key.type = TEventType::KEY_DOWN;
        e.key.sym = sym;
        e.key.state = 1;
        return e;
    }

    /** A click on a control, then the queued GUI events delivered as the next frame does. */
    void press(GuiControl* control) {
        const Vector2 c = control->rect().center();
        control->onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, c.x, c.y));
        control->onEvent(mouse(TEventType::MOUSE_BUTTON_UP, c.x, c.y));
        pump();
    }

    /**
     A click with the mouse as the application's frame delivers it: the press and the release go
     through the widget manager to whichever widget is under the cursor, then the GUI events queued
     meanwhile arrive.
    */
    void click(GuiControl* control) {
        Vector2 c = control->rect().center();
        for (const GuiContainer* p = control->parent(); p != nullptr; p = p->parent()) {
            c += p->clientRect().min();
        }
        c += window->clientRect().min();
        send(TEventType::MOUSE_BUTTON_DOWN, c.x, c.y);
        send(TEventType::MOUSE_BUTTON_UP, c.x, c.y);
        pump();
    }

    void pump() {
        for (const TEvent& e : drainGuiEvents()) {
            WidgetManager::dispatchEvent(e, manager);
        }
    }

    /** A press and a release of a key, as the frame delivers them to the widgets. */
    void pressKey(int32_t sym) {
        TEvent e = key(sym);
        WidgetManager::dispatchEvent(e, manager);
        e.key.type = TEventType::KEY_UP;
        e.key.state = 0;
        WidgetManager::dispatchEvent(e, manager);
        pump();
    }

    /** The window expanded, by its button, and showing the Spline tab. */
    void openSplineTab() {
        click(window->expandButton());
        window->setRect(window->morph().end());
        GuiTabPane* tabs = window->tabPane();
        for (int i = 0; i < tabs->numTabs(); ++i) {
            if (tabs->tabDropDown()->item(i).text() == "Spline") {
                tabs->setSelectedTabId(tabs->tabId(i));
            }
        }
        frameWithMouseAt(0, 0);
    }

    /** Opens the Path list with a click and clicks the entry of that name in its menu. */
    void chooseFromPathList(const std::string& name) {
        click(window->pathList());
        const std::shared_ptr<GuiMenu> menu = window->pathList()->menu();
        ASSERT_NE(menu, nullptr);
        ASSERT_TRUE(manager->contains(menu));
        const int index = window->pathNames().findIndex(name);
        ASSERT_GE(index, 0) << name;
        const Vector2 item = menu->clientRect().min() + menu->pane()->clientRect().min() + menu->label(index)->rect().center();
        send(TEventType::MOUSE_BUTTON_DOWN, item.x, item.y);
        send(TEventType::MOUSE_BUTTON_UP, item.x, item.y);
        pump();
    }

    /**
     Grips a number box's slider by its thumb and drags it dx pixels to the right (far enough runs
     into an end); `held` runs after the motion, while the button is still down; then it lets go.
    */
    template <class T>
    void slide(GuiNumberBox<T>* box, float dx, const std::function<void()>& held = [] {}) {
        GuiSlider<T>* slider = box->slider();
        ASSERT_NE(slider, nullptr);
        const Vector2 grip =
            theme->horizontalSliderToThumbBounds(slider->rect(), slider->floatValue(), slider->captionWidth()).center();
        const float to = std::clamp(grip.x + dx, 0.0f, 60000.0f);
        EXPECT_TRUE(slider->onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, grip.x, grip.y)));
        EXPECT_TRUE(slider->onEvent(mouse(TEventType::MOUSE_MOTION, to, grip.y)));
        pump();
        held();
        slider->onEvent(mouse(TEventType::MOUSE_BUTTON_UP, to, grip.y));
        pump();
    }

    /** Picks an entry of the path list as the menu does: writes the index, then GUI_ACTION. */
    void pick(const std::string& name) {
        window->pathList()->setSelectedValue(name);
        window->pathList()->fireEvent(TEventType::GUI_ACTION);
        pump();
    }

    TarrowTest::TemporaryDirectory workingDir;
    // Made after the folder, so the working directory leaves it before it is removed.
    TarrowTest::ScopedProcessState restored;
    OSWindow* previousCurrent = nullptr;
    std::shared_ptr<Camera> camera;
    std::shared_ptr<FirstPersonManipulator> flyCamera;
    std::shared_ptr<UprightSplineManipulator> recorder;
    std::shared_ptr<Manipulator> driver;
    std::shared_ptr<TestCameraWindow> window;
};

TEST_F(CameraControlWindowTest, startsCollapsedDockedRightAndExpandsWithItsButtonKeptCentred) {
    makeWindow();
    EXPECT_EQ(window->caption().text(), "Debug Camera");
    // 302 wide; 46 and 469 high unless the skin needs more for the rows and the arrow under them.
    EXPECT_FLOAT_EQ(window->collapsedSize().x, 302.0f);
    EXPECT_GE(window->collapsedSize().y, 46.0f);
    EXPECT_FLOAT_EQ(window->expandedSize().x, 302.0f);
    EXPECT_GE(window->expandedSize().y, 469.0f);
    EXPECT_EQ(window->rect(), Rect2D::xywh(Vector2(800 - 302, 40), window->collapsedSize()));
    EXPECT_FALSE(window->expanded());
    const auto centred = [&] {
        const Rect2D button = window->expandButton()->parent()->rect();
        EXPECT_FLOAT_EQ(button.center().x, window->clientRect().width() / 2.0f);
        EXPECT_FLOAT_EQ(button.y1(), window->clientRect().height());
    };
    // "6" of the icon font while collapsed, "5" while expanded.
    const std::shared_ptr<TFont> iconFont = TFont::fromFile(System::findDataFile("icon.fnt"));
    const auto glyph = [&](const char* expected) {
        const GuiText& caption = window->expandButton()->caption();
        EXPECT_EQ(caption.text(), expected);
        ASSERT_EQ(caption.numElements(), 1);
        EXPECT_EQ(caption.element(0).font.get(), iconFont.get());
    };
    centred();
    glyph("6");
    press(window->expandButton());
    EXPECT_TRUE(window->expanded());
    glyph("5");
    EXPECT_EQ(window->morph().end(), Rect2D::xywh(Vector2(800 - 302, 40), window->expandedSize()));
    window->setRect(window->morph().end());
    centred();
    press(window->expandButton());
    EXPECT_FALSE(window->expanded());
    glyph("6");
    EXPECT_EQ(window->morph().end().extent(), window->collapsedSize());
}

// A new window hands the camera at once to the driver its Manual Control stands for, whoever drove
// it before: the fly camera when that was flying; otherwise nobody, with the recorder stopped.
TEST_F(CameraControlWindowTest, aNewWindowHandsTheCameraToTheDriverOfItsManualControl) {
    for (const bool flying : {true, false}) {
        SCOPED_TRACE(flying ? "flying" : "not flying");
        flyCamera->setActive(flying);
        recorder->setMode(UprightSplineManipulator::RECORD_ON_KEY);
        driver = recorder;
        window.reset(new TestCameraWindow(flyCamera, recorder, &driver, camera, theme));
        EXPECT_EQ(window->manualControl(), flying);
        EXPECT_EQ(driver, flying ? std::shared_ptr<Manipulator>(flyCamera) : nullptr);
        EXPECT_EQ(flyCamera->active(), flying);
        EXPECT_EQ(recorder->mode(), flying ? UprightSplineManipulator::RECORD_ON_KEY : UprightSplineManipulator::INACTIVE);
    }
}

TEST_F(CameraControlWindowTest, theTabsBeginRightUnderTheCollapsedWindow) {
    makeWindow();
    ASSERT_FALSE(window->expanded());
    const auto top = [](const GuiControl* control) {
        float y = control->rect().y0();
        for (const GuiContainer* c = control->parent(); c != nullptr; c = c->parent()) {
            y += c->clientRect().y0();
        }
        return y;
    };
    const GuiTabPane* tabs = window->tabPane();
    const float tabsTop = std::min(top(tabs->tabButtonPane()), top(tabs->tabDropDown()));
    const float clientBottom = window->clientRect().height();
    // Collapsed, no sliver of the tabs shows; expanded, they follow the first row without a gap.
    EXPECT_GE(tabsTop, clientBottom);
    EXPECT_LE(tabsTop, clientBottom + 1.0f);
}

TEST_F(CameraControlWindowTest, theFrameBoxStartsTheFirstRowAndTheTabsSpanTheClientArea) {
    makeWindow();
    const auto inClient = [](const GuiControl* control) {
        Vector2 offset(0.0f, 0.0f);
        for (const GuiContainer* c = control->parent(); c != nullptr; c = c->parent()) {
            offset += c->clientRect().min();
        }
        return Rect2D::xyxy(control->rect().min() + offset, control->rect().max() + offset);
    };
    GuiFrameBox* frameBox = nullptr;
    for (int i = 0; i < window->pane()->numContainers() && frameBox == nullptr; ++i) {
        frameBox = dynamic_cast<GuiFrameBox*>(window->pane()->container(i));
    }
    ASSERT_NE(frameBox, nullptr);
    // Two pixels up and left of the pane's first slot, flush with the skin's inner frame.
    EXPECT_EQ(inClient(frameBox).min(), Vector2(2.0f, 2.0f));
    // The tabs reach past both sides of the client area, so the tab contents line up with the frame.
    const Rect2D tabs = inClient(window->tabPane());
    EXPECT_FLOAT_EQ(tabs.x0(), -5.0f);
    EXPECT_FLOAT_EQ(tabs.width(), 306.0f);
}

TEST_F(CameraControlWindowTest, everyControlWritesTheCameraAtOnceInItsUnits) {
    makeWindow();
    const DepthOfFieldSettings& dof = camera->depthOfFieldSettings();
    const MotionBlurSettings& blur = camera->motionBlurSettings();
    struct Case {
        const char* tab;
        const char* caption;
        const char* typed;
        std::function<float()> stored;
        float expected;
    };
    const float pi = 3.14159265f;
    const Case cases[] = {
        {"Depth of Field", "Focus Dist.", "5", [&] { return dof.focusPlaneZ(); }, -5.0f},
        {"Depth of Field", "Lens Radius", "0.1", [&] { return dof.lensRadius(); }, 0.1f},
        {"Depth of Field", "Nearfield Blur", "2", [&] { return dof.nearBlurRadiusFraction(); }, 0.02f},
        {"Depth of Field", "Farfield Blur", "1.5", [&] { return dof.farBlurRadiusFraction(); }, 0.015f},
        {"Depth of Field", "Far Blur Dist.", "300", [&] { return dof.farBlurryPlaneZ(); }, -300.0f},
        {"Motion Blur", "Camera Motion", "50", [&] { return blur.cameraMotionInfluence(); }, 0.5f},
        {"Motion Blur", "Exposure", "100", [&] { return blur.exposureFraction(); }, 1.0f},
        {"Motion Blur", "Max Diameter", "5", [&] { return blur.maxBlurDiameterFraction(); }, 0.05f},
        {"Projection", "Near Plane Z", "-0.5", [&] { return camera->nearPlaneZ(); }, -0.5f},
        {"Projection", "Field of View", "60", [&] { return camera->projection().fieldOfViewAngle(); }, 60.0f * pi / 180.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        GuiNumberBox<float>* box = find<GuiNumberBox<float>>(tab(c.tab), c.caption);
        ASSERT_NE(box, nullptr);
        type(box, c.typed);
        EXPECT_NEAR(c.stored(), c.expected, 1e-5f);
    }
    GuiNumberBox<int>* samples = find<GuiNumberBox<int>>(tab("Motion Blur"), "Samples/Pixel");
    type(samples, "20");
    EXPECT_EQ(blur.numSamples(), 20);

    press(find<GuiRadioButton>(tab("Depth of Field"), "Physical Lens"));
    EXPECT_EQ(DepthOfFieldModel::Value(dof.model()), DepthOfFieldModel::PHYSICAL);
    press(find<GuiRadioButton>(tab("Depth of Field"), "Artist Custom"));
    EXPECT_EQ(DepthOfFieldModel::Value(dof.model()), DepthOfFieldModel::ARTIST);
    press(find<GuiRadioButton>(tab("Depth of Field"), "None (Pinhole)"));
    EXPECT_EQ(DepthOfFieldModel::Value(dof.model()), DepthOfFieldModel::NONE);
    const bool wasEnabled = dof.enabled();
    press(find<GuiCheckBox>(tab("Depth of Field"), "Enabled"));
    EXPECT_NE(dof.enabled(), wasEnabled);
    press(find<GuiRadioButton>(tab("Projection"), "Vertical"));
    EXPECT_EQ(camera->fieldOfViewDirection(), 1);
    GuiNumberBox<float>* fov = find<GuiNumberBox<float>>(tab("Projection"), "Field of View");
    EXPECT_TRUE(find<GuiNumberBox<float>>(tab("Depth of Field"), "Lens Radius")->enabled())
        << "the model hides or disables nothing";
    type(fov, "45.2");
    EXPECT_NEAR(camera->fieldOfViewAngleDegrees(), 45.2f, 1e-3f);
    // In degrees: the degree sign of the Greek font.
    const GuiText& degrees = fov->units();
    EXPECT_EQ(degrees.text(), String(1, char(uint8_t(176))));
    ASSERT_EQ(degrees.numElements(), 1);
    EXPECT_EQ(degrees.element(0).font.get(), TFont::fromFile(System::findDataFile("greek.fnt")).get());
}

TEST_F(CameraControlWindowTest, aNewWindowPullsTheCameraIntoItsRangesAndKeepsAnInfiniteFarPlane) {
    camera->depthOfFieldSettings().setFocusPlaneZ(-300.0f);
    camera->setFarPlaneZ(-std::numeric_limits<float>::infinity());
    makeWindow();
    EXPECT_FLOAT_EQ(camera->depthOfFieldSettings().focusPlaneZ(), -200.0f);
    EXPECT_EQ(window->farPlaneChoice(), 0);
    EXPECT_FLOAT_EQ(window->farPlaneZ(), -1000.0f) << "-20000, clamped by its box";
    EXPECT_EQ(camera->farPlaneZ(), -std::numeric_limits<float>::infinity());

    type(window->farPlaneZBox(), "-300");
    pump();
    EXPECT_FLOAT_EQ(window->farPlaneZ(), -300.0f);
    EXPECT_EQ(camera->farPlaneZ(), -std::numeric_limits<float>::infinity()) << "the infinite choice holds";
    window->setFarPlaneChoice(1);
    EXPECT_FLOAT_EQ(camera->farPlaneZ(), -300.0f);
    type(window->farPlaneZBox(), "-250");
    pump();
    EXPECT_FLOAT_EQ(camera->farPlaneZ(), -250.0f) << "the finite choice follows the box";
    window->setFarPlaneChoice(0);
    EXPECT_EQ(camera->farPlaneZ(), -std::numeric_limits<float>::infinity());
}

TEST_F(CameraControlWindowTest, theFarPlaneSliderMovesAFiniteFarPlaneAsItIsDraggedAndNeverAnInfiniteOne) {
    camera->setFarPlaneZ(-300.0f);
    makeWindow();
    float whileHeld = 0.0f;
    const auto readCamera = [&] { whileHeld = camera->farPlaneZ(); };
    slide(window->farPlaneZBox(), 30.0f, readCamera);
    EXPECT_NE(window->farPlaneZ(), -300.0f) << "the drag moved the value";
    EXPECT_FLOAT_EQ(whileHeld, window->farPlaneZ()) << "the camera follows before the button is let go";
    EXPECT_FLOAT_EQ(camera->farPlaneZ(), window->farPlaneZ());

    window->setFarPlaneChoice(0);
    const float before = window->farPlaneZ();
    slide(window->farPlaneZBox(), -30.0f, readCamera);
    EXPECT_NE(window->farPlaneZ(), before) << "the box still edits its own value";
    EXPECT_EQ(whileHeld, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(camera->farPlaneZ(), -std::numeric_limits<float>::infinity()) << "letting go does not bring it back";
    window->setFarPlaneChoice(1);
    EXPECT_FLOAT_EQ(camera->farPlaneZ(), window->farPlaneZ());
}

// Each slider run to its left and right end: what the camera holds there, in the camera's units.
TEST_F(CameraControlWindowTest, theSlidersEndsAreTheRangesOfTheirSettings) {
    makeWindow();
    const DepthOfFieldSettings& dof = camera->depthOfFieldSettings();
    const MotionBlurSettings& blur = camera->motionBlurSettings();
    struct Case {
        const char* tab;
        const char* caption;
        std::function<float()> stored;
        float left;
        float right;
    };
    const float degree = 3.14159265f / 180.0f;
    const Case cases[] = {
        {"Motion Blur", "Camera Motion", [&] { return blur.cameraMotionInfluence(); }, 0.0f, 2.0f},
        {"Motion Blur", "Exposure", [&] { return blur.exposureFraction(); }, 0.0f, 2.0f},
        {"Motion Blur", "Max Diameter", [&] { return blur.maxBlurDiameterFraction(); }, 0.0f, 0.2f},
        {"Depth of Field", "Focus Dist.", [&] { return dof.focusPlaneZ(); }, -0.01f, -200.0f},
        {"Depth of Field", "Lens Radius", [&] { return dof.lensRadius(); }, 0.0f, 0.5f},
        {"Depth of Field", "Nearfield Blur", [&] { return dof.nearBlurRadiusFraction(); }, 0.0f, 0.04f},
        {"Depth of Field", "Farfield Blur", [&] { return dof.farBlurRadiusFraction(); }, 0.0f, 0.04f},
        {"Depth of Field", "Near Blur Dist.", [&] { return dof.nearBlurryPlaneZ(); }, -0.01f, -400.0f},
        {"Depth of Field", "Near Sharp Dist.", [&] { return dof.nearSharpPlaneZ(); }, -0.01f, -400.0f},
        {"Depth of Field", "Far Sharp Dist.", [&] { return dof.farSharpPlaneZ(); }, -0.01f, -400.0f},
        {"Depth of Field", "Far Blur Dist.", [&] { return dof.farBlurryPlaneZ(); }, -0.01f, -400.0f},
        {"Projection", "Near Plane Z", [&] { return camera->nearPlaneZ(); }, -20.0f, -0.001f},
        {"Projection", "Field of View", [&] { return camera->projection().fieldOfViewAngle(); }, 10.0f * degree,
         120.0f * degree},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        GuiNumberBox<float>* box = find<GuiNumberBox<float>>(tab(c.tab), c.caption);
        ASSERT_NE(box, nullptr);
        // The slider sets min + 1 x (max - min) at its right end: a few float steps of the range.
        const float tolerance = 2e-6f * (std::fabs(c.left) + std::fabs(c.right)) + 1e-7f;
        slide(box, -5000.0f);
        EXPECT_NEAR(c.stored(), c.left, tolerance);
        slide(box, 5000.0f);
        EXPECT_NEAR(c.stored(), c.right, tolerance);
    }
    GuiNumberBox<int>* samples = find<GuiNumberBox<int>>(tab("Motion Blur"), "Samples/Pixel");
    slide(samples, -5000.0f);
    EXPECT_EQ(blur.numSamples(), 1);
    slide(samples, 5000.0f);
    EXPECT_EQ(blur.numSamples(), 63);
}

TEST_F(CameraControlWindowTest, theExtrapolationButtonsSetTheRecordersMode) {
    makeWindow();
    press(window->expandButton());
    const std::pair<const char*, int> buttons[] = {{"Cyclic", SplineExtrapolationMode::CYCLIC},
                                                   {"Clamp", SplineExtrapolationMode::CLAMP},
                                                   {"Linear", SplineExtrapolationMode::LINEAR}};
    for (const auto& [caption, mode] : buttons) {
        SCOPED_TRACE(caption);
        press(find<GuiRadioButton>(tab("Spline"), caption));
        EXPECT_EQ(recorder->extrapolationMode(), mode);
    }
}

TEST_F(CameraControlWindowTest, aNewWindowKeepsAFiniteFarPlaneAndPullsTheSampleCountUpToOne) {
    camera->setFarPlaneZ(-150.0f);
    camera->motionBlurSettings().setNumSamples(0);
    makeWindow();
    EXPECT_EQ(window->farPlaneChoice(), 1) << "the finite choice";
    EXPECT_FLOAT_EQ(window->farPlaneZ(), -150.0f);
    EXPECT_FLOAT_EQ(camera->farPlaneZ(), -150.0f);
    EXPECT_EQ(camera->motionBlurSettings().numSamples(), 1);
}

TEST_F(CameraControlWindowTest, theFourFocusDistancesStayInOrderWhicheverIsMoved) {
    makeWindow();
    const DepthOfFieldSettings& dof = camera->depthOfFieldSettings();
    const char* boxes[] = {"Near Blur Dist.", "Near Sharp Dist.", "Far Sharp Dist.", "Far Blur Dist."};
    struct Case {
        int box;
        const char* typed;
    };
    const Case cases[] = {{1, "50"}, {0, "80"}, {3, "0.5"}, {2, "120"}, {1, "0.01"}, {3, "400"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(boxes[c.box]) + " = " + c.typed);
        type(find<GuiNumberBox<float>>(tab("Depth of Field"), boxes[c.box]), c.typed);
        const float planes[] = {dof.nearBlurryPlaneZ(), dof.nearSharpPlaneZ(), dof.farSharpPlaneZ(), dof.farBlurryPlaneZ()};
        EXPECT_FLOAT_EQ(-planes[c.box], std::stof(c.typed)) << "the moved plane is where it was put";
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(planes[i] - planes[i + 1], 0.001f * 0.99f) << i;
        }
    }
}

TEST_F(CameraControlWindowTest, theFrameIsEditedForCameraAndFlyCameraAndCopiedAsAnExpression) {
    makeWindow();
    GuiFrameBox* box = nullptr;
    for (int i = 0; i < window->pane()->numContainers() && box == nullptr; ++i) {
        box = dynamic_cast<GuiFrameBox*>(window->pane()->container(i));
    }
    ASSERT_NE(box, nullptr);
    box->setFrameText("(1, 2, 3), 30, 0");
    const Vector3 position(1, 2, 3);
    EXPECT_EQ(camera->frame().translation, position);
    EXPECT_EQ(flyCamera->frame().translation, position) << "flying goes on from the typed frame";
    EXPECT_NE(box->frameText().find("30"), std::string::npos) << box->frameText();
    window->copyToClipboard();
    EXPECT_EQ(osWindow.clipboard.rfind("CFrame::fromXYZYPRDegrees(", 0), 0u) << osWindow.clipboard;
    EXPECT_NE(osWindow.clipboard.find("30"), std::string::npos) << osWindow.clipboard;
}

TEST_F(CameraControlWindowTest, typedPathNamesAreReducedToAFileNameOrRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {"walk", "walk"},       {"  dir/walk  ", "walk"}, {"walk.", "walk"}, {"walk.any", "walk"},
        {"fly by", "fly by"},   {"", ""},                 {"   ", ""},     {".", ""},
        {"..", ""},             {"../..", ""},            {".hidden", ""}, {"a\tb", ""},
        {"a\x7f", ""},
        // The list's own entries: a path saved so could never be chosen again.
        {"< None >", ""},       {"< Unsaved >", ""},      {" < None > ", ""},
    };
    for (const auto& [typed, expected] : cases) {
        EXPECT_EQ(CameraControlWindow::pathNameFromTyped(typed), expected) << '"' << typed << '"';
    }
}

TEST_F(CameraControlWindowTest, recordSaveListLoadAndClearPathsInTheWorkingDirectory) {
    makeWindow();
    press(window->expandButton());
    ASSERT_EQ(window->pathNames(), (Array<std::string>{"< None >"}));
    EXPECT_FALSE(window->playButton()->enabled()) << "nothing to play";
    EXPECT_FALSE(window->showPathBox()->enabled());
    EXPECT_FALSE(window->saveButton()->enabled());

    press(window->recordButton());
    EXPECT_TRUE(window->manualControl());
    EXPECT_EQ(recorder->mode(), UprightSplineManipulator::RECORD_ON_KEY);
    EXPECT_EQ(driver, flyCamera);
    EXPECT_EQ(window->pathNames().last(), "< Unsaved >");
    EXPECT_EQ(window->pathIndex(), 1);
    EXPECT_TRUE(window->saveButton()->enabled());
    EXPECT_EQ(window->helpLabel()->caption().text(), "Spacebar to place a control point.");
    for (int i = 0; i < 3; ++i) {
        camera->setPosition(Vector3(float(i), 0, 0));
        recorder->onEvent(key(TKey::SPACE));
        pump();
    }
    ASSERT_EQ(recorder->spline.control.size(), 3);
    // While recording, every event the window sees brings the controls up to date.
    send(TEventType::MOUSE_MOTION, 10, 10);
    EXPECT_TRUE(window->playButton()->enabled());

    window->typedName = "  dir/walk  ";
    press(window->saveButton());
    EXPECT_TRUE(std::filesystem::exists(workingDir / "walk.UprightSpline.any"));
    EXPECT_EQ(window->pathNames(), (Array<std::string>{"< None >", "walk"}));
    EXPECT_EQ(window->pathIndex(), 1);
    EXPECT_EQ(window->pathList()->selectedValue().text(), "walk");
    EXPECT_FALSE(window->saveButton()->enabled());

    // Record, stop, record: the path is cleared again and there is one unsaved entry.
    press(window->recordButton());
    press(window->stopButton());
    press(window->recordButton());
    EXPECT_EQ(recorder->spline.control.size(), 0);
    EXPECT_EQ(window->pathNames(), (Array<std::string>{"< None >", "walk", "< Unsaved >"}));

    pick("walk");
    EXPECT_EQ(recorder->spline.control.size(), 3);
    EXPECT_FLOAT_EQ(recorder->spline.control[2].translation.x, 2.0f);
    EXPECT_TRUE(window->manualControl());
    EXPECT_EQ(recorder->mode(), UprightSplineManipulator::INACTIVE);
    EXPECT_TRUE(flyCamera->active());
    EXPECT_EQ(window->pathNames(), (Array<std::string>{"< None >", "walk"})) << "the unsaved entry went";
    EXPECT_FALSE(window->pathList()->containsValue("< Unsaved >")) << "from the list shown too";

    pick("< None >");
    EXPECT_EQ(recorder->spline.control.size(), 0);
    // The last entry, with no unsaved one after it, loads too and keeps the list.
    pick("walk");
    EXPECT_EQ(recorder->spline.control.size(), 3);
    EXPECT_EQ(window->pathNames(), (Array<std::string>{"< None >", "walk"}));

    // A declined dialog or a refused name saves nothing.
    press(window->recordButton());
    window->typedName = "..";
    press(window->saveButton());
    window->accept = false;
    window->typedName = "other";
    press(window->saveButton());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(workingDir.path()), std::filesystem::directory_iterator()), 1);

    // Each path saved is the chosen entry, wherever the listing puts it.
    window->accept = true;
    for (const char* name : {"amble", "brisk", "crawl"}) {
        press(window->recordButton());
        window->typedName = name;
        press(window->saveButton());
        EXPECT_EQ(window->pathNames()[window->pathIndex()], name);
        EXPECT_EQ(window->pathList()->selectedValue().text(), name);
    }
}

TEST_F(CameraControlWindowTest, aPathThatCannotBeWrittenIsReportedAndStaysUnsaved) {
    // A folder holds the file's name: the save fails rather than ending the program with the path.
    std::filesystem::create_directory(workingDir / "walk.UprightSpline.any");
    // Neither it, nor a file whose suffix differs in case, nor one in a folder below is listed as a path.
    workingDir.write("lower.uprightspline.any", "UprightSpline { }");
    std::filesystem::create_directory(workingDir / "older");
    workingDir.write("older/deep.UprightSpline.any", "UprightSpline { }");
    const TarrowTest::ScopedCommonLog log;
    makeWindow();
    press(window->expandButton());
    EXPECT_EQ(window->pathNames(), (Array<std::string>{"< None >"}));
    press(window->recordButton());
    recorder->onEvent(key(TKey::SPACE));
    window->typedName = "walk";
    press(window->saveButton());
    EXPECT_NE(log.contents().find("Camera path not saved"), std::string::npos) << log.contents();
    EXPECT_EQ(recorder->spline.control.size(), 1);
    EXPECT_EQ(window->pathNames().last(), "< Unsaved >");
    EXPECT_EQ(window->pathList()->selectedValue().text(), "< Unsaved >");
    EXPECT_TRUE(window->saveButton()->enabled()) << "it can be saved under another name";

    window->typedName = "walk2";
    press(window->saveButton());
    EXPECT_TRUE(std::filesystem::is_regular_file(workingDir / "walk2.UprightSpline.any"));
    EXPECT_EQ(window->pathList()->selectedValue().text(), "walk2");
}

TEST_F(CameraControlWindowTest, aPathFileThatDoesNotReadIsReportedAndLeavesThePathCleared) {
    workingDir.write("broken.UprightSpline.any", "UprightSpline { control = ( CFrame::fromXYZ");
    workingDir.write("wrong.UprightSpline.any", "UprightSpline { control = 7; }");
    // Too large to read at all (a sparse file takes no room).
    const std::string huge = workingDir.write("huge.UprightSpline.any", "UprightSpline { }");
    std::filesystem::resize_file(huge, (uintmax_t(1) << 31) + 16);
    makeWindow();
    press(window->expandButton());
    ASSERT_TRUE(window->pathList()->containsValue("broken"));
    // What each report says: where the reader stopped, or the file and why it was not read.
    const struct {
        const char* name;
        std::string report;
    } cases[] = {{"broken", "Camera path not loaded: " + workingDir / "broken.UprightSpline.any:1("},
                 {"wrong", "Camera path not loaded: " + workingDir / "wrong.UprightSpline.any:1("},
                 {"huge", "Camera path not loaded: huge.UprightSpline.any: "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TarrowTest::ScopedCommonLog log;
        press(window->recordButton());
        recorder->onEvent(key(TKey::SPACE));
        ASSERT_EQ(recorder->spline.control.size(), 1);
        pick(c.name);
        EXPECT_EQ(recorder->spline.control.size(), 0);
        EXPECT_EQ(recorder->mode(), UprightSplineManipulator::INACTIVE);
        EXPECT_FALSE(window->saveButton()->enabled());
        EXPECT_NE(log.contents().find(c.report), std::string::npos) << log.contents();
    }
}

// A path file deleted since the list was made, whether the file system's cache still lists it or
// not: picking it is reported as a file that does not read, the list then shows what is there with
// nothing chosen, and the window goes on.
TEST_F(CameraControlWindowTest, aListedPathFileDeletedSinceIsReportedAndDroppedFromTheList) {
    UprightSpline path;
    path.append(0.0f, UprightFrame(Vector3(1, 2, 3), 0.0f, 0.5f));
    path.toAny().save(workingDir / "cached.UprightSpline.any");
    path.toAny().save(workingDir / "uncached.UprightSpline.any");
    path.append(1.0f, UprightFrame(Vector3(4, 5, 6), 0.25f, 0.0f));
    path.toAny().save(workingDir / "kept.UprightSpline.any");
    makeWindow();
    press(window->expandButton());
    // The reader's own words follow the file's name when the cache still listed it.
    const struct {
        const char* name;
        bool cacheCleared;
        std::string report;
        Array<std::string> listedAfter;
    } cases[] = {{"cached", false, "Camera path not loaded: cached.UprightSpline.any: ",
                  {"< None >", "kept", "uncached"}},
                 {"uncached", true, "Camera path not loaded: uncached.UprightSpline.any is gone\n", {"< None >", "kept"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(window->pathList()->containsValue(c.name));
        std::filesystem::remove(workingDir / (std::string(c.name) + ".UprightSpline.any"));
        if (c.cacheCleared) {
            FileSystem::clearCache();
        }
        const TarrowTest::ScopedCommonLog log;
        press(window->recordButton());
        recorder->onEvent(key(TKey::SPACE));

        pick(c.name);
        EXPECT_EQ(recorder->spline.control.size(), 0);
        EXPECT_EQ(recorder->mode(), UprightSplineManipulator::INACTIVE);
        EXPECT_NE(log.contents().find(c.report), std::string::npos) << log.contents();
        Array<std::string> listed = window->pathNames();
        std::sort(listed.begin() + 1, listed.end());
        EXPECT_EQ(listed, c.listedAfter);
        EXPECT_EQ(window->pathList()->selectedValue().text(), "< None >");
    }
    // The window goes on loading paths, and loading one gives the user the controls.
    press(find<GuiCheckBox>(tab("Spline"), "Manual Control"));
    ASSERT_FALSE(window->manualControl());
    pick("kept");
    EXPECT_EQ(recorder->spline.control.size(), 2);
    EXPECT_TRUE(window->manualControl());
}

TEST_F(CameraControlWindowTest, oneClickOnRecordWithManualControlOffTurnsItOnAndRecords) {
    makeWindow();
    press(window->expandButton());
    window->setRect(window->morph().end());
    GuiTabPane* tabs = window->tabPane();
    for (int i = 0; i < tabs->numTabs(); ++i) {
        if (tabs->tabDropDown()->item(i).text() == "Spline") {
            tabs->setSelectedTabId(tabs->tabId(i));
        }
    }
    ASSERT_FALSE(window->manualControl()) << "the fly camera is not active";
    ASSERT_EQ(recorder->mode(), UprightSplineManipulator::INACTIVE);

    click(window->recordButton());
    EXPECT_TRUE(window->manualControl());
    EXPECT_EQ(recorder->mode(), UprightSplineManipulator::RECORD_ON_KEY) << "the record button is left unselected";
    EXPECT_EQ(driver, flyCamera);
    EXPECT_EQ(window->pathNames().last(), "< Unsaved >");
    EXPECT_EQ(window->helpLabel()->caption().text(), "Spacebar to place a control point.");
    camera->setPosition(Vector3(1, 2, 3));
    recorder->onEvent(key(TKey::SPACE));
    EXPECT_EQ(recorder->spline.control.size(), 1) << "the first space press places a point";
}

TEST_F(CameraControlWindowTest, whoDrivesTheCamera) {
    makeWindow();
    press(window->expandButton());
    press(window->recordButton());
    for (int i = 0; i < 2; ++i) {
        camera->setPosition(Vector3(0, float(i), 0));
        recorder->onEvent(key(TKey::SPACE));
    }
    press(window->playButton());
    EXPECT_EQ(driver, recorder) << "playing: the path drives";
    EXPECT_FALSE(flyCamera->active());
    recorder->setTime(1.0);
    window->onUserInput(userInput.get());
    EXPECT_EQ(flyCamera->frame().translation, recorder->frame().translation) << "the fly camera follows the path";
    EXPECT_EQ(camera->frame().translation, recorder->frame().translation);

    press(find<GuiCheckBox>(tab("Spline"), "Manual Control"));
    EXPECT_FALSE(window->manualControl());
    EXPECT_EQ(driver, nullptr);
    EXPECT_FALSE(flyCamera->active());
    EXPECT_EQ(recorder->mode(), UprightSplineManipulator::INACTIVE);
    EXPECT_EQ(window->helpLabel()->caption().text(), "");
}

// The Spline tab's rows: the Path list 180 wide from x = 2 with a 34-pixel caption and "Visible"
// beside it, 6 pixels clear of it and centred on the same line; record, play and stop as 20 x 20
// tool buttons side by side, the first 32 pixels in from where the extrapolation row starts, then
// "Save..."; nothing overlaps and all of it lies inside the expanded window.
TEST_F(CameraControlWindowTest, theSplineTabsRowsKeepTheirSizesAndOrder) {
    makeWindow();
    openSplineTab();
    GuiPane* spline = tab("Spline");
    ASSERT_NE(spline, nullptr);
    const auto inWindow = [&](const GuiControl* c) {
        Vector2 offset = window->clientRect().min();
        for (const GuiContainer* p = c->parent(); p != nullptr; p = p->parent()) {
            offset += p->clientRect().min();
        }
        return Rect2D::xyxy(c->rect().min() + offset, c->rect().max() + offset);
    };
    EXPECT_FLOAT_EQ(window->pathList()->rect().x0(), 2.0f);
    EXPECT_FLOAT_EQ(window->pathList()->rect().width(), 180.0f);
    EXPECT_FLOAT_EQ(window->pathList()->captionWidth(), 34.0f);
    EXPECT_FLOAT_EQ(inWindow(window->showPathBox()).x0() - inWindow(window->pathList()).x1(), 6.0f);
    EXPECT_FLOAT_EQ(inWindow(window->showPathBox()).center().y, inWindow(window->pathList()).center().y)
        << "the list keeps the height of its row";
    const GuiControl* linear = find<GuiRadioButton>(spline, "Linear");
    const GuiControl* row[] = {window->recordButton(), window->playButton(), window->stopButton()};
    for (const GuiControl* c : row) {
        EXPECT_EQ(c->rect().extent(), Vector2(20, 20));
    }
    EXPECT_FLOAT_EQ(window->recordButton()->rect().x0() - linear->rect().x0(), 32.0f);
    const GuiControl* ordered[][2] = {{window->pathList(), window->showPathBox()},
                                      {window->recordButton(), window->playButton()},
                                      {window->playButton(), window->stopButton()},
                                      {window->stopButton(), window->saveButton()}};
    for (const auto& pair : ordered) {
        SCOPED_TRACE(pair[1]->caption().text());
        EXPECT_LE(inWindow(pair[0]).x1(), inWindow(pair[1]).x0()) << "left of the next, not over it";
        EXPECT_GT(inWindow(pair[0]).y1(), inWindow(pair[1]).y0()) << "in the same row";
        EXPECT_LT(inWindow(pair[0]).y0(), inWindow(pair[1]).y1());
    }
    for (const GuiControl* c : {static_cast<const GuiControl*>(window->showPathBox()), static_cast<const GuiControl*>(window->saveButton())}) {
        EXPECT_LE(inWindow(c).x1(), window->rect().x1());
        EXPECT_LE(inWindow(c).y1(), window->rect().y1());
    }
}

// Clicked as a user clicks: one recorded point is a path to show and to play, and every press of
// play starts the path again from its beginning.
TEST_F(CameraControlWindowTest, aPathOfOnePointCanBeShownAndEachPlayStartsItAtTheBeginning) {
    makeWindow();
    openSplineTab();
    GuiControl* const needPath[] = {window->playButton(), window->showPathBox(), find<GuiRadioButton>(tab("Spline"), "Linear"),
                                    find<GuiRadioButton>(tab("Spline"), "Clamp"), find<GuiRadioButton>(tab("Spline"), "Cyclic")};
    for (GuiControl* c : needPath) {
        EXPECT_FALSE(c->enabled()) << c->caption().text();
    }
    click(window->recordButton());
    camera->setPosition(Vector3(2, 3, -4));
    pressKey(TKey::SPACE);
    ASSERT_EQ(recorder->spline.control.size(), 1);
    for (GuiControl* c : needPath) {
        EXPECT_TRUE(c->enabled()) << c->caption().text();
    }

    const bool shown = recorder->showPath();
    click(window->showPathBox());
    EXPECT_NE(recorder->showPath(), shown);
    click(window->showPathBox());
    EXPECT_EQ(recorder->showPath(), shown);

    camera->setPosition(Vector3(5, 3, -4));
    pressKey(TKey::SPACE);
    click(window->playButton());
    EXPECT_EQ(recorder->mode(), UprightSplineManipulator::PLAYBACK);
    EXPECT_EQ(driver, recorder);
    EXPECT_EQ(recorder->time(), 0.0);
    EXPECT_EQ(window->helpLabel()->caption().text(), "") << "no help line while a path plays";
    recorder->onSimulation(0.0, 0.75, 0.0);
    ASSERT_GT(recorder->time(), 0.0) << "played on";
    click(window->stopButton());
    EXPECT_EQ(recorder->mode(), UprightSplineManipulator::INACTIVE);
    EXPECT_GT(recorder->time(), 0.0) << "stopping keeps the place";
    click(window->playButton());
    EXPECT_EQ(recorder->mode(), UprightSplineManipulator::PLAYBACK);
    EXPECT_EQ(recorder->time(), 0.0) << "play starts again at the beginning";

    // Recording again clears the path, and the list still holds one unsaved entry.
    click(window->recordButton());
    EXPECT_EQ(recorder->spline.control.size(), 0);
    EXPECT_EQ(window->pathNames(), (Array<std::string>{"< None >", "< Unsaved >"}));

    // Manual Control switched off while recording: nothing drives the camera and the help line goes.
    ASSERT_TRUE(flyCamera->active());
    click(find<GuiCheckBox>(tab("Spline"), "Manual Control"));
    EXPECT_FALSE(window->manualControl());
    EXPECT_FALSE(flyCamera->active());
    EXPECT_EQ(driver, nullptr);
    EXPECT_EQ(recorder->mode(), UprightSplineManipulator::INACTIVE);
    EXPECT_EQ(window->helpLabel()->caption().text(), "");
}

// Choosing a saved path in the list, by clicks, hands the camera to the fly camera, Manual Control
// on, ready to play it.
TEST_F(CameraControlWindowTest, choosingASavedPathTurnsManualControlOn) {
    UprightSpline walk;
    walk.append(0.0f, UprightFrame(Vector3(1, 0, 0), 0.0f, 0.0f));
    walk.append(1.0f, UprightFrame(Vector3(4, 0, 0), 0.0f, 0.5f));
    walk.toAny().save(workingDir / "walk.UprightSpline.any");
    makeWindow();
    openSplineTab();
    ASSERT_FALSE(window->manualControl());
    ASSERT_EQ(driver, nullptr);
    chooseFromPathList("walk");
    EXPECT_EQ(window->pathList()->selectedValue().text(), "walk");
    EXPECT_EQ(recorder->spline.control.size(), 2);
    EXPECT_TRUE(window->manualControl());
    EXPECT_EQ(driver, flyCamera);
    EXPECT_TRUE(flyCamera->active());
    EXPECT_EQ(recorder->mode(), UprightSplineManipulator::INACTIVE);
    EXPECT_TRUE(window->playButton()->enabled());
}


} // namespace
} // namespace Tarrow
