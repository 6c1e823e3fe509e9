// The scene: the registry by name with its camera list, dependency-ordered simulation, the clock,
// picking, and the text form of a scene that was never loaded.
#include <GLTarrow/model/ModelHit.h>
#include <GLTarrow/scene/Camera.h>
#include <GLTarrow/scene/Scene.h>

#include <Tarrow/core/System.h>

#include "ScopedCommonLog.h"
#include "TestClock.h"
#include "sceneTesting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace Tarrow;
using namespace TarrowTest;

namespace {

// Joins the entity names with no separator, in the order getEntityNames gives them, so
// single-letter names read as a sequence such as "CAB" and longer ones as "leaderfollower".
std::string order(const Scene& scene) {
    Array<String> names;
    scene.getEntityNames(names);
    std::string joined;
    for (int i = 0; i < names.size(); ++i) {
        joined += names[i];
    }
    return joined;
}

// One addDependency call; the table cases show the dependent simulated after its prerequisite, so
// {"A", "C"} turns ABC into CAB.
struct Dependency {
    const char* dependent;
    const char* prerequisite;
};

// Used as a step size to show that a non-finite step leaves the clock where it was.
const double notANumber = std::numeric_limits<double>::quiet_NaN();

} // namespace

// Each case starts from a fresh scene of A, B and C inserted in that order, so the expected string
// depends only on that case's dependencies.
TEST(Scene, simulatesInDependencyOrder) {
    const struct {
        const char* what;
        std::vector<Dependency> dependencies;
        const char* order;
    } cases[] = {
        {"no dependencies keep insertion order", {}, "ABC"},
        {"A follows C", {{"A", "C"}}, "CAB"},
        {"a chain", {{"A", "B"}, {"B", "C"}}, "CBA"},
        {"a cycle terminates", {{"A", "B"}, {"B", "A"}}, "BAC"},
        {"a three-cycle terminates", {{"A", "B"}, {"B", "C"}, {"C", "A"}}, "CBA"},
        {"an unknown name is ignored", {{"A", "nobody"}}, "ABC"},
        {"a dependency of an unknown name is ignored", {{"nobody", "C"}}, "ABC"},
        {"a name given twice is placed once", {{"A", "C"}, {"A", "C"}, {"B", "C"}}, "CAB"},
    };
    // Worked example, "a chain": A after B and B after C puts C first, then B, then A, giving
    // "CBA".
    for (const auto& c : cases) {
        const std::shared_ptr<Scene> scene = Scene::create();
        for (const char* name : {"A", "B", "C"}) {
            scene->insert(TestEntity::make(name, scene.get()));
        }
        for (const Dependency& d : c.dependencies) {
            scene->addDependency(d.dependent, d.prerequisite);
        }
        // Adding dependencies alone does not reorder; the sort only shows after a simulation step.
        EXPECT_EQ(order(*scene), "ABC") << c.what;
        scene->onSimulation(0.01);
        EXPECT_EQ(order(*scene), c.order) << c.what;
        // Later insertions come last until dependencies change again.
        scene->insert(TestEntity::make("D", scene.get()));
        // No dependency changed since the last sort, so this step leaves the sorted order and D
        // stays last.
        scene->onSimulation(0.01);
        EXPECT_EQ(order(*scene), std::string(c.order) + "D") << c.what;
    }
}

// A three-cycle plus a redundant C-after-B edge: the order must stay CBA over repeated steps, and
// the cycle message must appear only once, not on every step.
TEST(Scene, aCycleIsLoggedOnceAndKeepsItsOrder) {
    // Collects the log output so that its text can be searched through log.contents().
    ScopedCommonLog log;
    const std::shared_ptr<Scene> scene = Scene::create();
    for (const char* name : {"A", "B", "C"}) {
        scene->insert(TestEntity::make(name, scene.get()));
    }
    scene->addDependency("A", "B");
    scene->addDependency("B", "C");
    scene->addDependency("C", "A");
    scene->addDependency("C", "B");
    for (int step = 0; step < 3; ++step) {
        scene->onSimulation(0.01);
        EXPECT_EQ(order(*scene), "CBA");
    }
    const std::string text = log.contents();
    // Searching again from one past the first match finds any second copy of the message; npos
    // means there is none.
    const size_t first = text.find("the cycle is simulated in a fixed order");
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find("the cycle is simulated in a fixed order", first + 1), std::string::npos) << text;
}

