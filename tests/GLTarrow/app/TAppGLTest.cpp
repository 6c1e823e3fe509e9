// The application framework on the test window: construction, the loop's event routing and exit
// paths, the main framebuffer's resize, cube-map renders, debug shapes and a whole run.
#include <GLTarrow/app/TApp.h>

#include <AppOnWindowTest.h>
#include <InputEvents.h>
#include "../window/FakeWindow.h"
#include <ScopedEnvironment.h>
#include <TemporaryDirectory.h>
#include <TestClock.h>
#include <TestFrames.h>

#include <GLTarrow/draw/BoxShape.h>
#include <GLTarrow/draw/TConsole.h>
#include <GLTarrow/draw/TFont.h>
#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/PrimitiveType.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gui/GuiButton.h>
#include <GLTarrow/gui/GuiCheckBox.h>
#include <GLTarrow/gui/GuiDropDownList.h>
#include <GLTarrow/gui/GuiRadioButton.h>
#include <GLTarrow/gui/GuiTabPane.h>
#include <GLTarrow/gui/GuiWindow.h>
#include <GLTarrow/platform/GLFWWindow.h>
#include <GLTarrow/scene/Camera.h>
#include <GLTarrow/scene/Scene.h>
#include <GLTarrow/scene/VisibleEntity.h>
#include <GLTarrow/tools/CameraControlWindow.h>
#include <GLTarrow/tools/DeveloperWindow.h>
#include <GLTarrow/tools/FirstPersonManipulator.h>
#include <GLTarrow/tools/ProfilerWindow.h>
#include <GLTarrow/tools/SceneEditorWindow.h>
#include <GLTarrow/tools/UprightSplineManipulator.h>
#include <GLTarrow/tools/VideoRecordDialog.h>
#include <GLTarrow/tools/VisualizeCameraSurface.h>
#include <GLTarrow/widget/UserInput.h>
#include <GLTarrow/widget/Widget.h>
#include <GLTarrow/widget/WidgetManager.h>
#include <GLTarrow/window/TKey.h>
#include <Tarrow/core/Any.h>
#include <Tarrow/core/FilePath.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/core/System.h>
#include <Tarrow/image/Image.h>
#include <Tarrow/image/ImageFormat.h>
#include <Tarrow/math/Color4uint8.h>
#include <Tarrow/math/Vector2int32.h>
#include <Tarrow/platform/debugOutput.h>

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace Tarrow {
namespace {

/** Counts frames, never sleeps, and lets a test act at the start of each drawn frame. */
class ProbeApp : public TApp {
public:
    using TApp::TApp;

    int frames = 0;
    int cleanups = 0;
    bool exitInInit = false;
    std::function<void(ProbeApp&)> eachFrame;

    void onInit() override {
        TApp::onInit();
        if (exitInInit) {
            setExitCode(7);
        }
    }
    void onWait(double seconds) override {
        lastWait = seconds;
        if (waitsForReal) {
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        }
        waitEnds.push_back(System::time());
    }
    void onPose(Array<std::shared_ptr<Surface>>& posed3D, Array<std::shared_ptr<Surface2D>>& posed2D) override {
        TApp::onPose(posed3D, posed2D);
        if (poseEndsAtTheLastWait) {
            // The wait then asks for the whole frame target, however long this frame took to
            // simulate and draw (an emulated processor takes a good part of a second).
            m_lastWaitTime = System::time();
            m_lastFrameOverWait = 0.0;
        }
    }
    bool onEvent(const TEvent& event) override {
        if (eventTrace != nullptr) {
            eventTrace->push_back("app");
        }
        return TApp::onEvent(event) || (event.type == TEventType::KEY_DOWN && event.key.sym == consumedKey);
    }

    double lastWait = -1.0;
    bool poseEndsAtTheLastWait = false;
    bool waitsForReal = false;
    std::vector<double> waitEnds;
    /** When set, onEvent notes each event it is offered and consumes this key's presses. */
    std::vector<std::string>* eventTrace = nullptr;
    int32_t consumedKey = 0;
    void onCleanup() override { ++cleanups; }
    /** The rotation of the camera each 3-D pass drew from, and where the device's camera stood. */
    std::vector<Matrix3> viewRotations;
    std::vector<Vector3> viewPositions;
    /** The colour target each 3-D pass drew into, with the guard bands the settings held meanwhile. */
    struct Target {
        int width;
        int height;
        Vector2int16 depthBand;
        Vector2int16 colorBand;
    };
    std::vector<Target> targets;
    void onGraphics3D(RenderDevice* rd, Array<std::shared_ptr<Surface>>& posed3D) override {
        ++frames;
        viewRotations.push_back(activeCamera()->frame().rotation);
        viewPositions.push_back(rd->cameraToWorldMatrix().translation);
        const std::shared_ptr<Texture> color = frameBuffer()->texture(GL_COLOR_ATTACHMENT0);
        targets.push_back({color ? color->width() : -1, color ? color->height() : -1,
                           m_settings.depthGuardBandThickness, m_settings.colorGuardBandThickness});
        TApp::onGraphics3D(rd, posed3D);
    }
    void onAfterSimulation(double, double, double) override {
        if (eachFrame) {
            eachFrame(*this);
        }
    }

    using TApp::addDroppedModel;
    using TApp::m_debugController;
    using TApp::m_debugLabels;
    using TApp::m_debugText;
    using TApp::m_debugTextColor;
    using TApp::m_debugTextOutlineColor;
    using TApp::m_escapeKeyAction;
    using TApp::m_overlayFont;
    using TApp::m_settings;
    using TApp::m_showDebugText;
    using TApp::m_showRenderingStats;
    using TApp::m_simTime;
    using TApp::m_simulationStepsPerFrame;
};

/** Consumes every key and button event. */
class Swallower : public Widget {
public:
    bool onEvent(const TEvent& event) override {
        return event.type == TEventType::KEY_DOWN || event.type == TEventType::KEY_UP;
    }
};

/** Notes every event it is offered in a shared trace, and consumes the presses of one key. */
class Recorder : public Widget {
public:
    Recorder(std::vector<std::string>& trace, int32_t consumedKey) : m_trace(trace), m_consumedKey(consumedKey) {}
    bool onEvent(const TEvent& event) override {
        m_trace.push_back("widget");
        return event.type == TEventType::KEY_DOWN && event.key.sym == m_consumedKey;
    }

private:
    std::vector<std::string>& m_trace;
    int32_t m_consumedKey;
};

/** Notes its name in a shared trace for every key press, mouse motion and button press, and takes them while it takes. */
class Taker : public Widget {
public:
    Taker(std::string name, std::vector<std::string>& trace) : m_name(std::move(name)), m_trace(trace) {}
    bool onEvent(const TEvent& event) override {
        if (event.type != TEventType::KEY_DOWN && event.type != TEventType::MOUSE_MOTION &&
            event.type != TEventType::MOUSE_BUTTON_DOWN) {
            return false;
        }
        m_trace.push_back(m_name);
        return takes;
    }
    bool takes = true;

private:
    std::string m_name;
    std::vector<std::string>& m_trace;
};

/** Consumes every mouse-button event. */
class ButtonSwallower : public Widget {
public:
    bool onEvent(const TEvent& event) override {
        return event.type == TEventType::MOUSE_BUTTON_DOWN || event.type == TEventType::MOUSE_BUTTON_UP;
    }
};

/**
 A window whose focus and dropped files the test sets; the OpenGL work of an application on it goes
 to the test window's context, which is current.
*/
class ScriptedWindow : public TarrowTest::FakeWindow {
public:
    ScriptedWindow() : FakeWindow(64, 64) {}
    void setSize(int width, int height) {
        m_settings.width = width;
        m_settings.height = height;
    }
    void getDroppedFilenames(Array<String>& files) override {
        files.clear();
        for (const String& name : dropped) {
            files.append(name);
        }
    }
    std::vector<String> dropped;
};

TEvent keyEvent(TEventType type, int32_t key) {
    TEvent event;
    event.key.type = type;
    event.key.state = type == TEventType::KEY_DOWN ? 1 : 0;
    event.key.sym = key;
    return event;
}

class TAppGLTest : public TarrowTest::AppOnWindowTest {
protected:
    std::unique_ptr<ProbeApp> makeApp() { return std::make_unique<ProbeApp>(settings, window); }

    /** An application on the scripted window; the current window is put back when the test ends. */
    template <class App = ProbeApp>
    std::unique_ptr<App> makeScriptedApp() {
        m_previousWindow = OSWindow::current();
        m_restoreWindow = true;
        return std::make_unique<App>(settings, &scripted);
    }

    void TearDown() override {
        if (m_restoreWindow) {
            OSWindow::setCurrent(m_previousWindow);
        }
        AppOnWindowTest::TearDown();
    }

    ScriptedWindow scripted;

private:
    OSWindow* m_previousWindow = nullptr;
    bool m_restoreWindow = false;
};

TEST_F(TAppGLTest, ConstructionLeavesTheDocumentedStartState) {
    settings.screenshotDirectory = "../journal";
    const auto app = makeApp();
    EXPECT_EQ(TApp::current(), app.get());
    EXPECT_EQ(app->dataDir(), TARROW_DATA_FILES_DIR "/");
    EXPECT_EQ(app->settings().screenshotDirectory, "../journal/");
    EXPECT_EQ(app->activeCamera()->name(), "(Debug Camera)");
    EXPECT_FALSE(app->console()->active());
    // The closed console sits on top of the widgets, first to see each event.
    const WidgetManager& widgets = *app->widgetManager();
    ASSERT_GT(widgets.size(), 0);
    EXPECT_EQ(widgets[widgets.size() - 1], app->console());
    EXPECT_FALSE(app->debugWindow()->visible());
    EXPECT_EQ(app->renderDevice()->window(), window);
    // The debug camera and its manipulator start 4 units up +Z, looking at the origin, +Y up.
    const CoordinateFrame eye = app->debugCamera()->frame();
    EXPECT_LT((eye.translation - Vector3(0, 0, 4)).length(), 1e-5f) << eye.translation.x << ", " << eye.translation.y << ", " << eye.translation.z;
    EXPECT_LT((eye.lookVector() - Vector3(0, 0, -1)).length(), 1e-5f);
    EXPECT_LT((eye.upVector() - Vector3(0, 1, 0)).length(), 1e-5f);
    ASSERT_NE(app->cameraManipulator(), nullptr);
    EXPECT_LT((app->cameraManipulator()->frame().translation - Vector3(0, 0, 4)).length(), 1e-5f);
    EXPECT_LT((app->cameraManipulator()->frame().lookVector() - Vector3(0, 0, -1)).length(), 1e-5f);

    // The colour texture covers the window; the G-buffer's depth is the framebuffer's depth.
    ASSERT_NE(app->frameBuffer(), nullptr);
    const std::shared_ptr<Texture>& color = app->frameBuffer()->texture(GL_COLOR_ATTACHMENT0);
    ASSERT_NE(color, nullptr);
    EXPECT_EQ(color->width(), window->width());
    EXPECT_EQ(color->height(), window->height());
    EXPECT_EQ(app->frameBuffer()->texture(GL_DEPTH_ATTACHMENT), app->gbuffer()->texture(GBuffer::DEPTH));
    EXPECT_NE(app->gbuffer()->texture(GBuffer::DEPTH), nullptr);

    const std::string text = log.contents();
    EXPECT_NE(text.find("Entering TApp::TApp()"), std::string::npos);
    EXPECT_NE(text.find("System::setAppDataDir(\"" TARROW_DATA_FILES_DIR "/\")"), std::string::npos);
    EXPECT_NE(text.find("Done TApp::TApp()"), std::string::npos);
    // The system's description is one closed table: its braces balance before the constructor ends.
    const size_t systemBegin = text.find("System = {");
    const size_t constructed = text.find("Done TApp::TApp()");
    ASSERT_NE(systemBegin, std::string::npos);
    ASSERT_GT(constructed, systemBegin);
    const std::string system = text.substr(systemBegin, constructed - systemBegin);
    EXPECT_EQ(std::count(system.begin(), system.end(), '{'), std::count(system.begin(), system.end(), '}')) << system;
}

TEST_F(TAppGLTest, TheDeviceClearsToTheApplicationsSkyBlue) {
    const auto app = makeApp();
    EXPECT_EQ(app->renderDevice()->renderState().colorClearValue, Color4(0.1f, 0.5f, 1.0f, 1.0f));
}

// A data folder whose skin cannot be read makes the constructor throw. Nothing of the dead object
// may stay reachable: not as the current application (debugDraw would write into freed memory),
// not as the device of the caller's window, which must take a new application afterwards.
TEST_F(TAppGLTest, AFailedConstructionLeavesNoCurrentApplicationAndAFreeWindow) {
    TarrowTest::TemporaryDirectory dataDir;
    for (const auto& entry : std::filesystem::directory_iterator(TARROW_DATA_FILES_DIR)) {
        if (entry.path().filename() != "gui") {
            std::filesystem::create_symlink(entry.path(), std::filesystem::path(dataDir / entry.path().filename().string()));
        }
    }
    dataDir.write("gui/osx-10.7.gtm", "this is no skin");
    settings.dataDir = dataDir.path() + "/";
    ASSERT_EQ(TApp::current(), nullptr);
    ASSERT_EQ(window->renderDevice(), nullptr);

    EXPECT_ANY_THROW(makeApp());
    EXPECT_EQ(TApp::current(), nullptr);
    EXPECT_EQ(window->renderDevice(), nullptr) << "the device set up on the window is gone with it";
    EXPECT_EQ(RenderDevice::current(), nullptr);
    EXPECT_EQ(debugDraw(BoxShape::create(Box(Vector3(0, 0, 0), Vector3(1, 1, 1)))), 0);

    settings.dataDir = TARROW_DATA_FILES_DIR "/";
    const auto app = makeApp();
    EXPECT_EQ(TApp::current(), app.get());
    EXPECT_EQ(window->renderDevice(), app->renderDevice());
    app->beginRun();
    app->oneFrame();
    EXPECT_EQ(app->frames, 1);
}

TEST_F(TAppGLTest, ScreenshotDirectoryGainsOnlyAMissingSlash) {
    const struct {
        const char* given;
        const char* expected;
    } cases[] = {{"", ""}, {"shots", "shots/"}, {"shots/", "shots/"}, {"shots\\", "shots\\"}};
    for (const auto& c : cases) {
        settings.screenshotDirectory = c.given;
        EXPECT_EQ(makeApp()->settings().screenshotDirectory, c.expected) << "given \"" << c.given << "\"";
    }
}

TEST_F(TAppGLTest, AutoDataDirIsTheProgramsDirectoryAndOtherSpellingsAreLiteral) {
    // The fonts and skin are then found through the shared data folder.
    TarrowTest::ScopedEnvironment environment;
    environment.set("TARROW10DATA", TARROW_DATA_FILES_DIR "/");
    settings.dataDir = "<AUTO>";
    EXPECT_EQ(makeApp()->dataDir(), FilePath::parent(System::currentProgramFilename()));
    settings.dataDir = "<auto>";
    EXPECT_EQ(makeApp()->dataDir(), "<auto>");
    settings.dataDir = TARROW_DATA_FILES_DIR "/";
}

TEST_F(TAppGLTest, FilmDisabledKeepsTheGBufferAndIgnoresTheCubeMapKey) {
    settings.film.enabled = false;
    const auto app = makeApp();
    EXPECT_EQ(app->frameBuffer(), nullptr);
    EXPECT_EQ(app->film(), nullptr);
    ASSERT_NE(app->gbuffer(), nullptr);
    EXPECT_NE(app->gbuffer()->texture(GBuffer::DEPTH), nullptr);
    EXPECT_TRUE(app->onEvent(keyEvent(TEventType::KEY_DOWN, TKey::F8)));
    app->resize(100, 100);
    EXPECT_EQ(app->frameBuffer(), nullptr);
}

TEST_F(TAppGLTest, TheCubeMapKeyWritesTheSixFacesBesideTheScreenshots) {
    const TarrowTest::TemporaryDirectory folder;
    // The folder is made when missing, as for screenshots; nothing lands in the working directory.
    settings.screenshotDirectory = folder / "shots";
    {
        const TarrowTest::ScopedProcessState restored;
        std::filesystem::current_path(folder.path());
        const auto app = makeApp();
        app->beginRun();
        EXPECT_TRUE(app->onEvent(keyEvent(TEventType::KEY_DOWN, TKey::F8)));
    }
    for (const char* face : {"PX", "NX", "PY", "NY", "PZ", "NZ"}) {
        const std::string name = std::string("cube-") + face + ".png";
        EXPECT_TRUE(std::filesystem::is_regular_file(folder / ("shots/" + name))) << name;
        EXPECT_FALSE(std::filesystem::exists(folder / name)) << name;
    }
}

TEST_F(TAppGLTest, ConsumedReleasesReachUserInputButConsumedPressesDoNot) {
    const auto app = makeApp();
    app->beginRun();
    const std::shared_ptr<Swallower> swallower = std::make_shared<Swallower>();
    app->addWidget(swallower, true);

    window->fireEvent(keyEvent(TEventType::KEY_DOWN, 'a'));
    app->processTEventQueue();
    EXPECT_FALSE(app->userInput()->keyDown('a')) << "a consumed press is not seen";

    app->removeWidget(swallower);
    app->oneFrame();
    window->fireEvent(keyEvent(TEventType::KEY_DOWN, 'a'));
    app->processTEventQueue();
    ASSERT_TRUE(app->userInput()->keyDown('a'));

    app->addWidget(swallower, true);
    app->oneFrame();
    window->fireEvent(keyEvent(TEventType::KEY_UP, 'a'));
    app->processTEventQueue();
    EXPECT_FALSE(app->userInput()->keyDown('a')) << "a consumed release still lets the key go";
}

TEST_F(TAppGLTest, AConsumedButtonReleaseStillLetsTheButtonGo) {
    const auto app = makeApp();
    app->beginRun();
    TEvent press;
    press.button.type = TEventType::MOUSE_BUTTON_DOWN;
    press.button.state = 1;
    press.button.button = 0;
    TEvent release = press;
    release.button.type = TEventType::MOUSE_BUTTON_UP;
    release.button.state = 0;

    window->fireEvent(press);
    app->processTEventQueue();
    ASSERT_TRUE(app->userInput()->keyDown(TKey::LEFT_MOUSE));
    const std::shared_ptr<ButtonSwallower> swallower = std::make_shared<ButtonSwallower>();
    app->addWidget(swallower, true);
    app->oneFrame();
    window->fireEvent(release);
    app->processTEventQueue();
    EXPECT_FALSE(app->userInput()->keyDown(TKey::LEFT_MOUSE)) << "a consumed release still lets the button go";
    window->fireEvent(press);
    app->processTEventQueue();
    EXPECT_FALSE(app->userInput()->keyDown(TKey::LEFT_MOUSE)) << "a consumed press is not seen";
}

TEST_F(TAppGLTest, TheWidgetsSeeEachEventBeforeTheApplication) {
    const auto app = makeApp();
    app->beginRun();
    std::vector<std::string> trace;
    app->eventTrace = &trace;
    app->consumedKey = 'x';
    app->addWidget(std::make_shared<Recorder>(trace, 'w'), true);
    app->oneFrame();

    trace.clear();
    window->fireEvent(keyEvent(TEventType::KEY_DOWN, 'x'));
    app->processTEventQueue();
    EXPECT_EQ(trace, (std::vector<std::string>{"widget", "app"})) << "the application's own key";
    EXPECT_FALSE(app->userInput()->keyDown('x'));

    trace.clear();
    window->fireEvent(keyEvent(TEventType::KEY_DOWN, 'w'));
    app->processTEventQueue();
    EXPECT_EQ(trace, std::vector<std::string>{"widget"}) << "a widget's key never reaches the application";
}

// Two widgets that would both take an event: the upper one gets it, whichever of them has the focus,
// and nobody below it is asked; mouse motion stops there too. Once the upper one lets an event go,
// the one below gets it.
TEST_F(TAppGLTest, OfTwoWidgetsThatWouldTakeAnEventTheUpperOneGetsIt) {
    const auto app = makeApp();
    app->beginRun();
    std::vector<std::string> trace;
    app->eventTrace = &trace;
    const auto below = std::make_shared<Taker>("below", trace);
    const auto above = std::make_shared<Taker>("above", trace);
    app->addWidget(below, true);
    app->addWidget(above, true);
    // The lower one has the focus, as a panel clicked last keeps it without coming forward.
    app->widgetManager()->setFocusedWidget(below, false);
    ASSERT_EQ((*app->widgetManager())[app->widgetManager()->size() - 1], above);

    TEvent motion;
    motion.motion.type = TEventType::MOUSE_MOTION;
    motion.motion.x = 40;
    motion.motion.y = 20;
    window->fireEvent(keyEvent(TEventType::KEY_DOWN, 'k'));
    window->fireEvent(motion);
    app->processTEventQueue();
    EXPECT_EQ(trace, (std::vector<std::string>{"above", "above"}));
    EXPECT_FALSE(app->userInput()->keyDown('k')) << "a taken press stays with its widget";

    trace.clear();
    above->takes = false;
    window->fireEvent(keyEvent(TEventType::KEY_DOWN, 'k'));
    app->processTEventQueue();
    EXPECT_EQ(trace, (std::vector<std::string>{"above", "below"}));
}

TEST_F(TAppGLTest, DroppedFilesAreRecognisedByTheirSuffixInAnyLetterCase) {
    TarrowTest::TemporaryDirectory dir;
    const std::string cube = dir.write("cube.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    const std::string model = "ArticulatedModel::Specification { filename = \"" + cube + "\"; }";
    const std::string scene = "{ name = \"Room\"; entities = { eye = Camera { frame = Point3(4, 5, 6); }; }; }";
    struct Case {
        const char* file;
        const std::string& contents;
        const char* entity;  // what the drop makes, or null for a file that is ignored
    };
    const Case cases[] = {{"ROOM.SCENE.ANY", scene, "eye"},        {"Hall.SCN.Any", scene, "eye"},
                          {"CRATE.AM.ANY", model, "CRATE.AM"},     {"box.ArticulatedModel.ANY", model, "box.ArticulatedModel"},
                          {"notes.any", scene, nullptr},           {"cube.OBJ", scene, nullptr}};
    const auto app = makeScriptedApp();
    app->beginRun();
    for (const Case& c : cases) {
        app->scene()->clear();
        scripted.dropped = {dir.write(c.file, c.contents)};
        TEvent drop;
        drop.drop.type = TEventType::FILE_DROP;
        drop.drop.x = 32;
        drop.drop.y = 32;
        EXPECT_EQ(app->onEvent(drop), c.entity != nullptr) << c.file;
        if (c.entity != nullptr) {
            ASSERT_NE(app->scene(), nullptr);
            EXPECT_NE(app->scene()->entity(c.entity), nullptr) << c.file;
        }
    }
    scripted.dropped.clear();
}

TEST_F(TAppGLTest, TheFrameRateDropsInTheBackgroundOnlyWhileTheWindowHasNoFocus) {
    // Each wait asks for 97 % of what is left of the frame target, and the probe leaves all of it.
    const double focusedWait = 0.97 / 60.0;
    const double backgroundWait = 0.97 * 0.25;
    const auto app = makeScriptedApp();
    app->poseEndsAtTheLastWait = true;
    app->beginRun();
    app->setLowerFrameRateInBackground(true);
    scripted.focus = true;
    app->oneFrame();
    EXPECT_NEAR(app->lastWait, focusedWait, 0.004) << "focused: the 1/60 s target";
    scripted.focus = false;
    app->oneFrame();
    EXPECT_NEAR(app->lastWait, backgroundWait, 0.004) << "in the background: a quarter of a second";
    scripted.focus = true;
    app->oneFrame();
    EXPECT_NEAR(app->lastWait, focusedWait, 0.004) << "focus back: the 1/60 s target again";

    const auto other = makeScriptedApp();
    other->poseEndsAtTheLastWait = true;
    other->beginRun();
    other->setLowerFrameRateInBackground(false);
    scripted.focus = false;
    other->oneFrame();
    EXPECT_NEAR(other->lastWait, focusedWait, 0.004) << "without the setting the background changes nothing";
}

TEST_F(TAppGLTest, InTheBackgroundFramesEndAQuarterOfASecondApart) {
    // The wait makes up what the frame's own work left of the period; a slow frame (as under an
    // emulator) only makes the period longer.
    const auto app = makeScriptedApp();
    app->waitsForReal = true;
    app->beginRun();
    app->setLowerFrameRateInBackground(true);
    scripted.focus = false;
    for (int i = 0; i < 6; ++i) {
        app->oneFrame();
    }
    ASSERT_EQ(app->waitEnds.size(), 6u);
    // A wait that oversleeps is made up by a shorter next one, so single periods scatter under load
    // by what the sleeps overshoot; their mean stays at the target.
    const double meanPeriod = (app->waitEnds[5] - app->waitEnds[1]) / 4.0;
    EXPECT_GE(meanPeriod, 0.22);
}

TEST_F(TAppGLTest, ARunStartsWithTheManipulatorWhereTheDebugCameraIs) {
    const auto app = makeApp();
    CoordinateFrame start(Vector3(5, 6, 7));
    start.lookAt(Vector3(5, 0, 0));
    app->debugCamera()->setFrame(start);
    app->beginRun();
    EXPECT_EQ(app->cameraManipulator()->frame().translation, Vector3(5, 6, 7));
    app->oneFrame();
    const CoordinateFrame after = app->debugCamera()->frame();
    EXPECT_EQ(after.translation, Vector3(5, 6, 7)) << "the first frame does not snap back to the manipulator's start";
    const Vector3 look = -after.rotation.column(2);
    const Vector3 expected = (Vector3(5, 0, 0) - Vector3(5, 6, 7)).direction();
    EXPECT_NEAR(look.y, expected.y, 1e-4f);
    EXPECT_NEAR(look.z, expected.z, 1e-4f);
}

TEST_F(TAppGLTest, EscapeFollowsItsActionOnlyWhileTheConsoleIsClosed) {
    const auto app = makeApp();
    app->beginRun();

    app->console()->setActive(true);
    window->fireEvent(keyEvent(TEventType::KEY_DOWN, TKey::ESCAPE));
    app->processTEventQueue();
    EXPECT_FALSE(app->endProgram()) << "the console takes ESC";

    app->console()->setActive(false);
    app->m_escapeKeyAction = TApp::ESCAPE_OPENS_CONSOLE;
    window->fireEvent(keyEvent(TEventType::KEY_DOWN, TKey::ESCAPE));
    app->processTEventQueue();
    EXPECT_FALSE(app->endProgram());
    EXPECT_TRUE(app->console()->active());
    EXPECT_FALSE(app->userInput()->keyDown(TKey::ESCAPE));

    app->console()->setActive(false);
    app->m_escapeKeyAction = TApp::ESCAPE_IGNORED;
    window->fireEvent(keyEvent(TEventType::KEY_DOWN, TKey::ESCAPE));
    app->processTEventQueue();
    EXPECT_FALSE(app->endProgram());
    EXPECT_FALSE(app->console()->active());

    app->m_escapeKeyAction = TApp::ESCAPE_QUITS;
    window->fireEvent(keyEvent(TEventType::KEY_UP, TKey::ESCAPE));
    window->fireEvent(keyEvent(TEventType::KEY_DOWN, TKey::ESCAPE));
    app->processTEventQueue();
    EXPECT_TRUE(app->endProgram());
    EXPECT_EQ(app->exitCode(), 0);
}

TEST_F(TAppGLTest, OnlyTheExitCommandEndsTheProgram) {
    const auto app = makeApp();
    app->beginRun();
    for (const char* other : {"EXIT", "exit now", "quit", ""}) {
        app->onConsoleCommand(other);
        EXPECT_FALSE(app->endProgram()) << other;
    }
    app->onConsoleCommand("  exit\t");
    EXPECT_TRUE(app->endProgram());
}

TEST_F(TAppGLTest, AnExitCodeSetDuringInitStillRunsOneFrame) {
    const auto app = makeApp();
    app->exitInInit = true;
    EXPECT_EQ(app->run(), 7);
    EXPECT_EQ(app->frames, 1);
}

/** Throws from its initialisation what the test gives it. */
class ThrowingApp : public ProbeApp {
public:
    using ProbeApp::ProbeApp;
    std::function<void()> thrower;
    void onInit() override { thrower(); }
};

struct Report {
    std::string message;
    int line;
    std::vector<bool> captureCallsSoFar;
};
std::vector<Report> s_reports;
const TarrowTest::FakeWindow* s_reportWindow = nullptr;
bool recordReport(const char*, const std::string& message, const char*, int line, bool) {
    s_reports.push_back(Report{message, line, s_reportWindow->inputCaptureCalls});
    return false;
}

// A common exception leaving the program is reported through the failure hook with the cursor let go
// for the report and taken back after it, and the run ends with -1: never with a clean exit's code.
TEST_F(TAppGLTest, AnExceptionLeavingTheRunIsReportedWithTheCursorFreeAndEndsItWithMinusOne) {
    const AssertionHook previous = failureHook();
    setFailureHook(recordReport);
    s_reports.clear();
    s_reportWindow = &scripted;
    scripted.incInputCaptureCount();
    const std::function<void()> throwers[] = {
        [] { throw "the level is missing"; },
        [] { throw ParseError("level.any", 3, 7, "expected a table"); },
        [] { throw String("the save is locked"); },
    };
    for (const auto& thrower : throwers) {
        const auto app = makeScriptedApp<ThrowingApp>();
        app->thrower = thrower;
        scripted.inputCaptureCalls.clear();
        EXPECT_EQ(app->run(), -1);
        EXPECT_EQ(scripted.inputCaptureCalls, (std::vector<bool>{false, true}));
    }
    setFailureHook(previous);
    scripted.decInputCaptureCount();
    ASSERT_EQ(s_reports.size(), 3u);
    EXPECT_EQ(s_reports[0].message, "the level is missing");
    EXPECT_EQ(s_reports[0].line, 681);
    EXPECT_NE(s_reports[1].message.find("level.any:3"), std::string::npos) << s_reports[1].message;
    EXPECT_NE(s_reports[1].message.find("expected a table"), std::string::npos) << s_reports[1].message;
    EXPECT_EQ(s_reports[1].line, 699);
    EXPECT_EQ(s_reports[2].message, "the save is locked");
    EXPECT_EQ(s_reports[2].line, 687);
    for (const Report& report : s_reports) {
        EXPECT_EQ(report.captureCallsSoFar, std::vector<bool>{false}) << "free while the report shows";
    }
}

TEST_F(TAppGLTest, TheApplicationsWaitSleepsWhatItIsAskedAndNeverANegativeTime) {
    const auto app = makeApp();
    TarrowTest::TestClock clock;
    TarrowTest::ScopedTestClock scopedClock(clock);
    double start = System::time();
    app->TApp::onWait(0.02);
    EXPECT_NEAR(System::time() - start, 0.02, 0.002);
    EXPECT_FALSE(clock.sleeps.empty());
    start = System::time();
    app->TApp::onWait(-1.0);
    EXPECT_LT(System::time() - start, 0.001);
}

TEST_F(TAppGLTest, ResizeKeepsAUsableSizeAddsTheBandAndRebuildsOnlyOnChange) {
    const auto app = makeApp();
    const auto colorSize = [&] {
        const std::shared_ptr<Texture>& color = app->frameBuffer()->texture(GL_COLOR_ATTACHMENT0);
        return std::make_pair(color->width(), color->height());
    };
    app->resize(0, 0);
    EXPECT_EQ(colorSize(), std::make_pair(8, 8)) << "a minimised window makes no zero-sized textures";

    app->m_settings.depthGuardBandThickness = Vector2int16(16, 8);
    app->resize(1280, 720);
    EXPECT_EQ(colorSize(), std::make_pair(1312, 736)) << "each side gets its own band";
    const std::shared_ptr<Texture> first = app->frameBuffer()->texture(GL_COLOR_ATTACHMENT0);
    EXPECT_EQ(app->frameBuffer()->texture(GL_DEPTH_ATTACHMENT)->width(), 1312);
    app->resize(1280, 720);
    EXPECT_EQ(app->frameBuffer()->texture(GL_COLOR_ATTACHMENT0), first) << "the same size is not rebuilt";

    window->setIconified(true);
    app->resize(640, 480);
    window->setIconified(false);
    EXPECT_EQ(app->frameBuffer()->texture(GL_COLOR_ATTACHMENT0), first) << "nothing changes while iconified";
    app->resize(640, 480);
    EXPECT_EQ(colorSize(), std::make_pair(672, 496));
}

TEST_F(TAppGLTest, CubeMapRenderRestoresWhatItChanged) {
    const auto app = makeApp();
    app->beginRun();
    app->m_settings.depthGuardBandThickness = Vector2int16(2, 3);
    const std::shared_ptr<Framebuffer> framebuffer = app->frameBuffer();
    const std::shared_ptr<Camera> camera = app->activeCamera();

    Array<std::shared_ptr<Texture>> faces;
    const int framesBefore = app->frames;
    app->renderCubeMap(app->renderDevice(), faces, app->debugCamera(), 8);
    ASSERT_EQ(faces.size(), 6);
    for (const std::shared_ptr<Texture>& face : faces) {
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->width(), 8);
        EXPECT_EQ(face->height(), 8);
    }
    EXPECT_EQ(app->frames - framesBefore, 6) << "one 3-D pass per face";
    ASSERT_EQ(app->viewRotations.size(), size_t(app->frames));
    for (int i = 0; i < 6; ++i) {
        const Matrix3& drawn = app->viewRotations[size_t(framesBefore + i)];
        const Matrix3 face = Texture::cubeFaceRotation(i);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_LT((drawn.column(axis) - face.column(axis)).length(), 1e-5f) << "face " << i << ", axis " << axis;
        }
        // An application sizes its buffers from the settings' bands while it draws a face: they must
        // describe the target it draws into, a face with a band around it, and the colour band
        // must stay inside the depth band.
        const ProbeApp::Target& target = app->targets[size_t(framesBefore + i)];
        EXPECT_EQ(target.width, 8 + 2 * target.depthBand.x) << "face " << i;
        EXPECT_EQ(target.height, 8 + 2 * target.depthBand.y) << "face " << i;
        EXPECT_GT(target.depthBand.x, 0) << "face " << i;
        EXPECT_LE(target.colorBand.x, target.depthBand.x) << "face " << i;
        EXPECT_LE(target.colorBand.y, target.depthBand.y) << "face " << i;
    }
    EXPECT_EQ(app->frameBuffer(), framebuffer);
    EXPECT_EQ(app->activeCamera(), camera);
    EXPECT_EQ(app->settings().depthGuardBandThickness, Vector2int16(2, 3));
    EXPECT_EQ(app->settings().colorGuardBandThickness, Vector2int16(0, 0));

    const std::shared_ptr<Texture> kept = faces[0];
    app->renderCubeMap(app->renderDevice(), faces, app->debugCamera(), 8);
    EXPECT_EQ(faces[0], kept) << "given faces are rendered into, not replaced";
}

TEST_F(TAppGLTest, DebugShapesCountIdsAndLiveUntilTheirEndTime) {
    const auto app = makeApp();
    app->beginRun();
    const std::shared_ptr<Shape> box = BoxShape::create(Box(Vector3(-1, -1, -1), Vector3(1, 1, 1)));
    EXPECT_EQ(debugDraw(box, 0.0f), 0);
    EXPECT_EQ(debugDraw(box, 100.0f), 1);
    EXPECT_EQ(debugDraw(box, -1.0f), 2);
    EXPECT_EQ(debugDraw(box, 0.0f), 3);
    ASSERT_EQ(app->debugShapes().size(), 4);

    app->oneFrame();
    ASSERT_EQ(app->debugShapes().size(), 1) << "only the shape with time left survives the frame";
    EXPECT_EQ(app->debugShapes()[0].id, 1);
    app->oneFrame();
    EXPECT_EQ(app->debugShapes().size(), 1);
}

// A debug shape keeps the colours and the frame it was drawn with, each in its own field.
TEST_F(TAppGLTest, ADebugShapeKeepsItsOwnColoursAndFrame) {
    const auto app = makeApp();
    const std::shared_ptr<Shape> box = BoxShape::create(Box(Vector3(-1, -2, -3), Vector3(1, 2, 3)));
    const Color4 solid(0.9f, 0.2f, 0.1f, 0.6f);
    const Color4 wire(0.1f, 0.8f, 0.3f, 1.0f);
    const CoordinateFrame frame(Vector3(4.0f, -7.0f, 2.5f));
    debugDraw(box, 0.0f, solid, wire, frame);
    ASSERT_EQ(app->debugShapes().size(), 1);
    const TApp::DebugShape& kept = app->debugShapes()[0];
    EXPECT_EQ(kept.shape, box);
    EXPECT_EQ(kept.solidColor, solid);
    EXPECT_EQ(kept.wireColor, wire);
    EXPECT_EQ(kept.frame.translation, frame.translation);
    EXPECT_DOUBLE_EQ(kept.endTime, 0.0);
}

// A label drawn without a colour of its own is opaque black; one with a colour keeps it. Each is
// drawn off the centre of a wide target over white and read back.
TEST_F(TAppGLTest, ALabelWithoutItsOwnColourIsDrawnInOpaqueBlack) {
    const auto app = makeApp();
    RenderDevice* rd = app->renderDevice();
    const std::shared_ptr<Framebuffer> target = Framebuffer::create(Texture::createEmpty(
        "TAppGLTest::labels", 200, 120, ImageFormat::RGBA8(), Texture::DIM_2D, Texture::Settings::buffer()));
    const std::shared_ptr<Camera> camera = app->debugCamera();
    const struct {
        GuiText text;
        Color4uint8 ink;
    } cases[] = {{GuiText("WW"), Color4uint8(0, 0, 0, 255)},
                 {GuiText("WW", nullptr, -1.0f, Color4(1.0f, 0.0f, 0.0f, 1.0f)), Color4uint8(255, 0, 0, 255)}};
    for (const auto& c : cases) {
        TApp::DebugLabel label;
        label.text = c.text;
        label.position = camera->frame().pointToWorldSpace(Vector3(1.2f, 0.3f, -6.0f));
        label.size = 1.5f;
        label.xAlign = TFont::ANCHOR_CENTER;
        label.yAlign = TFont::ANCHOR_CENTER;
        label.endTime = 1e30;
        app->m_debugLabels.clear();
        app->m_debugLabels.append(label);
        rd->pushState(target);
        rd->setColorClearValue(Color4(1.0f, 1.0f, 1.0f, 1.0f));
        rd->clear();
        rd->setProjectionAndCameraMatrix(camera->projection(), camera->frame());
        app->drawDebugShapes();
        const std::shared_ptr<Image> picture = rd->screenshotImage(false, false);
        rd->popState();
        TarrowTest::saveTestFrame(*picture, "TAppGLTest-label");
        // The most inked pixel right of the centre, where the label lies.
        int most = -1;
        Color4uint8 ink;
        for (int y = 0; y < picture->height(); ++y) {
            for (int x = picture->width() / 2; x < picture->width(); ++x) {
                Color4uint8 p;
                picture->get(Vector2int32(x, y), p);
                const int away = 3 * 255 - (p.r + p.g + p.b);
                if (away > most) {
                    most = away;
                    ink = p;
                }
            }
        }
        EXPECT_NEAR(ink.r, c.ink.r, 40) << c.text.text();
        EXPECT_NEAR(ink.g, c.ink.g, 40) << c.text.text();
        EXPECT_NEAR(ink.b, c.ink.b, 40) << c.text.text();
    }
}

// The overlay's key line names a key only while the tool behind it is there; a missing one leaves
// blanks of its width, so the keys after it stay where they were.
TEST_F(TAppGLTest, TheKeyLineShowsEachKeyOnlyWhileItsToolIsThere) {
    const auto app = makeApp();
    // The run brings the scene, and with it the scene editor of the developer tools.
    app->beginRun();
    const auto line = [](const char* escape, bool debugCamera, bool capture, bool sceneClock, bool devWindow) {
        return format("%s     %s     %s     %s     %s     %s     %s     %s", escape,
                      debugCamera ? "F2: DEBUG CAMERA  " : "                  ",
                      capture ? "F4: SCREENSHOT  " : "                ", "F5: RELOAD SHADERS ",
                      capture ? "F6: MOVIE     " : "              ", "F8: RENDER CUBEMAP",
                      sceneClock ? "F9: START/STOP TIME " : "                    ",
                      devWindow ? "F11: DEV WINDOW" : "               ");
    };
    ASSERT_NE(app->cameraManipulator(), nullptr);
    ASSERT_NE(app->m_debugController, nullptr);
    EXPECT_EQ(app->debugKeyLine(), line("ESC: QUIT      ", true, false, false, false));
    app->m_escapeKeyAction = TApp::ESCAPE_OPENS_CONSOLE;
    EXPECT_EQ(app->debugKeyLine(), line("ESC: CONSOLE   ", true, false, false, false));
    app->m_escapeKeyAction = TApp::ESCAPE_IGNORED;
    const std::shared_ptr<Manipulator> flying = app->cameraManipulator();
    app->setCameraManipulator(nullptr);
    EXPECT_EQ(app->debugKeyLine(), line("               ", false, false, false, false));
    app->setCameraManipulator(flying);

    app->createDeveloperHUD();
    const std::shared_ptr<DeveloperWindow> bar = app->developerWindow();
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->captureDialog(), nullptr);
    ASSERT_NE(bar->sceneEditor(), nullptr);
    ASSERT_TRUE(bar->captureDialog()->enabled());
    EXPECT_EQ(app->debugKeyLine(), line("               ", true, true, true, true));
    // A capture dialog that cannot record takes F4 and F6 away, and only those.
    bar->captureDialog()->setEnabled(false);
    EXPECT_EQ(app->debugKeyLine(), line("               ", true, false, true, true));
}

// Lines of debug text follow the statistics in the order given, in their own colour and outline,
// and leave the overlay while debug text is switched off.
TEST_F(TAppGLTest, EveryLineOfDebugTextReachesTheOverlayInItsColour) {
    const auto app = makeApp();
    app->m_debugTextColor = Color4(0.2f, 0.4f, 0.6f, 1.0f);
    app->m_debugTextOutlineColor = Color4(0.9f, 0.1f, 0.3f, 0.5f);
    for (const char* text : {"first", "second", "third"}) {
        app->addDebugText(text);
    }
    for (const bool stats : {false, true}) {
        SCOPED_TRACE(stats);
        app->m_showRenderingStats = stats;
        app->m_showDebugText = true;
        const Array<TApp::OverlayLine> lines = app->overlayLines();
        const int first = stats ? 4 : 0;
        ASSERT_EQ(lines.size(), first + 3);
        const char* texts[] = {"first", "second", "third"};
        for (int i = 0; i < 3; ++i) {
            const TApp::OverlayLine& l = lines[first + i];
            EXPECT_EQ(l.text, texts[i]);
            EXPECT_FLOAT_EQ(l.size, 10.0f);
            EXPECT_FLOAT_EQ(l.advance, 15.0f);
            EXPECT_EQ(l.color, app->m_debugTextColor);
            EXPECT_EQ(l.outline, app->m_debugTextOutlineColor);
        }
        app->m_showDebugText = false;
        EXPECT_EQ(app->overlayLines().size(), first);
    }
}

TEST_F(TAppGLTest, LoadingASceneHandsTheViewToItsDefaultCamera) {
    TarrowTest::TemporaryDirectory dir;
    const std::string path = dir.write("room.Scene.Any", "{ name = \"Room\"; entities = { eye = Camera {"
                                                         " frame = Point3(4, 5, 6); }; }; }");
    const auto app = makeApp();
    app->beginRun();
    app->loadScene(path);
    ASSERT_NE(app->scene()->defaultCamera(), nullptr);
    EXPECT_EQ(app->activeCamera(), app->scene()->defaultCamera());
    EXPECT_EQ(app->debugCamera()->frame().translation, Vector3(4, 5, 6)) << "the debug camera takes its view";
    EXPECT_EQ(app->debugCamera()->name(), "(Debug Camera)");
    // Switching to the debug camera flies on from that view, not from where its controller was.
    app->setActiveCamera(app->debugCamera());
    app->oneFrame();
    EXPECT_EQ(app->debugCamera()->frame().translation, Vector3(4, 5, 6));
}

TEST_F(TAppGLTest, ASceneThatCannotBeLoadedIsReportedOnceWithItsFileAndLineAndLeavesAnEmptyScene) {
    TarrowTest::TemporaryDirectory dir;
    const std::string broken = dir.write("broken.Scene.Any", "{ name = \"Broken\";\n entities = { a = ; };\n}\n");
    const std::string hall = dir.write("hall.Scene.Any", "{ name = \"Hall\";\n models = {\n"
                                                         "  hallModel = ArticulatedModel::Specification {\n"
                                                         "   filename = \"nowhere/hall.obj\"; }; };\n"
                                                         " entities = { h = VisibleEntity { model = \"hallModel\"; }; };\n}\n");
    const std::string room = dir.write("elsewhere/room.Scene.Any", "{ name = \"Room\"; }");
    // Listed by the scan of scene files, deleted before it is chosen: the file system's cache still
    // knows it.
    const std::string gone = dir.write("gone.Scene.Any", "{ name = \"Gone\"; }");
    // Too large to read (a sparse file takes no room); out of the scan's way.
    TarrowTest::TemporaryDirectory outside;
    const std::string huge = outside.write("huge.Scene.Any", "{ name = \"Huge\"; }");
    std::filesystem::resize_file(huge, (uintmax_t(1) << 31) + 16);
    Array<String> paths;
    paths.append(dir.path());
    Scene::setSceneSearchPaths(paths);
    Scene::clearFilenameTable();
    const auto app = makeApp();
    app->beginRun();

    // Where the parser places the broken file's fault.
    ParseError fault;
    try {
        Any any;
        any.load(broken);
        ADD_FAILURE() << "the file must not parse";
    } catch (const ParseError& e) {
        fault = e;
    }
    const struct {
        std::string name;    // what is loaded: a scene name or a file
        std::string where;   // what the report starts with
        std::string what;    // a word of the fault
        bool scanned;        // the scan of scene files met the fault first
    } cases[] = {
        {"Broken", broken + format(":%d(%d): ", fault.line, fault.character), fault.message, true},
        {hall, hall + ":4(", "Could not find 'nowhere/hall.obj'.", false},
        {"Gone", "", "file not found: " + gone, false},
        {huge, "", "is too large", false},
        {"Nowhere", "", "no scene named 'Nowhere'", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TarrowTest::TestClock clock;
        const TarrowTest::ScopedTestClock scopedClock(clock);
        if (c.name == "Gone") {
            std::filesystem::remove(gone);
        }
        if (c.name == "Nowhere") {
            // With no unreadable file about, an unknown name is reported with the folders searched.
            std::filesystem::remove(broken);
            FileSystem::clearCache();
            Scene::clearFilenameTable();
        }
        app->console()->setActive(false);
        const size_t logBefore = log.contents().size();
        const int consoleBefore = app->console()->buffer().size();
        const String name = c.name;
        ::testing::internal::CaptureStderr();
        EXPECT_NO_THROW(app->loadScene(name));
        const std::string terminal = ::testing::internal::GetCapturedStderr();
        ASSERT_NE(app->scene(), nullptr);
        EXPECT_EQ(app->scene()->entityArray().size(), 0) << "the program goes on with an empty scene";
        EXPECT_NE(terminal.find(c.where), std::string::npos) << terminal;
        EXPECT_NE(terminal.find(c.what), std::string::npos) << terminal;
        EXPECT_EQ(clock.sleeps.size(), 0u) << "the program goes on at once";

        // The console opens on the report, which names the scene, the file and line, and the fault.
        // The fault's own line is the last one, where the console's rows end: what follows it in
        // the report (every folder a missing file was looked for in) comes above it.
        EXPECT_TRUE(app->console()->active());
        const auto& buffer = app->console()->buffer();
        std::string shown;
        for (int i = consoleBefore; i < buffer.size(); ++i) {
            shown += buffer[i].text;
        }
        const std::string report = "TApp::loadScene(): cannot load the scene '" + name + "': " + c.where;
        ASSERT_GT(buffer.size(), consoleBefore);
        const std::string last = buffer[buffer.size() - 1].text;
        EXPECT_EQ(last.find(report), 0u) << shown;
        EXPECT_NE(last.find(c.what), std::string::npos) << shown;
        EXPECT_EQ(shown.find("TApp::loadScene()"), shown.size() - last.size()) << "once: " << shown;
        EXPECT_EQ(shown.find("names the scene"), std::string::npos) << "a fault of the file, not of its name: " << shown;

        // The log holds the fault once: the scan's list of scene files has it when the scan met it,
        // else the report, with its file and line.
        const std::string all = log.contents();
        EXPECT_EQ(log.count(c.scanned ? c.what : report), 1) << all;
        EXPECT_EQ(log.count(c.what), 1) << "no second report without file and line: " << all;
        EXPECT_NE(all.find("TApp::loadScene(): cannot load the scene '" + name + "'", logBefore), std::string::npos)
            << all;
    }

    // The report stays in view until a scene loads.
    app->oneFrame();
    EXPECT_TRUE(app->console()->active());
    app->loadScene(room);
    EXPECT_FALSE(app->console()->active()) << "a scene that loads closes the report";
    // With the report closed, a console opened before the next load is no report of that load.
    app->console()->setActive(true);
    app->loadScene(room);
    EXPECT_TRUE(app->console()->active()) << "only the report is closed by a load";
    app->console()->setActive(false);
    // Once the user has closed the report, a console opened later is the user's and stays open.
    app->loadScene("Nowhere");
    app->console()->setActive(false);
    app->oneFrame();
    app->console()->setActive(true);
    app->loadScene(room);
    EXPECT_TRUE(app->console()->active());

    // A scene that failed and is loaded again once mended is a new scene: the view goes to its camera,
    // even if the user was flying the debug camera before the failure.
    const auto withCameraAt = [](int x) {
        return format("{ name = \"Yard\"; entities = { eye = Camera { frame = Point3(%d, 0, 0); }; }; }", x);
    };
    const std::string yard = dir.write("yard.Scene.Any", withCameraAt(1));
    app->loadScene(yard);
    app->setActiveCamera(app->debugCamera());
    dir.write("yard.Scene.Any", "{ name = \"Yard\"; entities = { eye = ; }; }");
    FileSystem::clearCache();
    app->loadScene(yard);
    EXPECT_EQ(app->scene()->entityArray().size(), 0);
    dir.write("yard.Scene.Any", withCameraAt(7));
    FileSystem::clearCache();
    app->loadScene(yard);
    ASSERT_NE(app->scene()->defaultCamera(), nullptr);
    EXPECT_EQ(app->activeCamera(), app->scene()->defaultCamera());
    EXPECT_EQ(app->debugCamera()->frame().translation, Vector3(7, 0, 0));
    Scene::setSceneSearchPaths(Array<String>());
    Scene::clearFilenameTable();
}

// A save that cannot write beside the scene file (a read-only folder, or here, since tests may run
// as root, a folder standing where the new text goes) is reported and leaves the old file whole; a
// save that can write replaces the file and leaves nothing else behind.
TEST_F(TAppGLTest, SavingASceneReplacesItsFileOnlyWhenTheWholeTextWasWritten) {
    TarrowTest::TemporaryDirectory dir;
    const std::string original = "{ name = \"Room\"; entities = { eye = Camera { frame = Point3(4, 5, 6); }; }; }";
    const std::string path = dir.write("scenes/room.Scene.Any", original);
    const auto readFile = [](const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    static std::string debugText;
    debugText.clear();
    platform::setDebugOutputSink([](std::string_view text) { debugText += text; });
    struct SinkReset {
        ~SinkReset() { platform::setDebugOutputSink(nullptr); }
    } sinkReset;
    const auto app = makeApp();
    app->beginRun();
    // A scene that came from no file has nowhere to go; the debugger output says so.
    app->saveScene();
    EXPECT_NE(debugText.find("Could not save: empty filename"), std::string::npos) << debugText;
    EXPECT_EQ(debugText.find("Saved"), std::string::npos) << debugText;
    debugText.clear();
    app->loadScene(path);
    ASSERT_NE(app->scene()->defaultCamera(), nullptr);

    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    const std::filesystem::path blocker = folder / ".room.Scene.Any.saving";
    std::filesystem::create_directory(blocker);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    app->saveScene();
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    EXPECT_EQ(readFile(path), original);
    EXPECT_NE(log.contents().find("Could not save " + path), std::string::npos) << log.contents();

    std::filesystem::remove(blocker);
    app->saveScene();
    const std::string saved = readFile(path);
    EXPECT_NE(debugText.find("Saved " + path + "\n"), std::string::npos) << debugText;
    EXPECT_NE(saved, original);
    EXPECT_NE(saved.find("Room"), std::string::npos) << saved;
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1) << "no temporary file is left beside the scene";
    app->loadScene(path);
    ASSERT_NE(app->scene()->defaultCamera(), nullptr) << "the saved file loads again";
    EXPECT_EQ(app->scene()->defaultCamera()->frame().translation, Vector3(4, 5, 6));
}

/** Writes a cube from -1 to 1 on each axis and its model file "crate.AM.any"; returns the model file's path. */
std::string writeCrate(TarrowTest::TemporaryDirectory& dir) {
    const std::string cube = dir.write("cube.obj", "v -1 -1 -1\nv 1 -1 -1\nv 1 1 -1\nv -1 1 -1\nv -1 -1 1\nv 1 -1 1\n"
                                                   "v 1 1 1\nv -1 1 1\nf 1 4 3\nf 1 3 2\nf 5 6 7\nf 5 7 8\n"
                                                   "f 1 5 8\nf 1 8 4\nf 2 3 7\nf 2 7 6\nf 1 2 6\nf 1 6 5\n"
                                                   "f 4 8 7\nf 4 7 3\n");
    return dir.write("crate.AM.any", "ArticulatedModel::Specification { filename = \"" + cube +
                                         "\"; cachable = false; }");
}

TEST_F(TAppGLTest, DroppedModelsArePlacedWhereTheDropHitsOrInFrontOfTheCamera) {
    TarrowTest::TemporaryDirectory dir;
    const std::string crate = writeCrate(dir);
    const auto app = makeApp();
    app->beginRun();
    const std::shared_ptr<Camera> eye = app->activeCamera();
    eye->setFrame(CoordinateFrame(Vector3(0, 0, 10)));
    const Rect2D viewport = app->renderDevice()->viewport();
    const int cx = int(viewport.width() / 2);
    const int cy = int(viewport.height() / 2);

    // Nothing to hit yet: 4 units in front of the camera.
    app->addDroppedModel(crate, cx, cy);
    const auto first = app->scene()->typedEntity<VisibleEntity>("crate.AM");
    ASSERT_NE(first, nullptr);
    EXPECT_NEAR(first->frame().translation.z, 6.0f, 1e-4f);

    // Through the centre the eye ray now meets the first cube's near face, at z = 7.
    app->addDroppedModel(crate, cx, cy);
    const auto second = app->scene()->typedEntity<VisibleEntity>("crate.AM0");
    ASSERT_NE(second, nullptr);
    EXPECT_NEAR(second->frame().translation.z, 7.0f, 0.05f);

    app->addDroppedModel(crate, 0, 0);
    EXPECT_NE(app->scene()->entity("crate.AM1"), nullptr);
    EXPECT_EQ(app->scene()->modelTable().size(), 3);
}

// The statistics overlay drawn on a 900 x 500 frame among windows (not drawn themselves, so that
// whatever changed is the overlay's): its shade and letters stay out of every window and inside its
// box, and every piece of every line shows letters at least three fifths of its size tall. Where no
// free stretch holds the whole lines, they are wrapped into the free room, never shrunk past reading;
// a screen without any free room has them along the top edge.
TEST_F(TAppGLTest, TheOverlaysInkStaysClearOfEveryWindowAndItsLettersKeepTheirHeight) {
    const std::unique_ptr<ProbeApp> app = makeApp();
    ASSERT_NE(app->m_overlayFont, nullptr);
    app->m_showRenderingStats = true;
    const int width = 900;
    const int height = 500;
    const std::shared_ptr<Texture> target = Texture::createEmpty(
        "TAppGLTest::overlay", width, height, ImageFormat::RGBA8(), Texture::DIM_2D, Texture::Settings::buffer());
    const std::shared_ptr<Framebuffer> framebuffer = Framebuffer::create(target);
    RenderDevice* rd = app->renderDevice();
    const Color4 grey(0.5f, 0.5f, 0.5f, 1.0f);

    struct Arrangement {
        const char* name;
        std::vector<Rect2D> windows;
        bool wrapped;
    };
    const Arrangement arrangements[] = {
        {"no window", {}, false},
        {"a window across the top, room below it", {Rect2D::xyxy(40, 0, 900, 130)}, false},
        {"a column between two windows", {Rect2D::xyxy(0, 0, 330, 500), Rect2D::xyxy(610, 0, 900, 500)}, true},
        {"a pocket in the lower right", {Rect2D::xyxy(0, 0, 900, 150), Rect2D::xyxy(0, 150, 600, 500)}, true},
    };
    for (const Arrangement& arrangement : arrangements) {
        SCOPED_TRACE(arrangement.name);
        std::vector<std::shared_ptr<GuiWindow>> windows;
        for (const Rect2D& rect : arrangement.windows) {
            windows.push_back(GuiWindow::create("W", app->debugWindow()->theme(), rect));
            windows.back()->setVisible(true);
            app->addWidget(windows.back(), false);
        }
        app->oneFrame();

        rd->pushState(framebuffer);
        rd->setColorClearValue(grey);
        rd->clear();
        const Array<TApp::OverlayLine> lines = app->overlayLines();
        const TApp::OverlayLayout layout = app->overlayLayout(lines);
        app->renderDebugInfo();
        rd->popState();
        const std::shared_ptr<Image> image = target->toImage(ImageFormat::RGBA8());
        TarrowTest::saveTestFrame(*image, std::string("overlay-") + std::to_string(&arrangement - arrangements));

        EXPECT_EQ(layout.lines.size() > lines.size(), arrangement.wrapped) << layout.lines.size() << " pieces";
        const Rect2D& box = layout.bounds;
        for (const Rect2D& rect : arrangement.windows) {
            EXPECT_TRUE(box.intersect(rect).isEmpty()) << "the box lies on a window";
        }
        int ink = 0;
        int outside = 0;
        int onWindow = 0;
        std::string firstStray;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                Color4uint8 c;
                image->get(Vector2int32(x, y), c);
                if (c.r == 128 && c.g == 128 && c.b == 128) {
                    continue;
                }
                ++ink;
                const Vector2 at(float(x) + 0.5f, float(y) + 0.5f);
                const bool out = !box.contains(at);
                const bool covering = std::any_of(arrangement.windows.begin(), arrangement.windows.end(),
                                                  [&](const Rect2D& rect) { return rect.contains(at); });
                outside += out ? 1 : 0;
                onWindow += covering ? 1 : 0;
                if ((out || covering) && firstStray.empty()) {
                    firstStray = std::to_string(x) + ", " + std::to_string(y);
                }
            }
        }
        EXPECT_EQ(outside, 0) << "ink outside the box, first at " << firstStray;
        EXPECT_EQ(onWindow, 0) << "ink on a window, first at " << firstStray;
        EXPECT_GT(ink, 1000);
        // Letters: the white or yellow pixels in each piece's own band of rows (the shade is darker than the grey).
        for (const TApp::OverlayLine& piece : layout.lines) {
            const int top = int(piece.position.y);
            const int bottom = std::min(height, int(piece.position.y + piece.advance));
            const int right = std::min(width, int(piece.position.x + app->m_overlayFont->bounds(piece.text, piece.size).x) + 1);
            int first = -1;
            int last = -1;
            for (int y = std::max(0, top); y < bottom; ++y) {
                for (int x = std::max(0, int(piece.position.x)); x < right; ++x) {
                    Color4uint8 c;
                    image->get(Vector2int32(x, y), c);
                    if (c.g > 150) {
                        first = first < 0 ? y : first;
                        last = y;
                    }
                }
            }
            EXPECT_GE(last - first + 1, int(0.6f * piece.size)) << piece.text << " at size " << piece.size;
            EXPECT_GE(piece.size, 0.875f * piece.fullSize) << piece.text;
        }

        for (const std::shared_ptr<GuiWindow>& window : windows) {
            app->removeWidget(window);
        }
        app->oneFrame();
    }

    // Nothing free at all: along the top edge, over the window, whole.
    const std::shared_ptr<GuiWindow> cover =
        GuiWindow::create("W", app->debugWindow()->theme(), Rect2D::xyxy(0, 0, 900, 500));
    cover->setVisible(true);
    app->addWidget(cover, false);
    app->oneFrame();
    rd->pushState(framebuffer);
    const TApp::OverlayLayout full = app->overlayLayout(app->overlayLines());
    rd->popState();
    EXPECT_FLOAT_EQ(full.bounds.y0(), 2.0f);
    EXPECT_FLOAT_EQ(full.bounds.width(), 896.0f);
    EXPECT_EQ(full.lines.size(), 4);
}

