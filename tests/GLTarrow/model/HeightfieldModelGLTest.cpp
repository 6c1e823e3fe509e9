// Terrain models made from small elevation images, directly and from a scene file: tiles posed over
// the image, ray picks against the heights, and the tile passes drawn and read back, where the drawn
// depth must agree with the CPU pick through every pixel.
#include <GLTarrow/model/HeightfieldModel.h>

#include "../render/EffectGLTest.h"

#include <GLTarrow/model/ModelHit.h>
#include <GLTarrow/render/GBuffer.h>
#include <GLTarrow/render/LocalLightingEnvironment.h>
#include <GLTarrow/render/UniversalMaterial.h>
#include <GLTarrow/scene/Camera.h>
#include <GLTarrow/scene/Light.h>
#include <GLTarrow/scene/Scene.h>
#include <GLTarrow/gpu/Profiler.h>
#include <Tarrow/core/AnyTableReader.h>
#include <Tarrow/core/FilePath.h>
#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/math/Color4uint8.h>
#include <Tarrow/math/Matrix3.h>
#include <Tarrow/math/Ray.h>
#include <Tarrow/math/Rect2D.h>

#include <ScopedEnvironment.h>
#include <TemporaryDirectory.h>
#include <ThrowingFailureHook.h>
#include <specialFloats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace Tarrow {
namespace {

class HeightfieldModelGLTest : public TarrowTest::EffectGLTest {
protected:
    /** A model over a width x height grey image whose pixel (x, z) has the value grey(x, z). */
    std::shared_ptr<HeightfieldModel> terrain(int width, int height, const std::function<int(int, int)>& grey,
                                              HeightfieldModel::Specification specification = {},
                                              const String& name = "hills") {
        const auto image = Image::create(width, height, ImageFormat::RGB8());
        for (int z = 0; z < height; ++z) {
            for (int x = 0; x < width; ++x) {
                const uint8_t g = uint8_t(grey(x, z));
                image->set(Vector2int32(x, z), Color4uint8(g, g, g, 255));
            }
        }
        const std::string file = folder.path() + "/" + name + format("%d.png", ++made);
        image->save(file);
        FileSystem::clearCache(folder.path());
        specification.filename = file;
        return HeightfieldModel::create(specification, name);
    }

    static HeightfieldModel::Specification sized(int tile, int quad, float meters = 1.0f, float elevation = 16.0f) {
        HeightfieldModel::Specification specification;
        specification.pixelsPerTileSide = tile;
        specification.pixelsPerQuadSide = quad;
        specification.metersPerPixel = meters;
        specification.maxElevation = elevation;
        return specification;
    }

    /** A 64 x 64 colour and depth target, cleared. */
    std::shared_ptr<Framebuffer> target() {
        const auto framebuffer = Framebuffer::create(
            Texture::createEmpty("color", 64, 64, ImageFormat::RGBA16F(), Texture::DIM_2D, Texture::Settings::buffer()),
            Texture::createEmpty("depth", 64, 64, ImageFormat::DEPTH32F(), Texture::DIM_2D, Texture::Settings::buffer()));
        return framebuffer;
    }

    /** Looking straight down at (x, z) from height y, with x to the right of the picture. */
    static CoordinateFrame lookingDown(float x, float y, float z) {
        CoordinateFrame frame(Vector3(x, y, z));
        frame.lookAt(Vector3(x, 0, z), -Vector3::unitZ());
        return frame;
    }

    /** Camera-space z that the depth target holds at texel (x, y); 0 where nothing was drawn. */
    float cameraZ(const std::shared_ptr<Framebuffer>& framebuffer, const Projection& projection, int x, int y) {
        const float depth = framebuffer->texture(GL_DEPTH_ATTACHMENT)->readTexel(x, y, device.get()).r;
        if (depth >= 1.0f) {
            return 0.0f;
        }
        const Vector3 clip = projection.depthClipInfo();
        return clip.x / (clip.y * depth + clip.z);
    }

    /** Model-space x of the point at height 0 that the centre of pixel (x, y) looks at. */
    static float groundX(const Projection& projection, const CoordinateFrame& camera, int x, int y) {
        const Ray eye = projection.ray(float(x) + 0.5f, float(y) + 0.5f, Rect2D::xywh(0, 0, 64, 64));
        const Ray world = camera.toWorldSpace(eye);
        return world.origin().x - world.direction().x * world.origin().y / world.direction().y;
    }

    /** The depth-only pass of the tiles into a cleared target, as the pass is called with a previous layer. */
    std::shared_ptr<Framebuffer> depthOnly(const Array<std::shared_ptr<Surface>>& surfaces, const Projection& projection,
                                           const CoordinateFrame& camera,
                                           const std::shared_ptr<Texture>& previousDepth = nullptr) {
        const auto framebuffer = target();
        device->pushState(framebuffer);
        device->setColorClearValue(Color4(1, 1, 1, 1));
        device->clear();
        device->setProjectionAndCameraMatrix(projection, camera);
        surfaces[0]->renderDepthOnlyHomogeneous(device.get(), surfaces, false, previousDepth, 0.5f);
        device->popState();
        return framebuffer;
    }

    void saveColor(const std::shared_ptr<Framebuffer>& framebuffer, const std::string& name, float scale = 1.0f) {
        const auto picture = Image::create(64, 64, ImageFormat::RGB8());
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const Color4 c = framebuffer->colorTexture(0)->readTexel(x, y, device.get()) * scale;
                picture->set(Vector2int32(x, 63 - y), Color4(c.r, c.g, c.b, 1));
            }
        }
        saveFrame(*picture, name);
    }

    TarrowTest::TemporaryDirectory folder;
    int made = 0;
};

// ---- Tiles ----------------------------------------------------------------------------------

