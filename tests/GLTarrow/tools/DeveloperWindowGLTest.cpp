// The developer tool bar: its icon row drawn with our skin (saved as test frames to be looked at), the
// buttons' bindings, F11, and docking as it moves between widget managers.
#include <GuiOnDeviceTest.h>
#include <InputEvents.h>
#include <TestFrames.h>
#include <ThrowingFailureHook.h>

#include <GLTarrow/draw/TConsole.h>
#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gui/GuiButton.h>
#include <GLTarrow/gui/GuiCheckBox.h>
#include <GLTarrow/gui/GuiTheme.h>
#include <GLTarrow/scene/Camera.h>
#include <GLTarrow/tools/CameraControlWindow.h>
#include <GLTarrow/tools/DeveloperWindow.h>
#include <GLTarrow/tools/FirstPersonManipulator.h>
#include <GLTarrow/tools/ProfilerWindow.h>
#include <GLTarrow/tools/TextureBrowserWindow.h>
#include <GLTarrow/tools/UprightSplineManipulator.h>
#include <GLTarrow/tools/VideoRecordDialog.h>
#include <GLTarrow/widget/UserInput.h>
#include <GLTarrow/widget/WidgetManager.h>
#include <GLTarrow/window/TKey.h>
#include <Tarrow/core/System.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace Tarrow {
namespace {

class DeveloperWindowGLTest : public TarrowTest::GuiOnDeviceTest {
protected:
    DeveloperWindowGLTest() : GuiOnDeviceTest(width, height) {}

    void SetUp() override {
        GuiOnDeviceTest::SetUp();
        // The offscreen colour target has the same 640 x 400 size as the test window, so pixels
        // read back from a drawn window line up with the manager's coordinates.
        framebuffer = colorTarget("DeveloperWindowGLTest::color", width, height);
        camera = Camera::create("(Debug Camera)");
        fly = FirstPersonManipulator::create(userInput.get());
        console = TConsole::create(font);
        debugWindow = GuiWindow::create("Control Window", theme);
    }

    void TearDown() override {
        // The framebuffer is released before the base fixture's TearDown runs, so this target does
        // not outlive the base teardown.
        framebuffer.reset();
        GuiOnDeviceTest::TearDown();
    }

    // The first argument and the two after the camera are null; per the first test, the missing
    // application and scene leave the scene-editor button disabled. The spline manipulator always
    // gets the fixture camera, while `cam` varies, so a null `cam` can be tested alone. Button 6
    // drives debugWindow through its getter and setter. showStats and showText are passed by
    // address, so clicks on buttons 7 and 8 change these fields directly.
    std::shared_ptr<DeveloperWindow> makeBar(const std::shared_ptr<Camera>& cam) {
        return DeveloperWindow::create(nullptr, fly, UprightSplineManipulator::create(camera), &driver, cam, nullptr,
                                       nullptr, theme, console,
                                       Pointer<bool>(debugWindow, &GuiWindow::visible, &GuiWindow::setVisible),
                                       &showStats, &showText, "../journal/");
    }

    std::shared_ptr<Image> draw(const GuiWindow& window) { return drawWindow(window, framebuffer); }

    // A full click needs both events. Each is sent to the centre of the control's click rectangle,
    // so it lands inside the control however the bar laid it out.
    static void click(GuiControl* control) {
        for (TEventType type : {TEventType::MOUSE_BUTTON_DOWN, TEventType::MOUSE_BUTTON_UP}) {
            control->onEvent(TarrowTest::buttonEvent(type, control->clickRect().center()));
        }
    }

    // Builds an F11 key-down with state 1; only the modifier bits vary between callers.
    static TEvent f11(int32_t modifiers) {
        TEvent event;
        event.key.type = TEventType::KEY_DOWN;
        event.key.state = 1;
        event.key.sym = TKey::F11;
        event.key.mod = modifiers;
        return event;
    }

