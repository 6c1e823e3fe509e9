// TApp's scene and camera services: loading and saving the scene, the main framebuffer and its
// resize, cube-map renders and their export, the active camera and the camera manipulator.
#include <GLTarrow/app/TApp.h>

#include <GLTarrow/draw/TConsole.h>
#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/GLCaps.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/Renderbuffer.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/model/ModelHit.h>
#include <GLTarrow/render/Film.h>
#include <GLTarrow/scene/Camera.h>
#include <GLTarrow/scene/Entity.h>
#include <GLTarrow/scene/Scene.h>
#include <GLTarrow/scene/SceneVisualizationSettings.h>
#include <GLTarrow/tools/DeveloperWindow.h>
#include <GLTarrow/tools/FirstPersonManipulator.h>
#include <GLTarrow/tools/SceneEditorWindow.h>
#include <GLTarrow/widget/WidgetManager.h>
#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/FilePath.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/TextOutput.h>
#include <Tarrow/core/Log.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/core/System.h>
#include <Tarrow/core/consolePrint.h>
#include <Tarrow/image/Image.h>
#include <Tarrow/image/ImageFormat.h>
#include <Tarrow/image/PixelTransferBuffer.h>

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>

namespace Tarrow {

namespace {

const char* const s_cubeFaceNames[6] = {"POS_X", "NEG_X", "POS_Y", "NEG_Y", "POS_Z", "NEG_Z"};

} // namespace

void TApp::loadScene(const String& sceneName) {
    alwaysAssert(m_scene != nullptr, "TApp::loadScene needs a scene; TApp::onInit creates one");
    drawMessage("Loading " + sceneName + "...");
    // A scene that failed to load never replaced the view, so loading it again (mended) is no reload.
    const String oldSceneName = m_lastLoadFailed ? String() : m_scene->name();
    m_lastLoadFailed = false;
    try {
        m_scene->load(sceneName);
        if (m_scene->name() != oldSceneName || m_activeCamera == nullptr ||
            m_activeCamera->name() != "(Debug Camera)") {
            if (const std::shared_ptr<Camera> sceneCamera = m_scene->defaultCamera()) {
                m_debugCamera->copyParametersFrom(*sceneCamera);
                m_debugController->setFrame(m_debugCamera->frame());
                setActiveCamera(sceneCamera);
            }
        }
        // The report of an earlier failure has done its work.
        if (m_consoleShowsLoadFailure && m_console != nullptr) {
            m_console->setActive(false);
        }
        m_consoleShowsLoadFailure = false;
    } catch (const ParseError& e) {
        bool scanned = false;
        for (const ParseError& unreadable : Scene::unreadableSceneFiles()) {
            scanned = scanned || (unreadable.filename == e.filename && unreadable.line == e.line &&
                                  unreadable.character == e.character && unreadable.message == e.message);
        }
        reportLoadFailure(sceneName, e.filename + format(":%d(%d): ", e.line, e.character), e.message, scanned);
    } catch (const FileNotFound& e) {
        reportLoadFailure(sceneName, String(), e.message, false);
    } catch (const String& message) {
        // The file itself could not be read (too large, or a member of a damaged archive).
        reportLoadFailure(sceneName, String(), message, false);
    }
}

void TApp::reportLoadFailure(const String& sceneName, const String& where, const String& what, bool alreadyLogged) {
    // Once in each place a user looks: the log, the console, the terminal and the window.
    const String message = where + what;
    const String report = format("TApp::loadScene(): cannot load the scene '%s': %s\n", sceneName.c_str(), message.c_str());
    if (!alreadyLogged) {
        logPrintf("%s", report.c_str());
    } else {
        // The scan's list of scene files holds the fault already; the log only says what it cost.
        const String place = where.substr(0, where.size() - 2);
        logPrintf("TApp::loadScene(): cannot load the scene '%s' (see the parse error at %s above)\n",
                  sceneName.c_str(), place.c_str());
    }
    if (m_console != nullptr) {
        // The console shows its last rows: the fault's own line goes last, below what follows it in
        // the report (a missing file's report goes on with every folder tried).
        const size_t lineEnd = report.find('\n');
        const size_t detailsBegin = report.find_first_not_of('\n', lineEnd);
        const size_t detailsEnd = report.find_last_not_of(" \t\r\n");
        if (detailsBegin == String::npos || detailsBegin > detailsEnd) {
            m_console->print(report);
        } else {
            m_console->print(report.substr(detailsBegin, detailsEnd + 1 - detailsBegin) + "\n" +
                             report.substr(0, lineEnd + 1));
        }
    }
    debugPrintf("%s\n", message.c_str());
    // On screen the first line only: a missing file's report goes on with every name tried.
    const String headline = what.substr(0, what.find('\n'));
    drawTitle(where.empty() ? headline : where, where.empty() ? String() : headline, Any(),
              Color3(0.0f, 0.0f, 0.0f), Color4(1.0f, 1.0f, 1.0f, 0.8f));
    m_scene->clear();
    m_lastLoadFailed = true;
    // The title above lasts one frame; the open console keeps the report in view, while the
    // program runs on, until the user closes it or a scene loads.
    if (m_console != nullptr) {
        m_console->setActive(true);
        m_consoleShowsLoadFailure = true;
    }
}

namespace {

// Writes the text beside the file and renames it over the file, so that a failed save (a full
// disk, a folder that cannot be written) leaves the old file whole. Returns an empty string on
// success, else what went wrong.
String replaceFileContents(const String& filename, const String& text) {
    const std::filesystem::path target(filename);
    std::filesystem::path temporary = target;
    temporary.replace_filename("." + target.filename().string() + ".saving");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            return "cannot write in the folder of " + filename;
        }
        out.write(text.data(), std::streamsize(text.size()));
        out.flush();
        if (!out) {
            out.close();
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return "could not write all of " + temporary.string();
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return "could not replace " + filename + " (" + error.message() + ")";
    }
    return String();
}

} // namespace

