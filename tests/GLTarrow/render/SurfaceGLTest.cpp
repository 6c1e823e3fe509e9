// Surface passes on the device: the depth-only pass and its default per-class operation, the
// per-surface forward call, the G-buffer pass (its depth-only road, its camera and its colour
// clip inside the guard band, read back) and the wireframe pass.
#include <GLTarrow/render/Surface.h>

#include <GLTarrow/gpu/Args.h>
#include <GLTarrow/gpu/Shader.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/render/GBuffer.h>
#include <GLTarrow/scene/Camera.h>
#include <Tarrow/image/ImageFormat.h>

#include "../gpu/DeviceOnWindowTest.h"
#include "SpySurface.h"

#include <ProfileOutline.h>
#include <TestFrames.h>
#include <gtest/gtest.h>

namespace Tarrow {
namespace {

using TarrowTest::OtherSpySurface;
using TarrowTest::SpySurface;
using TarrowTest::SurfaceCall;
using Names = std::vector<std::string>;

/** Writes LAMBERTIAN = 1 and depth 0.5 over the whole target (clip space), so clipping alone limits it. */
class FillingSurface : public SpySurface {
public:
    // The constructor is private, so the object is built with new inside the class, where
    // std::make_shared could not reach it.
    static std::shared_ptr<FillingSurface> create(std::vector<SurfaceCall>& log) {
        return std::shared_ptr<FillingSurface>(new FillingSurface(log));
    }

    void renderIntoGBufferHomogeneous(RenderDevice* rd, Array<std::shared_ptr<Surface>>& surfaces,
                                      const std::shared_ptr<GBuffer>& gbuffer, const CoordinateFrame& previous,
                                      bool transmissive) const override {
        // The spy base runs first, so the filler is logged like any other spy before it draws
        // anything.
        SpySurface::renderIntoGBufferHomogeneous(rd, surfaces, gbuffer, previous, transmissive);
        // The shader is compiled on the first call and then reused, in both loop iterations of the
        // G-buffer test. LAMBERTIAN and DEPTH are not declared here; they come from the G-buffer's
        // write declarations, which are put into the preamble below.
        static const auto shader = Shader::create(Shader::Specification()
            .setCode(Shader::VERTEX, "#version 330 compatibility\n"
                                     "void main() { gl_Position = vec4(gl_Vertex.xy, 0.0, 1.0); }\n")
            .setCode(Shader::PIXEL, "#version 330 compatibility\n"
                                    "void main() { LAMBERTIAN = vec4(1.0); DEPTH = 0.5; }\n"));
        // Six 2D clip-space vertices form two triangles, (-1,-1) (1,-1) (1,1) and (-1,-1) (1,1)
        // (-1,1), which together cover the whole target.
        static const float corners[] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
        Args args;
        args.preamble = gbuffer->writeDeclarations();
        gbuffer->setShaderArgsWrite(args);
        // Each vertex has 2 components and there are 6 vertices, matching the corners table.
        args.setCPUAttribute("gl_Vertex", corners, 2, 6);
        // Pushing state keeps the depth-test and culling changes from leaking to the next surface
        // or into the test's later checks of device state.
        rd->pushState();
        // With GL_ALWAYS the constant depth of 0.5 never loses to depth left by an earlier
        // iteration. Turning culling off makes the winding of the two triangles irrelevant.
        rd->setDepthTest(GL_ALWAYS);
        rd->setCullFace(0);
        rd->apply(shader, args);
        rd->popState();
    }

private:
    // Every filler is named "filler" and sits at the origin. Its exact class differs from
    // SpySurface, so it forms a group of its own.
    explicit FillingSurface(std::vector<SurfaceCall>& log) : SpySurface(log, "filler", Vector3()) {}
};

class SurfaceGLTest : public TarrowTest::DeviceOnWindowTest {
protected:
    // The spy sits at z = -5 and logs into the fixture's shared log. Transmission decides whether
    // depth passes count it as transmissive.
    std::shared_ptr<SpySurface> spy(const std::string& name, bool transmission = false) {
        auto surface = SpySurface::create(log, name, Vector3(0, 0, -5));
        surface->transmission = transmission;
        return surface;
    }

