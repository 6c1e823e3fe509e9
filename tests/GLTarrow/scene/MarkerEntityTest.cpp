// MarkerEntity: bounds from its boxes under its frame, picking its boxes, and its text form.
#include <GLTarrow/model/ModelHit.h>
#include <GLTarrow/scene/MarkerEntity.h>
#include <GLTarrow/scene/Scene.h>

#include <Tarrow/core/AnyTableReader.h>
#include <Tarrow/core/ParseError.h>

#include <specialFloats.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Tarrow {
namespace {

// Reads a marker with no owning scene from the given keys, then runs one step at time zero. The
// bounds the tests read are those of the last step, so the step is what fills them.
std::shared_ptr<MarkerEntity> readMarker(const std::string& keys) {
    AnyTableReader reader(Any::fromString("MarkerEntity { " + keys + " }"));
    std::shared_ptr<MarkerEntity> marker = MarkerEntity::create("m", nullptr, reader);
    marker->onSimulation(0.0, 0.0);
    return marker;
}

// Compares each axis within 1e-4, because rotated boxes carry rounding from sines and cosines. The
// failing axis is printed with the message.
void expectNear(const Vector3& a, const Vector3& b) {
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(a[axis], b[axis], 1e-4f) << "axis " << axis;
    }
}

TEST(MarkerEntity, boundsFollowTheBoxesThroughTheFrame) {
    // No boxes: a point at the translation, which picking never hits.
    const auto none = readMarker("frame = Point3(1, 2, 3);");
    AABox bounds;
    none->getLastBounds(bounds);
    expectNear(bounds.low(), Vector3(1, 2, 3));
    expectNear(bounds.high(), Vector3(1, 2, 3));
    ModelHit hit;
    float distance = infinity;
    EXPECT_FALSE(none->intersect(Ray(Vector3(1, 2, 10), Vector3(0, 0, -1)), distance, hit));

    // One box under a 45-degree yaw keeps the rotation in its oriented box.
    const auto one = readMarker("frame = CFrame::fromXYZYPRDegrees(0, 0, 0, 45); osBoxArray = [AABox(Point3(-1, -1, -1), "
                                "Point3(1, 1, 1))];");
    Box box;
    one->getLastBounds(box);
    // Worked: a 45-degree yaw about y turns the box's x edge into (cos 45, 0, -sin 45), which is
    // about (0.707, 0, -0.707).
    expectNear(box.edge(0).direction(), Vector3(std::sqrt(0.5f), 0, -std::sqrt(0.5f)));
    one->getLastBounds(bounds);
    // The cube's corner (1, 1, 1) yaws to x = sqrt(2) and z = 0, and the corner (1, 1, -1) reaches
    // z = sqrt(2). So the axis-aligned box tops out at (1.414, 1, 1.414).
    expectNear(bounds.high(), Vector3(std::sqrt(2.0f), 1, std::sqrt(2.0f)));

    // Several boxes: the world box is their rotated union, axis-aligned.
    const auto two = readMarker("frame = CFrame::fromXYZYPRDegrees(0, 0, 0, 90); osBoxArray = ["
                                "AABox(Point3(0, 0, 0), Point3(1, 1, 1)), AABox(Point3(2, 0, 0), Point3(3, 1, 1))];");
    two->getLastBounds(bounds);
    // Worked: a 90-degree yaw maps (x, y, z) to (z, y, -x). The union's x range [0, 3] becomes z
    // in [-3, 0], and its z range [0, 1] becomes x in [0, 1].
    expectNear(bounds.low(), Vector3(0, 0, -3));
    expectNear(bounds.high(), Vector3(1, 1, 0));
    two->getLastBounds(box);
    expectNear(box.edge(0), Vector3(1, 0, 0));
    EXPECT_EQ(two->lastBoxBoundArray().size(), 2);
    Sphere sphere;
    two->getLastBounds(sphere);
    // Worked: the world box is 1 by 1 by 3, so the expected radius is sqrt(1 + 1 + 9) = sqrt(11),
    // about 3.317.
    EXPECT_NEAR(sphere.radius, std::sqrt(1.0f + 1.0f + 9.0f), 1e-4f) << "the diagonal's length";

    // Moving the frame moves the bounds at the next step.
    two->setFrame(CoordinateFrame(Vector3(0, 10, 0)));
    // The step after setFrame recomputes the bounds. An identity rotation at (0, 10, 0) moves the
    // union's low corner there.
    two->onSimulation(1.0, 0.1);
    two->getLastBounds(bounds);
    expectNear(bounds.low(), Vector3(0, 10, 0));
    EXPECT_EQ(two->lastBoxBoundArray().size(), 2) << "the boxes of the last step only";
}

