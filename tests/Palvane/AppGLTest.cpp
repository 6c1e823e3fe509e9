// The demo application on the test window with the demo's own scene: what its initialisation
// builds (the panel, the developer tools), the controls driven by mouse and key events, the frame
// road and its light against the engine's forward pass, and the run ended by ESC.
#include "App.h"

#include "MarloDoF.h"
#include "../GLTarrow/render/SpySurface.h"

#include <AppOnWindowTest.h>
#include <TestFrames.h>

#include <GLTarrow/draw/BoxShape.h>
#include <GLTarrow/draw/TConsole.h>
#include <GLTarrow/window/TKey.h>
#include <GLTarrow/widget/WidgetManager.h>
#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gui/GuiButton.h>
#include <GLTarrow/gui/GuiCheckBox.h>
#include <GLTarrow/gui/GuiContainer.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/gui/GuiRadioButton.h>
#include <GLTarrow/gui/GuiTheme.h>
#include <GLTarrow/gui/GuiWindow.h>
#include <GLTarrow/platform/GLFWWindow.h>
#include <GLTarrow/render/DepthOfFieldSettings.h>
#include <GLTarrow/render/LocalLightingEnvironment.h>
#include <GLTarrow/render/Surface.h>
#include <GLTarrow/scene/Camera.h>
#include <GLTarrow/scene/Scene.h>
#include <GLTarrow/scene/VisibleEntity.h>
#include <GLTarrow/tools/CameraControlWindow.h>
#include <GLTarrow/tools/DeveloperWindow.h>
#include <GLTarrow/tools/Manipulator.h>
#include <GLTarrow/tools/ProfilerWindow.h>
#include <GLTarrow/tools/SceneEditorWindow.h>
#include <GLTarrow/tools/TextureBrowserWindow.h>
#include <GLTarrow/tools/VideoRecordDialog.h>
#include <GLTarrow/draw/TFont.h>
#include <GLTarrow/gpu/Profiler.h>
#include <Tarrow/core/FilePath.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/System.h>
#include <Tarrow/image/Image.h>
#include <Tarrow/image/Image4.h>
#include <Tarrow/image/ImageFormat.h>
#include <Tarrow/math/Color4uint8.h>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace Tarrow {
namespace {

/** The demo with its scene (found the way the program finds it) and a hook at each frame. */
class DemoApp : public App {
public:
    using App::App;

    Array<String> loadedScenes;
    std::function<void(DemoApp&)> eachFrame;
    int frames = 0;

    void loadScene(const String& sceneName) override {
        loadedScenes.append(sceneName);
        App::loadScene(sceneName);
    }

    /** Posed along with the scene's surfaces each frame. */
    Array<std::shared_ptr<Surface>> extraSurfaces;

    void onGraphics3D(RenderDevice* rd, Array<std::shared_ptr<Surface>>& posed3D) override {
        ++frames;
        for (const std::shared_ptr<Surface>& surface : extraSurfaces) {
            posed3D.append(surface);
        }
        App::onGraphics3D(rd, posed3D);
    }

    void onWait(double) override {}

    /** The bottom-left corner of the window's back buffer, as the swap is about to present it. */
    std::vector<Color4uint8> backBufferCorner() const {
        std::vector<Color4uint8> pixels(size_t(cornerSize * cornerSize));
        glPushAttrib(GL_PIXEL_MODE_BIT);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, cornerSize, cornerSize, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glPopAttrib();
        return pixels;
    }

    /** The corner each swap of the frame road presented, in order. */
    std::vector<std::vector<Color4uint8>> presented;

    void swapBuffers() override {
        presented.push_back(backBufferCorner());
        App::swapBuffers();
    }

    /** Within the test window's real 64 x 64 pixels; in the demo's layout it lies under the panel. */
    static constexpr int cornerSize = 48;

    void onAfterSimulation(double, double, double) override {
        if (eachFrame) {
            eachFrame(*this);
        }
    }

    /** What the effects left in the main framebuffer, before the film. */
    std::shared_ptr<Image4> frameImage() const {
        return m_frameBuffer->texture(GL_COLOR_ATTACHMENT0)->toImage4();
    }

    using App::m_ambientOcclusion;
    using App::m_exitCode;
    using App::m_overlayFont;
    using App::m_posed3D;
    using App::m_scene;
    using App::m_showRenderingStats;
};

TEvent mouseButton(TEventType type, const Vector2& at) {
    TEvent event;
    event.button.type = type;
    event.button.button = 0;
    event.button.state = type == TEventType::MOUSE_BUTTON_DOWN ? 1 : 0;
    event.button.x = uint16_t(at.x);
    event.button.y = uint16_t(at.y);
    return event;
}

/** A point in the control's parent's client coordinates, in the OS window's. */
Vector2 onScreen(const GuiControl& control, const Vector2& point) {
    Vector2 result = point;
    for (const GuiContainer* container = control.parent(); container != nullptr; container = container->parent()) {
        result += container->clientRect().min();
    }
    return result + control.window()->clientRect().min();
}

TEvent key(TEventType type, int32_t sym) {
    TEvent event;
    event.key.type = type;
    event.key.state = type == TEventType::KEY_DOWN ? 1 : 0;
    event.key.sym = sym;
    return event;
}

/** Two rectangles share pixels (touching edges do not). */
bool overlap(const Rect2D& a, const Rect2D& b) {
    return a.x0() < b.x1() && b.x0() < a.x1() && a.y0() < b.y1() && b.y0() < a.y1();
}

float overlapArea(const Rect2D& a, const Rect2D& b) {
    return std::max(0.0f, std::min(a.x1(), b.x1()) - std::max(a.x0(), b.x0())) *
           std::max(0.0f, std::min(a.y1(), b.y1()) - std::max(a.y0(), b.y0()));
}

std::string describe(const Rect2D& r) {
    return "(" + std::to_string(r.x0()) + ", " + std::to_string(r.y0()) + ")-(" + std::to_string(r.x1()) + ", " +
           std::to_string(r.y1()) + ")";
}

/** Frames until the camera window and the scene editor have stopped expanding or collapsing, and one
    more for the editor to take its place. */
template <class Demo>
void settleToolWindows(Demo& demo, const CameraControlWindow& camera, const SceneEditorWindow& editor) {
    int frame = 0;
    do {
        demo.oneFrame();
        System::sleep(0.05);
    } while (++frame < 40 && (camera.morph().active() || editor.morph().active()));
    demo.oneFrame();
}

float meanDifference(const Image4& a, const Image4& b) {
    double sum = 0;
    for (int y = 0; y < int(a.height()); ++y) {
        for (int x = 0; x < int(a.width()); ++x) {
            const Color4 d = a.get(x, y) - b.get(x, y);
            sum += std::fabs(d.r) + std::fabs(d.g) + std::fabs(d.b);
        }
    }
    return float(sum / (3.0 * a.width() * a.height()));
}

/** Written for a person to look at; nothing depends on it. */
void saveFrame(const Image4& texels, const std::string& name) {
    const auto image = Image::create(texels.width(), texels.height(), ImageFormat::RGB8());
    for (int y = 0; y < int(texels.height()); ++y) {
        for (int x = 0; x < int(texels.width()); ++x) {
            Color4 c = texels.get(x, y);
            // A rough tone map: the frame buffer holds radiance.
            c = Color4(c.r / (1 + c.r), c.g / (1 + c.g), c.b / (1 + c.b), 1);
            image->set(Vector2int32(x, y), Color4uint8(Color4(std::sqrt(c.r), std::sqrt(c.g), std::sqrt(c.b), 1)));
        }
    }
    TarrowTest::saveTestFrame(*image, name);
}

class AppGLTest : public TarrowTest::AppOnWindowTest {
protected:
    static void SetUpTestSuite() {
        // As the program runs: in its data folder, with scenes searched for in "." only.
        s_previousDirectory = std::filesystem::current_path();
        std::filesystem::current_path(TARROW_DATA_FILES_DIR);
        Array<String> searchPath;
        searchPath.append(".");
        Scene::setSceneSearchPaths(searchPath);
        Scene::clearFilenameTable();
        // Holding the atrium keeps it in the model cache: each test's scene load finds it there.
        const std::shared_ptr<Scene> scene = Scene::create();
        scene->load("Sponza");
        s_atrium = scene->typedEntity<VisibleEntity>("atrium")->model();
    }
    static void TearDownTestSuite() {
        s_atrium.reset();
        Scene::setSceneSearchPaths(Array<String>());
        Scene::clearFilenameTable();
        std::filesystem::current_path(s_previousDirectory);
    }

