// Cameras: defaults and the text form, copying parameters, eye rays and frusta in world space, and
// the largest circle of confusion for each lens model, kept finite and at least a pixel.
#include <GLTarrow/scene/Camera.h>

#include <Tarrow/core/AnyTableReader.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/core/System.h>
#include <Tarrow/math/scalarMath.h>

#include "TestClock.h"
#include "ThrowingFailureHook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace Tarrow;
using namespace TarrowTest;

namespace {

// Parses the text, wraps it in a table reader and builds a camera named "camera" from it. A
// ParseError from the text or from the reader reaches the caller, and the rejection test depends
// on that.
std::shared_ptr<Camera> readCamera(const std::string& text) {
    AnyTableReader reader(Any::fromString(text));
    return Camera::create("camera", nullptr, reader);
}

// Sorting the keys makes the joined string independent of table order. For example, keys "b" and
// "a" give "a b", and an empty table gives "".
std::string keysOf(const Any& table) {
    std::vector<std::string> keys;
    for (const auto& entry : table.table()) {
        keys.push_back(entry.key);
    }
    std::sort(keys.begin(), keys.end());
    std::string joined;
    for (const std::string& key : keys) {
        joined += (joined.empty() ? "" : " ") + key;
    }
    return joined;
}

// The centre of this viewport is (640, 360). Its width of 1280 and height of 720 set the pixel
// scales in the blur expectations below.
const Rect2D hd = Rect2D::xywh(0, 0, 1280, 720);

} // namespace

TEST(Camera, defaultsAndTextForm) {
    const std::shared_ptr<Camera> camera = Camera::create("camera");
    EXPECT_EQ(camera->name(), "camera");
    EXPECT_TRUE(camera->frame().isIdentity());
    EXPECT_EQ(camera->nearPlaneZ(), -0.15f);
    EXPECT_EQ(camera->farPlaneZ(), -150.0f);
    EXPECT_NEAR(camera->fieldOfViewAngleDegrees(), 90.0f, 1e-4f);
    EXPECT_EQ(camera->fieldOfViewDirection(), int(FOVDirection::HORIZONTAL));
    EXPECT_EQ(camera->visualizationScale(), 1.0f);
    EXPECT_EQ(camera->depthOfFieldSettings(), DepthOfFieldSettings());
    EXPECT_EQ(camera->motionBlurSettings(), MotionBlurSettings());
    EXPECT_EQ(camera->filmSettings(), FilmSettings());
    // Never hit by picking: its axis-aligned bounds are empty.
    AABox bounds;
    camera->getLastBounds(bounds);
    EXPECT_TRUE(bounds.isEmpty());

    const Any any = camera->toAny();
    EXPECT_EQ(any.name(), "Camera");
    // The default camera writes neither a frame nor a track key. Only these five records and
    // values make up its saved form.
    EXPECT_EQ(keysOf(any), "depthOfFieldSettings filmSettings motionBlurSettings projection visualizationScale");
}

TEST(Camera, readsItsKeysAndWritesThemBack) {
    const std::shared_ptr<Camera> camera = readCamera(
        "Camera{ frame = CFrame::fromXYZYPRDegrees(1, 2, 3, 90); projection = Projection{ fovDegrees = 60 }; "
        "depthOfFieldSettings = DepthOfFieldSettings{ model = \"PHYSICAL\"; lensRadius = 0.05 }; "
        "motionBlurSettings = MotionBlurSettings{ enabled = true }; filmSettings = FilmSettings{ gamma = 2.0 }; "
        "visualizationScale = 3 }");
    // Only the field of view was given: the planes keep the camera defaults.
    EXPECT_NEAR(camera->fieldOfViewAngleDegrees(), 60.0f, 1e-4f);
    EXPECT_EQ(camera->nearPlaneZ(), -0.15f);
    EXPECT_EQ(camera->farPlaneZ(), -150.0f);
    EXPECT_EQ(camera->depthOfFieldSettings().model(), DepthOfFieldModel::PHYSICAL);
    EXPECT_EQ(camera->depthOfFieldSettings().lensRadius(), 0.05f);
    EXPECT_TRUE(camera->motionBlurSettings().enabled());
    EXPECT_EQ(camera->filmSettings().gamma(), 2.0f);
    EXPECT_EQ(camera->visualizationScale(), 3.0f);
    EXPECT_EQ(camera->frame().translation, Vector3(1, 2, 3));

    // The written form is read back as a second camera. The frame is compared fuzzily because its
    // rotation passes through text and back. The other fields must come back equal.
    const std::shared_ptr<Camera> again = readCamera(camera->toAny().unparse());
    EXPECT_EQ(again->depthOfFieldSettings(), camera->depthOfFieldSettings());
    EXPECT_EQ(again->motionBlurSettings(), camera->motionBlurSettings());
    EXPECT_EQ(again->filmSettings(), camera->filmSettings());
    EXPECT_EQ(again->projection().fieldOfViewAngle(), camera->projection().fieldOfViewAngle());
    EXPECT_EQ(again->visualizationScale(), 3.0f);
    EXPECT_TRUE(again->frame().fuzzyEq(camera->frame()));
}