// A slit beside the windows too narrow for one of a line's words does not take the line cut short:
// the line goes whole, in two pieces, into the pocket that holds its longest word.
TEST_F(TAppGLTest, TheOverlayLeavesASlitTooNarrowForAWordAndLosesNothing) {
    const std::unique_ptr<ProbeApp> app = makeApp();
    const TFont& font = *app->m_overlayFont;
    const String shortWords = "ab ab ab ab ab ab ab ab";
    const String longWord(40, 'm');
    TApp::OverlayLine line;
    line.text = shortWords + " " + longWord;
    line.fullSize = line.size = 10.0f;
    line.advance = 15.0f;
    Array<TApp::OverlayLine> lines;
    lines.append(line);
    const float shortWidth = font.bounds(shortWords, 10.0f).x;
    const float longWidth = font.bounds(longWord, 10.0f).x;
    ASSERT_GT(0.875f * longWidth, shortWidth + 1.0f);
    // The slit down the left edge holds the short words; the pocket in the lower right the long one.
    const float slit = std::ceil(shortWidth + 1.0f + 10.0f);
    const float pocket = std::ceil(longWidth + 1.0f + 10.0f);
    const int width = 900;
    const int height = 500;
    const std::shared_ptr<Framebuffer> framebuffer = Framebuffer::create(Texture::createEmpty(
        "TAppGLTest::slit", width, height, ImageFormat::RGBA8(), Texture::DIM_2D, Texture::Settings::buffer()));
    for (const Rect2D& rect : {Rect2D::xyxy(slit, 0, 900, 250), Rect2D::xyxy(slit, 250, 900 - pocket, 500)}) {
        const std::shared_ptr<GuiWindow> window = GuiWindow::create("W", app->debugWindow()->theme(), rect);
        window->setVisible(true);
        app->addWidget(window, false);
    }
    app->oneFrame();
    app->renderDevice()->pushState(framebuffer);
    const TApp::OverlayLayout layout = app->overlayLayout(lines);
    app->renderDevice()->popState();
    ASSERT_EQ(layout.lines.size(), 2);
    EXPECT_EQ(layout.lines[0].text + layout.lines[1].text, line.text);
    EXPECT_GE(layout.bounds.x0(), 900.0f - pocket) << "in the pocket";
    EXPECT_GE(layout.bounds.y0(), 250.0f);
}

