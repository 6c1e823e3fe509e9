// The forward pass of a frame: the drawing order and blend of opaque and translucent surfaces,
// the coverage modes, when shadow maps are rendered, and a shadow cast end to end through it.
#include <GLTarrow/render/Surface.h>

#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/Profiler.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/render/CPUVertexArray.h>
#include <GLTarrow/render/LocalLightingEnvironment.h>
#include <GLTarrow/render/ShadowMap.h>
#include <GLTarrow/render/UniversalMaterial.h>
#include <GLTarrow/render/UniversalSurface.h>
#include <GLTarrow/scene/Light.h>
#include <Tarrow/core/AnyTableReader.h>
#include <Tarrow/image/ImageFormat.h>
#include <Tarrow/math/Projection.h>

#include "../gpu/DeviceOnWindowTest.h"
#include "SpySurface.h"
#include "ThrowingFailureHook.h"

#include <LightReading.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Tarrow {
namespace {

using TarrowTest::SpySurface;
using TarrowTest::SurfaceCall;

using TarrowTest::readLight;

class SurfaceForwardGLTest : public TarrowTest::DeviceOnWindowTest {
protected:
    std::shared_ptr<SpySurface> spy(const std::string& name, bool transmission = false, bool partial = false) {
        auto surface = SpySurface::create(log, name, Vector3(0, 0, -5));
        surface->transmission = transmission;
        surface->partialCoverage = partial;
        return surface;
    }

    void render(const Array<std::shared_ptr<Surface>>& visible, Surface::CoverageMode mode,
                const LocalLightingEnvironment& environment = LocalLightingEnvironment(), bool updateShadows = true) {
        Surface::render(device.get(), CoordinateFrame(), Projection(), visible, visible, environment, mode,
                        updateShadows);
    }

    std::vector<std::string> order() const {
        std::vector<std::string> names;
        for (const SurfaceCall& call : log) {
            names.push_back(call.group.at(0));
        }
        return names;
    }