TEST(Camera, rejectsUnknownKeysAndBadRecords) {
    // Each text must fail in its own way: an unknown top-level key, an unknown key inside a nested
    // record, a record with the wrong name, and a value of the wrong type.
    const char* texts[] = {
        "Camera{ lens = 3 }",
        "Camera{ depthOfFieldSettings = DepthOfFieldSettings{ radius = 1 } }",
        "Camera{ filmSettings = Film{} }",
        "Camera{ visualizationScale = \"big\" }",
    };
    for (const char* text : texts) {
        EXPECT_THROW(readCamera(text), ParseError) << text;
    }
}

TEST(Camera, copyParametersFromKeepsTheName) {
    // Giving a track point places the source's frame at (4, 5, 6). The near plane comes through
    // the projection record.
    const std::shared_ptr<Camera> source = readCamera(
        "Camera{ track = Point3(4, 5, 6); depthOfFieldSettings = DepthOfFieldSettings{ model = \"ARTIST\" }; "
        "motionBlurSettings = MotionBlurSettings{ numSamples = 7 }; filmSettings = FilmSettings{ sensitivity = 2 }; "
        "projection = Projection{ nearPlaneZ = -0.5 } }");
    const std::shared_ptr<Camera> target = Camera::create("(Debug Camera)");
    // Frame, track, all three settings records and the projection come across. The name does not,
    // and the source keeps its own.
    target->copyParametersFrom(*source);
    EXPECT_EQ(target->name(), "(Debug Camera)");
    EXPECT_EQ(target->frame().translation, Vector3(4, 5, 6));
    EXPECT_EQ(target->track(), source->track());
    EXPECT_EQ(target->depthOfFieldSettings(), source->depthOfFieldSettings());
    EXPECT_EQ(target->motionBlurSettings().numSamples(), 7);
    EXPECT_EQ(target->filmSettings().sensitivity(), 2.0f);
    EXPECT_EQ(target->nearPlaneZ(), -0.5f);
    EXPECT_EQ(source->name(), "camera");
}

TEST(Camera, copyParametersFromCountsAsAChange) {
    TestClock clock;
    // While the scoped clock lives, System::time reads this test clock. Advancing it after both
    // cameras are made puts any change time stamped at creation before `before`, so only a fresh
    // stamp from the copy passes.
    ScopedTestClock scopedClock(clock);
    const std::shared_ptr<Camera> source = Camera::create("camera");
    const std::shared_ptr<Camera> target = Camera::create("(Debug Camera)");
    clock.advance(1.0);
    const double before = System::time();
    target->copyParametersFrom(*source);
    // Not the source's change time, which came along with the copy: the copy itself is the change.
    EXPECT_GT(target->lastChangeTime(), before);
}

TEST(Camera, eyeRayThroughTheCentreLooksDownMinusZ) {
    const std::shared_ptr<Camera> camera = Camera::create("camera");
    // (640, 360) is the middle of `hd`, so with the identity frame the ray points straight down
    // -z.
    const Ray ray = camera->worldRay(640.0f, 360.0f, hd);
    EXPECT_NEAR(ray.direction().x, 0.0f, 1e-5f);
    EXPECT_NEAR(ray.direction().y, 0.0f, 1e-5f);
    EXPECT_NEAR(ray.direction().z, -1.0f, 1e-5f);

    // Moved and turned to look along +x: the centre ray follows the frame.
    camera->setPosition(Vector3(1, 2, 3));
    // Looking from (1, 2, 3) towards (10, 2, 3) is a pure +x direction, so the centre ray has x =
    // 1 and z = 0.
    camera->lookAt(Vector3(10, 2, 3));
    const Ray turned = camera->worldRay(640.0f, 360.0f, hd);
    EXPECT_NEAR(turned.origin().x, 1.0f, 1e-5f);
    EXPECT_NEAR(turned.origin().y, 2.0f, 1e-5f);
    EXPECT_NEAR(turned.direction().x, 1.0f, 1e-5f);
    EXPECT_NEAR(turned.direction().z, 0.0f, 1e-5f);
    // Neither moves the frame into the saved form.
    EXPECT_FALSE(camera->toAny().containsKey("frame"));
}