TEST(MarkerEntity, picksTheNearestBoxStrictlyNearerThanTheDistance) {
    const auto marker = readMarker("frame = Point3(0, 0, -5); color = Color3(1, 0, 0); osBoxArray = ["
                                   "AABox(Point3(-1, -1, -1), Point3(1, 1, 1)), AABox(Point3(-2, -2, 0), Point3(2, 2, 0.5))];");
    const Ray ray(Vector3(0, 0, 0), Vector3(0, 0, -1));
    ModelHit hit;
    // A record left over from an earlier pick: every field is rewritten.
    hit.set(nullptr, nullptr, nullptr, Vector3(0, 0, 1), Vector3(1, 2, 3), "part", 4, 5, 0.5f, 0.25f);
    float distance = infinity;
    ASSERT_TRUE(marker->intersect(ray, distance, hit));
    // Worked: with the frame at z = -5, the first box spans z in [-6, -4] and the second spans
    // [-5, -4.5]. A ray down -z from the origin meets them at distances 4 and 4.5, and the nearer
    // one wins.
    EXPECT_NEAR(distance, 4.0f, 1e-5f) << "the first box's face at z = -4 is nearer than the second's at -4.5";
    EXPECT_EQ(hit.entity, marker);
    EXPECT_EQ(hit.model, nullptr);
    EXPECT_TRUE(std::isnan(hit.position.x));
    EXPECT_EQ(hit.meshID, 0);
    EXPECT_EQ(hit.primitiveIndex, 0);

    // The distance argument is an upper limit on input. Only hits strictly nearer than it count,
    // so a face at exactly 4 is refused.
    float same = 4.0f;
    EXPECT_FALSE(marker->intersect(ray, same, hit)) << "a hit at exactly the distance does not count";
    float inside = infinity;
    // A ray that starts inside a box hits it at distance zero.
    ASSERT_TRUE(marker->intersect(Ray(Vector3(0, 0, -5), Vector3(0, 0, -1)), inside, hit));
    EXPECT_EQ(inside, 0.0f);

    float boundsDistance = infinity;
    // The bounds test meets the union's near face, which is the first box's face at z = -4, so it
    // gives the same distance as the boxes.
    ASSERT_TRUE(marker->intersectBounds(ray, boundsDistance, hit));
    EXPECT_NEAR(boundsDistance, 4.0f, 1e-5f);
    EXPECT_TRUE(marker->isMarker());
}

TEST(MarkerEntity, writesItsColorAndBoxesAndRejectsUnknownKeys) {
    const auto marker = readMarker("color = Color3(0, 1, 0); osBoxArray = [AABox(Point3(0, 0, 0), Point3(1, 1, 1))];");
    const Any any = marker->toAny();
    EXPECT_EQ(any.name(), "MarkerEntity");
    EXPECT_EQ(Color3(any["color"]), Color3(0, 1, 0));
    ASSERT_EQ(any["osBoxArray"].size(), 1);
    // The written boxes read back as Box values; the unit box from the origin has its centre at
    // (0.5, 0.5, 0.5).
    expectNear(Box(any["osBoxArray"][0]).center(), Vector3(0.5f, 0.5f, 0.5f));

    const auto plain = readMarker("");
    // With no keys, the marker's color is white and its box list is empty.
    EXPECT_EQ(Color3(plain->toAny()["color"]), Color3(1, 1, 1));
    EXPECT_EQ(plain->toAny()["osBoxArray"].size(), 0);
    // A misspelled key is not ignored: reading throws ParseError.
    EXPECT_THROW(readMarker("colour = Color3(1, 0, 0);"), ParseError);
}

} // namespace
} // namespace Tarrow
