// The forward and G-buffer passes over a few thousand small universal surfaces in view, so that
// changes to culling, sorting, light culling and per-surface launches can be compared.
#include "gpuBenchmark.h"

#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/render/CPUVertexArray.h>
#include <GLTarrow/render/GBuffer.h>
#include <GLTarrow/render/LocalLightingEnvironment.h>
#include <GLTarrow/render/UniversalMaterial.h>
#include <GLTarrow/render/UniversalSurface.h>
#include <GLTarrow/scene/Camera.h>
#include <GLTarrow/scene/Light.h>
#include <Tarrow/core/AnyTableReader.h>
#include <Tarrow/core/Random.h>
#include <Tarrow/image/ImageFormat.h>

namespace {

using namespace Tarrow;

// Unlike the other render benchmarks, the shared device is requested at the frame's own size.
constexpr int width = 1280;
constexpr int height = 720;

/** Quads of one shared geometry scattered in front of the camera, and a target to draw them into. */
struct Scene {
    // The vertex and index arrays are members so that they live as long as the scene built from
    // them.
    CPUVertexArray vertices;
    // Two triangles, (0, 1, 2) and (0, 2, 3), make one quad from the four corners.
    Array<int> indices = {0, 1, 2, 0, 2, 3};
    Array<std::shared_ptr<Surface>> surfaces;
    LocalLightingEnvironment environment;
    std::shared_ptr<Framebuffer> framebuffer;
    std::shared_ptr<Camera> camera = Camera::create("camera");

    explicit Scene(int count) {
        const auto geometry = UniversalSurface::GPUGeom::create();
        // Corners of a 0.6 x 0.6 quad in the z = 0 plane, facing +z, appended counter-clockwise.
        for (const Vector2 c : {Vector2(-1, -1), Vector2(1, -1), Vector2(1, 1), Vector2(-1, 1)}) {
            CPUVertexArray::Vertex v;
            v.position = Vector3(c.x * 0.3f, c.y * 0.3f, 0);
            v.normal = Vector3(0, 0, 1);
            v.tangent = Vector4(1, 0, 0, 1);
            vertices.vertex.append(v);
        }
        // Fills the shared geometry's GPU vertex, normal, tangent and texture-coordinate streams
        // from the four CPU vertices.
        vertices.copyToGPU(geometry->vertex, geometry->normal, geometry->packedTangent, geometry->texCoord0,
                           geometry->texCoord1);
        // The index buffer holds exactly six ints, matching the index array.
        geometry->index = IndexStream(indices, VertexBuffer::create(sizeof(int) * 6));
        geometry->boxBounds = AABox(Vector3(-0.3f, -0.3f, 0), Vector3(0.3f, 0.3f, 0));
        // A radius of 0.43 covers the corner distance sqrt(0.3² + 0.3²), about 0.424.
        geometry->sphereBounds = Sphere(Vector3(), 0.43f);
        const auto material = UniversalMaterial::createDiffuse(Color3(0.7f, 0.6f, 0.5f));
        // A fixed seed places the quads the same way on every run, so results stay comparable.
        Random random(7, false);
        for (int i = 0; i < count; ++i) {
            // Each quad is translated only, never rotated, to x in [-8, 8], y in [-4, 4] and z in
            // [-30, -5].
            const CoordinateFrame frame(Vector3(random.uniform(-8, 8), random.uniform(-4, 4), random.uniform(-30, -5)));
            surfaces.append(UniversalSurface::create("quad", frame, frame, material, geometry,
                                                     UniversalSurface::CPUGeom()));
        }
        // The light is read from text in the same form a scene file uses.
        AnyTableReader reader(Any::fromString("Light { castsShadows = false; bulbPower = Color3(2, 2, 2); "
                                              "frame = CFrame::fromXYZYPRDegrees(0, 0, 0, 30, -40) }"));
        environment.lightArray.append(Light::create("sun", nullptr, reader));
        framebuffer = Framebuffer::create(
            Texture::createEmpty("color", width, height, ImageFormat::RGBA16F(), Texture::DIM_2D,
                                 Texture::Settings::buffer()),
            Texture::createEmpty("depth", width, height, ImageFormat::DEPTH32F(), Texture::DIM_2D,
                                 Texture::Settings::buffer()));
        // The surfaces are sorted front to back once here, so sorting is left out of the timed
        // passes.
        Surface::sortFrontToBack(surfaces, -camera->frame().lookVector());
    }
};

void forwardPass(benchmark::State& state) {
    RenderDevice* rd = TarrowBench::sharedDevice(width, height, "SurfaceBench");
    if (rd == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    // A static scene is built on the first call with the first argument and reused afterwards; a
    // later run with a different count would still draw the first count. Building it needs the
    // device, so it comes after the null check.
    static Scene scene(int(state.range(0)));
    TarrowBench::measureGPU(state, [&] {
        // Pushing, clearing and popping sit inside the timed lambda, so the clear is part of the
        // measured time.
        rd->pushState(scene.framebuffer);
        rd->clear();
        Surface::render(rd, scene.camera->frame(), scene.camera->projection(), scene.surfaces, scene.surfaces,
                        scene.environment);
        rd->popState();
    });
    // Items are surfaces submitted per iteration.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void gbufferPass(benchmark::State& state) {
    RenderDevice* rd = TarrowBench::sharedDevice(width, height, "SurfaceBench");
    if (rd == nullptr) {
        state.SkipWithError("no display");
        return;
    }
    static Scene scene(int(state.range(0)));
    // Only the camera-space normal, the screen-space position change and depth are requested.
    GBuffer::Specification specification;
    specification.format[GBuffer::CS_NORMAL] = ImageFormat::RGBA8();
    specification.format[GBuffer::SS_POSITION_CHANGE] = ImageFormat::RG16F();
    specification.format[GBuffer::DEPTH] = ImageFormat::DEPTH32F();
    // The G-buffer is created once and reused; resizing to the same size on each call keeps it at
    // 1280 x 720.
    static const auto gbuffer = GBuffer::create(specification);
    gbuffer->resize(width, height);
    TarrowBench::measureGPU(state, [&] {
        // The buffer is prepared again before each fill, and both steps are timed.
        gbuffer->prepare(rd, scene.camera, 0, 0, Vector2int16(0, 0), Vector2int16(0, 0));
        Surface::renderIntoGBuffer(rd, scene.surfaces, gbuffer, scene.camera->frame());
    });
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(forwardPass)->Arg(3000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(gbufferPass)->Arg(3000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