    std::vector<SurfaceCall> log;
};

using Names = std::vector<std::string>;

TEST_F(SurfaceForwardGLTest, opaqueSurfacesComeFrontFirstAndTranslucentOnesInListOrderWithTheirBlend) {
    // Back to front: far, glass, leaves, near.
    const Array<std::shared_ptr<Surface>> visible = {spy("far"), spy("glass", true), spy("leaves", false, true),
                                                     spy("tinted leaves", true, true), spy("near")};
    // The caller's additive blend reaches no opaque surface.
    device->setBlendFunc(GL_ONE, GL_ONE);
    render(visible, Surface::COVERAGE_THRESHOLD);
    EXPECT_EQ(order(), (Names{"near", "leaves", "far", "glass", "tinted leaves"}))
        << "partial coverage stays opaque under the threshold";
    EXPECT_EQ(log[0].sourceBlend, GLenum(GL_ONE));
    EXPECT_EQ(log[0].destinationBlend, GLenum(GL_ZERO));
    EXPECT_EQ(log[3].sourceBlend, GLenum(GL_ONE)) << "transmission adds";
    EXPECT_EQ(log[3].destinationBlend, GLenum(GL_ONE));

    log.clear();
    render(visible, Surface::COVERAGE_BLEND);
    EXPECT_EQ(order(), (Names{"near", "far", "glass", "leaves", "tinted leaves"}));
    EXPECT_EQ(log[3].sourceBlend, GLenum(GL_SRC_ALPHA));
    EXPECT_EQ(log[3].destinationBlend, GLenum(GL_ONE_MINUS_SRC_ALPHA));
    EXPECT_EQ(log[4].sourceBlend, GLenum(GL_SRC_ALPHA));
    EXPECT_EQ(log[4].destinationBlend, GLenum(GL_ONE));
    EXPECT_EQ(device->renderState().srcBlendFunc, GLenum(GL_ONE)) << "the pass restores the device";
    EXPECT_EQ(device->renderState().dstBlendFunc, GLenum(GL_ONE));
    EXPECT_EQ(device->alphaTestFunc(), GLenum(GL_ALWAYS));
}

TEST_F(SurfaceForwardGLTest, shadowMapsAreRenderedOnlyForEnabledLightsAndWhenAsked) {
    LocalLightingEnvironment environment;
    const auto off = readLight("Light { enabled = false; shadowMapSize = Vector2int16(64, 64) }");
    const auto on = readLight("Light { shadowMapSize = Vector2int16(64, 64) }");
    const auto wide = readLight("Light { type = \"OMNI\"; shadowMapSize = Vector2int16(64, 64) }");
    environment.lightArray = {off, wide};
    const Array<std::shared_ptr<Surface>> visible = {spy("caster")};

    render(visible, Surface::COVERAGE_THRESHOLD, environment);
    EXPECT_EQ(off->shadowMap()->biasedLightMVP(), Matrix4::zero()) << "a disabled light counts but is skipped";
    EXPECT_EQ(wide->shadowMap()->biasedLightMVP(), Matrix4::zero()) << "one map cannot cover an omni light";

    environment.lightArray = {on};
    render(visible, Surface::COVERAGE_THRESHOLD, environment, false);
    EXPECT_EQ(on->shadowMap()->biasedLightMVP(), Matrix4::zero()) << "not asked to";
    log.clear();
    render(visible, Surface::COVERAGE_THRESHOLD, environment, true);
    EXPECT_NE(on->shadowMap()->biasedLightMVP(), Matrix4::zero());
    ASSERT_EQ(log.size(), 2u) << "once into the shadow map, once shaded";
    EXPECT_FALSE(log[0].colorWrite);

    // In the profile the shadow maps are a region of their own inside the pass.
    Profiler::setEnabled(true);
    Profiler::nextFrame();
    render(visible, Surface::COVERAGE_THRESHOLD, environment, true);
    const Array<Profiler::Event> events = Profiler::threadInfo()->currentFrame;
    Profiler::nextFrame();
    Profiler::setEnabled(false);
    int shadowMaps = -1;
    for (int i = 0; i < events.size(); ++i) {
        shadowMaps = events[i].name == "Surface::renderShadowMaps" ? i : shadowMaps;
    }
    ASSERT_GE(shadowMaps, 0);
    ASSERT_GE(events[shadowMaps].parentIndex, 0);
    EXPECT_EQ(events[events[shadowMaps].parentIndex].name, "Surface::render");
}

TEST_F(SurfaceForwardGLTest, theForwardPassCannotBeEnteredFromASurface) {
    class Reentering : public SpySurface {
    public:
        using SpySurface::SpySurface;
        void renderHomogeneous(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces,
                               const LocalLightingEnvironment& environment) const override {
            Surface::render(rd, CoordinateFrame(), Projection(), surfaces, surfaces, environment);
        }
        Reentering(std::vector<SurfaceCall>& log) : SpySurface(log, "reentering", Vector3(0, 0, -5)) {}
    };
    TarrowTest::ThrowingFailureHook hook;
    const std::shared_ptr<Surface> surface(new Reentering(log));
    const GLenum alphaTestBefore = device->alphaTestFunc();
    for (const Surface::CoverageMode mode : {Surface::COVERAGE_THRESHOLD, Surface::COVERAGE_ALPHA_TO_SAMPLES}) {
        try {
            render({surface}, mode);
            ADD_FAILURE() << "the nested pass ran";
        } catch (const TarrowTest::FailedCheck& failed) {
            EXPECT_EQ(failed.message, "Cannot call Surface::sortAndRender recursively");
        }
        // The pass's own state goes with it: its alpha test and alpha-to-coverage stay behind.
        EXPECT_EQ(device->alphaTestFunc(), alphaTestBefore) << mode;
        EXPECT_EQ(glIsEnabled(GL_SAMPLE_ALPHA_TO_COVERAGE), GL_FALSE) << mode;
    }
    // The refused nesting leaves nothing behind: the next pass draws just its own surface.
    log.clear();
    render({spy("next")}, Surface::COVERAGE_THRESHOLD);
    EXPECT_EQ(order(), Names{"next"});
}

TEST_F(SurfaceForwardGLTest, translucentDepthWritesFollowTheHintAtTheBoundsCentreAndTheCaller) {
    // The hint is asked at the depth of the bounding sphere's centre in the world: here the sphere
    // sits 2 m in front of the frame's origin, 5 m away, so 7 m from the camera.
    class Hinted : public SpySurface {
    public:
        Hinted(std::vector<SurfaceCall>& log, std::vector<float>& distances)
            : SpySurface(log, "hinted", Vector3(0, 0, -5)), m_distances(distances) {}
        void getObjectSpaceBoundingSphere(Sphere& sphere, bool) const override {
            sphere = Sphere(Vector3(0, 0, -2), 1.0f);
        }
        bool depthWriteHint(float distance) const override {
            m_distances.push_back(distance);
            return true;
        }

    private:
        std::vector<float>& m_distances;
    };
    std::vector<float> distances;
    const Array<std::shared_ptr<Surface>> translucent = {std::make_shared<Hinted>(log, distances), spy("glass", true)};
    for (const bool callerWrites : {true, false}) {
        SCOPED_TRACE(callerWrites);
        log.clear();
        distances.clear();
        device->pushState();
        device->setDepthWrite(callerWrites);
        Surface::renderTranslucent(device.get(), translucent, LocalLightingEnvironment(), 100,
                                   Surface::COVERAGE_BLEND, Vector2int16(0, 0));
        device->popState();
        if (callerWrites) {
            ASSERT_EQ(distances.size(), 1u);
            EXPECT_FLOAT_EQ(distances[0], 7.0f);
        }
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0].depthWrite, callerWrites) << "the hint writes depth only where the caller does";
        EXPECT_FALSE(log[1].depthWrite) << "transmission writes no depth by default";
    }
}

