// Track programs: each form's frames, the reading orders and scoping rules, and the errors the
// reader gives for programs it cannot use.
#include <GLTarrow/scene/Entity.h>
#include <GLTarrow/scene/Scene.h>

#include <Tarrow/core/ParseError.h>
#include <Tarrow/math/scalarMath.h>

#include "ThrowingFailureHook.h"
#include "sceneTesting.h"

#include <gtest/gtest.h>

#include <string>

using namespace Tarrow;
using namespace TarrowTest;

namespace {

std::shared_ptr<Entity::Track> readTrack(const std::string& program, Scene* scene = nullptr,
                                         Entity* owner = nullptr) {
    return Entity::Track::create(owner, scene, Any::fromString(program));
}

std::string trackError(const std::string& program) {
    try {
        readTrack(program);
    } catch (const ParseError& error) {
        return error.message;
    }
    return "no error";
}

void expectFrame(const CoordinateFrame& actual, const Vector3& translation, float yawDegrees, const std::string& what) {
    EXPECT_NEAR(actual.translation.x, translation.x, 1e-4f) << what;
    EXPECT_NEAR(actual.translation.y, translation.y, 1e-4f) << what;
    EXPECT_NEAR(actual.translation.z, translation.z, 1e-4f) << what;
    float x, y, z, yaw, pitch, roll;
    actual.toXYZYPRDegrees(x, y, z, yaw, pitch, roll);
    EXPECT_NEAR(yaw, yawDegrees, 1e-3f) << what;
}

} // namespace

TEST(EntityTrack, formsComputeTheirFrames) {
    const struct {
        const char* program;
        double time;
        Vector3 translation;
        float yawDegrees;
    } cases[] = {
        {"Point3(1, 2, 3)", 0.0, {1, 2, 3}, 0},
        {"Point3(1, 2, 3)", 50.0, {1, 2, 3}, 0},
        {"CFrame::fromXYZYPRDegrees(1, 2, 3, 45)", 7.0, {1, 2, 3}, 45},
        {"PFrameSpline{ control = (Point3(0, 0, 0), Point3(2, 0, 0)); interpolationMode = \"LINEAR\"; "
         "extrapolationMode = \"LINEAR\" }",
         0.5, {1, 0, 0}, 0},
        // Linear extrapolation past the last key.
        {"PFrameSpline{ control = (Point3(0, 0, 0), Point3(2, 0, 0)); interpolationMode = \"LINEAR\"; "
         "extrapolationMode = \"LINEAR\" }",
         2.0, {4, 0, 0}, 0},
        {"orbit(3, 8)", 0.0, {0, 0, 3}, 0},
        {"orbit(3, 8)", 2.0, {3, 0, 0}, 90},
        {"transform(CFrame::fromXYZYPRDegrees(0, 0, 0, 90), Point3(1, 0, 0))", 0.0, {0, 0, -1}, 90},
        {"combine(CFrame::fromXYZYPRDegrees(9, 9, 9, 30), Point3(1, 2, 3))", 0.0, {1, 2, 3}, 30},
        // Looking from the origin at +x turns the frame's -z toward +x: yaw -90.
        {"lookAt(Point3(0, 0, 0), Point3(5, 0, 0))", 0.0, {0, 0, 0}, -90},
        // Both ends are followed at the time asked: the orbit is at +x after a quarter period and
        // at -x after three quarters.
        {"lookAt(Point3(0, 0, 0), orbit(5, 4))", 1.0, {0, 0, 0}, -90},
        {"lookAt(Point3(0, 0, 0), orbit(5, 4))", 3.0, {0, 0, 0}, 90},
        {"lookAt(orbit(5, 4), Point3(0, 0, 0))", 1.0, {5, 0, 0}, 90},
        {"transform(orbit(2, 8), Point3(1, 0, 0))", 2.0, {2, 0, -1}, 90},
        {"timeShift(orbit(3, 8), 2)", 0.0, {3, 0, 0}, 90},
        {"timeShift(PFrameSpline{ control = (Point3(0, 0, 0), Point3(2, 0, 0)); interpolationMode = \"LINEAR\"; "
         "extrapolationMode = \"LINEAR\" }, -1)",
         0.0, {-2, 0, 0}, 0},
        {"with({ o = orbit(3, 8) }, timeShift(o, 2))", 0.0, {3, 0, 0}, 90},
        {"with({ a = Point3(1, 0, 0) }, with({ a = Point3(2, 0, 0) }, a))", 0.0, {2, 0, 0}, 0},
        {"with({ a = Point3(1, 0, 0) }, with({ b = a }, b))", 0.0, {1, 0, 0}, 0},
    };
    for (const auto& c : cases) {
        expectFrame(readTrack(c.program)->computeFrame(c.time), c.translation, c.yawDegrees, c.program);
    }
}