TEST(Scene, clearForgetsTheDependencies) {
    // A scene loaded after another may reuse its names: an old "A follows B" must not reorder it.
    const std::shared_ptr<Scene> scene = Scene::create();
    const auto insertABC = [&] {
        for (const char* name : {"A", "B", "C"}) {
            scene->insert(TestEntity::make(name, scene.get()));
        }
    };
    insertABC();
    scene->addDependency("A", "B");
    scene->onSimulation(0.01);
    // ASSERT rather than EXPECT: if the first dependency had no effect, the check after clear
    // would prove nothing.
    ASSERT_EQ(order(*scene), "BAC");

    // The same names are inserted again after clear, so an A-after-B kept by mistake would put B
    // before A.
    scene->clear();
    insertABC();
    // A new dependency that leaves the insertion order as it is, so that the sort runs.
    scene->addDependency("C", "A");
    scene->onSimulation(0.01);
    // Only C-after-A holds now, and ABC already satisfies it, so ABC is the only result if clear
    // dropped the old edge.
    EXPECT_EQ(order(*scene), "ABC");
}

TEST(Scene, followersSeeTheirLeaderAfterItMoves) {
    const std::shared_ptr<Scene> scene = Scene::create();
    // Inserted before its leader: only the dependency sort makes it see this step's frame.
    scene->insert(
        TestEntity::read("follower", scene.get(), "Entity{ track = transform(entity(\"leader\"), Point3(0, 1, 0)) }"));
    // Per the clock test's own comment, orbit(2, 4) has radius 2 and period 4, so after 1 second
    // it sits at (2, 0, 0).
    scene->insert(TestEntity::read("leader", scene.get(), "Entity{ track = orbit(2, 4) }"));
    scene->onSimulation(1.0);
    // The leader comes first after the sort, although it was inserted second.
    EXPECT_EQ(order(*scene), "leaderfollower");
    // x = 2 comes from the leader's quarter-orbit position and y = 1 from the follower's (0, 1, 0)
    // offset, so the follower used the leader's frame from this step.
    EXPECT_NEAR(scene->entity("follower")->frame().translation.x, 2.0f, 1e-5f);
    EXPECT_NEAR(scene->entity("follower")->frame().translation.y, 1.0f, 1e-5f);
}

TEST(Scene, clockAdvancesByFiniteStepsAndSetTimeSettles) {
    const std::shared_ptr<Scene> scene = Scene::create();
    const std::shared_ptr<TestEntity> orbiter = TestEntity::read("o", scene.get(), "Entity{ track = orbit(2, 4) }");
    scene->insert(orbiter);
    scene->onSimulation(0.5);
    EXPECT_EQ(scene->time(), 0.5);
    // A NaN step is ignored: the time stays at 0.5 rather than becoming NaN.
    scene->onSimulation(notANumber);
    EXPECT_EQ(scene->time(), 0.5);

    // A step of 0 keeps the previous frame.
    const CoordinateFrame previous = orbiter->previousFrame();
    scene->onSimulation(0.0);
    EXPECT_EQ(orbiter->previousFrame(), previous);

    // setTime makes the previous frame match the current one, so both report x = 2 below.
    scene->setTime(5.0);
    EXPECT_EQ(scene->time(), 5.0);
    // At t = 5 = period + quarter, the orbit is at (2, 0, 0); the settled previous frame too.
    EXPECT_NEAR(orbiter->frame().translation.x, 2.0f, 1e-5f);
    EXPECT_NEAR(orbiter->previousFrame().translation.x, 2.0f, 1e-5f);
}