/** A square of side 2 * half facing +z with the given geometry record. */
struct ForwardQuad {
        CPUVertexArray vertices;
        Array<int> indices = {0, 1, 2, 0, 2, 3};
        std::shared_ptr<UniversalSurface::GPUGeom> geometry = UniversalSurface::GPUGeom::create();
        explicit ForwardQuad(float half) {
            for (const Vector2 c : {Vector2(-1, -1), Vector2(1, -1), Vector2(1, 1), Vector2(-1, 1)}) {
                CPUVertexArray::Vertex v;
                v.position = Vector3(c.x * half, c.y * half, 0);
                v.normal = Vector3(0, 0, 1);
                v.tangent = Vector4(1, 0, 0, 1);
                v.texCoord0 = Vector2((c.x + 1) / 2, (1 - c.y) / 2);
                vertices.vertex.append(v);
            }
            vertices.copyToGPU(geometry->vertex, geometry->normal, geometry->packedTangent, geometry->texCoord0,
                               geometry->texCoord1);
            geometry->index = IndexStream(indices, VertexBuffer::create(sizeof(int) * 6));
            geometry->boxBounds = AABox(Vector3(-half, -half, 0), Vector3(half, half, 0));
            geometry->sphereBounds = Sphere(Vector3(), half * std::sqrt(2.0f));
        }
};

