// The demo's whole frame at 1280 x 720 over the atrium from the scene camera, with the time of each
// pass of the frame road from the profiler (GPU time from timestamp queries, CPU time beside it), so
// the slowest pass is known. Needs a display (Xvfb will do).
#include "demoBench.h"

#include "MarloDoF.h"

#include <GLTarrow/gpu/Profiler.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/render/AmbientOcclusion.h>
#include <Tarrow/core/System.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace Tarrow;

/**
 Events whose time is reported: the passes of the frame road and the effect inside it, and with
 TARROW_BENCH_ALL_EVENTS set, every event inside them too (summed by name), to see where a pass
 spends its time.
*/
bool isPass(const String& name) {
    static const bool all = std::getenv("TARROW_BENCH_ALL_EVENTS") != nullptr;
    return all || name.rfind("App::", 0) == 0 || name == "MarloDoF::apply";
}

/** CPU time of every thread of the process, the software rasteriser's included. */
double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

/** Writes the texels as raw floats (width, height, then RGBA rows) for an exact comparison elsewhere. */
void saveRaw(const Image4& texels, const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return;
    }
    const int32_t size[2] = {int32_t(texels.width()), int32_t(texels.height())};
    std::fwrite(size, sizeof(size), 1, file);
    for (int y = 0; y < size[1]; ++y) {
        for (int x = 0; x < size[0]; ++x) {
            const Color4 c = texels.get(x, y);
            const float rgba[4] = {c.r, c.g, c.b, c.a};
            std::fwrite(rgba, sizeof(rgba), 1, file);
        }
    }
    std::fclose(file);
}

/**
 With TARROW_BENCH_SAVE_FRAMES naming a folder: the radiance the road leaves (raw floats), the
 ambient occlusion and the frame on screen (PNG), with the lens on and off, so that a change to a
 pass can be compared with the frames from before it.
*/
void saveFrames(TarrowBench::DemoBenchApp& app) {
    const char* folder = std::getenv("TARROW_BENCH_SAVE_FRAMES");
    if (folder == nullptr) {
        return;
    }
    std::filesystem::create_directories(folder);
    const auto save = [&](const std::string& name) {
        app.oneFrame();
        const std::string base = std::string(folder) + "/" + name;
        saveRaw(*app.m_frameBuffer->texture(GL_COLOR_ATTACHMENT0)->toImage4(), base + "-radiance.raw");
        saveRaw(*app.m_ambientOcclusion->texture()->toImage4(), base + "-ao.raw");
        const int w = app.renderDevice()->width();
        const int h = app.renderDevice()->height();
        std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_BACK);
        glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        const auto image = Image::create(w, h, ImageFormat::RGB8());
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const uint8_t* p = &pixels[(size_t(h - 1 - y) * size_t(w) + size_t(x)) * 3];
                image->set(Vector2int32(x, y), Color4uint8(p[0], p[1], p[2], 255));
            }
        }
        image->save(base + "-screen.png");
    };
    save("lens");
    app.activeCamera()->depthOfFieldSettings().setEnabled(false);
    save("sharp");
    app.activeCamera()->depthOfFieldSettings() = app.sceneLens();
}

void demoFrame(benchmark::State& state) {
    TarrowBench::DemoBenchApp* app = TarrowBench::demoApp("DemoFrameBench");
    if (app == nullptr) {
        state.SkipWithError("no window");
        return;
    }
    app->setVisualizeMode(int(state.range(0)));
    app->activeCamera()->setFrame(app->sceneFrame());
    app->activeCamera()->setFrame(app->sceneFrame());
    app->activeCamera()->depthOfFieldSettings() = app->sceneLens();
    // Shaders compile and buffers are made on the first frames.
    app->oneFrame();
    app->oneFrame();

    std::map<std::string, double> gpu;
    std::map<std::string, double> cpu;
    Profiler::setEnabled(true);
    Profiler::nextFrame();
    int frames = 0;
    const double processStart = processSeconds();
    for (auto _ : state) {
        app->oneFrame();
        // oneFrame closed the previous profiler frame at its start; close this one to read it.
        Profiler::nextFrame();
        Array<const Array<Profiler::Event>*> threads;
        Profiler::getEvents(threads);
        for (const Array<Profiler::Event>* events : threads) {
            for (const Profiler::Event& event : *events) {
                if (isPass(event.name)) {
                    gpu[event.name] += std::isnan(event.gpuDuration()) ? 0.0 : event.gpuDuration();
                    cpu[event.name] += std::isnan(event.cpuDuration()) ? 0.0 : event.cpuDuration();
                }
            }
        }
        ++frames;
    }
    Profiler::setEnabled(false);
    // The renderer's threads included: on a shared machine this varies less with load than the wall time.
    state.counters["process_cpu_ms"] = 1000.0 * (processSeconds() - processStart) / std::max(frames, 1);
    for (const auto& [name, seconds] : gpu) {
        state.counters["gpu_ms " + name] = 1000.0 * seconds / std::max(frames, 1);
    }
    for (const auto& [name, seconds] : cpu) {
        state.counters["cpu_ms " + name] = 1000.0 * seconds / std::max(frames, 1);
    }
    if (state.range(0) == MarloDoF::NONE) {
        saveFrames(*app);
    }
    app->setVisualizeMode(MarloDoF::NONE);
    state.SetLabel(state.range(0) == MarloDoF::NONE ? "MarloDoF" : "engine DepthOfField");
}
BENCHMARK(demoFrame)
    ->Arg(MarloDoF::NONE)
    ->Arg(MarloDoF::SHOW_ENGINE_EFFECT)
    ->Unit(benchmark::kMillisecond)
    // The frame's work runs on the rasteriser's threads: the main thread's CPU time would stretch
    // the run many times over.
    ->UseRealTime()
    ->MinTime(5.0);

} // namespace