TEST(Scene, registryByNameAndCameras) {
    // A test clock stands in for System::time() while the change times are stamped.
    TestClock clock;
    ScopedTestClock scopedClock(clock);
    const std::shared_ptr<Scene> scene = Scene::create();
    EXPECT_EQ(scene->defaultCamera(), nullptr);
    EXPECT_EQ(scene->entity("nobody"), nullptr);

    const std::shared_ptr<Camera> camera = Camera::create("eye");
    // The first camera inserted goes into cameraArray and becomes the default camera.
    scene->insert(camera);
    EXPECT_EQ(scene->cameraArray().size(), 1);
    EXPECT_EQ(scene->defaultCamera(), camera);
    // typedEntity returns the entity only when it is of the requested type; the TestEntity named
    // "twin" gives nullptr below.
    EXPECT_EQ(scene->typedEntity<Camera>("eye"), camera);

    const std::shared_ptr<TestEntity> first = TestEntity::make("twin", scene.get());
    const std::shared_ptr<TestEntity> second = TestEntity::make("twin", scene.get());
    // Two entities share a name: both stay in the entity list, but the name lookup returns the
    // later one.
    scene->insert(first);
    scene->insert(second);
    EXPECT_EQ(scene->entity("twin"), second);
    EXPECT_EQ(scene->typedEntity<Camera>("twin"), nullptr);
    EXPECT_EQ(order(*scene), "eyetwintwin");

    // Removing the entity the name no longer points at keeps the name's entry.
    scene->remove(first);
    EXPECT_EQ(scene->entity("twin"), second);
    EXPECT_EQ(order(*scene), "eyetwin");

    // Removing an entity that was never inserted changes nothing but the change time.
    const double before = scene->lastStructuralChangeTime();
    scene->remove(Camera::create("stranger"));
    EXPECT_EQ(scene->cameraArray().size(), 1);
    EXPECT_GT(scene->lastStructuralChangeTime(), before);

    // With its only camera gone, the scene has no default camera.
    scene->remove(camera);
    EXPECT_EQ(scene->cameraArray().size(), 0);
    EXPECT_EQ(scene->defaultCamera(), nullptr);

    // Clear empties both the entity list and the name lookup.
    scene->clear();
    EXPECT_EQ(scene->entityArray().size(), 0);
    EXPECT_EQ(scene->entity("twin"), nullptr);
}

TEST(Scene, toAnyOfANewOrClearedSceneListsItsEntities) {
    const std::shared_ptr<Scene> scene = Scene::create();
    Any any = scene->toAny();
    // A new scene still writes an "entities" table, just an empty one.
    EXPECT_EQ(any.type(), Any::TABLE);
    EXPECT_EQ(any["entities"].size(), 0);

    scene->insert(TestEntity::read("saved", scene.get(), "Entity{ frame = Point3(1, 2, 3) }"));
    // An entity with shouldBeSaved = false is left out, so only "saved" is written.
    scene->insert(TestEntity::read("skipped", scene.get(), "Entity{ shouldBeSaved = false }"));
    any = scene->toAny();
    EXPECT_EQ(any["entities"].size(), 1);
    EXPECT_EQ(any["entities"]["saved"]["frame"], Any::fromString("Point3(1, 2, 3)"));

    // After clear the written table is empty again.
    scene->clear();
    EXPECT_EQ(scene->toAny()["entities"].size(), 0);
}

