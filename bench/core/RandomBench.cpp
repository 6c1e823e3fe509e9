// Random's draws against the standard library's Mersenne twister.
#include <Tarrow/core/Random.h>

#include <benchmark/benchmark.h>

#include <random>

namespace {

// A nonzero argument passes true as Random's second constructor argument. Seed 5489 is also
// std::mt19937's default seed and the one used below.
void randomBits(benchmark::State& state) {
    Tarrow::Random random(5489, state.range(0) != 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(random.bits());
    }
}
BENCHMARK(randomBits)->Arg(0)->Arg(1)->ArgName("threadsafe");

void standardMersenneTwister(benchmark::State& state) {
    std::mt19937 random(5489);
    for (auto _ : state) {
        benchmark::DoNotOptimize(random());
    }
}
BENCHMARK(standardMersenneTwister);

// std::uniform_int_distribution(0, 255) includes both ends, 256 values.
void randomInteger(benchmark::State& state) {
    Tarrow::Random random(5489, false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(random.integer(0, 255));
    }
}
BENCHMARK(randomInteger);

void standardUniformInteger(benchmark::State& state) {
    std::mt19937 random(5489);
    std::uniform_int_distribution<int> distribution(0, 255);
    for (auto _ : state) {
        benchmark::DoNotOptimize(distribution(random));
    }
}
BENCHMARK(standardUniformInteger);

void randomGaussian(benchmark::State& state) {
    Tarrow::Random random(5489, false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(random.gaussian(0.0f, 1.0f));
    }
}
BENCHMARK(randomGaussian);

void randomSphere(benchmark::State& state) {
    Tarrow::Random random(5489, false);
    // sphere writes through the three references. Summing them inside DoNotOptimize keeps the
    // call's results in use.
    float x, y, z;
    for (auto _ : state) {
        random.sphere(x, y, z);
        benchmark::DoNotOptimize(x + y + z);
    }
}
BENCHMARK(randomSphere);

} // namespace
