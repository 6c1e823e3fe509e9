// The scene editor window on a running application: its collapsed and expanded sizes, the rate
// table and pausing, F2 camera switching with a remembered camera and a missing one, the lists
// rebuilt only when the scene's structure changed, and the picture of the expanded window.
#include <AppOnWindowTest.h>
#include <InputEvents.h>
#include <TemporaryDirectory.h>
#include <TestFrames.h>

#include <GLTarrow/app/TApp.h>
#include <GLTarrow/draw/BoxShape.h>
#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gui/GuiButton.h>
#include <GLTarrow/gui/GuiCheckBox.h>
#include <GLTarrow/gui/GuiDropDownList.h>
#include <GLTarrow/gui/GuiFrameBox.h>
#include <GLTarrow/gui/GuiNumberBox.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/gui/GuiTabPane.h>
#include <GLTarrow/gui/GuiTextBox.h>
#include <GLTarrow/gui/GuiTheme.h>
#include <GLTarrow/platform/GLFWWindow.h>
#include <GLTarrow/render/LocalLightingEnvironment.h>
#include <GLTarrow/scene/Camera.h>
#include <GLTarrow/scene/Entity.h>
#include <GLTarrow/scene/Light.h>
#include <GLTarrow/scene/Scene.h>
#include <GLTarrow/tools/CameraControlWindow.h>
#include <GLTarrow/tools/DeveloperWindow.h>
#include <GLTarrow/tools/PhysicsFrameSplineEditor.h>
#include <GLTarrow/tools/SceneEditorWindow.h>
#include <GLTarrow/tools/ThirdPersonManipulator.h>
#include <GLTarrow/tools/VideoRecordDialog.h>
#include <GLTarrow/tools/VisualizeLightSurface.h>
#include <GLTarrow/widget/WidgetManager.h>
#include <GLTarrow/window/TKey.h>
#include <Tarrow/core/AnyTableReader.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/System.h>
#include <Tarrow/image/Image.h>
#include <Tarrow/math/Box.h>
#include <Tarrow/math/Color4uint8.h>
#include <Tarrow/math/Vector2int32.h>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Tarrow {
namespace {

class EditorApp : public TApp {
public:
    using TApp::TApp;
    float lastTimeScale = -1.0f;
    void onWait(double) override {}
    void setSimTimeScale(float scale) override {
        lastTimeScale = scale;
        TApp::setSimTimeScale(scale);
    }
};

TEvent keyDown(int32_t key) {
    TEvent event;
    event.key.type = TEventType::KEY_DOWN;
    event.key.state = 1;
    event.key.sym = key;
    return event;
}

class SceneEditorWindowGLTest : public TarrowTest::AppOnWindowTest {
protected:
    void SetUp() override {
        AppOnWindowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        app = std::make_unique<EditorApp>(settings, window);
        app->beginRun();
        theme = GuiTheme::fromFile(System::findDataFile("osx-10.7.gtm"), nullptr, 11.0f, Color4(0, 0, 0, 1),
                                   Color4(0, 0, 0, 0));
        path = dir.write("yard.Scene.Any", "{ name = \"Yard\"; entities = {"
                                           " north = Camera { frame = Point3(1, 2, 3); };"
                                           " apple = Camera { frame = Point3(-4, 0, 9); }; }; }");
    }

    void TearDown() override {
        editor.reset();
        app.reset();
        theme.reset();
        GuiTheme::clearCache();
        AppOnWindowTest::TearDown();
    }

    std::vector<std::string> cameraItems() const {
        std::vector<std::string> items;
        for (int i = 0; i < editor->cameraList()->numItems(); ++i) {
            items.push_back(editor->cameraList()->item(i).text());
        }
        return items;
    }

    void makeEditor() { editor = SceneEditorWindow::create(app.get(), app->scene(), theme); }

    /** Where a control's centre is on the screen. */
    static Vector2 onScreen(const GuiControl* control, const GuiWindow& owner) {
        Vector2 c = control->rect().center();
        for (const GuiContainer* p = control->parent(); p != nullptr; p = p->parent()) {
            c += p->clientRect().min();
        }
        return c + owner.clientRect().min();
    }

    /**
     A left click at p as the window delivers it: the press and the release go through the
     application's frame, and the next frame delivers the GUI events they fired.
    */
    void clickAt(const Vector2& p) {
        for (const TEventType type : {TEventType::MOUSE_BUTTON_DOWN, TEventType::MOUSE_BUTTON_UP}) {
            window->fireEvent(TarrowTest::buttonEvent(type, p));
        }
        app->oneFrame();
        app->oneFrame();
    }

    /** Chooses a name in the Entity tab's list as its menu does, and lets a frame deliver the choice. */
    void chooseInNameList(const std::string& name) {
        editor->entityList()->setSelectedValue(name);
        editor->entityList()->fireEvent(TEventType::GUI_ACTION);
        app->oneFrame();
    }

    /**
     A scene of one box to click, at (3, 1, -4), and cameras: one that stays, one on a spline
     track and one on another kind of track. Found by its name "Yard" in the test folder.
    */
    std::string writeYard(bool withCrate = true) {
        const std::string cube = dir.write("cube.obj", "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\n"
                                                       "v 1 -1 1\nv 1 1 1\nv -1 1 1\nf 1 4 3\nf 1 3 2\nf 5 6 7\n"
                                                       "f 5 7 8\nf 1 5 8\nf 1 8 4\nf 2 3 7\nf 2 7 6\nf 1 2 6\n"
                                                       "f 1 6 5\nf 4 8 7\nf 4 7 3\n");
        std::string text = "{ name = \"Yard\"; models = { box = ArticulatedModel::Specification { filename = \"" +
                           cube + "\"; }; }; entities = {";
        if (withCrate) {
            text += " crate = VisibleEntity { model = \"box\"; frame = Point3(3, 1, -4); };";
        }
        text += " still = Camera { frame = Point3(1, 2, 3); };"
                " glider = Camera { track = Point3(-2, 0, 5); };"
                " orbiter = Camera { track = orbit(2, 10); }; }; }";
        const std::string file = dir.write("yard.Scene.Any", text);
        FileSystem::clearCache();
        return file;
    }

    /** The debug camera at (3, 1, 4), looking at the crate through the middle of the view. */
    void lookAtTheCrate() {
        app->setActiveCamera(app->debugCamera());
        CoordinateFrame eye(Vector3(3, 1, 4));
        eye.lookAt(Vector3(3, 1, -4));
        app->cameraManipulator()->setFrame(eye);
        // Out of the way of the clicks in the view.
        editor->setRect(Rect2D::xywh(Vector2(500, 500), editor->collapsedSize()));
        app->oneFrame();
    }

