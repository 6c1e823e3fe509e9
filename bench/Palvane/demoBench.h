// What the demo's benchmarks share: the demo application at 1280 x 720 on a window of its own,
// showing its scene from the scene's camera, with frame pacing and motion blur off so frames run
// back to back and repeat exactly.
#pragma once

#include "App.h"

#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/render/DepthOfFieldSettings.h>
#include <GLTarrow/render/MotionBlurSettings.h>
#include <GLTarrow/scene/Camera.h>
#include <GLTarrow/scene/Scene.h>
#include <GLTarrow/tools/Manipulator.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/Log.h>
#include <Tarrow/image/Image.h>
#include <Tarrow/image/Image4.h>
#include <Tarrow/image/ImageFormat.h>
#include <Tarrow/math/Color4uint8.h>
#include <Tarrow/platform/fileAccess.h>

#include <GL/glew.h>

#include <cmath>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

namespace TarrowBench {

/** The demo on its scene "Sponza"; the benchmark places the camera itself, from the scene's camera. */
class DemoBenchApp : public App {
public:
    explicit DemoBenchApp(const Tarrow::TApp::Settings& settings) : App(settings) {}

    void onInit() override {
        App::onInit();
        // The debug camera took the scene camera's frame and lens when the scene loaded.
        m_sceneFrame = m_debugCamera->frame();
        m_sceneLens = m_debugCamera->depthOfFieldSettings();
        m_debugCamera->motionBlurSettings().setEnabled(false);
        setCameraManipulator(nullptr);
    }

    void onWait(double) override {}

    const Tarrow::CoordinateFrame& sceneFrame() const { return m_sceneFrame; }
    const Tarrow::DepthOfFieldSettings& sceneLens() const { return m_sceneLens; }

    using App::m_ambientOcclusion;
    using App::m_depthBuffer;
    using App::m_film;
    using App::m_frameBuffer;

private:
    Tarrow::CoordinateFrame m_sceneFrame;
    Tarrow::DepthOfFieldSettings m_sceneLens;
};

/** The demo, started once per process on its own hidden window; null when no window can be opened. */
inline DemoBenchApp* demoApp(const std::string& logName) {
    static std::unique_ptr<DemoBenchApp> app;
    static bool tried = false;
    if (!tried) {
        tried = true;
        const std::filesystem::path logPath = std::filesystem::temp_directory_path() / (logName + "-log.txt");
        delete Tarrow::Log::replaceCommon(nullptr);
        new Tarrow::Log(logPath.string());
        const char* argv[] = {"Palvane"};
        Tarrow::TApp::Settings settings = App::startupSettings(1, argv);
        settings.dataDir = TARROW_BENCH_DATA_FILES_DIR "/";
        settings.writeLicenseNotice = false;
        settings.window.visible = false;
        // Swaps must not wait for a display that is not there.
        settings.window.asynchronous = true;
        // As the program starts: from the folder holding the data files, into them.
        Tarrow::platform::setCurrentDirectory(TARROW_BENCH_DATA_FILES_DIR "/..");
        App::enterDataFiles();
        try {
            app = std::make_unique<DemoBenchApp>(settings);
            app->beginRun();
        } catch (const std::exception&) {
            app.reset();
        }
    }
    return app.get();
}

/** Saves an image of values in [0, 1] under /tmp/tarrow-bench/ for a person to look at. */
inline void saveImage(const Tarrow::Image4& texels, const std::string& name) {
    using namespace Tarrow;
    const auto image = Image::create(texels.width(), texels.height(), ImageFormat::RGB8());
    for (int y = 0; y < int(texels.height()); ++y) {
        for (int x = 0; x < int(texels.width()); ++x) {
            const Color4 c = texels.get(x, y);
            image->set(Vector2int32(x, y), Color4uint8(Color4(c.r, c.g, c.b, 1.0f)));
        }
    }
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tarrow-bench";
    std::filesystem::create_directories(folder);
    image->save((folder / (name + ".png")).string());
}

} // namespace TarrowBench
