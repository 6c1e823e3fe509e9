// A 1024 x 1024 terrain of rolling hills in 64 tiles: CPU ray picks from a camera above it (the walk
// touches only the cells along each ray), and the GPU depth and forward passes over every tile.
#include "../render/gpuBenchmark.h"

#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/model/HeightfieldModel.h>
#include <GLTarrow/model/ModelHit.h>
#include <GLTarrow/render/LocalLightingEnvironment.h>
#include <GLTarrow/scene/Light.h>
#include <Tarrow/core/AnyTableReader.h>
#include <Tarrow/core/Random.h>
#include <Tarrow/image/Image.h>
#include <Tarrow/image/ImageFormat.h>
#include <Tarrow/math/Color4uint8.h>
#include <Tarrow/math/Projection.h>
#include <Tarrow/math/Ray.h>

#include <cmath>
#include <filesystem>
#include <limits>

namespace {

using namespace Tarrow;

// The size of the framebuffer and of the viewport that pick rays are cast through.
constexpr int width = 1280;
constexpr int height = 720;
// The heightmap is 1024 pixels on a side; at 0.5 metres per pixel it spans 512 m.
constexpr int side = 1024;

std::shared_ptr<HeightfieldModel> hills() {
    static const std::shared_ptr<HeightfieldModel> model = [] {
        const auto image = Image::create(side, side, ImageFormat::RGB8());
        for (int z = 0; z < side; ++z) {
            for (int x = 0; x < side; ++x) {
                // Height is 127.5 ± 60 ± 60, so it stays between 7.5 and 247.5 and the uint8_t
                // cast never wraps. At x = z = 0 it is 127.5, stored as 127.
                const float h = 127.5f + 60.0f * std::sin(float(x) * 0.02f) * std::cos(float(z) * 0.015f) +
                                60.0f * std::sin(float(x + 2 * z) * 0.008f);
                const uint8_t g = uint8_t(h);
                image->set(Vector2int32(x, z), Color4uint8(g, g, g, 255));
            }
        }
        // The specification takes a filename, so the image goes to a temporary PNG, replaced on
        // each run.
        const std::string file = (std::filesystem::temp_directory_path() / "tarrow-bench-hills.png").string();
        image->save(file);
        HeightfieldModel::Specification specification;
        specification.filename = file;
        specification.metersPerPixel = 0.5f;
        specification.maxElevation = 40.0f;
        // The static initializer builds the model once, and every benchmark shares it.
        return HeightfieldModel::create(specification, "hills");
    }();
    return model;
}

const CoordinateFrame& cameraFrame() {
    static const CoordinateFrame frame = [] {
        // The camera is 80 m up, above the 40 m maximum elevation, and looks down toward (256, 0,
        // 256).
        CoordinateFrame f(Vector3(100, 80, 420));
        f.lookAt(Vector3(256, 0, 256));
        return f;
    }();
    return frame;
}

void picks(benchmark::State& state) {
    // Skipped when no device can be made; the model is created only after this check passes.
    if (TarrowBench::sharedDevice(width, height, "HeightfieldModelBench") == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    const auto model = hills();
    const Projection projection;
    const Rect2D viewport = Rect2D::xywh(0, 0, float(width), float(height));
    // A fixed seed gives the same sequence of pixels on every run.
    Random random(5, false);
    int hits = 0;
    for (auto _ : state) {
        const Ray ray = cameraFrame().toWorldSpace(
            projection.ray(random.uniform(0.0f, float(width)), random.uniform(0.0f, float(height)), viewport));
        // Starting at infinity lets any hit count as nearer; intersect writes the hit distance.
        float distance = std::numeric_limits<float>::infinity();
        ModelHit hit;
        hits += model->intersect(ray, CoordinateFrame(), distance, hit) ? 1 : 0;
        benchmark::DoNotOptimize(distance);
    }
    // For example, 900 hits in 1000 iterations report 0.9.
    state.counters["hit fraction"] = double(hits) / double(state.iterations());
}

// The template parameter chooses the forward pass or the depth-only pass; each gets its own
// registration below.
template <bool forward>
void pass(benchmark::State& state) {
    RenderDevice* rd = TarrowBench::sharedDevice(width, height, "HeightfieldModelBench");
    if (rd == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    const auto model = hills();
    Array<std::shared_ptr<Surface>> surfaces;
    // Posing happens once, outside the measurement, so only drawing is timed.
    model->pose(CoordinateFrame(), CoordinateFrame(), surfaces);
    LocalLightingEnvironment environment;
    AnyTableReader reader(Any::fromString("Light { castsShadows = false; bulbPower = Color3(2, 2, 2); }"));
    environment.lightArray.append(Light::create("sun", nullptr, reader));
    // An offscreen RGBA16F colour target and a DEPTH32F depth target, both 1280 × 720.
    const auto framebuffer = Framebuffer::create(
        Texture::createEmpty("color", width, height, ImageFormat::RGBA16F(), Texture::DIM_2D, Texture::Settings::buffer()),
        Texture::createEmpty("depth", width, height, ImageFormat::DEPTH32F(), Texture::DIM_2D,
                             Texture::Settings::buffer()));
    // measureGPU times the lambda, and the registrations pair it with UseManualTime.
    TarrowBench::measureGPU(state, [&] {
        // The push binds the framebuffer and the matching pop restores the previous state, so
        // every iteration starts from the same device state.
        rd->pushState(framebuffer);
        rd->clear();
        rd->setProjectionAndCameraMatrix(Projection(), cameraFrame());
        if (forward) {
            for (const auto& surface : surfaces) {
                surface->render(rd, environment);
            }
        } else {
            // The depth pass hands the whole surface array to one call with GL_BACK; the forward
            // pass renders each surface separately.
            Surface::renderDepthOnly(rd, surfaces, GL_BACK);
        }
        rd->popState();
    });
}

} // namespace

BENCHMARK(picks)->Unit(benchmark::kMicrosecond);
// Name replaces the template spelling with a readable row name.
BENCHMARK(pass<false>)->Name("depthPass")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(pass<true>)->Name("forwardPass")->UseManualTime()->Unit(benchmark::kMillisecond);