TEST(EntityTrack, lookAtTakesItsUpVector) {
    const CoordinateFrame defaultUp = readTrack("lookAt(Point3(0, 0, 0), Point3(0, 0, -5))")->computeFrame(0);
    EXPECT_NEAR(defaultUp.upVector().y, 1.0f, 1e-5f);
    const CoordinateFrame givenUp =
        readTrack("lookAt(Point3(0, 0, 0), Point3(0, 0, -5), Vector3(1, 0, 0))")->computeFrame(0);
    EXPECT_NEAR(givenUp.upVector().x, 1.0f, 1e-5f);
    EXPECT_NEAR(givenUp.lookVector().z, -1.0f, 1e-5f);
}

TEST(EntityTrack, aVariableUsedTwiceIsOneTrack) {
    // transform(o, o) composes the orbit with itself: one object, evaluated twice.
    const CoordinateFrame frame = readTrack("with({ o = orbit(1, 4) }, transform(o, o))")->computeFrame(0.0);
    expectFrame(frame, Vector3(0, 0, 2), 0, "orbit composed with itself");
}

TEST(EntityTrack, rejectsProgramsItCannotUse) {
    const std::string unrecognized = ": Unrecognized Entity::Track type";
    const struct {
        const char* program;
        std::string message;
    } cases[] = {
        {"UprightFrame(1, 2, 3)", "Parse error while reading the contents of UprightFrame" + unrecognized},
        {"LookAt(Point3(0, 0, 0), Point3(1, 0, 0))", "Parse error while reading the contents of LookAt" + unrecognized},
        {"TimeShift(orbit(1, 2), 1)", "Parse error while reading the contents of TimeShift" + unrecognized},
        {"spin(1)", "Parse error while reading the contents of spin" + unrecognized},
        {"follow(\"x\")", "Parse error while reading the contents of follow: follow Tracks are unimplemented"},
        {"missing", "Parse error"},
        // Bindings of one "with" never see each other, whichever of the two is read first.
        {"with({ a = Point3(1, 0, 0); b = a }, b)", "Parse error"},
        {"with({ a = b; b = Point3(1, 0, 0) }, a)", "Parse error"},
        {"timeShift(combine(Point3(0, 0, 0), Point3(1, 0, 0)), 1)",
         "Parse error while reading the contents of timeShift: timeShift() requires a PhysicsFrameSpline or orbit"},
        {"timeShift(timeShift(orbit(1, 2), 1), 1)",
         "Parse error while reading the contents of timeShift: timeShift() requires a PhysicsFrameSpline or orbit"},
        {"with({ l = lookAt(Point3(0, 0, 0), Point3(1, 0, 0)) }, timeShift(l, 1))",
         "Parse error while reading the contents of timeShift: timeShift() requires a PhysicsFrameSpline or orbit"},
        {"orbit(2, 0)", "Parse error while reading the contents of orbit: orbit() requires a finite, nonzero period"},
        // Periods so tiny that the angle overflows: the frame would be NaN.
        {"orbit(2, 1e-40)", "Parse error while reading the contents of orbit: orbit() requires a finite, nonzero period"},
        {"orbit(2, -1e-37)", "Parse error while reading the contents of orbit: orbit() requires a finite, nonzero period"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trackError(c.program), c.message) << c.program;
    }
    // A short period is no fault: its frames stay finite for a long run.
    const std::shared_ptr<Entity::Track> fast = readTrack("orbit(2, 1e-3)");
    for (const double time : {0.0, 1.0, 1e6}) {
        const CoordinateFrame frame = fast->computeFrame(time);
        EXPECT_TRUE(frame.translation.isFinite() && frame.rotation[0].isFinite()) << time;
    }
    // Argument errors are the text form's own.
    for (const char* program : {"orbit(2)", "orbit(\"far\", 2)", "combine{ a = 1 }", "transform(Point3(0, 0, 0))"}) {
        EXPECT_NE(trackError(program), "no error") << program;
    }
}

