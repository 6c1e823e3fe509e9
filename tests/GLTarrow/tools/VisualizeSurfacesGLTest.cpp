// The scene editor's light and camera figures as surfaces: their bounds and flags in each mode, a
// batch drawing each light in its own mode, suns far along their axis, the depth-only pass, and
// camera bodies lit by the environment's lights and first environment map, all read back.
#include "../render/EffectGLTest.h"

#include <GLTarrow/draw/Draw.h>
#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/render/LocalLightingEnvironment.h>
#include <GLTarrow/scene/Camera.h>
#include <GLTarrow/scene/Light.h>
#include <GLTarrow/tools/VisualizeCameraSurface.h>
#include <GLTarrow/tools/VisualizeLightSurface.h>
#include <Tarrow/core/AnyTableReader.h>
#include <Tarrow/math/AABox.h>
#include <Tarrow/math/Color4uint8.h>
#include <Tarrow/math/Vector2int32.h>

#include <specialFloats.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

namespace Tarrow {
namespace {

constexpr int SIZE = 128;
constexpr int GREY = 128;

std::shared_ptr<Light> readLight(const String& text) {
    AnyTableReader reader(Any::fromString(text));
    return Light::create("lamp", nullptr, reader);
}

/** An omni light at (0, 0, -10) reaching sqrt(255 / 30) = 2.92, with a bulb of radius 0.25. */
std::shared_ptr<Light> omniLight() {
    return readLight("Light { type = \"OMNI\"; attenuation = (0, 0, 1); bulbPower = Color3(0, 0, 1); "
                     "extent = Vector2(0.3, 0.4); frame = Point3(0, 0, -10); castsShadows = false }");
}

class VisualizeSurfacesGLTest : public TarrowTest::EffectGLTest {
protected:
    void SetUp() override {
        EffectGLTest::SetUp();
        colorTarget = Texture::createEmpty("VisualizeSurfacesGLTest::colorTarget", SIZE, SIZE, ImageFormat::RGBA8(),
                                           Texture::DIM_2D, Texture::Settings::buffer());
        depthTarget = Texture::createEmpty("VisualizeSurfacesGLTest::depthTarget", SIZE, SIZE,
                                           ImageFormat::DEPTH32F(), Texture::DIM_2D, Texture::Settings::buffer());
        framebuffer = Framebuffer::create(colorTarget);
        framebuffer->set(GL_DEPTH_ATTACHMENT, depthTarget);
        projection.setFieldOfView(1.0f, FOVDirection::VERTICAL);
        projection.setNearPlaneZ(-0.05f);
        projection.setFarPlaneZ(-5000.0f);
    }

    /** Over grey, from eye towards target: the group through its first member's forward operation. */
    void render(const Vector3& eye, const Vector3& target, const Array<std::shared_ptr<Surface>>& group) {
        viewer = CoordinateFrame(eye);
        viewer.lookAt(target);
        device->pushState(framebuffer);
        device->setProjectionAndCameraMatrix(projection, viewer);
        device->setColorClearValue(Color4(GREY / 255.0f, GREY / 255.0f, GREY / 255.0f, 1.0f));
        device->clear();
        device->setObjectToWorldMatrix(callerObject);
        group[0]->renderHomogeneous(device.get(), group, environment);
        leftObject = device->objectToWorldMatrix();
        leftLighting = glIsEnabled(GL_LIGHTING) == GL_TRUE;
        device->popState();
        frame = colorTarget->toImage(ImageFormat::RGBA8());
    }

    /** The depth buffer after the group's depth-only operation, at a world point. */
    float depthOnlyAt(const Array<std::shared_ptr<Surface>>& group, bool transmissive, const Vector3& point) {
        viewer = CoordinateFrame();
        device->pushState(framebuffer);
        device->setProjectionAndCameraMatrix(projection, viewer);
        device->clear();
        device->setColorWrite(false);
        group[0]->renderDepthOnlyHomogeneous(device.get(), group, transmissive, nullptr, 0.0f);
        const Vector4 p = device->project(point);
        device->popState();
        return depthTarget->readTexel(int(p.x), int(p.y), device.get()).r;
    }

