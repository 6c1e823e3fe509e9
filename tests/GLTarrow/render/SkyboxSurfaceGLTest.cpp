// The sky surface drawn under llvmpipe and read back: each pixel shows the cube-map face its view
// ray points at from any camera position, keyframes blend by weight, nearer geometry stays in front,
// and the G-buffer pass writes emission, normals and the motion of a turning camera.
#include "EffectGLTest.h"
#include "SpySurface.h"
#include "gbufferTesting.h"

#include "../../support/ThrowingFailureHook.h"

#include <GLTarrow/draw/Draw.h>
#include <GLTarrow/gpu/Args.h>
#include <GLTarrow/render/GBuffer.h>
#include <GLTarrow/render/LocalLightingEnvironment.h>
#include <GLTarrow/render/SkyboxSurface.h>
#include <GLTarrow/scene/Camera.h>
#include <Tarrow/math/AABox.h>
#include <Tarrow/math/Vector2int16.h>
#include <Tarrow/math/Vector2int32.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace Tarrow {
namespace {

/** Wider than high, so that a width taken for a height shows. */
constexpr int WIDTH = 80;
constexpr int HEIGHT = 48;

/** The colour of each cube face, in the upload order +X, -X, +Y, -Y, +Z, -Z. */
const Color3 faceColors[6] = {Color3(1, 0, 0), Color3(0, 1, 1), Color3(0, 1, 0),
                              Color3(1, 0, 1), Color3(0, 0, 1), Color3(1, 1, 0)};

/** The face a direction points at, or -1 where two axes are too close to call (near a seam). */
int faceOf(const Vector3& d) {
    const float a[3] = {std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)};
    int axis = 0;
    for (int i = 1; i < 3; ++i) {
        if (a[i] > a[axis]) {
            axis = i;
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (i != axis && a[i] > 0.85f * a[axis]) {
            return -1;
        }
    }
    const float value = axis == 0 ? d.x : (axis == 1 ? d.y : d.z);
    return axis * 2 + (value > 0.0f ? 0 : 1);
}

/** Cameras that between them look at every face, some from far away from the origin. */
struct ViewCase {
    const char* name;
    Vector3 position;
    Vector3 target;
    Vector3 up;

    CoordinateFrame camera() const {
        CoordinateFrame frame(position);
        frame.lookAt(target, up);
        return frame;
    }
};
const ViewCase viewCases[] = {
    {"forward", Vector3(0, 0, 0), Vector3(0, 0, -1), Vector3::unitY()},
    {"right", Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3::unitY()},
    {"back", Vector3(0, 0, 0), Vector3(0, 0, 1), Vector3::unitY()},
    {"left, far from the origin", Vector3(500, -40, 3000), Vector3(499, -40, 3000), Vector3::unitY()},
    {"up", Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, -1)},
    {"down", Vector3(0, 0, 0), Vector3(0, -1, 0), Vector3(0, 0, -1)},
    {"into a corner", Vector3(7, 7, 7), Vector3(8, 8, 6), Vector3::unitY()},
    {"back, far from the origin", Vector3(-60, 30, -45), Vector3(-60, 30, -44), Vector3::unitY()},
    {"down, far from the origin", Vector3(40, 25, -30), Vector3(40, 24, -30), Vector3(0, 0, -1)},
    {"up, far from the origin", Vector3(-30, 50, 20), Vector3(-30, 51, 20), Vector3(0, 0, -1)},
};

class SkyboxSurfaceGLTest : public TarrowTest::EffectGLTest {
protected:
    void SetUp() override {
        EffectGLTest::SetUp();
        colorTarget = Texture::createEmpty("SkyboxSurfaceGLTest::colorTarget", WIDTH, HEIGHT, ImageFormat::RGBA32F(),
                                           Texture::DIM_2D, Texture::Settings::buffer());
        depthTarget = Texture::createEmpty("SkyboxSurfaceGLTest::depthTarget", WIDTH, HEIGHT, ImageFormat::DEPTH32F(),
                                           Texture::DIM_2D, Texture::Settings::buffer());
        framebuffer = Framebuffer::create(colorTarget);
        framebuffer->set(GL_DEPTH_ATTACHMENT, depthTarget);
        projection.setFieldOfView(halfPiFloat, FOVDirection::HORIZONTAL);
        projection.setNearPlaneZ(-0.1f);
        projection.setFarPlaneZ(-100.0f);

        // Fine enough that filtering across a seam stays within the margin faceOf leaves out.
        constexpr int FACE = 32;
        static uint8_t texels[6][FACE * FACE * 3];
        Texture::MipsAndFaces faces;
        Array<const void*> level;
        for (int f = 0; f < 6; ++f) {
            for (int i = 0; i < FACE * FACE; ++i) {
                texels[f][i * 3 + 0] = uint8_t(faceColors[f].r * 255);
                texels[f][i * 3 + 1] = uint8_t(faceColors[f].g * 255);
                texels[f][i * 3 + 2] = uint8_t(faceColors[f].b * 255);
            }
            level.append(texels[f]);
        }
        faces.append(level);
        coloredCube = Texture::fromMemory("Colored cube", faces, ImageFormat::RGB8(), FACE, FACE, 1, ImageFormat::RGB8(),
                                          Texture::DIM_CUBE_MAP, Texture::Settings::cubeMap(),
                                          Texture::Preprocess::none());
    }

