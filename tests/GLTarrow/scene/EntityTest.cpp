// Entities: initialisation from a table, frames across simulation steps, setting frames and
// splines and what toAny writes back, and the bounds test that picking uses.
#include <GLTarrow/model/ModelHit.h>
#include <GLTarrow/scene/Entity.h>

#include <Tarrow/core/ParseError.h>
#include <Tarrow/core/System.h>

#include "TestClock.h"
#include "sceneTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Tarrow;
using namespace TarrowTest;

namespace {

PhysicsFrameSpline splineOf(std::initializer_list<PhysicsFrame> frames) {
    PhysicsFrameSpline spline;
    float t = 0.0f;
    for (const PhysicsFrame& frame : frames) {
        spline.append(t, frame);
        t += 1.0f;
    }
    return spline;
}

} // namespace

// An empty table gives an identity frame, a changeable entity that is saved, and no track. A frame
// key sets the previous frame as well, so the first step shows no motion.
TEST(Entity, readsTheCommonKeys) {
    const std::shared_ptr<TestEntity> plain = TestEntity::read("a", nullptr, "Entity{}");
    EXPECT_EQ(plain->name(), "a");
    EXPECT_TRUE(plain->frame().isIdentity());
    EXPECT_TRUE(plain->canChange());
    EXPECT_TRUE(plain->shouldBeSaved());
    EXPECT_EQ(plain->track(), nullptr);

    const std::shared_ptr<TestEntity> framed = TestEntity::read(
        "b", nullptr, "Entity{ frame = CFrame::fromXYZYPRDegrees(1, 2, 3); canChange = false; shouldBeSaved = false }");
    EXPECT_EQ(framed->frame().translation, Vector3(1, 2, 3));
    EXPECT_EQ(framed->previousFrame().translation, Vector3(1, 2, 3));
    EXPECT_FALSE(framed->canChange());
    EXPECT_FALSE(framed->shouldBeSaved());

    // A track wins over a frame given beside it.
    const std::shared_ptr<TestEntity> tracked =
        TestEntity::read("c", nullptr, "Entity{ frame = Point3(1, 2, 3); track = Point3(7, 8, 9) }");
    EXPECT_EQ(tracked->frame().translation, Vector3(7, 8, 9));
    EXPECT_EQ(tracked->previousFrame().translation, Vector3(7, 8, 9));

    // A canChange that is not a boolean and a frame given as a string must both be rejected with
    // ParseError, not given a default.
    EXPECT_THROW(TestEntity::read("d", nullptr, "Entity{ canChange = 1 }"), ParseError);
    EXPECT_THROW(TestEntity::read("e", nullptr, "Entity{ frame = \"here\" }"), ParseError);
}

// orbit(2, 4) has radius 2 and period 4. It starts at z = 2, reaches x = 2 a quarter period later
// (time 1), z = -2 at time 2 and x = -2 at time 3.
TEST(Entity, simulationKeepsThePreviousFrameOnlyForAZeroStep) {
    const std::shared_ptr<TestEntity> entity = TestEntity::read("orbiter", nullptr, "Entity{ track = orbit(2, 4) }");
    EXPECT_NEAR(entity->frame().translation.z, 2.0f, 1e-6f);

    // The first argument is the time the track is evaluated at. The second is the step length,
    // which decides whether the current frame is copied to the previous one first.
    entity->onSimulation(1.0, 1.0);
    EXPECT_NEAR(entity->frame().translation.x, 2.0f, 1e-5f);
    EXPECT_NEAR(entity->previousFrame().translation.z, 2.0f, 1e-6f);

    // A step of exactly 0 moves the frame but not the previous frame.
    entity->onSimulation(2.0, 0.0);
    EXPECT_NEAR(entity->frame().translation.z, -2.0f, 1e-5f);
    EXPECT_NEAR(entity->previousFrame().translation.z, 2.0f, 1e-6f);

    // NaN saves the frame as the previous one.
    entity->onSimulation(3.0, std::numeric_limits<double>::quiet_NaN());
    EXPECT_NEAR(entity->previousFrame().translation.z, -2.0f, 1e-5f);
    EXPECT_NEAR(entity->frame().translation.x, -2.0f, 1e-5f);
}