    Vector2int32 pixelOf(const Vector3& point) {
        device->pushState(framebuffer);
        device->setProjectionAndCameraMatrix(projection, viewer);
        const Vector4 p = device->project(point);
        device->popState();
        return Vector2int32(int(std::floor(p.x)), int(std::floor(p.y)));
    }

    Color4uint8 at(const Vector3& point) {
        Color4uint8 c;
        frame->get(pixelOf(point), c);
        return c;
    }

    static bool isBackground(const Color4uint8& c) {
        return std::abs(c.r - GREY) <= 1 && std::abs(c.g - GREY) <= 1 && std::abs(c.b - GREY) <= 1;
    }

    bool anythingNear(const Vector3& point, int radius = 2) {
        const Vector2int32 centre = pixelOf(point);
        for (int y = -radius; y <= radius; ++y) {
            for (int x = -radius; x <= radius; ++x) {
                Color4uint8 c;
                frame->get(Vector2int32(centre.x + x, centre.y + y), c);
                if (!isBackground(c)) {
                    return true;
                }
            }
        }
        return false;
    }

    std::shared_ptr<Texture> colorTarget;
    std::shared_ptr<Texture> depthTarget;
    std::shared_ptr<Framebuffer> framebuffer;
    Projection projection;
    CoordinateFrame viewer;
    LocalLightingEnvironment environment;
    std::shared_ptr<Image> frame;
    /** The object frame the caller has set when the group is drawn, and what the draw left behind. */
    CoordinateFrame callerObject;
    CoordinateFrame leftObject;
    bool leftLighting = false;
};

TEST_F(VisualizeSurfacesGLTest, boundsAndFlagsOfEachMode) {
    const auto light = omniLight();
    const auto glyph = VisualizeLightSurface::create(light, false);
    const auto bounds = VisualizeLightSurface::create(light, true);
    EXPECT_EQ(glyph->name(), "lamp");
    AABox box;
    Sphere sphere;
    glyph->getObjectSpaceBoundingBox(box);
    EXPECT_FLOAT_EQ(box.high().x, 0.25f);
    EXPECT_FLOAT_EQ(box.low().z, -0.25f);
    glyph->getObjectSpaceBoundingSphere(sphere, true);
    EXPECT_FLOAT_EQ(sphere.radius, 0.25f);
    bounds->getObjectSpaceBoundingBox(box);
    EXPECT_EQ(box.high().x, infinity);
    bounds->getObjectSpaceBoundingSphere(sphere);
    EXPECT_NEAR(sphere.radius, std::sqrt(255.0f / 30.0f), 1e-3f);
    CoordinateFrame frame;
    glyph->getCoordinateFrame(frame);
    EXPECT_EQ(frame.translation, Vector3(0, 0, -10));
    for (const auto& surface : {glyph, bounds}) {
        EXPECT_FALSE(surface->castsShadows());
        EXPECT_TRUE(surface->hasTransmission());
        EXPECT_TRUE(surface->hasPartialCoverage());
        EXPECT_TRUE(surface->depthWriteHint(1.0f));
        EXPECT_FALSE(surface->canRenderIntoGBuffer());
    }

    // A sun sits at infinity; its glyph is placed where it is drawn and its bounds at the origin.
    const auto sun = readLight("Light { type = \"DIRECTIONAL\"; extent = Vector2(0.06, 0.08); castsShadows = false; "
                               "frame = CFrame::fromXYZYPRDegrees(0, 0, 0, 90) }");
    VisualizeLightSurface::create(sun, false)->getCoordinateFrame(frame);
    EXPECT_NEAR(frame.translation.x, 1000.0f, 1e-2f);
    VisualizeLightSurface::create(sun, false)->getObjectSpaceBoundingSphere(sphere);
    EXPECT_FLOAT_EQ(sphere.radius, 50.0f);
    VisualizeLightSurface::create(sun, true)->getCoordinateFrame(frame, true);
    EXPECT_EQ(frame.translation, Vector3(0, 0, 0));

    // Culling keeps bounds that reach everywhere and drops a glyph out of view.
    CoordinateFrame away;
    away.lookAt(Vector3(0, 0, 1));
    Array<std::shared_ptr<Surface>> kept;
    Surface::cull(away, projection, Rect2D::xywh(0, 0, SIZE, SIZE),
                  {glyph, VisualizeLightSurface::create(sun, true)}, kept);
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(std::static_pointer_cast<VisualizeLightSurface>(kept[0])->showBounds(), true);

    const auto camera = VisualizeCameraSurface::create(Camera::create("eye"));
    EXPECT_EQ(camera->name(), "eye");
    camera->getObjectSpaceBoundingSphere(sphere);
    EXPECT_FLOAT_EQ(sphere.radius, 0.2f);
    EXPECT_TRUE(camera->castsShadows());
    EXPECT_FALSE(camera->hasTransmission());
    EXPECT_FALSE(camera->canRenderIntoGBuffer());
}

// A figure follows its light or camera as it moves: its frame is the entity's frame now, and its
// previous frame the entity's frame of the step before, in either mode of a light.
TEST_F(VisualizeSurfacesGLTest, figuresReportWhereTheirEntityIsAndWhereItWas) {
    const auto light = omniLight();
    const auto camera = Camera::create("eye");
    const CoordinateFrame before(Matrix3::fromAxisAngle(Vector3(0, 1, 0), 0.4f), Vector3(3, -2, 7));
    const CoordinateFrame after(Matrix3::fromAxisAngle(Vector3(1, 0, 0), -0.3f), Vector3(-5, 6, 1));
    for (const std::shared_ptr<Entity>& entity : {std::shared_ptr<Entity>(light), std::shared_ptr<Entity>(camera)}) {
        entity->setFrame(before);
        entity->onSimulation(0.0, 0.1);
        entity->setFrame(after);
    }
    const std::shared_ptr<Surface> figures[] = {VisualizeLightSurface::create(light, false),
                                                VisualizeLightSurface::create(light, true),
                                                VisualizeCameraSurface::create(camera)};
    for (const std::shared_ptr<Surface>& figure : figures) {
        SCOPED_TRACE(figure->name());
        CoordinateFrame now;
        CoordinateFrame then;
        figure->getCoordinateFrame(now, false);
        figure->getCoordinateFrame(then, true);
        EXPECT_EQ(now.translation, after.translation);
        EXPECT_EQ(now.rotation, after.rotation);
        EXPECT_EQ(then.translation, before.translation);
        EXPECT_EQ(then.rotation, before.rotation);
    }
}

TEST_F(VisualizeSurfacesGLTest, aBatchDrawsEachLightInItsOwnMode) {
    const auto light = omniLight();
    const float radius = std::sqrt(255.0f / 30.0f);
    struct Case {
        bool glyph;
        bool bounds;
    };
    const Case cases[] = {{true, false}, {false, true}, {true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "glyph " << c.glyph << ", bounds " << c.bounds);
        Array<std::shared_ptr<Surface>> group;
        if (c.glyph) {
            group.append(VisualizeLightSurface::create(light, false));
        }
        if (c.bounds) {
            group.append(VisualizeLightSurface::create(light, true));
        }
        // Surfaces of another class in the array are passed over, also between two lights.
        group.insert(1, VisualizeCameraSurface::create(Camera::create("elsewhere")));
        render(Vector3(0, 0, 0), Vector3(0, 0, -1), group);
        if (c.glyph && c.bounds) {
            saveFrame(*frame, "VisualizeLightSurface");
        }
        const Color4uint8 bulb = at(Vector3(0.1f, 0.12f, -10));
        EXPECT_EQ(bulb.b >= 250 && bulb.r < 5, c.glyph) << "the bulb";
        EXPECT_EQ(anythingNear(Vector3(radius, 0, -10)), c.bounds) << "the effect sphere";
    }
}

TEST_F(VisualizeSurfacesGLTest, aSunIsDrawnFarAlongItsAxisAndHasNoBounds) {
    const auto sun = readLight("Light { type = \"DIRECTIONAL\"; extent = Vector2(0.06, 0.08); bulbPower = Color3(1, 1, 0); "
                               "castsShadows = false; frame = CFrame::fromXYZYPRDegrees(0, 0, 0, 90) }");
    render(Vector3(0, 0, 0), Vector3(1, 0, 0), {VisualizeLightSurface::create(sun, false)});
    const Color4uint8 disc = at(Vector3(1000, 30, 0));
    EXPECT_GE(disc.r, 250);
    EXPECT_GE(disc.g, 250);
    EXPECT_TRUE(isBackground(at(Vector3(1000, 70, 0))));
    render(Vector3(0, 0, 0), Vector3(1, 0, 0), {VisualizeLightSurface::create(sun, true)});
    EXPECT_TRUE(isBackground(at(Vector3(1000, 30, 0))));
}

TEST_F(VisualizeSurfacesGLTest, depthOnlyDrawsLightsOnlyWithTransmissiveSurfacesAndCamerasAlways) {
    const Array<std::shared_ptr<Surface>> lights = {VisualizeLightSurface::create(omniLight(), false)};
    EXPECT_EQ(depthOnlyAt(lights, false, Vector3(0, 0, -10)), 1.0f);
    EXPECT_LT(depthOnlyAt(lights, true, Vector3(0, 0, -10)), 1.0f);

    const auto camera = Camera::create("eye");
    camera->setPosition(Vector3(0, 0, -5));
    const Array<std::shared_ptr<Surface>> cameras = {VisualizeCameraSurface::create(camera)};
    for (bool transmissive : {false, true}) {
        EXPECT_LT(depthOnlyAt(cameras, transmissive, Vector3(0, 0, -5)), 1.0f);
    }
}

TEST_F(VisualizeSurfacesGLTest, cameraBodiesAreLitByTheLightsAndTheFirstEnvironmentMap) {
    const auto camera = Camera::create("eye");
    camera->setVisualizationScale(5.0f);
    // Seen from behind its body, which spans z = -0.3 to 1.7.
    const Vector3 eye(0, 0, 6);
    const Vector3 back(0, 0, 1.7f);
    const auto brightness = [&]() {
        render(eye, Vector3(0, 0, 0), {VisualizeCameraSurface::create(camera)});
        const Color4uint8 c = at(back + Vector3(0.1f, 0.1f, 0));
        return c.r + c.g + c.b;
    };
    environment = LocalLightingEnvironment();
    const int dark = brightness();
    EXPECT_LT(dark, 15) << "no light, no ambient";

    environment.environmentMapArray.append(ScaledTexture(Texture::whiteCube(), 20.0f));
    const int ambient = brightness();
    saveFrame(*frame, "VisualizeCameraSurface");
    EXPECT_GT(ambient, dark + 60) << "ambient from the environment map";

    // A light straight behind the camera, shining on its back, adds to the ambient term.
    environment.lightArray.append(readLight("Light { type = \"DIRECTIONAL\"; bulbPower = Color3(20, 20, 20); "
                                            "castsShadows = false; frame = CFrame::fromXYZYPRDegrees(0, 0, 0, 0) }"));
    EXPECT_GT(brightness(), ambient + 30);

    // Only the first slot counts: an empty slot after it takes nothing away, and an empty first slot
    // gives no ambient whatever follows it.
    environment = LocalLightingEnvironment();
    environment.environmentMapArray.append(ScaledTexture(Texture::whiteCube(), 20.0f));
    environment.environmentMapArray.append(ScaledTexture(nullptr, 20.0f));
    EXPECT_NEAR(brightness(), ambient, 3);
    std::swap(environment.environmentMapArray[0], environment.environmentMapArray[1]);
    EXPECT_LT(brightness(), 15);

    // Each channel of the ambient term comes from the same channel of the map's mean: a map of a
    // blue-green sky tints the body blue-green, each channel brighter than the one before.
    const uint8_t sky[3] = {15, 70, 150};
    Array<uint8_t> face;
    for (int i = 0; i < 4 * 4 * 3; ++i) {
        face.append(sky[i % 3]);
    }
    const void* bytes = face.data();
    Texture::MipsAndFaces faces;
    faces.append(Array<const void*>({bytes, bytes, bytes, bytes, bytes, bytes}));
    environment = LocalLightingEnvironment();
    environment.environmentMapArray.append(ScaledTexture(
        Texture::fromMemory("sky", faces, ImageFormat::RGB8(), 4, 4, 1, ImageFormat::RGB8(), Texture::DIM_CUBE_MAP,
                            Texture::Settings::cubeMap()),
        40.0f));
    render(eye, Vector3(0, 0, 0), {VisualizeCameraSurface::create(camera)});
    const Color4uint8 tinted = at(back + Vector3(0.1f, 0.1f, 0));
    EXPECT_GT(tinted.g, tinted.r + 30) << "green over red";
    EXPECT_GT(tinted.b, tinted.g + 30) << "blue over green";
    EXPECT_LT(tinted.b, 250) << "not saturated";

    // A map whose mean colour is unknown gives no ambient instead of NaN.
    environment = LocalLightingEnvironment();
    environment.environmentMapArray.append(ScaledTexture(colorTarget, 20.0f));
    EXPECT_LT(brightness(), 15);
}

// The box that holds a camera's figure, in the camera's frame: its body, 2b deep behind the lens and
// b across (b = 0.2 x the visualization scale, the lens set 0.3b into it), and the stretch of its
// view frustum 2b x tan(half the field of view) long in front, as wide and high as the viewport's
// shape makes it there.
TEST_F(VisualizeSurfacesGLTest, aCameraFigureLiesInItsBounds) {
    struct Case {
        const char* what;
        float scale, fieldOfViewDegrees;
        Vector3 low, high;
    };
    // b = 0.4. At 90 degrees the lens reaches 0.8 ahead and is 1.6 x 0.8 across there (a 200 x 100
    // viewport); at 10 degrees it reaches 0.07 ahead, less than the body's front 0.12.
    const Case cases[] = {{"wide lens", 2.0f, 90.0f, Vector3(-0.8f, -0.4f, -0.8f), Vector3(0.8f, 0.4f, 0.68f)},
                          {"narrow lens", 2.0f, 10.0f, Vector3(-0.2f, -0.2f, -0.12f), Vector3(0.2f, 0.2f, 0.68f)},
                          {"small", 0.5f, 90.0f, Vector3(-0.2f, -0.1f, -0.2f), Vector3(0.2f, 0.1f, 0.17f)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto camera = Camera::create("figure");
        camera->setVisualizationScale(c.scale);
        camera->setFieldOfViewAngleDegrees(c.fieldOfViewDegrees);
        camera->setFieldOfViewDirection(int(FOVDirection::HORIZONTAL));
        camera->setFrame(CoordinateFrame::fromXYZYPRDegrees(5.0f, -2.0f, 3.0f, 40.0f, 10.0f));
        const AABox bounds = Draw::cameraBounds(*camera, Rect2D::xywh(30.0f, 20.0f, 200.0f, 100.0f));
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(bounds.low()[axis], c.low[axis], 1e-4f) << "axis " << axis;
            EXPECT_NEAR(bounds.high()[axis], c.high[axis], 1e-4f) << "axis " << axis;
        }
    }
}

// The eye where a scene camera is (the debug camera starts there, and F2 puts it there), or just
// off that place inside the camera's figure: the figure around the eye hides nothing, in the
// forward and in the depth-only pass, while another camera in view still shows.
TEST_F(VisualizeSurfacesGLTest, aCameraFigureAroundTheEyeHidesNothingAndTheOthersStillShow) {
    environment.environmentMapArray.append(ScaledTexture(Texture::whiteCube(), 20.0f));
    const auto here = Camera::create("here");
    here->setVisualizationScale(2.0f);
    here->setFrame(CoordinateFrame::fromXYZYPRDegrees(1.0f, 0.5f, 2.0f, 30.0f));
    const auto other = Camera::create("other");
    const Vector3 otherPlace = here->frame().pointToWorldSpace(Vector3(0.3f, -0.2f, -5.0f));
    other->setPosition(otherPlace);

    struct Case {
        const char* eye;
        Vector3 offset;  // from the camera, in its frame
    };
    const Case cases[] = {{"at the camera", Vector3(0.0f, 0.0f, 0.0f)},
                          {"in its body", Vector3(0.05f, -0.03f, 0.4f)},
                          {"in its lens", Vector3(0.0f, 0.02f, -0.3f)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eye);
        const Vector3 eye = here->frame().pointToWorldSpace(c.offset);
        render(eye, eye + here->frame().lookVector(), {VisualizeCameraSurface::create(here), VisualizeCameraSurface::create(other)});
        saveFrame(*frame, std::string("VisualizeCameraSurface-eye ") + c.eye);
        // Nothing but the other camera's figure, some 20 pixels across, differs from the background.
        const Vector2int32 otherPixel = pixelOf(otherPlace);
        int covered = 0;
        for (int y = 0; y < SIZE; ++y) {
            for (int x = 0; x < SIZE; ++x) {
                Color4uint8 p;
                frame->get(Vector2int32(x, y), p);
                const bool nearOther = std::hypot(float(x - otherPixel.x), float(y - otherPixel.y)) < 30.0f;
                covered += isBackground(p) || nearOther ? 0 : 1;
            }
        }
        EXPECT_EQ(covered, 0) << "pixels of the view are covered";
        EXPECT_TRUE(anythingNear(otherPlace)) << "the other camera shows";
    }

    // The depth-only pass sees the eye at the origin.
    here->setFrame(CoordinateFrame());
    EXPECT_EQ(depthOnlyAt({VisualizeCameraSurface::create(here)}, false, Vector3(0.2f, 0.1f, -3.0f)), 1.0f);
    other->setPosition(Vector3(0.0f, 0.0f, -5.0f));
    EXPECT_LT(depthOnlyAt({VisualizeCameraSurface::create(here), VisualizeCameraSurface::create(other)}, false,
                          Vector3(0.0f, 0.0f, -5.0f)),
              1.0f);
}

TEST_F(VisualizeSurfacesGLTest, lightsAndCamerasAreDrawnInWorldSpaceAndLeaveTheCallersStateAsItWas) {
    // Whatever object frame the caller has set, the figures stand where their light or camera is.
    callerObject = CoordinateFrame(Vector3(3, 2, 0));
    render(Vector3(0, 0, 0), Vector3(0, 0, -1), {VisualizeLightSurface::create(omniLight(), false)});
    EXPECT_GE(at(Vector3(0.1f, 0.12f, -10)).b, 250);
    EXPECT_EQ(leftObject, callerObject);

    const auto camera = Camera::create("eye");
    camera->setVisualizationScale(5.0f);
    environment.environmentMapArray.append(ScaledTexture(Texture::whiteCube(), 20.0f));
    render(Vector3(0, 0, 6), Vector3(0, 0, 0), {VisualizeCameraSurface::create(camera)});
    EXPECT_FALSE(isBackground(at(Vector3(0.1f, 0.1f, 1.7f))));
    EXPECT_EQ(leftObject, callerObject);
    EXPECT_FALSE(leftLighting) << "fixed-function lighting is switched off again";
}

} // namespace
} // namespace Tarrow
