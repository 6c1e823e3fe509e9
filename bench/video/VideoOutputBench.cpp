// Cost of one recorded frame at the demo's window size: conversion to the codec's pixel format,
// encoding and muxing, for each preset container, and the extra cost of a frame that is not RGB8.
#include <GLTarrow/video/VideoOutput.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Packs the frame as RGB8, three bytes per pixel, row by row. Each channel wraps modulo 256
// through the uint8_t cast, so pixel (300, 2) gets 44, 2 and 46.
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

// Every iteration encodes the same frame into one video. The file name depends only on the
// extension, so presets that share an extension write the same temporary file.
void appendFrame(benchmark::State& state, const Tarrow::VideoOutput::Settings& settings,
                 const Tarrow::ImageFormat* format = Tarrow::ImageFormat::RGB8()) {
    const std::string file =
        (std::filesystem::temp_directory_path() / ("tarrow-video-bench." + settings.fileExtension)).string();
    std::shared_ptr<Tarrow::VideoOutput> video = Tarrow::VideoOutput::create(file, settings);
    // When the preset cannot be opened here, the benchmark is marked as failed instead of timing a
    // null output.
    if (!video) {
        state.SkipWithError("the video could not be created");
        return;
    }
    std::vector<uint8_t> frame = gradientFrame(settings.width, settings.height);
    // The conversion happens once, before the loop, so the timed part is only what
    // encodeAndWriteFrame does with a frame of this format.
    if (format != Tarrow::ImageFormat::RGB8()) {
        // The size is width times height times the format's bits per pixel over 8. At 32 bits per
        // pixel and 1280 x 720, that is 3686400 bytes.
        std::vector<uint8_t> converted(size_t(settings.width) * settings.height * format->cpuBitsPerPixel / 8);
        const void* source[1] = {frame.data()};
        void* destination[1] = {converted.data()};
        Tarrow::ImageFormat::convert(source, 1, settings.width, settings.height, Tarrow::ImageFormat::CODE_RGB8, 0,
                                     destination, 1, format->code, 0);
        frame.swap(converted);
    }
    for (auto _ : state) {
        video->encodeAndWriteFrame(frame.data(), frame.size(), format);
    }
    video->abort();
    // The throughput uses the frame's bytes after conversion, so an RGBA8 run reports more bytes
    // per frame than RGB8 for the same pixels.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.size()));
}

void appendMPEG4Frame(benchmark::State& state) {
    appendFrame(state, Tarrow::VideoOutput::Settings::MPEG4(1280, 720));
}
BENCHMARK(appendMPEG4Frame)->Unit(benchmark::kMillisecond);

// What a frame read back from the GPU as RGBA8 adds: the conversion to RGB8.
void appendMPEG4FrameFromRGBA8(benchmark::State& state) {
    appendFrame(state, Tarrow::VideoOutput::Settings::MPEG4(1280, 720), Tarrow::ImageFormat::RGBA8());
}
BENCHMARK(appendMPEG4FrameFromRGBA8)->Unit(benchmark::kMillisecond);

void appendWMVFrame(benchmark::State& state) {
    appendFrame(state, Tarrow::VideoOutput::Settings::WMV(1280, 720));
}
BENCHMARK(appendWMVFrame)->Unit(benchmark::kMillisecond);

void appendRawAVIFrame(benchmark::State& state) {
    appendFrame(state, Tarrow::VideoOutput::Settings::rawAVI(1280, 720));
}
BENCHMARK(appendRawAVIFrame)->Unit(benchmark::kMillisecond);

} // namespace
