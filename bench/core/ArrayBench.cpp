// Array against std::vector: appending one element at a time and reading by index.
#include <Tarrow/core/Array.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// Each iteration starts from an empty Array, so growth from zero capacity and the final free are
// both timed.
void appendToArray(benchmark::State& state) {
    const int count = int(state.range(0));
    for (auto _ : state) {
        Tarrow::Array<int> array;
        for (int i = 0; i < count; ++i) {
            array.append(i);
        }
        // Passing the data pointer keeps the appends from being optimised away.
        benchmark::DoNotOptimize(array.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

void appendToVector(benchmark::State& state) {
    const int count = int(state.range(0));
    for (auto _ : state) {
        std::vector<int> vector;
        for (int i = 0; i < count; ++i) {
            vector.push_back(i);
        }
        benchmark::DoNotOptimize(vector.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

// The array is filled once, outside the timed loop.
void indexArray(benchmark::State& state) {
    const int count = int(state.range(0));
    Tarrow::Array<int> array;
    array.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        array[i] = i;
    }
    for (auto _ : state) {
        int64_t sum = 0;
        // A stride that defeats vectorisation of a plain sum, so both loops do the same work.
        for (int i = 0; i < count; ++i) {
            // None of the counts is a multiple of 7, so (i * 7) % count visits every element
            // exactly once. For count 1000, i = 143 reads element 1. The largest product, 7 ×
            // 10,000,000, still fits in int.
            sum += array[(i * 7) % count];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

void indexVector(benchmark::State& state) {
    const int count = int(state.range(0));
    std::vector<int> vector(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        vector[size_t(i)] = i;
    }
    for (auto _ : state) {
        int64_t sum = 0;
        for (int i = 0; i < count; ++i) {
            sum += vector[size_t((i * 7) % count)];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
}

} // namespace

// With 4-byte int, the three sizes hold 4 KB, 400 KB and 40 MB of elements.
BENCHMARK(appendToArray)->Arg(1000)->Arg(100000)->Arg(10000000);
BENCHMARK(appendToVector)->Arg(1000)->Arg(100000)->Arg(10000000);
BENCHMARK(indexArray)->Arg(1000)->Arg(100000)->Arg(10000000);
BENCHMARK(indexVector)->Arg(1000)->Arg(100000)->Arg(10000000);