TEST_F(HeightfieldModelGLTest, posesOneTilePerWholeTileRowByRow) {
    const struct {
        int width, height, tile, quad;
        int tilesX, tilesY, quads;
    } cases[] = {
        {1000, 600, 128, 1, 7, 4, 128},
        {256, 256, 128, 3, 2, 2, 43},
        {40, 10, 16, 4, 2, 0, 4},
        {16, 16, 16, 16, 1, 1, 1},
    };
    for (const auto& c : cases) {
        const auto model = terrain(c.width, c.height, [](int, int) { return 0; }, sized(c.tile, c.quad));
        EXPECT_EQ(model->tileCount(), Vector2int32(c.tilesX, c.tilesY)) << c.width << " x " << c.height;
        EXPECT_EQ(model->quadsPerTileSide(), c.quads);
        Array<std::shared_ptr<Surface>> surfaces;
        model->pose(CoordinateFrame(), CoordinateFrame(), surfaces);
        ASSERT_EQ(surfaces.size(), c.tilesX * c.tilesY);
        for (int i = 0; i < surfaces.size(); ++i) {
            const auto& tile = static_cast<const HeightfieldModel::Tile&>(*surfaces[i]);
            EXPECT_EQ(tile.tile(), Vector2int32(i % c.tilesX, i / c.tilesX));
            EXPECT_EQ(tile.model(), model.get());
        }
    }
}

TEST_F(HeightfieldModelGLTest, aTileSitsAtItsOffsetAndItsBoundsHoldItsWholeMesh) {
    auto specification = sized(128, 3, 0.5f, 20.0f);
    const auto model = terrain(512, 512, [](int, int) { return 255; }, specification);
    const CoordinateFrame now(Vector3(10, 1, 2));
    const CoordinateFrame before(Vector3(9, 1, 2));
    const HeightfieldModel::Tile tile(model.get(), Vector2int32(2, 3), now, before);

    EXPECT_EQ(tile.name(), "hills tile (2, 3)");
    CoordinateFrame frame;
    tile.getCoordinateFrame(frame);
    EXPECT_EQ(frame.translation, Vector3(10 + 128, 1, 2 + 192));
    tile.getCoordinateFrame(frame, true);
    EXPECT_EQ(frame.translation, Vector3(9 + 128, 1, 2 + 192));

    // 43 quads of 3 pixels reach 129 pixels, one past the tile's own 128, and white reaches 20.
    AABox box;
    tile.getObjectSpaceBoundingBox(box);
    EXPECT_EQ(box.low(), Vector3::zero());
    EXPECT_EQ(box.high(), Vector3(64.5f, 20.0f, 64.5f));
    Sphere sphere;
    tile.getObjectSpaceBoundingSphere(sphere);
    EXPECT_TRUE(sphere.contains(box.high()) && sphere.contains(box.low()));
    EXPECT_TRUE(tile.castsShadows() && tile.canRenderIntoGBuffer());
    EXPECT_FALSE(tile.hasTransmission() || tile.hasPartialCoverage());
}

TEST_F(HeightfieldModelGLTest, badFilesAndSpecificationsAreReportedWithTheFileName) {
    HeightfieldModel::Specification specification;
    specification.filename = folder.path() + "/missing.png";
    EXPECT_THROW(HeightfieldModel::create(specification, "gone"), FileNotFound);

    specification.filename = folder.write("broken.png", "not an image");
    FileSystem::clearCache(folder.path());
    try {
        HeightfieldModel::create(specification, "broken");
        FAIL() << "no error";
    } catch (const Image::Error& error) {
        EXPECT_NE(std::string(error.what()).find("broken.png"), std::string::npos) << error.what();
    }

    specification.pixelsPerQuadSide = 0;
    try {
        HeightfieldModel::create(specification, "zero");
        FAIL() << "no error";
    } catch (const ParseError& error) {
        EXPECT_EQ(error.filename, specification.filename);
        EXPECT_NE(error.message.find("pixelsPerQuadSide is 0"), std::string::npos);
    }
}

TEST_F(HeightfieldModelGLTest, sceneFilesPlaceTerrainsThatPoseTilesAndAnswerPicks) {
    const auto image = Image::create(16, 16, ImageFormat::RGB8());
    for (int z = 0; z < 16; ++z) {
        for (int x = 0; x < 16; ++x) {
            image->set(Vector2int32(x, z), Color4uint8(102, 102, 102, 255));
        }
    }
    const std::string elevation = folder.path() + "/ground.png";
    image->save(elevation);
    const std::string file = folder.write(
        "hills.Scene.Any",
        "{ name = \"Hills\"; models = { ground = HeightfieldModel::Specification { filename = \"" + elevation +
            "\"; pixelsPerTileSide = 8; maxElevation = 5; }; };\n"
            "entities = { land = VisibleEntity { model = \"ground\"; frame = CFrame::fromXYZYPRDegrees(-8, 1, -8); }; }; }\n");
    FileSystem::clearCache(folder.path());
    const auto scene = Scene::create();
    scene->load(file);

    Array<std::shared_ptr<Surface>> surfaces;
    scene->onPose(surfaces);
    // The scene's own sky comes with them.
    Array<String> tiles;
    for (const auto& surface : surfaces) {
        if (dynamic_cast<const HeightfieldModel::Tile*>(surface.get()) != nullptr) {
            tiles.append(surface->name());
        }
    }
    ASSERT_EQ(tiles.size(), 4);
    EXPECT_EQ(tiles[3], "ground tile (1, 1)");

    // 102 / 255 of 5 metres, on an entity lifted by 1.
    float distance = infinity;
    ModelHit hit;
    const auto entity = scene->intersect(Ray(Vector3(0.3f, 20, 0.6f), -Vector3::unitY()), distance, false, {}, hit);
    ASSERT_NE(entity, nullptr);
    EXPECT_EQ(entity->name(), "land");
    EXPECT_NEAR(hit.position.y, 1.0f + 2.0f, 1e-4f);
    EXPECT_NEAR(distance, 17.0f, 1e-4f);
    EXPECT_EQ(hit.entity, entity);
    Scene::clearFilenameTable();
}

// ---- Ray picks ------------------------------------------------------------------------------

