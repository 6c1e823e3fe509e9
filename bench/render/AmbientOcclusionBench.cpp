// GPU time of the ambient occlusion at 1280 x 720 with the default settings (19 samples, blur
// radius 4) and without the blur, on a depth buffer of ridges and valleys. Needs a display.
#include "gpuBenchmark.h"

#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/render/AmbientOcclusion.h>
#include <GLTarrow/scene/Camera.h>
#include <Tarrow/image/ImageFormat.h>
#include <Tarrow/math/Vector3.h>

#include <cmath>
#include <vector>

namespace {

using namespace Tarrow;

constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;

void ambientOcclusion(benchmark::State& state) {
    // A null device means no window could be opened, and the benchmark is then skipped with an
    // error instead of running.
    RenderDevice* device = TarrowBench::sharedDevice(64, 64, "AmbientOcclusionBench");
    if (device == nullptr) {
        state.SkipWithError("no window");
        return;
    }
    const std::shared_ptr<Camera> camera = Camera::create("camera");
    const Vector3 clip = camera->projection().depthClipInfo();
    std::vector<float> depths(size_t(WIDTH) * HEIGHT);
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            // Camera-space z is negative and lies between -14.19 and -5: |sin| adds up to 2 in
            // ridges along x, and each row adds 0.01, up to 7.19 at y = 719. At x = 0, y = 0, z is
            // -5.
            const float z = -(5.0f + std::fabs(std::sin(float(x) * 0.02f)) * 2.0f + float(y) * 0.01f);
            // Maps camera-space z to a depth-buffer value with the camera's clip info, as (clip.x
            // / z - clip.z) / clip.y.
            depths[size_t(y) * WIDTH + size_t(x)] = (clip.x / z - clip.z) / clip.y;
        }
    }
    const auto depth = Texture::fromMemory("depth", depths.data(), ImageFormat::DEPTH32F(), WIDTH, HEIGHT, 1,
                                           ImageFormat::DEPTH32F(), Texture::DIM_2D, Texture::Settings::buffer(),
                                           Texture::Preprocess::none());
    AmbientOcclusionSettings settings;
    // The argument is the blur radius, 4 or 0; the label below relies on these being the only two
    // registered.
    settings.blurRadius = int(state.range(0));
    const auto viewport = Framebuffer::create(
        Texture::createEmpty("viewport", WIDTH, HEIGHT, ImageFormat::RGBA8(), Texture::DIM_2D, Texture::Settings::buffer()));
    const std::shared_ptr<AmbientOcclusion> effect = AmbientOcclusion::create();
    // The viewport framebuffer is pushed so the effect runs at 1280 x 720, and it is popped once
    // timing is done.
    device->pushState(viewport);
    TarrowBench::measureGPU(state, [&] {
        effect->update(device, settings, camera, depth, nullptr, nullptr, Vector2(2, -1), Vector2int16(0, 0));
    });
    device->popState();
    // Any nonzero radius is labelled "blur radius 4", which is correct only for the arguments
    // registered below.
    state.SetLabel(settings.blurRadius == 0 ? "no blur" : "blur radius 4");
}
BENCHMARK(ambientOcclusion)->Arg(4)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