    /** Clears to grey, lets `drawFirst` draw, then the sky group; reads the frame back. */
    void draw(const Array<std::shared_ptr<Surface>>& sky, const CoordinateFrame& camera,
              const std::function<void()>& drawFirst = {}) {
        cameraFrame = camera;
        device->pushState(framebuffer);
        device->setProjectionAndCameraMatrix(projection, cameraFrame);
        device->setColorClearValue(clearColor);
        device->clear();
        if (drawFirst) {
            drawFirst();
        }
        sky[0]->renderHomogeneous(device.get(), sky, environment);
        device->popState();
        frame = colorTarget->toImage(ImageFormat::RGBA32F());
    }

    Color3 pixel(int x, int y) const {
        Color4 c;
        frame->get(Vector2int32(x, y), c);
        return Color3(c.r, c.g, c.b);
    }

    /**
     The world direction through the centre of pixel (x, y), row 0 at the top, back through the
     projection's own matrix, so that an image offset counts too.
    */
    Vector3 directionAt(int x, int y) const {
        Matrix4 p;
        projection.unitProjectionMatrix(Rect2D::xywh(0, 0, WIDTH, HEIGHT), p);
        // The matrix's y grows down the rows, as the pixel rows do.
        const float ndcX = (float(x) + 0.5f) * 2.0f / WIDTH - 1.0f;
        const float ndcY = (float(y) + 0.5f) * 2.0f / HEIGHT - 1.0f;
        // At z = -1 the clip w is 1: ndc = P[i][i] * d + P[i][2] * -1 on each of the two axes.
        const Vector3 direction((ndcX + p[0][2]) / p[0][0], (ndcY + p[1][2]) / p[1][1], -1.0f);
        return cameraFrame.rotation * direction.direction();
    }

    /** Every fourth pixel of every fourth row, outside `covered`, shows the face its ray points at. */
    void expectFacesAlongViewRays(float scale, const char* what, const Rect2D& covered = Rect2D()) {
        int tested = 0;
        int wrong = 0;
        for (int y = 1; y < HEIGHT; y += 4) {
            for (int x = 1; x < WIDTH; x += 4) {
                const int face = faceOf(directionAt(x, y));
                if (face < 0 || covered.contains(Vector2(float(x), float(y)))) {
                    continue;
                }
                ++tested;
                const Color3 expected = faceColors[face] * scale;
                const Color3 got = pixel(x, y);
                if (std::fabs(got.r - expected.r) > 0.02f || std::fabs(got.g - expected.g) > 0.02f ||
                    std::fabs(got.b - expected.b) > 0.02f) {
                    if (++wrong <= 3) {
                        ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") shows (" << got.r << ", "
                                      << got.g << ", " << got.b << "), face " << face << " expected";
                    }
                }
            }
        }
        EXPECT_GT(tested, 80) << what;
        EXPECT_EQ(wrong, 0) << what;
    }

    std::shared_ptr<Texture> coloredCube;
    std::shared_ptr<Texture> colorTarget;
    std::shared_ptr<Texture> depthTarget;
    std::shared_ptr<Framebuffer> framebuffer;
    Projection projection;
    CoordinateFrame cameraFrame;
    LocalLightingEnvironment environment;
    std::shared_ptr<Image> frame;
    Color4 clearColor = Color4(0.5f, 0.5f, 0.5f, 1.0f);
};