// The statistics line shows the frame rate and its milliseconds, each rounded to the nearest whole,
// and the frame's triangles in millions to the nearest tenth. A frame after a long one jumps the
// smoothed figures straight to its own.
TEST_F(TAppGLTest, TheStatisticsLineShowsTheFrameRateAndTheTrianglesInMillions) {
    const std::unique_ptr<ProbeApp> app = makeApp();
    app->m_showRenderingStats = true;
    RenderDevice* rd = app->renderDevice();
    TarrowTest::TestClock clock;
    const TarrowTest::ScopedTestClock scopedClock(clock);
    struct Case {
        double seconds;
        int triangles;
        int fps;
        int ms;
        double millions;
    };
    const Case cases[] = {
        {0.025, 340000, 40, 25, 0.3},
        {0.008, 1250000, 125, 8, 1.3},
        {0.1, 2340000, 10, 100, 2.3},
        {0.05, 0, 20, 50, 0.0},
    };
    const std::regex shown(R"((\d+) fps \(\s*(\d+) ms\)\s+([0-9.]+)M tris)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.triangles);
        for (const double seconds : {0.5, 2.0, c.seconds}) {
            rd->beginFrame();
            if (seconds == c.seconds) {
                rd->countTriangles(PrimitiveType::TRIANGLES, 3 * c.triangles);
            }
            clock.advance(seconds);
            rd->endFrame();
        }
        const Array<TApp::OverlayLine> lines = app->overlayLines();
        ASSERT_GE(lines.size(), 2);
        const std::string text = lines[1].text.c_str();
        std::smatch m;
        ASSERT_TRUE(std::regex_search(text, m, shown)) << text;
        EXPECT_EQ(std::stoi(m[1]), c.fps) << text;
        EXPECT_EQ(std::stoi(m[2]), c.ms) << text;
        EXPECT_NEAR(std::stod(m[3]), c.millions, 1e-9) << text;
    }

    // The times line: a simulation that takes 37 ms shows in its own place, in milliseconds.
    app->eachFrame = [&](ProbeApp&) { clock.advance(0.037); };
    app->oneFrame();
    app->oneFrame();
    const std::string times = app->overlayLines()[2].text.c_str();
    std::smatch t;
    ASSERT_TRUE(std::regex_search(
        times, t, std::regex(R"(Time:\s*(\d+) ms Gfx,\s*(\d+) ms Swap,\s*(\d+) ms Sim,\s*(\d+) ms Pose)")))
        << times;
    EXPECT_EQ(std::stoi(t[3]), 37) << times;
    EXPECT_EQ(std::stoi(t[4]), 0) << times;
    EXPECT_LT(std::stoi(t[1]), 5) << times;
}

