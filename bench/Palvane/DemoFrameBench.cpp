// The demo's whole frame at 1280 x 720 over the atrium from the scene camera, with the time of each
// pass of the frame road from the profiler (GPU time from timestamp queries, CPU time beside it), so
// the slowest pass is known. Needs a display (Xvfb will do).
#include "demoBench.h"

#include "MarloDoF.h"

#include <GLTarrow/app/Profiler.h>
#include <Tarrow/core/System.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <map>
#include <string>

namespace {

using namespace Tarrow;

/** Events whose time is reported: the passes of the frame road and the effect inside it. */
bool isPass(const String& name) {
    return name.rfind("App::", 0) == 0 || name == "MarloDoF::apply";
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
    for (const auto& [name, seconds] : gpu) {
        state.counters["gpu_ms " + name] = 1000.0 * seconds / std::max(frames, 1);
    }
    for (const auto& [name, seconds] : cpu) {
        state.counters["cpu_ms " + name] = 1000.0 * seconds / std::max(frames, 1);
    }
    app->setVisualizeMode(MarloDoF::NONE);
    state.SetLabel(state.range(0) == MarloDoF::NONE ? "MarloDoF" : "engine DepthOfField");
}
BENCHMARK(demoFrame)
    ->Arg(MarloDoF::NONE)
    ->Arg(MarloDoF::SHOW_ENGINE_EFFECT)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(5.0);

} // namespace
