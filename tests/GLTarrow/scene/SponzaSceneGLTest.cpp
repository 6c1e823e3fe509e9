// The demo's scene loads by its name and renders one frame headless through the forward pass with
// its lights, shadow map and sky: no NaN anywhere, the sky where rays leave the atrium, and floor
// pixels that rays say the sun reaches brighter than those it cannot reach.
#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/model/ModelHit.h>
#include <GLTarrow/render/Surface.h>
#include <GLTarrow/scene/Camera.h>
#include <GLTarrow/scene/Light.h>
#include <GLTarrow/scene/Scene.h>
#include <GLTarrow/scene/Skybox.h>
#include <GLTarrow/scene/VisibleEntity.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/image/Image.h>
#include <Tarrow/image/Image4.h>

#include "../render/EffectGLTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

namespace Tarrow {
namespace {

class SponzaSceneGLTest : public TarrowTest::EffectGLTest {
protected:
    void SetUp() override {
        EffectGLTest::SetUp();
        // The program runs in its data folder, where the sky's cube-map pattern is found.
        previousDirectory = std::filesystem::current_path();
        std::filesystem::current_path(TARROW_DATA_FILES_DIR);
        Array<String> paths;
        paths.append(TARROW_DATA_FILES_DIR "/scene");
        Scene::setSceneSearchPaths(paths);
        Scene::clearFilenameTable();
    }

    void TearDown() override {
        Scene::setSceneSearchPaths(Array<String>());
        Scene::clearFilenameTable();
        std::filesystem::current_path(previousDirectory);
        EffectGLTest::TearDown();
    }

    std::filesystem::path previousDirectory;
};

float luminance(const Color4& c) {
    return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b;
}

TEST_F(SponzaSceneGLTest, loadsByNameAndRendersAFrameWithSunAndShadowOnTheFloor) {
    const std::shared_ptr<Scene> scene = Scene::create();
    try {
        scene->load("Sponza");
    } catch (const String& message) {
        FAIL() << message;
    } catch (const ParseError& e) {
        FAIL() << e.formatFileInfo() << e.message;
    }
    EXPECT_EQ(scene->name(), "Sponza");
    const std::shared_ptr<VisibleEntity> atrium = scene->typedEntity<VisibleEntity>("atrium");
    ASSERT_NE(atrium, nullptr);
    const std::shared_ptr<Light> sun = scene->typedEntity<Light>("sun");
    ASSERT_NE(sun, nullptr);
    EXPECT_EQ(scene->localLightingEnvironment().lightArray.size(), 4);
    ASSERT_NE(scene->skybox(), nullptr) << "made from the environment map";
    EXPECT_NE(scene->skybox()->keyframeArray()[0].texture, Texture::whiteCube());
    ASSERT_EQ(scene->localLightingEnvironment().environmentMapArray.size(), 1);
    const std::shared_ptr<Camera> camera = scene->defaultCamera();
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->name(), "camera");

    constexpr int width = 320;
    constexpr int height = 180;
    const auto target = Framebuffer::create(
        Texture::createEmpty("Sponza colour", width, height, ImageFormat::RGBA32F(), Texture::DIM_2D,
                             Texture::Settings::buffer()),
        Texture::createEmpty("Sponza depth", width, height, ImageFormat::DEPTH32F(), Texture::DIM_2D,
                             Texture::Settings::buffer()));
    const Rect2D viewport = Rect2D::xywh(0, 0, width, height);

    Array<std::shared_ptr<Surface>> all;
    scene->onPose(all);
    Array<std::shared_ptr<Surface>> visible;
    Surface::cull(camera->frame(), camera->projection(), viewport, all, visible);
    // Farthest first, as the forward pass expects.
    Surface::sortFrontToBack(visible, -camera->frame().lookVector());

    device->pushState(target);
    device->setColorClearValue(Color4(0, 0, 0, 0));
    device->clear();
    device->setProjectionAndCameraMatrix(camera->projection(), camera->frame());
    Surface::render(device.get(), camera->frame(), camera->projection(), visible, all,
                    scene->localLightingEnvironment());
    device->popState();

    const std::shared_ptr<Image4> frame = target->colorTexture(0)->toImage4();
    int nans = 0;
    const auto picture = Image::create(width, height, ImageFormat::RGB8());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const Color4 c = frame->get(x, y);
            nans += (std::isnan(c.r) || std::isnan(c.g) || std::isnan(c.b) || std::isnan(c.a)) ? 1 : 0;
            // A simple tone curve, to look at.
            const auto tone = [](float v) { return std::pow(std::max(v, 0.0f) / (1.0f + v), 1.0f / 2.2f); };
            picture->set(Vector2int32(x, y), Color4(tone(c.r), tone(c.g), tone(c.b), 1.0f));
        }
    }
    saveFrame(*picture, "sponza-scene");
    EXPECT_EQ(nans, 0);

    // Classify a grid of floor pixels by casting rays at the model: the eye ray finds the floor, a ray
    // from there towards the sun says whether the sun reaches it.
    const Vector3 towardsSun = sun->position().xyz().direction();
    float litSum = 0.0f;
    float shadowSum = 0.0f;
    int lit = 0;
    int shadowed = 0;
    int hits = 0;
    int sky = 0;
    int skyBluish = 0;
    for (int gy = 0; gy < 18; ++gy) {
        for (int gx = 0; gx < 32; ++gx) {
            const float px = (float(gx) + 0.5f) * width / 32.0f;
            const float py = (float(gy) + 0.5f) * height / 18.0f;
            ModelHit hit;
            float distance = std::numeric_limits<float>::infinity();
            const Ray eye = camera->worldRay(px, py, viewport);
            if (!atrium->intersect(eye, distance, hit)) {
                // Open to the sky: the sky is drawn there, blue and bright, never the cleared black.
                const Color4 c = frame->get(int(px), int(py));
                ++sky;
                skyBluish += (c.b > c.r && luminance(c) > 0.05f) ? 1 : 0;
                continue;
            }
            ++hits;
            if (hit.normal.y < 0.9f || hit.position.y > 0.3f) {
                continue;
            }
            float toSun = std::numeric_limits<float>::infinity();
            ModelHit blocker;
            const bool blocked = atrium->intersect(Ray(hit.position + hit.normal * 0.02f, towardsSun), toSun, blocker);
            const float l = luminance(frame->get(int(px), int(py)));
            (blocked ? shadowSum : litSum) += l;
            (blocked ? shadowed : lit) += 1;
        }
    }
    ASSERT_GT(sky, 3) << "the sky shows through the roof";
    EXPECT_EQ(skyBluish, sky);
    ASSERT_GT(lit, 3) << "some floor in the sun; " << hits << " hits, " << shadowed << " shadowed";
    ASSERT_GT(shadowed, 3) << "some floor in shadow";
    EXPECT_GT(litSum / lit, 2.0f * (shadowSum / shadowed)) << lit << " lit, " << shadowed << " shadowed floor samples";
}

} // namespace
} // namespace Tarrow
