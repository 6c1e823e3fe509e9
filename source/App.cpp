// The demo application's start-up, initialisation and the rendering road of one frame.
#include "App.h"

#include "MarloDoF.h"

#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/Profiler.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gui/GuiWindow.h>
#include <GLTarrow/render/AmbientOcclusion.h>
#include <GLTarrow/render/Film.h>
#include <GLTarrow/render/LocalLightingEnvironment.h>
#include <GLTarrow/render/MotionBlur.h>
#include <GLTarrow/render/Surface.h>
#include <GLTarrow/scene/Camera.h>
#include <GLTarrow/scene/Scene.h>
#include <GLTarrow/tools/CameraControlWindow.h>
#include <GLTarrow/tools/DeveloperWindow.h>
#include <GLTarrow/window/OSWindow.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/platform/fileAccess.h>

#include <GL/glew.h>

#include <mutex>

using namespace Tarrow;

namespace {

/** Names one pass of the frame in the profiler, so the slowest pass can be found. */
class PassEvent {
public:
    // Opens a profiler event under the given name, with __FILE__ expanded here and the caller's
    // line; the destructor closes it, so each braced block in onGraphics3D that holds a PassEvent
    // is timed as one pass. Copying is deleted so each begin has exactly one end.
    PassEvent(const char* name, int line) { Profiler::beginEvent(name, __FILE__, line); }
    ~PassEvent() { Profiler::endEvent(); }
    PassEvent(const PassEvent&) = delete;
    PassEvent& operator=(const PassEvent&) = delete;
};

} // namespace

// Starts from the settings parsed from the command line and overrides only the fields below. Both
// guard bands are zero, so onGraphics3D gets a trim band of (0, 0) and skips the guard-band clip.
TApp::Settings App::startupSettings(int argc, const char* argv[]) {
    TApp::Settings settings(argc, argv);
    settings.window.caption = "Depth of Field";
    settings.window.width = 1280;
    settings.window.height = 720;
    settings.window.asynchronous = false;
    settings.colorGuardBandThickness = Vector2int16(0, 0);
    settings.depthGuardBandThickness = Vector2int16(0, 0);
    settings.dataDir = FileSystem::currentDirectory();
    settings.screenshotDirectory = "../journal/";
    return settings;
}

bool App::enterDataFiles() {
    Array<String> searchPath;
    searchPath.append(".");
    Scene::setSceneSearchPaths(searchPath);

    // The lock is held across the check, the directory change and the cache clear, so no other
    // holder of FileSystem::mutex runs between them; on either false return the working directory
    // is as it was.
    const std::lock_guard<TMutex> lock(FileSystem::mutex);
    if (!FileSystem::isDirectory("data-files")) {
        return false;
    }
    if (!platform::setCurrentDirectory("data-files")) {
        return false;
    }
    // Relative names now mean something else.
    FileSystem::clearCache();
    return true;
}

App::App(const TApp::Settings& settings, OSWindow* window) : TApp(settings, window) {}

App::~App() {
    // Drops this App's reference in the destructor's body, before TApp's destructor runs; a copy
    // taken through marloDoF() keeps the effect alive past this point.
    m_marloDoF.reset();
}

void App::endProgram() {
    m_endProgram = true;
}

void App::onInit() {
    // TApp::onInit comes first so m_renderDevice exists for setAutoSwap. m_visualizeMode is set
    // before buildGui, whose radio buttons are bound to it, so the "Output" button (value NONE)
    // starts chosen.
    TApp::onInit();
    // The frame road swaps once, before the film pass; the device's end of frame must not swap again.
    m_renderDevice->setAutoSwap(false);
    m_marloDoF = MarloDoF::create();
    m_showRenderingStats = false;
    m_visualizeMode = MarloDoF::NONE;
    buildGui();
    // The camera window sits along the top edge, clear of the panel's buttons.
    GuiWindow& cameraWindow = *developerWindow()->cameraWindow();
    cameraWindow.moveTo(Vector2(cameraWindow.rect().x0(), 0.0f));
    loadScene("Sponza");
    setActiveCamera(debugCamera());
}