    Vector2 viewCentre() const {
        const Rect2D viewport = app->renderDevice()->viewport();
        return Vector2(viewport.width() / 2.0f, viewport.height() / 2.0f);
    }

    TarrowTest::TemporaryDirectory dir;
    std::string path;
    std::unique_ptr<EditorApp> app;
    std::shared_ptr<GuiTheme> theme;
    std::shared_ptr<SceneEditorWindow> editor;
};

TEST_F(SceneEditorWindowGLTest, startsCollapsedAndTheButtonMorphsIt) {
    makeEditor();
    // 302 wide; 97 and 487 high unless the skin needs more for the rows and the arrow under them.
    EXPECT_FLOAT_EQ(editor->collapsedSize().x, 302.0f);
    EXPECT_GE(editor->collapsedSize().y, 97.0f);
    EXPECT_FLOAT_EQ(editor->expandedSize().x, 302.0f);
    EXPECT_GE(editor->expandedSize().y, 487.0f);
    EXPECT_EQ(editor->rect(), Rect2D::xywh(Vector2(0, 0), editor->collapsedSize()));
    EXPECT_EQ(editor->expandButton()->caption().text(), "6");
    EXPECT_FALSE(editor->splineEditor()->enabled()) << "no spline is edited before a selection";
    EXPECT_FALSE(editor->splineEditor()->visible());
    editor->toggleExpanded();
    EXPECT_TRUE(editor->expanded());
    EXPECT_EQ(editor->expandButton()->caption().text(), "5");
    EXPECT_TRUE(editor->morph().active());
    EXPECT_EQ(editor->morph().end(), Rect2D::xywh(Vector2(0, 0), editor->expandedSize()));
    editor->setRect(editor->morph().end());
    // The expand arrow sits in the save button's row, at the bottom of the window.
    const auto inClient = [](const GuiControl* c) {
        Vector2 offset(0, 0);
        for (const GuiContainer* p = c->parent(); p != nullptr; p = p->parent()) {
            offset += p->clientRect().min();
        }
        return Rect2D::xyxy(c->rect().min() + offset, c->rect().max() + offset);
    };
    const Rect2D save = inClient(editor->saveButton());
    const Rect2D arrow = inClient(editor->expandButton());
    EXPECT_GE(arrow.y0(), save.y0());
    EXPECT_LE(arrow.y1(), save.y1());
    EXPECT_FLOAT_EQ(arrow.y1(), editor->clientRect().height());
    EXPECT_FLOAT_EQ(arrow.center().x, editor->clientRect().width() / 2.0f) << "centred";

    std::shared_ptr<Framebuffer> fb = Framebuffer::create(Texture::createEmpty(
        "SceneEditorWindowGLTest::color", 320, 540, ImageFormat::RGBA8(), Texture::DIM_2D, Texture::Settings::buffer()));
    RenderDevice* rd = app->renderDevice();
    rd->push2D(fb);
    rd->setColorClearValue(Color4(0.3f, 0.45f, 0.6f, 1.0f));
    rd->clear();
    editor->render(rd);
    const std::shared_ptr<Image> picture = rd->screenshotImage(false, false);
    rd->popState();
    TarrowTest::saveTestFrame(*picture, "SceneEditorWindowGLTest-expanded");
    const char* tabs[] = {"view", "entity", "ao", "info"};
    ASSERT_EQ(editor->tabPane()->numTabs(), 4);
    for (int i = 1; i < 4; ++i) {
        editor->tabPane()->setSelectedTabId(editor->tabPane()->tabId(i));
        rd->push2D(fb);
        rd->clear();
        editor->render(rd);
        TarrowTest::saveTestFrame(*rd->screenshotImage(false, false), std::string("SceneEditorWindowGLTest-") + tabs[i]);
        rd->popState();
    }
    // Every row and the save button lie inside the expanded window.
    for (const GuiControl* c : {static_cast<const GuiControl*>(editor->saveButton()), static_cast<const GuiControl*>(editor->rateList())}) {
        EXPECT_LE(c->rect().x1(), editor->clientRect().width());
        EXPECT_LE(c->rect().y1(), editor->clientRect().height());
    }
    // The Name list, 270 wide, ends inside the client area, 5 pixels below "Prevent Selection".
    GuiPane* entityTab = editor->tabPane()->contentPane(1);
    const GuiControl* prevent = nullptr;
    for (int i = 0; i < entityTab->numControls() && prevent == nullptr; ++i) {
        prevent = entityTab->control(i)->caption().text() == "Prevent Selection" ? entityTab->control(i) : nullptr;
    }
    ASSERT_NE(prevent, nullptr);
    const Rect2D name = inClient(editor->entityList());
    EXPECT_FLOAT_EQ(name.width(), 270.0f);
    EXPECT_LE(name.x1(), editor->clientRect().width());
    EXPECT_FLOAT_EQ(name.y0() - inClient(prevent).y1(), 5.0f);
    Color4uint8 inside;
    picture->get(Vector2int32(150, 300), inside);
    EXPECT_NE(inside, Color4uint8(77, 115, 153, 255)) << "the expanded window covers the background";

    editor->toggleExpanded();
    EXPECT_EQ(editor->morph().end(), Rect2D::xywh(Vector2(0, 0), editor->collapsedSize()));
    EXPECT_EQ(editor->expandButton()->caption().text(), "6");
    editor->setRect(editor->morph().end());
    EXPECT_FLOAT_EQ(inClient(editor->expandButton()).center().x, editor->clientRect().width() / 2.0f);
    EXPECT_FLOAT_EQ(inClient(editor->expandButton()).y1(), editor->clientRect().height());
}

TEST_F(SceneEditorWindowGLTest, rateTableAndPausing) {
    makeEditor();
    const struct {
        int index;
        const char* text;
        float rate;
    } rates[] = {{0, "1/20x", 0.05f}, {2, "1/4x", 0.25f}, {3, "1/2x", 0.5f}, {4, "1x", 1.0f}, {10, "20x", 20.0f}};
    for (const auto& r : rates) {
        SCOPED_TRACE(r.text);
        editor->rateList()->setSelectedIndex(r.index);
        EXPECT_EQ(editor->rateList()->selectedValue().text(), r.text);
        editor->rateChanged();
        EXPECT_FLOAT_EQ(editor->timeRate(), r.rate);
        EXPECT_FLOAT_EQ(app->lastTimeScale, r.rate) << "applied at once while playing";
    }

    // F9 pauses: the scale is 0 on every step and a new rate waits for play.
    EXPECT_TRUE(editor->onEvent(keyDown(TKey::F9)));
    EXPECT_FALSE(editor->playing());
    editor->onSimulation(0.1, 0.1, 0.1);
    EXPECT_EQ(app->lastTimeScale, 0.0f);
    editor->rateList()->setSelectedIndex(2);
    editor->rateChanged();
    EXPECT_EQ(app->lastTimeScale, 0.0f);
    app->scene()->setTime(3.0);
    for (int i = 0; i < 3; ++i) {
        app->oneFrame();
    }
    EXPECT_DOUBLE_EQ(app->scene()->time(), 3.0) << "paused time stays still";
    EXPECT_TRUE(editor->onEvent(keyDown(TKey::F9)));
    editor->onSimulation(0.1, 0.1, 0.1);
    EXPECT_FLOAT_EQ(app->lastTimeScale, 0.25f);
}

TEST_F(SceneEditorWindowGLTest, listsAreRebuiltOnlyWhenTheSceneChanged) {
    makeEditor();
    editor->onSimulation(0, 0, 0);
    EXPECT_EQ(cameraItems(), std::vector<std::string>({"(Debug Camera)"})) << "an empty, never loaded scene";

    app->loadScene(path);
    editor->onSimulation(0, 0, 0);
    EXPECT_EQ(cameraItems(), std::vector<std::string>({"(Debug Camera)", "apple", "north"}));
    EXPECT_EQ(editor->sceneList()->selectedValue().text(), app->scene()->name()) << "the loaded scene is added and chosen";
    EXPECT_EQ(editor->cameraList()->selectedValue().text(), app->activeCamera()->name());

    // The View tab's glyphs: none with every option off, one per scene camera with "Cameras".
    Array<std::shared_ptr<Surface>> posed;
    Array<std::shared_ptr<Surface2D>> posed2D;
    editor->onPose(posed, posed2D);
    EXPECT_EQ(posed.size(), 0);
    editor->m_showCameras = true;
    editor->onPose(posed, posed2D);
    EXPECT_EQ(posed.size(), 2);

    // Without a structural change the lists are left alone.
    editor->cameraList()->append(GuiText("marker"));
    editor->onSimulation(0, 0, 0);
    EXPECT_EQ(editor->cameraList()->numItems(), 4);
}

TEST_F(SceneEditorWindowGLTest, theCameraAndEntityListsAreInByteOrderOfTheNames) {
    makeEditor();
    // Inserted out of order; upper case sorts before lower case.
    for (const char* name : {"zeta", "alpha", "Mid", "beta"}) {
        app->scene()->insert(Camera::create(name));
    }
    editor->onSimulation(0, 0, 0);
    EXPECT_EQ(cameraItems(), std::vector<std::string>({"(Debug Camera)", "Mid", "alpha", "beta", "zeta"}));
    std::vector<std::string> entities;
    for (int i = 0; i < editor->entityList()->numItems(); ++i) {
        entities.push_back(editor->entityList()->item(i).text());
    }
    EXPECT_EQ(entities, std::vector<std::string>({"<none>", "Mid", "alpha", "beta", "zeta"}));
}

// "Light sources" poses each light's figure, "Light bounds" the volume it reaches: all figures
// first, then all volumes, in the scene's order of the lights.
TEST_F(SceneEditorWindowGLTest, theLightOptionsPoseAFigureAndABoundsSurfacePerLight) {
    for (const char* name : {"lamp", "bulb"}) {
        AnyTableReader reader(Any::fromString("Light { castsShadows = false; bulbPower = Color3(3, 3, 3); }"));
        app->scene()->insert(Light::create(name, app->scene().get(), reader));
    }
    app->scene()->insert(Camera::create("north"));
    makeEditor();
    struct Case {
        bool sources;
        bool bounds;
        std::vector<std::pair<std::string, bool>> expected;
    };
    const Case cases[] = {
        {false, false, {}},
        {true, false, {{"lamp", false}, {"bulb", false}}},
        {false, true, {{"lamp", true}, {"bulb", true}}},
        {true, true, {{"lamp", false}, {"bulb", false}, {"lamp", true}, {"bulb", true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sources ? "sources" : "") + (c.bounds ? " bounds" : ""));
        editor->m_showLightSources = c.sources;
        editor->m_showLightBounds = c.bounds;
        Array<std::shared_ptr<Surface>> posed;
        Array<std::shared_ptr<Surface2D>> posed2D;
        editor->onPose(posed, posed2D);
        std::vector<std::pair<std::string, bool>> got;
        for (const std::shared_ptr<Surface>& surface : posed) {
            const auto figure = std::dynamic_pointer_cast<VisualizeLightSurface>(surface);
            ASSERT_NE(figure, nullptr) << surface->name();
            EXPECT_EQ(figure->light(), app->scene()->entity(figure->light()->name()));
            got.emplace_back(figure->light()->name(), figure->showBounds());
        }
        EXPECT_EQ(got, c.expected);
    }
}

// The Name list's action, as the list reports it, selects the named entity only while the scene is edited.
TEST_F(SceneEditorWindowGLTest, choosingANameInTheListSelectsItWhileEditing) {
    makeEditor();
    app->loadScene(path);
    editor->onSimulation(0, 0, 0);
    TEvent chosen;
    chosen.gui.type = TEventType::GUI_ACTION;
    chosen.gui.control = editor->entityList();
    editor->entityList()->setSelectedValue("apple");
    app->scene()->setEditing(false);
    EXPECT_FALSE(editor->onEvent(chosen));
    EXPECT_EQ(editor->selectedEntity(), nullptr);
    app->scene()->setEditing(true);
    EXPECT_TRUE(editor->onEvent(chosen));
    EXPECT_EQ(editor->selectedEntity(), app->scene()->entity("apple"));
}

// "this = debugCamera" and "debugCamera = this", pressed: each camera keeps its own name.
TEST_F(SceneEditorWindowGLTest, theCameraButtonsCopyBetweenTheSelectedCameraAndTheDebugCamera) {
    makeEditor();
    app->loadScene(path);
    editor->onSimulation(0, 0, 0);
    const std::shared_ptr<Camera> north = app->scene()->typedEntity<Camera>("north");
    const std::shared_ptr<Camera> debug = app->debugCamera();
    editor->selectEntity(north);
    const auto press = [&](const char* caption) {
        GuiPane* pane = editor->cameraPane();
        for (int i = 0; i < pane->numControls(); ++i) {
            if (pane->control(i)->caption().text() == caption) {
                TEvent down;
                down.button.type = TEventType::MOUSE_BUTTON_DOWN;
                down.button.state = 1;
                const Vector2 c = pane->control(i)->rect().center();
                down.button.x = uint16_t(c.x);
                down.button.y = uint16_t(c.y);
                pane->control(i)->onEvent(down);
                return;
            }
        }
        ADD_FAILURE() << "no button " << caption;
    };
    north->setFieldOfViewAngleDegrees(30.0f);
    debug->setFieldOfViewAngleDegrees(70.0f);
    press("this = debugCamera");
    EXPECT_NEAR(north->fieldOfViewAngleDegrees(), 70.0f, 1e-3f);
    EXPECT_EQ(north->name(), "north");
    north->setFieldOfViewAngleDegrees(20.0f);
    press("debugCamera = this");
    EXPECT_NEAR(debug->fieldOfViewAngleDegrees(), 20.0f, 1e-3f);
    EXPECT_EQ(debug->name(), "(Debug Camera)");

    // A selection that is no camera copies nothing.
    editor->selectEntity(nullptr);
    north->setFieldOfViewAngleDegrees(40.0f);
    press("debugCamera = this");
    press("this = debugCamera");
    EXPECT_NEAR(debug->fieldOfViewAngleDegrees(), 20.0f, 1e-3f);
    EXPECT_NEAR(north->fieldOfViewAngleDegrees(), 40.0f, 1e-3f);
}

TEST_F(SceneEditorWindowGLTest, f2SwapsTheDebugCameraAndTheRememberedSceneCamera) {
    makeEditor();
    app->loadScene(path);
    editor->onSimulation(0, 0, 0);

    // Nothing chosen yet: F2 on the debug camera stays on it.
    editor->cameraList()->setSelectedValue("(Debug Camera)");
    EXPECT_TRUE(editor->onEvent(keyDown(TKey::F2)));
    EXPECT_EQ(editor->cameraList()->selectedValue().text(), "(Debug Camera)");
    EXPECT_EQ(app->activeCamera(), app->debugCamera());

    editor->cameraList()->setSelectedValue("north");
    editor->applyCameraSelection();
    EXPECT_EQ(app->activeCamera()->name(), "north");
    EXPECT_TRUE(editor->onEvent(keyDown(TKey::F2)));
    EXPECT_EQ(editor->cameraList()->selectedValue().text(), "(Debug Camera)");
    EXPECT_EQ(app->activeCamera(), app->debugCamera());
    EXPECT_EQ(app->debugCamera()->frame().translation, Vector3(1, 2, 3)) << "the debug camera starts from its view";
    EXPECT_TRUE(editor->onEvent(keyDown(TKey::F2)));
    EXPECT_EQ(editor->cameraList()->selectedValue().text(), "north");
    EXPECT_EQ(app->activeCamera()->name(), "north");

    // A listed camera the scene no longer has: no frame is copied, the list still switches.
    app->scene()->remove(app->scene()->entity("north"));
    app->debugCamera()->setFrame(CoordinateFrame(Vector3(7, 7, 7)));
    EXPECT_TRUE(editor->onEvent(keyDown(TKey::F2)));
    EXPECT_EQ(editor->cameraList()->selectedValue().text(), "(Debug Camera)");
    EXPECT_EQ(app->debugCamera()->frame().translation, Vector3(7, 7, 7));
    EXPECT_EQ(app->activeCamera(), app->debugCamera());

    // An unknown name leaves the active camera alone.
    editor->cameraList()->append(GuiText("ghost"));
    editor->cameraList()->setSelectedValue("ghost");
    editor->applyCameraSelection();
    EXPECT_EQ(app->activeCamera(), app->debugCamera());
}

TEST_F(SceneEditorWindowGLTest, theSaveButtonFollowsTheEditingLock) {
    makeEditor();
    app->scene()->setEditing(false);
    editor->onSimulation(0, 0, 0);
    EXPECT_FALSE(editor->saveButton()->enabled());
    app->scene()->setEditing(true);
    editor->onSimulation(0, 0, 0);
    EXPECT_TRUE(editor->saveButton()->enabled());
    EXPECT_EQ(editor->tabPane()->numTabs(), 4);
}

TEST_F(SceneEditorWindowGLTest, selectingMovingDuplicatingAndConverting) {
    makeEditor();
    app->loadScene(path);
    editor->onSimulation(0, 0, 0);
    // "<none>" first, then every entity (the scene adds its sky) in byte order.
    Array<String> names;
    app->scene()->getEntityNames(names);
    ASSERT_EQ(editor->entityList()->numItems(), names.size() + 1);
    EXPECT_EQ(editor->entityList()->item(0).text(), "<none>");
    for (int i = 2; i < editor->entityList()->numItems(); ++i) {
        EXPECT_LT(editor->entityList()->item(i - 1).text(), editor->entityList()->item(i).text());
    }

    const std::shared_ptr<Entity> north = app->scene()->entity("north");
    editor->selectEntity(north);
    EXPECT_EQ(editor->entityList()->selectedValue().text(), "north");
    EXPECT_EQ(editor->manipulator()->frame().translation, Vector3(1, 2, 3));

    // Editing off: the handles are inactive and moving them moves nothing.
    app->scene()->setEditing(false);
    editor->manipulator()->setFrame(CoordinateFrame(Vector3(5, 5, 5)));
    editor->onSimulation(0, 0, 0);
    EXPECT_FALSE(editor->manipulator()->active());
    EXPECT_EQ(north->frame().translation, Vector3(1, 2, 3));
    // Editing on: the entity follows the handles in the same step.
    app->scene()->setEditing(true);
    editor->onSimulation(0, 0, 0);
    EXPECT_TRUE(editor->manipulator()->active());
    EXPECT_EQ(north->frame().translation, Vector3(5, 5, 5));
    EXPECT_TRUE(editor->framePane()->visible());
    EXPECT_FALSE(editor->trackPane()->visible()) << "no track: only the frame pane";
    EXPECT_FALSE(editor->splineTrackPane()->visible());
    EXPECT_TRUE(editor->cameraPane()->visible());

    // Choosing from the list while selection is locked still moves the handles to the new entity,
    // so its frame is not overwritten by the old one.
    editor->m_preventSelection = true;
    editor->entityList()->setSelectedValue("apple");
    editor->entityNameChanged();
    editor->onSimulation(0, 0, 0);
    EXPECT_EQ(editor->selectedEntity(), app->scene()->entity("apple"));
    EXPECT_EQ(app->scene()->entity("apple")->frame().translation, Vector3(-4, 0, 9));
    EXPECT_EQ(north->frame().translation, Vector3(5, 5, 5));
    editor->m_preventSelection = false;

    // Two duplicates get two names; the copies are cameras with the same frame.
    editor->duplicateEntity();
    editor->duplicateEntity();
    EXPECT_TRUE(editor->lastError().empty()) << editor->lastError();
    ASSERT_NE(app->scene()->typedEntity<Camera>("apple_copy"), nullptr);
    ASSERT_NE(app->scene()->typedEntity<Camera>("apple_copy2"), nullptr);
    EXPECT_EQ(app->scene()->entity("apple_copy")->frame().translation, Vector3(-4, 0, 9));
    EXPECT_EQ(editor->selectedEntity()->name(), "apple") << "a copy is not selected";

    // Convert: a one-point spline at time 0, edited in the spline editor while editing is on.
    editor->convertToSplineTrack();
    const auto track = std::dynamic_pointer_cast<Entity::SplineTrack>(editor->selectedEntity()->track());
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->spline().size(), 1);
    EXPECT_EQ(track->spline().time[0], 0.0f);
    editor->onSimulation(0, 0, 0);
    EXPECT_TRUE(editor->splineEditingActive());
    EXPECT_TRUE(editor->splineEditor()->enabled());
    EXPECT_TRUE(editor->splineEditor()->visible());
    EXPECT_FALSE(editor->manipulator()->active());
    EXPECT_TRUE(editor->splineTrackPane()->visible());
    EXPECT_FALSE(editor->framePane()->visible());
    EXPECT_FALSE(editor->trackPane()->visible());
    app->scene()->setEditing(false);
    editor->onSimulation(0, 0, 0);
    EXPECT_FALSE(editor->splineEditor()->visible());
    editor->removeTrack();
    EXPECT_EQ(editor->selectedEntity()->track(), nullptr);

    // The frame box writes the selection and its handles; with nothing selected it writes nothing.
    const std::shared_ptr<Entity> apple = app->scene()->entity("apple");
    editor->setSelectedEntityFrame(CoordinateFrame(Vector3(0, 7, 0)));
    EXPECT_EQ(apple->frame().translation, Vector3(0, 7, 0));
    EXPECT_EQ(editor->manipulator()->frame().translation, Vector3(0, 7, 0));
    editor->selectEntity(nullptr);
    editor->setSelectedEntityFrame(CoordinateFrame(Vector3(1, 1, 1)));
    EXPECT_EQ(apple->frame().translation, Vector3(0, 7, 0));
}

TEST_F(SceneEditorWindowGLTest, aClickOnAControlPointPicksItAndKeepsTheEntity) {
    // Without a guard band and with one taller than wide: the click is in the window's pixels, the
    // ray through the same point of the larger rendered frame.
    for (const Vector2int16 band : {Vector2int16(0, 0), Vector2int16(8, 40)}) {
        SCOPED_TRACE(band.y);
        editor.reset();
        app.reset();
        settings.colorGuardBandThickness = band;
        app = std::make_unique<EditorApp>(settings, window);
        app->beginRun();
        makeEditor();
        app->loadScene(path);
        app->scene()->setEditing(true);
        app->setActiveCamera(app->debugCamera());
        editor->onSimulation(0, 0, 0);
        const std::shared_ptr<Entity> apple = app->scene()->entity("apple");
        editor->selectEntity(apple);
        // One point straight ahead of the camera through the view's centre, one off to the side.
        const CoordinateFrame eye = app->debugCamera()->frame();
        PhysicsFrameSpline spline;
        spline.append(0.0f, PhysicsFrame(CoordinateFrame(eye.translation + eye.lookVector() * 5.0f)));
        spline.append(1.0f, PhysicsFrame(CoordinateFrame(eye.translation + eye.rightVector() * 50.0f)));
        apple->setFrameSpline(spline);
        editor->selectEntity(apple);
        editor->onSimulation(0, 0, 0);
        ASSERT_TRUE(editor->splineEditor()->enabled());
        editor->splineEditor()->setSelectedControlPointIndex(1);

        const Rect2D viewport = app->renderDevice()->viewport();
        EXPECT_TRUE(editor->pickAt(viewport.width() / 2.0f, viewport.height() / 2.0f));
        EXPECT_EQ(editor->splineEditor()->selectedControlPointIndex(), 0);
        EXPECT_EQ(editor->selectedEntity(), apple);
    }
}

TEST_F(SceneEditorWindowGLTest, clickingEmptySpaceClearsTheSelection) {
    makeEditor();
    app->loadScene(path);
    editor->onSimulation(0, 0, 0);
    editor->selectEntity(app->scene()->entity("north"));
    EXPECT_EQ(editor->hitEntityName(), "N/A");
    EXPECT_EQ(editor->hitModelName(), "N/A");
    EXPECT_EQ(editor->hitMaterialName(), "N/A");
    // The scene holds only cameras: no click hits anything.
    EXPECT_TRUE(editor->pickAt(10, 10));
    EXPECT_EQ(editor->selectedEntity(), nullptr);
    EXPECT_EQ(editor->hitEntityName(), "N/A") << "a pick that hit nothing";
    EXPECT_FALSE(editor->pickAt(10, 10)) << "nothing selected and nothing hit: the click goes through";
}

TEST_F(SceneEditorWindowGLTest, theDeveloperToolBarMakesTheEditorAndItsButtonFollowsIt) {
    app->createDeveloperHUD();
    const std::shared_ptr<DeveloperWindow>& bar = app->developerWindow();
    ASSERT_NE(bar, nullptr);
    const std::shared_ptr<SceneEditorWindow>& made = bar->sceneEditor();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(&app->sceneVisualizationSettings(), &made->m_visualizationSettings)
        << "the View tab decides what the application draws";
    // The editor sits below the docked debug camera window.
    const Rect2D camera = bar->cameraWindow()->rect();
    EXPECT_FLOAT_EQ(made->rect().x0(), camera.x0());
    EXPECT_FLOAT_EQ(made->rect().y0(), camera.y1() + 15.0f);

    auto* button = static_cast<GuiCheckBox*>(bar->toolButton(2));
    ASSERT_TRUE(button->enabled());
    // The overlay's key line names F4 and F6 only while screenshots and movies are enabled, and F9 and
    // F11 once the tools exist; each missing key leaves blanks of its width so the others stay put.
    const String withTools = app->debugKeyLine();
    bar->captureDialog()->setEnabled(false);
    const String captureOff = app->debugKeyLine();
    bar->captureDialog()->setEnabled(true);
    EXPECT_EQ(app->debugKeyLine(), withTools);
    EXPECT_NE(withTools.find("F4: SCREENSHOT  "), String::npos) << withTools;
    EXPECT_NE(withTools.find("F6: MOVIE     "), String::npos) << withTools;
    EXPECT_NE(withTools.find("F9: START/STOP TIME "), String::npos) << withTools;
    EXPECT_NE(withTools.find("F11: DEV WINDOW"), String::npos) << withTools;
    EXPECT_EQ(captureOff.find("F4:"), String::npos) << captureOff;
    EXPECT_EQ(captureOff.find("F6:"), String::npos) << captureOff;
    EXPECT_EQ(captureOff.size(), withTools.size());

    // The button is bound to the editor's visibility (clicks on the bar's buttons are tested with the bar).
    made->setVisible(true);
    EXPECT_TRUE(button->value());
    made->setVisible(false);
    EXPECT_FALSE(button->value());
}


TEST_F(SceneEditorWindowGLTest, eventsItHasNoUseForGoOnToTheOthers) {
    makeEditor();
    // Far from the collapsed window: a motion, a click and a key that is neither F2 nor F9.
    TEvent motion;
    motion.motion.type = TEventType::MOUSE_MOTION;
    motion.motion.x = 600;
    motion.motion.y = 400;
    TEvent press;
    press.button.type = TEventType::MOUSE_BUTTON_DOWN;
    press.button.state = 1;
    press.button.x = 600;
    press.button.y = 400;
    for (const TEvent& event : {motion, press, keyDown('a')}) {
        SCOPED_TRACE(int(event.type));
        EXPECT_FALSE(editor->onEvent(event));
    }
}

TEST_F(SceneEditorWindowGLTest, onlyALeftClickInTheViewPicks) {
    makeEditor();
    app->loadScene(path);
    editor->onSimulation(0, 0, 0);
    const std::shared_ptr<Entity> north = app->scene()->entity("north");
    editor->selectEntity(north);
    // The window is moved out of the way of the clicks.
    editor->setRect(Rect2D::xywh(Vector2(500, 500), editor->collapsedSize()));
    // Twice each: the picking widget first steps behind the other widgets, then sees the click.
    const auto click = [&](int button) {
        TEvent press;
        press.button.type = TEventType::MOUSE_BUTTON_DOWN;
        press.button.state = 1;
        press.button.button = uint8_t(button);
        press.button.x = 30;
        press.button.y = 20;
        for (int i = 0; i < 2; ++i) {
            app->widgetManager()->onEvent(press);
        }
    };
    click(1);
    click(2);
    EXPECT_EQ(editor->selectedEntity(), north) << "middle and right clicks pick nothing";
    click(0);
    EXPECT_EQ(editor->selectedEntity(), nullptr) << "a left click on empty space clears the selection";
}

TEST_F(SceneEditorWindowGLTest, aSceneWithoutAnActiveCameraStillFillsTheLists) {
    makeEditor();
    app->loadScene(path);
    app->setActiveCamera(nullptr);
    editor->onSimulation(0, 0, 0);
    EXPECT_EQ(cameraItems(), std::vector<std::string>({"(Debug Camera)", "apple", "north"}));
}

TEST_F(SceneEditorWindowGLTest, theAOTabPullsTheScenesSettingsIntoItsRanges) {
    AmbientOcclusionSettings& ao = app->scene()->localLightingEnvironment().ambientOcclusionSettings;
    const struct {
        int samples, blurRadius, blurStride;
        float radius, bias, intensity, crispness, separation;
    } below{2, -1, 0, 0.01f, -1.0f, -1.0f, -1.0f, -1.0f}, atLeast{3, 0, 1, 0.05f, 0.0f, 0.0f, 0.0f, 0.0f},
        above{100, 7, 5, 4.0f, 0.2f, 11.0f, 4.0f, 3.0f}, atMost{99, 6, 4, 3.0f, 0.1f, 10.0f, 3.0f, 2.0f};
    for (const auto& [given, expected] : {std::pair(below, atLeast), std::pair(above, atMost)}) {
        ao.numSamples = given.samples;
        ao.blurRadius = given.blurRadius;
        ao.blurStepSize = given.blurStride;
        ao.radius = given.radius;
        ao.bias = given.bias;
        ao.intensity = given.intensity;
        ao.edgeSharpness = given.crispness;
        ao.depthPeelSeparationHint = given.separation;
        makeEditor();
        SCOPED_TRACE(given.samples);
        EXPECT_EQ(ao.numSamples, expected.samples);
        EXPECT_EQ(ao.blurRadius, expected.blurRadius);
        EXPECT_EQ(ao.blurStepSize, expected.blurStride);
        EXPECT_FLOAT_EQ(ao.radius, expected.radius);
        EXPECT_FLOAT_EQ(ao.bias, expected.bias);
        EXPECT_FLOAT_EQ(ao.intensity, expected.intensity);
        EXPECT_FLOAT_EQ(ao.edgeSharpness, expected.crispness);
        EXPECT_FLOAT_EQ(ao.depthPeelSeparationHint, expected.separation);
    }
}

// The editor's picking takes the very first click in the view after the editor opens, and a click
// on the selected entity again lets the click go on.
TEST_F(SceneEditorWindowGLTest, theFirstClickAfterTheEditorOpensPicks) {
    app->loadScene(writeYard());
    makeEditor();
    lookAtTheCrate();
    ASSERT_EQ(editor->selectedEntity(), nullptr);
    clickAt(viewCentre());
    EXPECT_EQ(editor->selectedEntity(), app->scene()->entity("crate"));
    EXPECT_EQ(editor->entityList()->selectedValue().text(), "crate");
    EXPECT_EQ(editor->hitEntityName(), "crate");
    EXPECT_EQ(editor->hitModelName(), "box");
}

// The selection is outlined in yellow around its bounds, in the frame being posed, and not filled;
// with nothing selected there is no outline.
TEST_F(SceneEditorWindowGLTest, theSelectionIsOutlinedInYellowAroundItsBounds) {
    app->loadScene(writeYard());
    makeEditor();
    lookAtTheCrate();
    const auto posedOutlines = [&]() {
        const int before = app->debugShapes().size();
        Array<std::shared_ptr<Surface>> posed;
        Array<std::shared_ptr<Surface2D>> posed2D;
        editor->onPose(posed, posed2D);
        std::vector<TApp::DebugShape> outlines;
        for (int i = before; i < app->debugShapes().size(); ++i) {
            if (dynamic_cast<const BoxShape*>(app->debugShapes()[i].shape.get()) != nullptr) {
                outlines.push_back(app->debugShapes()[i]);
            }
        }
        return outlines;
    };
    EXPECT_TRUE(posedOutlines().empty()) << "nothing selected";

    clickAt(viewCentre());
    ASSERT_EQ(editor->selectedEntity(), app->scene()->entity("crate"));
    const std::vector<TApp::DebugShape> outlines = posedOutlines();
    ASSERT_EQ(outlines.size(), 1u);
    EXPECT_EQ(outlines[0].wireColor, Color4(1, 1, 0, 1));
    EXPECT_EQ(outlines[0].solidColor.a, 0.0f) << "the box is not filled";
    EXPECT_EQ(outlines[0].endTime, 0.0) << "for this frame only";
    const Box& box = dynamic_cast<const BoxShape&>(*outlines[0].shape).box();
    EXPECT_NEAR((box.center() - Vector3(3, 1, -4)).length(), 0.0f, 1e-4f);
    for (int i = 0; i < 8; ++i) {
        const Vector3 offset = box.corner(i) - box.center();
        EXPECT_NEAR(std::abs(offset.x), 1.0f, 1e-4f);
        EXPECT_NEAR(std::abs(offset.y), 1.0f, 1e-4f);
        EXPECT_NEAR(std::abs(offset.z), 1.0f, 1e-4f);
    }
}

// The Info tab only shows what the last pick hit: every read-out is disabled but the mesh name's
// box, the barycentric v beside u included.
TEST_F(SceneEditorWindowGLTest, theInfoTabsReadOutsAreDisabledButTheMeshName) {
    makeEditor();
    GuiPane* info = editor->tabPane()->contentPane(3);
    std::vector<std::string> seen;
    const auto check = [&](const GuiControl* c) {
        SCOPED_TRACE(c->caption().text());
        seen.push_back(c->caption().text());
        // A number box is typed into through its text box.
        const GuiControl* field = c;
        if (const auto* box = dynamic_cast<const GuiNumberBox<int>*>(c)) {
            field = box->textBox();
        } else if (const auto* box = dynamic_cast<const GuiNumberBox<float>*>(c)) {
            field = box->textBox();
        }
        EXPECT_EQ(field->enabled(), c->caption().text() == "Mesh");
    };
    for (int i = 0; i < info->numControls(); ++i) {
        check(info->control(i));
    }
    for (int i = 0; i < info->numContainers(); ++i) {
        check(info->container(i));
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"", "Barycentric", "Entity", "Material", "Mesh", "Model", "Primitive"}));
}