TEST(Scene, pickingFindsTheNearestEntityItMayHit) {
    const std::shared_ptr<Scene> scene = Scene::create();
    // Each box is 2 units deep and centred at z, so a ray from the origin along -z reaches it at
    // distance -z - 1: 19 for far, 9 for the ties and 4 for the marker.
    const auto boxAt = [&](const char* name, float z) {
        const std::shared_ptr<TestEntity> entity = TestEntity::make(name, scene.get());
        entity->setBounds(AABox(Vector3(-1, -1, z - 1), Vector3(1, 1, z + 1)));
        scene->insert(entity);
        return entity;
    };
    const std::shared_ptr<TestEntity> far = boxAt("far", -20);
    const std::shared_ptr<TestEntity> tieFirst = boxAt("tieFirst", -10);
    const std::shared_ptr<TestEntity> tieSecond = boxAt("tieSecond", -10);
    const std::shared_ptr<TestEntity> marker = boxAt("marker", -5);
    // Marked entities are skipped unless the markers argument is true.
    marker->m_marker = true;
    const Ray ray(Vector3(0, 0, 0), Vector3(0, 0, -1));

    const struct {
        const char* what;
        bool markers;
        std::vector<std::shared_ptr<Entity>> exclude;
        std::shared_ptr<Entity> expected;
        float distance;
    } cases[] = {
        {"ties go to the earlier entity, markers skipped", false, {}, tieFirst, 9},
        {"markers when asked", true, {}, marker, 4},
        {"excluded entities are skipped", false, {tieFirst}, tieSecond, 9},
        {"the nearest left", true, {marker, tieFirst, tieSecond}, far, 19},
        {"nothing left", false, {far, tieFirst, tieSecond}, nullptr, 1000},
    };
    for (const auto& c : cases) {
        Array<std::shared_ptr<Entity>> exclude;
        for (const auto& e : c.exclude) {
            exclude.append(e);
        }
        // distance goes in as the farthest hit to accept and comes back as the hit distance; with
        // no hit it keeps 1000, as in the last case.
        float distance = 1000.0f;
        ModelHit hit;
        EXPECT_EQ(scene->intersect(ray, distance, c.markers, exclude, hit), c.expected) << c.what;
        EXPECT_FLOAT_EQ(distance, c.distance) << c.what;
        distance = 1000.0f;
        // The bounds-only test must choose the same entity; its distance is reset first but not
        // checked.
        EXPECT_EQ(scene->intersectBounds(ray, distance, c.markers, exclude), c.expected) << c.what;
    }

    // The eye ray goes through the pixel of the viewport grown by the guard band.
    const std::shared_ptr<Camera> camera = Camera::create("eye");
    ModelHit hit;
    // The centre pixel of the 1280 by 720 viewport reaches the nearest unmarked box, while the
    // corner pixel (0, 0) below hits nothing.
    EXPECT_EQ(scene->intersectEyeRay(camera, Vector2(640, 360), Rect2D::xywh(0, 0, 1280, 720),
                                     Vector2int16(16, 16), false, {}, hit),
              tieFirst);
    EXPECT_EQ(scene->intersectEyeRay(camera, Vector2(0, 0), Rect2D::xywh(0, 0, 1280, 720), Vector2int16(16, 16),
                                     false, {}, hit),
              nullptr);
}

TEST(Scene, theEyeRayGoesThroughThePixelOfTheViewportGrownByTheGuardBand) {
    // Off the centre a guard band moves the ray unless both the pixel and the rectangle grow with
    // it; x and y bands differ so that a swap shows, and the viewport's own corner is not used. The
    // field of view is taken across the width or down the height: each makes the other side's band
    // cancel out, so both are tried.
    const struct {
        Vector2 pixel;
        Rect2D viewport;
        Vector2int16 guardBand;
    } cases[] = {
        {Vector2(100, 50), Rect2D::xywh(0, 0, 1280, 720), Vector2int16(16, 40)},
        {Vector2(600, 40), Rect2D::xywh(30, 20, 640, 480), Vector2int16(64, 8)},
        {Vector2(20, 400), Rect2D::xywh(0, 0, 800, 600), Vector2int16(0, 0)},
    };
    // Each case runs once with the field of view taken across the width and once with it taken
    // down the height.
    for (const int direction : {int(FOVDirection::HORIZONTAL), int(FOVDirection::VERTICAL)}) {
        const std::shared_ptr<Camera> camera = Camera::create("eye");
        camera->setFieldOfViewDirection(direction);
        for (const auto& c : cases) {
            const std::string what = (direction == int(FOVDirection::VERTICAL) ? "vertical, " : "horizontal, ") +
                                     std::string("pixel ") + std::to_string(int(c.pixel.x)) + ", " +
                                     std::to_string(int(c.pixel.y));
            // The grown rectangle starts at the origin. For the first case it is 1312 by 800, and
            // the pixel moves to (116, 90).
            const Rect2D grown = Rect2D::xywh(0, 0, c.viewport.width() + 2 * c.guardBand.x,
                                              c.viewport.height() + 2 * c.guardBand.y);
            const Ray expected = camera->worldRay(c.pixel.x + c.guardBand.x, c.pixel.y + c.guardBand.y, grown);
            // A box 4 cm across, 10 m along the expected ray: a ray off by a few pixels misses it.
            const Vector3 centre = expected.origin() + expected.direction().direction() * 10.0f;
            const std::shared_ptr<Scene> scene = Scene::create();
            const std::shared_ptr<TestEntity> target = TestEntity::make("target", scene.get());
            target->setBounds(AABox(centre - Vector3(0.02f, 0.02f, 0.02f), centre + Vector3(0.02f, 0.02f, 0.02f)));
            scene->insert(target);
            ModelHit hit;
            // The second case's viewport starts at (30, 20), yet the expected ray used a rectangle
            // at (0, 0), so a hit also shows that this corner is not added.
            EXPECT_EQ(scene->intersectEyeRay(camera, c.pixel, c.viewport, c.guardBand, false, {}, hit), target) << what;
            // Without the band the same pixel looks elsewhere.
            if (c.guardBand.x != 0) {
                EXPECT_EQ(scene->intersectEyeRay(camera, c.pixel, c.viewport, Vector2int16(0, 0), false, {}, hit),
                          nullptr)
                    << what;
            }
        }
    }
}

