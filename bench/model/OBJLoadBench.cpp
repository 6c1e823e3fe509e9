// Loading one large OBJ (a 400 x 400 grid with texture coordinates and normals, 320,000 triangles,
// written once into a temporary file) with our reader and loader, with Assimp and with
// tinyobjloader, side by side. "Parse" rows read the text into arrays; "Load" rows also share
// vertices and keep normals, as a renderer needs (our full model pipeline, Assimp with the
// matching post-processing). tinyobjloader is a reference point in this benchmark only.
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

// A gently rolling terrain, so that every number has several digits.
const std::string& gridFile() {
    static const std::string path = [] {
        const std::string file = (std::filesystem::temp_directory_path() / "tarrow-bench-grid.obj").string();
        FILE* f = std::fopen(file.c_str(), "wb");
        const int n = gridSize + 1;
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                const double h = 0.3 * std::sin(x * 0.07) * std::cos(y * 0.05);
                std::fprintf(f, "v %.6f %.6f %.6f\n", x * 0.1, h, y * 0.1);
            }
        }
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                std::fprintf(f, "vt %.6f %.6f\n", double(x) / gridSize, double(y) / gridSize);
            }
        }
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x) {
                const double dx = 0.021 * std::cos(x * 0.07) * std::cos(y * 0.05);
                const double dz = -0.015 * std::sin(x * 0.07) * std::sin(y * 0.05);
                const double l = std::sqrt(dx * dx + 1 + dz * dz);
                std::fprintf(f, "vn %.5f %.5f %.5f\n", -dx / l, 1 / l, -dz / l);
            }
        }
        std::fprintf(f, "g terrain\n");
        for (int y = 0; y < gridSize; ++y) {
            for (int x = 0; x < gridSize; ++x) {
                const int a = y * n + x + 1, b = a + 1, c = a + n + 1, d = a + n;
                std::fprintf(f, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, d, d, d, c, c, c);
                std::fprintf(f, "f %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a, c, c, c, b, b, b);
            }
        }
        std::fclose(f);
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
