// Geometry cleaning of a loader's raw output: a grid given as unshared triangle corners with missing
// normals and tangents, welded back into a shared grid.
#include <GLTarrow/model/ArticulatedModel.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <limits>

namespace {

using Tarrow::ArticulatedModel;

// Returns a model with one part, one geometry and one mesh in which no vertex is shared: every
// corner of every triangle gets its own vertex, so a grid of cells x cells holds cells * cells * 6
// vertices and as many indices, for example 24,576 of each when cells is 64.
std::shared_ptr<ArticulatedModel> rawGrid(int cells) {
    const auto model = ArticulatedModel::createEmpty("grid");
    ArticulatedModel::Part* part = model->addPart("root");
    ArticulatedModel::Geometry* geometry = model->addGeometry("geom");
    ArticulatedModel::Mesh* mesh = model->addMesh("mesh", part, geometry);
    // Every corner's normal and tangent are filled with NaN, which is how the raw output here
    // carries the normals and tangents it lacks, leaving them for the cleaning to supply.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto corner = [&](int x, int z) {
        Tarrow::CPUVertexArray::Vertex vertex;
        const float u = float(x) / float(cells);
        const float v = float(z) / float(cells);
        vertex.position = Tarrow::Vector3(u, 0.1f * std::sin(6.0f * u) * std::cos(6.0f * v), v);
        vertex.normal = Tarrow::Vector3(nan, nan, nan);
        vertex.tangent = Tarrow::Vector4(nan, nan, nan, nan);
        vertex.texCoord0 = Tarrow::Vector2(u, v);
        // The index is appended before the vertex, so it equals the position the vertex is about
        // to take, and the indices simply run 0, 1, 2, and so on.
        mesh->cpuIndexArray.append(geometry->cpuVertexArray.size());
        geometry->cpuVertexArray.vertex.append(vertex);
    };
    for (int z = 0; z < cells; ++z) {
        for (int x = 0; x < cells; ++x) {
            // Each cell gives two triangles sharing the diagonal from (x, z) to (x + 1, z + 1).
            // The comma operator keeps the three corners in order, which fixes each triangle's
            // winding.
            corner(x, z), corner(x + 1, z + 1), corner(x + 1, z);
            corner(x, z), corner(x, z + 1), corner(x + 1, z + 1);
        }
    }
    return model;
}

void BM_cleanGeometry(benchmark::State& state) {
    const int cells = int(state.range(0));
    for (auto _ : state) {
        // Cleaning changes the model in place, so each iteration needs a fresh raw grid; building
        // it is kept out of the timed part.
        state.PauseTiming();
        const auto model = rawGrid(cells);
        state.ResumeTiming();
        model->cleanGeometry(ArticulatedModel::CleanGeometrySettings());
        benchmark::DoNotOptimize(model->geometryArray()[0]->cpuVertexArray.size());
    }
    // Items are input corners, cells * cells * 6 per iteration; for 708 cells that is 3,007,584.
    state.SetItemsProcessed(state.iterations() * int64_t(cells) * cells * 6);
    state.SetLabel("corners");
}
BENCHMARK(BM_cleanGeometry)->Arg(64)->Arg(256)->Arg(708)->Unit(benchmark::kMillisecond);

} // namespace
