// Shadow maps: the depth texture and framebuffer, fitting directional and spot projections around
// the scene, the biased matrices, and the casters' depth rendered and read back (a cut-out caster
// leaves its hole in the map).
#include <GLTarrow/render/ShadowMap.h>

#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/scene/Light.h>
#include <Tarrow/core/AnyTableReader.h>
#include <Tarrow/image/Image.h>
#include <Tarrow/image/ImageFormat.h>
#include <Tarrow/math/AABox.h>

#include "../gpu/DeviceOnWindowTest.h"
#include "SpySurface.h"

#include <LightReading.h>
#include <TestFrames.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Tarrow {
namespace {

using TarrowTest::SurfaceCall;

using TarrowTest::readLight;

void expectMatrixNear(const Matrix4& actual, const Matrix4& expected) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(actual[r][c], expected[r][c], 1e-5f) << r << ", " << c;
        }
    }
}

/** A quad in its object's z = 0 plane, spanning x in [x0, x1] and all of y that a map can see, in one colour. */
class QuadCaster : public TarrowTest::SpySurface {
public:
    static std::shared_ptr<QuadCaster> create(std::vector<SurfaceCall>& log, float x0, float x1, float z, float alpha) {
        return std::shared_ptr<QuadCaster>(new QuadCaster(log, x0, x1, z, alpha));
    }

    void renderHomogeneous(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces,
                           const LocalLightingEnvironment& environment) const override {
        SpySurface::renderHomogeneous(rd, surfaces, environment);
        for (const auto& surface : surfaces) {
            const auto& quad = static_cast<const QuadCaster&>(*surface);
            rd->setObjectToWorldMatrix(CoordinateFrame(Vector3(0, 0, quad.m_z)));
            rd->setColor(Color4(1, 1, 1, quad.m_alpha));
            rd->beginPrimitive(PrimitiveType::QUADS);
            rd->sendVertex(Vector3(quad.m_x0, -100, 0));
            rd->sendVertex(Vector3(quad.m_x1, -100, 0));
            rd->sendVertex(Vector3(quad.m_x1, 100, 0));
            rd->sendVertex(Vector3(quad.m_x0, 100, 0));
            rd->endPrimitive();
        }
    }

private:
    QuadCaster(std::vector<SurfaceCall>& log, float x0, float x1, float z, float alpha)
        : SpySurface(log, "quad", Vector3(0, 0, z), 10.0f), m_x0(x0), m_x1(x1), m_z(z), m_alpha(alpha) {}

    float m_x0, m_x1, m_z, m_alpha;
};

TEST(ShadowMapGLTest, theDepthTextureAndFramebufferFollowTheSize) {
    const auto map = ShadowMap::create("key", Vector2int16(64, 32), Texture::Settings::shadow());
    ASSERT_NE(map->depthTexture(), nullptr);
    EXPECT_EQ(map->depthTexture()->name(), "key");
    EXPECT_EQ(map->depthTexture()->format(), ImageFormat::DEPTH32F());
    EXPECT_EQ(map->depthTexture()->height(), 32);
    EXPECT_EQ(map->depthTexture()->visualization(), Texture::Visualization::depthBuffer());
    ASSERT_NE(map->framebuffer(), nullptr);
    EXPECT_EQ(map->framebuffer()->name(), "key Frame Buffer");
    EXPECT_EQ(map->framebuffer()->texture(GL_DEPTH_ATTACHMENT), map->depthTexture());
    EXPECT_FLOAT_EQ(map->bias(), 0.015f);

    map->setSize(Vector2int16(0, 256), Texture::Settings::shadow());
    EXPECT_EQ(map->depthTexture(), nullptr);
    EXPECT_EQ(map->framebuffer(), nullptr);
}

