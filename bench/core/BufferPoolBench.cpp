// The buffer pool against the C heap: taking count blocks of one size, then freeing them all.
// Past 250,000 tiny blocks the pool falls through to its recycling lists and the C heap.
#include <Tarrow/core/BufferPool.h>
#include <Tarrow/core/System.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

namespace {

Tarrow::BufferPool& pool() {
    static Tarrow::BufferPool* const instance = new Tarrow::BufferPool();
    return *instance;
}

template <class Allocate, class Release>
void allocateAndFree(benchmark::State& state, Allocate allocate, Release release) {
    const size_t count = size_t(state.range(0));
    const size_t bytes = size_t(state.range(1));
    std::vector<void*> blocks(count);
    for (auto _ : state) {
        for (size_t i = 0; i < count; ++i) {
            blocks[i] = allocate(bytes);
        }
        benchmark::DoNotOptimize(blocks.data());
        for (size_t i = 0; i < count; ++i) {
            release(blocks[i]);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}

void bufferPool(benchmark::State& state) {
    allocateAndFree(
        state, [](size_t bytes) { return pool().malloc(bytes); }, [](void* block) { pool().free(block); });
}

void systemMalloc(benchmark::State& state) {
    allocateAndFree(
        state, [](size_t bytes) { return Tarrow::System::malloc(bytes); },
        [](void* block) { Tarrow::System::free(block); });
}

void cMalloc(benchmark::State& state) {
    allocateAndFree(
        state, [](size_t bytes) { return std::malloc(bytes); }, [](void* block) { std::free(block); });
}

void sizes(benchmark::internal::Benchmark* benchmark) {
    // Ten million blocks only of the tiny size: of 1000 bytes they would take 10 GB.
    for (int64_t count : {1000, 100000, 10000000}) {
        benchmark->Args({count, 64});
    }
    for (int64_t count : {1000, 100000}) {
        benchmark->Args({count, 1000});
    }
    benchmark->ArgNames({"count", "bytes"});
}

} // namespace

BENCHMARK(bufferPool)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(systemMalloc)->Apply(sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(cMalloc)->Apply(sizes)->Unit(benchmark::kMicrosecond);
