// MD2 and MD3 models made by the scene's model factory and shown, animated and picked by visible
// entities.
#include <GLTarrow/model/MD2Model.h>
#include <GLTarrow/model/MD3Model.h>

#include "MD2Fixture.h"
#include "MD3Fixture.h"

#include <GLTarrow/model/ModelHit.h>
#include <GLTarrow/render/Surface.h>
#include <GLTarrow/scene/Scene.h>
#include <GLTarrow/scene/VisibleEntity.h>
#include <Tarrow/core/Any.h>
#include <Tarrow/core/FileSystem.h>

#include <TemporaryDirectory.h>

#include <gtest/gtest.h>

namespace Tarrow {
namespace {

using TarrowTest::MD2Fixture;
using TarrowTest::MD3Fixture;

TEST(KeyFramedModelSceneGLTest, TheFactoryBuildsBothKindsAndVisibleEntitiesAnimateAndPickThem) {
    TarrowTest::TemporaryDirectory folder;
    MD2Fixture md2 = MD2Fixture::square();
    // Forty copies of frame 0, the count the other MD2 test gives standing for its bounds; because
    // the frames are identical, the knight does not move between them.
    md2.frames.assign(40, md2.frames[0]);
    const std::string md2File = folder.write("knight/tris.md2", md2.bytes());
    MD3Fixture::Tag torsoTag;
    torsoTag.name = "tag_torso";
    MD3Fixture lower, upper, head;
    lower.frames.assign(2, MD3Fixture::Frame());
    lower.frames[0].tags = lower.frames[1].tags = {torsoTag};
    lower.surfaces = {MD3Fixture::square("l_legs", 1.0f, 0, 0, 2)};
    upper.frames.assign(1, MD3Fixture::Frame());
    upper.surfaces = {MD3Fixture::square("u_torso", 0.5f, 0, 0, 1)};
    head.frames.assign(1, MD3Fixture::Frame());
    head.surfaces = {MD3Fixture::square("h_head", 0.25f, 0, 0, 1)};
    folder.write("runner/lower.md3", lower.bytes());
    folder.write("runner/upper.md3", upper.bytes());
    folder.write("runner/head.md3", head.bytes());
    std::string config;
    // There is one identical line for each of the NUM_ANIMATIONS animations.
    for (int i = 0; i < MD3Model::NUM_ANIMATIONS; ++i) {
        config += "0 2 2 10\n";
    }
    folder.write("runner/animation.cfg", config);
    // Clearing the cache makes the factory see the files just written under the folder.
    FileSystem::clearCache(folder.path());

    const auto scene = Scene::create();
    // createModel returns the base model type, so the cast checks which kind the factory built,
    // and a null result fails at the next line; the second argument is the name that entities
    // refer to in their model key.
    const auto md2Model = std::dynamic_pointer_cast<MD2Model>(
        scene->createModel(Any::fromString("MD2Model::Specification { filename = \"" + md2File + "\"; }"), "knight"));
    ASSERT_NE(md2Model, nullptr);
    EXPECT_EQ(md2Model->name(), "knight");
    const auto md3Model = std::dynamic_pointer_cast<MD3Model>(scene->createModel(
        Any::fromString("MD3Model::Specification { directory = \"" + folder / "runner" + "\"; }"), "runner"));
    ASSERT_NE(md3Model, nullptr);

    scene->createEntity("VisibleEntity", "k", Any::fromString("VisibleEntity { model = \"knight\"; frame = Point3(0, 0, -5); }"));
    scene->createEntity("VisibleEntity", "r",
                        Any::fromString("VisibleEntity { model = \"runner\"; frame = Point3(3, 0, -5);"
                                        " md3Pose = MD3::PoseSequence { poses = (\"LOWER_RUN\", \"UPPER_ATTACK\");"
                                        " times = (0, 1); }; }"));
    const auto knight = scene->typedEntity<VisibleEntity>("k");
    const auto runner = scene->typedEntity<VisibleEntity>("r");
    ASSERT_TRUE(knight != nullptr && runner != nullptr);
    EXPECT_EQ(knight->modelKind(), VisibleEntity::MD2_MODEL);
    EXPECT_EQ(runner->modelKind(), VisibleEntity::MD3_MODEL);

    // The knight stands; the runner's legs start running at once and its torso attacks from 1 s.
    scene->onSimulation(0.5);
    EXPECT_EQ(knight->md2Pose().animation, MD2Model::STAND);
    EXPECT_EQ(runner->md3Pose().animation[0], MD3Model::LOWER_RUN);
    EXPECT_EQ(runner->md3Pose().animation[1], MD3Model::UPPER_STAND);
    scene->onSimulation(1.0);
    EXPECT_EQ(runner->md3Pose().animation[1], MD3Model::UPPER_ATTACK);

    Array<std::shared_ptr<Surface>> surfaces;
    scene->onPose(surfaces);
    // The knight gives one surface, and the runner gives three: legs, torso and head.
    EXPECT_EQ(surfaces.size(), 1 + 3);

    // Moved since their last step, both still pose with the current frame as the previous one: a
    // key-framed model reports no motion of its own.
    knight->setFrame(CoordinateFrame(Vector3(0, 1, -5)));
    runner->setFrame(CoordinateFrame(Vector3(3, 1, -5)));
    // These preconditions confirm that the move really left the previous frame behind, so the loop
    // below can tell the two frames apart.
    ASSERT_NE(knight->previousFrame().translation, knight->frame().translation);
    ASSERT_NE(runner->previousFrame().translation, runner->frame().translation);
    surfaces.clear();
    scene->onPose(surfaces);
    ASSERT_EQ(surfaces.size(), 1 + 3);
    for (const auto& surface : surfaces) {
        CoordinateFrame current, previous;
        // The second argument picks the frame to read: false gives the current frame and true
        // gives the previous one.
        surface->getCoordinateFrame(current, false);
        surface->getCoordinateFrame(previous, true);
        EXPECT_NEAR(current.translation.y, 1.0f, 1e-5f) << surface->name();
        EXPECT_EQ(previous.translation, current.translation) << surface->name();
    }
    // Putting both entities back at y = 0 makes the pick rays below line up with the runner's legs
    // at z = -5.
    knight->setFrame(CoordinateFrame(Vector3(0, 0, -5)));
    runner->setFrame(CoordinateFrame(Vector3(3, 0, -5)));

    // A ray into the runner's legs picks the runner, through its triangles.
    float distance = 100.0f;
    ModelHit hit;
    // The ray starts at z = 0 and runs along -z, so it meets the legs at the runner's depth of -5,
    // giving a distance of 5; the distance is passed in at 100 and comes back lowered to the hit.
    const auto picked = scene->intersect(Ray(Vector3(3.1f, 0.1f, 0), Vector3(0, 0, -1)), distance, false, {}, hit);
    EXPECT_EQ(picked, runner);
    EXPECT_EQ(hit.meshName, "l_legs");
    EXPECT_NEAR(distance, 5.0f, 1e-4f);
    // The knight is picked by its bounding sphere.
    distance = 100.0f;
    EXPECT_EQ(scene->intersect(Ray(Vector3(0, 0, 0), Vector3(0, 0, -1)), distance, false, {}, hit), knight);
    // A bounding-sphere hit names no mesh, so the mesh name is "N/A".
    EXPECT_EQ(hit.meshName, "N/A");
}

} // namespace
} // namespace Tarrow