TEST(Camera, frustumIsInWorldSpace) {
    const std::shared_ptr<Camera> camera = Camera::create("camera");
    // From z = 10 looking down -z, the near plane at -0.15 lands at world z = 9.85 and the far
    // plane at -150 lands at z = -140. So z = 5 and z = -135 lie inside, z = 11 is behind the eye,
    // and z = -145 is past the far plane.
    camera->setPosition(Vector3(0, 0, 10));
    const Frustum frustum = camera->frustum(hd);
    EXPECT_TRUE(frustum.contains(Vector3(0, 0, 5)));
    EXPECT_FALSE(frustum.contains(Vector3(0, 0, 11)));
    EXPECT_FALSE(frustum.contains(Vector3(0, 0, -145)));
    EXPECT_TRUE(frustum.contains(Vector3(0, 0, -135)));
}

TEST(Camera, circleOfConfusionFollowsTheLens) {
    const std::shared_ptr<Camera> camera = Camera::create("camera");
    DepthOfFieldSettings& lens = camera->depthOfFieldSettings();
    lens.setModel(DepthOfFieldModel::PHYSICAL);
    // With the default focus, the radius is zero at z = -10. It is positive nearer than that and
    // negative beyond it.
    EXPECT_EQ(camera->circleOfConfusionRadiusPixels(-10.0f, hd), 0.0f);
    EXPECT_GT(camera->circleOfConfusionRadiusPixels(-5.0f, hd), 0.0f);
    EXPECT_LT(camera->circleOfConfusionRadiusPixels(-20.0f, hd), 0.0f);
    // The image-plane scale at unit depth for a 90-degree horizontal view is half the width.
    EXPECT_NEAR(camera->imagePlanePixelsPerMeter(hd), -640.0f, 1e-2f);

    lens.setModel(DepthOfFieldModel::ARTIST);
    // The artist model scales the near blur fraction by the viewport width for a horizontal field
    // of view: 1280 x 0.015 = 19.2. Switched to vertical, it uses the height instead: 720 x 0.015
    // = 10.8.
    EXPECT_NEAR(camera->circleOfConfusionRadiusPixels(-0.1f, hd), -1280.0f * 0.015f, 1e-3f);
    camera->setFieldOfViewDirection(FOVDirection::VERTICAL);
    EXPECT_NEAR(camera->circleOfConfusionRadiusPixels(-0.1f, hd), -720.0f * 0.015f, 1e-3f);
    // A viewport with no pixels blurs nothing, whichever way the field of view runs.
    EXPECT_EQ(camera->circleOfConfusionRadiusPixels(-0.1f, Rect2D()), 0.0f);
    camera->setFieldOfViewDirection(FOVDirection::HORIZONTAL);
    EXPECT_EQ(camera->circleOfConfusionRadiusPixels(-0.1f, Rect2D()), 0.0f);
}