    void SetUp() override {
        AppOnWindowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The demo's own size: the panel and the frame are laid out for it.
        previousSize = Vector2int32(window->width(), window->height());
        window->handleResize(1280, 720);
    }

    void TearDown() override {
        app.reset();
        window->handleResize(previousSize.x, previousSize.y);
        AppOnWindowTest::TearDown();
    }

    DemoApp& start() {
        app = std::make_unique<DemoApp>(settings, window);
        app->beginRun();
        return *app;
    }

    /** Clicks the middle of the control the way the window system reports it. */
    void click(const GuiControl& control) {
        const Vector2 at = onScreen(control, control.clickRect().center());
        window->fireEvent(mouseButton(TEventType::MOUSE_BUTTON_DOWN, at));
        window->fireEvent(mouseButton(TEventType::MOUSE_BUTTON_UP, at));
    }

    Vector2int32 previousSize;
    std::unique_ptr<DemoApp> app;
    static std::shared_ptr<Model> s_atrium;
    static std::filesystem::path s_previousDirectory;
};

std::shared_ptr<Model> AppGLTest::s_atrium;
std::filesystem::path AppGLTest::s_previousDirectory;

TEST_F(AppGLTest, InitialisationBuildsThePanelAndLoadsTheDemoSceneWithTheDebugCamera) {
    DemoApp& demo = start();
    ASSERT_EQ(demo.loadedScenes.size(), 1);
    EXPECT_EQ(demo.loadedScenes[0], "Sponza");
    EXPECT_EQ(demo.activeCamera(), demo.debugCamera());
    EXPECT_NE(demo.marloDoF(), nullptr);
    EXPECT_FALSE(demo.renderDevice()->autoSwap()) << "the frame road swaps by itself";
    EXPECT_FALSE(demo.m_showRenderingStats);

    const GuiWindow& panel = *demo.debugWindow();
    EXPECT_TRUE(panel.visible());
    EXPECT_EQ(panel.rect(), Rect2D::xywh(0.0f, 0.0f, App::PANEL_WIDTH, float(window->height())));

    // The buttons run down the pane in the table's order, each storing its own view; "Output" is chosen.
    const Array<App::VisualizeChoice>& choices = App::visualizeChoices();
    ASSERT_EQ(choices.size(), 9);
    const char* captions[] = {"Engine DoF", "Output", "Signed CoC", "CoC", "Region",
                              "Blurry Buffer", "Mid + Far", "Near Buffer", "Input"};
    const int values[] = {8, 0, 7, 1, 2, 4, 6, 3, 5};
    float previousTop = -1.0f;
    for (int i = 0; i < choices.size(); ++i) {
        EXPECT_STREQ(choices[i].caption, captions[i]);
        EXPECT_EQ(choices[i].value, values[i]);
        const GuiRadioButton* button = demo.visualizeButton(values[i]);
        ASSERT_NE(button, nullptr) << captions[i];
        EXPECT_EQ(button->caption().text(), captions[i]);
        EXPECT_GT(button->rect().y0(), previousTop) << captions[i];
        previousTop = button->rect().y0();
        EXPECT_EQ(button->selected(), values[i] == MarloDoF::NONE) << captions[i];
        EXPECT_LE(onScreen(*button, button->rect().max()).y, float(window->height())) << captions[i] << " is on screen";
        // The whole caption shows: the round box, the gap after it and the text fit in the button,
        // and the button in the panel.
        const GuiTheme& theme = *panel.theme();
        const GuiTheme::Checkable& look = theme.radioButtonStyle();
        const float captionEnd = button->rect().x0() + look.disabled.checked.width() + look.textOffset.x +
                                 theme.textBounds(button->caption()).x;
        EXPECT_LE(captionEnd, button->rect().x1() + 0.5f) << captions[i];
        EXPECT_LE(onScreen(*button, button->rect().max()).x, App::PANEL_WIDTH) << captions[i];
    }
    EXPECT_EQ(demo.visualizeMode(), MarloDoF::NONE);

    // The panel holds the four credit lines and the "Visualize" pane, which lies across it and holds its buttons.
    const GuiPane* root = panel.pane();
    EXPECT_EQ(root->numLabels(), 4);
    EXPECT_EQ(root->numControls(), 0);
    EXPECT_EQ(root->numContainers(), 1);
    const GuiPane* visualize = static_cast<const GuiPane*>(demo.visualizeButton(MarloDoF::NONE)->parent());
    EXPECT_EQ(visualize->parent(), root);
    EXPECT_EQ(visualize->caption().text(), "Visualize");
    EXPECT_LE(onScreen(*visualize, visualize->rect().max()).x, panel.clientRect().x1());
    const float leftMargin = onScreen(*visualize, visualize->rect().min()).x - panel.clientRect().x0();
    const float rightMargin = panel.clientRect().x1() - onScreen(*visualize, visualize->rect().max()).x;
    EXPECT_NEAR(rightMargin, leftMargin, 0.5f) << "as far from the panel's right edge as from its left";
    EXPECT_GE(visualize->rect().width(), 0.8f * panel.clientRect().width());
    EXPECT_LE(visualize->contentsExtent().x, visualize->clientRect().width());
}

TEST_F(AppGLTest, TheDeveloperToolsComeUpBesideThePanelAndF11TogglesTheirBar) {
    DemoApp& demo = start();
    DeveloperWindow* bar = demo.developerWindow().get();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(demo.widgetManager()->contains(demo.developerWindow()));
    EXPECT_TRUE(bar->visible());
    EXPECT_TRUE(bar->captureDialog()->enabled()) << "screenshots and movies are available";
    EXPECT_FALSE(bar->captureDialog()->visible());

    // The camera window along the top edge, in the top-right corner.
    const Rect2D camera = bar->cameraWindow()->rect();
    EXPECT_TRUE(bar->cameraWindow()->visible());
    EXPECT_FLOAT_EQ(camera.y0(), 0.0f);
    EXPECT_FLOAT_EQ(camera.x1(), float(window->width()));

    // Nothing the tools open at start covers the panel.
    const Rect2D panel = demo.debugWindow()->rect();
    ASSERT_NE(bar->sceneEditor(), nullptr);
    const GuiWindow* shown[] = {bar, bar->cameraWindow().get(), bar->sceneEditor().get()};
    for (const GuiWindow* tool : shown) {
        EXPECT_TRUE(!tool->visible() || tool->rect().x0() >= panel.x1()) << tool->caption().text();
    }

    // F11 reaches the bar through the frame's events.
    for (const bool visibleAfter : {false, true}) {
        window->fireEvent(key(TEventType::KEY_DOWN, TKey::F11));
        window->fireEvent(key(TEventType::KEY_UP, TKey::F11));
        demo.oneFrame();
        EXPECT_EQ(bar->visible(), visibleAfter);
    }

    // The tools go with the application: nothing among them keeps another alive.
    // Every widget counts, the camera-path manipulator among them.
    std::vector<std::weak_ptr<Widget>> tools = {demo.developerWindow(), bar->cameraWindow(), bar->sceneEditor(),
                                                bar->captureDialog(), bar->profiler()};
    for (int i = 0; i < demo.widgetManager()->size(); ++i) {
        tools.push_back((*demo.widgetManager())[i]);
    }
    app.reset();
    for (size_t i = 0; i < tools.size(); ++i) {
        EXPECT_TRUE(tools[i].expired()) << "tool " << i << " outlives the application";
    }
}

TEST_F(AppGLTest, NeitherTheOverlayNorTheRecordingMarkerNorTheExpandedCameraWindowCoversAWindow) {
    DemoApp& demo = start();
    DeveloperWindow* bar = demo.developerWindow().get();
    const CameraControlWindow& camera = *bar->cameraWindow();
    const SceneEditorWindow& editor = *bar->sceneEditor();
    const Rect2D panel = demo.debugWindow()->rect();
    demo.oneFrame();

    // The statistics overlay, from its tool bar button, lies between the panel and the camera window.
    click(*bar->toolButton(7));
    demo.oneFrame();
    ASSERT_TRUE(demo.m_showRenderingStats);
    const Rect2D overlay = demo.overlayBounds();
    EXPECT_TRUE(overlay.intersect(panel).isEmpty()) << overlay.x0();
    EXPECT_TRUE(overlay.intersect(camera.rect()).isEmpty()) << overlay.x1();
    EXPECT_GT(overlay.width(), 400.0f) << "room for the figures";

    // The recording marker sits left of the camera window in the top-right corner.
    const Rect2D marker = bar->captureDialog()->markerBounds(float(window->width()));
    EXPECT_TRUE(marker.intersect(camera.rect()).isEmpty()) << marker.x0();
    EXPECT_GE(marker.x0(), panel.x1());

    // Expanded, the camera window pushes the scene editor down; collapsed, the editor comes back up.
    for (const bool expanded : {true, false}) {
        click(*camera.expandButton());
        for (int frame = 0; frame < 20 && camera.morph().active(); ++frame) {
            demo.oneFrame();
            System::sleep(0.05);
        }
        demo.oneFrame();
        ASSERT_EQ(camera.expanded(), expanded);
        EXPECT_TRUE(editor.rect().intersect(camera.rect()).isEmpty()) << "expanded " << expanded;
        EXPECT_FLOAT_EQ(editor.rect().y0(), camera.rect().y1() + 15.0f) << "expanded " << expanded;
    }
}

// At 1280 x 720, whichever of the debug camera window and the scene editor are expanded, the panel,
// the tool bar and the two windows lie whole on the screen and none covers another: every control
// stays within reach. The editor goes beside the camera window when the two do not fit above the bar.
TEST_F(AppGLTest, EveryToolWindowStaysOnTheScreenAndClearOfTheOthersWhateverIsExpanded) {
    DemoApp& demo = start();
    DeveloperWindow* bar = demo.developerWindow().get();
    const CameraControlWindow& camera = *bar->cameraWindow();
    const SceneEditorWindow& editor = *bar->sceneEditor();
    const Rect2D screen = Rect2D::xywh(0.0f, 0.0f, float(window->width()), float(window->height()));
    const auto settle = [&] { settleToolWindows(demo, camera, editor); };
    const auto check = [&](const std::string& state) {
        SCOPED_TRACE(state);
        const GuiWindow* windows[] = {demo.debugWindow().get(), bar, &camera, &editor};
        for (const GuiWindow* w : windows) {
            EXPECT_TRUE(w->visible()) << w->caption().text();
            EXPECT_TRUE(screen.contains(w->rect().min()) && screen.contains(w->rect().max()))
                << w->caption().text() << " at " << describe(w->rect());
        }
        for (size_t i = 0; i < 4; ++i) {
            for (size_t j = i + 1; j < 4; ++j) {
                EXPECT_FALSE(overlap(windows[i]->rect(), windows[j]->rect()))
                    << windows[i]->caption().text() << " at " << describe(windows[i]->rect()) << " covers "
                    << windows[j]->caption().text() << " at " << describe(windows[j]->rect());
            }
        }
    };
    settle();
    check("both collapsed");
    // Each step presses one window's arrow: camera, editor, camera, editor.
    const GuiControl* arrows[] = {camera.expandButton(), editor.expandButton(), camera.expandButton(),
                                  editor.expandButton()};
    const char* states[] = {"camera expanded", "both expanded", "editor expanded", "both collapsed again"};
    for (int step = 0; step < 4; ++step) {
        click(*arrows[step]);
        settle();
        check(states[step]);
    }
    EXPECT_FALSE(camera.expanded());
    EXPECT_FALSE(editor.expanded());
    EXPECT_FLOAT_EQ(editor.rect().x0(), camera.rect().x0()) << "back under the camera window";
    EXPECT_FLOAT_EQ(editor.rect().y0(), camera.rect().y1() + 15.0f);
}

// The screen capture dialog, the profiler and a texture browser, opened from the tool bar, each open
// on the screen where they cover none of the windows already shown, the demo's panel among them.
TEST_F(AppGLTest, ToolWindowsOpenWhereTheyCoverNoOtherWindow) {
    DemoApp& demo = start();
    DeveloperWindow* bar = demo.developerWindow().get();
    const Rect2D screen = Rect2D::xywh(0.0f, 0.0f, float(window->width()), float(window->height()));
    demo.oneFrame();
    const auto open = [&](int button) {
        click(*bar->toolButton(button));
        demo.oneFrame();
        demo.oneFrame();
    };
    const auto check = [&](const GuiWindow& opened) {
        SCOPED_TRACE(opened.caption().text());
        EXPECT_TRUE(opened.visible());
        EXPECT_TRUE(screen.contains(opened.rect().min()) && screen.contains(opened.rect().max()))
            << describe(opened.rect());
        for (int i = 0; i < demo.widgetManager()->size(); ++i) {
            const GuiWindow* other = dynamic_cast<const GuiWindow*>((*demo.widgetManager())[i].get());
            if (other != nullptr && other != &opened && other->visible()) {
                EXPECT_FALSE(overlap(opened.rect(), other->rect()))
                    << describe(opened.rect()) << " covers " << other->caption().text() << " at "
                    << describe(other->rect());
            }
        }
    };

    open(1);
    check(*bar->captureDialog());
    open(4);
    std::shared_ptr<TextureBrowserWindow> browser;
    for (int i = 0; i < demo.widgetManager()->size(); ++i) {
        if (auto b = std::dynamic_pointer_cast<TextureBrowserWindow>((*demo.widgetManager())[i])) {
            browser = b;
        }
    }
    ASSERT_NE(browser, nullptr);
    check(*browser);

    // The profiler is as wide as the free space left of the camera window: alone.
    open(1);
    demo.removeWidget(browser);
    demo.oneFrame();
    ASSERT_FALSE(bar->captureDialog()->visible());
    open(3);
    check(*bar->profiler());
}

// With the capture dialog open, the profiler finds no place that covers nothing: it goes where it
// hides little of the others, and not over the demo's panel (its docked place, which lies over it).
TEST_F(AppGLTest, TheProfilerOpenedOnAFullScreenHidesLittleOfTheOthers) {
    DemoApp& demo = start();
    DeveloperWindow* bar = demo.developerWindow().get();
    const Rect2D screen = Rect2D::xywh(0.0f, 0.0f, float(window->width()), float(window->height()));
    demo.oneFrame();
    for (const int button : {1, 3}) {
        click(*bar->toolButton(button));
        demo.oneFrame();
        demo.oneFrame();
    }
    const GuiWindow& profiler = *bar->profiler();
    ASSERT_TRUE(bar->captureDialog()->visible());
    ASSERT_TRUE(profiler.visible());
    EXPECT_TRUE(screen.contains(profiler.rect().min()) && screen.contains(profiler.rect().max()))
        << describe(profiler.rect());
    EXPECT_FALSE(overlap(profiler.rect(), demo.debugWindow()->rect())) << describe(profiler.rect());
    float covered = 0.0f;
    for (int i = 0; i < demo.widgetManager()->size(); ++i) {
        const GuiWindow* other = dynamic_cast<const GuiWindow*>((*demo.widgetManager())[i].get());
        if (other != nullptr && other != &profiler && other->visible()) {
            covered += overlapArea(profiler.rect(), other->rect());
        }
    }
    EXPECT_LT(covered, 0.1f * profiler.rect().width() * profiler.rect().height()) << describe(profiler.rect());
}

// With both windows expanded and the capture dialog, the profiler and a texture browser open, there
// is no room left that covers nothing; still none of them lies over the tool bar, the way back to
// every tool.
TEST_F(AppGLTest, OnAFullScreenNoToolWindowOpensOverTheToolBar) {
    DemoApp& demo = start();
    DeveloperWindow* bar = demo.developerWindow().get();
    CameraControlWindow& camera = *bar->cameraWindow();
    SceneEditorWindow& editor = *bar->sceneEditor();
    demo.oneFrame();
    for (const GuiControl* arrow : {camera.expandButton(), editor.expandButton()}) {
        click(*arrow);
        settleToolWindows(demo, camera, editor);
    }
    ASSERT_TRUE(camera.expanded() && editor.expanded());
    for (const int button : {1, 3, 4}) {
        click(*bar->toolButton(button));
        demo.oneFrame();
        demo.oneFrame();
    }
    int opened = 0;
    for (int i = 0; i < demo.widgetManager()->size(); ++i) {
        const GuiWindow* w = dynamic_cast<const GuiWindow*>((*demo.widgetManager())[i].get());
        if (w == nullptr || !w->visible() || w == bar) {
            continue;
        }
        EXPECT_FALSE(overlap(w->rect(), bar->rect())) << w->caption().text() << " at " << describe(w->rect());
        ++opened;
    }
    EXPECT_EQ(opened, 6) << "panel, camera window, editor, capture dialog, profiler and texture browser";
}

// The statistics overlay's lines end inside its box between the panel and the camera window, at a
// size still read with ease; the console's panel keeps its lines above the tool bar, across the width.
TEST_F(AppGLTest, TheOverlaysLinesAndTheConsolesLinesStayClearOfTheWindows) {
    DemoApp& demo = start();
    DeveloperWindow* bar = demo.developerWindow().get();
    demo.oneFrame();
    click(*bar->toolButton(7));
    demo.oneFrame();
    ASSERT_TRUE(demo.m_showRenderingStats);
    const TApp::OverlayLayout layout = demo.overlayLayout(demo.overlayLines());
    ASSERT_EQ(layout.lines.size(), 4) << "no line wrapped";
    const TApp::OverlayLine& keys = layout.lines[3];
    EXPECT_EQ(keys.text, demo.debugKeyLine());
    EXPECT_GE(keys.size, 7.0f);
    EXPECT_LE(keys.position.x + demo.m_overlayFont->bounds(keys.text, keys.size).x, layout.bounds.x1() - 3.0f)
        << "the key line ends with \"F11: DEV WINDOW\" inside the box";
    int whole = 0;
    for (const TApp::OverlayLine& line : layout.lines) {
        if (demo.m_overlayFont->bounds(line.text, line.fullSize).x <= layout.bounds.width() - 6.0f) {
            EXPECT_FLOAT_EQ(line.size, line.fullSize) << line.text << ": a line that fits keeps its size";
            ++whole;
        }
    }
    EXPECT_GT(whole, 0);

    click(*bar->toolButton(5));
    demo.oneFrame();
    demo.oneFrame();
    TConsole& console = *demo.console();
    ASSERT_TRUE(console.active());
    const Rect2D panel = console.bounds();
    EXPECT_FALSE(overlap(panel, bar->rect())) << describe(panel) << " runs under the bar at " << describe(bar->rect());
    EXPECT_NEAR(panel.y1(), bar->rect().y0(), 3.0f) << "just above the bar";
    EXPECT_FLOAT_EQ(panel.width(), float(window->width()) - 4.0f);
    // With the bar hidden, the panel goes back down to the window's bottom.
    bar->setVisible(false);
    demo.oneFrame();
    EXPECT_FLOAT_EQ(console.bounds().y1(), float(window->height()) - 2.0f);
}

// Whatever tool windows are open, the statistics overlay covers none of them and its lines keep a
// size read with ease (seven eighths of their own or more: the key line at 7 pixels, the others at
// 8.75); where no free stretch holds them whole, they are wrapped into a narrower, taller box, and
// nothing of them is lost. The last arrangements leave no row with room for the whole lines.
TEST_F(AppGLTest, TheOverlayStaysReadableAndClearOfEveryWindowWhateverIsOpen) {
    enum Step { EXPAND_CAMERA, EXPAND_EDITOR, OPEN_CAPTURE, OPEN_PROFILER, OPEN_BROWSER, PROFILE };
    struct Arrangement {
        const char* name;
        std::vector<Step> steps;
    };
    const Arrangement arrangements[] = {
        {"the panel, the camera window and the bar", {}},
        {"the profiler open", {OPEN_PROFILER}},
        {"the profiler profiling", {OPEN_PROFILER, PROFILE}},
        {"the profiler profiling and the capture dialog", {OPEN_PROFILER, PROFILE, OPEN_CAPTURE}},
        {"the profiler profiling, the editor expanded and a texture browser",
         {OPEN_PROFILER, PROFILE, EXPAND_EDITOR, OPEN_BROWSER}},
        {"the editor expanded, a texture browser, the profiler profiling",
         {EXPAND_EDITOR, OPEN_BROWSER, OPEN_PROFILER, PROFILE}},
        {"everything open and expanded, the profiler profiling",
         {EXPAND_CAMERA, EXPAND_EDITOR, OPEN_CAPTURE, OPEN_PROFILER, PROFILE, OPEN_BROWSER}},
    };
    const bool wasProfiling = Profiler::enabled();
    Profiler::setEnabled(false);
    for (const Arrangement& arrangement : arrangements) {
        SCOPED_TRACE(arrangement.name);
        DemoApp& demo = start();
        DeveloperWindow* bar = demo.developerWindow().get();
        CameraControlWindow& camera = *bar->cameraWindow();
        SceneEditorWindow& editor = *bar->sceneEditor();
        ProfilerWindow& profiler = *bar->profiler();
        const Rect2D screen = Rect2D::xywh(0.0f, 0.0f, float(window->width()), float(window->height()));
        demo.oneFrame();
        click(*bar->toolButton(7));
        demo.oneFrame();
        ASSERT_TRUE(demo.m_showRenderingStats);
        for (const Step step : arrangement.steps) {
            switch (step) {
            case EXPAND_CAMERA:
            case EXPAND_EDITOR:
                click(step == EXPAND_CAMERA ? *camera.expandButton() : *editor.expandButton());
                settleToolWindows(demo, camera, editor);
                break;
            case OPEN_CAPTURE:
            case OPEN_PROFILER:
            case OPEN_BROWSER:
                click(*bar->toolButton(step == OPEN_CAPTURE ? 1 : step == OPEN_PROFILER ? 3 : 4));
                demo.oneFrame();
                demo.oneFrame();
                break;
            case PROFILE:
                Profiler::setEnabled(true);
                for (int frame = 0; frame < 3; ++frame) {
                    demo.oneFrame();
                }
                EXPECT_GT(profiler.rect().width(), 600.0f) << "profiling, the window widens to hold its rows";
                break;
            }
        }

        const Array<TApp::OverlayLine> lines = demo.overlayLines();
        ASSERT_EQ(lines.size(), 4);
        const TApp::OverlayLayout layout = demo.overlayLayout(lines);
        const Rect2D& box = layout.bounds;
        EXPECT_TRUE(screen.contains(box.min()) && screen.contains(box.max())) << describe(box);
        for (int i = 0; i < demo.widgetManager()->size(); ++i) {
            const GuiWindow* w = dynamic_cast<const GuiWindow*>((*demo.widgetManager())[i].get());
            if (w != nullptr && w->visible()) {
                EXPECT_FALSE(overlap(box, w->rect()))
                    << describe(box) << " covers " << w->caption().text() << " at " << describe(w->rect());
            }
        }
        std::vector<std::string> joined(size_t(lines.size()));
        float nextTop = box.y0();
        for (const TApp::OverlayLine& piece : layout.lines) {
            // Blanks that close a piece show nothing.
            const String shown = piece.text.substr(0, piece.text.find_last_not_of(' ') + 1);
            const Vector2 extent = demo.m_overlayFont->bounds(shown, piece.size);
            EXPECT_GE(piece.size, 0.875f * piece.fullSize) << piece.text;
            EXPECT_GE(piece.position.x, box.x0()) << piece.text;
            EXPECT_LE(piece.position.x + extent.x, box.x1()) << piece.text << " runs out of " << describe(box);
            EXPECT_GE(piece.position.y, nextTop) << piece.text << " overlaps the piece above";
            EXPECT_LE(piece.position.y + piece.size, box.y1()) << piece.text;
            nextTop = piece.position.y + piece.size;
            ASSERT_TRUE(piece.sourceLine >= 0 && piece.sourceLine < lines.size());
            joined[size_t(piece.sourceLine)] += piece.text;
        }
        for (int i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(joined[size_t(i)], lines[i].text) << "line " << i;
        }
        EXPECT_FLOAT_EQ(layout.shadedHeight, box.height()) << "the shade lies behind every statistics line";

        if (arrangement.steps.empty()) {
            EXPECT_FLOAT_EQ(box.y0(), 2.0f) << "along the top edge while it has the room";
            EXPECT_FLOAT_EQ(box.height(), 60.0f) << "whole lines";
        } else if (arrangement.steps.size() == 1) {
            EXPECT_FLOAT_EQ(box.y0(), profiler.rect().y1() + 2.0f) << "the highest row with the room";
            EXPECT_FLOAT_EQ(box.height(), 60.0f) << "whole lines";
        }
        Profiler::setEnabled(false);
        app.reset();
        // Each arrangement starts from a fresh demo, as the program does.
        Profiler::nextFrame();
        Profiler::nextFrame();
    }
    Profiler::setEnabled(wasProfiling);
}

TEST_F(AppGLTest, TheToolBarsConsoleButtonAndTheTildeKeyOpenTheConsole) {
    DemoApp& demo = start();
    demo.oneFrame();
    TConsole& console = *demo.console();
    ASSERT_FALSE(console.active());

    click(*demo.developerWindow()->toolButton(5));
    demo.oneFrame();
    demo.oneFrame();
    EXPECT_TRUE(console.active()) << "the button opens it";
    EXPECT_TRUE(static_cast<const GuiCheckBox*>(demo.developerWindow()->toolButton(5))->value());

    // ESC closes the console, not the program.
    window->fireEvent(key(TEventType::KEY_DOWN, TKey::ESCAPE));
    window->fireEvent(key(TEventType::KEY_UP, TKey::ESCAPE));
    demo.oneFrame();
    EXPECT_FALSE(console.active());
    EXPECT_FALSE(static_cast<const TApp&>(demo).endProgram());

    TEvent tilde;
    tilde.character.type = TEventType::CHAR_INPUT;
    tilde.character.unicode = uint16_t('~');
    window->fireEvent(tilde);
    demo.oneFrame();
    demo.oneFrame();
    EXPECT_TRUE(console.active()) << "its own key opens it";
}

TEST_F(AppGLTest, AClickOnARadioButtonChangesTheNextFramesView) {
    DemoApp& demo = start();
    demo.oneFrame();
    const std::shared_ptr<Image4> output = demo.frameImage();
    saveFrame(*output, "palvane-output");

    click(*demo.visualizeButton(MarloDoF::SHOW_REGION));
    demo.oneFrame();
    EXPECT_EQ(demo.visualizeMode(), MarloDoF::SHOW_REGION);
    EXPECT_TRUE(demo.visualizeButton(MarloDoF::SHOW_REGION)->selected());
    EXPECT_FALSE(demo.visualizeButton(MarloDoF::NONE)->selected());
    const std::shared_ptr<Image4> region = demo.frameImage();
    saveFrame(*region, "palvane-region");
    EXPECT_GT(meanDifference(*output, *region), 0.05f);

    // A program change shows on the buttons at once: they read the value they are bound to.
    demo.setVisualizeMode(MarloDoF::SHOW_INPUT);
    EXPECT_TRUE(demo.visualizeButton(MarloDoF::SHOW_INPUT)->selected());
    EXPECT_FALSE(demo.visualizeButton(MarloDoF::SHOW_REGION)->selected());
}

TEST_F(AppGLTest, TheFrameRoadBlursWhatIsOutOfFocusAndLeavesTheInputViewSharp) {
    DemoApp& demo = start();
    demo.oneFrame();
    const std::shared_ptr<Image4> blurred = demo.frameImage();

    demo.setVisualizeMode(MarloDoF::SHOW_INPUT);
    demo.oneFrame();
    const std::shared_ptr<Image4> sharp = demo.frameImage();
    saveFrame(*sharp, "palvane-input");

    // The atrium is drawn and lit: the frame is neither empty nor the clear colour everywhere.
    float brightest = 0.0f;
    for (int y = 0; y < int(sharp->height()); ++y) {
        for (int x = 0; x < int(sharp->width()); ++x) {
            brightest = std::max(brightest, sharp->get(x, y).rgb().average());
        }
    }
    EXPECT_GT(brightest, 0.2f);
    EXPECT_GT(meanDifference(*blurred, *sharp), 0.005f) << "the lens blurs the near column and the far end";

    // With the lens off, the output is the sharp image.
    demo.setVisualizeMode(MarloDoF::NONE);
    demo.activeCamera()->depthOfFieldSettings().setEnabled(false);
    demo.oneFrame();
    EXPECT_LT(meanDifference(*demo.frameImage(), *sharp), 0.002f);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

/** Mean luminance over the region (x0, y0)-(x1, y1) of the image, y down. */
float meanLuminance(const Image4& image, int x0, int y0, int x1, int y1) {
    double sum = 0.0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const Color4 c = image.get(x, y);
            sum += 0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b;
        }
    }
    return float(sum / double((x1 - x0) * (y1 - y0)));
}

