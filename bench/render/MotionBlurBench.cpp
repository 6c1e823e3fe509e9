// GPU time of the motion blur on a 1280 x 720 frame whose left half moves 20 pixels, with the
// settings' defaults (15 samples, radius a tenth of the width). Needs a display (Xvfb will do).
#include "gpuBenchmark.h"

#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/render/MotionBlur.h>
#include <GLTarrow/render/MotionBlurSettings.h>
#include <GLTarrow/scene/Camera.h>
#include <Tarrow/image/ImageFormat.h>

#include <vector>

namespace {

using namespace Tarrow;

constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;

void motionBlur(benchmark::State& state) {
    RenderDevice* device = TarrowBench::sharedDevice(64, 64, "MotionBlurBench");
    if (device == nullptr) {
        state.SkipWithError("no window");
        return;
    }
    // Three CPU buffers for colour (four floats per pixel), motion (two floats) and depth (one
    // float), indexed by y * WIDTH + x.
    std::vector<float> colors(size_t(WIDTH) * HEIGHT * 4);
    std::vector<float> motion(size_t(WIDTH) * HEIGHT * 2);
    std::vector<float> depths(size_t(WIDTH) * HEIGHT);
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            const size_t i = size_t(y) * WIDTH + size_t(x);
            // 16-pixel stripes in red and green give the blur edges to smear.
            colors[i * 4] = float((x / 16) % 2);
            colors[i * 4 + 1] = float((y / 16) % 2);
            colors[i * 4 + 2] = 0.5f;
            colors[i * 4 + 3] = 1.0f;
            // Only the left half, x below 640, moves: 20 pixels along x and none along y. The
            // right half is still, so the blur meets a boundary at x = 640.
            motion[i * 2] = x < WIDTH / 2 ? 20.0f : 0.0f;
            motion[i * 2 + 1] = 0.0f;
            // The two halves get different depth values, 0.3 and 0.8, so the moving and the still
            // part also differ in depth at that boundary.
            depths[i] = x < WIDTH / 2 ? 0.3f : 0.8f;
        }
    }
    const auto color = Texture::fromMemory("color", colors.data(), ImageFormat::RGBA32F(), WIDTH, HEIGHT, 1,
                                           ImageFormat::RGBA16F(), Texture::DIM_2D, Texture::Settings::buffer(),
                                           Texture::Preprocess::none());
    // Motion is uploaded as two 32-bit floats per pixel and stored as two 16-bit floats.
    const auto velocity = Texture::fromMemory("velocity", motion.data(), ImageFormat::RG32F(), WIDTH, HEIGHT, 1,
                                              ImageFormat::RG16F(), Texture::DIM_2D, Texture::Settings::buffer(),
                                              Texture::Preprocess::none());
    const auto depth = Texture::fromMemory("depth", depths.data(), ImageFormat::DEPTH32F(), WIDTH, HEIGHT, 1,
                                           ImageFormat::DEPTH32F(), Texture::DIM_2D, Texture::Settings::buffer(),
                                           Texture::Preprocess::none());
    const std::shared_ptr<Camera> camera = Camera::create("camera");
    // Motion blur is switched on in the camera's settings.
    camera->motionBlurSettings().setEnabled(true);
    const auto target = Framebuffer::create(
        Texture::createEmpty("target", WIDTH, HEIGHT, ImageFormat::RGBA16F(), Texture::DIM_2D, Texture::Settings::buffer()));
    const std::shared_ptr<MotionBlur> effect = MotionBlur::create();
    device->pushState(target);
    TarrowBench::measureGPU(state, [&] {
        // Each timed run blurs the same unchanging inputs into the pushed target.
        effect->apply(device, color, velocity, GBuffer::Encoding(1.0f, 0.0f), depth, camera, Vector2int16(0, 0));
    });
    device->popState();
}
// No arguments are registered, so a single configuration is measured.
BENCHMARK(motionBlur)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