TEST_F(HeightfieldModelGLTest, raysHitTheHeightsOfThePixels) {
    const auto black = terrain(8, 8, [](int, int) { return 0; }, sized(4, 1));
    const auto white = terrain(8, 8, [](int, int) { return 255; }, sized(4, 1));
    const auto strip = terrain(8, 3, [](int, int) { return 255; }, sized(1, 1));
    // Height rises by 16 * 8 / 255 per pixel along x; 2 metres per pixel.
    const auto ramp = terrain(16, 8, [](int x, int) { return 8 * x; }, sized(4, 1, 2.0f));
    const float rampSlope = 16.0f * 8.0f / 255.0f / 2.0f;
    // A step from black to white between pixels 2 and 3: the cell between them climbs 16 m.
    const auto step = terrain(8, 8, [](int x, int) { return x >= 3 ? 255 : 0; }, sized(4, 1));
    const struct {
        const HeightfieldModel* model;
        Vector3 origin;
        Vector3 direction;
        Vector3 position;
    } cases[] = {
        {black.get(), Vector3(2.5f, 50, 3.25f), -Vector3::unitY(), Vector3(2.5f, 0, 3.25f)},
        {white.get(), Vector3(2.5f, 50, 3.25f), -Vector3::unitY(), Vector3(2.5f, 16, 3.25f)},
        // A slanted ray: it meets the plane y = 16 where it has come down 34 of its 50.
        {white.get(), Vector3(0.5f, 50, 0.5f), Vector3(0.1f, -1, 0.1f).direction(), Vector3(3.9f, 16, 3.9f)},
        {ramp.get(), Vector3(9, 50, 5), -Vector3::unitY(), Vector3(9, 9 * rampSlope, 5)},
        {step.get(), Vector3(2.5f, 50, 1.1f), -Vector3::unitY(), Vector3(2.5f, 8, 1.1f)},
        {step.get(), Vector3(2.25f, 50, 1.9f), -Vector3::unitY(), Vector3(2.25f, 4, 1.9f)},
        // Flat along the slope from the low end, just above the ground: it runs into the ramp.
        {ramp.get(), Vector3(0.1f, 1.0f, 5), Vector3::unitX(), Vector3(1.0f / rampSlope, 1.0f, 5)},
        // The last column and the last row the walk covers.
        {white.get(), Vector3(5.5f, 50, 3.25f), -Vector3::unitY(), Vector3(5.5f, 16, 3.25f)},
        {white.get(), Vector3(2.5f, 50, 5.5f), -Vector3::unitY(), Vector3(2.5f, 16, 5.5f)},
        // An image three pixels high has a single row of cells to walk.
        {strip.get(), Vector3(2.5f, 50, 0.5f), -Vector3::unitY(), Vector3(2.5f, 16, 0.5f)},
        // A ray that starts on the ground hits it where it starts.
        {white.get(), Vector3(1.5f, 16, 2.5f), -Vector3::unitY(), Vector3(1.5f, 16, 2.5f)},
    };
    for (const auto& c : cases) {
        ModelHit hit;
        float distance = infinity;
        ASSERT_TRUE(c.model->intersect(Ray(c.origin, c.direction), CoordinateFrame(), distance, hit))
            << c.origin.x << ", " << c.origin.y;
        EXPECT_NEAR((hit.position - c.position).length(), 0.0f, 1e-3f) << hit.position.x << ", " << hit.position.y;
        EXPECT_NEAR(distance, (c.position - c.origin).length(), 1e-3f);
        EXPECT_EQ(hit.model.get(), c.model);
        EXPECT_EQ(hit.material, c.model->material());
    }
}

TEST_F(HeightfieldModelGLTest, theHitNormalIsTheUpwardNormalInWorldSpace) {
    const auto ramp = terrain(16, 8, [](int x, int) { return 8 * x; }, sized(4, 1));
    const float slope = 16.0f * 8.0f / 255.0f;
    const Vector3 objectNormal = Vector3(-slope, 1, 0).direction();
    // The terrain turned a quarter turn about z and moved: object-space up points along -x.
    CoordinateFrame frame(Matrix3::fromAxisAngle(Vector3::unitZ(), 1.5707964f), Vector3(100, 0, 0));
    const Vector3 up = frame.rotation * Vector3::unitY();
    // One point on each triangle of quad (5, 2), and one in the second row of tiles.
    const struct {
        Vector2 xz;
        int primitive;
    } cases[] = {
        // Tile (1, 0) of four per row, quad (1, 2) in it; the first point lies on the quad's second triangle.
        {Vector2(5.3f, 2.7f), 1 * 2 * 16 + 2 * (2 * 4 + 1) + 1},
        {Vector2(5.7f, 2.3f), 1 * 2 * 16 + 2 * (2 * 4 + 1)},
        // Tile (1, 1), quad (1, 1) in it.
        {Vector2(5.3f, 5.7f), (1 * 4 + 1) * 2 * 16 + 2 * (1 * 4 + 1) + 1},
    };
    for (const auto& c : cases) {
        const Vector2& xz = c.xz;
        const Vector3 worldPoint = frame.pointToWorldSpace(Vector3(xz.x, xz.x * slope, xz.y));
        ModelHit hit;
        float distance = infinity;
        ASSERT_TRUE(ramp->intersect(Ray(worldPoint + up * 40.0f, -up), frame, distance, hit));
        EXPECT_NEAR((hit.position - worldPoint).length(), 0.0f, 1e-3f);
        EXPECT_NEAR((hit.normal - frame.rotation * objectNormal).length(), 0.0f, 1e-4f)
            << hit.normal.x << ", " << hit.normal.y;
        EXPECT_LT(hit.normal.x, -0.85f);
        EXPECT_EQ(hit.primitiveIndex, c.primitive) << xz.x << ", " << xz.y;
    }
}