TEST(ShadowMapGLTest, aDirectionalProjectionIsFittedAroundTheScene) {
    const auto sun = readLight("Light { castsShadows = false }"); // z axis (0, 0, 1): shines down -z
    CoordinateFrame frame;
    Projection projection;
    Matrix4 matrix;
    ShadowMap::computeMatrices(sun, AABox(Vector3(-1, -1, -1), Vector3(1, 1, 1)), frame, projection, matrix, 20, 10,
                               0.01f, 1000.0f);
    EXPECT_EQ(frame.translation, Vector3(0, 0, 30));
    expectMatrixNear(matrix, Matrix4::orthogonalProjection(-20, 20, -10, 10, 29, 31, -1));
    EXPECT_FLOAT_EQ(projection.nearPlaneZ(), -29.0f);
    EXPECT_FLOAT_EQ(projection.farPlaneZ(), -31.0f);
    EXPECT_FLOAT_EQ(projection.fieldOfViewAngle(), 2.0f * std::atan2(20.0f, 29.0f));

    // A near minimum beyond 30 also moves the camera back; a far maximum keeps far 0.1 beyond near.
    ShadowMap::computeMatrices(sun, AABox(Vector3(-1, -1, -1), Vector3(1, 1, 1)), frame, projection, matrix, 20, 20,
                               40.0f, 1000.0f);
    EXPECT_EQ(frame.translation, Vector3(0, 0, 40));
    EXPECT_FLOAT_EQ(projection.nearPlaneZ(), -40.0f);
    EXPECT_FLOAT_EQ(projection.farPlaneZ(), -41.0f);
    ShadowMap::computeMatrices(sun, AABox(Vector3(-1, -1, -1), Vector3(1, 1, 1)), frame, projection, matrix, 20, 20,
                               0.01f, 10.0f);
    EXPECT_FLOAT_EQ(projection.farPlaneZ(), -29.1f);

    // Tilted towards each corner in turn: that corner alone is the nearest, the opposite one the
    // farthest, half the diagonal (sqrt 3) either side of the light's distance of 30.
    const AABox cube(Vector3(-1, -1, -1), Vector3(1, 1, 1));
    for (int i = 0; i < 8; ++i) {
        CoordinateFrame tilted;
        tilted.lookAt(-cube.corner(i));
        sun->setFrame(tilted);
        ShadowMap::computeMatrices(sun, cube, frame, projection, matrix, 20, 20, 0.01f, 1000.0f);
        EXPECT_NEAR(projection.nearPlaneZ(), -(30.0f - std::sqrt(3.0f)), 1e-4f) << "towards corner " << i;
        EXPECT_NEAR(projection.farPlaneZ(), -(30.0f + std::sqrt(3.0f)), 1e-4f) << "towards corner " << i;
    }
    sun->setFrame(CoordinateFrame());

    // An infinite box is taken as the box of +-20: half its diagonal is 20 sqrt 3.
    const float inf = std::numeric_limits<float>::infinity();
    ShadowMap::computeMatrices(sun, AABox(Vector3(-inf, 0, 0), Vector3(1, 1, 1)), frame, projection, matrix);
    EXPECT_NEAR(frame.translation.z, 20.0f * std::sqrt(3.0f), 1e-4f);
    EXPECT_NEAR(projection.nearPlaneZ(), -(20.0f * std::sqrt(3.0f) - 20.0f), 1e-4f);

    // A finite box so far out that its middle may overflow (it does where floats are added as
    // floats): the light's camera is still placed somewhere, with planes to match.
    const float huge = 3.0e38f;
    ShadowMap::computeMatrices(sun, AABox(Vector3(huge, huge, huge), Vector3(3.4e38f, 3.4e38f, 3.4e38f)), frame,
                               projection, matrix);
    EXPECT_TRUE(frame.translation.isFinite()) << frame.translation.x;
    EXPECT_TRUE(std::isfinite(projection.nearPlaneZ()) && std::isfinite(projection.farPlaneZ()));
}