// A title wider than the frame allows is drawn across four fifths of its width, a subtitle across
// three fifths, both centred; a short title keeps its largest size. Drawn dark on light into a wide,
// short frame.
TEST_F(TAppGLTest, ATitleAndItsSubtitleSpanTheirShareOfTheWidthAroundTheCentre) {
    const std::unique_ptr<ProbeApp> app = makeApp();
    const int width = 500;
    const int height = 180;
    const std::shared_ptr<Texture> target = Texture::createEmpty(
        "TAppGLTest::title", width, height, ImageFormat::RGBA8(), Texture::DIM_2D, Texture::Settings::buffer());
    const std::shared_ptr<Framebuffer> framebuffer = Framebuffer::create(target);
    RenderDevice* rd = app->renderDevice();
    const String longTitle = "Loading a scene with a rather long name indeed...";
    const String longSubtitle = "and a subtitle that goes on for quite a while, too";
    struct Case {
        const char* name;
        String title;
        String subtitle;
        float titleShare;    // of the width, when the size is set by the width
        float subtitleShare;
    };
    const Case cases[] = {
        {"long title and subtitle", longTitle, longSubtitle, 0.8f, 0.6f},
        {"short title alone", "Hi", "", 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rd->pushState(framebuffer);
        rd->setColorClearValue(Color4(0, 0, 0, 1));
        rd->clear();
        app->drawTitle(c.title, c.subtitle, Any(), Color3(0, 0, 0), Color4(1, 1, 1, 1));
        rd->popState();
        const std::shared_ptr<Image> image = target->toImage(ImageFormat::RGBA8());
        TarrowTest::saveTestFrame(*image, std::string("title-") + std::to_string(&c - cases));
        // Ink: pixels darker than mid grey on the white background. Rows split into the title's
        // band and the subtitle's below it at the first blank row under the centre's ink.
        const auto dark = [&](int x, int y) {
            Color4uint8 p;
            image->get(Vector2int32(x, y), p);
            return p.r < 128;
        };
        const auto rowHasInk = [&](int y) {
            for (int x = 0; x < width; ++x) {
                if (dark(x, y)) {
                    return true;
                }
            }
            return false;
        };
        int split = height / 2;
        while (split < height && rowHasInk(split)) {
            ++split;
        }
        struct Span {
            int x0 = 1 << 20, x1 = -1, y0 = 1 << 20, y1 = -1;
        };
        const auto inkIn = [&](int rowBegin, int rowEnd) {
            Span span;
            for (int y = rowBegin; y < rowEnd; ++y) {
                for (int x = 0; x < width; ++x) {
                    if (dark(x, y)) {
                        span = {std::min(span.x0, x), std::max(span.x1, x), std::min(span.y0, y), std::max(span.y1, y)};
                    }
                }
            }
            return span;
        };
        const Span title = inkIn(0, split);
        const Span subtitle = inkIn(split, height);
        ASSERT_GE(title.x1, 0) << "no title drawn";
        EXPECT_NEAR((title.x0 + title.x1 + 1) / 2.0f, width / 2.0f, 4.0f) << "the title is centred across";
        EXPECT_NEAR((title.y0 + title.y1 + 1) / 2.0f, height / 2.0f, 8.0f) << "the title is centred down";
        if (c.titleShare > 0.0f) {
            EXPECT_NEAR(float(title.x1 + 1 - title.x0), c.titleShare * width, 0.04f * width);
            ASSERT_GE(subtitle.x1, 0) << "no subtitle drawn";
            EXPECT_NEAR(float(subtitle.x1 + 1 - subtitle.x0), c.subtitleShare * width, 0.04f * width);
            EXPECT_NEAR((subtitle.x0 + subtitle.x1 + 1) / 2.0f, width / 2.0f, 4.0f) << "the subtitle is centred";
        } else {
            // The largest size, 30: capitals stand about two thirds of it tall.
            EXPECT_GT(title.y1 + 1 - title.y0, 15);
            EXPECT_LE(title.y1 + 1 - title.y0, 30);
            EXPECT_LT(subtitle.x1, 0) << "nothing below the title";
        }
    }
}

// The blanks that indent a line stay with its first word: a slit that holds the word but not its
// indentation gets no piece of blanks alone above the word; with no other room the line goes whole
// along the top edge.
TEST_F(TAppGLTest, AnIndentedLineIsNeverCutAtItsIndentation) {
    const std::unique_ptr<ProbeApp> app = makeApp();
    const TFont& font = *app->m_overlayFont;
    const String word(40, 'm');
    TApp::OverlayLine line;
    line.text = String(24, ' ') + word;
    line.fullSize = line.size = 10.0f;
    line.advance = 15.0f;
    Array<TApp::OverlayLine> lines;
    lines.append(line);
    const float wordWidth = font.bounds(word, 10.0f).x;
    const float slit = std::ceil(wordWidth + 1.0f + 10.0f);
    float indentedWidth = 0.0f;
    for (const char c : line.text) {
        indentedWidth += font.bounds(String(1, c), 10.0f).x;
    }
    ASSERT_GT(0.875f * indentedWidth, slit) << "the indented line must not fit the slit";
    const std::shared_ptr<Framebuffer> framebuffer = Framebuffer::create(Texture::createEmpty(
        "TAppGLTest::indent", 900, 500, ImageFormat::RGBA8(), Texture::DIM_2D, Texture::Settings::buffer()));
    const std::shared_ptr<GuiWindow> window =
        GuiWindow::create("W", app->debugWindow()->theme(), Rect2D::xyxy(slit, 0, 900, 500));
    window->setVisible(true);
    app->addWidget(window, false);
    app->oneFrame();
    app->renderDevice()->pushState(framebuffer);
    const TApp::OverlayLayout layout = app->overlayLayout(lines);
    app->renderDevice()->popState();
    for (const TApp::OverlayLine& piece : layout.lines) {
        EXPECT_NE(piece.text.find_first_not_of(' '), String::npos) << "a piece of blanks alone";
    }
    ASSERT_EQ(layout.lines.size(), 1);
    EXPECT_EQ(layout.lines[0].text, line.text);
    EXPECT_FLOAT_EQ(layout.bounds.y0(), 2.0f) << "along the top edge";
}

// The console's panel rises above the tallest short window on the bottom edge (one that reaches into the two
// pixels the panel leaves below itself), and stays down for a window ending higher, a tall one down
// the side, or one that is hidden.
TEST_F(TAppGLTest, TheConsoleRisesAboveOnlyTheShortWindowsOnTheBottomEdge) {
    scripted.setSize(640, 360);
    const std::unique_ptr<ProbeApp> app = makeScriptedApp();
    ASSERT_NE(app->console(), nullptr);
    const float h = float(app->window()->height());
    const TConsole::Settings& look = app->console()->settings();
    const float panelHeight = float(look.visibleRows) * look.rowHeight + 4.0f;
    ASSERT_GT(h, panelHeight + 60.0f);
    struct Case {
        const char* name;
        std::vector<Rect2D> windows;
        bool visible;
        float lift;
    };
    const auto bar = [](float left, float top, float bottom) { return Rect2D::xyxy(left, top, left + 260.0f, bottom); };
    const Case cases[] = {
        {"a bar on the edge", {bar(40, h - 30.0f, h)}, true, 30.0f},
        {"the taller of two bars", {bar(40, h - 30.0f, h), bar(320, h - 50.0f, h)}, true, 50.0f},
        {"a bar a pixel and a half above the edge", {bar(40, h - 40.0f, h - 1.5f)}, true, 40.0f},
        {"a bar ending above the panel's bottom", {bar(40, h - 30.0f, h - 3.0f)}, true, 0.0f},
        {"a panel down the side, taller than the console", {bar(40, h - panelHeight - 20.0f, h)}, true, 0.0f},
        {"a hidden bar", {bar(40, h - 30.0f, h)}, false, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::shared_ptr<GuiWindow>> windows;
        for (const Rect2D& rect : c.windows) {
            windows.push_back(GuiWindow::create("W", app->debugWindow()->theme(), rect));
            windows.back()->setVisible(c.visible);
            app->addWidget(windows.back(), false);
        }
        EXPECT_FLOAT_EQ(app->consoleLift(), c.lift);
        for (const auto& window : windows) {
            app->removeWidget(window);
        }
        EXPECT_FLOAT_EQ(app->consoleLift(), 0.0f);
    }
}

TEST_F(TAppGLTest, TheDeveloperHUDJoinsTheWidgetsAndDrivesTheAppsOwnSwitches) {
    settings.screenshotDirectory = "../journal";
    const auto app = makeApp();
    EXPECT_EQ(app->developerWindow(), nullptr);
    app->createDeveloperHUD();
    const std::shared_ptr<DeveloperWindow> bar = app->developerWindow();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(app->widgetManager()->contains(bar));
    EXPECT_TRUE(app->widgetManager()->contains(bar->cameraWindow()));
    EXPECT_TRUE(app->widgetManager()->contains(bar->profiler()));
    EXPECT_FALSE(bar->profiler()->visible());
    EXPECT_EQ(bar->screenshotDirectory(), "../journal/");
    EXPECT_FLOAT_EQ(bar->rect().x1(), float(window->width()));
    EXPECT_FLOAT_EQ(bar->rect().y1(), float(window->height()));

    const auto click = [](GuiControl* control) {
        TEvent event;
        event.button.type = TEventType::MOUSE_BUTTON_DOWN;
        event.button.state = 1;
        event.button.x = uint16_t(control->clickRect().center().x);
        event.button.y = uint16_t(control->clickRect().center().y);
        control->onEvent(event);
    };
    ASSERT_TRUE(app->m_showRenderingStats);
    click(bar->toolButton(7));
    EXPECT_FALSE(app->m_showRenderingStats);
    ASSERT_FALSE(app->debugWindow()->visible());
    click(bar->toolButton(6));
    EXPECT_TRUE(app->debugWindow()->visible());

    // F11 reaches the bar through the application's widgets.
    EXPECT_TRUE(app->widgetManager()->onEvent(keyEvent(TEventType::KEY_DOWN, TKey::F11)));
    EXPECT_FALSE(bar->visible());
    EXPECT_TRUE(app->widgetManager()->onEvent(keyEvent(TEventType::KEY_DOWN, TKey::F11)));
    EXPECT_TRUE(bar->visible());

    // A second call replaces the bar rather than stacking another.
    app->createDeveloperHUD();
    EXPECT_NE(app->developerWindow(), bar);
    app->beginRun();
    app->oneFrame();
    EXPECT_FALSE(app->widgetManager()->contains(bar));
    EXPECT_TRUE(app->widgetManager()->contains(app->developerWindow()));
}

TEST_F(TAppGLTest, ASecondDeveloperHUDReplacesEverythingTheFirstPutAmongTheWidgets) {
    const auto app = makeApp();
    app->beginRun();  // makes the scene, so the tools have a scene editor too
    const int without = app->widgetManager()->size();
    app->createDeveloperHUD();
    app->oneFrame();
    const int with = app->widgetManager()->size();
    EXPECT_GT(with, without);
    const std::shared_ptr<DeveloperWindow> first = app->developerWindow();
    ASSERT_NE(first->sceneEditor(), nullptr);
    const std::shared_ptr<Widget> firstPath = first->cameraWindow()->pathManipulator();
    EXPECT_TRUE(app->widgetManager()->contains(firstPath));

    app->createDeveloperHUD();
    app->oneFrame();
    const std::shared_ptr<DeveloperWindow> second = app->developerWindow();
    ASSERT_NE(second, first);
    EXPECT_EQ(app->widgetManager()->size(), with);
    const std::shared_ptr<Widget> previous[] = {first, firstPath, first->cameraWindow(), first->captureDialog(),
                                                first->profiler(), first->sceneEditor()};
    for (const std::shared_ptr<Widget>& widget : previous) {
        EXPECT_FALSE(app->widgetManager()->contains(widget));
    }
    for (const std::shared_ptr<Widget>& widget :
         {std::shared_ptr<Widget>(second), std::shared_ptr<Widget>(second->cameraWindow()->pathManipulator()),
          std::shared_ptr<Widget>(second->profiler()), std::shared_ptr<Widget>(second->sceneEditor())}) {
        EXPECT_TRUE(app->widgetManager()->contains(widget));
    }

    // A path being played drives the camera through the tools' path manipulator: replaced, the
    // camera goes back to flying.
    app->setCameraManipulator(second->cameraWindow()->pathManipulator());
    app->createDeveloperHUD();
    app->oneFrame();
    EXPECT_EQ(app->widgetManager()->size(), with);
    const std::shared_ptr<Manipulator> flying = app->m_debugController;
    EXPECT_EQ(app->cameraManipulator(), flying);
    EXPECT_TRUE(app->widgetManager()->contains(flying));
}

// The scene editor goes with the bar: a bar moved to another manager takes it along, and docked
// there it lies under the camera window, in that manager's window.
TEST_F(TAppGLTest, ABarMovedToAnotherManagerTakesTheSceneEditorAlong) {
    auto app = makeApp();
    app->beginRun();
    app->createDeveloperHUD();
    app->oneFrame();
    const std::shared_ptr<DeveloperWindow> bar = app->developerWindow();
    const std::shared_ptr<SceneEditorWindow> editor = bar->sceneEditor();
    ASSERT_NE(editor, nullptr);
    TarrowTest::FakeWindow bigger{1000, 700};
    const std::shared_ptr<WidgetManager> other = WidgetManager::create(&bigger);

    app->widgetManager()->remove(bar);
    other->add(bar);
    EXPECT_TRUE(other->contains(editor));
    EXPECT_FALSE(app->widgetManager()->contains(editor));
    EXPECT_FLOAT_EQ(editor->rect().x0(), bar->cameraWindow()->rect().x0());
    EXPECT_FLOAT_EQ(editor->rect().y0(), bar->cameraWindow()->rect().y1() + 15.0f);
    other->remove(bar);
    app->endRun();
}

TEST_F(TAppGLTest, TheDeveloperToolsGoWithTheApplication) {
    auto app = makeApp();
    app->beginRun();
    app->createDeveloperHUD();
    app->developerWindow()->openTextureBrowser();
    app->oneFrame();
    std::vector<std::weak_ptr<Widget>> tools;
    {
        const std::shared_ptr<DeveloperWindow>& bar = app->developerWindow();
        ASSERT_NE(bar->sceneEditor(), nullptr);
        tools = {bar, bar->cameraWindow(), bar->cameraWindow()->pathManipulator(), bar->captureDialog(),
                 bar->profiler(), bar->sceneEditor()};
    }
    // Every widget, the texture browser and the scene editor's helpers among them.
    for (int i = 0; i < app->widgetManager()->size(); ++i) {
        tools.push_back((*app->widgetManager())[i]);
    }
    app->endRun();
    app.reset();
    for (size_t i = 0; i < tools.size(); ++i) {
        EXPECT_TRUE(tools[i].expired()) << "tool " << i << " outlives the application";
    }
}

// The debug camera window on the running application, clicked and keyed through the window's
// events: a path recorded, played and stopped can be recorded again with the space bar.
TEST_F(TAppGLTest, ACameraPathCanBeRecordedAgainAfterItWasPlayed) {
    const auto app = makeApp();
    app->beginRun();
    app->createDeveloperHUD();
    app->oneFrame();
    const std::shared_ptr<CameraControlWindow> cameraWindow = app->developerWindow()->cameraWindow();
    const std::shared_ptr<UprightSplineManipulator> path = cameraWindow->pathManipulator();
    // On top of the other tools and clear of them, as a user drags it.
    cameraWindow->setRect(Rect2D::xywh(Vector2(0, 0), cameraWindow->collapsedSize()));
    app->widgetManager()->setFocusedWidget(cameraWindow, true);
    const auto click = [&](GuiControl* control) {
        Vector2 c = control->rect().center();
        for (const GuiContainer* p = control->parent(); p != nullptr; p = p->parent()) {
            c += p->clientRect().min();
        }
        c += cameraWindow->clientRect().min();
        for (const TEventType type : {TEventType::MOUSE_BUTTON_DOWN, TEventType::MOUSE_BUTTON_UP}) {
            window->fireEvent(TarrowTest::buttonEvent(type, c));
        }
        app->oneFrame();
        app->oneFrame();
    };
    click(cameraWindow->expandButton());
    ASSERT_TRUE(cameraWindow->expanded());
    cameraWindow->setRect(Rect2D::xywh(Vector2(0, 0), cameraWindow->expandedSize()));
    GuiTabPane* tabs = cameraWindow->tabPane();
    for (int i = 0; i < tabs->numTabs(); ++i) {
        if (tabs->tabDropDown()->item(i).text() == "Spline") {
            tabs->setSelectedTabId(tabs->tabId(i));
        }
    }
    app->oneFrame();
    const auto space = [&] {
        window->fireEvent(keyEvent(TEventType::KEY_DOWN, TKey::SPACE));
        window->fireEvent(keyEvent(TEventType::KEY_UP, TKey::SPACE));
        app->oneFrame();
    };

    click(cameraWindow->recordButton());
    ASSERT_EQ(path->mode(), UprightSplineManipulator::RECORD_ON_KEY);
    space();
    space();
    ASSERT_EQ(path->spline.control.size(), 2);
    click(cameraWindow->playButton());
    ASSERT_EQ(path->mode(), UprightSplineManipulator::PLAYBACK);
    EXPECT_EQ(app->cameraManipulator(), path) << "the path drives the camera";
    click(cameraWindow->stopButton());
    ASSERT_EQ(path->mode(), UprightSplineManipulator::INACTIVE);
    EXPECT_EQ(app->cameraManipulator(), app->m_debugController) << "the user flies again";

    click(cameraWindow->recordButton());
    ASSERT_EQ(path->mode(), UprightSplineManipulator::RECORD_ON_KEY);
    EXPECT_EQ(path->spline.control.size(), 0) << "recording starts a new path";
    space();
    EXPECT_EQ(path->spline.control.size(), 1) << "the space bar places a point of the new path";
    EXPECT_TRUE(app->widgetManager()->contains(path));
}

// Each frame moves the clocks on by its own steps: the real one by the time the frame took.
TEST_F(TAppGLTest, EachFrameAdvancesTheRealAndSimulationClocksByItsSteps) {
    struct Clocks : ProbeApp {
        using ProbeApp::ProbeApp;
        std::vector<double> real, sim, realSteps, simSteps;
        void setRealTime(double t) override {
            real.push_back(t);
            ProbeApp::setRealTime(t);
        }
        void setSimTime(double t) override {
            sim.push_back(t);
            ProbeApp::setSimTime(t);
        }
        void onAfterSimulation(double rdt, double sdt, double) override {
            realSteps.push_back(rdt);
            simSteps.push_back(sdt);
        }
    };
    const auto app = std::make_unique<Clocks>(settings, window);
    app->setFrameDuration(1.0 / 60.0, 0.25);
    for (int i = 0; i < 3; ++i) {
        app->oneFrame();
    }
    ASSERT_EQ(app->real.size(), 3u);
    ASSERT_EQ(app->sim.size(), 3u);
    ASSERT_EQ(app->realSteps.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_GT(app->realSteps[i], 0.0);
        EXPECT_DOUBLE_EQ(app->simSteps[i], 0.25);
        EXPECT_DOUBLE_EQ(app->real[i], (i == 0 ? 0.0 : app->real[i - 1]) + app->realSteps[i]) << i;
        EXPECT_DOUBLE_EQ(app->sim[i], (i == 0 ? 0.0 : app->sim[i - 1]) + 0.25) << i;
    }
}

// However many times a frame runs its events and simulation, it poses and draws once; fewer than
// one run counts as one. Each run moves the simulation clock on by a step.
TEST_F(TAppGLTest, EachDrawnFrameRunsItsEventsAndSimulationStepsPerFrameTimes) {
    const struct {
        int32_t stepsPerFrame;
        int runs;
    } cases[] = {{3, 3}, {1, 1}, {0, 1}, {-2, 1}};
    const auto app = makeApp();
    app->setFrameDuration(1.0 / 60.0, 0.125);
    app->beginRun();
    int simulations = 0;
    app->eachFrame = [&](ProbeApp&) { ++simulations; };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stepsPerFrame);
        app->m_simulationStepsPerFrame = c.stepsPerFrame;
        simulations = 0;
        const int framesBefore = app->frames;
        const double simTimeBefore = app->m_simTime;
        app->oneFrame();
        EXPECT_EQ(simulations, c.runs);
        EXPECT_EQ(app->frames - framesBefore, 1);
        EXPECT_DOUBLE_EQ(app->m_simTime - simTimeBefore, 0.125 * c.runs);
    }
}