TEST_F(HeightfieldModelGLTest, missesLeaveTheDistanceAndTheRecordAlone) {
    const auto white = terrain(8, 8, [](int, int) { return 255; }, sized(4, 1));
    const auto tiny = terrain(2, 2, [](int, int) { return 255; }, sized(1, 1));
    const struct {
        const char* what;
        const HeightfieldModel* model;
        Vector3 origin;
        Vector3 direction;
        float maxDistance;
    } cases[] = {
        {"pointing away", white.get(), Vector3(3, 50, 3), Vector3::unitY(), infinity},
        {"past the maximum distance", white.get(), Vector3(3, 50, 3), -Vector3::unitY(), 33.9f},
        {"from below", white.get(), Vector3(3, -5, 3), Vector3::unitY(), infinity},
        {"beside the terrain", white.get(), Vector3(-1, 50, 3), -Vector3::unitY(), infinity},
        // Quads with x = 6 have all four corners but lie past the walked grid.
        {"in the last column", white.get(), Vector3(6.5f, 50, 3), -Vector3::unitY(), infinity},
        {"an image too small for one cell", tiny.get(), Vector3(0.5f, 50, 0.5f), -Vector3::unitY(), infinity},
    };
    for (const auto& c : cases) {
        ModelHit hit;
        float distance = c.maxDistance;
        EXPECT_FALSE(c.model->intersect(Ray(c.origin, c.direction), CoordinateFrame(), distance, hit)) << c.what;
        EXPECT_EQ(distance, c.maxDistance) << c.what;
        EXPECT_EQ(hit.model, nullptr) << c.what;
    }
    // Just far enough, the same ray hits.
    ModelHit hit;
    float distance = 34.01f;
    EXPECT_TRUE(white->intersect(Ray(Vector3(3, 50, 3), -Vector3::unitY()), CoordinateFrame(), distance, hit));
}

// ---- Drawing --------------------------------------------------------------------------------

TEST_F(HeightfieldModelGLTest, theDepthPassColoursWhatItCoversOpaqueBlack) {
    // The engine's depth passes turn colour writes off; a caller that leaves them on sees the
    // covered pixels opaque black and the rest as cleared.
    const auto model = terrain(16, 16, [](int, int) { return 128; }, sized(16, 1));
    const CoordinateFrame placed(Vector3(-8, 0, -8));
    Array<std::shared_ptr<Surface>> surfaces;
    model->pose(placed, placed, surfaces);
    ASSERT_EQ(surfaces.size(), 1);

    const auto framebuffer = target();
    Projection projection;
    device->pushState(framebuffer);
    device->setColorClearValue(Color4(1, 1, 1, 1));
    device->clear();
    device->setProjectionAndCameraMatrix(projection, lookingDown(0, 40, 0));
    surfaces[0]->renderDepthOnlyHomogeneous(device.get(), surfaces, false, nullptr, 0.0f);
    device->popState();
    saveColor(framebuffer, "heightfield-depth-colour");
    const auto colour = [&](int x, int y) { return framebuffer->colorTexture(0)->readTexel(x, y, device.get()); };
    EXPECT_EQ(colour(32, 32), Color4(0, 0, 0, 1));
    EXPECT_EQ(colour(1, 1), Color4(1, 1, 1, 1));
    EXPECT_LT(cameraZ(framebuffer, projection, 32, 32), 0.0f) << "the depth is written too";
}

TEST_F(HeightfieldModelGLTest, cutOutTerrainWritesDepthOnlyWhereItIsCovered) {
    // Texture coordinates run from 0 to 1 over the 16 metres; the map's left texel is transparent.
    const uint8_t texels[8] = {255, 255, 255, 0, 255, 255, 255, 255};
    HeightfieldModel::Specification specification = sized(16, 1);
    specification.metersPerTexCoord = 16.0f;
    specification.material.setLambertian(Texture::fromMemory("cut-out", texels, ImageFormat::RGBA8(), 2, 1, 1,
                                                             ImageFormat::RGBA8(), Texture::DIM_2D,
                                                             Texture::Settings::buffer()),
                                         Color4(1, 1, 1, 1));
    const auto model = terrain(16, 16, [](int, int) { return 0; }, specification);
    ASSERT_TRUE(model->material()->hasAlpha());
    const CoordinateFrame placed(Vector3(-8, 0, -8));
    Array<std::shared_ptr<Surface>> surfaces;
    model->pose(placed, placed, surfaces);

    const Projection projection;
    const CoordinateFrame camera = lookingDown(0, 12, 0);
    const auto framebuffer = depthOnly(surfaces, projection, camera);
    saveColor(framebuffer, "heightfield-depth-cut-out");
    int covered = 0;
    for (int x = 0; x < 64; ++x) {
        const float ground = groundX(projection, camera, x, 32);
        // Away from the terrain's edges and the seam between the texels.
        if (std::fabs(ground) > 7.5f || std::fabs(ground) < 0.5f) {
            continue;
        }
        const float z = cameraZ(framebuffer, projection, x, 32);
        if (ground > 0.0f) {
            EXPECT_NEAR(z, -12.0f, 0.05f) << "covered at x = " << ground;
            ++covered;
        } else {
            EXPECT_EQ(z, 0.0f) << "a hole at x = " << ground;
        }
    }
    EXPECT_GT(covered, 10);
}

TEST_F(HeightfieldModelGLTest, peelingKeepsOnlyTheTerrainBehindThePreviousLayer) {
    TarrowTest::ThrowingFailureHook failures;
    const auto model = terrain(16, 16, [](int, int) { return 0; }, sized(16, 1));
    const CoordinateFrame placed(Vector3(-8, 0, -8));
    Array<std::shared_ptr<Surface>> surfaces;
    model->pose(placed, placed, surfaces);

    // The previous layer lies 6 in front of the flat terrain on the left, 8 behind it on the right.
    const Projection projection;
    const CoordinateFrame camera = lookingDown(0, 12, 0);
    const auto previous = depthTexture(projection, 64, 64, [](int x, int) { return x < 32 ? -6.0f : -20.0f; });
    const auto framebuffer = depthOnly(surfaces, projection, camera, previous);
    saveColor(framebuffer, "heightfield-depth-peel");
    int kept = 0;
    for (int x = 0; x < 64; ++x) {
        if (std::fabs(groundX(projection, camera, x, 32)) > 7.5f) {
            continue;
        }
        const float z = cameraZ(framebuffer, projection, x, 32);
        if (x < 32) {
            EXPECT_NEAR(z, -12.0f, 0.05f) << "behind the previous layer at pixel " << x;
            ++kept;
        } else {
            EXPECT_EQ(z, 0.0f) << "in front of the previous layer at pixel " << x;
        }
    }
    EXPECT_GT(kept, 10);
}