void TApp::saveScene() {
    if (m_scene == nullptr) {
        return;
    }
    const Any any = m_scene->toAny();
    const String filename = any.source().filename;
    if (filename.empty()) {
        debugPrintf("Could not save: empty filename");
        return;
    }
    TextOutput::Settings settings;
    settings.wrapMode = TextOutput::Settings::NO_WRAP;
    String text = any.unparse(settings);
    if (text.empty() || text.back() != '\n') {
        text += "\n";
    }
    const String problem = replaceFileContents(filename, text);
    if (!problem.empty()) {
        const String message = "Could not save " + filename + ": " + problem;
        debugPrintf("%s\n", message.c_str());
        logPrintf("%s\n", message.c_str());
        drawMessage(message);
        return;
    }
    FileSystem::clearCache(filenamePath(filename));
    debugPrintf("Saved %s\n", filename.c_str());
}

void TApp::setActiveCamera(const std::shared_ptr<Camera>& camera) {
    m_activeCamera = camera;
}

const SceneVisualizationSettings& TApp::sceneVisualizationSettings() const {
    // The scene editor's View tab decides what is drawn; without the developer tools nothing extra is.
    if (m_developerWindow != nullptr && m_developerWindow->sceneEditor() != nullptr) {
        return m_developerWindow->sceneEditor()->m_visualizationSettings;
    }
    static const SceneVisualizationSettings none;
    return none;
}

void TApp::setCameraManipulator(const std::shared_ptr<Manipulator>& manipulator) {
    // The camera window sets it again after every GUI action anywhere; doing so must not take the
    // focus from the widget that has it (the console closes when it loses the focus).
    if (manipulator == m_cameraManipulator) {
        return;
    }
    if (m_cameraManipulator != nullptr) {
        removeWidget(m_cameraManipulator);
        m_cameraManipulator.reset();
    }
    if (manipulator != nullptr) {
        addWidget(manipulator, true);
        m_cameraManipulator = manipulator;
    }
}