TEST_F(SurfaceForwardGLTest, aShadowIsCastThroughTheWholePass) {
    // A floor and, lit from 45 degrees to the right, an occluder whose shadow falls on the centre.
    const ForwardQuad floorQuad(10);
    const ForwardQuad occluderQuad(1);
    const auto material = UniversalMaterial::createDiffuse(Color3(0.8f, 0.8f, 0.8f));
    UniversalSurface::CPUGeom noCPU;
    const auto floor = UniversalSurface::create("floor", CoordinateFrame(Vector3(0, 0, -5)),
                                                CoordinateFrame(Vector3(0, 0, -5)), material, floorQuad.geometry, noCPU);
    const auto occluder = UniversalSurface::create("occluder", CoordinateFrame(Vector3(2, 0, -3)),
                                                   CoordinateFrame(Vector3(2, 0, -3)), material, occluderQuad.geometry,
                                                   noCPU);
    LocalLightingEnvironment environment;
    environment.lightArray.append(readLight("Light { bulbPower = Color3(2, 2, 2); shadowMapSize = Vector2int16(1024, 1024); "
                                            "shadowMapBias = 0.2; frame = CFrame::fromXYZYPRDegrees(0, 0, 0, 45) }"));

    const auto color = Texture::createEmpty("color", 64, 64, ImageFormat::RGBA16F(), Texture::DIM_2D,
                                            Texture::Settings::buffer());
    const auto depth = Texture::createEmpty("depth", 64, 64, ImageFormat::DEPTH32F(), Texture::DIM_2D,
                                            Texture::Settings::buffer());
    const auto framebuffer = Framebuffer::create(color, depth);
    device->pushState(framebuffer);
    device->setColorClearValue(Color4(0, 0, 0, 0));
    device->clear();
    // Only the floor is in view; both cast shadows.
    Surface::render(device.get(), CoordinateFrame(), Projection(), {floor}, {floor, occluder}, environment);
    device->popState();
    const float lit = 0.8f / 3.1415927f * 2.0f * std::cos(3.1415927f / 4);
    EXPECT_NEAR(color->readTexel(12, 32, device.get()).r, lit, 0.01f);
    EXPECT_LT(color->readTexel(32, 32, device.get()).r, lit * 0.1f);
}

TEST_F(SurfaceForwardGLTest, blendedUniversalSurfacesGiveTheCallersStateBack) {
    // Universal surfaces of partial coverage without transmission are drawn in a state of their
    // own, pushed once for the run of them: the caller's blend comes back afterwards.
    const std::shared_ptr<Texture> none;
    const auto bsdf = UniversalBSDF::create(UniversalBSDF::Component4(Color4(0.2f, 0.6f, 0.2f, 0.5f), none),
                                            UniversalBSDF::Component4(), UniversalBSDF::Component3(), 1.0f,
                                            Color3::zero(), 1.0f, Color3::zero());
    const auto leaves = UniversalMaterial::create(bsdf, UniversalBSDF::Component3(), nullptr, {}, nullptr,
                                                  Color4::inf(), "");
    const ForwardQuad quad(1);
    Array<std::shared_ptr<Surface>> translucent;
    for (const float z : {-3.0f, -4.0f}) {
        translucent.append(UniversalSurface::create("leaves", CoordinateFrame(Vector3(0, 0, z)),
                                                    CoordinateFrame(Vector3(0, 0, z)), leaves, quad.geometry,
                                                    UniversalSurface::CPUGeom()));
    }
    ASSERT_TRUE(translucent[0]->hasPartialCoverage());
    ASSERT_FALSE(translucent[0]->hasTransmission());
    const auto color = Texture::createEmpty("color", 32, 32, ImageFormat::RGBA16F(), Texture::DIM_2D,
                                            Texture::Settings::buffer());
    device->pushState(Framebuffer::create(color));
    device->setProjectionAndCameraMatrix(Projection(), CoordinateFrame());
    device->setBlendFunc(GL_ONE, GL_ONE);
    Surface::renderTranslucent(device.get(), translucent, LocalLightingEnvironment(), 100, Surface::COVERAGE_BLEND,
                               Vector2int16(0, 0));
    EXPECT_EQ(device->renderState().srcBlendFunc, GLenum(GL_ONE));
    EXPECT_EQ(device->renderState().dstBlendFunc, GLenum(GL_ONE));
    device->popState();
}

/** A background of red, with green rising over the rows, and glass of the given hint and index in front. */
class GlassOverBackground {
public:
    GlassOverBackground(int hint, float eta) {
        UniversalMaterial::Specification glass;
        glass.setLambertian(Color4(0.5f, 0.5f, 0.5f, 1));
        glass.setTransmissive(Color3(0.5f, 0.5f, 0.5f));
        glass.setEta(eta, 1.0f);
        glass.setRefractionHint(hint);
        surface = UniversalSurface::create("glass", CoordinateFrame(Vector3(0, 0, -3)), CoordinateFrame(Vector3(0, 0, -3)),
                                           UniversalMaterial::create("glass", glass), quad.geometry,
                                           UniversalSurface::CPUGeom());
    }

