// GPU time of the film pass on a 1280 x 720 frame, with and without bloom and edge antialiasing,
// so its share of the frame can be followed. Needs a display (Xvfb will do).
#include "gpuBenchmark.h"

#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/render/Film.h>
#include <Tarrow/image/ImageFormat.h>

#include <vector>

namespace {

using namespace Tarrow;

constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;

/** A frame with highlights above white, so the bloom has something to spread. */
std::shared_ptr<Texture> frame() {
    // Built once per process and shared by all four argument combinations; it is first requested
    // after the device check in filmPass, so a device exists when the upload runs.
    static std::shared_ptr<Texture> texture;
    if (!texture) {
        std::vector<float> texels(size_t(WIDTH) * HEIGHT * 4);
        for (int y = 0; y < HEIGHT; ++y) {
            for (int x = 0; x < WIDTH; ++x) {
                float* t = &texels[(size_t(y) * WIDTH + size_t(x)) * 4];
                // Highlights are the 40-pixel tiles whose tile column plus tile row is a multiple
                // of 7, for example the tile at (0, 0) and the one at (3, 4), covering pixels 120
                // to 159 across and 160 to 199 down.
                const bool highlight = (x / 40 + y / 40) % 7 == 0;
                // Highlights take 4 and 3, far above white. Elsewhere red runs from 0 to just
                // under 1 across the width, and green does the same down the height.
                t[0] = highlight ? 4.0f : float(x) / WIDTH;
                t[1] = highlight ? 3.0f : float(y) / HEIGHT;
                t[2] = 0.3f;
                t[3] = 1.0f;
            }
        }
        texture = Texture::fromMemory("frame", texels.data(), ImageFormat::RGBA32F(), WIDTH, HEIGHT, 1,
                                      ImageFormat::RGBA16F(), Texture::DIM_2D, Texture::Settings::buffer(),
                                      Texture::Preprocess::none());
    }
    return texture;
}

void filmPass(benchmark::State& state) {
    RenderDevice* device = TarrowBench::sharedDevice(64, 64, "FilmBench");
    if (device == nullptr) {
        state.SkipWithError("no window");
        return;
    }
    // The first argument switches bloom and the second switches edge antialiasing.
    const bool bloom = state.range(0) != 0;
    const bool antialiasing = state.range(1) != 0;
    FilmSettings settings;
    // Bloom is turned off by giving it a strength of 0.
    settings.setBloomStrength(bloom ? 0.2f : 0.0f);
    settings.setAntialiasingEnabled(antialiasing);

    const std::shared_ptr<Film> film = Film::create(ImageFormat::R11G11B10F(), ImageFormat::RGBA8());
    const std::shared_ptr<Framebuffer> target = Framebuffer::create(
        Texture::createEmpty("target", WIDTH, HEIGHT, ImageFormat::RGBA8(), Texture::DIM_2D, Texture::Settings::buffer()));
    const std::shared_ptr<Texture> input = frame();
    // The RGBA8 target of the frame's size is pushed for the timed runs and popped afterwards.
    device->pushState(target);
    TarrowBench::measureGPU(state, [&] { film->exposeAndRender(device, settings, input); });
    device->popState();
    // Builds labels such as "bloom, no FXAA" from the two switches.
    state.SetLabel(std::string(bloom ? "bloom" : "no bloom") + (antialiasing ? ", FXAA" : ", no FXAA"));
}
// Registers all four on/off combinations of bloom and antialiasing.
BENCHMARK(filmPass)->Args({0, 0})->Args({1, 0})->Args({0, 1})->Args({1, 1})->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