TEST_F(HeightfieldModelGLTest, theDepthPassCastsEveryTileWhereItIsNow) {
    // Shadow maps need the terrain at this frame's place, and see-through terrain casts its depth too.
    const CoordinateFrame placed(Vector3(-8, 0, -8));
    const struct {
        const char* what;
        bool transmissive;
        CoordinateFrame previous;
    } cases[] = {
        {"raised by 4 in the previous frame", false, CoordinateFrame(Vector3(-8, 4, -8))},
        {"transmissive", true, placed},
    };
    for (const auto& c : cases) {
        HeightfieldModel::Specification specification = sized(16, 1);
        if (c.transmissive) {
            specification.material.setTransmissive(Color3(0.5f, 0.5f, 0.5f));
        }
        const auto model = terrain(16, 16, [](int, int) { return 0; }, specification);
        Array<std::shared_ptr<Surface>> surfaces;
        model->pose(placed, c.previous, surfaces);
        ASSERT_EQ(surfaces.size(), 1) << c.what;
        ASSERT_EQ(surfaces[0]->hasTransmission(), c.transmissive) << c.what;

        const Projection projection;
        const auto framebuffer = depthOnly(surfaces, projection, lookingDown(0, 12, 0));
        EXPECT_NEAR(cameraZ(framebuffer, projection, 32, 32), -12.0f, 0.05f) << c.what;
    }
}

TEST_F(HeightfieldModelGLTest, drawnDepthsFollowTheHeightsThePicksSee) {
    // Rises along x and, more gently, along z; quads of 2 pixels, tiles of 8, and the model moved.
    const auto model = terrain(32, 32, [](int x, int z) { return 6 * x + 2 * z; }, sized(8, 2, 1.0f, 16.0f));
    const CoordinateFrame placed(Vector3(-16, 0, -16));
    Array<std::shared_ptr<Surface>> surfaces;
    model->pose(placed, placed, surfaces);
    ASSERT_EQ(surfaces.size(), 16);

    const auto framebuffer = target();
    Projection projection;
    projection.setFarPlaneZ(-100.0f);
    const CoordinateFrame camera = lookingDown(0, 40, 0);
    device->pushState(framebuffer);
    device->clear();
    device->setProjectionAndCameraMatrix(projection, camera);
    Surface::renderDepthOnly(device.get(), surfaces, GL_BACK);
    device->popState();

    const Rect2D viewport = Rect2D::xywh(0, 0, 64, 64);
    int compared = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const Ray eye = projection.ray(float(x) + 0.5f, float(y) + 0.5f, viewport);
            const Ray world = camera.toWorldSpace(eye);
            ModelHit hit;
            float distance = infinity;
            const bool picked = model->intersect(world, placed, distance, hit);
            const float z = cameraZ(framebuffer, projection, x, y);
            // The picks skip the image's last row and column of quads; the tiles draw them.
            if (!picked) {
                continue;
            }
            ASSERT_NE(z, 0.0f) << "nothing drawn at " << x << ", " << y;
            EXPECT_NEAR(z, camera.pointToObjectSpace(hit.position).z, 0.02f) << x << ", " << y;
            ++compared;
        }
    }
    EXPECT_GT(compared, 500);
    // Outside the terrain nothing was drawn.
    EXPECT_EQ(cameraZ(framebuffer, projection, 1, 1), 0.0f);
}

TEST_F(HeightfieldModelGLTest, forwardShadingLightsSlopesByTheirNormal) {
    // Flat on the left half, a slope of 0.5 on the right; lit straight from above.
    const auto model = terrain(32, 32, [](int x, int) { return x < 16 ? 40 : 40 + 8 * (x - 16); }, sized(16, 1));
    const CoordinateFrame placed(Vector3(-16, 0, -16));
    Array<std::shared_ptr<Surface>> surfaces;
    model->pose(placed, placed, surfaces);

    LocalLightingEnvironment environment;
    AnyTableReader reader(
        Any::fromString("Light { type = \"DIRECTIONAL\"; castsShadows = false; bulbPower = Color3(3, 3, 3); }"));
    const auto sun = Light::create("sun", nullptr, reader);
    // A directional light shines from its frame's z axis: here +y.
    sun->setFrame(CoordinateFrame(Matrix3(1, 0, 0, 0, 0, 1, 0, -1, 0), Vector3::zero()));
    environment.lightArray.append(sun);

    const auto framebuffer = target();
    Projection projection;
    device->pushState(framebuffer);
    device->setColorClearValue(Color4(0, 0, 0, 0));
    device->clear();
    device->setProjectionAndCameraMatrix(projection, lookingDown(0, 40, 0));
    for (const auto& surface : surfaces) {
        surface->render(device.get(), environment);
    }
    device->popState();
    saveColor(framebuffer, "heightfield-forward", 2.0f);

    const auto red = [&](int x, int y) { return framebuffer->colorTexture(0)->readTexel(x, y, device.get()).r; };
    const float flat = red(22, 32);
    const float slope = red(42, 32);
    EXPECT_GT(flat, 0.05f);
    EXPECT_NEAR(slope / flat, 1.0f / std::sqrt(1.0f + 0.502f * 0.502f), 0.02f);
    EXPECT_EQ(red(1, 1), 0.0f);

    // The same slope along z instead: whichever half of the picture it lands in is dimmed alike.
    const auto alongZ = terrain(32, 32, [](int, int z) { return z < 16 ? 40 : 40 + 8 * (z - 16); }, sized(16, 1));
    surfaces.clear();
    alongZ->pose(placed, placed, surfaces);
    device->pushState(framebuffer);
    device->clear();
    device->setProjectionAndCameraMatrix(projection, lookingDown(0, 40, 0));
    for (const auto& surface : surfaces) {
        surface->render(device.get(), environment);
    }
    device->popState();
    const float one = red(32, 22);
    const float other = red(32, 42);
    EXPECT_NEAR(std::max(one, other), flat, 0.02f * flat);
    EXPECT_NEAR(std::min(one, other) / flat, 1.0f / std::sqrt(1.0f + 0.502f * 0.502f), 0.02f);
}

