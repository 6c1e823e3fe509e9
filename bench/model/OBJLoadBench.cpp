// Loading one large OBJ (a 400 x 400 grid with texture coordinates and normals, 320,000 triangles,
// written once into a temporary file) with our reader and loader, with Assimp and with
// tinyobjloader, side by side. "Parse" rows read the text into arrays; "Load" rows also share
// vertices and keep normals, as a renderer needs (our full model pipeline, Assimp with the
// matching post-processing). tinyobjloader is a reference point in this benchmark only.
#include "gridFiles.h"

#include <GLTarrow/model/ArticulatedModel.h>

#include <Tarrow/core/Any.h>
#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/formats/ParseOBJ.h>

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <tiny_obj_loader.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

using namespace Tarrow;

namespace {

constexpr int gridSize = 400;

// The loading benchmarks' rolling terrain, so that every number has several digits.
const std::string& gridFile() {
    static const std::string path = [] {
        const std::string file = (std::filesystem::temp_directory_path() / "tarrow-bench-grid.obj").string();
        TarrowBench::writeGridOBJ(file, gridSize);
        return file;
    }();
    return path;
}

void setBytes(benchmark::State& state) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(gridFile())));
}

void Parse_ours(benchmark::State& state) {
    for (auto _ : state) {
        BinaryInput input(gridFile(), ENDIAN_LITTLE);
        ParseOBJ obj;
        obj.parse(input, OBJOptions());
        benchmark::DoNotOptimize(obj.vertexArray.size());
    }
    setBytes(state);
}
BENCHMARK(Parse_ours)->Unit(benchmark::kMillisecond);

void Parse_tinyobjloader(benchmark::State& state) {
    for (auto _ : state) {
        tinyobj::attrib_t attrib;
        std::vector<tinyobj::shape_t> shapes;
        std::vector<tinyobj::material_t> materials;
        std::string warn, err;
        tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, gridFile().c_str(), nullptr, false);
        benchmark::DoNotOptimize(attrib.vertices.size());
    }
    setBytes(state);
}
BENCHMARK(Parse_tinyobjloader)->Unit(benchmark::kMillisecond);

void Parse_assimp(benchmark::State& state) {
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(gridFile(), 0);
        benchmark::DoNotOptimize(scene);
    }
    setBytes(state);
}
BENCHMARK(Parse_assimp)->Unit(benchmark::kMillisecond);

void Load_ours(benchmark::State& state) {
    const ArticulatedModel::Specification specification(
        Any::fromString("ArticulatedModel::Specification { filename = \"" + gridFile() + "\"; cachable = false; }"));
    for (auto _ : state) {
        const auto model = ArticulatedModel::create(specification);
        benchmark::DoNotOptimize(model.get());
    }
    setBytes(state);
}
BENCHMARK(Load_ours)->Unit(benchmark::kMillisecond);

void Load_assimp(benchmark::State& state) {
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene =
            importer.ReadFile(gridFile(), aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_GenSmoothNormals);
        benchmark::DoNotOptimize(scene);
    }
    setBytes(state);
}
BENCHMARK(Load_assimp)->Unit(benchmark::kMillisecond);

} // namespace