    /** Draws the glass over a fresh background of the size and returns the target. */
    std::shared_ptr<Texture> draw(RenderDevice* device, const Vector2int32& size) const {
        // A background copied short of some rows reads the wrong green.
        std::vector<Color4> texels;
        for (int y = 0; y < size.y; ++y) {
            for (int x = 0; x < size.x; ++x) {
                texels.push_back(Color4(1, (y + 0.5f) / size.y, 0, 1));
            }
        }
        const auto color = Texture::fromMemory("color", texels.data(), ImageFormat::RGBA32F(), size.x, size.y, 1,
                                               ImageFormat::RGBA32F(), Texture::DIM_2D, Texture::Settings::buffer());
        device->pushState(Framebuffer::create(color));
        device->setProjectionAndCameraMatrix(Projection(), CoordinateFrame());
        Surface::renderTranslucent(device, {surface}, LocalLightingEnvironment(), 100, Surface::COVERAGE_THRESHOLD,
                                   Vector2int16(0, 0));
        device->popState();
        return color;
    }

private:
    ForwardQuad quad{1};
    std::shared_ptr<UniversalSurface> surface;
};

TEST_F(SurfaceForwardGLTest, glassRefractsTheBackgroundOnTargetsOfAnySize) {
    const GlassOverBackground glass(50, 1.5f);
    // The background texture is made for the first target; a larger second target must not break it.
    // Then one as wide but taller.
    for (const Vector2int32 size : {Vector2int32(32, 32), Vector2int32(96, 96), Vector2int32(96, 160)}) {
        SCOPED_TRACE(testing::Message() << size.x << " x " << size.y);
        const auto color = glass.draw(device.get(), size);
        // The refracted red background, less what the lambertian layer takes, then filtered by the
        // transmission: 1 x 0.5 x 0.5. Without the refraction pass it would be 1 x 0.5.
        const Color4 centre = color->readTexel(size.x / 2, size.y / 2, device.get());
        EXPECT_NEAR(centre.r, 0.25f, 0.02f);
        EXPECT_NEAR(centre.g, 0.125f, 0.01f) << "the middle row of the background";
        EXPECT_NEAR(color->readTexel(1, 1, device.get()).r, 1.0f, 0.01f);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST_F(SurfaceForwardGLTest, onlyTheDynamicHintsRefractAndOnlyGlassThatBendsLight) {
    const struct {
        int hint;
        float eta;
        bool refracts;
    } cases[] = {
        {55, 1.5f, true},     // multilayer
        {25, 1.5f, false},
        {75, 1.5f, false},
        {50, 1.001f, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "hint " << c.hint << ", eta " << c.eta);
        const auto color = GlassOverBackground(c.hint, c.eta).draw(device.get(), Vector2int32(32, 32));
        EXPECT_NEAR(color->readTexel(16, 16, device.get()).r, c.refracts ? 0.25f : 0.5f, 0.02f);
    }
}

TEST_F(SurfaceForwardGLTest, layeredGlassReadsTheBackgroundOnceUnlessMultilayerAndWritesNoDepth) {
    // Two panes over a red background, each keeping 1 x 0.5 x 0.5 of what it refracts. The plain
    // dynamic hint reads the background copied before the first pane, so the nearer pane shows 0.25
    // again; the multilayer hint copies again and sees the first pane through the second: 0.0625.
    const ForwardQuad quad(1);
    const struct {
        int hint;
        float expected;
    } cases[] = {{50, 0.25f}, {55, 0.0625f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hint);
        UniversalMaterial::Specification glass;
        glass.setLambertian(Color4(0.5f, 0.5f, 0.5f, 1));
        glass.setTransmissive(Color3(0.5f, 0.5f, 0.5f));
        glass.setEta(1.5f, 1.0f);
        glass.setRefractionHint(c.hint);
        const auto material = UniversalMaterial::create("layered glass", glass);
        Array<std::shared_ptr<Surface>> panes;
        for (const float z : {-3.5f, -3.0f}) {
            panes.append(UniversalSurface::create("pane", CoordinateFrame(Vector3(0, 0, z)),
                                                  CoordinateFrame(Vector3(0, 0, z)), material, quad.geometry,
                                                  UniversalSurface::CPUGeom()));
        }
        const std::vector<Color4> red(32 * 32, Color4(1, 0, 0, 1));
        const auto color = Texture::fromMemory("color", red.data(), ImageFormat::RGBA32F(), 32, 32, 1,
                                               ImageFormat::RGBA32F(), Texture::DIM_2D, Texture::Settings::buffer());
        const auto depth = Texture::createEmpty("depth", 32, 32, ImageFormat::DEPTH32F(), Texture::DIM_2D,
                                                Texture::Settings::buffer());
        device->pushState(Framebuffer::create(color, depth));
        device->clear(false, true, false);
        device->setProjectionAndCameraMatrix(Projection(), CoordinateFrame());
        Surface::renderTranslucent(device.get(), panes, LocalLightingEnvironment(), 100, Surface::COVERAGE_THRESHOLD,
                                   Vector2int16(0, 0));
        device->popState();
        EXPECT_NEAR(color->readTexel(16, 16, device.get()).r, c.expected, 0.01f);
        EXPECT_FLOAT_EQ(depth->readTexel(16, 16, device.get()).r, 1.0f) << "glass leaves the depth buffer alone";
    }
}

TEST_F(SurfaceForwardGLTest, theRefractedBackgroundLosesWhatTheLambertianMapTakesAtEachTexel) {
    // Clear glass filling a white target wider than high, its lambertian map red on the left and
    // green on the right: each half of the background keeps what its own texel leaves.
    const std::vector<Color4uint8> texels = {{255, 0, 0, 255}, {0, 255, 0, 255}};
    UniversalMaterial::Specification glass;
    glass.setLambertian(Texture::fromMemory("halves", texels.data(), ImageFormat::RGBA8(), 2, 1, 1,
                                            ImageFormat::RGBA8(), Texture::DIM_2D, Texture::Settings::buffer()));
    glass.setTransmissive(Color3::one());
    glass.setEta(1.5f, 1.0f);
    glass.setRefractionHint(50);
    const ForwardQuad quad(8);
    const auto surface = UniversalSurface::create("glass", CoordinateFrame(Vector3(0, 0, -3)),
                                                  CoordinateFrame(Vector3(0, 0, -3)),
                                                  UniversalMaterial::create("halves", glass), quad.geometry,
                                                  UniversalSurface::CPUGeom());
    const std::vector<Color4> white(96 * 48, Color4(1, 1, 1, 1));
    const auto color = Texture::fromMemory("white", white.data(), ImageFormat::RGBA32F(), 96, 48, 1,
                                           ImageFormat::RGBA32F(), Texture::DIM_2D, Texture::Settings::buffer());
    device->pushState(Framebuffer::create(color));
    device->setProjectionAndCameraMatrix(Projection(), CoordinateFrame());
    Surface::renderTranslucent(device.get(), {surface}, LocalLightingEnvironment(), 100, Surface::COVERAGE_THRESHOLD,
                               Vector2int16(0, 0));
    device->popState();
    const Color4 left = color->readTexel(30, 24, device.get());
    const Color4 right = color->readTexel(66, 24, device.get());
    EXPECT_NEAR(left.r, 0.0f, 0.01f);
    EXPECT_NEAR(left.g, 1.0f, 0.01f);
    EXPECT_NEAR(right.r, 1.0f, 0.01f);
    EXPECT_NEAR(right.g, 0.0f, 0.01f);
}

TEST_F(SurfaceForwardGLTest, refractionBendsTheViewRayToTheBackgroundBehindTheGlass) {
    // The target holds its own texel coordinates (red across, green down the picture), so the
    // refracted colour says where the background was read. Glass of index 1.5, 3 m away: tilted and
    // small, then facing the camera and filling a wide view, with a trim band that the reads stay out of.
    UniversalMaterial::Specification glass;
    glass.setLambertian(Color4(0.2f, 0.6f, 0.5f, 1));
    glass.setTransmissive(Color3(0.5f, 0.75f, 0.5f));
    glass.setEta(1.5f, 1.0f);
    glass.setRefractionHint(50);
    const auto material = UniversalMaterial::create("tilted glass", glass);
    struct Case {
        float half;
        int width, height;
        CoordinateFrame frame;
        Vector2int16 trim;
        std::vector<Vector2int32> pixels;
    };
    const Case cases[] = {
        {1, 64, 64, CoordinateFrame::fromXYZYPRDegrees(0.3f, -0.2f, -3, 30, 20), Vector2int16(0, 0),
         {Vector2int32(36, 30), Vector2int32(28, 26), Vector2int32(38, 36)}},
        {4, 96, 64, CoordinateFrame(Vector3(0, 0, -3)), Vector2int16(8, 12),
         {Vector2int32(48, 1), Vector2int32(48, 62), Vector2int32(1, 32), Vector2int32(94, 32), Vector2int32(60, 24)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.half);
        const ForwardQuad quad(c.half);
        // Far from its previous pose: refraction follows the current one.
        const auto surface = UniversalSurface::create("glass", c.frame, CoordinateFrame(Vector3(4, 3, -20)), material,
                                                      quad.geometry, UniversalSurface::CPUGeom());
        std::vector<Color4> texels;
        const float w = float(c.width), h = float(c.height);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                texels.push_back(Color4((x + 0.5f) / w, (y + 0.5f) / h, 0, 1));
            }
        }
        const auto color = Texture::fromMemory("coordinates", texels.data(), ImageFormat::RGBA32F(), c.width, c.height, 1,
                                               ImageFormat::RGBA32F(), Texture::DIM_2D, Texture::Settings::buffer());
        device->pushState(Framebuffer::create(color));
        device->setProjectionAndCameraMatrix(Projection(), CoordinateFrame());
        Surface::renderTranslucent(device.get(), {surface}, LocalLightingEnvironment(), 100,
                                   Surface::COVERAGE_THRESHOLD, c.trim);
        device->popState();

        // The background plane: 8 - (1.5 - 1) * 5 = 5.5 m behind the glass's centre. Reads stay one
        // texel inside the trim band.
        const float backZ = c.frame.translation.z - 5.5f;
        const Vector2 low((c.trim.x + 1) / w, (c.trim.y + 1) / h);
        const Vector2 high = Vector2(1, 1) - low;
        const Vector3 normal = c.frame.rotation.column(2);
        for (const Vector2int32 pixel : c.pixels) {
            SCOPED_TRACE(testing::Message() << pixel.x << ", " << pixel.y);
            // The field of view is 90 degrees across; up and down it spans h / w of that.
            const Vector3 view =
                Vector3((pixel.x + 0.5f) / (w / 2) - 1, (1 - (pixel.y + 0.5f) / (h / 2)) * (h / w), -1).direction();
            const Vector3 onGlass = view * (c.frame.translation.dot(normal) / view.dot(normal));
            const Vector3 n = normal.dot(view) > 0 ? -normal : normal;
            const float eta = 1 / 1.5f;
            const float cosine = n.dot(view);
            const float k = 1 - eta * eta * (1 - cosine * cosine);
            const Vector3 bent = view * eta - n * (eta * cosine + std::sqrt(k));
            const Vector3 hit = onGlass + bent * ((backZ - onGlass.z) / bent.z);
            // Where the hit shows on screen is what the target held there.
            const float expectedRed = std::clamp((hit.x / -hit.z + 1) * 0.5f, low.x, high.x);
            const float expectedGreen = std::clamp((1 - hit.y / -hit.z * (w / h)) * 0.5f, low.y, high.y);
            const Color4 read = color->readTexel(pixel.x, pixel.y, device.get());
            EXPECT_NEAR(read.r, expectedRed * (1 - 0.2f) * 0.5f, 0.004f);
            EXPECT_NEAR(read.g, expectedGreen * (1 - 0.6f) * 0.75f, 0.004f);
        }
        if (c.half == 1) {
            EXPECT_NEAR(color->readTexel(2, 60, device.get()).r, 2.5f / 64, 0.001f) << "no glass there";
        }
    }
}

} // namespace
} // namespace Tarrow