// The profiler's row of a tile's draw names the source file it is timed in, as every other pass's
// rows do: a name without its extension is no file a user can open.
TEST_F(HeightfieldModelGLTest, tileDrawsAreProfiledUnderTheirSourceFile) {
    const auto model = terrain(32, 32, [](int, int) { return 40; }, sized(16, 1));
    const CoordinateFrame placed(Vector3(-16, 0, -16));
    Array<std::shared_ptr<Surface>> surfaces;
    model->pose(placed, placed, surfaces);
    const auto framebuffer = target();
    device->pushState(framebuffer);
    device->setProjectionAndCameraMatrix(Projection(), lookingDown(0, 40, 0));
    Profiler::setEnabled(true);
    Profiler::nextFrame();
    surfaces[0]->render(device.get(), LocalLightingEnvironment());
    Profiler::nextFrame();
    Profiler::setEnabled(false);
    device->popState();

    Array<const Array<Profiler::Event>*> threads;
    Profiler::getEvents(threads);
    int tileDraws = 0;
    for (const Array<Profiler::Event>* events : threads) {
        for (const Profiler::Event& event : *events) {
            if (event.name.find("HeightfieldModel_Tile") != std::string::npos) {
                ++tileDraws;
                EXPECT_EQ(FilePath::baseExt(event.file), "HeightfieldModel_Tile.cpp");
            }
        }
    }
    EXPECT_GT(tileDraws, 0);
    Profiler::nextFrame();
}

TEST_F(HeightfieldModelGLTest, rollingHillsLookLikeHills) {
    // Sixteen tiles of smooth hills under a low sun, seen at an angle: saved for a person to look at.
    const auto model = terrain(129, 129, [](int x, int z) {
        return int(127.5f + 60.0f * std::sin(float(x) * 0.09f) * std::cos(float(z) * 0.07f) +
                   60.0f * std::sin(float(x + 2 * z) * 0.035f));
    }, sized(32, 2, 0.25f, 6.0f));
    const CoordinateFrame placed(Vector3(-16, 0, -16));
    Array<std::shared_ptr<Surface>> surfaces;
    model->pose(placed, placed, surfaces);
    ASSERT_EQ(surfaces.size(), 16);

    LocalLightingEnvironment environment;
    AnyTableReader reader(
        Any::fromString("Light { type = \"DIRECTIONAL\"; castsShadows = false; bulbPower = Color3(2.5, 2.3, 2); }"));
    const auto sun = Light::create("sun", nullptr, reader);
    CoordinateFrame sunFrame;
    sunFrame.lookAt(Vector3(1, -0.6f, 0.4f));
    sun->setFrame(sunFrame);
    environment.lightArray.append(sun);

    const int size = 256;
    const auto framebuffer = Framebuffer::create(
        Texture::createEmpty("color", size, size, ImageFormat::RGBA16F(), Texture::DIM_2D, Texture::Settings::buffer()),
        Texture::createEmpty("depth", size, size, ImageFormat::DEPTH32F(), Texture::DIM_2D, Texture::Settings::buffer()));
    CoordinateFrame camera(Vector3(0, 18, 24));
    camera.lookAt(Vector3(0, 0, -2));
    device->pushState(framebuffer);
    device->setColorClearValue(Color4(0.2f, 0.3f, 0.5f, 1));
    device->clear();
    device->setProjectionAndCameraMatrix(Projection(), camera);
    for (const auto& surface : surfaces) {
        surface->render(device.get(), environment);
    }
    device->popState();

    const auto picture = framebuffer->colorTexture(0)->toImage(ImageFormat::RGB8());
    picture->flipVertical();
    saveFrame(*picture, "heightfield-hills");
    // The middle of the picture is terrain, lit unevenly: slopes towards the sun are brighter.
    float darkest = 1e9f, brightest = 0.0f;
    for (int x = 64; x < 192; x += 8) {
        const float r = framebuffer->colorTexture(0)->readTexel(x, size / 2, device.get()).r;
        darkest = std::min(darkest, r);
        brightest = std::max(brightest, r);
    }
    EXPECT_GT(brightest, darkest * 1.5f);
    EXPECT_NE(darkest, 0.2f);
}

TEST_F(HeightfieldModelGLTest, tilesOfTwoModelsInOneListKeepTheirOwnHeights) {
    const auto low = terrain(16, 16, [](int, int) { return 0; }, sized(8, 1), "low");
    const auto high = terrain(16, 16, [](int, int) { return 255; }, sized(8, 1, 1.0f, 10.0f), "high");
    const CoordinateFrame left(Vector3(-17, 0, -8));
    const CoordinateFrame right(Vector3(1, 0, -8));
    Array<std::shared_ptr<Surface>> lows, highs, mixed;
    low->pose(left, left, lows);
    high->pose(right, right, highs);
    for (int i = 0; i < lows.size(); ++i) {
        mixed.append(lows[i]);
        mixed.append(highs[i]);
    }
    // A third model of a single tile, 5 high, on the +z side of the view.
    const auto single = terrain(8, 8, [](int, int) { return 255; }, sized(8, 1, 1.0f, 5.0f), "single");
    const CoordinateFrame below(Vector3(-4, 0, 9));
    single->pose(below, below, mixed);

    const auto framebuffer = target();
    Projection projection;
    device->pushState(framebuffer);
    device->clear();
    device->setProjectionAndCameraMatrix(projection, lookingDown(0, 30, 0));
    // The whole list is one class, so the pass hands it to one tile at once.
    Surface::renderDepthOnly(device.get(), mixed, GL_BACK);
    device->popState();

    EXPECT_NEAR(cameraZ(framebuffer, projection, 16, 32), -30.0f, 0.05f) << "the low terrain, left";
    EXPECT_NEAR(cameraZ(framebuffer, projection, 48, 32), -20.0f, 0.05f) << "the high terrain, right";
    // Its centre (-0.5, 5, 12.5) is 25 below the camera, 16 texel rows from the middle on the +z side;
    // the other side has nothing.
    EXPECT_NEAR(cameraZ(framebuffer, projection, 31, 48), -25.0f, 0.05f) << "the single tile";
    EXPECT_EQ(cameraZ(framebuffer, projection, 31, 16), 0.0f) << "the mirror of the single tile";
}

