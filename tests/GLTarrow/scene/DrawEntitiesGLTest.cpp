// The figures of cameras, lights and markers drawn into a framebuffer and read back: the camera body
// and lens sized by its scale, bulbs, suns, spot glyphs seen from both sides, cones, effect spheres,
// shadow frusta and marker boxes, with the device state left as it was.
#include "../render/EffectGLTest.h"

#include <GLTarrow/draw/Draw.h>
#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gpu/VertexBuffer.h>
#include <GLTarrow/scene/Camera.h>
#include <GLTarrow/scene/Light.h>
#include <GLTarrow/scene/MarkerEntity.h>
#include <GLTarrow/scene/SceneVisualizationSettings.h>
#include <Tarrow/core/AnyTableReader.h>
#include <Tarrow/math/Color4uint8.h>
#include <Tarrow/math/Vector2int32.h>

#include <LightReading.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace Tarrow {
namespace {

constexpr int SIZE = 128;
constexpr int GREY = 128;

using TarrowTest::readLight;

class DrawEntitiesGLTest : public TarrowTest::EffectGLTest {
protected:
    void SetUp() override {
        EffectGLTest::SetUp();
        colorTarget = Texture::createEmpty("DrawEntitiesGLTest::colorTarget", SIZE, SIZE, ImageFormat::RGBA8(),
                                           Texture::DIM_2D, Texture::Settings::buffer());
        depthTarget = Texture::createEmpty("DrawEntitiesGLTest::depthTarget", SIZE, SIZE, ImageFormat::DEPTH32F(),
                                           Texture::DIM_2D, Texture::Settings::buffer());
        framebuffer = Framebuffer::create(colorTarget);
        framebuffer->set(GL_DEPTH_ATTACHMENT, depthTarget);
        projection.setFieldOfView(1.0f, FOVDirection::VERTICAL);
        projection.setNearPlaneZ(-0.05f);
        projection.setFarPlaneZ(-5000.0f);
    }

    /** Looks from eye at target over a grey background, draws, and reads the frame back. */
    void draw(const Vector3& eye, const Vector3& target, const std::function<void()>& drawing) {
        viewer = CoordinateFrame(eye);
        viewer.lookAt(target, std::fabs(target.x - eye.x) + std::fabs(target.z - eye.z) < 1e-4f
                                  ? Vector3(0, 0, -1)
                                  : Vector3::unitY());
        device->pushState(framebuffer);
        device->setProjectionAndCameraMatrix(projection, viewer);
        device->setColorClearValue(Color4(GREY / 255.0f, GREY / 255.0f, GREY / 255.0f, 1.0f));
        device->clear();
        const CoordinateFrame objectToWorld = device->objectToWorldMatrix();
        const GLenum cull = device->cullFace();
        drawing();
        EXPECT_EQ(device->objectToWorldMatrix().translation, objectToWorld.translation) << "state left as found";
        EXPECT_EQ(device->cullFace(), cull);
        EXPECT_TRUE(device->depthWrite());
        device->popState();
        frame = colorTarget->toImage(ImageFormat::RGBA8());
    }

    /** Where a world point lands in the frame just drawn. */
    Vector2int32 pixelOf(const Vector3& point) {
        device->pushState(framebuffer);
        device->setProjectionAndCameraMatrix(projection, viewer);
        const Vector4 p = device->project(point);
        device->popState();
        return Vector2int32(int(std::floor(p.x)), int(std::floor(p.y)));
    }

    Color4uint8 at(const Vector2int32& pixel) const {
        Color4uint8 c;
        frame->get(pixel, c);
        return c;
    }
    Color4uint8 at(const Vector3& point) { return at(pixelOf(point)); }

    static bool isBackground(const Color4uint8& c) {
        return std::abs(c.r - GREY) <= 1 && std::abs(c.g - GREY) <= 1 && std::abs(c.b - GREY) <= 1;
    }

    /** Whether any pixel within `radius` of the point's pixel is not background. */
    bool anythingNear(const Vector3& point, int radius = 2) {
        const Vector2int32 centre = pixelOf(point);
        for (int y = -radius; y <= radius; ++y) {
            for (int x = -radius; x <= radius; ++x) {
                const Vector2int32 p(centre.x + x, centre.y + y);
                if (p.x >= 0 && p.y >= 0 && p.x < SIZE && p.y < SIZE && !isBackground(at(p))) {
                    return true;
                }
            }
        }
        return false;
    }

