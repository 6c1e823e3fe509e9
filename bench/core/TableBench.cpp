// Table against std::unordered_map: inserting distinct int keys and looking every one up.
//
// Each row times only what its name says. Freeing millions of nodes leaves the C heap with work
// that its next allocation would do (merging the freed chunks): containers are destroyed with the
// clock stopped, and the heap is settled before the next row starts, so no row pays for another.
#include <Tarrow/core/Table.h>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <unordered_map>

namespace {

// Scattered but distinct keys, so neither container sees them in hash order.
int keyOf(int i) {
    return int(uint32_t(i) * 2654435761u);
}

// The C heap without the buffer pool, to tell the table's own cost from the pool's.
class CHeapManager : public Tarrow::MemoryManager {
public:
    static std::shared_ptr<CHeapManager> create() { return std::shared_ptr<CHeapManager>(new CHeapManager()); }
    void* alloc(size_t bytes) override { return std::malloc(bytes); }
    void free(void* ptr) override { std::free(ptr); }

protected:
    CHeapManager() = default;
};

/** Hands the memory freed by the last row back now, outside any timed region. */
void settleHeap() {
    malloc_trim(0);
}

/** Fills a table on manager (the default one when null), then reads every key back. */
void lookUpEveryKey(benchmark::State& state, const std::shared_ptr<Tarrow::MemoryManager>& manager) {
    const int count = int(state.range(0));
    std::optional<Tarrow::Table<int, int>> filled(std::in_place);
    Tarrow::Table<int, int>& table = *filled;
    table.clearAndSetMemoryManager(manager);
    for (int i = 0; i < count; ++i) {
        table.set(keyOf(i), i);
    }
    for (auto _ : state) {
        int64_t sum = 0;
        for (int i = 0; i < count; ++i) {
            sum += *table.getPointer(keyOf(i));
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
    filled.reset();
    settleHeap();
}

void insertIntoTableOnCHeap(benchmark::State& state) {
    const int count = int(state.range(0));
    const std::shared_ptr<CHeapManager> manager = CHeapManager::create();
    for (auto _ : state) {
        std::optional<Tarrow::Table<int, int>> table(std::in_place);
        table->clearAndSetMemoryManager(manager);
        for (int i = 0; i < count; ++i) {
            table->set(keyOf(i), i);
        }
        benchmark::DoNotOptimize(table->size());
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
    settleHeap();
}

void lookUpInTableOnCHeap(benchmark::State& state) {
    lookUpEveryKey(state, CHeapManager::create());
}

void insertIntoTable(benchmark::State& state) {
    const int count = int(state.range(0));
    for (auto _ : state) {
        std::optional<Tarrow::Table<int, int>> table(std::in_place);
        for (int i = 0; i < count; ++i) {
            table->set(keyOf(i), i);
        }
        benchmark::DoNotOptimize(table->size());
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
    settleHeap();
}

void insertIntoUnorderedMap(benchmark::State& state) {
    const int count = int(state.range(0));
    for (auto _ : state) {
        std::optional<std::unordered_map<int, int>> map(std::in_place);
        for (int i = 0; i < count; ++i) {
            (*map)[keyOf(i)] = i;
        }
        benchmark::DoNotOptimize(map->size());
        state.PauseTiming();
        map.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
    settleHeap();
}

void lookUpInTable(benchmark::State& state) {
    lookUpEveryKey(state, nullptr);
}

void lookUpInUnorderedMap(benchmark::State& state) {
    const int count = int(state.range(0));
    std::optional<std::unordered_map<int, int>> filled(std::in_place);
    std::unordered_map<int, int>& map = *filled;
    for (int i = 0; i < count; ++i) {
        map[keyOf(i)] = i;
    }
    for (auto _ : state) {
        int64_t sum = 0;
        for (int i = 0; i < count; ++i) {
            sum += map.find(keyOf(i))->second;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * count);
    filled.reset();
    settleHeap();
}

} // namespace

BENCHMARK(insertIntoTable)->Arg(1000)->Arg(100000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(insertIntoTableOnCHeap)->Arg(1000)->Arg(100000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(lookUpInTableOnCHeap)->Arg(1000)->Arg(100000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(insertIntoUnorderedMap)->Arg(1000)->Arg(100000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(lookUpInTable)->Arg(1000)->Arg(100000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(lookUpInUnorderedMap)->Arg(1000)->Arg(100000)->Arg(10000000)->Unit(benchmark::kMillisecond);
