// Cost of splitting a long command line, counting pass and filling pass together.
#include <Tarrow/core/commandLine.h>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

// The argument count comes from Arg(16) and Arg(1024), so both a short and a very long line are
// timed.
static void splitLongCommandLine(benchmark::State& state) {
    std::string line = "\"/opt/palvane/bin/Palvane\"";
    for (int i = 0; i < state.range(0); ++i) {
        line += (i % 3 == 0) ? " \"an argument with blanks\"" : " --flag=value";
    }
    std::vector<char> text;
    // One slot per appended argument plus two more, so Arg(16) gives 18 slots. The slots are
    // allocated once, outside the timed loop.
    std::vector<char*> argv(size_t(state.range(0)) + 2);
    for (auto _ : state) {
        // The buffer is refilled and NUL-terminated on every iteration, so both calls always start
        // from the unsplit line.
        text.assign(line.begin(), line.end());
        text.push_back('\0');
        // A null argv only counts; the second call fills argv from the same text.
        const int count = Tarrow::splitCommandLine(text.data(), nullptr);
        Tarrow::splitCommandLine(text.data(), argv.data());
        benchmark::DoNotOptimize(count);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(line.size()));
}
BENCHMARK(splitLongCommandLine)->Arg(16)->Arg(1024);