// What a frame draws is where that frame's keys flew the debug camera, not where the frame before
// left it.
TEST_F(TAppGLTest, EachFrameDrawsFromWhereTheCameraFlewInIt) {
    const auto app = makeApp();
    app->beginRun();
    app->oneFrame();
    window->fireEvent(keyEvent(TEventType::KEY_DOWN, 'w'));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const Vector3 before = app->debugCamera()->frame().translation;
        app->oneFrame();
        const Vector3 flown = app->cameraManipulator()->frame().translation;
        EXPECT_GT((flown - before).length(), 0.0f) << "W flies the camera every frame";
        EXPECT_EQ(app->debugCamera()->frame().translation, flown);
        EXPECT_EQ(app->viewPositions.back(), flown);
    }
    window->fireEvent(keyEvent(TEventType::KEY_UP, 'w'));
    app->oneFrame();
}

// The 3-D pass draws through the camera the user looks through, with its own field of view.
TEST_F(TAppGLTest, TheThreeDPassDrawsFromTheActiveCamera) {
    struct Viewer : ProbeApp {
        using ProbeApp::ProbeApp;
        CoordinateFrame drawnFrom;
        Matrix4 drawnWith;
        void onGraphics3D(RenderDevice* rd, Array<std::shared_ptr<Surface>>& posed3D) override {
            drawnFrom = rd->cameraToWorldMatrix();
            drawnWith = rd->projectionMatrix();
            ProbeApp::onGraphics3D(rd, posed3D);
        }
    };
    const auto app = std::make_unique<Viewer>(settings, window);
    app->beginRun();
    const std::shared_ptr<Camera> sceneCamera = Camera::create("Scene Camera");
    sceneCamera->setFrame(CoordinateFrame(Matrix3::fromAxisAngle(Vector3(0, 1, 0), 0.6f), Vector3(3, -2, 9)));
    sceneCamera->projection().setFieldOfView(0.4f, FOVDirection::VERTICAL);
    for (const std::shared_ptr<Camera>& camera : {sceneCamera, app->debugCamera()}) {
        SCOPED_TRACE(camera->name());
        app->setActiveCamera(camera);
        app->oneFrame();
        EXPECT_EQ(app->drawnFrom, camera->frame());
        RenderDevice* rd = app->renderDevice();
        rd->pushState();
        rd->setProjectionMatrix(camera->projection());
        const Matrix4 expected = rd->projectionMatrix();
        rd->popState();
        EXPECT_EQ(app->drawnWith, expected);
    }
}

