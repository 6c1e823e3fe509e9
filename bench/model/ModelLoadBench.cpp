// Whole loads of one terrain grid of 1,002,528 triangles (708 x 708 cells, written once into
// temporary files) as OBJ, binary PLY and binary STL: our model pipeline (reader, cleaning with
// welding, smooth normals and tangents, bounds) beside Assimp with the matching post-processing
// (triangulate, join identical vertices, smooth normals, tangent space), side by side in one run.
// Assimp keeps the normals a file brings (the OBJ's vertex normals, the STL's facet normals); our
// loaders ignore STL facet normals and smooth their own, so the STL row is also run with Assimp
// forced to generate its normals, which is the same work. "Read" rows run the readers alone (text or
// records into arrays) beside Assimp without post-processing.
#include "gridFiles.h"

#include <GLTarrow/model/ArticulatedModel.h>

#include <Tarrow/core/Any.h>
#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/formats/ParseOBJ.h>
#include <Tarrow/formats/ParsePLY.h>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

using namespace Tarrow;

namespace {

constexpr int gridCells = 708;

using Writer = void (*)(const std::string&, int);

std::string gridFile(const char* extension, Writer write) {
    const std::string file =
        (std::filesystem::temp_directory_path() / (std::string("tarrow-bench-grid-1m.") + extension)).string();
    write(file, gridCells);
    return file;
}

const std::string& objFile() {
    static const std::string file = gridFile("obj", TarrowBench::writeGridOBJ);
    return file;
}

const std::string& plyFile() {
    static const std::string file = gridFile("ply", TarrowBench::writeGridPLY);
    return file;
}

const std::string& stlFile() {
    static const std::string file = gridFile("stl", TarrowBench::writeGridSTL);
    return file;
}

void setTriangles(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * int64_t(gridCells) * gridCells * 2);
    state.SetLabel("triangles");
}

void loadOurs(benchmark::State& state, const std::string& file) {
    const ArticulatedModel::Specification specification(
        Any::fromString("ArticulatedModel::Specification { filename = \"" + file + "\"; cachable = false; }"));
    for (auto _ : state) {
        const auto model = ArticulatedModel::create(specification);
        benchmark::DoNotOptimize(model.get());
    }
    setTriangles(state);
}

constexpr unsigned int assimpSteps =
    aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_GenSmoothNormals | aiProcess_CalcTangentSpace;

void loadAssimp(benchmark::State& state, const std::string& file, unsigned int steps) {
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(file, steps);
        if (scene == nullptr) {
            state.SkipWithError(importer.GetErrorString());
            break;
        }
        benchmark::DoNotOptimize(scene);
    }
    setTriangles(state);
}

// The grid files are written before the timed loops.
void Read_OBJ_ours(benchmark::State& state) {
    const std::string& file = objFile();
    for (auto _ : state) {
        BinaryInput input(file, ENDIAN_LITTLE);
        ParseOBJ obj;
        obj.parse(input, OBJOptions());
        benchmark::DoNotOptimize(obj.vertexArray.size());
    }
    setTriangles(state);
}
void Read_OBJ_assimp(benchmark::State& state) {
    loadAssimp(state, objFile(), 0);
}
void Read_PLY_ours(benchmark::State& state) {
    const std::string& file = plyFile();
    for (auto _ : state) {
        BinaryInput input(file, ENDIAN_LITTLE);
        ParsePLY ply;
        ply.parse(input);
        benchmark::DoNotOptimize(&ply);
    }
    setTriangles(state);
}
void Read_PLY_assimp(benchmark::State& state) {
    loadAssimp(state, plyFile(), 0);
}
void Read_STL_ours(benchmark::State& state) {
    const std::string& file = stlFile();
    for (auto _ : state) {
        String name;
        Array<Vector3> corners;
        ArticulatedModel::readBinarySTL(file, name, corners);
        benchmark::DoNotOptimize(corners.size());
    }
    setTriangles(state);
}
void Read_STL_assimp(benchmark::State& state) {
    loadAssimp(state, stlFile(), 0);
}

void Load_OBJ_ours(benchmark::State& state) {
    loadOurs(state, objFile());
}
void Load_OBJ_assimp(benchmark::State& state) {
    loadAssimp(state, objFile(), assimpSteps);
}
void Load_PLY_ours(benchmark::State& state) {
    loadOurs(state, plyFile());
}
void Load_PLY_assimp(benchmark::State& state) {
    loadAssimp(state, plyFile(), assimpSteps);
}
void Load_STL_ours(benchmark::State& state) {
    loadOurs(state, stlFile());
}
void Load_STL_assimp(benchmark::State& state) {
    loadAssimp(state, stlFile(), assimpSteps);
}
void Load_STL_assimpForcedNormals(benchmark::State& state) {
    loadAssimp(state, stlFile(), assimpSteps | aiProcess_ForceGenNormals);
}

BENCHMARK(Read_OBJ_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Read_OBJ_assimp)->Unit(benchmark::kMillisecond);
BENCHMARK(Read_PLY_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Read_PLY_assimp)->Unit(benchmark::kMillisecond);
BENCHMARK(Read_STL_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Read_STL_assimp)->Unit(benchmark::kMillisecond);
BENCHMARK(Load_OBJ_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Load_OBJ_assimp)->Unit(benchmark::kMillisecond);
BENCHMARK(Load_PLY_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Load_PLY_assimp)->Unit(benchmark::kMillisecond);
BENCHMARK(Load_STL_ours)->Unit(benchmark::kMillisecond);
BENCHMARK(Load_STL_assimp)->Unit(benchmark::kMillisecond);
BENCHMARK(Load_STL_assimpForcedNormals)->Unit(benchmark::kMillisecond);

} // namespace