// The scoped test clock feeds lastChangeTime, so the stamps compared below are readings the test
// controls.
TEST(Entity, setFrameStampsOnlyARealChange) {
    TestClock clock;
    ScopedTestClock scopedClock(clock);
    const std::shared_ptr<TestEntity> entity = TestEntity::read("a", nullptr, "Entity{ frame = Point3(1, 2, 3) }");
    const double created = entity->lastChangeTime();
    // Setting an equal frame is no change: the stamp stays and toAny keeps the text form as it was
    // read.
    entity->setFrame(entity->frame());
    EXPECT_EQ(entity->lastChangeTime(), created);
    EXPECT_EQ(entity->toAny()["frame"], Any::fromString("Point3(1, 2, 3)"));

    // A different frame stamps a later time and pushes the old frame, (1, 2, 3), into
    // previousFrame.
    entity->setFrame(CoordinateFrame(Vector3(4, 5, 6)));
    EXPECT_GT(entity->lastChangeTime(), created);
    EXPECT_EQ(entity->previousFrame().translation, Vector3(1, 2, 3));
    EXPECT_EQ(CoordinateFrame(entity->toAny()["frame"]).translation, Vector3(4, 5, 6));

    // Each coordinate and the rotation count on their own.
    const CoordinateFrame moves[] = {CoordinateFrame(Vector3(7, 5, 6)), CoordinateFrame(Vector3(7, 8, 6)),
                                     CoordinateFrame(Vector3(7, 8, 9)),
                                     CoordinateFrame(Matrix3::fromAxisAngle(Vector3(0, 1, 0), 0.5f), Vector3(7, 8, 9))};
    // Each move differs from the one before in one coordinate or in the rotation only, so every
    // iteration must stamp on its own.
    for (int i = 0; i < 4; ++i) {
        const CoordinateFrame& move = moves[i];
        const double before = entity->lastChangeTime();
        entity->setFrame(move);
        EXPECT_GT(entity->lastChangeTime(), before) << "move " << i;
        EXPECT_EQ(entity->frame().rotation, move.rotation);
        EXPECT_EQ(entity->frame().translation, move.translation);
    }
}

TEST(Entity, toAnyWritesChangedSplineTracksInTheirShortestForm) {
    // An entity made in code rather than read from a table is expected to write nothing.
    EXPECT_TRUE(TestEntity::make("code")->toAny().isNil());

    // The table is named Thing, but toAny writes it under the name Entity.
    const std::shared_ptr<TestEntity> entity = TestEntity::read("a", nullptr, "Thing{ track = orbit(1, 2) }");
    // Tracks other than changed splines are written as they were read.
    Any any = entity->toAny();
    EXPECT_EQ(any.name(), "Entity");
    EXPECT_EQ(any["track"], Any::fromString("orbit(1, 2)"));

    // A spline read from the file counts as changed: it is written in the shortest form too.
    EXPECT_EQ(TestEntity::read("b", nullptr, "Thing{ track = Point3(1, 2, 3) }")->toAny()["track"].name(), "Vector3");

    // One key with an identity rotation is expected to shrink to a bare Vector3.
    entity->setFrameSpline(splineOf({PhysicsFrame(Quat(), Vector3(1, 2, 3))}));
    any = entity->toAny();
    EXPECT_EQ(any["track"].name(), "Vector3");
    EXPECT_EQ(Vector3(any["track"]), Vector3(1, 2, 3));

    const CoordinateFrame turned = CoordinateFrame::fromXYZYPRDegrees(1, 2, 3, 90);
    // One key with a rotation cannot be a Vector3, so a full frame form is written. It must
    // round-trip within fuzzyEq.
    entity->setFrameSpline(splineOf({PhysicsFrame(turned)}));
    any = entity->toAny();
    EXPECT_TRUE(CoordinateFrame(any["track"]).fuzzyEq(turned));
    EXPECT_NE(any["track"].name(), "Vector3");

    const std::shared_ptr<Entity::Track> installed = entity->track();
    // A new spline is set into the installed track object rather than replacing it. With two keys
    // (t = 0 and t = 1 from splineOf), the whole spline is written.
    entity->setFrameSpline(splineOf({PhysicsFrame(), PhysicsFrame(turned)}));
    EXPECT_EQ(entity->track(), installed);
    any = entity->toAny();
    EXPECT_EQ(any["track"].name(), "PFrameSpline");
    EXPECT_EQ(PhysicsFrameSpline(any["track"]).size(), 2);
}

// With no bounds set the test misses and leaves distance untouched. With the box [-1, 1]³ the ray
// from z = 10 heading down -z meets the face z = 1 at distance 9.
TEST(Entity, boundsTestNeedsBoundsAndAStrictlyNearerHit) {
    const std::shared_ptr<TestEntity> entity = TestEntity::make("box");
    const Ray ray = Ray(Vector3(0, 0, 10), Vector3(0, 0, -1));
    float distance = 100.0f;
    ModelHit hit;
    EXPECT_FALSE(entity->intersect(ray, distance, hit));
    EXPECT_EQ(distance, 100.0f);

    entity->setBounds(AABox(Vector3(-1, -1, -1), Vector3(1, 1, 1)));
    EXPECT_TRUE(entity->intersect(ray, distance, hit));
    EXPECT_FLOAT_EQ(distance, 9.0f);
    // Exactly as near as the best so far is no hit.
    EXPECT_FALSE(entity->intersectBounds(ray, distance, hit));
    EXPECT_FLOAT_EQ(distance, 9.0f);
}
