// Surfels of the universal material on the CPU: making one from a triangle hit, and scattering
// from a lambertian, a glossy and a glass surfel, as a path tracer would per bounce.
#include <GLTarrow/render/CPUVertexArray.h>
#include <GLTarrow/render/SurfaceTriangle.h>
#include <GLTarrow/render/TriangleHit.h>
#include <GLTarrow/render/UniversalMaterial.h>
#include <GLTarrow/render/UniversalSurfel.h>
#include <Tarrow/core/Random.h>

#include <benchmark/benchmark.h>

#include <limits>

namespace {

using namespace Tarrow;

// Kind 0 is purely lambertian. Kind 1 adds a glossy lobe with exponent 200. Kind 2 has no
// lambertian term, a glossy term with an infinite exponent, transmission, and etaBack 1.5.
UniversalSurfel surfel(int kind) {
    UniversalSurfel s;
    s.normal = Vector3(0, 0, 1);
    s.faceNormal = s.normal;
    s.lambertian = Color3(0.6f, 0.5f, 0.4f);
    if (kind == 1) {
        s.glossy = Color3(0.2f, 0.2f, 0.2f);
        s.glossyExponent = 200.0f;
    } else if (kind == 2) {
        s.lambertian = Color3::zero();
        s.glossy = Color3(0.04f, 0.04f, 0.04f);
        s.glossyExponent = std::numeric_limits<float>::infinity();
        s.transmission = Color3(0.9f, 0.9f, 0.9f);
        s.hasTransmission = true;
        s.etaBack = 1.5f;
    }
    return s;
}

void scatter(benchmark::State& state) {
    const UniversalSurfel s = surfel(int(state.range(0)));
    // A fixed seed makes the sequence of random numbers, and thus the scattering, repeat from run
    // to run.
    Random random(9, false);
    // The incoming direction is normalised before use.
    const Vector3 w = Vector3(0.3f, 0.1f, 1.0f).direction();
    for (auto _ : state) {
        Color3 weight;
        Vector3 out;
        float hint;
        // Fresh outputs are declared each iteration; only the weight is kept alive against
        // optimisation.
        s.scatter(Surfel::BACKWARD, w, true, random, weight, out, hint);
        benchmark::DoNotOptimize(weight);
    }
}

void sample(benchmark::State& state) {
    CPUVertexArray vertices;
    for (const Vector3& p : {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)}) {
        CPUVertexArray::Vertex v;
        v.position = p;
        v.normal = Vector3(0, 0, 1);
        v.tangent = Vector4(1, 0, 0, 1);
        v.texCoord0 = p.xy();
        vertices.vertex.append(v);
    }
    SurfaceTriangle triangle;
    // Only indices 1 and 2 are set; index 0 keeps its constructed value.
    triangle.index[1] = 1;
    triangle.index[2] = 2;
    const auto material = UniversalMaterial::createDiffuse(Color3(0.5f, 0.5f, 0.5f));
    TriangleHit hit;
    hit.vertexArray = &vertices;
    hit.triangle = &triangle;
    // Barycentric u = v = 0.25 places the hit inside the triangle.
    hit.u = 0.25f;
    hit.v = 0.25f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(material->sample(hit));
    }
}

} // namespace

// DenseRange(0, 2) runs kinds 0, 1 and 2, in the order given by the argument name.
BENCHMARK(scatter)->ArgName("lambertian/glossy/glass")->DenseRange(0, 2);
BENCHMARK(sample);