// The Entity and AO tabs as they are seen: the camera pane's two buttons side by side on one line,
// the frame box inside its pane, and "Separation", indented under "Use Depth Peel Buffer", in a row
// of its own spaced like the others, its field starting 70 pixels after its indented caption.
TEST_F(SceneEditorWindowGLTest, theEntityAndAOTabsKeepTheirRows) {
    makeEditor();
    const auto inPane = [](const GuiControl* c, const GuiContainer* pane) {
        Vector2 offset(0, 0);
        for (const GuiContainer* p = c->parent(); p != nullptr && p != pane; p = p->parent()) {
            offset += p->clientRect().min();
        }
        return Rect2D::xyxy(c->rect().min() + offset, c->rect().max() + offset);
    };
    const auto named = [](const GuiContainer* pane, const std::string& caption) -> const GuiControl* {
        const GuiPane* p = dynamic_cast<const GuiPane*>(pane);
        for (int i = 0; p != nullptr && i < p->numControls(); ++i) {
            if (p->control(i)->caption().text() == caption) {
                return p->control(i);
            }
        }
        for (int i = 0; p != nullptr && i < p->numContainers(); ++i) {
            if (p->container(i)->caption().text() == caption) {
                return p->container(i);
            }
        }
        ADD_FAILURE() << "no " << caption;
        return nullptr;
    };

    GuiPane* camera = editor->cameraPane();
    const GuiControl* toEntity = named(camera, "this = debugCamera");
    const GuiControl* toDebug = named(camera, "debugCamera = this");
    ASSERT_TRUE(toEntity != nullptr && toDebug != nullptr);
    EXPECT_FLOAT_EQ(toEntity->rect().y0(), toDebug->rect().y0()) << "one line";
    EXPECT_GE(toDebug->rect().x0(), toEntity->rect().x1()) << "side by side";
    EXPECT_LE(toDebug->rect().x1(), camera->clientRect().width());

    GuiPane* frame = editor->framePane();
    ASSERT_GT(frame->numContainers() + frame->numControls(), 0);
    for (int i = 0; i < frame->numContainers(); ++i) {
        EXPECT_LE(frame->container(i)->rect().x1(), frame->clientRect().width()) << frame->container(i)->caption().text();
    }
    // The frame box lies wholly inside the tab and the window: its angles are not cut off.
    GuiPane* entityTab = editor->tabPane()->contentPane(1);
    const GuiFrameBox* frameBox = nullptr;
    for (int i = 0; i < frame->numContainers(); ++i) {
        frameBox = frameBox != nullptr ? frameBox : dynamic_cast<const GuiFrameBox*>(frame->container(i));
    }
    ASSERT_NE(frameBox, nullptr);
    EXPECT_LE(inPane(frameBox, nullptr).x1(), editor->clientRect().width());
    EXPECT_GE(inPane(frameBox, entityTab).x0(), 0.0f);
    EXPECT_LE(inPane(frameBox, entityTab).x1(), entityTab->clientRect().width());

    GuiPane* ao = editor->tabPane()->contentPane(2);
    const GuiControl* above = named(ao, "Use Depth Peel Buffer");
    const GuiControl* separation = named(ao, "Separation");
    const GuiControl* below = named(ao, "Use Normal Buffer");
    ASSERT_TRUE(above != nullptr && separation != nullptr && below != nullptr);
    EXPECT_FLOAT_EQ(inPane(separation, ao).y0() - inPane(above, ao).y1(), inPane(below, ao).y0() - inPane(separation, ao).y1());
    EXPECT_FLOAT_EQ(inPane(separation, ao).x0(), inPane(above, ao).x0() + 10.0f);
    EXPECT_FLOAT_EQ(separation->captionWidth(), 70.0f);
    EXPECT_FLOAT_EQ(inPane(separation, ao).x1(), inPane(named(ao, "Bias"), ao).x1()) << "ends with the other fields";
}

