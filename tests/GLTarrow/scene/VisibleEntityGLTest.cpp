// VisibleEntity posing a cube model: invisible entities bound and pick without adding surfaces,
// static ones keep their bounds, pose splines move a part, and the scattering keys combine.
#include <GLTarrow/model/ArticulatedModel.h>
#include <GLTarrow/model/MD2Model.h>
#include <GLTarrow/model/MD3Model.h>
#include <GLTarrow/model/ModelHit.h>
#include <GLTarrow/render/Surface.h>
#include <GLTarrow/scene/Scene.h>
#include <GLTarrow/scene/VisibleEntity.h>

#include <Tarrow/core/AnyTableReader.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/System.h>

#include "../gpu/DeviceOnWindowTest.h"
#include "../model/MD2Fixture.h"
#include "../model/MD3Fixture.h"
#include "TemporaryDirectory.h"
#include "TestClock.h"
#include "sceneCube.h"

#include <gtest/gtest.h>

#include <limits>

namespace Tarrow {
namespace {

// Each test gets a fresh scene whose model table holds "cube". The cube is the OBJ from
// sceneCube.h, written into a temporary directory and loaded with cachable = false.
class VisibleEntityGLTest : public TarrowTest::DeviceOnWindowTest {
protected:
    void SetUp() override {
        DeviceOnWindowTest::SetUp();
        scene = Scene::create();
        const std::string cube = dir.write("cube.obj", TarrowTest::cubeOBJ());
        // The model is registered under the name "cube", which read() refers to through its model
        // key.
        scene->createModel(Any::fromString("ArticulatedModel::Specification { filename = \"" + cube +
                                           "\"; cachable = false; }"),
                           "cube");
    }

    // Wraps the caller's keys in a VisibleEntity table on the cube, so each key string ends with
    // its own semicolon. The entity is created against the scene but not inserted, and tests call
    // scene->insert where scene time must drive it.
    std::shared_ptr<VisibleEntity> read(const std::string& name, const std::string& keys) {
        AnyTableReader reader(Any::fromString("VisibleEntity { model = \"cube\"; " + keys + " }"));
        return VisibleEntity::create(name, scene.get(), reader, scene->modelTable());
    }

    // Compares box corners axis by axis within 1e-4, allowing for float rounding in posed bounds.
    static void expectBox(const AABox& box, const Vector3& low, const Vector3& high) {
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_NEAR(box.low()[axis], low[axis], 1e-4f) << "axis " << axis;
            EXPECT_NEAR(box.high()[axis], high[axis], 1e-4f) << "axis " << axis;
        }
    }

