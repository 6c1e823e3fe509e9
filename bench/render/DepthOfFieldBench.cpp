// GPU time of the engine's depth of field on a fixed 1280 x 720 frame, for each lens model, so the
// demo's own effect can be compared with it in the same run. Needs a display (Xvfb will do).
#include "gpuBenchmark.h"

#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/render/DepthOfField.h>
#include <GLTarrow/render/DepthOfFieldSettings.h>
#include <GLTarrow/scene/Camera.h>
#include <Tarrow/image/ImageFormat.h>
#include <Tarrow/math/Vector3.h>

#include <vector>

namespace {

using namespace Tarrow;

constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;

/** Stripes in front of a depth ramp from 1 m to 150 m, so every radius the lens allows occurs. */
void frame(const Camera& camera, std::shared_ptr<Texture>& color, std::shared_ptr<Texture>& depth) {
    std::vector<float> texels(size_t(WIDTH) * HEIGHT * 4);
    std::vector<float> depths(size_t(WIDTH) * HEIGHT);
    const Vector3 clip = camera.projection().depthClipInfo();
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = 0; x < WIDTH; ++x) {
            float* t = &texels[(size_t(y) * WIDTH + size_t(x)) * 4];
            t[0] = float((x / 8) % 2);
            t[1] = float((y / 8) % 2);
            t[2] = 0.5f;
            t[3] = 1.0f;
            const float z = -1.0f - 149.0f * float(x) / float(WIDTH);
            depths[size_t(y) * WIDTH + size_t(x)] = (clip.x / z - clip.z) / clip.y;
        }
    }
    color = Texture::fromMemory("color", texels.data(), ImageFormat::RGBA32F(), WIDTH, HEIGHT, 1,
                                ImageFormat::RGBA16F(), Texture::DIM_2D, Texture::Settings::buffer(),
                                Texture::Preprocess::none());
    depth = Texture::fromMemory("depth", depths.data(), ImageFormat::DEPTH32F(), WIDTH, HEIGHT, 1,
                                ImageFormat::DEPTH32F(), Texture::DIM_2D, Texture::Settings::buffer(),
                                Texture::Preprocess::none());
}

void depthOfField(benchmark::State& state) {
    RenderDevice* device = TarrowBench::sharedDevice(64, 64, "DepthOfFieldBench");
    if (device == nullptr) {
        state.SkipWithError("no window");
        return;
    }
    const std::shared_ptr<Camera> camera = Camera::create("camera");
    DepthOfFieldSettings& lens = camera->depthOfFieldSettings();
    lens.setModel(state.range(0) == 0 ? DepthOfFieldModel::PHYSICAL : DepthOfFieldModel::ARTIST);
    lens.setLensRadius(0.05f);
    lens.setFocusPlaneZ(-8.0f);

    std::shared_ptr<Texture> color;
    std::shared_ptr<Texture> depth;
    frame(*camera, color, depth);
    const std::shared_ptr<Framebuffer> target = Framebuffer::create(
        Texture::createEmpty("target", WIDTH, HEIGHT, ImageFormat::RGBA16F(), Texture::DIM_2D, Texture::Settings::buffer()));
    const std::shared_ptr<DepthOfField> effect = DepthOfField::create();
    device->pushState(target);
    TarrowBench::measureGPU(state, [&] { effect->apply(device, color, depth, camera, Vector2int16(0, 0)); });
    device->popState();
    state.SetLabel(lens.model().toString());
}
BENCHMARK(depthOfField)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