TEST_F(SkyboxSurfaceGLTest, everyPixelShowsTheFaceItsViewRayPointsAtFromAnywhere) {
    const Array<std::shared_ptr<Surface>> sky = {SkyboxSurface::create(ScaledTexture(coloredCube, 1.0f),
                                                                       ScaledTexture(coloredCube, 1.0f), 0.0f, 1.0f)};
    for (const ViewCase& c : viewCases) {
        draw(sky, c.camera());
        expectFacesAlongViewRays(1.0f, c.name);
        if (c.position == Vector3(7, 7, 7)) {
            saveFrame(*colorTarget->toImage(ImageFormat::RGBA8()), "SkyboxSurface-corner");
        }
    }
    // Looking forward, the centre shows -Z (yellow) and the top centre of the view +Y lies above it.
    CoordinateFrame forward;
    draw(sky, forward);
    EXPECT_EQ(faceOf(directionAt(WIDTH / 2, HEIGHT / 2)), 5);
    EXPECT_NEAR(pixel(WIDTH / 2, HEIGHT / 2).r, 1.0f, 0.02f);
    EXPECT_NEAR(pixel(WIDTH / 2, HEIGHT / 2).b, 0.0f, 0.02f);
    EXPECT_GT(directionAt(WIDTH / 2, 0).y, 0.0f);
}

TEST_F(SkyboxSurfaceGLTest, theCubeCoversEachViewRayOnce) {
    // Added onto black, a face drawn twice over some pixels would show there at twice its colour.
    const Array<std::shared_ptr<Surface>> sky = {
        SkyboxSurface::create(ScaledTexture(coloredCube, 1.0f), ScaledTexture(), 0.0f, 1.0f)};
    clearColor = Color4(0, 0, 0, 0);
    for (const ViewCase& c : viewCases) {
        draw(sky, c.camera(), [&] { device->setBlendFunc(GL_ONE, GL_ONE); });
        expectFacesAlongViewRays(1.0f, c.name);
        if (c.position == Vector3(40, 25, -30)) {
            saveFrame(*colorTarget->toImage(ImageFormat::RGBA8()), "SkyboxSurface-added-down");
        }
    }

    // The fixed-function path draws the same cube of directions: in plain white it leaves no pixel
    // uncovered, whatever the camera's position.
    for (const ViewCase& c : viewCases) {
        SCOPED_TRACE(c.name);
        device->pushState(framebuffer);
        device->setProjectionAndCameraMatrix(projection, c.camera());
        device->clear();
        device->setColor(Color4(1, 1, 1, 1));
        sky[0]->sendGeometry(device.get());
        device->popState();
        frame = colorTarget->toImage(ImageFormat::RGBA32F());
        int uncovered = 0;
        for (int y = 0; y < HEIGHT; ++y) {
            for (int x = 0; x < WIDTH; ++x) {
                uncovered += pixel(x, y).r < 0.5f ? 1 : 0;
            }
        }
        EXPECT_EQ(uncovered, 0);
    }
}

TEST_F(SkyboxSurfaceGLTest, keyframesBlendByWeightAndConstant) {
    struct Case {
        float constant0;
        float constant1;
        float alpha;
    };
    // The second keyframe is white: the colour is face * c0 * (1 - alpha) + white * c1 * alpha.
    const Case cases[] = {{1.0f, 1.0f, 0.0f}, {0.5f, 1.0f, 0.0f}, {1.0f, 0.25f, 1.0f}, {1.0f, 1.0f, 0.25f},
                          {0.8f, 0.4f, 0.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "alpha " << c.alpha << ", constants " << c.constant0 << ", "
                                          << c.constant1);
        const Array<std::shared_ptr<Surface>> sky = {SkyboxSurface::create(
            ScaledTexture(coloredCube, c.constant0), ScaledTexture(Texture::whiteCube(), c.constant1), c.alpha, 1.0f)};
        draw(sky, CoordinateFrame());
        const Color3 expected =
            faceColors[5] * (c.constant0 * (1.0f - c.alpha)) + Color3(1, 1, 1) * (c.constant1 * c.alpha);
        const Color3 got = pixel(WIDTH / 2, HEIGHT / 2);
        EXPECT_NEAR(got.r, expected.r, 0.01f);
        EXPECT_NEAR(got.g, expected.g, 0.01f);
        EXPECT_NEAR(got.b, expected.b, 0.01f);
    }
}