// A reload re-resolves the selection by name: an entity the new scene lacks is no longer selected
// and the Name list shows "<none>"; one it has again is selected as the new object.
TEST_F(SceneEditorWindowGLTest, afterASceneReloadOnlyAnEntityOfTheSameNameStaysSelected) {
    Array<String> folders;
    folders.append(dir.path());
    Scene::setSceneSearchPaths(folders);
    Scene::clearFilenameTable();
    app->loadScene(writeYard());
    makeEditor();
    lookAtTheCrate();
    clickAt(viewCentre());
    ASSERT_EQ(editor->selectedEntity(), app->scene()->entity("crate"));

    // The reload button, beside the Scene list, loads the scene named in the list again.
    const Vector2 reload = onScreen(editor->pane()->control(1), *editor);
    writeYard(false);
    clickAt(reload);
    EXPECT_EQ(app->scene()->entity("crate"), nullptr) << "the scene was loaded again";
    EXPECT_EQ(editor->selectedEntity(), nullptr);
    EXPECT_EQ(editor->entityList()->selectedValue().text(), "<none>");

    app->scene()->setEditing(true);
    chooseInNameList("still");
    const std::shared_ptr<Entity> before = editor->selectedEntity();
    ASSERT_NE(before, nullptr);
    clickAt(reload);
    EXPECT_NE(app->scene()->entity("still"), before) << "a reload makes new entities";
    EXPECT_EQ(editor->selectedEntity(), app->scene()->entity("still"));
    EXPECT_EQ(editor->entityList()->selectedValue().text(), "still");
    Scene::setSceneSearchPaths(Array<String>());
    Scene::clearFilenameTable();
}