// G moves the debug camera to 1.5 units short of what is under the cursor along its view, keeping its
// direction, and the flying goes on from there; while the user looks through another camera, G
// leaves the debug camera alone. G is never consumed.
TEST_F(TAppGLTest, GMovesTheDebugCameraInFrontOfWhatIsUnderTheCursor) {
    TarrowTest::TemporaryDirectory dir;
    const std::string crate = writeCrate(dir);
    const auto app = makeScriptedApp();
    app->beginRun();
    const Rect2D viewport = app->renderDevice()->viewport();
    const Vector2 centre(viewport.width() / 2.0f, viewport.height() / 2.0f);
    scripted.cursor = centre;
    const CoordinateFrame start(Matrix3::fromAxisAngle(Vector3(0, 1, 0), 0.0f), Vector3(0.25f, -0.5f, 10));
    app->debugCamera()->setFrame(start);
    app->m_debugController->setFrame(start);
    // The cube's centre 4 units ahead, its near face at z = 7.
    app->addDroppedModel(crate, int(centre.x), int(centre.y));
    const std::shared_ptr<Camera> sceneCamera = Camera::create("Scene Camera");
    sceneCamera->setFrame(CoordinateFrame(Vector3(0.25f, -0.5f, 20)));

    const struct {
        const char* lookingThrough;
        bool debugCamera;
        float z;  // where the debug camera ends
    } cases[] = {{"another camera", false, 10.0f}, {"the debug camera", true, 8.5f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lookingThrough);
        app->debugCamera()->setFrame(start);
        app->m_debugController->setFrame(start);
        app->setActiveCamera(c.debugCamera ? app->debugCamera() : sceneCamera);
        EXPECT_FALSE(app->onEvent(keyEvent(TEventType::KEY_DOWN, 'g')));
        const CoordinateFrame moved = app->debugCamera()->frame();
        EXPECT_NEAR(moved.translation.z, c.z, 0.05f);
        EXPECT_NEAR(moved.translation.x, 0.25f, 0.05f);
        EXPECT_NEAR(moved.translation.y, -0.5f, 0.05f);
        EXPECT_EQ(moved.rotation, start.rotation);
        app->oneFrame();
        EXPECT_NEAR(app->debugCamera()->frame().translation.z, c.z, 0.05f) << "the flying goes on from there";
    }
}