    bool everythingBackground() const {
        for (int y = 0; y < SIZE; ++y) {
            for (int x = 0; x < SIZE; ++x) {
                if (!isBackground(at(Vector2int32(x, y)))) {
                    return false;
                }
            }
        }
        return true;
    }

    std::shared_ptr<Texture> colorTarget;
    std::shared_ptr<Texture> depthTarget;
    std::shared_ptr<Framebuffer> framebuffer;
    Projection projection;
    CoordinateFrame viewer;
    std::shared_ptr<Image> frame;
};

TEST_F(DrawEntitiesGLTest, aCameraIsADarkBodyBehindItsLensSizedByItsScale) {
    const auto camera = Camera::create("seen");
    // Seen from its right, a little above: its lens looks down -z, towards the left of the image.
    const Vector3 eye(3, 0.5f, 0.2f);
    draw(eye, Vector3(0, 0, 0.1f), [&] { Draw::camera(camera, device.get()); });
    saveFrame(*frame, "DrawCamera");
    // Scale 1: the body spans z = -0.06 to 0.34, the lens frustum reaches 0.4 tan(45 degrees) ahead.
    const Color4uint8 body = at(Vector3(0.1f, 0, 0.14f));
    EXPECT_LT(body.r + body.g + body.b, 60) << "the body";
    EXPECT_FALSE(isBackground(at(Vector3(0, 0, -0.2f)))) << "the lens";
    EXPECT_TRUE(isBackground(at(Vector3(0, 0, 0.55f)))) << "behind the body";
    EXPECT_TRUE(isBackground(at(Vector3(0, 0, -0.7f)))) << "beyond the lens";

    camera->setVisualizationScale(2.0f);
    draw(eye, Vector3(0, 0, 0.1f), [&] { Draw::camera(camera, device.get()); });
    const Color4uint8 longer = at(Vector3(0.2f, 0, 0.55f));
    EXPECT_LT(longer.r + longer.g + longer.b, 60) << "twice as long";

    // Seen from above, the body sits on the lens axis: 0.4 wide at scale 2.
    draw(Vector3(0, 3, 0.3f), Vector3(0, 0, 0.3f), [&] { Draw::camera(camera, device.get()); });
    saveFrame(*frame, "DrawCameraAbove");
    for (const float x : {-0.16f, 0.16f}) {
        const Color4uint8 inside = at(Vector3(x, 0.2f, 0.3f));
        EXPECT_LT(inside.r + inside.g + inside.b, 60) << "body at x = " << x;
    }
    for (const float x : {-0.25f, 0.25f}) {
        EXPECT_TRUE(isBackground(at(Vector3(x, 0.2f, 0.3f)))) << "beside the body at x = " << x;
    }

    // The figure goes where the camera is.
    camera->setPosition(Vector3(1, 0, 0));
    draw(Vector3(0, 3, 0.3f), Vector3(0, 0, 0.3f), [&] { Draw::camera(camera, device.get()); });
    const Color4uint8 moved = at(Vector3(1, 0.2f, 0.3f));
    EXPECT_LT(moved.r + moved.g + moved.b, 60) << "the body, moved";
    EXPECT_TRUE(isBackground(at(Vector3(0, 0.2f, 0.3f)))) << "where it stood";
}

TEST_F(DrawEntitiesGLTest, omniLightsAreBulbsAndDistantLightsAreSuns) {
    const auto omni = readLight("Light { type = \"OMNI\"; extent = Vector2(0.4, 0.3); bulbPower = Color3(1, 0.5, 0); "
                                "frame = Point3(0, 0, -3); castsShadows = false }");
    draw(Vector3(0, 0, 0), Vector3(0, 0, -1), [&] { Draw::light(omni, device.get(), 1000.0f); });
    const Color4uint8 bulb = at(Vector3(0, 0, -3));
    EXPECT_GE(bulb.r, 250);
    EXPECT_NEAR(bulb.g, 128, 2);
    EXPECT_LE(bulb.b, 2);
    // Radius 0.25: a point 0.2 off the centre is inside, 0.3 off is not.
    EXPECT_FALSE(isBackground(at(Vector3(0.2f, 0, -3))));
    EXPECT_TRUE(isBackground(at(Vector3(0.3f, 0, -3))));

    // Once the vertex buffers are reset (a device shut down, another made), the cached sphere is rebuilt.
    VertexBuffer::cleanupAll();
    draw(Vector3(0, 0, 0), Vector3(0, 0, -1), [&] { Draw::light(omni, device.get(), 1000.0f); });
    EXPECT_GE(at(Vector3(0, 0, -3)).r, 250);
    EXPECT_TRUE(isBackground(at(Vector3(0.3f, 0, -3))));

    for (const char* type : {"DIRECTIONAL", "AREA"}) {
        SCOPED_TRACE(type);
        // Shines from +x; power scaled so its largest channel, green here, is 1.
        const auto sun = readLight(String("Light { type = \"") + type +
                                   "\"; extent = Vector2(0.06, 0.08); bulbPower = Color3(2, 4, 1); "
                                   "frame = CFrame::fromXYZYPRDegrees(0, 0, 0, 90); castsShadows = false }");
        const Vector3 towards = sun->frame().rotation.column(2);
        EXPECT_NEAR(towards.x, 1.0f, 1e-5f);
        draw(Vector3(0, 0, 0), towards, [&] { Draw::light(sun, device.get(), 1000.0f); });
        // Radius 0.05 x 1000 = 50 at 1000 units.
        const Color4uint8 disc = at(towards * 1000.0f + Vector3(0, 40, 0));
        EXPECT_NEAR(disc.r, 128, 2);
        EXPECT_GE(disc.g, 250);
        EXPECT_NEAR(disc.b, 64, 2);
        EXPECT_TRUE(isBackground(at(towards * 1000.0f + Vector3(0, 60, 0))));
        if (std::string(type) == "DIRECTIONAL") {
            saveFrame(*frame, "DrawDirectionalLight");
        }
    }
}

TEST_F(DrawEntitiesGLTest, spotGlyphsFromInFrontAndBehind) {
    struct Case {
        bool square;
        bool fromBehind;
        bool bulbColored;
    };
    // A round glyph is dark grey from behind; a square one shows the bulb colour from both sides.
    const Case cases[] = {{false, false, true}, {false, true, false}, {true, false, true}, {true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << (c.square ? "square" : "round") << (c.fromBehind ? " behind" : " front"));
        // At z = -3, shining along +z towards the origin; power of mean 1 after scaling: (1.5, 1, 0.5).
        const auto spot = readLight(String("Light { type = \"SPOT\"; spotHalfAngleDegrees = 30; extent = Vector2(0.6, 0.8); "
                                           "bulbPower = Color3(3, 2, 1); castsShadows = false; spotSquare = ") +
                                    (c.square ? "true" : "false") + "; frame = CFrame::fromXYZYPRDegrees(0, 0, -3, 180) }");
        const Vector3 eye = c.fromBehind ? Vector3(0, 0, -6) : Vector3(0, 0, 0);
        draw(eye, Vector3(0, 0, -3), [&] { Draw::light(spot, device.get(), 1000.0f); });
        if (c.square && c.fromBehind) {
            saveFrame(*frame, "DrawSpotSquareBehind");
        } else if (!c.square && !c.fromBehind) {
            saveFrame(*frame, "DrawSpotFront");
        }
        // Half the diagonal is 0.5: the glyph covers a point 0.3 off the axis.
        const Color4uint8 glyph = at(Vector3(0.1f, 0.25f, -3));
        if (c.bulbColored) {
            EXPECT_GE(glyph.r, 250);
            EXPECT_GE(glyph.g, 250);
            EXPECT_NEAR(glyph.b, 128, 3);
        } else {
            EXPECT_NEAR(glyph.r, 38, 2);
            EXPECT_NEAR(glyph.g, 38, 2);
        }
        EXPECT_TRUE(isBackground(at(Vector3(0.8f, 0, -3))));
    }

    // A texture left bound by earlier drawing does not darken the glyph.
    const auto spot = readLight("Light { type = \"SPOT\"; extent = Vector2(0.6, 0.8); bulbPower = Color3(3, 2, 1); "
                                "castsShadows = false; frame = CFrame::fromXYZYPRDegrees(0, 0, -3, 180) }");
    draw(Vector3(0, 0, 0), Vector3(0, 0, -3), [&] {
        device->setTexture(0, Texture::zero());
        Draw::light(spot, device.get(), 1000.0f);
    });
    EXPECT_GE(at(Vector3(0.1f, 0.25f, -3)).r, 250);

    // Seen from close by, the round glyph's rim runs straight from corner to corner of its 32 sides:
    // halfway between two corners it reaches 0.5 cos(5.625 degrees) = 0.4976 from the centre.
    const auto rimPoint = [&](float radius) {
        const float angle = 3.1415927f / 32.0f;
        return spot->frame().pointToWorldSpace(Vector3(radius * std::cos(angle), radius * std::sin(angle), 0));
    };
    const Vector3 rim = rimPoint(0.4952f);
    draw(rim + Vector3(0, 0, 0.12f), rim, [&] { Draw::light(spot, device.get(), 1000.0f); });
    saveFrame(*frame, "DrawSpotRim");
    EXPECT_GE(at(rim).r, 250) << "inside the side";
    EXPECT_TRUE(isBackground(at(rimPoint(0.503f)))) << "outside the side";

    // A spot that gives no light shows a black glyph.
    const auto dark = readLight("Light { type = \"SPOT\"; extent = Vector2(0.6, 0.8); bulbPower = Color3(0, 0, 0); "
                                "castsShadows = false; frame = CFrame::fromXYZYPRDegrees(0, 0, -3, 180) }");
    draw(Vector3(0, 0, 0), Vector3(0, 0, -3), [&] { Draw::light(dark, device.get(), 1000.0f); });
    const Color4uint8 black = at(Vector3(0.1f, 0.25f, -3));
    EXPECT_EQ(black.r + black.g + black.b, 0);
}

TEST_F(DrawEntitiesGLTest, aSpotConeFadesAlongItsAxis) {
    // Shining along -x from the origin, seen from the side (+z); 60 degrees wide, reach 1.5 (clamped).
    const auto spot = readLight("Light { type = \"SPOT\"; spotHalfAngleDegrees = 30; extent = Vector2(0.3, 0.4); "
                                "bulbPower = Color3(0, 30, 0); castsShadows = false; "
                                "frame = CFrame::fromXYZYPRDegrees(0, 0, 0, 90) }");
    draw(Vector3(-0.75f, 0, 4), Vector3(-0.75f, 0, 0), [&] { Draw::lightCone(spot, device.get()); });
    saveFrame(*frame, "DrawSpotCone");
    const Color4uint8 nearTheLight = at(Vector3(-0.2f, 0, 0));
    const Color4uint8 farAlong = at(Vector3(-1.3f, 0, 0));
    EXPECT_GT(nearTheLight.g, farAlong.g + 20) << "fades towards the far end";
    EXPECT_GT(farAlong.g, GREY) << "green over grey";
    EXPECT_LT(nearTheLight.r, GREY) << "blended, not added";
    EXPECT_TRUE(isBackground(at(Vector3(-1.7f, 0, 0)))) << "ends at 1.5";
    EXPECT_TRUE(isBackground(at(Vector3(0.3f, 0, 0)))) << "nothing behind the light";

    // Across the cone its front and back each cover a pixel once: no seams, no gaps, only a smooth
    // fade. The radius grows from 0.05 at the light to tan(30 degrees) x 1.5 = 0.87 at the end.
    for (const float x : {-0.4f, -0.7f, -1.0f}) {
        const float radius = 0.05f + (0.866f - 0.05f) * (-x / 1.5f);
        const int top = pixelOf(Vector3(x, 0.8f * radius, 0)).y;
        const int bottom = pixelOf(Vector3(x, -0.8f * radius, 0)).y;
        const int column = pixelOf(Vector3(x, 0, 0)).x;
        for (int y = std::min(top, bottom); y < std::max(top, bottom); ++y) {
            const int step = at(Vector2int32(column, y + 1)).g - at(Vector2int32(column, y)).g;
            EXPECT_LE(std::abs(step), 3) << "at x = " << x << ", pixel row " << y;
        }
    }
}

TEST_F(DrawEntitiesGLTest, boundsAreTheEffectSphereAndTheShadowFrustum) {
    // Attenuation 1 / d^2 and power 1: the power falls to 30/255 at d = sqrt(255 / 30) = 2.92.
    const auto omni = readLight("Light { type = \"OMNI\"; attenuation = (0, 0, 1); bulbPower = Color3(0, 0, 1); "
                                "frame = Point3(0, 0, -10); castsShadows = false }");
    const float radius = omni->effectSphere(0.11764706f).radius;
    EXPECT_NEAR(radius, std::sqrt(255.0f / 30.0f), 1e-3f);
    draw(Vector3(0, 0, 0), Vector3(0, 0, -1), [&] { Draw::lightBounds(omni, device.get()); });
    saveFrame(*frame, "DrawOmniBounds");
    EXPECT_TRUE(anythingNear(Vector3(radius, 0, -10))) << "the outline";
    EXPECT_TRUE(anythingNear(Vector3(0, radius, -10)));
    // A wire sphere, not a solid one: most of the disc inside the outline stays background.
    const Vector2int32 centre = pixelOf(Vector3(0, 0, -10));
    const int discRadius = pixelOf(Vector3(radius, 0, -10)).x - centre.x;
    int inside = 0;
    int background = 0;
    for (int y = -discRadius; y <= discRadius; ++y) {
        for (int x = -discRadius; x <= discRadius; ++x) {
            if (x * x + y * y < (discRadius - 3) * (discRadius - 3)) {
                ++inside;
                background += isBackground(at(Vector2int32(centre.x + x, centre.y + y))) ? 1 : 0;
            }
        }
    }
    EXPECT_GT(discRadius, 20);
    EXPECT_GT(background, inside / 2);
    EXPECT_LT(background, inside) << "the lines cross the disc";
    EXPECT_TRUE(isBackground(at(Vector3(radius * 1.2f, 0, -10))));

    // A directional light reaches everywhere: nothing is drawn.
    const auto sun = readLight("Light { type = \"DIRECTIONAL\"; castsShadows = false }");
    draw(Vector3(0, 0, 0), Vector3(0, 0, -1), [&] { Draw::lightBounds(sun, device.get()); });
    EXPECT_TRUE(everythingBackground());

    // A spot with a shadow map adds its shadow frustum, tinted by its power, around its axis.
    const auto spot = readLight("Light { type = \"SPOT\"; spotHalfAngleDegrees = 20; bulbPower = Color3(2, 0, 0); "
                                "attenuation = (0, 0, 1); frame = Point3(0, 0, -10) }");
    ASSERT_NE(spot->shadowMap(), nullptr);
    draw(Vector3(0, 12, -12), Vector3(0, 0, -12), [&] { Draw::lightBounds(spot, device.get()); });
    saveFrame(*frame, "DrawSpotBounds");
    // Outside the effect sphere (radius 4.1) and clear of its wire lines.
    const Color4uint8 tinted = at(Vector3(1.5f, 0, -16));
    EXPECT_GT(tinted.r, tinted.g + 30) << "red tint inside the frustum";
    EXPECT_TRUE(isBackground(at(Vector3(0.5f, 0, -7)))) << "nothing behind the spot";
}

TEST_F(DrawEntitiesGLTest, aMarkerDrawsEachOfItsBoxesThroughItsFrameOnlyWhenMarkersAreShown) {
    AnyTableReader reader(Any::fromString(
        "MarkerEntity { frame = Point3(0, 0.5, 0); color = Color3(1, 0, 0); osBoxArray = ["
        " Box(Point3(-1.8, -0.3, -0.3), Point3(-1.2, 0.3, 0.3)), Box(Point3(1.2, -0.3, -0.3), Point3(1.8, 0.3, 0.3)) ]; }"));
    const auto marker = MarkerEntity::create("marker", nullptr, reader);
    marker->onSimulation(0.0, 0.0);
    SceneVisualizationSettings settings;
    settings.showMarkers = true;
    draw(Vector3(0, 0.5f, 6), Vector3(0, 0.5f, 0), [&] { marker->visualize(device.get(), settings); });
    saveFrame(*frame, "DrawMarker");
    for (const float x : {-1.5f, 1.5f}) {
        const Color4uint8 inside = at(Vector3(x, 0.5f, 0.3f));
        EXPECT_GT(inside.r, inside.g + 20) << "a red box at x = " << x;
        EXPECT_TRUE(isBackground(at(Vector3(x, -0.2f, 0.3f)))) << "the frame lifts the boxes by 0.5";
    }

    settings.showMarkers = false;
    draw(Vector3(0, 0.5f, 6), Vector3(0, 0.5f, 0), [&] { marker->visualize(device.get(), settings); });
    EXPECT_TRUE(everythingBackground());
}

} // namespace
} // namespace Tarrow
