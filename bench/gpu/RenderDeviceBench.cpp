// What the mirrored render state costs: a setter whose value is already set against one that
// reaches OpenGL, and a push/pop pair around a few changes. Needs a display (Xvfb will do).
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/platform/GLFWWindow.h>
#include <Tarrow/core/Log.h>

#include <benchmark/benchmark.h>

#include <exception>
#include <filesystem>
#include <memory>

namespace {

/** One hidden window and its device for the whole run; null when no window could be opened. */
Tarrow::RenderDevice* sharedDevice() {
    static std::unique_ptr<Tarrow::GLFWWindow> window;
    static std::unique_ptr<Tarrow::RenderDevice> device;
    static bool tried = false;
    if (!tried) {
        tried = true;
        // The device logs its start-up tables; they go to the temporary folder, not the working one.
        const std::filesystem::path logPath = std::filesystem::temp_directory_path() / "RenderDeviceBench-log.txt";
        delete Tarrow::Log::replaceCommon(nullptr);
        new Tarrow::Log(logPath.string());
        Tarrow::OSWindow::Settings settings;
        settings.width = 64;
        settings.height = 64;
        settings.visible = false;
        try {
            window.reset(Tarrow::GLFWWindow::create(settings));
        } catch (const std::exception&) {
            return nullptr;
        }
        device = std::make_unique<Tarrow::RenderDevice>();
        device->init(window.get());
    }
    return device.get();
}

void redundantSetter(benchmark::State& state) {
    Tarrow::RenderDevice* device = sharedDevice();
    if (device == nullptr) {
        state.SkipWithError("no window");
        return;
    }
    for (auto _ : state) {
        device->setDepthTest(GL_LEQUAL);
        device->setBlendFunc(GL_ONE, GL_ZERO);
        device->setCullFace(GL_BACK);
    }
}
BENCHMARK(redundantSetter);

void changingSetter(benchmark::State& state) {
    Tarrow::RenderDevice* device = sharedDevice();
    if (device == nullptr) {
        state.SkipWithError("no window");
        return;
    }
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        device->setDepthTest(flip ? GL_GREATER : GL_LEQUAL);
        device->setBlendFunc(flip ? GL_SRC_ALPHA : GL_ONE, flip ? GL_ONE_MINUS_SRC_ALPHA : GL_ZERO);
        device->setCullFace(flip ? GL_FRONT : GL_BACK);
    }
}
BENCHMARK(changingSetter);

void pushPopAroundChanges(benchmark::State& state) {
    Tarrow::RenderDevice* device = sharedDevice();
    if (device == nullptr) {
        state.SkipWithError("no window");
        return;
    }
    for (auto _ : state) {
        device->pushState();
        device->setDepthTest(GL_GREATER);
        device->setCullFace(GL_FRONT);
        device->popState();
    }
}
BENCHMARK(pushPopAroundChanges);

} // namespace