/** The scene's forward pass alone, from the demo's active camera into a target of the frame's format. */
std::shared_ptr<Image4> forwardPassImage(DemoApp& demo, const LocalLightingEnvironment& environment, int width,
                                         int height) {
    const std::shared_ptr<Camera> camera = demo.activeCamera();
    const ImageFormat* format = demo.frameBuffer()->texture(GL_COLOR_ATTACHMENT0)->format();
    const auto target = Framebuffer::create(
        Texture::createEmpty("forward colour", width, height, format, Texture::DIM_2D, Texture::Settings::buffer()),
        Texture::createEmpty("forward depth", width, height, ImageFormat::DEPTH32F(), Texture::DIM_2D,
                             Texture::Settings::buffer()));
    Array<std::shared_ptr<Surface>> all;
    demo.scene()->onPose(all);
    Array<std::shared_ptr<Surface>> visible;
    Surface::cull(camera->frame(), camera->projection(), Rect2D::xywh(0, 0, float(width), float(height)), all,
                  visible);
    Surface::sortFrontToBack(visible, -camera->frame().lookVector());
    RenderDevice* rd = demo.renderDevice();
    rd->pushState(target);
    rd->setColorClearValue(Color4(0, 0, 0, 0));
    rd->clear();
    rd->setProjectionAndCameraMatrix(camera->projection(), camera->frame());
    Surface::render(rd, camera->frame(), camera->projection(), visible, all, environment);
    rd->popState();
    return target->colorTexture(0)->toImage4();
}