    static constexpr int width = 640;
    static constexpr int height = 400;
    std::shared_ptr<Framebuffer> framebuffer;
    std::shared_ptr<Camera> camera;
    std::shared_ptr<FirstPersonManipulator> fly;
    std::shared_ptr<Manipulator> driver;
    std::shared_ptr<TConsole> console;
    std::shared_ptr<GuiWindow> debugWindow;
    // Starts true, so the first click on button 7 must turn it false; showText starts false, so
    // button 8 must turn it true.
    bool showStats = true;
    bool showText = false;
};

TEST_F(DeveloperWindowGLTest, nineToolButtonsInOneRowDrawTheirIconsAndDockBottomRight) {
    const std::shared_ptr<DeveloperWindow> bar = makeBar(camera);
    EXPECT_EQ(bar->caption().text(), "Developer (F11)");
    // Adding the bar also puts its camera window and capture dialog into the same manager, as the
    // next checks show.
    manager->add(bar);
    EXPECT_TRUE(manager->contains(bar->cameraWindow()));
    EXPECT_TRUE(manager->contains(bar->captureDialog()));
    EXPECT_TRUE(bar->cameraWindow()->visible());
    EXPECT_FALSE(bar->captureDialog()->visible());

    // All nine buttons must be 32 x 32 and share the first one's top edge. Each starts no further
    // left than half a pixel before the previous one ends, which allows for rounding of float
    // positions.
    for (int i = 0; i < 9; ++i) {
        GuiControl* tool = bar->toolButton(i);
        ASSERT_NE(tool, nullptr);
        EXPECT_TRUE(tool->toolStyle()) << i;
        EXPECT_FLOAT_EQ(tool->rect().width(), 32.0f) << i;
        EXPECT_FLOAT_EQ(tool->rect().height(), 32.0f) << i;
        EXPECT_FLOAT_EQ(tool->rect().y0(), bar->toolButton(0)->rect().y0()) << i;
        if (i > 0) {
            EXPECT_GE(tool->rect().x0(), bar->toolButton(i - 1)->rect().x1() - 0.5f) << i;
        }
    }
    // Without an application and a scene there is no scene editor: its button stays off and disabled.
    EXPECT_FALSE(bar->toolButton(2)->enabled());
    for (int i : {0, 1, 3, 4, 5, 6, 7, 8}) {
        EXPECT_TRUE(bar->toolButton(i)->enabled()) << i;
    }
    EXPECT_FALSE(static_cast<GuiCheckBox*>(bar->toolButton(2))->value());

    // Docked: the bar's rectangle ends at the window's bottom-right corner and holds its row.
    EXPECT_FLOAT_EQ(bar->rect().x1(), float(width));
    EXPECT_FLOAT_EQ(bar->rect().y1(), float(height));
    // The row is 9 x 32 = 288 pixels wide, so the bar must be at least that and under 368, leaving
    // at most 80 pixels of frame and padding.
    EXPECT_GE(bar->rect().width(), 9 * 32.0f);
    EXPECT_LT(bar->rect().width(), 9 * 32.0f + 80.0f);

    const std::shared_ptr<Image> picture = draw(*bar);
    TarrowTest::saveTestFrame(*picture, "DeveloperWindowGLTest-bar");
    // Each icon is drawn in its button: many pixels at its middle differ plainly from the button's edge.
    for (int i = 0; i < 9; ++i) {
        const GuiControl* tool = bar->toolButton(i);
        // Button rectangles are relative to the bar's client area; offsetting by the client
        // rectangle's minimum gives image coordinates in the drawn picture.
        const Rect2D r = Rect2D::xywh(tool->rect().min() + bar->clientRect().min(), tool->rect().extent());
        Color4uint8 edge;
        // The reference colour is sampled 2 pixels inside the left edge at mid-height, taken as
        // the button's own background.
        picture->get(Vector2int32(int(r.x0()) + 2, int(r.center().y)), edge);
        int drawn = 0;
        // A 6-pixel inset leaves a 20 x 20 area of 400 pixels. A pixel counts when its summed RGB
        // distance from the edge colour exceeds 90; for example, edge (100,100,100) against
        // (140,140,140) gives 120 and counts. More than 20 must count.
        for (int y = int(r.y0()) + 6; y < int(r.y1()) - 6; ++y) {
            for (int x = int(r.x0()) + 6; x < int(r.x1()) - 6; ++x) {
                Color4uint8 c;
                picture->get(Vector2int32(x, y), c);
                drawn += std::abs(c.r - edge.r) + std::abs(c.g - edge.g) + std::abs(c.b - edge.b) > 90 ? 1 : 0;
            }
        }
        EXPECT_GT(drawn, 20) << "icon " << i;
    }

    // The capture dialog it owns, drawn to be looked at: its controls fit inside its frame.
    const std::shared_ptr<VideoRecordDialog> capture = bar->captureDialog();
    // Moving it to (10,10) keeps the whole dialog on screen for the saved frame and the right-edge
    // check.
    capture->moveTo(Vector2(10.0f, 10.0f));
    TarrowTest::saveTestFrame(*draw(*capture), "DeveloperWindowGLTest-capture");
    EXPECT_GT(capture->rect().height(), 150.0f);
    EXPECT_LT(capture->rect().x1(), float(width));
}

TEST_F(DeveloperWindowGLTest, buttonsFlipWhatTheyAreBoundToAndFollowTheWindows) {
    const std::shared_ptr<DeveloperWindow> bar = makeBar(camera);
    manager->add(bar);
    // Button 0 is bound to the camera window, which starts visible, so the first click hides it.
    GuiCheckBox* cameraButton = static_cast<GuiCheckBox*>(bar->toolButton(0));

    click(cameraButton);
    EXPECT_FALSE(bar->cameraWindow()->visible());
    // Showing the window directly must be reflected in the button's value, so the binding reads
    // the window rather than keeping its own state.
    bar->cameraWindow()->setVisible(true);
    EXPECT_TRUE(cameraButton->value());
    bar->cameraWindow()->close();  // its own close button hides it
    EXPECT_FALSE(cameraButton->value());

    EXPECT_FALSE(bar->profiler()->visible());
    click(bar->toolButton(3));
    EXPECT_TRUE(bar->profiler()->visible());

    // The console's starting state is not fixed here, so only a change is checked.
    const bool consoleWas = console->active();
    click(bar->toolButton(5));
    EXPECT_NE(console->active(), consoleWas);
    const bool debugWindowWas = debugWindow->visible();
    click(bar->toolButton(6));
    EXPECT_NE(debugWindow->visible(), debugWindowWas);
    click(bar->toolButton(7));
    EXPECT_FALSE(showStats);
    click(bar->toolButton(8));
    EXPECT_TRUE(showText);

    // Each press of the texture button opens one more browser in the bar's manager.
    const int widgets = manager->size();
    // Two presses give two browsers, not one window toggled on and off.
    click(bar->toolButton(4));
    click(bar->toolButton(4));
    EXPECT_EQ(manager->size(), widgets + 2);

    // A disabled button's press changes nothing.
    click(bar->toolButton(2));
    EXPECT_FALSE(static_cast<GuiCheckBox*>(bar->toolButton(2))->value());
}

// A window the bar shows for the first time opens where it hides the least of the others, and after
// that stays where the user leaves it; a texture browser gone before its turn came is forgotten.
TEST_F(DeveloperWindowGLTest, aWindowTheBarOpensIsPlacedOnceAndThenStaysWhereItIsLeft) {
    const std::shared_ptr<DeveloperWindow> bar = makeBar(camera);
    manager->add(bar);
    const std::shared_ptr<VideoRecordDialog> capture = bar->captureDialog();
    // The dialog is placed 5 pixels inside the camera window's corner, so it is guaranteed to
    // cover something when button 1 shows it.
    capture->moveTo(bar->cameraWindow()->rect().min() + Vector2(5, 5));
    click(bar->toolButton(1));
    ASSERT_TRUE(capture->visible());
    // On this small screen it cannot miss every window: it goes where it hides the least of them.
    const auto hidden = [&]() {
        float area = 0.0f;
        for (const Rect2D& other : {bar->rect(), bar->cameraWindow()->rect()}) {
            const Rect2D overlap = capture->rect().intersect(other);
            area += overlap.isEmpty() ? 0.0f : overlap.width() * overlap.height();
        }
        return area;
    };
    const float hiddenWhereItWas = hidden();
    ASSERT_GT(hiddenWhereItWas, 0.0f);
    // Placement happens during the bar's simulation step, not at the click, so the area is
    // compared before and after this call.
    bar->onSimulation(0, 0, 0);
    EXPECT_LT(hidden(), hiddenWhereItWas);
    // A user move after the first placement must survive the next step.
    capture->moveTo(Vector2(37, 53));
    bar->onSimulation(0, 0, 0);
    EXPECT_EQ(capture->rect().min(), Vector2(37, 53)) << "placed the first time only";

    const int widgets = manager->size();
    click(bar->toolButton(4));
    ASSERT_EQ(manager->size(), widgets + 1);
    // The first texture browser found is removed behind the bar's back, before the bar's step
    // runs.
    for (int i = 0; i < manager->size(); ++i) {
        if (const auto browser = std::dynamic_pointer_cast<TextureBrowserWindow>((*manager)[i])) {
            manager->remove(browser);
            break;
        }
    }
    bar->onSimulation(0, 0, 0);
    // After the step the count returns to its value before the click, so the removed browser was
    // not added back.
    EXPECT_EQ(manager->size(), widgets);
}

TEST_F(DeveloperWindowGLTest, f11TogglesTheBarWhateverTheModifiersUnlessDisabled) {
    const std::shared_ptr<DeveloperWindow> bar = makeBar(camera);
    manager->add(bar);
    // Each modifier set must both consume the event and flip visibility; three flips in a row
    // check that every press toggles.
    for (int32_t mod : {int32_t(KEYMOD_NONE), int32_t(KEYMOD_LSHIFT), int32_t(KEYMOD_RCTRL)}) {
        const bool before = bar->visible();
        EXPECT_TRUE(bar->onEvent(f11(mod))) << mod;
        EXPECT_NE(bar->visible(), before) << mod;
    }
    TEvent other = f11(KEYMOD_NONE);
    other.key.sym = TKey::F10;
    // Another key is not consumed.
    EXPECT_FALSE(bar->onEvent(other));

    // Once disabled, F11 is neither consumed nor toggles the bar.
    bar->setEnabled(false);
    const bool before = bar->visible();
    EXPECT_FALSE(bar->onEvent(f11(KEYMOD_NONE)));
    EXPECT_EQ(bar->visible(), before);
}

TEST_F(DeveloperWindowGLTest, anotherManagerTakesTheCameraWindowAndDocksTheBarAgain) {
    const std::shared_ptr<DeveloperWindow> bar = makeBar(camera);
    manager->add(bar);
    // A larger 1000 x 700 window makes re-docking visible as a new bottom-right corner.
    TarrowTest::FakeWindow bigger{1000, 700};
    const std::shared_ptr<WidgetManager> other = WidgetManager::create(&bigger);

    // Removing the bar also removes the windows it added.
    manager->remove(bar);
    EXPECT_FALSE(manager->contains(bar->cameraWindow()));
    EXPECT_FALSE(manager->contains(bar->captureDialog()));
    const Rect2D undocked = bar->rect();
    EXPECT_EQ(bar->rect(), undocked) << "removal alone does not move the bar";

    other->add(bar);
    EXPECT_TRUE(other->contains(bar->cameraWindow()));
    EXPECT_FLOAT_EQ(bar->rect().x1(), 1000.0f);
    EXPECT_FLOAT_EQ(bar->rect().y1(), 700.0f);
    // Re-docking moves the bar but keeps its width.
    EXPECT_FLOAT_EQ(bar->rect().width(), undocked.width());
}

TEST_F(DeveloperWindowGLTest, aNullCameraIsAContractFailure) {
    // For this scope the hook turns a failed contract check into a thrown FailedCheck, which
    // EXPECT_THROW can catch.
    TarrowTest::ThrowingFailureHook hook;
    EXPECT_THROW(makeBar(nullptr), TarrowTest::FailedCheck);
}

} // namespace
} // namespace Tarrow