TEST_F(SkyboxSurfaceGLTest, nearerGeometryStaysInFrontAndOnlyTheLastSkyOfAGroupIsDrawn) {
    const auto colored = SkyboxSurface::create(ScaledTexture(coloredCube, 1.0f), ScaledTexture(), 0.0f, 1.0f);
    const auto dim = SkyboxSurface::create(ScaledTexture(Texture::whiteCube(), 0.2f), ScaledTexture(), 0.0f, 1.0f);
    // A black box well inside the far plane covers the middle fifth of the view.
    draw({dim, colored}, CoordinateFrame(), [&] {
        Draw::box(AABox(Vector3(-1, -1, -6), Vector3(1, 1, -5)), device.get(), Color4(0, 0, 0, 1),
                  Color4(0, 0, 0, 0));
    });
    saveFrame(*colorTarget->toImage(ImageFormat::RGBA8()), "SkyboxSurface-box");
    const Color3 middle = pixel(WIDTH / 2, HEIGHT / 2);
    EXPECT_LT(middle.r + middle.g + middle.b, 0.05f) << "the sky is drawn over the box";
    // The box's near face, 5 away with a focal length of 40 pixels, spans 8 pixels either side of the centre.
    expectFacesAlongViewRays(1.0f, "around the box", Rect2D::xyxy(31, 15, 49, 33));

    draw({colored, dim}, CoordinateFrame());
    EXPECT_NEAR(pixel(5, 5).g, 0.2f, 0.01f) << "the later sky";
    EXPECT_NEAR(pixel(WIDTH / 2, HEIGHT / 2).b, 0.2f, 0.01f);
}

TEST_F(SkyboxSurfaceGLTest, keyframeArgumentsFollowTheWeight) {
    struct Case {
        float alpha;
        bool first;
        bool second;
    };
    const Case cases[] = {{0.0f, true, false}, {1.0f, false, true}, {0.5f, true, true}, {-0.125f, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        const auto sky = SkyboxSurface::create(ScaledTexture(coloredCube, 2.0f), ScaledTexture(nullptr, 3.0f),
                                               c.alpha, 1.5f);
        Args args;
        sky->setShaderArgs(args);
        String macro;
        ASSERT_TRUE(args.getMacro("HAS_CUBEMAP0", macro));
        EXPECT_EQ(macro, c.first ? "1" : "0");
        ASSERT_TRUE(args.getMacro("HAS_CUBEMAP1", macro));
        EXPECT_EQ(macro, c.second ? "1" : "0");
        EXPECT_EQ(args.uniformArgs().containsKey("texture0"), c.first);
        EXPECT_EQ(args.uniformArgs().containsKey("constant0"), c.first);
        EXPECT_EQ(args.uniformArgs().containsKey("texture1"), c.second);
        EXPECT_EQ(args.uniformArgs().containsKey("constant1"), c.second);
        if (c.second) {
            EXPECT_EQ(args.getArg("texture1")->texture, Texture::whiteCube());
        }
        EXPECT_TRUE(args.uniformArgs().containsKey("alpha"));
        EXPECT_TRUE(args.uniformArgs().containsKey("gammaAdjust"));
    }
}

TEST_F(SkyboxSurfaceGLTest, theGeometryArgumentsMoveOnlyTheFarPlaneToInfinity) {
    struct Case {
        float nearZ;
        float farZ;
        Vector2 pixelOffset;
    };
    const Case cases[] = {{-0.1f, -100.0f, Vector2(0, 0)}, {-0.25f, -40.0f, Vector2(0.5f, -0.25f)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "near " << c.nearZ << ", far " << c.farZ);
        Projection lens = projection;
        lens.setNearPlaneZ(c.nearZ);
        lens.setFarPlaneZ(c.farZ);
        lens.setPixelOffset(c.pixelOffset);
        device->pushState(framebuffer);
        device->setProjectionAndCameraMatrix(lens, CoordinateFrame());
        const Matrix4 camera = device->projectionMatrix();
        Args args;
        SkyboxSurface::setShaderGeometryArgs(device.get(), args);
        const Matrix4 infinite = device->projectionMatrix();
        device->popState();

        const auto depthOf = [&](float z) {
            const Vector4 clip = infinite * Vector4(0.3f, -0.2f, z, 1.0f);
            return clip.z / clip.w;
        };
        // Geometry on the camera's near plane still lies on the near clip plane; the old far plane
        // and anything beyond it fall inside the volume, up to depth 1 at infinity.
        EXPECT_NEAR(depthOf(c.nearZ), -1.0f, 1.0e-4f);
        EXPECT_LT(depthOf(c.farZ), 1.0f);
        EXPECT_NEAR(depthOf(-1.0e6f), 1.0f, 1.0e-4f);
        // The lens itself (field of view, offset, y direction) is unchanged.
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 2; ++column) {
                EXPECT_FLOAT_EQ(infinite[row][column], camera[row][column]) << row << ", " << column;
            }
        }
        EXPECT_FLOAT_EQ(infinite[3][2], camera[3][2]);
    }
}