TEST_F(AppGLTest, TheFrameRoadKeepsTheLightOfTheScenesForwardPassDarkenedByItsAmbientOcclusion) {
    DemoApp& demo = start();
    // The unblurred input: what the G-buffer, ambient occlusion and forward passes made.
    demo.setVisualizeMode(MarloDoF::SHOW_INPUT);
    demo.oneFrame();
    const std::shared_ptr<Image4> road = demo.frameImage();
    saveFrame(*road, "palvane-road");

    // The scene's forward pass alone, from the same camera into a target of the same size and format,
    // without ambient occlusion and with the occlusion the frame computed.
    const int width = int(road->width());
    const int height = int(road->height());
    const auto forwardPass = [&](const LocalLightingEnvironment& environment) {
        return forwardPassImage(demo, environment, width, height);
    };
    ASSERT_NE(demo.m_ambientOcclusion, nullptr);
    const std::shared_ptr<Image4> unoccluded = forwardPass(demo.scene()->localLightingEnvironment());
    LocalLightingEnvironment withOcclusion = demo.scene()->localLightingEnvironment();
    withOcclusion.ambientOcclusion = demo.m_ambientOcclusion;
    const std::shared_ptr<Image4> occluded = forwardPass(withOcclusion);
    saveFrame(*unoccluded, "palvane-forward");
    saveFrame(*occluded, "palvane-forwardOccluded");

    // The shaded north arcade on the right is lit by the fills and the sky, the sunlit floor by the
    // sun; the occlusion darkens the creases, and the road shows it.
    const struct {
        const char* name;
        int x0, y0, x1, y1;
    } regions[] = {{"north arcade", width * 80 / 100, height / 10, width * 98 / 100, height * 6 / 10},
                   {"near floor", width * 30 / 100, height * 80 / 100, width * 70 / 100, height * 98 / 100},
                   {"whole frame", 0, 0, width, height}};
    for (const auto& r : regions) {
        const float expected = meanLuminance(*occluded, r.x0, r.y0, r.x1, r.y1);
        const float got = meanLuminance(*road, r.x0, r.y0, r.x1, r.y1);
        ASSERT_GT(expected, 0.02f) << r.name << " is lit by the scene";
        EXPECT_NEAR(got, expected, 0.005f * expected) << r.name;
    }
    const float darkening = meanDifference(*unoccluded, *occluded);
    ASSERT_GT(darkening, 0.002f) << "the occlusion shows in the frame";
    EXPECT_LT(meanDifference(*road, *occluded), 0.1f * darkening) << "the road is the occluded forward pass";
}