    // Every spy made by this fixture appends one entry here per call. The entry holds the
    // operation, the group's names and the device state seen at that moment.
    std::vector<SurfaceCall> log;
};

TEST_F(SurfaceGLTest, theDepthOnlyPassGroupsByClassAndLeavesTransmissiveSurfacesOutUnlessAsked) {
    const Array<std::shared_ptr<Surface>> surfaces = {spy("opaque 1"), spy("glass", true),
                                                      OtherSpySurface::create(log, "other", Vector3()),
                                                      spy("opaque 2")};
    // Each pass is run with and without transmissive surfaces, and the log is cleared each time.
    for (const bool transmissive : {false, true}) {
        log.clear();
        // These states are the opposite of what the pass needs. The logged values therefore prove
        // that the pass set them, and the checks afterwards prove that it put them back.
        device->setColorWrite(true);
        device->setDepthWrite(false);
        device->setCullFace(GL_BACK);
        Surface::renderDepthOnly(device.get(), surfaces, GL_FRONT, transmissive);
        // There are two entries because there are two exact classes. The SpySurface group is drawn
        // first because a SpySurface appears first, even though "other" sits between them in the
        // input.
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0].operation, "renderHomogeneous");
        // Glass is dropped only when transmissive is false. Within the group the input order
        // holds.
        EXPECT_EQ(log[0].group, transmissive ? (Names{"opaque 1", "glass", "opaque 2"})
                                             : (Names{"opaque 1", "opaque 2"}));
        EXPECT_EQ(log[1].group, Names{"other"});
        for (const SurfaceCall& call : log) {
            EXPECT_FALSE(call.colorWrite);
            EXPECT_TRUE(call.depthWrite);
            EXPECT_EQ(call.cullFace, GLenum(GL_FRONT));
        }
        EXPECT_TRUE(device->colorWrite()) << "the pass restores the state";
        EXPECT_FALSE(device->depthWrite());
        EXPECT_EQ(device->cullFace(), GLenum(GL_BACK));
    }
    // In the profile the pass is a step of its own, closed again.
    EXPECT_EQ(TarrowTest::profileOutline([&] { Surface::renderDepthOnly(device.get(), surfaces, GL_FRONT, false); }),
              "Surface::renderDepthOnly after");

    // Called on its own, the default per-class operation turns colour writes off itself.
    log.clear();
    // The direct call changes colour writes, so popState restores them for whatever runs later.
    // The group passed includes glass, but only the two opaque spies reach the log.
    device->pushState();
    device->setColorWrite(true);
    surfaces[0]->renderDepthOnlyHomogeneous(device.get(), {surfaces[0], surfaces[1], surfaces[3]}, false, nullptr,
                                            0.0f);
    device->popState();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].group, (Names{"opaque 1", "opaque 2"}));
    EXPECT_FALSE(log[0].colorWrite);
}

// A second render must log a group holding only "alone" and not "alone" twice. This shows that
// whatever holds the single surface is emptied between calls.
TEST_F(SurfaceGLTest, oneSurfaceRendersAsAGroupOfOneEveryTime) {
    const auto surface = spy("alone");
    const LocalLightingEnvironment environment;
    surface->render(device.get(), environment);
    surface->render(device.get(), environment);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].group, Names{"alone"});

    // Wireframe drawing groups the same way as the depth pass: w1 and w3 are drawn together
    // although w2 lies between them.
    Surface::renderWireframe(device.get(), {spy("w1"), OtherSpySurface::create(log, "w2", Vector3()), spy("w3")},
                             Color4(1, 0, 0, 1));
    // The two render entries take indices 0 and 1, so the wireframe groups land at 2 and 3.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[2].operation, "renderWireframeHomogeneous");
    EXPECT_EQ(log[2].group, (Names{"w1", "w3"}));
    EXPECT_EQ(log[3].group, Names{"w2"});
}