TEST_F(HeightfieldModelGLTest, theGBufferHoldsTheTerrainNormalDepthAndMotion) {
    const auto model = terrain(32, 32, [](int, int) { return 128; }, sized(16, 1));
    // The terrain moved 1 unit along +x since the previous frame.
    const CoordinateFrame placed(Vector3(-16, 0, -16));
    const CoordinateFrame before(Vector3(-17, 0, -16));
    Array<std::shared_ptr<Surface>> surfaces;
    model->pose(placed, before, surfaces);

    GBuffer::Specification specification;
    specification.format[GBuffer::WS_FACE_NORMAL] = ImageFormat::RGBA8();
    specification.format[GBuffer::SS_POSITION_CHANGE] = ImageFormat::RG16F();
    specification.format[GBuffer::DEPTH] = ImageFormat::DEPTH32F();
    const auto gbuffer = GBuffer::create(specification);
    gbuffer->resize(64, 64);
    const auto camera = Camera::create("camera");
    camera->setFrame(lookingDown(0, 40, 0));
    camera->setFrame(lookingDown(0, 40, 0));
    gbuffer->prepare(device.get(), camera, 0, 0, Vector2int16(0, 0), Vector2int16(0, 0));
    Surface::renderIntoGBuffer(device.get(), surfaces, gbuffer, camera->frame());

    const Color4 normal = gbuffer->texture(GBuffer::WS_FACE_NORMAL)->readTexel(32, 32, device.get());
    EXPECT_NEAR(normal.r * 2 - 1, 0.0f, 0.02f);
    EXPECT_NEAR(normal.g * 2 - 1, 1.0f, 0.02f);
    const float depth = gbuffer->texture(GBuffer::DEPTH)->readTexel(32, 32, device.get()).r;
    const Vector3 clip = camera->projection().depthClipInfo();
    const float height = 16.0f * 128.0f / 255.0f;
    EXPECT_NEAR(clip.x / (clip.y * depth + clip.z), -(40.0f - height), 0.05f);

    // One unit at that depth under a 90-degree view 64 pixels wide.
    const Color4 motion = gbuffer->texture(GBuffer::SS_POSITION_CHANGE)->readTexel(32, 32, device.get());
    EXPECT_NEAR(motion.r * 64 - 32, 32.0f / (40.0f - height), 0.1f);
    EXPECT_NEAR(motion.g * 64 - 32, 0.0f, 0.1f);
}

TEST_F(HeightfieldModelGLTest, wireframesDrawLinesAndRestoreThePolygonMode) {
    const auto model = terrain(16, 16, [](int, int) { return 0; }, sized(16, 4));
    Array<std::shared_ptr<Surface>> surfaces;
    const CoordinateFrame placed(Vector3(-8, 0, -8));
    model->pose(placed, placed, surfaces);

    const auto framebuffer = target();
    device->pushState(framebuffer);
    device->setColorClearValue(Color4(0, 0, 0, 0));
    device->clear();
    device->setProjectionAndCameraMatrix(Projection(), lookingDown(0, 12, 0));
    ASSERT_EQ(device->renderState().renderMode, 0);
    Surface::renderWireframe(device.get(), surfaces, Color4(1, 0, 0, 1));
    EXPECT_EQ(device->renderState().renderMode, 0);
    GLint modes[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, modes);
    EXPECT_EQ(modes[0], GL_FILL);
    device->popState();
    saveColor(framebuffer, "heightfield-wireframe");

    // Lines, not a filled square: inside the terrain some pixels are red and more are not.
    int lit = 0, dark = 0;
    for (int y = 24; y < 40; ++y) {
        for (int x = 24; x < 40; ++x) {
            (framebuffer->colorTexture(0)->readTexel(x, y, device.get()).r > 0.5f ? lit : dark) += 1;
        }
    }
    EXPECT_GT(lit, 32);
    EXPECT_GT(dark, 64);
}

// ---- What each pass leaves out ----------------------------------------------------------------

