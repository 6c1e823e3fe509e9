// Pixel-conversion throughput at 4096 x 4096 against memcpy, the physical limit of moving the
// same bytes. Bytes processed count what a conversion reads plus what it writes.
#include <Tarrow/image/ImageFormat.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using Tarrow::Array;
using Tarrow::ImageFormat;

constexpr int side = 4096;
constexpr size_t pixels = size_t(side) * side;

void convert(benchmark::State& state, const ImageFormat* from, const ImageFormat* to, bool invertY) {
    const size_t sourceBytes = pixels * size_t(from->cpuBitsPerPixel / 8);
    const size_t destinationBytes = pixels * size_t(to->cpuBitsPerPixel / 8);
    std::vector<uint8_t> source(sourceBytes);
    for (size_t i = 0; i < sourceBytes; ++i) {
        source[i] = uint8_t(i * 31);
    }
    std::vector<uint8_t> destination(destinationBytes);
    const Array<const void*> sourcePlanes{source.data()};
    const Array<void*> destinationPlanes{destination.data()};
    for (auto _ : state) {
        if (!ImageFormat::convert(sourcePlanes, side, side, from, 0, destinationPlanes, to, 0, invertY)) {
            state.SkipWithError("conversion refused");
            break;
        }
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(sourceBytes + destinationBytes));
}

void rgb8ToRGBA8(benchmark::State& state) {
    convert(state, ImageFormat::RGB8(), ImageFormat::RGBA8(), false);
}

void rgba8ToRGBA32F(benchmark::State& state) {
    convert(state, ImageFormat::RGBA8(), ImageFormat::RGBA32F(), false);
}

// No row flips RGB8 into RGB8, so this runs the two-step path through RGBA32F.
void rgb8FlipVertical(benchmark::State& state) {
    convert(state, ImageFormat::RGB8(), ImageFormat::RGB8(), true);
}

// The reference: the same kind of traffic with no arithmetic, at the size of one RGBA8 image.
void memcpyReference(benchmark::State& state) {
    const size_t bytes = pixels * 4;
    std::vector<uint8_t> source(bytes, 1);
    std::vector<uint8_t> destination(bytes);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), bytes);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(2 * bytes));
}

} // namespace

BENCHMARK(memcpyReference)->Unit(benchmark::kMillisecond);
BENCHMARK(rgb8ToRGBA8)->Unit(benchmark::kMillisecond);
BENCHMARK(rgba8ToRGBA32F)->Unit(benchmark::kMillisecond);
BENCHMARK(rgb8FlipVertical)->Unit(benchmark::kMillisecond);
