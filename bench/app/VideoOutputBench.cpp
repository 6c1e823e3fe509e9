// Cost of one recorded frame at the demo's window size: conversion to the codec's pixel format,
// encoding and muxing, for each preset container.
#include <GLTarrow/app/VideoOutput.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Builds one tightly packed RGB8 frame, three bytes per pixel and rows in order, so 1280 x 720
// gives 2,764,800 bytes. Each channel wraps at 256 through the uint8_t cast: pixel (300, 10) gets
// 44, 10 and 54. The size_t casts keep the index products out of int range.
std::vector<uint8_t> gradientFrame(int width, int height) {
    std::vector<uint8_t> pixels(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* pixel = &pixels[(size_t(y) * width + x) * 3];
            pixel[0] = uint8_t(x);
            pixel[1] = uint8_t(y);
            pixel[2] = uint8_t(x + y);
        }
    }
    return pixels;
}

// Each container writes its own temporary file, named by its extension. A null video skips the row
// with an error. Otherwise the same frame is encoded every iteration.
void appendFrame(benchmark::State& state, const Tarrow::VideoOutput::Settings& settings) {
    const std::string file =
        (std::filesystem::temp_directory_path() / ("tarrow-video-bench." + settings.fileExtension)).string();
    std::shared_ptr<Tarrow::VideoOutput> video = Tarrow::VideoOutput::create(file, settings);
    if (!video) {
        state.SkipWithError("the video could not be created");
        return;
    }
    const std::vector<uint8_t> frame = gradientFrame(settings.width, settings.height);
    for (auto _ : state) {
        video->encodeAndWriteFrame(frame.data(), frame.size(), Tarrow::ImageFormat::RGB8());
    }
    // The video is ended with abort rather than a normal finish, outside the timed loop.
    video->abort();
    // Bytes are counted as raw input pixels per frame, not as encoded output, so rows for
    // different codecs compare the same input.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.size()));
}

void appendMPEG4Frame(benchmark::State& state) {
    appendFrame(state, Tarrow::VideoOutput::Settings::MPEG4(1280, 720));
}
BENCHMARK(appendMPEG4Frame)->Unit(benchmark::kMillisecond);

void appendWMVFrame(benchmark::State& state) {
    appendFrame(state, Tarrow::VideoOutput::Settings::WMV(1280, 720));
}
BENCHMARK(appendWMVFrame)->Unit(benchmark::kMillisecond);

void appendRawAVIFrame(benchmark::State& state) {
    appendFrame(state, Tarrow::VideoOutput::Settings::rawAVI(1280, 720));
}
BENCHMARK(appendRawAVIFrame)->Unit(benchmark::kMillisecond);

} // namespace