TEST_F(HeightfieldModelGLTest, theGBufferLeavesOutTransmissiveTilesWhenAskedAndHolesTheTextureCutsOut) {
    // Texture coordinates run from 0 to 1 over the 16 metres of the terrain, centred under the camera.
    const uint8_t cutOut[8] = {255, 255, 255, 0, 255, 255, 255, 255};
    const uint8_t opaque[6] = {255, 255, 255, 255, 255, 255};
    const auto texture = [](const char* name, const void* texels, const ImageFormat* format) {
        return Texture::fromMemory(name, texels, format, 2, 1, 1, format, Texture::DIM_2D, Texture::Settings::buffer());
    };
    const struct {
        const char* what;
        std::function<void(UniversalMaterial::Specification&)> material;
        bool renderTransmissive;
        bool transmissive, partialCoverage;
        bool leftDrawn, rightDrawn;
    } cases[] = {
        {"plain", [](UniversalMaterial::Specification&) {}, false, false, false, true, true},
        {"transmissive, left out", [](UniversalMaterial::Specification& m) { m.setTransmissive(Color3(0.5f)); }, false,
         true, false, false, false},
        {"transmissive, asked for", [](UniversalMaterial::Specification& m) { m.setTransmissive(Color3(0.5f)); }, true,
         true, false, true, true},
        {"a texture with a transparent left texel",
         [&](UniversalMaterial::Specification& m) {
             m.setLambertian(texture("cut-out", cutOut, ImageFormat::RGBA8()), Color4(1, 1, 1, 1));
         },
         false, false, true, false, true},
        // Coverage is the texture's: a constant's alpha alone cuts nothing out, as for any surface.
        {"an opaque texture under a faint constant",
         [&](UniversalMaterial::Specification& m) {
             m.setLambertian(texture("opaque", opaque, ImageFormat::RGB8()), Color4(1, 1, 1, 0.25f));
         },
         false, false, true, true, true},
    };
    // A shader that fails to build fails the test instead of waiting at the prompt.
    TarrowTest::ScopedEnvironment environment;
    environment.set("TARROW_NONINTERACTIVE", "1");
    TarrowTest::ThrowingFailureHook failures;
    // A field besides depth, so that the G-buffer shader draws.
    GBuffer::Specification specification;
    specification.format[GBuffer::WS_FACE_NORMAL] = ImageFormat::RGBA8();
    specification.format[GBuffer::DEPTH] = ImageFormat::DEPTH32F();
    const auto gbuffer = GBuffer::create(specification);
    gbuffer->resize(64, 64);
    const auto camera = Camera::create("camera");
    camera->setFrame(lookingDown(0, 12, 0));
    const Vector3 clip = camera->projection().depthClipInfo();
    for (const auto& c : cases) {
        HeightfieldModel::Specification terrainSpecification = sized(16, 1);
        terrainSpecification.metersPerTexCoord = 16.0f;
        c.material(terrainSpecification.material);
        const auto model = terrain(16, 16, [](int, int) { return 0; }, terrainSpecification);
        const CoordinateFrame placed(Vector3(-8, 0, -8));
        Array<std::shared_ptr<Surface>> surfaces;
        model->pose(placed, placed, surfaces);
        ASSERT_EQ(surfaces.size(), 1);
        EXPECT_EQ(surfaces[0]->hasTransmission(), c.transmissive) << c.what;
        EXPECT_EQ(surfaces[0]->hasPartialCoverage(), c.partialCoverage) << c.what;

        gbuffer->prepare(device.get(), camera, 0, 0, Vector2int16(0, 0), Vector2int16(0, 0));
        Surface::renderIntoGBuffer(device.get(), surfaces, gbuffer, camera->frame(), c.renderTransmissive);
        // 4 m either side of the middle, 12 m below the camera.
        for (const int x : {16, 48}) {
            const float depth = gbuffer->texture(GBuffer::DEPTH)->readTexel(x, 32, device.get()).r;
            const bool drawn = depth < 1.0f;
            EXPECT_EQ(drawn, x < 32 ? c.leftDrawn : c.rightDrawn) << c.what << " at pixel " << x;
            if (drawn) {
                EXPECT_NEAR(clip.x / (clip.y * depth + clip.z), -12.0f, 0.05f) << c.what;
            }
        }
    }
}

TEST_F(HeightfieldModelGLTest, motionOnAWideGBufferIsInPixelsAlongEachAxis) {
    const auto model = terrain(32, 32, [](int, int) { return 0; }, sized(16, 1));
    // Moved 1 along +x and 0.5 along +z since the previous frame, seen from 20 above.
    const CoordinateFrame placed(Vector3(-16, 0, -16));
    const CoordinateFrame before(Vector3(-17, 0, -16.5f));
    Array<std::shared_ptr<Surface>> surfaces;
    model->pose(placed, before, surfaces);

    GBuffer::Specification specification;
    specification.format[GBuffer::SS_POSITION_CHANGE] = ImageFormat::RG16F();
    specification.format[GBuffer::DEPTH] = ImageFormat::DEPTH32F();
    const auto gbuffer = GBuffer::create(specification);
    gbuffer->resize(96, 64);
    const auto camera = Camera::create("camera");
    camera->setFrame(lookingDown(0, 20, 0));
    camera->setFrame(lookingDown(0, 20, 0));
    gbuffer->prepare(device.get(), camera, 0, 0, Vector2int16(0, 0), Vector2int16(0, 0));
    Surface::renderIntoGBuffer(device.get(), surfaces, gbuffer, camera->frame());

    // Square pixels: the same number per metre along both axes; the target's rows run towards +z.
    const float pixelsPerMeter =
        std::fabs(camera->projection().pixelsPerMeterAtUnitDepth(Rect2D::xywh(0, 0, 96, 64))) / 20.0f;
    const Color4 motion = gbuffer->texture(GBuffer::SS_POSITION_CHANGE)->readTexel(48, 32, device.get());
    EXPECT_NEAR(motion.r * 64 - 32, pixelsPerMeter, 0.1f);
    EXPECT_NEAR(motion.g * 64 - 32, 0.5f * pixelsPerMeter, 0.1f);
}

TEST_F(HeightfieldModelGLTest, peelingReadsAPreviousLayerOfAnotherSizeScaledPerAxis) {
    // A shader that fails to build fails the test instead of waiting at the prompt.
    TarrowTest::ScopedEnvironment environment;
    environment.set("TARROW_NONINTERACTIVE", "1");
    TarrowTest::ThrowingFailureHook failures;
    const auto model = terrain(16, 16, [](int, int) { return 0; }, sized(16, 1));
    const CoordinateFrame placed(Vector3(-8, 0, -8));
    Array<std::shared_ptr<Surface>> surfaces;
    model->pose(placed, placed, surfaces);
    const Projection projection;
    // The previous layer, twice the target's size along one axis, lies in front of the flat terrain
    // (12 below) over its first half along that axis and behind it over the second.
    const struct {
        int width, height;
        bool alongX;
    } cases[] = {{128, 64, true}, {64, 128, false}};
    for (const auto& c : cases) {
        const auto previous = depthTexture(projection, c.width, c.height, [&](int x, int y) {
            return (c.alongX ? x : y) < 64 ? -6.0f : -20.0f;
        });
        const auto framebuffer = target();
        device->pushState(framebuffer);
        device->clear();
        device->setProjectionAndCameraMatrix(projection, lookingDown(0, 12, 0));
        surfaces[0]->renderDepthOnlyHomogeneous(device.get(), surfaces, false, previous, 0.5f);
        device->popState();
        for (const int along : {20, 44}) {
            const int x = c.alongX ? along : 32;
            const int y = c.alongX ? 32 : along;
            const float z = cameraZ(framebuffer, projection, x, y);
            if (along < 32) {
                EXPECT_NEAR(z, -12.0f, 0.05f) << c.width << " x " << c.height << ": behind the layer at " << along;
            } else {
                EXPECT_EQ(z, 0.0f) << c.width << " x " << c.height << ": in front of the layer at " << along;
            }
        }
    }
}

} // namespace
} // namespace Tarrow
