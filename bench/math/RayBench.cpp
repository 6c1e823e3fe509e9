// Ray intersection throughput on random data: triangles and axis-aligned boxes.
#include <Tarrow/math/AABox.h>
#include <Tarrow/math/Ray.h>

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

using namespace Tarrow;

namespace {

// Must be a power of two: the mask (i + 1) & 4095 wraps index 4095 back to 0.
constexpr int sampleCount = 4096;

// These are parallel arrays: ray i pairs with triangle i (vertices 3i to 3i+2) and with box i.
struct Scene {
    std::vector<Ray> rays;
    std::vector<Vector3> vertices;  // three per triangle
    std::vector<AABox> boxes;
};

const Scene& scene() {
    // Built once from a fixed seed, so every run tests the same data, and generation stays outside
    // the timed loops.
    static const Scene built = [] {
        Scene s;
        std::mt19937 generator(2024);
        std::uniform_real_distribution<float> coordinate(-10.0f, 10.0f);
        std::uniform_real_distribution<float> size(0.1f, 4.0f);
        auto point = [&] { return Vector3(coordinate(generator), coordinate(generator), coordinate(generator)); };
        for (int i = 0; i < sampleCount; ++i) {
            // The direction is the normalized difference of two further random points.
            s.rays.emplace_back(point(), (point() - point()).direction());
            const Vector3 a = point();
            s.vertices.push_back(a);
            // Each further vertex is a plus a random point scaled by 0.3, so each edge component
            // lies within ±3.
            s.vertices.push_back(a + point() * 0.3f);
            s.vertices.push_back(a + point() * 0.3f);
            const Vector3 low = point();
            // Each extent per axis is drawn from 0.1 to 4, so a box is never flat.
            s.boxes.emplace_back(low, low + Vector3(size(generator), size(generator), size(generator)));
        }
        return s;
    }();
    return built;
}

void rayTriangle(benchmark::State& state) {
    const Scene& s = scene();
    int i = 0;
    for (auto _ : state) {
        const Vector3& a = s.vertices[size_t(i) * 3];
        const Vector3& b = s.vertices[size_t(i) * 3 + 1];
        const Vector3& c = s.vertices[size_t(i) * 3 + 2];
        float w0, w1, w2;
        // The edges b − a and c − a are passed in already computed, the way a caller with cached
        // edges would pass them.
        benchmark::DoNotOptimize(s.rays[size_t(i)].intersectionTime(a, b, c, b - a, c - a, w0, w1, w2));
        i = (i + 1) & (sampleCount - 1);
    }
    // kIsRate divides the iteration count by the elapsed time, giving intersections per second.
    state.counters["intersections"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(rayTriangle);

void rayAABox(benchmark::State& state) {
    const Scene& s = scene();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(s.rays[size_t(i)].intersectionTime(s.boxes[size_t(i)]));
        i = (i + 1) & (sampleCount - 1);
    }
    state.counters["intersections"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(rayAABox);

} // namespace