// A new camera manipulator joins the widgets with the focus; setting the same one again leaves
// the focus where it is.
TEST_F(TAppGLTest, ANewCameraManipulatorTakesTheFocusAndTheSameOneLeavesIt) {
    const auto app = makeApp();
    const std::shared_ptr<Manipulator> manipulator = FirstPersonManipulator::create(app->userInput());
    app->setCameraManipulator(manipulator);
    EXPECT_EQ(app->cameraManipulator(), manipulator);
    EXPECT_EQ(app->widgetManager()->focusedWidget(), manipulator);

    const auto other = std::make_shared<Swallower>();
    app->addWidget(other, true);
    app->setCameraManipulator(manipulator);
    EXPECT_EQ(app->widgetManager()->focusedWidget(), other);
}

TEST_F(TAppGLTest, ARunDrawsFramesUntilEscapeAndLogsItsStartAndFiles) {
    const auto app = makeApp();
    constexpr int framesBeforeEscape = 5;
    app->eachFrame = [&](ProbeApp& self) {
        ASSERT_NE(self.scene(), nullptr) << "the default initialisation makes a scene";
        if (self.frames == framesBeforeEscape) {
            window->fireEvent(keyEvent(TEventType::KEY_DOWN, TKey::ESCAPE));
        }
    };
    EXPECT_EQ(app->run(), 0);
    // Fired during the sixth frame's simulation, the key is read by the seventh, which completes.
    EXPECT_EQ(app->frames, framesBeforeEscape + 2);

    const std::string text = log.contents();
    for (const char* entry : {"Entering TApp::TApp()", "cwd = ", "Entering TApp::loadFont(\"console-small.fnt\")",
                              "Done TApp::TApp()", "Files Used"}) {
        EXPECT_NE(text.find(entry), std::string::npos) << entry;
    }
}

TEST_F(TAppGLTest, AWindowLoopStartsStepsAndEndsTheApplicationItHolds) {
    const auto app = makeApp();
    window->pushLoopBody(app.get());
    EXPECT_NE(app->scene(), nullptr) << "pushing starts the run";
    // A function pushed above the application runs first and pops itself; then the application's
    // frames run until it pops itself during its third frame.
    static int calls = 0;
    calls = 0;
    window->pushLoopBody(
        [](void* data) {
            ++calls;
            static_cast<OSWindow*>(data)->popLoopBody();
        },
        window);
    app->eachFrame = [&](ProbeApp& self) {
        if (self.frames == 2) {
            window->popLoopBody();
        }
    };
    window->runMainLoop();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(app->frames, 3) << "the frame that ended the run completes";
    EXPECT_EQ(app->cleanups, 1) << "popping the application ends its run";
}