// The occlusion the forward pass reads is the one of the view it draws: after the camera turns, the
// frame's light is darkened by this frame's occlusion, not by the last frame's.
TEST_F(AppGLTest, AfterTheCameraMovesTheForwardPassReadsThisFramesOcclusion) {
    DemoApp& demo = start();
    demo.setVisualizeMode(MarloDoF::SHOW_INPUT);
    const std::shared_ptr<Camera> camera = demo.activeCamera();
    camera->motionBlurSettings().setEnabled(false);
    demo.oneFrame();
    CoordinateFrame turned = demo.cameraManipulator()->frame();
    turned.translation += turned.rotation.column(0) * 1.5f + turned.rotation.column(1) * 0.4f;
    turned.rotation = turned.rotation * Matrix3::fromAxisAngle(Vector3::unitY(), 0.3f);
    demo.cameraManipulator()->setFrame(turned);
    demo.oneFrame();
    ASSERT_LT((camera->frame().translation - turned.translation).length(), 1e-4f);
    const std::shared_ptr<Image4> road = demo.frameImage();
    saveFrame(*road, "palvane-roadAfterTurn");

    const int width = int(road->width());
    const int height = int(road->height());
    const auto forwardPass = [&](const LocalLightingEnvironment& environment) {
        return forwardPassImage(demo, environment, width, height);
    };
    const std::shared_ptr<Image4> unoccluded = forwardPass(demo.scene()->localLightingEnvironment());
    LocalLightingEnvironment withOcclusion = demo.scene()->localLightingEnvironment();
    withOcclusion.ambientOcclusion = demo.m_ambientOcclusion;
    const std::shared_ptr<Image4> occluded = forwardPass(withOcclusion);
    const float darkening = meanDifference(*unoccluded, *occluded);
    ASSERT_GT(darkening, 0.002f) << "the occlusion shows in the turned view";
    EXPECT_LT(meanDifference(*road, *occluded), 0.1f * darkening)
        << "the road is the forward pass occluded for the view it draws";
}

