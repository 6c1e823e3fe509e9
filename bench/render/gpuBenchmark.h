// What the effect benchmarks share: one hidden window with its device for the whole run, the
// program's data files on the search path, and GPU time read from timer queries.
#pragma once

#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/platform/GLFWWindow.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/Log.h>
#include <Tarrow/core/System.h>

#include <GL/glew.h>
#include <benchmark/benchmark.h>

#include <exception>
#include <filesystem>
#include <memory>
#include <string>

namespace TarrowBench {

/**
 A hidden window of the given size and its device, made on the first call; null when no window
 could be opened (no display). Later calls return the same device whatever size they ask.
*/
inline Tarrow::RenderDevice* sharedDevice(int width, int height, const std::string& logName) {
    static std::unique_ptr<Tarrow::GLFWWindow> window;
    static std::unique_ptr<Tarrow::RenderDevice> device;
    static bool tried = false;
    if (!tried) {
        tried = true;
        const std::filesystem::path logPath = std::filesystem::temp_directory_path() / (logName + "-log.txt");
        delete Tarrow::Log::replaceCommon(nullptr);
        new Tarrow::Log(logPath.string());
        Tarrow::OSWindow::Settings settings;
        settings.width = width;
        settings.height = height;
        settings.visible = false;
        try {
            window.reset(Tarrow::GLFWWindow::create(settings));
        } catch (const std::exception&) {
            return nullptr;
        }
        device = std::make_unique<Tarrow::RenderDevice>();
        device->init(window.get());
        // The effects find their shaders among the program's data files.
        Tarrow::System::setAppDataDir(TARROW_BENCH_DATA_FILES_DIR "/");
        Tarrow::FileSystem::clearCache();
    }
    return device.get();
}

/**
 Runs `pass` once per iteration between two GPU timestamps and reports the GPU time as the
 iteration's manual time (benchmarks using it call UseManualTime()); the CPU side is the run's own
 wall time. The first run outside the loop compiles the shaders and makes the buffers.
*/
template <class Pass>
void measureGPU(benchmark::State& state, Pass pass) {
    pass();
    glFinish();
    GLuint queries[2];
    glGenQueries(2, queries);
    for (auto _ : state) {
        glQueryCounter(queries[0], GL_TIMESTAMP);
        pass();
        glQueryCounter(queries[1], GL_TIMESTAMP);
        GLuint64 start = 0;
        GLuint64 end = 0;
        glGetQueryObjectui64v(queries[0], GL_QUERY_RESULT, &start);
        glGetQueryObjectui64v(queries[1], GL_QUERY_RESULT, &end);
        state.SetIterationTime(double(end - start) * 1e-9);
    }
    glDeleteQueries(2, queries);
}

} // namespace TarrowBench