void TApp::resize(int32_t width, int32_t height) {
    const Vector2int16 band = m_settings.depthGuardBandThickness;
    // A minimised window reports 0 x 0; the framebuffer keeps a usable size.
    const int w = std::max(width, 8) + 2 * band.x;
    const int h = std::max(height, 8) + 2 * band.y;

    if (m_film == nullptr || m_frameBuffer == nullptr || m_osWindow->isIconified()) {
        return;
    }
    const std::shared_ptr<Texture>& current = m_frameBuffer->texture(GL_COLOR_ATTACHMENT0);
    if (current != nullptr && current->width() == w && current->height() == h) {
        return;
    }

    m_frameBuffer->clear();
    const ImageFormat* colorFormat = GLCaps::firstSupportedTexture(m_settings.film.preferredColorFormats);
    const ImageFormat* depthFormat =
        GLCaps::firstSupportedTextureOrRenderbuffer(m_settings.film.preferredDepthFormats);
    m_frameBuffer->set(GL_COLOR_ATTACHMENT0,
                       Texture::createEmpty("TApp::m_frameBuffer->texture(0)", w, h, colorFormat, Texture::DIM_2D,
                                            Texture::Settings::buffer(), 1));
    if (depthFormat == nullptr) {
        return;
    }
    const GLenum point = depthFormat->stencilBits > 0 ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT;
    if (GLCaps::supportsTexture(depthFormat)) {
        m_depthBuffer = Texture::createEmpty("TApp::m_depthBuffer", w, h, depthFormat, Texture::DIM_2D,
                                             Texture::Settings::buffer(), 1);
        m_frameBuffer->set(point, m_depthBuffer);
    } else {
        m_depthRenderBuffer = Renderbuffer::create("TApp::m_depthRenderBuffer", w, h, depthFormat);
        m_frameBuffer->set(point, m_depthRenderBuffer);
    }
}

void TApp::renderCubeMap(RenderDevice* rd, Array<std::shared_ptr<Texture>>& faces,
                         const std::shared_ptr<Camera>& camera, int resolution) {
    alwaysAssert(m_film != nullptr, "TApp::renderCubeMap needs the film");
    Array<std::shared_ptr<Surface>> surfaces;
    Array<std::shared_ptr<Surface2D>> surfaces2D;
    onPose(surfaces, surfaces2D);

    const std::shared_ptr<Framebuffer> oldFramebuffer = m_frameBuffer;
    m_frameBuffer = Framebuffer::create("Cubemap Render Temp Framebuffer");
    if (m_depthBuffer != nullptr) {
        m_frameBuffer->set(GL_DEPTH_ATTACHMENT, m_depthBuffer);
    }

    const Vector2int16 oldColorBand = m_settings.colorGuardBandThickness;
    const Vector2int16 oldDepthBand = m_settings.depthGuardBandThickness;
    constexpr int band = 256;
    m_settings.colorGuardBandThickness = Vector2int16(128, 128);
    m_settings.depthGuardBandThickness = Vector2int16(band, band);

    const std::shared_ptr<Camera> oldCamera = m_activeCamera;

    const std::shared_ptr<Camera> cubeCamera = Camera::create("Cubemap Camera");
    cubeCamera->copyParametersFrom(*camera);
    cubeCamera->depthOfFieldSettings().setEnabled(false);
    cubeCamera->motionBlurSettings().setEnabled(false);
    // The band's square of resolution + 2 x band pixels covers exactly 90 degrees inside the band.
    cubeCamera->projection().setFieldOfView(2.0f * std::atan(1.0f + 2.0f * band / float(resolution)),
                                            FOVDirection::HORIZONTAL);

    if (faces.size() == 0 || faces[0] == nullptr) {
        faces.resize(6);
        for (int i = 0; i < 6; ++i) {
            faces[i] = Texture::createEmpty(s_cubeFaceNames[i], resolution, resolution, ImageFormat::RGB16F(),
                                            Texture::DIM_2D, Texture::Settings::buffer(), 1);
        }
    }

    // Faces are drawn through onGraphics3D, which may swap; none of them may reach the screen.
    struct CubeMapFlag {
        bool& flag;
        explicit CubeMapFlag(bool& f) : flag(f) { flag = true; }
        ~CubeMapFlag() { flag = false; }
    } rendering(m_renderingCubeMap);

    CoordinateFrame frame = camera->frame();
    for (int i = 0; i < 6; ++i) {
        const std::shared_ptr<Texture> rendered =
            Texture::createEmpty(s_cubeFaceNames[i], resolution + 2 * band, resolution + 2 * band,
                                 ImageFormat::RGB16F(), Texture::DIM_2D, Texture::Settings::buffer(), 1);
        m_frameBuffer->set(GL_COLOR_ATTACHMENT0, rendered);
        frame.rotation = Texture::cubeFaceRotation(i);
        cubeCamera->setFrame(frame);
        setActiveCamera(cubeCamera);
        onGraphics3D(rd, surfaces);
        m_film->exposeAndRender(rd, m_activeCamera->filmSettings(), rendered, faces[i]);
    }

    m_frameBuffer = oldFramebuffer;
    setActiveCamera(oldCamera);
    m_settings.colorGuardBandThickness = oldColorBand;
    m_settings.depthGuardBandThickness = oldDepthBand;
}