/** Mean absolute difference of neighbouring pixels, across columns (dx = 1) or rows (dy = 1). */
float meanGradient(const Image4& image, int dx, int dy) {
    double sum = 0.0;
    for (int y = 0; y + dy < int(image.height()); ++y) {
        for (int x = 0; x + dx < int(image.width()); ++x) {
            const Color4 d = image.get(x + dx, y + dy) - image.get(x, y);
            sum += std::fabs(d.r) + std::fabs(d.g) + std::fabs(d.b);
        }
    }
    return float(sum / double(image.width() * image.height()));
}

// With motion blur on, a camera stepping sideways smears the frame along its motion; a camera
// standing still leaves it as sharp as with the blur off, since the G-buffer's velocities are zero.
TEST_F(AppGLTest, MotionBlurSmearsTheFrameOnlyWhenTheCameraMoves) {
    DemoApp& demo = start();
    demo.setVisualizeMode(MarloDoF::SHOW_INPUT);
    const std::shared_ptr<Camera> camera = demo.debugCamera();
    const CoordinateFrame rest = camera->frame();
    CoordinateFrame aside = rest;
    aside.translation += rest.rotation.column(0) * 0.25f;
    // Two frames: the first places the camera, the second draws it arriving at rest from there.
    const auto frameArrivingFrom = [&](const CoordinateFrame& from, bool blur) {
        camera->motionBlurSettings().setEnabled(blur);
        demo.cameraManipulator()->setFrame(from);
        demo.oneFrame();
        demo.cameraManipulator()->setFrame(rest);
        demo.oneFrame();
        EXPECT_EQ(camera->frame().translation, rest.translation);
        return demo.frameImage();
    };
    const std::shared_ptr<Image4> moved = frameArrivingFrom(aside, false);
    const std::shared_ptr<Image4> stillBlurred = frameArrivingFrom(rest, true);
    const std::shared_ptr<Image4> movedBlurred = frameArrivingFrom(aside, true);
    saveFrame(*movedBlurred, "palvane-motionBlur");

    // Without blur the motion does not show: all three stand at rest.
    EXPECT_LT(meanDifference(*stillBlurred, *moved), 0.001f) << "nothing moved, nothing smears";
    EXPECT_GT(meanDifference(*movedBlurred, *moved), 0.005f) << "the motion smears the frame";
    // Across the motion the edges keep more of their contrast than along it.
    const float alongKept = meanGradient(*movedBlurred, 1, 0) / meanGradient(*moved, 1, 0);
    const float acrossKept = meanGradient(*movedBlurred, 0, 1) / meanGradient(*moved, 0, 1);
    EXPECT_LT(alongKept, 0.8f * acrossKept) << alongKept << " of the horizontal contrast, " << acrossKept
                                            << " of the vertical";
}