TEST(ShadowMapGLTest, aSpotProjectionCoversTheConeAndWideConesAreRefused) {
    const auto spot = readLight("Light { type = \"SPOT\"; spotHalfAngleDegrees = 45; castsShadows = false; "
                                "frame = CFrame::fromXYZYPRDegrees(0, 0, 10) }");
    CoordinateFrame frame;
    Projection projection;
    Matrix4 matrix;
    ShadowMap::computeMatrices(spot, AABox(Vector3(-1, -1, -1), Vector3(1, 1, 1)), frame, projection, matrix);
    EXPECT_EQ(frame.translation, Vector3(0, 0, 10)) << "a spot light stays where it is";
    // Near 9, far 11 (the effect sphere reaches sqrt 255 > 11); h = tan 45 * 9 = 9.
    expectMatrixNear(matrix, Matrix4::perspectiveProjection(-9, 9, -9, 9, 9, 11, -1));
    EXPECT_NEAR(projection.fieldOfViewAngle(), 3.1415927f / 2.0f, 1e-5f);

    // A box reaching farther than the light does: the far plane stops at the effect sphere.
    const float reach = spot->effectSphere(1.0f / 255.0f).radius;
    ASSERT_GT(reach, 12.0f);
    ASSERT_LT(reach, 19.0f);
    ShadowMap::computeMatrices(spot, AABox(Vector3(-1, -1, -10), Vector3(1, 1, 1)), frame, projection, matrix);
    EXPECT_NEAR(projection.farPlaneZ(), -reach, 1e-4f);
    EXPECT_FLOAT_EQ(projection.nearPlaneZ(), -9.0f);

    struct Case {
        const char* text;
        bool covered;
    };
    const Case cases[] = {{"Light { castsShadows = false }", true},
                          {"Light { type = \"SPOT\"; spotHalfAngleDegrees = 89.99; castsShadows = false }", true},
                          {"Light { type = \"SPOT\"; spotHalfAngleDegrees = 90; castsShadows = false }", false},
                          {"Light { type = \"OMNI\"; castsShadows = false }", false},
                          {"Light { type = \"AREA\"; castsShadows = false }", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(ShadowMap::canCover(*readLight(c.text)), c.covered) << c.text;
    }
}

class ShadowMapDepthGLTest : public TarrowTest::DeviceOnWindowTest {
protected:
    std::vector<SurfaceCall> log;
};

TEST_F(ShadowMapDepthGLTest, castersWriteTheirDepthAndCutOutCastersLeaveHoles) {
    const auto sun = readLight("Light { shadowMapSize = Vector2int16(64, 64) }");
    const auto map = sun->shadowMap();
    // All three quads lie between the near and far planes (the box reaches z = -3 to 3): a hole
    // is the alpha test's doing, not the clipping's. The last one is opaque enough to stay, and it
    // is glass: transmissive surfaces cast shadows too.
    const auto glass = QuadCaster::create(log, 10, 20, -1.5f, 0.6f);
    glass->transmission = true;
    const Array<std::shared_ptr<Surface>> casters = {QuadCaster::create(log, -20, 0, 0, 1.0f),
                                                     QuadCaster::create(log, 0, 10, 1.5f, 0.2f), glass};

    CoordinateFrame frame;
    Matrix4 matrix;
    // No casters: the frame and projection are kept, the matrices are not derived.
    ShadowMap::computeMatrices(sun, AABox(Vector3(-3, -3, -3), Vector3(3, 3, 3)), frame, map->projection(), matrix);
    ASSERT_LT(map->projection().nearPlaneZ(), -(frame.translation.z - 3.0f) + 0.01f);
    ASSERT_GT(map->projection().farPlaneZ(), -(frame.translation.z + 3.0f) - 0.01f);
    map->updateDepth(device.get(), frame, matrix, Array<std::shared_ptr<Surface>>());
    EXPECT_EQ(map->lightFrame(), frame);
    EXPECT_EQ(map->biasedLightMVP(), Matrix4::zero());
    EXPECT_TRUE(log.empty());

    map->updateDepth(device.get(), frame, matrix, casters);
    ASSERT_EQ(log.size(), 1u) << "one depth pass when the polygon offsets agree";
    EXPECT_EQ(log[0].cullFace, GLenum(GL_BACK));
    EXPECT_FALSE(log[0].colorWrite);

    // The lookup matrix: the light-space point moved towards the light by the bias, projected, then to 0..1.
    const Vector3 point(-5, 3, 0);
    const Vector4 lightSpace(frame.inverse().pointToWorldSpace(point), 1.0f);
    const Vector4 clip = matrix * (lightSpace + Vector4(0, 0, map->bias(), 0));
    const Vector4 lookup = map->biasedLightMVP() * Vector4(point, 1.0f);
    EXPECT_NEAR(lookup.x, clip.x * 0.5f + 0.5f, 1e-5f);
    EXPECT_NEAR(lookup.z, clip.z * 0.5f + 0.5f, 1e-5f);

    // The map holds the unbiased depth of the opaque quads, and nothing where the cut-out quad lies.
    const Vector4 unbiased = matrix * lightSpace;
    const float depthOfQuad = unbiased.z * 0.5f + 0.5f;
    const Vector4 lower = matrix * Vector4(frame.inverse().pointToWorldSpace(Vector3(15, 3, -1.5f)), 1.0f);
    const auto texture = map->depthTexture();
    auto depthAt = [&](float x) { return texture->readTexel(int((x / 20.0f * 0.5f + 0.5f) * 64.0f), 32, device.get()).r; };
    EXPECT_NEAR(depthAt(-5), depthOfQuad, 1e-4f);
    EXPECT_NEAR(depthAt(-15), depthOfQuad, 1e-4f);
    EXPECT_EQ(depthAt(5), 1.0f) << "alpha below one half is cut out";
    EXPECT_NEAR(depthAt(15), lower.z * 0.5f + 0.5f, 1e-4f) << "alpha of one half or more stays, glass too";
    EXPECT_GT(depthAt(15), depthOfQuad) << "the lower quad lies farther from the light";

    // A cull face other than the back: one pass with it, since the two offsets agree.
    log.clear();
    map->updateDepth(device.get(), frame, matrix, casters, GL_FRONT);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].cullFace, GLenum(GL_FRONT));
    log.clear();
    map->updateDepth(device.get(), frame, matrix, casters, GL_NONE);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].cullFace, GLenum(GL_NONE));

    // For a look: depth as grey, the cleared far plane white.
    const auto picture = Image::create(64, 64, ImageFormat::RGB8());
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const float depth = texture->readTexel(x, y, device.get()).r;
            picture->set(Vector2int32(x, y), Color4(depth, depth, depth, 1));
        }
    }
    TarrowTest::saveTestFrame(*picture, "shadow-map-depth");
}