void TApp::exportCubeMap() {
    if (m_film == nullptr) {
        // Without the film there is nothing to expose the faces with.
        logPrintf("F8: cube maps need the film, which is disabled\n");
        return;
    }
    Array<std::shared_ptr<Texture>> faces;
    renderCubeMap(m_renderDevice, faces, m_debugCamera, 2048);
    // The back buffer holds what the faces' passes left there; the message must not show it.
    m_renderDevice->clear();
    drawMessage("Saving Cube Map...");
    // Beside the screenshots and videos, never in the working directory (the program runs in its data).
    const String directory = m_settings.screenshotDirectory;
    if (!directory.empty() && !FileSystem::isDirectory(directory)) {
        try {
            FileSystem::createDirectory(directory);
        } catch (...) {
        }
    }
    const Texture::CubeMapInfo& info = Texture::cubeMapConventionInfo(Texture::CUBE_DIRECTX);
    for (int i = 0; i < 6; ++i) {
        const Texture::CubeMapInfo::Face& face = info.face[i];
        const std::shared_ptr<Image> image =
            Image::fromPixelTransferBuffer(faces[i]->toPixelTransferBuffer(ImageFormat::RGB8(), 0));
        image->flipVertical();
        image->rotate(-face.rotations * (M_PI / 2.0));
        if (face.flipY) {
            image->flipVertical();
        }
        if (face.flipX) {
            image->flipHorizontal();
        }
        const String filename = directory + format("cube-%s.png", face.suffix.c_str());
        try {
            image->save(filename);
        } catch (const std::exception& e) {
            consolePrintf("TApp::exportCubeMap(): cannot save %s: %s\n", filename.c_str(), e.what());
            return;
        }
    }
    consolePrintf("Saved cube map faces %scube-*.png\n", directory.c_str());
}

void TApp::addDroppedModel(const String& filename, int32_t x, int32_t y) {
    if (m_scene == nullptr) {
        return;
    }
    ModelHit hit;
    m_scene->intersectEyeRay(m_activeCamera, Vector2(float(x) + 0.5f, float(y) + 0.5f), m_renderDevice->viewport(),
                             m_settings.depthGuardBandThickness, false, Array<std::shared_ptr<Entity>>(), hit);
    if (std::isnan(hit.position.x)) {
        const CoordinateFrame& eye = m_activeCamera->frame();
        hit.set(nullptr, nullptr, nullptr, Vector3(0.0f, 1.0f, 0.0f), eye.translation - eye.rotation.column(2) * 4.0f,
                "", 0, 0, 0.0f, 0.0f);
    }

    Any modelAny;
    modelAny.load(filename);

    // The base name, or the first of base0, base1, ... that names neither an entity nor a model.
    const String base = FilePath::base(filename);
    String name = base;
    for (int i = 0; m_scene->entity(name) != nullptr || m_scene->modelTable().containsKey(name); ++i) {
        name = base + format("%d", i);
    }
    m_scene->createModel(modelAny, name);

    Any entityAny(Any::TABLE, "VisibleEntity");
    entityAny["frame"] = CoordinateFrame(hit.position).toAny();
    entityAny["model"] = name;
    m_scene->createEntity("VisibleEntity", name, entityAny);
}

void TApp::moveDebugCameraToPick() {
    if (m_scene == nullptr) {
        return;
    }
    double x = 0.0;
    double y = 0.0;
    uint8_t buttons = 0;
    m_osWindow->getRelativeMouseState(x, y, buttons);
    ModelHit hit;
    const std::shared_ptr<Entity> entity = m_scene->intersectEyeRay(
        m_activeCamera, Vector2(float(x) + 0.5f, float(y) + 0.5f), m_renderDevice->viewport(),
        m_settings.depthGuardBandThickness, sceneVisualizationSettings().showMarkers,
        Array<std::shared_ptr<Entity>>(), hit);
    if (entity == nullptr) {
        return;
    }
    CoordinateFrame frame = m_debugCamera->frame();
    frame.translation = hit.position + frame.rotation.column(2) * 1.5f;
    m_debugCamera->setFrame(frame);
    m_debugController->setFrame(frame);
}

} // namespace Tarrow