// Each kind of selection shows its own pane in the Entity tab: the frame for an entity without a
// track, its own pane for a spline track, the explanation for any other track; the camera pane
// for cameras only.
TEST_F(SceneEditorWindowGLTest, eachKindOfTrackShowsItsOwnPane) {
    app->loadScene(writeYard());
    makeEditor();
    app->scene()->setEditing(true);
    app->oneFrame();
    struct Case {
        const char* name;
        bool frame;
        bool spline;
        bool track;
        bool camera;
    };
    const Case cases[] = {{"still", true, false, false, true},
                          {"glider", false, true, false, true},
                          {"orbiter", false, false, true, true},
                          {"crate", true, false, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chooseInNameList(c.name);
        ASSERT_EQ(editor->selectedEntity(), app->scene()->entity(c.name));
        EXPECT_EQ(editor->framePane()->visible(), c.frame);
        EXPECT_EQ(editor->splineTrackPane()->visible(), c.spline);
        EXPECT_EQ(editor->trackPane()->visible(), c.track);
        EXPECT_EQ(editor->cameraPane()->visible(), c.camera);
        EXPECT_EQ(editor->splineEditor()->visible(), c.spline) << "the spline editor comes with a spline track";
    }
}

// A control point typed into the spline editor moves the entity in the frame that reads it, and
// while scene time stands still it leaves no trail: the previous frame is the new one too.
TEST_F(SceneEditorWindowGLTest, whatIsTypedIntoTheSplineEditorReachesTheEntity) {
    app->loadScene(writeYard());
    makeEditor();
    editor->setRect(Rect2D::xywh(Vector2(500, 500), editor->collapsedSize()));
    app->scene()->setEditing(true);
    window->fireEvent(keyDown(TKey::F9));
    app->oneFrame();
    ASSERT_FALSE(editor->playing());
    chooseInNameList("glider");
    const std::shared_ptr<PhysicsFrameSplineEditor> splines = editor->splineEditor();
    ASSERT_TRUE(splines->visible());
    ASSERT_EQ(app->scene()->entity("glider")->frame().translation, Vector3(-2, 0, 5));

    // The control point's text box: clicked, emptied, typed into, and Return.
    GuiTextBox* box = nullptr;
    const std::function<void(GuiContainer*)> find = [&](GuiContainer* container) {
        GuiPane* pane = dynamic_cast<GuiPane*>(container);
        for (int i = 0; pane != nullptr && box == nullptr && i < pane->numControls(); ++i) {
            box = dynamic_cast<GuiTextBox*>(pane->control(i));
        }
        for (int i = 0; pane != nullptr && box == nullptr && i < pane->numContainers(); ++i) {
            find(pane->container(i));
        }
    };
    find(splines->pane());
    ASSERT_NE(box, nullptr);
    clickAt(onScreen(box, *splines));
    const auto key = [&](int32_t sym) {
        TEvent event;
        event.key.type = TEventType::KEY_DOWN;
        event.key.state = 1;
        event.key.sym = sym;
        window->fireEvent(event);
        event.key.type = TEventType::KEY_UP;
        event.key.state = 0;
        window->fireEvent(event);
    };
    key(TKey::END);
    for (int i = 0; i < 120; ++i) {
        key(TKey::BACKSPACE);
    }
    for (const char c : std::string("Point3(6, 7, -8)")) {
        TEvent typed;
        typed.character.type = TEventType::CHAR_INPUT;
        typed.character.unicode = uint16_t(c);
        window->fireEvent(typed);
    }
    key(TKey::RETURN);
    app->oneFrame();
    EXPECT_EQ(app->scene()->entity("glider")->frame().translation, Vector3(6, 7, -8));
    EXPECT_EQ(app->scene()->entity("glider")->previousFrame().translation, Vector3(6, 7, -8));
}

// While scene time stands still, moving the handles moves the entity with no trail: its previous
// frame is the new one too, so motion blur sees it standing.
TEST_F(SceneEditorWindowGLTest, movingTheHandlesWhilePausedLeavesNoPreviousFrameBehind) {
    app->loadScene(writeYard());
    makeEditor();
    app->scene()->setEditing(true);
    window->fireEvent(keyDown(TKey::F9));
    app->oneFrame();
    ASSERT_FALSE(editor->playing());
    chooseInNameList("still");
    const std::shared_ptr<Entity> still = app->scene()->entity("still");
    ASSERT_EQ(editor->selectedEntity(), still);
    const CoordinateFrame moved(Matrix3::fromAxisAngle(Vector3(0, 1, 0), 0.5f), Vector3(-6, 4, 2));
    editor->manipulator()->setFrame(moved);
    app->oneFrame();
    EXPECT_EQ(still->frame().translation, moved.translation);
    EXPECT_EQ(still->previousFrame().translation, moved.translation);
    EXPECT_EQ(still->previousFrame().rotation, still->frame().rotation);
}


} // namespace
} // namespace Tarrow