TEST(EntityTrack, theArgumentReadFirstGivesTheError) {
    // Each form reads its arguments in a fixed order, so a program with two faults always names the
    // same one: the child of a transform, the translation of a combine, then a lookAt's up, its
    // target and last its base.
    const std::string follow = "Parse error while reading the contents of follow: follow Tracks are unimplemented";
    const std::string spin = "Parse error while reading the contents of spin: Unrecognized Entity::Track type";
    const struct {
        const char* program;
        std::string message;
    } cases[] = {
        {"transform(spin(1), follow(1))", follow},
        {"transform(follow(1), spin(1))", spin},
        {"combine(spin(1), follow(1))", follow},
        {"combine(follow(1), spin(1))", spin},
        {"lookAt(spin(1), follow(1))", follow},
        {"lookAt(follow(1), spin(1))", spin},
        {"lookAt(follow(1), spin(1), Vector3(0, 1, 0))", spin},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trackError(c.program), c.message) << c.program;
    }
    // A bad up vector is found before either track.
    for (const char* program : {"lookAt(follow(1), spin(1), Vector3(\"up\"))", "lookAt(follow(1), spin(1), 7)"}) {
        const std::string message = trackError(program);
        EXPECT_NE(message, "no error") << program;
        EXPECT_NE(message, follow) << program;
        EXPECT_NE(message, spin) << program;
    }
    // The period is read before the radius: with both wrong, the error is at the second argument.
    try {
        readTrack("orbit(\"far\", \"slow\")");
        ADD_FAILURE() << "read";
    } catch (const ParseError& error) {
        EXPECT_EQ(error.character, 14) << error.message;
    }
}

TEST(EntityTrack, entityFormFollowsAnotherEntityAndRecordsTheDependency) {
    const std::shared_ptr<Scene> scene = Scene::create();
    const std::shared_ptr<TestEntity> leader = TestEntity::make("leader", scene.get(), CoordinateFrame(Vector3(5, 0, 0)));
    scene->insert(leader);
    const std::shared_ptr<TestEntity> follower =
        TestEntity::read("follower", scene.get(), "Entity{ track = transform(entity(\"leader\"), Point3(0, 1, 0)) }");
    const std::shared_ptr<TestEntity> lost =
        TestEntity::read("lost", scene.get(), "Entity{ track = entity(\"nobody\") }");
    scene->insert(follower);
    scene->insert(lost);
    EXPECT_EQ(follower->frame().translation, Vector3(5, 1, 0));
    EXPECT_TRUE(lost->frame().isIdentity());

    leader->setFrame(CoordinateFrame(Vector3(-3, 0, 0)));
    scene->onSimulation(0.1);
    EXPECT_EQ(follower->frame().translation, Vector3(-3, 1, 0));
    EXPECT_TRUE(lost->frame().isIdentity());

    // Without a scene the form is a programming error.
    ThrowingFailureHook hook;
    EXPECT_THROW(readTrack("entity(\"leader\")"), FailedCheck);
}