TEST_F(SkyboxSurfaceGLTest, infiniteBoundsNoShadowAndNeverCulled) {
    const auto sky = SkyboxSurface::create(ScaledTexture(coloredCube, 1.0f), ScaledTexture(), 0.0f, 1.0f);
    EXPECT_EQ(sky->name(), "Colored cube Skybox");
    EXPECT_FALSE(sky->castsShadows());
    EXPECT_FALSE(sky->hasTransmission());
    EXPECT_TRUE(sky->canRenderIntoGBuffer());
    Sphere sphere;
    sky->getObjectSpaceBoundingSphere(sphere, true);
    EXPECT_EQ(sphere.radius, std::numeric_limits<float>::infinity());
    AABox box;
    sky->getObjectSpaceBoundingBox(box);
    EXPECT_EQ(box.low().x, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(box.high().z, std::numeric_limits<float>::infinity());

    // Behind a camera that looks away from the origin, it is still kept.
    CoordinateFrame away(Vector3(0, 0, -1000));
    away.lookAt(Vector3(0, 0, -2000));
    Array<std::shared_ptr<Surface>> kept;
    Surface::cull(away, projection, Rect2D::xywh(0, 0, WIDTH, HEIGHT), {sky}, kept);
    EXPECT_EQ(kept.size(), 1);
}

TEST_F(SkyboxSurfaceGLTest, aGroupEndingInAnotherClassFailsTheContract) {
    std::vector<TarrowTest::SurfaceCall> log;
    const auto sky = SkyboxSurface::create(ScaledTexture(coloredCube, 1.0f), ScaledTexture(), 0.0f, 1.0f);
    const Array<std::shared_ptr<Surface>> group = {sky, TarrowTest::SpySurface::create(log, "spy", Vector3())};
    TarrowTest::ThrowingFailureHook hook;
    device->pushState(framebuffer);
    try {
        sky->renderHomogeneous(device.get(), group, environment);
        ADD_FAILURE() << "accepted";
    } catch (const TarrowTest::FailedCheck& check) {
        EXPECT_EQ(check.expression, "skybox");
        EXPECT_EQ(check.message, "non-SkyboxSurface passed to SkyboxSurface::renderHomogeneous");
    }
    device->popState();
    EXPECT_TRUE(log.empty());
}

TEST_F(SkyboxSurfaceGLTest, theGBufferHoldsEmissionFacingNormalsAndTheMotionOfATurningCamera) {
    GBuffer::Specification specification;
    specification.format[GBuffer::EMISSIVE] = ImageFormat::RGBA16F();
    specification.format[GBuffer::WS_NORMAL] = ImageFormat::RGBA16F();
    specification.format[GBuffer::SS_POSITION_CHANGE] = ImageFormat::RG16F();
    specification.format[GBuffer::DEPTH] = ImageFormat::DEPTH32F();
    const auto gbuffer = GBuffer::create(specification);
    gbuffer->resize(WIDTH, HEIGHT);
    const auto camera = Camera::create("camera");
    camera->setProjection(projection);
    gbuffer->prepare(device.get(), camera, 0, 0, Vector2int16(0, 0), Vector2int16(0, 0));

    const auto sky = SkyboxSurface::create(ScaledTexture(coloredCube, 2.0f), ScaledTexture(), 0.0f, 1.0f);
    Array<std::shared_ptr<Surface>> surfaces = {sky};
    const auto motionAt = [&](int x, int y) {
        const Color4 stored = gbuffer->texture(GBuffer::SS_POSITION_CHANGE)->readTexel(x, y, device.get());
        return Vector2(stored.r * 64 - 32, stored.g * 64 - 32);
    };
    // Since the previous frame the camera turned to its left about y, so the sky moved right on
    // screen; or it turned down about x, so the sky moved up, which is down the texel rows.
    const float turn = 0.05f;
    const struct {
        Vector3 axis;
        Vector2 motion;
    } turns[] = {{Vector3::unitY(), Vector2(1, 0)}, {Vector3::unitX(), Vector2(0, 1)}};
    const int cx = WIDTH / 2;
    const int cy = HEIGHT / 2;
    // The turn is relative to where the camera looks now: also from a camera that is itself turned
    // and stands away from the origin, where turns no longer commute with its frame.
    const CoordinateFrame startFrames[] = {
        CoordinateFrame(Matrix3::fromAxisAngle(Vector3(0.3f, 1, 0.2f).direction(), 0.9f), Vector3(7, -3, 12)),
        CoordinateFrame()};
    for (const CoordinateFrame& start : startFrames) {
        camera->setFrame(start);
        for (const auto& t : turns) {
            SCOPED_TRACE(testing::Message() << "axis x " << t.axis.x << ", camera at " << start.translation.x);
            gbuffer->prepare(device.get(), camera, 0, 0, Vector2int16(0, 0), Vector2int16(0, 0));
            Surface::renderIntoGBuffer(device.get(), surfaces, gbuffer,
                                       start * CoordinateFrame(Matrix3::fromAxisAngle(t.axis, -turn), Vector3()));
            // At the centre of a 90-degree view 80 pixels wide the focal length is 40 pixels, across and down.
            const Vector2 motion = motionAt(cx, cy);
            EXPECT_NEAR(motion.x, t.motion.x * 40.0f * std::tan(turn), 0.1f);
            EXPECT_NEAR(motion.y, t.motion.y * 40.0f * std::tan(turn), 0.1f);
        }
    }

    const Color4 emitted = gbuffer->texture(GBuffer::EMISSIVE)->readTexel(cx, cy, device.get());
    EXPECT_NEAR(emitted.r, 2.0f, 0.02f);
    EXPECT_NEAR(emitted.g, 2.0f, 0.02f);
    EXPECT_NEAR(emitted.b, 0.0f, 0.02f);
    // Looking down -z the sky faces the eye: +z, stored as n * 0.5 + 0.5.
    const Color4 normal = gbuffer->texture(GBuffer::WS_NORMAL)->readTexel(cx, cy, device.get());
    EXPECT_NEAR(normal.r * 2 - 1, 0.0f, 0.05f);
    EXPECT_NEAR(normal.b * 2 - 1, 1.0f, 0.01f);

    // The same camera frame as before: the sky stands still everywhere, also away from the centre
    // where the pixel matrix's two rows differ.
    gbuffer->prepare(device.get(), camera, 0, 0, Vector2int16(0, 0), Vector2int16(0, 0));
    Surface::renderIntoGBuffer(device.get(), surfaces, gbuffer, camera->frame());
    for (const Vector2int32 p : {Vector2int32(cx + 9, cy - 7), Vector2int32(5, 40), Vector2int32(74, 3)}) {
        const Vector2 still = motionAt(p.x, p.y);
        EXPECT_NEAR(still.x, 0.0f, 0.05f) << p.x << ", " << p.y;
        EXPECT_NEAR(still.y, 0.0f, 0.05f) << p.x << ", " << p.y;
    }

    // After a quarter turn the middle of the view was at the previous camera's side (w = 0): no motion
    // is stored there rather than an infinite one.
    gbuffer->prepare(device.get(), camera, 0, 0, Vector2int16(0, 0), Vector2int16(0, 0));
    const CoordinateFrame quarterTurn(Matrix3::fromAxisAngle(Vector3::unitY(), halfPiFloat), Vector3());
    Surface::renderIntoGBuffer(device.get(), surfaces, gbuffer, quarterTurn);
    const Vector2 side = motionAt(cx, cy);
    EXPECT_TRUE(std::isfinite(side.x) && std::isfinite(side.y));
    EXPECT_NEAR(side.x, 0.0f, 0.05f);
}

TEST_F(SkyboxSurfaceGLTest, anOffCentreViewOfAWideTargetShowsEachFaceWhereItsRaysPointInBothPasses) {
    // An image offset of (7, -5) pixels on a target wider than high: the projection's two axes
    // differ in scale and both have an offset term.
    projection.setPixelOffset(Vector2(7, -5));
    Matrix4 p;
    projection.unitProjectionMatrix(Rect2D::xywh(0, 0, WIDTH, HEIGHT), p);
    ASSERT_NE(p[0][0], p[1][1]);
    ASSERT_NE(p[0][2], 0.0f);
    ASSERT_NE(p[1][2], 0.0f);

    const auto sky = SkyboxSurface::create(ScaledTexture(coloredCube, 1.0f), ScaledTexture(), 0.0f, 1.0f);
    Array<std::shared_ptr<Surface>> surfaces = {sky};
    GBuffer::Specification specification;
    specification.format[GBuffer::EMISSIVE] = ImageFormat::RGBA32F();
    specification.format[GBuffer::DEPTH] = ImageFormat::DEPTH32F();
    const auto gbuffer = GBuffer::create(specification);
    gbuffer->resize(WIDTH, HEIGHT);
    const auto camera = Camera::create("camera");
    camera->setProjection(projection);
    for (const ViewCase& c : {viewCases[0], viewCases[4], viewCases[6], viewCases[9]}) {
        draw(surfaces, c.camera());
        expectFacesAlongViewRays(1.0f, c.name);

        camera->setFrame(c.camera());
        gbuffer->prepare(device.get(), camera, 0, 0, Vector2int16(0, 0), Vector2int16(0, 0));
        Surface::renderIntoGBuffer(device.get(), surfaces, gbuffer, camera->frame());
        frame = gbuffer->texture(GBuffer::EMISSIVE)->toImage(ImageFormat::RGBA32F());
        expectFacesAlongViewRays(1.0f, (String("G-buffer emission, ") + c.name).c_str());
        if (c.position == Vector3(7, 7, 7)) {
            saveFrame(*gbuffer->texture(GBuffer::EMISSIVE)->toImage(ImageFormat::RGBA8()), "SkyboxSurface-offCentreEmission");
        }
    }
}

TEST_F(SkyboxSurfaceGLTest, theGBufferStoresEveryFieldThroughItsOwnEncoding) {
    // Encodings with offsets, so that each field must be written with its own scale and bias.
    const struct {
        GBuffer::Field field;
        GBuffer::Encoding encoding;
        Vector3 atCentre;
        int channels = 3;
    } fields[] = {
        {GBuffer::CS_NORMAL, GBuffer::Encoding(2, -1), Vector3(0, 0, 1)},
        {GBuffer::CS_FACE_NORMAL, GBuffer::Encoding(4, -2), Vector3(0, 0, 1)},
        {GBuffer::WS_FACE_NORMAL, GBuffer::Encoding(2, -1), Vector3(1, 0, 0)},
        {GBuffer::LAMBERTIAN, GBuffer::Encoding(2, -0.5f), Vector3(0, 0, 0)},
        {GBuffer::GLOSSY, GBuffer::Encoding(2, -0.25f), Vector3(0, 0, 0)},
        {GBuffer::TRANSMISSIVE, GBuffer::Encoding(3, -0.75f), Vector3(0, 0, 0)},
        {GBuffer::CS_Z, GBuffer::Encoding(4, 5.0e5f), Vector3(-1.0e6f, 0, 0), 1},
        {GBuffer::CS_POSITION_CHANGE, GBuffer::Encoding(3, -1), Vector3(0, 0, 0)},
        {GBuffer::CS_POSITION, GBuffer::Encoding(4, 5.0e5f), Vector3(0, 0, -1.0e6f)},
        {GBuffer::WS_POSITION, GBuffer::Encoding(4, 5.0e5f), Vector3(-1.0e6f + 1.0f, 2.0f, 3.0f)},
    };
    // The camera stands at (1, 2, 3) looking down -x: the sky faces it along +x.
    const auto camera = Camera::create("camera");
    camera->setProjection(projection);
    camera->setFrame(CoordinateFrame(Matrix3::fromAxisAngle(Vector3::unitY(), halfPiFloat), Vector3(1, 2, 3)));
    const auto sky = SkyboxSurface::create(ScaledTexture(coloredCube, 1.0f), ScaledTexture(), 0.0f, 1.0f);
    Array<std::shared_ptr<Surface>> surfaces = {sky};
    // A G-buffer holds at most eight colour fields: the table is drawn a few fields at a time.
    const size_t count = sizeof(fields) / sizeof(fields[0]);
    for (size_t first = 0; first < count; first += 5) {
        const size_t end = std::min(first + 5, count);
        GBuffer::Specification specification;
        for (size_t i = first; i < end; ++i) {
            specification.format[fields[i].field] = fields[i].channels == 1 ? ImageFormat::R32F() : ImageFormat::RGBA32F();
            specification.encoding[fields[i].field] = fields[i].encoding;
        }
        specification.format[GBuffer::DEPTH] = ImageFormat::DEPTH32F();
        const auto gbuffer = GBuffer::create(specification);
        gbuffer->resize(WIDTH, HEIGHT);
        gbuffer->prepare(device.get(), camera, 0, 0, Vector2int16(0, 0), Vector2int16(0, 0));
        Surface::renderIntoGBuffer(device.get(), surfaces, gbuffer, camera->frame());
        for (size_t i = first; i < end; ++i) {
            const auto& f = fields[i];
            SCOPED_TRACE(testing::Message() << "field " << int(f.field));
            const Vector3 decoded = TarrowTest::decodedTexel(*gbuffer, f.field, WIDTH / 2, HEIGHT / 2, device.get());
            // The centre pixel looks a fraction of a degree off the axis.
            const float tolerance = std::max(0.03f, 0.05f * f.atCentre.length());
            for (int axis = 0; axis < f.channels; ++axis) {
                EXPECT_NEAR(decoded[axis], f.atCentre[axis], tolerance) << "axis " << axis;
            }
        }
    }
}

TEST_F(SkyboxSurfaceGLTest, bothPassesLeaveTheCallersDepthWritesAlphaTestAndProjection) {
    GBuffer::Specification specification;
    specification.format[GBuffer::EMISSIVE] = ImageFormat::RGBA16F();
    specification.format[GBuffer::DEPTH] = ImageFormat::DEPTH32F();
    const auto gbuffer = GBuffer::create(specification);
    gbuffer->resize(WIDTH, HEIGHT);
    const auto camera = Camera::create("camera");
    camera->setProjection(projection);
    Array<std::shared_ptr<Surface>> surfaces = {
        SkyboxSurface::create(ScaledTexture(coloredCube, 1.0f), ScaledTexture(), 0.0f, 1.0f)};
    gbuffer->prepare(device.get(), camera, 0, 0, Vector2int16(0, 0), Vector2int16(0, 0));
    const struct {
        const char* pass;
        std::shared_ptr<Framebuffer> target;
        std::function<void()> run;
    } passes[] = {
        {"forward", framebuffer, [&] { surfaces[0]->renderHomogeneous(device.get(), surfaces, environment); }},
        {"G-buffer", gbuffer->framebuffer(),
         [&] { surfaces[0]->renderIntoGBufferHomogeneous(device.get(), surfaces, gbuffer, camera->frame(), false); }},
    };
    for (const auto& p : passes) {
        SCOPED_TRACE(p.pass);
        device->pushState(p.target);
        device->setProjectionAndCameraMatrix(projection, camera->frame());
        device->setDepthWrite(true);
        device->setAlphaTest(GL_GREATER, 0.25f);
        const Matrix4 cameraProjection = device->projectionMatrix();
        p.run();
        EXPECT_TRUE(device->depthWrite());
        EXPECT_EQ(device->alphaTestFunc(), GLenum(GL_GREATER));
        EXPECT_EQ(device->alphaTestReference(), 0.25f);
        EXPECT_EQ(device->projectionMatrix(), cameraProjection);
        device->popState();
    }
}

TEST_F(SkyboxSurfaceGLTest, withoutEmissionTheGBufferPassBindsNoKeyframe) {
    GBuffer::Specification specification;
    specification.format[GBuffer::WS_NORMAL] = ImageFormat::RGBA8();
    specification.format[GBuffer::DEPTH] = ImageFormat::DEPTH32F();
    const auto gbuffer = GBuffer::create(specification);
    gbuffer->resize(WIDTH, HEIGHT);
    const auto camera = Camera::create("camera");
    camera->setProjection(projection);
    gbuffer->prepare(device.get(), camera, 0, 0, Vector2int16(0, 0), Vector2int16(0, 0));
    Array<std::shared_ptr<Surface>> surfaces = {
        SkyboxSurface::create(ScaledTexture(coloredCube, 1.0f), ScaledTexture(), 0.0f, 1.0f)};
    Surface::renderIntoGBuffer(device.get(), surfaces, gbuffer, camera->frame());
    const Color4 normal = gbuffer->texture(GBuffer::WS_NORMAL)->readTexel(WIDTH / 2, HEIGHT / 2, device.get());
    EXPECT_NEAR(normal.b * 2 - 1, 1.0f, 0.02f);
}

} // namespace
} // namespace Tarrow