TEST_F(SurfaceGLTest, aDepthOnlyGBufferTakesTheDepthPassWithCullingFromTheTransmissiveFlag) {
    // Only DEPTH gets a format, which makes this a depth-only G-buffer.
    GBuffer::Specification depthOnly;
    depthOnly.format[GBuffer::DEPTH] = ImageFormat::DEPTH32F();
    const auto gbuffer = GBuffer::create(depthOnly);
    gbuffer->resize(8, 8);
    Array<std::shared_ptr<Surface>> surfaces = {spy("opaque"), spy("glass", true)};
    struct Case {
        bool transmissive;
        GLenum cullFace;
    };
    // A non-transmissive pass expects culling off (0), and a transmissive pass expects GL_BACK.
    for (const Case c : {Case{false, 0}, Case{true, GL_BACK}}) {
        log.clear();
        Surface::renderIntoGBuffer(device.get(), surfaces, gbuffer, CoordinateFrame(), c.transmissive);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].operation, "renderHomogeneous") << "the depth-only road";
        // Unlike Surface::renderDepthOnly, this road keeps the glass even when transmissive is
        // false.
        EXPECT_EQ(log[0].group, (Names{"opaque", "glass"})) << "transmissive surfaces write depth here";
        EXPECT_EQ(log[0].cullFace, c.cullFace);
        EXPECT_FALSE(log[0].colorWrite);
    }
}

TEST_F(SurfaceGLTest, theGBufferPassDrawsUnderTheGBufferCameraAndClipsColourToItsRectangle) {
    GBuffer::Specification specification;
    specification.format[GBuffer::LAMBERTIAN] = ImageFormat::RGBA8();
    specification.format[GBuffer::DEPTH] = ImageFormat::DEPTH32F();
    const auto gbuffer = GBuffer::create(specification);
    // The target is 24 x 16. A depth band of 6 leaves a 12 x 4 picture in the middle, and a colour
    // band of 2 widens it to 16 x 8, covering x 4..19 and y 4..11, which is 128 texels.
    gbuffer->resize(24, 16);
    const auto camera = Camera::create("test camera");
    // Moving the camera away from the identity gives both the camera-frame check and the restore
    // check something to tell apart.
    camera->setFrame(CoordinateFrame(Vector3(1, 2, 3)));
    Array<std::shared_ptr<Surface>> surfaces = {FillingSurface::create(log), OtherSpySurface::create(log, "o", Vector3())};

    // With depth writes on, the filler's colour is expected over all 24 * 16 = 384 texels. With
    // them off, it is expected only inside the 16 x 8 colour rectangle.
    for (const bool depthWrite : {false, true}) {
        SCOPED_TRACE(depthWrite ? "depth writes on" : "depth writes off");
        // Depth band 6, colour band 2: colour must reach the 4 pixels around the picture, no further.
        gbuffer->prepare(device.get(), camera, 0, 0, Vector2int16(6, 6), Vector2int16(2, 2));
        log.clear();
        device->pushState();
        device->setDepthWrite(depthWrite);
        Surface::renderIntoGBuffer(device.get(), surfaces, gbuffer, CoordinateFrame());
        // This is checked before popState, so the restore has to come from the pass itself and not
        // from the state stack.
        EXPECT_EQ(device->cameraToWorldMatrix(), CoordinateFrame()) << "the pass restores the camera";
        device->popState();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0].operation, "renderIntoGBufferHomogeneous");
        // The filler saw the G-buffer camera's frame while it drew, not the identity frame the
        // device held before.
        EXPECT_EQ(log[0].cameraFrame, camera->frame());
        EXPECT_EQ(log[1].group, Names{"o"});

        const auto lambertian = gbuffer->texture(GBuffer::LAMBERTIAN)->toImage(ImageFormat::RGBA8());
        // The read-back image is saved under a different name per iteration, so both results can
        // be inspected.
        TarrowTest::saveTestFrame(*lambertian, depthWrite ? "gbuffer-pass-depth" : "gbuffer-pass-color");
        int written = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 24; ++x) {
                Color4uint8 texel;
                lambertian->get(Vector2int32(x, y), texel);
                const bool inside = depthWrite || (x >= 4 && x < 20 && y >= 4 && y < 12);
                EXPECT_EQ(texel.r, inside ? 255 : 0) << x << ", " << y;
                // The count catches a texel that is written outside the rectangle even when the
                // per-texel expectation already failed.
                written += texel.r == 255 ? 1 : 0;
            }
        }
        EXPECT_EQ(written, depthWrite ? 24 * 16 : 16 * 8);
    }
}

} // namespace
} // namespace Tarrow