void App::onGraphics3D(RenderDevice* rd, Array<std::shared_ptr<Surface>>& posed3D) {
    // Without a scene nothing is drawn and, with auto-swap off, no swap is issued for this frame
    // either.
    if (m_scene == nullptr) {
        return;
    }
    const std::shared_ptr<Camera> camera = activeCamera();
    const Vector2int16 depthBand = m_settings.depthGuardBandThickness;
    const Vector2int16 colorBand = m_settings.colorGuardBandThickness;
    // The part of the depth guard band beyond the color guard band, per axis: depth (16, 16) and
    // color (8, 8) give (8, 8); the startup settings give (0, 0).
    const Vector2int16 trimBand(int16_t(depthBand.x - colorBand.x), int16_t(depthBand.y - colorBand.y));

    m_gbuffer->setSpecification(m_gbufferSpecification);
    m_gbuffer->resize(m_frameBuffer->width(), m_frameBuffer->height());
    // The frame buffer's depth attachment becomes the G-buffer's depth texture, so ambient
    // occlusion, MarloDoF and motion blur all read one and the same depth.
    m_depthBuffer = m_gbuffer->texture(GBuffer::DEPTH);
    m_frameBuffer->set(GL_DEPTH_ATTACHMENT, m_depthBuffer);

    rd->pushState(m_frameBuffer);
    rd->setProjectionAndCameraMatrix(camera->projection(), camera->frame());
    m_gbuffer->prepare(rd, camera, 0.0f, -m_previousSimTimeStep, depthBand, colorBand);
    rd->clear();

    Array<std::shared_ptr<Surface>> visible;
    {
        const PassEvent pass("App::cullAndSort", __LINE__);
        Surface::cull(camera->frame(), camera->projection(), rd->viewport(), posed3D, visible, false);
        // Ascending along the camera's +z axis: the farthest surfaces come first.
        Surface::sortFrontToBack(visible, -camera->frame().lookVector());
    }

    // A local copy: setting its ambientOcclusion changes only this frame's environment, not the
    // scene's.
    LocalLightingEnvironment environment = m_scene->localLightingEnvironment();
    environment.ambientOcclusion = m_ambientOcclusion;

    {
        const PassEvent pass("App::gBuffer", __LINE__);
        Surface::renderIntoGBuffer(rd, visible, m_gbuffer, camera->previousFrame(), false);
    }

    if (colorBand.x != 0 || colorBand.y != 0) {
        rd->setGuardBandClip2D(colorBand);
    }

    {
        const PassEvent pass("App::ambientOcclusion", __LINE__);
        const GBuffer::Encoding& normalEncoding = m_gbufferSpecification.encoding[GBuffer::CS_FACE_NORMAL];
        m_ambientOcclusion->update(rd, environment.ambientOcclusionSettings, camera,
                                   m_frameBuffer->texture(GL_DEPTH_ATTACHMENT), nullptr,
                                   m_gbuffer->texture(GBuffer::CS_FACE_NORMAL),
                                   Vector2(normalEncoding.scale, normalEncoding.bias), trimBand);
    }
    {
        const PassEvent pass("App::forwardShading", __LINE__);
        Surface::render(rd, camera->frame(), camera->projection(), visible, posed3D, environment,
                        Surface::COVERAGE_THRESHOLD, true, trimBand);
    }

    drawDebugShapes();
    m_scene->visualize(rd, sceneVisualizationSettings());

    // The colour read here is also the bound target, since m_frameBuffer is the pushed state, so
    // with depth of field off MarloDoF copies nothing. It opens its own profiler event on its full
    // path, hence no PassEvent.
    m_marloDoF->apply(rd, m_frameBuffer->texture(GL_COLOR_ATTACHMENT0), m_depthBuffer, camera, trimBand,
                      m_visualizeMode);

    {
        const PassEvent pass("App::motionBlur", __LINE__);
        // Runs after the depth of field, so it spreads colour that is already lens-blurred.
        m_motionBlur->apply(rd, m_frameBuffer->texture(GL_COLOR_ATTACHMENT0),
                            m_gbuffer->texture(GBuffer::SS_POSITION_CHANGE),
                            m_gbufferSpecification.encoding[GBuffer::SS_POSITION_CHANGE], m_depthBuffer, camera,
                            trimBand);
    }

    visible.clear();
    rd->popState();
    // This frame's image reaches the screen with the next frame's swap: the film pass below draws
    // into the back buffer that the swap has just handed over.
    {
        const PassEvent pass("App::swapBuffers", __LINE__);
        swapBuffers();
    }
    rd->clear();
    // Declared without braces, this event lasts to the end of the method and so times the film
    // pass alone.
    const PassEvent pass("App::film", __LINE__);
    m_film->exposeAndRender(rd, camera->filmSettings(), m_frameBuffer->texture(GL_COLOR_ATTACHMENT0));
}
