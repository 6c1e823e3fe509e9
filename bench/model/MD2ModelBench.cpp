// MD2 characters of a usual size (a grid of 20 x 20 cells, 198 key frames): reading the file with
// welding and adjacency, and the per-frame blend of two key frames that every pose pays.
#include <GLTarrow/model/MD2Model.h>
#include <Tarrow/core/BinaryInput.h>

#include "../../tests/GLTarrow/model/MD2Fixture.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using Tarrow::MD2Model;
using TarrowTest::MD2Fixture;

/** A waving grid; every row of cells uses its own strip of the skin, so welding copies the seams. */
std::string character() {
    // 20 cells per side give 21 × 21 = 441 vertices and 800 triangles.
    constexpr int cells = 20;
    MD2Fixture f;
    f.skinWidth = 256;
    f.skinHeight = 256;
    for (int z = 0; z <= cells; ++z) {
        for (int x = 0; x <= cells; ++x) {
            // Each vertex has two texture coordinates, at indices 2v and 2v + 1, the second offset
            // by one texel.
            f.texCoords.push_back({int16_t(x * 12), int16_t(z * 12)});
            f.texCoords.push_back({int16_t(x * 12 + 1), int16_t(z * 12 + 1)});
        }
    }
    // Vertices are numbered row by row: (x, z) becomes z × 21 + x.
    const auto vertex = [&](int x, int z) { return uint16_t(z * (cells + 1) + x); };
    for (int z = 0; z < cells; ++z) {
        for (int x = 0; x < cells; ++x) {
            const uint16_t a = vertex(x, z), b = vertex(x + 1, z), c = vertex(x + 1, z + 1), d = vertex(x, z + 1);
            // The low bit of z chooses between a vertex's two coordinates. A vertex shared by an
            // even and an odd row, such as vertex 21 at (0, 1), gets 42 from row 0 and 43 from row
            // 1, which makes the seams that welding has to copy.
            const uint16_t t = uint16_t(2 * a + (z & 1));
            f.triangles.push_back({{a, b, c}, {t, uint16_t(2 * b + (z & 1)), uint16_t(2 * c + (z & 1))}});
            f.triangles.push_back({{a, c, d}, {t, uint16_t(2 * c + (z & 1)), uint16_t(2 * d + (z & 1))}});
        }
    }
    // Every key frame keeps the same grid layout; only the wave and the last component change from
    // frame to frame.
    for (int frame = 0; frame < MD2Model::NUM_TABLE_FRAMES; ++frame) {
        MD2Fixture::Frame k;
        for (int z = 0; z <= cells; ++z) {
            for (int x = 0; x <= cells; ++x) {
                // The wave stays between 28 and 228, so it fits in a byte. x × 12 reaches at most
                // 240.
                const double wave = 128.0 + 100.0 * std::sin(0.1 * frame + 0.3 * x);
                k.vertices.push_back({{uint8_t(x * 12), uint8_t(z * 12), uint8_t(wave), uint8_t((x + z + frame) % 162)}});
            }
        }
        f.frames.push_back(k);
    }
    return f.bytes();
}

void loadPart(benchmark::State& state) {
    // The file bytes are built once, so only the load is timed.
    const std::string bytes = character();
    for (auto _ : state) {
        Tarrow::BinaryInput input(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()),
                                  Tarrow::ENDIAN_LITTLE, "character.md2");
        MD2Model::Part part;
        part.load(input, 1.0f);
        benchmark::DoNotOptimize(part.indexArray.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(loadPart)->Unit(benchmark::kMillisecond);

// The part is loaded once, outside the loop, so only the per-frame blend is measured.
void blendKeyFrames(benchmark::State& state) {
    const std::string bytes = character();
    Tarrow::BinaryInput input(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()),
                              Tarrow::ENDIAN_LITTLE, "character.md2");
    MD2Model::Part part;
    part.load(input, 1.0f);
    Tarrow::MeshAlg::Geometry geometry;
    // The pose starts in RUN at time 0. Adding 0.013 on each iteration moves it through different
    // key-frame pairs and blend fractions, rather than repeating one frame.
    MD2Model::Pose pose(MD2Model::RUN, 0.0);
    for (auto _ : state) {
        pose.time += 0.013;
        part.computeFrame(pose, geometry, false);
        benchmark::DoNotOptimize(geometry.vertexArray[0]);
    }
    // Items are the vertices computed per frame times the iteration count.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(geometry.vertexArray.size()));
}
BENCHMARK(blendKeyFrames);

} // namespace
