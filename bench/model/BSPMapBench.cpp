// Level-map reading: lumps, checks and patch tessellation for a map of many faces, and the
// triangle export the model loader makes from it (no GPU work).
#include <GLTarrow/model/BSPMap.h>
#include <Tarrow/core/BinaryInput.h>

#include "GLTarrow/model/BSPMapBuilder.h"

#include <benchmark/benchmark.h>

namespace {

using TarrowTest::BSPMapBuilder;

// quads floor quads and patches 5 x 5 patches (four pieces each), one light map.
std::string mapBytes(int quads, int patches) {
    // The face loops alternate i % 2 between 0 and 1, so consecutive faces take different values.
    BSPMapBuilder builder;
    builder.textures = {{"textures/a", 0}, {"textures/b", 0}};
    for (int i = 0; i < quads; ++i) {
        builder.addFloorQuad(64, i % 2, 0);
    }
    for (int i = 0; i < patches; ++i) {
        builder.addPatch(5, 5, i % 2, 0, 16);
    }
    builder.lightMaps = {BSPMapBuilder::lightMap(10, 20, 30)};
    builder.lightGrid = builder.matchingLightGrid();
    return builder.bytes();
}

void BM_BSPMapRead(benchmark::State& state) {
    // The map is built once, so only parsing is timed.
    const std::string bytes = mapBytes(int(state.range(0)), int(state.range(1)));
    for (auto _ : state) {
        // A fresh input and map on each iteration mean every read starts at the first byte into an
        // empty map.
        Tarrow::BinaryInput input(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()),
                                  Tarrow::ENDIAN_LITTLE, "bench.bsp");
        const std::shared_ptr<Tarrow::_BSPMAP::Map> map = Tarrow::_BSPMAP::Map::create();
        benchmark::DoNotOptimize(map->read(input));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
// Quads alone, patches alone, and both together separate the cost of flat faces from the cost of
// patch tessellation.
BENCHMARK(BM_BSPMapRead)->Args({10000, 0})->Args({0, 1000})->Args({10000, 1000})->Unit(benchmark::kMillisecond);

void BM_BSPMapGetTriangles(benchmark::State& state) {
    const std::string bytes = mapBytes(int(state.range(0)), int(state.range(1)));
    // The map is read once, outside the timed loop, so only getTriangles is measured.
    Tarrow::BinaryInput input(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()),
                              Tarrow::ENDIAN_LITTLE, "bench.bsp");
    const std::shared_ptr<Tarrow::_BSPMAP::Map> map = Tarrow::_BSPMAP::Map::create();
    map->read(input);
    for (auto _ : state) {
        // The arrays are declared inside the loop, so each call fills empty arrays, and their
        // release is timed too.
        Tarrow::Array<Tarrow::Vector3> positions, normals;
        Tarrow::Array<int> indices, textureIndices, lightMapIndices;
        Tarrow::Array<Tarrow::Vector2> texCoords, lightMapCoords;
        Tarrow::Array<std::shared_ptr<Tarrow::Texture>> textures, lightMaps;
        map->getTriangles(positions, normals, indices, texCoords, textureIndices, lightMapCoords, lightMapIndices,
                          textures, lightMaps);
        benchmark::DoNotOptimize(indices.data());
    }
}
BENCHMARK(BM_BSPMapGetTriangles)->Args({10000, 1000})->Unit(benchmark::kMillisecond);

} // namespace