TEST_F(ShadowMapDepthGLTest, surfacesThatCastNoShadowStayOutOfTheMapHoweverManyAreInView) {
    const auto sun = readLight("Light { shadowMapSize = Vector2int16(64, 64) }");
    // Non-casters on both sides of a caster: removing the first moves the last into its place, and
    // that one must be looked at too.
    const auto left = QuadCaster::create(log, -20, -10, 0, 1.0f);
    const auto middle = QuadCaster::create(log, -5, 5, 0, 1.0f);
    const auto right = QuadCaster::create(log, 10, 20, 0, 1.0f);
    left->expressiveLightScatteringProperties.castsShadows = false;
    right->expressiveLightScatteringProperties.castsShadows = false;
    Surface::renderShadowMaps(device.get(), {sun}, {left, middle, right});
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].group.size(), 1u);

    const auto texture = sun->shadowMap()->depthTexture();
    auto depthAt = [&](float x) { return texture->readTexel(int((x / 20.0f * 0.5f + 0.5f) * 64.0f), 32, device.get()).r; };
    EXPECT_LT(depthAt(0), 1.0f) << "the caster";
    EXPECT_EQ(depthAt(-15), 1.0f);
    EXPECT_EQ(depthAt(15), 1.0f);
}

TEST_F(ShadowMapDepthGLTest, aSwitchedOffLightDrawsNothingIntoItsMap) {
    const auto off = readLight("Light { enabled = false; shadowMapSize = Vector2int16(64, 64) }");
    ASSERT_NE(off->shadowMap(), nullptr);
    Surface::renderShadowMaps(device.get(), {off}, {QuadCaster::create(log, -5, 5, 0, 1.0f)});
    EXPECT_TRUE(log.empty());
}

} // namespace
} // namespace Tarrow