// The forward pass blends translucent surfaces in the order of the list it is given: the road must
// hand them over farthest first, whatever order they were posed in.
TEST_F(AppGLTest, TranslucentSurfacesAreDrawnFarthestFirst) {
    DemoApp& demo = start();
    std::vector<TarrowTest::SurfaceCall> log;
    const CoordinateFrame view = demo.debugCamera()->frame();
    const auto pane = [&](const char* name, float distance) {
        auto surface = TarrowTest::SpySurface::create(log, name, view.translation + view.lookVector() * distance, 0.1f);
        surface->transmission = true;
        return surface;
    };
    demo.extraSurfaces = {pane("near", 1.5f), pane("far", 4.0f), pane("middle", 2.5f)};
    demo.oneFrame();
    std::vector<std::string> drawn;
    for (const TarrowTest::SurfaceCall& call : log) {
        // The shadow maps draw them too, depth only and as one group.
        if (call.operation == "renderHomogeneous" && call.colorWrite) {
            drawn.insert(drawn.end(), call.group.begin(), call.group.end());
        }
    }
    EXPECT_EQ(drawn, (std::vector<std::string>{"far", "middle", "near"}));
}

// The frame road swaps once, before its film pass: the swap presents the picture the previous frame
// left in the back buffer, the GUI drawn over it included.
TEST_F(AppGLTest, EachSwapPresentsThePreviousFramesPictureWithItsGui) {
    DemoApp& demo = start();
    demo.oneFrame();
    const std::vector<Color4uint8> first = demo.backBufferCorner();
    demo.oneFrame();
    ASSERT_EQ(demo.presented.size(), 2u) << "one swap a frame";
    EXPECT_TRUE(demo.presented[1] == first);

    // The corner lies under the panel: without the panel the picture there is another.
    demo.debugWindow()->setVisible(false);
    demo.oneFrame();
    const std::vector<Color4uint8> withoutPanel = demo.backBufferCorner();
    demo.oneFrame();
    ASSERT_EQ(demo.presented.size(), 4u);
    EXPECT_TRUE(demo.presented[3] == withoutPanel);
    int differing = 0;
    for (size_t i = 0; i < first.size(); ++i) {
        differing += first[i] == withoutPanel[i] ? 0 : 1;
    }
    EXPECT_GT(differing, int(first.size()) / 2) << "the panel was in the presented picture";
}

// The road draws what the active camera sees, which need not be the debug camera: the cube-map key
// draws each face through it with a camera of its own turned to that face, and the six faces show
// six different views.
TEST_F(AppGLTest, EachCubeMapFaceDrawnThroughTheRoadLooksItsOwnWay) {
    DemoApp& demo = start();
    demo.oneFrame();
    Array<std::shared_ptr<Texture>> faces;
    demo.renderCubeMap(demo.renderDevice(), faces, demo.debugCamera(), 32);
    ASSERT_EQ(faces.size(), 6);
    std::vector<std::shared_ptr<Image4>> images;
    for (const std::shared_ptr<Texture>& face : faces) {
        images.push_back(face->toImage4());
    }
    for (size_t i = 0; i < images.size(); ++i) {
        for (size_t j = i + 1; j < images.size(); ++j) {
            EXPECT_GT(meanDifference(*images[i], *images[j]), 0.01f) << "faces " << i << " and " << j;
        }
    }
}

/** Where the two images differ by more than a faint change: the count of such pixels and their centre. */
int changedPixels(const Image4& a, const Image4& b, Vector2& centre) {
    Vector2 sum(0.0f, 0.0f);
    int changed = 0;
    for (int y = 0; y < int(a.height()); ++y) {
        for (int x = 0; x < int(a.width()); ++x) {
            const Color3 d = a.get(x, y).rgb() - b.get(x, y).rgb();
            if (std::fabs(d.r) + std::fabs(d.g) + std::fabs(d.b) > 0.3f) {
                sum += Vector2(float(x) + 0.5f, float(y) + 0.5f);
                ++changed;
            }
        }
    }
    centre = changed > 0 ? sum / float(changed) : Vector2(-1.0f, -1.0f);
    return changed;
}

// Debug shapes are drawn with the view of the camera the road draws for: a small box ahead of the
// active camera, right of and above the centre, covers the pixels its projection gives; a box behind
// the camera shows in the middle of the cube-map face that looks back, drawn through the same road.
TEST_F(AppGLTest, ADebugShapeStandsWhereTheCameraDrawingTheFrameSeesIt) {
    DemoApp& demo = start();
    demo.setVisualizeMode(MarloDoF::SHOW_INPUT);
    demo.oneFrame();
    const std::shared_ptr<Image4> without = demo.frameImage();
    const std::shared_ptr<Camera> camera = demo.activeCamera();
    // The face whose view looks most nearly backward.
    int back = 0;
    for (int i = 1; i < 6; ++i) {
        if (Texture::cubeFaceRotation(i).column(2).dot(camera->frame().lookVector()) >
            Texture::cubeFaceRotation(back).column(2).dot(camera->frame().lookVector())) {
            back = i;
        }
    }
    const auto backFace = [&]() {
        Array<std::shared_ptr<Texture>> faces;
        demo.renderCubeMap(demo.renderDevice(), faces, camera, 64);
        return faces[back]->toImage4();
    };
    const std::shared_ptr<Image4> backWithout = backFace();

    const Vector3 ahead(0.3f, 0.15f, -1.5f);
    const Vector3 half(0.04f, 0.04f, 0.04f);
    const Vector3 centre = camera->frame().pointToWorldSpace(ahead);
    debugDraw(BoxShape::create(Box(centre - half, centre + half)), 10.0f, Color4(1, 0, 1, 1), Color4(1, 0, 1, 1));
    const Vector3 behind = camera->frame().translation - Texture::cubeFaceRotation(back).column(2) * 0.6f;
    debugDraw(BoxShape::create(Box(behind - half * 2.0f, behind + half * 2.0f)), 10.0f, Color4(1, 0, 1, 1),
              Color4(1, 0, 1, 1));
    demo.oneFrame();
    const std::shared_ptr<Image4> with = demo.frameImage();
    saveFrame(*with, "palvane-debugShape");

    const int w = int(with->width());
    const int h = int(with->height());
    const float pixelsPerMeter =
        std::fabs(camera->projection().pixelsPerMeterAtUnitDepth(Rect2D::xywh(0.0f, 0.0f, float(w), float(h))));
    const Vector2 expected(float(w) / 2.0f + pixelsPerMeter * ahead.x / -ahead.z,
                           float(h) / 2.0f - pixelsPerMeter * ahead.y / -ahead.z);
    Vector2 found;
    ASSERT_GT(changedPixels(*with, *without, found), 50) << "the box ahead is drawn";
    EXPECT_LT((found - expected).length(), 4.0f) << "box centred at (" << found.x << ", " << found.y
                                                 << "), projected at (" << expected.x << ", " << expected.y << ")";

    const std::shared_ptr<Image4> backWith = backFace();
    saveFrame(*backWith, "palvane-debugShapeBehind");
    ASSERT_GT(changedPixels(*backWith, *backWithout, found), 20) << "the box behind shows in face " << back;
    EXPECT_LT((found - Vector2(32.0f, 32.0f)).length(), 3.0f) << "at (" << found.x << ", " << found.y << ")";
}

