// What the demo's benchmarks share: the demo application at 1280 x 720 on a window of its own,
// showing the atrium from the scene file's camera, with frame pacing and motion blur off so frames
// run back to back and repeat exactly.
#pragma once

#include "App.h"

#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/model/ArticulatedModel.h>
#include <GLTarrow/render/DepthOfFieldSettings.h>
#include <GLTarrow/render/MotionBlurSettings.h>
#include <GLTarrow/scene/Camera.h>
#include <GLTarrow/scene/Light.h>
#include <GLTarrow/scene/Scene.h>
#include <GLTarrow/tools/Manipulator.h>
#include <Tarrow/core/Any.h>
#include <Tarrow/core/AnyTableReader.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/Log.h>
#include <Tarrow/image/Image.h>
#include <Tarrow/image/Image4.h>
#include <Tarrow/image/ImageFormat.h>
#include <Tarrow/math/Color4uint8.h>

#include <GL/glew.h>

#include <cmath>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>

namespace TarrowBench {

/**
 The demo with the scene file's atrium, lights and camera placed from its text, so the benchmark
 does not depend on how scenes are read; the camera's lens is the scene file's.
*/
class DemoBenchApp : public App {
public:
    explicit DemoBenchApp(const Tarrow::TApp::Settings& settings) : App(settings) {}

    void loadScene(const Tarrow::String& sceneName) override {
        using namespace Tarrow;
        (void)sceneName;
        Any file;
        file.load(std::string(TARROW_BENCH_DATA_FILES_DIR) + "/scene/Sponza.Scene.Any");
        const Any& entities = file["entities"];
        for (const auto& entry : entities.table()) {
            if (entry.value.name() == "Light") {
                AnyTableReader reader(entry.value);
                m_scene->insert(Light::create(entry.key, m_scene.get(), reader));
            }
        }
        Any model = file["models"]["atriumModel"];
        model["filename"] = std::string(TARROW_BENCH_DATA_FILES_DIR) + "/" + model["filename"].string();
        m_atrium = ArticulatedModel::create(ArticulatedModel::Specification(model));

        const Any& camera = entities["camera"];
        m_sceneFrame = CoordinateFrame(camera["frame"]);
        m_sceneLens = DepthOfFieldSettings(camera["depthOfFieldSettings"]);
        m_debugCamera->setFrame(m_sceneFrame);
        m_debugCamera->depthOfFieldSettings() = m_sceneLens;
        m_debugCamera->motionBlurSettings().setEnabled(false);
        if (m_cameraManipulator != nullptr) {
            m_cameraManipulator->setFrame(m_sceneFrame);
            // The benchmark places the camera itself.
            setCameraManipulator(nullptr);
        }
    }

    void onPose(Tarrow::Array<std::shared_ptr<Tarrow::Surface>>& posed3D,
                Tarrow::Array<std::shared_ptr<Tarrow::Surface2D>>& posed2D) override {
        App::onPose(posed3D, posed2D);
        if (m_atrium != nullptr) {
            m_atrium->pose(posed3D, Tarrow::CoordinateFrame(), Tarrow::ArticulatedModel::defaultPose(),
                           Tarrow::CoordinateFrame(), Tarrow::ArticulatedModel::defaultPose());
        }
    }

    void onWait(double) override {}

    const Tarrow::CoordinateFrame& sceneFrame() const { return m_sceneFrame; }
    const Tarrow::DepthOfFieldSettings& sceneLens() const { return m_sceneLens; }

    using App::m_depthBuffer;
    using App::m_film;
    using App::m_frameBuffer;

private:
    std::shared_ptr<Tarrow::ArticulatedModel> m_atrium;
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
