// The scene's debug drawing rendered and read back: each entity draws the bounds the scene
// editor's check boxes ask for, in the bounds colours, and nothing else.
#include <GLTarrow/scene/Camera.h>
#include <GLTarrow/scene/Scene.h>
#include <GLTarrow/scene/SceneVisualizationSettings.h>

#include "../gpu/DeviceOnWindowTest.h"
#include "sceneTesting.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace Tarrow {
namespace {

class SceneGLTest : public TarrowTest::DeviceOnWindowTest {
protected:
    void SetUp() override {
        DeviceOnWindowTest::SetUp();
        camera = Camera::create("eye");
        camera->setPosition(Vector3(0, 0, 6));
        device->setProjectionAndCameraMatrix(camera->projection(), camera->frame());
        scene = Scene::create();
        entity = TarrowTest::TestEntity::make("box", scene.get());
        entity->setBounds(AABox(Vector3(-1, -1, -1), Vector3(1, 1, 1)));
        scene->insert(entity);
    }

    void draw(const SceneVisualizationSettings& settings) {
        device->clear();
        scene->visualize(device.get(), settings);
        capture();
    }

    int lit() const {
        return countInRows(0, windowSize, [](const Color4uint8& c) { return c.r + c.g + c.b > 0; });
    }

    std::shared_ptr<Camera> camera;
    std::shared_ptr<Scene> scene;
    std::shared_ptr<TarrowTest::TestEntity> entity;
};

TEST_F(SceneGLTest, visualizeDrawsTheBoundsThatAreAskedFor) {
    SceneVisualizationSettings settings;
    draw(settings);
    EXPECT_EQ(lit(), 0);

    // Translucent blue-grey faces, back then front, over black: 1 - 0.9^2 of the face colour.
    settings.showEntityBoxBounds = true;
    draw(settings);
    const Color4uint8 centre = pixel(32, 32);
    EXPECT_NEAR(centre.r, 0.1 * 0.19 * 255, 1.5);
    EXPECT_NEAR(centre.g, 0.5 * 0.19 * 255, 1.5);
    EXPECT_NEAR(centre.b, 0.8 * 0.19 * 255, 3);
    // The box spans 2 of the 2 * 6 * tan(45) = 12 units across: about 11 of 64 pixels.
    EXPECT_EQ(pixel(32 + 12, 32), Color4uint8(0, 0, 0, 255));
    EXPECT_NE(pixel(32 + 4, 32), Color4uint8(0, 0, 0, 255));
    // Its edges are white wire lines.
    const int white =
        countInRows(0, windowSize, [](const Color4uint8& c) { return c.r == 255 && c.g == 255 && c.b == 255; });
    EXPECT_GT(white, 20);

    // The sphere is larger than the box.
    settings.showEntityBoxBounds = false;
    settings.showEntitySphereBounds = true;
    draw(settings);
    // The white wire lines lie a pixel or two apart across the middle, so the face colour is looked
    // for among the pixels between them rather than at one pixel that a line may cover.
    int faces = 0;
    for (int y = 26; y < 38; ++y) {
        for (int x = 26; x < 38; ++x) {
            const Color4uint8 c = pixel(x, y);
            faces += (std::abs(c.r - 0.1 * 0.19 * 255) <= 3 && std::abs(c.g - 0.5 * 0.19 * 255) <= 3 &&
                      std::abs(c.b - 0.8 * 0.19 * 255) <= 3) ? 1 : 0;
        }
    }
    EXPECT_GE(faces, 12);
    EXPECT_NE(pixel(32 + 8, 32), Color4uint8(0, 0, 0, 255));
    EXPECT_EQ(pixel(32 + 14, 32), Color4uint8(0, 0, 0, 255));

    // The box of each surface: green-tinted faces and green edges.
    settings.showEntitySphereBounds = false;
    settings.showEntityBoxBoundArray = true;
    draw(settings);
    EXPECT_NEAR(pixel(32, 32).g, 0.8 * 0.19 * 255, 3);
    EXPECT_NEAR(pixel(32, 32).b, 0.5 * 0.19 * 255, 3);
    const int green = countInRows(0, windowSize, [](const Color4uint8& c) { return c.g == 255 && c.r == 0; });
    EXPECT_GT(green, 20);
}

TEST_F(SceneGLTest, theBoxArrayDrawsOnlyTheBoxesOfTheLastPose) {
    // A pose of two surfaces, left and right, then one of the left surface alone: the right box
    // still lies in the array's spare room and must not be drawn.
    const AABox left(Vector3(-4, -1, -1), Vector3(-2, 1, 1));
    const AABox right(Vector3(2, -1, -1), Vector3(4, 1, 1));
    entity->setBoxBoundArray({left, right});
    SceneVisualizationSettings settings;
    settings.showEntityBoxBoundArray = true;
    draw(settings);
    // x = +-3 lies 3 / 6 of the half-width of 32 pixels from the centre.
    for (const int x : {32 - 16, 32 + 16}) {
        EXPECT_NEAR(pixel(x, 32).g, 0.8 * 0.19 * 255, 3) << "every box of the pose, x = " << x;
    }

    entity->setBoxBoundArray({left});
    draw(settings);
    EXPECT_NEAR(pixel(32 - 16, 32).g, 0.8 * 0.19 * 255, 3);
    EXPECT_EQ(pixel(32 + 16, 32), Color4uint8(0, 0, 0, 255));
    int litOnTheRight = 0;
    for (int y = 0; y < windowSize; ++y) {
        for (int x = 32 + 4; x < windowSize; ++x) {
            litOnTheRight += pixel(x, y) != Color4uint8(0, 0, 0, 255) ? 1 : 0;
        }
    }
    EXPECT_EQ(litOnTheRight, 0);
}

} // namespace
} // namespace Tarrow
