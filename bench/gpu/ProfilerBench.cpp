// What a profiled region costs on a thread without a render device (CPU times only): one begin and
// one end, at the nesting depths the engine's passes reach, against the clock read they contain.
#include <GLTarrow/gpu/Profiler.h>
#include <Tarrow/core/System.h>

#include <benchmark/benchmark.h>

namespace {

using Tarrow::Profiler;

// Closes a frame every 1000 regions, as the main loop would, so the frame arrays stay bounded.
void BM_ProfilerBeginEnd(benchmark::State& state) {
    const int depth = int(state.range(0));
    Profiler::setEnabled(true);
    int regions = 0;
    for (auto _ : state) {
        for (int level = 0; level < depth; ++level) {
            Profiler::beginEvent("region", __FILE__, __LINE__);
        }
        for (int level = 0; level < depth; ++level) {
            Profiler::endEvent();
        }
        regions += depth;
        if (regions >= 1000) {
            state.PauseTiming();
            Profiler::nextFrame();
            regions = 0;
            state.ResumeTiming();
        }
    }
    Profiler::setEnabled(false);
    state.SetItemsProcessed(state.iterations() * depth);
}
BENCHMARK(BM_ProfilerBeginEnd)->Arg(1)->Arg(4);

void BM_ProfilerDisabled(benchmark::State& state) {
    Profiler::setEnabled(false);
    for (auto _ : state) {
        Profiler::beginEvent("region", __FILE__, __LINE__);
        Profiler::endEvent();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProfilerDisabled);

// Two clock reads: the floor under an enabled region's cost.
void BM_TwoClockReads(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(Tarrow::System::time());
        benchmark::DoNotOptimize(Tarrow::System::time());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TwoClockReads);

} // namespace