// With one application's loop above another's, popping ends the run of the upper one only; the
// lower one's frames then go on until it pops itself.
TEST_F(TAppGLTest, PoppingTheUpperOfTwoApplicationsEndsOnlyItsRun) {
    const auto lower = makeApp();
    const auto upper = makeApp();
    window->pushLoopBody(lower.get());
    window->pushLoopBody(upper.get());
    upper->eachFrame = [&](ProbeApp& self) {
        if (self.frames == 1) {
            window->popLoopBody();
        }
    };
    lower->eachFrame = [&](ProbeApp& self) {
        EXPECT_EQ(self.cleanups, 0) << "the lower run goes on";
        EXPECT_EQ(upper->cleanups, 1) << "the upper run has ended";
        if (self.frames == 3) {
            window->popLoopBody();
        }
    };
    window->runMainLoop();
    EXPECT_EQ(upper->frames, 2);
    EXPECT_EQ(upper->cleanups, 1);
    EXPECT_EQ(lower->frames, 4);
    EXPECT_EQ(lower->cleanups, 1);
}

// The window's close box ends the program as ESC does: the frame in which the close arrives
// completes, and the run returns 0. No frame before it ends the run.
TEST_F(TAppGLTest, ClosingTheWindowEndsTheRunWithExitCodeZero) {
    const auto app = makeApp();
    constexpr int framesBeforeClosing = 4;
    app->eachFrame = [&](ProbeApp& self) {
        if (self.frames == 1) {
            // Nobody takes these; none of them is a close.
            TEvent motion;
            motion.motion.type = TEventType::MOUSE_MOTION;
            motion.motion.x = 20;
            motion.motion.y = 10;
            window->fireEvent(motion);
            window->fireEvent(keyEvent(TEventType::KEY_DOWN, 'q'));
            window->fireEvent(keyEvent(TEventType::KEY_UP, 'q'));
        } else if (self.frames == framesBeforeClosing) {
            GLFWWindow::windowCloseCallback(window->handle());
        } else if (self.frames == 40) {
            // A close that is lost would run for ever: end it here, with a code of our own.
            self.setExitCode(99);
        }
    };
    EXPECT_EQ(app->run(), 0);
    EXPECT_EQ(app->frames, framesBeforeClosing + 2);
    EXPECT_EQ(app->cleanups, 1);
}

// Each frame hands every widget each of its callbacks once.
TEST_F(TAppGLTest, EachFrameCallsEveryWidgetOnceInEachPhase) {
    struct Counting : Widget {
        std::map<std::string, int> calls;
        void onAfterEvents() override { ++calls["after events"]; }
        void onUserInput(UserInput*) override { ++calls["user input"]; }
        void onNetwork() override { ++calls["network"]; }
        void onAI() override { ++calls["ai"]; }
        void onSimulation(double, double, double) override { ++calls["simulation"]; }
        void onPose(Array<std::shared_ptr<Surface>>&, Array<std::shared_ptr<Surface2D>>&) override { ++calls["pose"]; }
    };
    const auto app = makeApp();
    app->beginRun();
    const auto counting = std::make_shared<Counting>();
    app->addWidget(counting, false);
    for (int i = 0; i < 3; ++i) {
        app->oneFrame();
    }
    EXPECT_EQ(counting->calls, (std::map<std::string, int>{{"after events", 3}, {"user input", 3}, {"network", 3},
                                                           {"ai", 3}, {"simulation", 3}, {"pose", 3}}));
}

// What the widgets and the scene pose lasts one frame: each frame's arrays hold that frame's
// surfaces only, however many frames ran before.
TEST_F(TAppGLTest, EachFrameDrawsOnlyWhatWasPosedForIt) {
    struct Poser : Widget {
        std::shared_ptr<Surface> figure = VisualizeCameraSurface::create(Camera::create("figure"));
        void onPose(Array<std::shared_ptr<Surface>>& posed3D, Array<std::shared_ptr<Surface2D>>& posed2D) override {
            posed3D.append(figure);
            posed2D.append(sharedThis<Surface2D>());
        }
    };
    struct Counter : ProbeApp {
        using ProbeApp::ProbeApp;
        const Surface* figure = nullptr;
        const Surface2D* sticker = nullptr;
        std::vector<std::pair<int, int>> seen;
        void onGraphics(RenderDevice* rd, Array<std::shared_ptr<Surface>>& posed3D,
                        Array<std::shared_ptr<Surface2D>>& posed2D) override {
            int figures = 0;
            int stickers = 0;
            for (const std::shared_ptr<Surface>& s : posed3D) {
                figures += s.get() == figure ? 1 : 0;
            }
            for (const std::shared_ptr<Surface2D>& s : posed2D) {
                stickers += s.get() == sticker ? 1 : 0;
            }
            seen.emplace_back(figures, stickers);
            ProbeApp::onGraphics(rd, posed3D, posed2D);
        }
    };
    const auto app = std::make_unique<Counter>(settings, window);
    app->beginRun();
    const auto poser = std::make_shared<Poser>();
    app->addWidget(poser, false);
    app->figure = poser->figure.get();
    app->sticker = poser.get();
    for (int i = 0; i < 3; ++i) {
        app->oneFrame();
    }
    EXPECT_EQ(app->seen, (std::vector<std::pair<int, int>>(3, std::make_pair(1, 1))));
}

// The window made taller only: the device draws into the new height at once, and the next frame
// gives the main framebuffer the new height with its guard band.
TEST_F(TAppGLTest, AResizeOfTheHeightAloneReachesTheViewportAndTheFramebuffer) {
    settings.depthGuardBandThickness = Vector2int16(6, 2);
    const auto app = makeApp();
    app->beginRun();
    app->oneFrame();
    const int width = window->width();
    const int height = window->height();
    const auto colorSize = [&] {
        const std::shared_ptr<Texture>& color = app->frameBuffer()->texture(GL_COLOR_ATTACHMENT0);
        return std::make_pair(color->width(), color->height());
    };
    ASSERT_EQ(colorSize(), std::make_pair(width + 12, height + 4));

    for (const int taller : {height + 24, height}) {
        SCOPED_TRACE(taller);
        GLFWWindow::windowSizeCallback(window->handle(), width, taller);
        EXPECT_EQ(app->renderDevice()->viewport(), Rect2D::xywh(0, 0, float(width), float(taller)));
        app->oneFrame();
        EXPECT_EQ(colorSize(), std::make_pair(width + 12, taller + 4));
        EXPECT_EQ(app->renderDevice()->viewport(), Rect2D::xywh(0, 0, float(width), float(taller)));
    }
}

// Each face of a cube-map render covers 90 degrees across, in both directions: a thin upright bar
// 30 degrees right of the face's axis and a flat one 20 degrees above it land where the tangents
// put them on a face whose edges are 45 degrees off the axis.
TEST_F(TAppGLTest, EachCubeMapFaceCoversNinetyDegrees) {
    struct Bars : ProbeApp {
        using ProbeApp::ProbeApp;
        void onGraphics3D(RenderDevice* rd, Array<std::shared_ptr<Surface>>&) override {
            const std::shared_ptr<Camera> eye = activeCamera();
            // The window-sized depth buffer would cut the drawing down to its own size; the bars
            // need no depth (an application renders its G-buffer's depth at the frame's size here).
            frameBuffer()->clear(GL_DEPTH_ATTACHMENT);
            rd->pushState(frameBuffer());
            rd->setProjectionAndCameraMatrix(eye->projection(), eye->frame());
            rd->setColorClearValue(Color4(0, 0, 0, 1));
            rd->clear();
            rd->setColor(Color4(1, 1, 1, 1));
            const CoordinateFrame& f = eye->frame();
            // Camera space, 10 units ahead: x right, y up, -z ahead.
            const auto at = [&](float x, float y) { return f.pointToWorldSpace(Vector3(x, y, -10.0f)); };
            const float right = 10.0f * std::tan(30.0f * float(M_PI) / 180.0f);
            const float up = 10.0f * std::tan(20.0f * float(M_PI) / 180.0f);
            const float half = 0.12f;
            rd->beginPrimitive(PrimitiveType::QUADS);
            for (const Vector2& corner : {Vector2(right - half, -4), Vector2(right + half, -4),
                                          Vector2(right + half, 4), Vector2(right - half, 4)}) {
                rd->sendVertex(at(corner.x, corner.y));
            }
            for (const Vector2& corner : {Vector2(-9, up - half), Vector2(-1, up - half), Vector2(-1, up + half),
                                          Vector2(-9, up + half)}) {
                rd->sendVertex(at(corner.x, corner.y));
            }
            rd->endPrimitive();
            rd->popState();
        }
    };
    const auto app = std::make_unique<Bars>(settings, window);
    app->beginRun();
    constexpr int resolution = 96;
    Array<std::shared_ptr<Texture>> faces;
    app->renderCubeMap(app->renderDevice(), faces, app->debugCamera(), resolution);
    ASSERT_EQ(faces.size(), 6);
    const float centre = resolution / 2.0f;
    const float barColumn = centre * (1.0f + std::tan(30.0f * float(M_PI) / 180.0f));
    const float barRowOff = centre * std::tan(20.0f * float(M_PI) / 180.0f);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const std::shared_ptr<Image> face = faces[i]->toImage(ImageFormat::RGB8());
        ASSERT_EQ(face->width(), resolution);
        // Brightest column of a row crossed by the upright bar only, and brightest row of a column
        // crossed by the flat bar only; the film leaves the bars bright and the rest dark.
        const auto brightness = [&](int x, int y) {
            Color4uint8 c;
            face->get(Vector2int32(x, y), c);
            return int(c.r) + c.g + c.b;
        };
        const int barRow = int(centre);
        int bestColumn = 0;
        for (int x = 0; x < resolution; ++x) {
            bestColumn = brightness(x, barRow) > brightness(bestColumn, barRow) ? x : bestColumn;
        }
        const int flatColumn = int(centre * 0.4f);
        int bestRow = 0;
        for (int y = 0; y < resolution; ++y) {
            bestRow = brightness(flatColumn, y) > brightness(flatColumn, bestRow) ? y : bestRow;
        }
        EXPECT_GT(brightness(bestColumn, barRow), 300);
        EXPECT_GT(brightness(flatColumn, bestRow), 300);
        EXPECT_NEAR(bestColumn + 0.5f, barColumn, 1.5f);
        // Rows may count from either edge; the distance from the centre is what the angle sets.
        EXPECT_NEAR(std::fabs(bestRow + 0.5f - centre), barRowOff, 1.5f);
        if (i == 0) {
            TarrowTest::saveTestFrame(*face, "TAppGLTest-cubeFace");
        }
    }
}

// Loading the same scene again while the user flies the debug camera leaves the view where the
// user flew it; another scene hands the view to its own camera.
TEST_F(TAppGLTest, ReloadingTheSceneWhileFlyingTheDebugCameraKeepsTheView) {
    TarrowTest::TemporaryDirectory dir;
    const std::string room =
        dir.write("room.Scene.Any", "{ name = \"Room\"; entities = { eye = Camera { frame = Point3(4, 5, 6); }; }; }");
    const std::string hall =
        dir.write("hall.Scene.Any", "{ name = \"Hall\"; entities = { eye = Camera { frame = Point3(-3, 1, 2); }; }; }");
    const std::string broken = dir.write("broken.Scene.Any", "{ name = \"Broken\"; entities = { a = ; }; }");
    const auto app = makeApp();
    app->beginRun();
    // A failure long before is forgotten once a scene has loaded.
    app->loadScene(broken);
    app->loadScene(room);
    // Looking through the scene's camera, W flies nothing.
    window->fireEvent(keyEvent(TEventType::KEY_DOWN, 'w'));
    for (int i = 0; i < 2; ++i) {
        app->oneFrame();
    }
    window->fireEvent(keyEvent(TEventType::KEY_UP, 'w'));
    app->oneFrame();
    EXPECT_FALSE(app->cameraManipulator()->active());
    EXPECT_EQ(app->debugCamera()->frame().translation, Vector3(4, 5, 6));

    app->setActiveCamera(app->debugCamera());
    window->fireEvent(keyEvent(TEventType::KEY_DOWN, 'w'));
    for (int i = 0; i < 3; ++i) {
        app->oneFrame();
    }
    window->fireEvent(keyEvent(TEventType::KEY_UP, 'w'));
    app->oneFrame();
    const CoordinateFrame flown = app->debugCamera()->frame();
    ASSERT_GT((flown.translation - Vector3(4, 5, 6)).length(), 0.01f) << "W flew the camera";

    app->loadScene(room);
    app->oneFrame();
    EXPECT_EQ(app->activeCamera(), app->debugCamera());
    EXPECT_EQ(app->debugCamera()->frame().translation, flown.translation);
    EXPECT_EQ(app->debugCamera()->frame().rotation, flown.rotation);

    app->loadScene(hall);
    app->oneFrame();
    EXPECT_EQ(app->activeCamera(), app->scene()->defaultCamera());
    EXPECT_EQ(app->debugCamera()->frame().translation, Vector3(-3, 1, 2));
}


} // namespace
} // namespace Tarrow
