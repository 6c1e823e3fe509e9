// The cost of reading the engine's clock and of a stopwatch interval, and how far System::sleep
// overshoots on this machine (the frame pacing learns a correction for it).
#include <Tarrow/core/Stopwatch.h>
#include <Tarrow/core/System.h>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

void systemTime(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(Tarrow::System::time());
    }
}
BENCHMARK(systemTime);

void stopwatchInterval(benchmark::State& state) {
    Tarrow::Stopwatch stopwatch;
    for (auto _ : state) {
        stopwatch.tick();
        stopwatch.tock();
    }
    benchmark::DoNotOptimize(stopwatch.elapsedCycles());
}
BENCHMARK(stopwatchInterval);

// Each iteration sleeps the requested microseconds; the counters give the mean and the worst
// overshoot past the request, in microseconds.
void systemSleepOvershoot(benchmark::State& state) {
    const double request = double(state.range(0)) * 1e-6;
    double totalOvershoot = 0;
    double worstOvershoot = 0;
    for (auto _ : state) {
        const double start = Tarrow::System::time();
        Tarrow::System::sleep(request);
        const double overshoot = (Tarrow::System::time() - start - request) * 1e6;
        state.SetIterationTime(Tarrow::System::time() - start);
        totalOvershoot += overshoot;
        worstOvershoot = std::max(worstOvershoot, overshoot);
    }
    state.counters["meanOvershootMicroseconds"] = totalOvershoot / double(state.iterations());
    state.counters["worstOvershootMicroseconds"] = worstOvershoot;
}
BENCHMARK(systemSleepOvershoot)->Arg(500)->Arg(2000)->Arg(5000)->Arg(16667)->UseManualTime()->Iterations(60);

} // namespace