    TarrowTest::TemporaryDirectory dir;
    std::shared_ptr<Scene> scene;
};

TEST_F(VisibleEntityGLTest, anInvisibleEntityAddsNoSurfacesYetBoundsAndPicks) {
    // The other cube is posed first, so the array already holds surfaces that the hidden entity's
    // bounds must ignore.
    const auto other = read("other", "frame = Point3(-10, 0, 0);");
    const auto hidden = read("hidden", "frame = Point3(3, 0, 0); visible = false;");
    Array<std::shared_ptr<Surface>> surfaces;
    other->onPose(surfaces);
    const int before = surfaces.size();
    ASSERT_GT(before, 0);

    hidden->onPose(surfaces);
    EXPECT_EQ(surfaces.size(), before);
    AABox bounds;
    // The cube spans -1 to 1, so placing it at x = 3 gives bounds 2 to 4 on x, even though nothing
    // was drawn.
    hidden->getLastBounds(bounds);
    // Only the surfaces this entity posed count: the other cube at x = -10 is left out.
    expectBox(bounds, Vector3(2, -1, -1), Vector3(4, 1, 1));

    ModelHit hit;
    float distance = std::numeric_limits<float>::infinity();
    // The ray starts at z = 10 and meets the cube's front face at z = 1, a distance of 9.
    ASSERT_TRUE(hidden->intersect(Ray(Vector3(3, 0, 10), Vector3(0, 0, -1)), distance, hit));
    EXPECT_NEAR(distance, 9.0f, 1e-4f);
    EXPECT_EQ(hit.entity, hidden);
    EXPECT_EQ(hit.model, scene->modelTable().get("cube"));
    // The distance passed in is the farthest hit accepted. At 8.5 the face at 9 is out of reach.
    distance = 8.5f;
    EXPECT_FALSE(hidden->intersect(Ray(Vector3(3, 0, 10), Vector3(0, 0, -1)), distance, hit))
        << "only hits nearer than the distance given";

    // Once visible again, the same entity adds surfaces after the ones already present.
    hidden->setVisible(true);
    hidden->onPose(surfaces);
    EXPECT_GT(surfaces.size(), before);
}

TEST_F(VisibleEntityGLTest, aStaticEntityKeepsItsBoundsUntilItMoves) {
    // Coordinates all different, so that comparing one axis with another cannot pass for equal frames.
    const auto entity = read("e", "frame = Point3(1, 2, 3);");
    Array<std::shared_ptr<Surface>> surfaces;
    entity->onPose(surfaces);
    // The second pose has nothing moved, so the bounds time stays at the first computation.
    const double computed = entity->lastBoundsTime();
    entity->onPose(surfaces);
    EXPECT_EQ(entity->lastBoundsTime(), computed) << "static: constant frame, no parts moved";

    // Moving y from 2 to 5 makes the next pose recompute, giving the cube's ±1 around (1, 5, 3).
    entity->setFrame(CoordinateFrame(Vector3(1, 5, 3)));
    entity->onPose(surfaces);
    EXPECT_GT(entity->lastBoundsTime(), computed);
    AABox bounds;
    entity->getLastBounds(bounds);
    expectBox(bounds, Vector3(0, 4, 2), Vector3(2, 6, 4));
}

TEST_F(VisibleEntityGLTest, aPoseSplineMovesItsPartAndTheInsertStepKeepsThePreviousPose) {
    // The root slides from y = 0 at time 0 to y = 10 at time 10.
    const auto entity = read("e", "poseSpline = { root = PhysicsFrameSpline { control = [ Point3(0, 0, 0), "
                                  "Point3(0, 10, 0) ]; time = [0, 10]; }; };");
    // Inserting runs a step of 0, which poses the root but leaves the previous pose empty.
    scene->insert(entity);
    const ArticulatedModel::Pose& pose = entity->articulatedPose();
    ASSERT_TRUE(pose.frameTable.containsKey("root"));
    EXPECT_EQ(entity->articulatedPreviousPose().frameTable.size(), 0) << "a step of 0 leaves the previous pose";

    scene->setTime(5.0);
    // The pose is held by reference, so it reflects the step run by setTime. At time 5 the root is
    // at y = 5, and bounds become 4 to 6.
    EXPECT_NEAR(pose.frameTable.get("root").translation.y, 5.0f, 1e-4f);
    EXPECT_EQ(entity->articulatedPreviousPose().frameTable.size(), 1);
    Array<std::shared_ptr<Surface>> surfaces;
    entity->onPose(surfaces);
    AABox bounds;
    entity->getLastBounds(bounds);
    expectBox(bounds, Vector3(-1, 4, -1), Vector3(1, 6, 1));

    // A step of 0 after real ones moves the part on but keeps the pose of the step before.
    entity->onSimulation(6.0, 1.0);
    entity->onSimulation(7.0, 0.0);
    EXPECT_GT(pose.frameTable.get("root").translation.y, 6.5f);
    EXPECT_NEAR(entity->articulatedPreviousPose().frameTable.get("root").translation.y, 5.0f, 1e-4f);
}

TEST_F(VisibleEntityGLTest, aStepCountsAsAChangeOnlyWhenAPartMoved) {
    const struct {
        const char* name;
        const char* spline;
        bool changes;
    } cases[] = {
        {"still", "root = Point3(0, 2, 0);", false},
        {"sliding", "root = PhysicsFrameSpline { control = [ Point3(0, 0, 0), Point3(0, 10, 0) ]; time = [0, 10]; };",
         true},
        {"turning",
         "root = PhysicsFrameSpline { control = [ CFrame::fromXYZYPRDegrees(0, 0, 0, 0, 0, 0),"
         " CFrame::fromXYZYPRDegrees(0, 0, 0, 90, 0, 0) ]; time = [0, 10]; };",
         true},
        // Held before its first key, then after its last: the same turn, its quaternion negated.
        {"negated",
         "root = PhysicsFrameSpline { control = [ PFrame(Quat(0.1, 0.3, 0.5, 0.8), Point3(0, 0, 0)),"
         " PFrame(Quat(-0.1, -0.3, -0.5, -0.8), Point3(0, 0, 0)) ]; time = [1.5, 1.75];"
         " extrapolationMode = \"CLAMP\"; };",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto entity = read(c.name, std::string("poseSpline = { ") + c.spline + " };");
        // The first step sets the baseline change time, and only the second step is judged.
        entity->onSimulation(1.0, 1.0);
        const double first = entity->lastChangeTime();
        entity->onSimulation(2.0, 1.0);
        if (c.changes) {
            EXPECT_GT(entity->lastChangeTime(), first);
        } else {
            EXPECT_EQ(entity->lastChangeTime(), first);
        }
    }
}

TEST_F(VisibleEntityGLTest, keyFramedModelsChangeWithEveryStepButTheInsertStep) {
    // An MD2 model of two frames, and an MD3 model of legs, torso and head.
    scene->createModel(Any::fromString("MD2Model::Specification { filename = \"" +
                                       dir.write("knight/tris.md2", TarrowTest::MD2Fixture::square().bytes()) +
                                       "\"; }"),
                       "knight");
    // The lower part carries the single tag "tag_torso", and the upper and head parts carry none.
    // Each part has one frame and one square mesh.
    TarrowTest::MD3Fixture parts[3];
    const char* const files[] = {"lower.md3", "upper.md3", "head.md3"};
    const char* const meshes[] = {"l_legs", "u_torso", "h_head"};
    for (int i = 0; i < 3; ++i) {
        parts[i].frames.assign(1, TarrowTest::MD3Fixture::Frame());
        parts[i].surfaces = {TarrowTest::MD3Fixture::square(meshes[i], 1.0f, 0, 0, 1)};
        parts[i].frames[0].tags.resize(i == 0 ? 1 : 0);
        if (i == 0) {
            parts[i].frames[0].tags[0].name = "tag_torso";
        }
        dir.write(std::string("runner/") + files[i], parts[i].bytes());
    }
    std::string config;
    // Every one of the NUM_ANIMATIONS entries gets the same line.
    for (int i = 0; i < MD3Model::NUM_ANIMATIONS; ++i) {
        config += "0 1 1 10\n";
    }
    dir.write("runner/animation.cfg", config);
    // Clears the file-system cache for the temporary directory before the MD3 model is loaded from
    // the files just written.
    FileSystem::clearCache(dir.path());
    scene->createModel(
        Any::fromString("MD3Model::Specification { directory = \"" + dir / "runner" + "\"; }"), "runner");

    TarrowTest::TestClock clock;
    // The test clock is in effect for the rest of the test. Advancing it after creation ensures a
    // change stamped by a later step is strictly greater than created.
    TarrowTest::ScopedTestClock scopedClock(clock);
    for (const char* model : {"knight", "runner"}) {
        SCOPED_TRACE(model);
        const auto entity = VisibleEntity::create(model, scene.get(), scene->modelTable().get(model), CoordinateFrame());
        clock.advance(1.0);
        const double created = entity->lastChangeTime();
        // The insert-like step of 0 places the model without counting as a change.
        entity->onSimulation(0.0, 0.0);
        EXPECT_EQ(entity->lastChangeTime(), created) << "a step of 0 places the entity without moving it";
        // Any real step counts as a change for these key-framed models, even with a still pose.
        entity->onSimulation(0.1, 0.1);
        EXPECT_GT(entity->lastChangeTime(), created);
    }
}

TEST_F(VisibleEntityGLTest, anEntityMadeInCodeCanChangeAndIsSaved) {
    // An entity made in code is not read from a table, yet it is still changeable and saved.
    const auto entity = VisibleEntity::create("made", scene.get(), scene->modelTable().get("cube"),
                                              CoordinateFrame(Vector3(1, 2, 3)));
    EXPECT_TRUE(entity->canChange());
    EXPECT_TRUE(entity->shouldBeSaved());
    EXPECT_EQ(entity->frame().translation, Vector3(1, 2, 3));
}

TEST_F(VisibleEntityGLTest, onlyASkinnedModelPlaysItsAnimationOverThePoseSplines) {
    // The cube carries an animation that lifts its root by 7; it has no bones yet.
    const auto model = std::dynamic_pointer_cast<ArticulatedModel>(scene->modelTable().get("cube"));
    ASSERT_NE(model, nullptr);
    ArticulatedModel::Animation lift;
    lift.duration = 10.0;
    lift.poseSpline = ArticulatedModel::PoseSplineTable(Any::fromString("{ root = Point3(0, 7, 0); }"));
    model->animationTable().set("lift", lift);

    // Rigid: the entity's pose spline drives the part and the animation is ignored.
    const auto rigid = read("rigid", "poseSpline = { root = Point3(0, 2, 0); };");
    scene->insert(rigid);
    scene->setTime(1.0);
    // With no bones, the entity's spline gives y = 2 and the animation's 7 is ignored.
    EXPECT_NEAR(rigid->articulatedPose().frameTable.get("root").translation.y, 2.0f, 1e-5f);

    // Skinned: its bone list names the root, and the animation plays over the entity's spline.
    model->boneArray().append(model->part("root"));
    const auto skinned = read("skinned", "poseSpline = { root = Point3(0, 2, 0); };");
    scene->insert(skinned);
    scene->setTime(2.0);
    EXPECT_NEAR(skinned->articulatedPose().frameTable.get("root").translation.y, 7.0f, 1e-5f);
    // Restores an empty bone list on the shared model.
    model->boneArray().clear();
}

TEST_F(VisibleEntityGLTest, castsShadowsOverridesTheScatteringTable) {
    const struct {
        const char* keys;
        bool castsShadows;
    } cases[] = {
        {"", true},
        {"expressiveLightScatteringProperties = ExpressiveLightScatteringProperties { castsShadows = false; };", false},
        {"expressiveLightScatteringProperties = ExpressiveLightScatteringProperties { castsShadows = true; };"
         " castsShadows = false;",
         false},
        {"castsShadows = true; expressiveLightScatteringProperties = ExpressiveLightScatteringProperties {"
         " castsShadows = false; };",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        const auto entity = read("e", c.keys);
        // The setting reaches both the pose and the previous pose, so both frames agree from
        // creation.
        EXPECT_EQ(entity->articulatedPose().expressiveLightScatteringProperties.castsShadows, c.castsShadows);
        EXPECT_EQ(entity->articulatedPreviousPose().expressiveLightScatteringProperties.castsShadows, c.castsShadows);
    }
}

TEST_F(VisibleEntityGLTest, aMaterialTableReplacesTheMeshMaterials) {
    const auto entity = read("e", "materialTable = { anything = UniversalMaterial::Specification {"
                                  " lambertian = Color3(1, 0, 0); }; };");
    // The key need not name any material the cube uses. The table is carried into both poses as it
    // was read.
    ASSERT_TRUE(entity->articulatedPose().materialTable.containsKey("anything"));
    EXPECT_NE(entity->articulatedPose().materialTable.get("anything"), nullptr);
    EXPECT_TRUE(entity->articulatedPreviousPose().materialTable.containsKey("anything"));
}

} // namespace
} // namespace Tarrow