TEST(Scene, clearEmptiesTheClockAndStampsTheChangeTimesTogether) {
    TestClock clock;
    ScopedTestClock scopedClock(clock);
    const std::shared_ptr<Scene> scene = Scene::create();
    scene->insert(TestEntity::make("a", scene.get()));
    scene->setTime(5.0);
    scene->setEditing(true);
    const double editingTime = scene->lastEditingTime();
    // The clock moves forward before clear, so clear's stamps come later than the editing time and
    // cannot match it by chance.
    clock.advance(2.0);
    scene->clear();
    // Clear resets the simulation time from 5 back to 0.
    EXPECT_EQ(scene->time(), 0.0);
    EXPECT_GE(scene->lastStructuralChangeTime(), System::time() - 0.1);
    // The visible and light change times equal the structural one exactly, so clear stamps all
    // three from a single reading of the clock.
    EXPECT_EQ(scene->lastVisibleChangeTime(), scene->lastStructuralChangeTime());
    EXPECT_EQ(scene->lastLightChangeTime(), scene->lastStructuralChangeTime());
    EXPECT_TRUE(scene->editing()) << "the editing flag is the editor's, not the scene's contents";
    EXPECT_EQ(scene->lastEditingTime(), editingTime);
}

TEST(Scene, editingIsStampedWhenSwitchedAndOnEveryStepWhileOn) {
    TestClock clock;
    ScopedTestClock scopedClock(clock);
    const std::shared_ptr<Scene> scene = Scene::create();
    // The editing time starts at 0, and steps taken while not editing leave it there.
    EXPECT_EQ(scene->lastEditingTime(), 0.0);
    scene->onSimulation(0.1);
    EXPECT_EQ(scene->lastEditingTime(), 0.0) << "steps while not editing leave it";

    clock.advance(1.0);
    const double switchedOn = System::time();
    scene->setEditing(true);
    EXPECT_TRUE(scene->editing());
    EXPECT_NEAR(scene->lastEditingTime(), switchedOn, 1e-3);

    clock.advance(1.0);
    // Each step taken while editing restamps the time with the current clock, here one second
    // after switching on.
    scene->onSimulation(0.1);
    EXPECT_NEAR(scene->lastEditingTime(), switchedOn + 1.0, 1e-3) << "each step while editing";

    clock.advance(1.0);
    scene->setEditing(false);
    EXPECT_FALSE(scene->editing());
    EXPECT_NEAR(scene->lastEditingTime(), switchedOn + 2.0, 1e-3) << "switching off is stamped too";
    clock.advance(1.0);
    // Once editing is off, steps stop stamping, and the time stays at the switch-off value.
    scene->onSimulation(0.1);
    EXPECT_NEAR(scene->lastEditingTime(), switchedOn + 2.0, 1e-3);
}