TEST(Camera, largestCircleOfConfusionForEachModel) {
    const std::shared_ptr<Camera> camera = Camera::create("camera");
    DepthOfFieldSettings& lens = camera->depthOfFieldSettings();
    // The second argument caps the radius as a fraction of the width: 0.02 x 1280 = 25.6. The
    // default settings give 0 before any model is chosen.
    EXPECT_EQ(camera->maxCircleOfConfusionRadiusPixels(hd, 0.02f), 0.0f);

    lens.setModel(DepthOfFieldModel::ARTIST);
    lens.setNearBlurRadiusFraction(0.015f);
    lens.setFarBlurRadiusFraction(0.005f);
    // The larger of the near and far fractions wins: 0.015 x 1280 = 19.2, which stays under the
    // cap of 25.6.
    EXPECT_NEAR(camera->maxCircleOfConfusionRadiusPixels(hd, 0.02f), 19.2f, 1e-4f);
    camera->setFieldOfViewDirection(FOVDirection::VERTICAL);
    EXPECT_NEAR(camera->maxCircleOfConfusionRadiusPixels(hd, 0.02f), 720.0f * 0.015f, 1e-4f);
    camera->setFieldOfViewDirection(FOVDirection::HORIZONTAL);

    lens.setModel(DepthOfFieldModel::PHYSICAL);
    // The radius at the near plane: -((-0.15 + 10) 0.01 / -10 / -0.15) (-640) = 42.03; capped at 25.6.
    EXPECT_NEAR(camera->maxCircleOfConfusionRadiusPixels(hd, 1.0f), 42.026667f, 1e-3f);
    EXPECT_NEAR(camera->maxCircleOfConfusionRadiusPixels(hd, 0.02f), 25.6f, 1e-4f);
    // A lens a thousand times wider only raises the uncapped radius, so the result stays at the
    // cap.
    lens.setLensRadius(10.0f);
    EXPECT_NEAR(camera->maxCircleOfConfusionRadiusPixels(hd, 0.02f), 25.6f, 1e-4f);
}

TEST(Camera, largestCircleOfConfusionStaysFiniteAndAtLeastAPixel) {
    const float infinity = std::numeric_limits<float>::infinity();
    // Each case names one lens or plane setting that could give a zero, negative or infinite
    // radius. The far fraction is zeroed for every case, so only the near side and the lens decide
    // the result.
    const struct {
        const char* what;
        DepthOfFieldModel::Value model;
        float lensRadius;
        float focusPlaneZ;
        float farPlaneZ;
        float nearFraction;
    } cases[] = {
        {"no lens", DepthOfFieldModel::PHYSICAL, 0.0f, -10.0f, -150.0f, 0.015f},
        {"focus in front of the near plane", DepthOfFieldModel::PHYSICAL, 0.01f, -0.1f, -150.0f, 0.015f},
        {"focus at the near plane", DepthOfFieldModel::PHYSICAL, 0.01f, -0.15f, -150.0f, 0.015f},
        {"focus behind the camera", DepthOfFieldModel::PHYSICAL, 0.01f, 5.0f, -150.0f, 0.015f},
        {"focus at the eye", DepthOfFieldModel::PHYSICAL, 0.01f, 0.0f, -150.0f, 0.015f},
        {"infinite far plane", DepthOfFieldModel::PHYSICAL, 0.0f, -10.0f, -infinity, 0.015f},
        {"no artist blur", DepthOfFieldModel::ARTIST, 0.01f, -10.0f, -150.0f, 0.0f},
    };
    for (const auto& c : cases) {
        const std::shared_ptr<Camera> camera = Camera::create("camera");
        DepthOfFieldSettings& lens = camera->depthOfFieldSettings();
        lens.setModel(c.model);
        lens.setLensRadius(c.lensRadius);
        lens.setFocusPlaneZ(c.focusPlaneZ);
        lens.setNearBlurRadiusFraction(c.nearFraction);
        lens.setFarBlurRadiusFraction(0.0f);
        camera->setFarPlaneZ(c.farPlaneZ);
        const float radius = camera->maxCircleOfConfusionRadiusPixels(hd, 0.02f);
        EXPECT_TRUE(std::isfinite(radius)) << c.what;
        // The lower bound of a pixel must hold even for no lens or no artist blur. The upper bound
        // is the cap, 0.02 x 1280.
        EXPECT_GE(radius, 1.0f) << c.what;
        EXPECT_LE(radius, 25.6f) << c.what;
    }
}

TEST(Camera, illegalLensModelFailsTheCheck) {
    const std::shared_ptr<Camera> camera = Camera::create("camera");
    // The model is built from a raw value with no named constant, so the camera has to reject it.
    // This happens at the radius query, not when the model is set.
    camera->depthOfFieldSettings().setModel(DepthOfFieldModel(DepthOfFieldModel::Value(7)));
    // While the hook is in scope, a failed check surfaces as a FailedCheck exception that
    // EXPECT_THROW can catch.
    ThrowingFailureHook hook;
    EXPECT_THROW(camera->maxCircleOfConfusionRadiusPixels(hd, 0.02f), FailedCheck);
}