TEST_F(AppGLTest, ShadingStaysInsideTheColourGuardBand) {
    // The band along each side that has one keeps the clear colour; the scene is shaded inside it.
    for (const Vector2int16 band : {Vector2int16(16, 0), Vector2int16(0, 8), Vector2int16(0, 1)}) {
        SCOPED_TRACE(std::to_string(band.x) + " x " + std::to_string(band.y));
        settings.colorGuardBandThickness = band;
        settings.depthGuardBandThickness = band;
        DemoApp& demo = start();
        demo.setVisualizeMode(MarloDoF::SHOW_INPUT);
        demo.renderDevice()->setColorClearValue(Color4(0.25f, 0.5f, 0.75f, 1.0f));
        demo.oneFrame();
        const std::shared_ptr<Image4> frame = demo.frameImage();
        ASSERT_EQ(int(frame->width()), 1280 + 2 * band.x);
        const auto isClear = [](const Color4& c) {
            return std::fabs(c.r - 0.25f) < 1e-3f && std::fabs(c.g - 0.5f) < 1e-3f && std::fabs(c.b - 0.75f) < 1e-3f;
        };
        int banded = 0;
        int shadedInside = 0;
        for (int y = 0; y < int(frame->height()); ++y) {
            for (int x = 0; x < int(frame->width()); ++x) {
                const bool inBand = x < band.x || x >= int(frame->width()) - band.x || y < band.y ||
                                    y >= int(frame->height()) - band.y;
                if (inBand) {
                    ++banded;
                    ASSERT_TRUE(isClear(frame->get(x, y))) << "(" << x << ", " << y << ") in the band";
                } else {
                    shadedInside += isClear(frame->get(x, y)) ? 0 : 1;
                }
            }
        }
        EXPECT_GT(banded, 0);
        EXPECT_GT(shadedInside, int(frame->width() * frame->height()) / 2);
        app.reset();
    }
}

TEST_F(AppGLTest, WithoutASceneTheFrameRoadLeavesTheFrameBufferAlone) {
    DemoApp& demo = start();
    demo.m_scene.reset();
    const std::shared_ptr<Texture> color = demo.frameBuffer()->texture(GL_COLOR_ATTACHMENT0);
    demo.renderDevice()->pushState(demo.frameBuffer());
    demo.renderDevice()->setColorClearValue(Color4(0.25f, 0.5f, 0.75f, 1.0f));
    demo.renderDevice()->clear(true, false, false);
    demo.renderDevice()->popState();

    demo.oneFrame();
    EXPECT_EQ(demo.frames, 1);
    const Color4 corner = color->readTexel(1, 1, demo.renderDevice());
    EXPECT_NEAR(corner.r, 0.25f, 1e-3f);
    EXPECT_NEAR(corner.g, 0.5f, 1e-3f);
    EXPECT_NEAR(corner.b, 0.75f, 1e-3f);
}

/** The file names of the source tree, without their folders. */
std::set<std::string> sourceFileNames() {
    std::set<std::string> names;
    for (const char* folder : {"Tarrow.lib", "GLTarrow.lib", "source"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::path(TARROW_SOURCE_DIR) / folder)) {
            if (entry.is_regular_file()) {
                names.insert(entry.path().filename().string());
            }
        }
    }
    return names;
}

/** The text of the header named after the class; empty when the tree has none. */
std::string classHeader(const std::string& className) {
    for (const char* folder : {"Tarrow.lib", "GLTarrow.lib", "source"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::path(TARROW_SOURCE_DIR) / folder)) {
            if (entry.is_regular_file() && entry.path().filename() == className + ".h") {
                std::ifstream in(entry.path());
                return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
        }
    }
    return std::string();
}

/**
 Why a GPU resource's name of the form "Class::member" (perhaps followed by "->texture(0)" or a
 counter) does not name a member of a class of the source; empty when it does.
*/
std::string wrongMemberName(const std::string& name) {
    static const std::regex form("([A-Za-z_][A-Za-z0-9_]*)::([A-Za-z_][A-Za-z0-9_]*)(.*)");
    std::smatch parts;
    if (!std::regex_match(name, parts, form)) {
        return "not of the form Class::member";
    }
    const std::string header = classHeader(parts[1]);
    if (header.empty()) {
        return "no class " + parts[1].str();
    }
    std::string member = parts[2];
    if (!std::islower(static_cast<unsigned char>(member[0]))) {
        return member + " is no member's name";
    }
    // A counter after the member's name ("cszBuffer3") tells the textures of one member apart.
    if (parts[3].str().empty()) {
        member.erase(member.find_last_not_of("0123456789") + 1);
    }
    if (!std::regex_search(header, std::regex("\\b" + member + "\\s*(;|=|\\{|\\[)"))) {
        return parts[1].str() + " declares no " + member;
    }
    return std::string();
}

// What the tools show a user names the engine's own sources: each row of the profiler a file of the
// tree, each texture named after a class and member that class's header declares.
TEST_F(AppGLTest, TheProfilerAndTheTextureListNameRealFilesAndMembers) {
    EXPECT_EQ(wrongMemberName("TApp::m_frameBuffer->texture(0)"), "");
    for (const char* wrong : {"MarloDof::m_tempBlurBuffer", "MotionBlur::src", "TApp::Framebuffer::texture(0)",
                              "Film::m_postGamma"}) {
        EXPECT_NE(wrongMemberName(wrong), "") << wrong << " passes the check";
    }

    DemoApp& demo = start();
    Profiler::setEnabled(true);
    // The second frame's start makes the first one the profiler's previous frame.
    demo.oneFrame();
    demo.oneFrame();
    Profiler::setEnabled(false);

    const std::set<std::string> files = sourceFileNames();
    bool surfacePasses = false;
    Array<const Array<Profiler::Event>*> threads;
    Profiler::getEvents(threads);
    for (const Array<Profiler::Event>* events : threads) {
        for (const Profiler::Event& event : *events) {
            const std::string file = FilePath::baseExt(event.file);
            EXPECT_EQ(files.count(file), 1u) << event.name << " is shown at " << file << "(" << event.line << ")";
            surfacePasses = surfacePasses || file == "UniversalSurface_passes.cpp";
        }
    }
    EXPECT_TRUE(surfacePasses) << "the surfaces' passes are profiled";
    Profiler::nextFrame();
    Profiler::nextFrame();

    Array<std::weak_ptr<Texture>> textures;
    Texture::allTextures(textures);
    std::set<std::string> memberNames;
    for (const std::weak_ptr<Texture>& entry : textures) {
        const std::shared_ptr<Texture> texture = entry.lock();
        if (texture != nullptr && texture->name().find("::") != std::string::npos) {
            memberNames.insert(texture->name());
        }
    }
    EXPECT_EQ(memberNames.count("MarloDoF::m_tempBlurBuffer"), 1u) << "the demo's own effect has run";
    for (const std::string& name : memberNames) {
        EXPECT_EQ(wrongMemberName(name), "") << name;
    }
}

TEST_F(AppGLTest, EscapeEndsTheRunWithExitCodeZero) {
    app = std::make_unique<DemoApp>(settings, window);
    app->eachFrame = [this](DemoApp& demo) {
        if (demo.frames == 2) {
            window->fireEvent(key(TEventType::KEY_DOWN, TKey::ESCAPE));
        }
    };
    EXPECT_EQ(app->run(), 0);
    // ESC fired during frame 3 is read by frame 4, which is still drawn.
    EXPECT_EQ(app->frames, 4);
}

TEST_F(AppGLTest, EndProgramEndsTheLoopAndKeepsTheExitCode) {
    DemoApp& demo = start();
    const TApp& base = demo;
    ASSERT_FALSE(base.endProgram());
    demo.m_exitCode = 3;
    demo.endProgram();
    EXPECT_TRUE(base.endProgram());
    EXPECT_EQ(demo.exitCode(), 3);
}

} // namespace
} // namespace Tarrow
