// MD3 models with their GPU side: three parts joined at their tags and drawn under a light, skins
// that hide parts and surfaces, ".skin" files, and rays that hit triangles, hidden ones included.
#include <GLTarrow/model/MD3Model.h>

#include "MD3Fixture.h"
#include "../render/EffectGLTest.h"

#include <GLTarrow/model/ModelHit.h>
#include <GLTarrow/render/LocalLightingEnvironment.h>
#include <GLTarrow/render/UniversalMaterial.h>
#include <GLTarrow/render/UniversalSurface.h>
#include <GLTarrow/scene/Light.h>
#include <Tarrow/core/AnyTableReader.h>
#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/math/Color4uint8.h>
#include <Tarrow/math/Matrix3.h>

#include <ScopedProcessState.h>
#include <TemporaryDirectory.h>
#include <ZipWriter.h>

#include <gtest/gtest.h>

#include <filesystem>

#include <string>

namespace Tarrow {
namespace {

using TarrowTest::MD3Fixture;

class MD3ModelGLTest : public TarrowTest::EffectGLTest {
protected:
    void SetUp() override {
        EffectGLTest::SetUp();
        // Legs at the origin; the torso 1 m above them at "tag_torso", the head 1 m above that.
        MD3Fixture::Tag torsoTag, headTag;
        torsoTag.name = "tag_torso";
        torsoTag.origin = {0, 0, 30};
        headTag.name = "tag_head";
        headTag.origin = {0, 0, 30};
        MD3Fixture lower, upper, head;
        lower.frames.assign(1, MD3Fixture::Frame());
        lower.frames[0].tags = {torsoTag};
        lower.surfaces = {MD3Fixture::square("l_legs", 0.6f, 0, 0, 1)};
        upper.frames.assign(1, MD3Fixture::Frame());
        upper.frames[0].tags = {headTag};
        upper.surfaces = {MD3Fixture::square("u_torso", 0.6f, 0, 0, 1)};
        head.frames.assign(1, MD3Fixture::Frame());
        // A surface without triangles, which poses nothing.
        MD3Fixture::Surface none = MD3Fixture::square("h_none", 0.4f, 0, 0, 1);
        none.indices.clear();
        head.surfaces = {MD3Fixture::square("h_head", 0.4f, 0, 0, 1), none};
        folder.write("runner/lower.md3", lower.bytes());
        folder.write("runner/upper.md3", upper.bytes());
        folder.write("runner/head.md3", head.bytes());
        folder.write("runner/animation.cfg", "0 1 0 10\n");
        FileSystem::clearCache(folder.path());
        MD3Model::Specification s;
        s.directory = folder / "runner";
        model = MD3Model::create(s);

        AnyTableReader reader(Any::fromString("Light { castsShadows = false; bulbPower = Color3(3, 3, 3); }"));
        environment.lightArray.append(Light::create("light", nullptr, reader));
        target = Framebuffer::create(
            Texture::createEmpty("color", 64, 64, ImageFormat::RGBA16F(), Texture::DIM_2D, Texture::Settings::buffer()),
            Texture::createEmpty("depth", 64, 64, ImageFormat::DEPTH32F(), Texture::DIM_2D, Texture::Settings::buffer()));
    }

    /** Draws the posed model 3 m in front of the camera with its legs 1 m below the centre. */
    Array<std::shared_ptr<Surface>> render(const MD3Model::Pose& pose, const std::string& frameName) {
        Array<std::shared_ptr<Surface>> surfaces;
        model->pose(surfaces, placed, placed, pose);
        device->pushState(target);
        device->setColorClearValue(Color4(0, 0, 0, 0));
        device->clear();
        device->setProjectionAndCameraMatrix(Projection(), CoordinateFrame());
        for (const auto& surface : surfaces) {
            surface->render(device.get(), environment);
        }
        device->popState();
        const auto picture = Image::create(64, 64, ImageFormat::RGB8());
        for (int y = 0; y < 64; ++y) {
            for (int x = 0; x < 64; ++x) {
                const Color4 c = target->colorTexture(0)->readTexel(x, y, device.get());
                picture->set(Vector2int32(x, y), Color4(c.r, c.g, c.b, 1));
            }
        }
        saveFrame(*picture, frameName);
        return surfaces;
    }

    /** The brightest red in three rows around y of the centre column (row 0 is the top of the view). */
    float brightness(int y) {
        float most = 0.0f;
        for (int dy = -1; dy <= 1; ++dy) {
            most = std::max(most, target->colorTexture(0)->readTexel(32, y + dy, device.get()).r);
        }
        return most;
    }

    TarrowTest::TemporaryDirectory folder;
    std::shared_ptr<MD3Model> model;
    LocalLightingEnvironment environment;
    std::shared_ptr<Framebuffer> target;
    const CoordinateFrame placed = CoordinateFrame(Vector3(0, -1, -3));
};

TEST_F(MD3ModelGLTest, PartsAreJoinedAtTheirTagsAndATwoTableSkinHidesTheHead) {
    const auto surfaces = render(MD3Model::Pose(), "md3-three-parts");
    ASSERT_EQ(surfaces.size(), 3);
    EXPECT_EQ(surfaces[0]->name(), "lower::l_legs");
    EXPECT_EQ(surfaces[1]->name(), "upper::u_torso");
    EXPECT_EQ(surfaces[2]->name(), "head::h_head");
    CoordinateFrame headFrame;
    surfaces[2]->getCoordinateFrame(headFrame);
    EXPECT_NEAR(headFrame.translation.y, 1.0f, 1e-5f);

    // A 90-degree field of view: 32 rows span 3 m at the model's distance.
    const auto rowOf = [](float metresUp) { return int(32.0f - 32.0f * metresUp / 3.0f); };
    const int legs = rowOf(-1.0f), torso = rowOf(0.0f), head = rowOf(1.0f);
    EXPECT_GT(brightness(legs), 0.3f);
    EXPECT_GT(brightness(torso), 0.3f);
    EXPECT_GT(brightness(head), 0.3f);
    EXPECT_EQ(brightness((legs + torso) / 2), 0.0f);

    MD3Model::Pose twoTables;
    twoTables.skin = MD3Model::Skin::create(Any::fromString("MD3Model::Skin({}, { u_torso = nil; })"));
    EXPECT_EQ(render(twoTables, "md3-no-head").size(), 1);
    EXPECT_GT(brightness(legs), 0.3f);
    EXPECT_EQ(brightness(torso), 0.0f);
    EXPECT_EQ(brightness(head), 0.0f);

    // A half turn about y shows a part's back, which is culled; the head turns with the torso.
    MD3Model::Pose turned;
    turned.rotation[1] = Matrix3::fromAxisAngle(Vector3(0, 1, 0), 3.14159265f);
    render(turned, "md3-torso-turned");
    EXPECT_GT(brightness(legs), 0.3f);
    EXPECT_EQ(brightness(torso), 0.0f);
    EXPECT_EQ(brightness(head), 0.0f);
    MD3Model::Pose headTurned;
    headTurned.rotation[2] = turned.rotation[1];
    render(headTurned, "md3-head-turned");
    EXPECT_GT(brightness(torso), 0.3f);
    EXPECT_EQ(brightness(head), 0.0f);
}

TEST_F(MD3ModelGLTest, EachPartTurnsAfterItsTagAndThePreviousFramesArePlacedAlike) {
    // Every part turned on its own, the whole model turned and moved, and moved again by the
    // previous frame. Each tag lifts the next part 1 m along its parent's turned y axis.
    MD3Model::Pose pose;
    pose.rotation[0] = Matrix3::fromAxisAngle(Vector3::unitX(), 0.4f);
    pose.rotation[1] = Matrix3::fromAxisAngle(Vector3::unitZ(), 0.7f);
    pose.rotation[2] = Matrix3::fromAxisAngle(Vector3::unitX(), -0.3f);
    const CoordinateFrame now(Matrix3::fromAxisAngle(Vector3::unitY(), 0.5f), Vector3(0, -1, -3));
    const CoordinateFrame before(Matrix3::fromAxisAngle(Vector3::unitY(), -0.2f), Vector3(1, 0, -4));
    Array<std::shared_ptr<Surface>> surfaces;
    model->pose(surfaces, now, before, pose);
    ASSERT_EQ(surfaces.size(), 3);
    for (const bool previous : {false, true}) {
        const CoordinateFrame& base = previous ? before : now;
        Matrix3 turn = base.rotation;
        Vector3 position = base.translation;
        for (int p = 0; p < 3; ++p) {
            if (p > 0) {
                position += turn * Vector3::unitY();
            }
            turn = turn * pose.rotation[p];
            CoordinateFrame frame;
            surfaces[p]->getCoordinateFrame(frame, previous);
            EXPECT_NEAR((frame.translation - position).length(), 0.0f, 1e-5f) << p << (previous ? " previous" : "");
            for (int axis = 0; axis < 3; ++axis) {
                EXPECT_NEAR((frame.rotation.column(axis) - turn.column(axis)).length(), 0.0f, 1e-5f)
                    << p << (previous ? " previous" : "");
            }
        }
    }
}

TEST_F(MD3ModelGLTest, ASurfaceBetweenTwoKeyFramesBlendsAndIsBoundedByBoth) {
    // Legs with two key frames that differ in everything: bounds, origin, radius, positions and
    // normals. Every animation plays frames 0 and 1 at 10 per second and holds the last.
    MD3Fixture lower, upper, head;
    MD3Fixture::Tag torsoTag;
    torsoTag.name = "tag_torso";
    lower.frames.assign(2, MD3Fixture::Frame());
    lower.frames[0].tags = lower.frames[1].tags = {torsoTag};
    lower.frames[1].boundsMin = {-32, -32, 0};
    lower.frames[1].boundsMax = {96, 32, 160};
    lower.frames[1].localOrigin = {0, 0, 30};
    lower.frames[1].radius = 150.0f;
    lower.surfaces = {MD3Fixture::square("l_legs", 0.6f, 0, 0, 2)};
    for (MD3Fixture::Vertex& v : lower.surfaces[0].vertices[1]) {
        v.z = int16_t(v.z + 1920);
        // The file's +z, the engine's +y.
        v.normal = 0;
    }
    upper.frames.assign(1, MD3Fixture::Frame());
    upper.surfaces = {MD3Fixture::square("u_torso", 0.6f, 0, 0, 1)};
    head.frames.assign(1, MD3Fixture::Frame());
    head.surfaces = {MD3Fixture::square("h_head", 0.4f, 0, 0, 1)};
    folder.write("walker/lower.md3", lower.bytes());
    folder.write("walker/upper.md3", upper.bytes());
    folder.write("walker/head.md3", head.bytes());
    std::string config;
    for (int i = 0; i < MD3Model::NUM_ANIMATIONS; ++i) {
        config += "0 2 0 10\n";
    }
    folder.write("walker/animation.cfg", config);
    FileSystem::clearCache(folder.path());
    MD3Model::Specification s;
    s.directory = folder / "walker";
    const auto walker = MD3Model::create(s);

    // A quarter of the way from key frame 0 to key frame 1.
    MD3Model::Pose pose;
    pose.time[0] = 0.05;
    const CoordinateFrame now(Matrix3::fromAxisAngle(Vector3::unitX(), 0.5f), Vector3(0, -1, -3));
    const CoordinateFrame before(Matrix3::fromAxisAngle(Vector3::unitX(), -0.2f), Vector3(1, 0, -4));
    Array<std::shared_ptr<Surface>> surfaces;
    walker->pose(surfaces, now, before, pose);
    ASSERT_EQ(surfaces.size(), 3);
    const auto legs = std::dynamic_pointer_cast<UniversalSurface>(surfaces[0]);
    ASSERT_NE(legs, nullptr);
    const MeshAlg::Geometry& geometry = *legs->cpuGeom().geometry;
    ASSERT_EQ(geometry.normalArray.size(), 4);
    // Normals are blended, not renormalised; positions rise a quarter of a metre.
    EXPECT_NEAR((geometry.normalArray[0] - Vector3(0, 0.25f, 0.75f)).length(), 0.0f, 1e-4f);
    EXPECT_NEAR(geometry.vertexArray[0].y, -0.3f + 0.25f, 1e-4f);

    // The origin moves from (0, 0, 0) to (0, 1, 0): a quarter of it along each frame's own y axis.
    const Vector3 origin(0, 0.25f, 0);
    CoordinateFrame frame;
    legs->getCoordinateFrame(frame, false);
    EXPECT_NEAR((frame.translation - (now.translation + now.rotation * origin)).length(), 0.0f, 1e-5f);
    legs->getCoordinateFrame(frame, true);
    EXPECT_NEAR((frame.translation - (before.translation + before.rotation * origin)).length(), 0.0f, 1e-5f);

    // Bounds cover both key frames, each box ordered per axis in the engine's axes.
    AABox box;
    legs->getObjectSpaceBoundingBox(box);
    EXPECT_NEAR((box.low() - Vector3(-64, -64, -96) / 30.0f).length(), 0.0f, 1e-5f);
    EXPECT_NEAR((box.high() - Vector3(64, 160, 64) / 30.0f).length(), 0.0f, 1e-5f);
    Sphere sphere;
    legs->getObjectSpaceBoundingSphere(sphere);
    EXPECT_GE(sphere.radius, 5.0f - 1e-5f);
    EXPECT_LE((Vector3(0, 6, 0) - sphere.center).length(), sphere.radius + 1e-5f);

    // Past its end the animation holds key frame 1 alone.
    pose.time[0] = 0.5;
    surfaces.clear();
    walker->pose(surfaces, now, before, pose);
    ASSERT_EQ(surfaces.size(), 3);
    const auto held = std::dynamic_pointer_cast<UniversalSurface>(surfaces[0]);
    ASSERT_NE(held, nullptr);
    EXPECT_NEAR(held->cpuGeom().geometry->vertexArray[0].y, -0.3f + 1.0f, 1e-4f);
}

TEST_F(MD3ModelGLTest, RaysHitTrianglesAndHiddenSurfacesHaveNoMaterial) {
    // Into the torso's first triangle (lower left, lower right, upper right corners).
    const Ray ray(Vector3(0.15f, -0.1f, 0), Vector3(0, 0, -1));
    ModelHit hit;
    float distance = 100.0f;
    ASSERT_TRUE(model->intersect(ray, placed, MD3Model::Pose(), distance, hit, nullptr));
    EXPECT_NEAR(distance, 3.0f, 1e-4f);
    EXPECT_EQ(hit.meshName, "u_torso");
    EXPECT_EQ(hit.model, model);
    EXPECT_EQ(hit.material, MD3Model::defaultMaterial());
    EXPECT_NEAR(hit.normal.z, 1.0f, 1e-5f);
    EXPECT_NEAR(hit.position.z, -3.0f, 1e-4f);
    EXPECT_EQ(hit.primitiveIndex, 0);
    EXPECT_NEAR(hit.u, 0.25f, 1e-4f);
    EXPECT_NEAR(hit.v, 1.0f / 3.0f, 1e-4f);

    MD3Model::Pose hidden;
    hidden.skin = MD3Model::Skin::create(Any::fromString("MD3Model::Skin({}, { u_torso = nil; })"));
    ModelHit hiddenHit;
    distance = 100.0f;
    ASSERT_TRUE(model->intersect(ray, placed, hidden, distance, hiddenHit, nullptr));
    EXPECT_EQ(hiddenHit.meshName, "u_torso");
    EXPECT_EQ(hiddenHit.material, nullptr);

    // Missing everything, and from behind (the test is one-sided), nothing is hit.
    distance = 100.0f;
    EXPECT_FALSE(model->intersect(Ray(Vector3(5, 0, 0), Vector3(0, 0, -1)), placed, MD3Model::Pose(), distance, hit,
                                  nullptr));
    EXPECT_FALSE(model->intersect(Ray(Vector3(0.1f, 0.1f, -8), Vector3(0, 0, 1)), placed, MD3Model::Pose(), distance,
                                  hit, nullptr));
    EXPECT_EQ(distance, 100.0f);
}

TEST_F(MD3ModelGLTest, SkinFilesMapSurfacesToTexturesBesideThem) {
    const auto image = Image::create(2, 2, ImageFormat::RGB8());
    for (int i = 0; i < 4; ++i) {
        image->set(Vector2int32(i % 2, i / 2), Color4uint8(0, 255, 0, 255));
    }
    image->save(folder / "runner/Legs.png");
    folder.write("runner/lower_default.skin",
                 "tag_torso,\nl_legs,models/players/runner/red.png\nnocomma\nl_legs, models/players/runner/legs.PNG\n"
                 "l_feet,missing.png\nl_hidden,nodraw\nl_up,..\n");
    FileSystem::clearCache(folder.path());
    MD3Model::Skin::PartSkin table;
    MD3Model::Skin::loadSkinFile(folder / "runner/lower_default.skin", table);
    EXPECT_EQ(table.size(), 4);
    ASSERT_NE(table.getPointer("l_legs"), nullptr);
    ASSERT_NE(table.get("l_legs"), nullptr);
    EXPECT_EQ(table.get("l_legs")->name(), "Legs");
    EXPECT_EQ(table.get("l_feet"), MD3Model::defaultMaterial());
    // ".." names the folder above, not a texture.
    EXPECT_EQ(table.get("l_up"), MD3Model::defaultMaterial());
    ASSERT_NE(table.getPointer("l_hidden"), nullptr);
    EXPECT_EQ(table.get("l_hidden"), nullptr);

    // The green legs drawn through a skin built from the file.
    MD3Model::Pose pose;
    // The ".skin" file is found in another letter case too.
    pose.skin = MD3Model::Skin::create(Any::fromString("MD3Model::Skin(\"" + folder / "runner/Lower_Default.SKIN" + "\")"));
    ASSERT_EQ(pose.skin->partSkin.size(), 1);
    EXPECT_EQ(pose.skin->partSkin[0].size(), 4);
    render(pose, "md3-skinned-legs");
    const int legs = int(32.0f + 32.0f / 3.0f);
    const Color4 c = target->colorTexture(0)->readTexel(32, legs, device.get());
    EXPECT_GT(c.g, 0.3f);
    EXPECT_LT(c.r, 0.05f);
    EXPECT_ANY_THROW(MD3Model::Skin::loadSkinFile(folder / "runner/none.skin", table));
    EXPECT_THROW(MD3Model::Skin::create(Any::fromString("MD3Model::Skin(\"" + folder / "runner/none.skin" + "\")")),
                 FileNotFound);
}

TEST_F(MD3ModelGLTest, SkinLinesNamingAnImageFromTheGameRoot) {
    // Images of one colour each, as file bytes.
    const auto png = [&](const std::string& name, const Color4uint8& color) {
        const auto image = Image::create(2, 2, ImageFormat::RGB8());
        for (int i = 0; i < 4; ++i) {
            image->set(Vector2int32(i % 2, i / 2), color);
        }
        folder.write("scratch/" + name, "");
        image->save(folder / ("scratch/" + name));
        return TarrowTest::TemporaryDirectory::read(folder / ("scratch/" + name));
    };
    const std::string red = png("red.png", Color4uint8(255, 0, 0, 255));
    const std::string blue = png("blue.png", Color4uint8(0, 0, 255, 255));
    const std::string skin =
        "h_head,models/players/other/skin.png\n"          // only in the other player's folder
        "h_face,models/players/other/face.png\n"          // in both: the player's own folder wins
        "h_none,models/players/other/none.png\n"          // nowhere
        "h_up,models/../top.png\n";                       // would leave the root's "models/"
    const struct {
        const char* where;
        std::string skinFile;
    } places[] = {
        {"archive", folder / "game/pak0.pk3/models/players/runner/head.skin"},
        {"disk", folder / "disk/models/players/runner/head.skin"},
    };
    folder.write("game/readme.txt", "");
    TarrowTest::writeZip(folder / "game/pak0.pk3", {{"models/players/runner/head.skin", skin},
                                                    {"models/players/runner/face.png", red},
                                                    {"models/players/other/skin.png", blue},
                                                    {"models/players/other/face.png", blue},
                                                    {"top.png", blue}});
    folder.write("disk/models/players/runner/head.skin", skin);
    folder.write("disk/models/players/runner/face.png", red);
    folder.write("disk/models/players/other/Skin.PNG", blue);
    folder.write("disk/models/players/other/face.png", blue);
    folder.write("disk/top.png", blue);
    FileSystem::clearCache(folder.path());
    for (const auto& place : places) {
        SCOPED_TRACE(place.where);
        MD3Model::Skin::PartSkin table;
        MD3Model::Skin::loadSkinFile(place.skinFile, table);
        ASSERT_EQ(table.size(), 4);
        ASSERT_NE(table.get("h_head"), MD3Model::defaultMaterial());
        EXPECT_EQ(table.get("h_head")->bsdf()->lambertian().max().rgb(), Color3(0, 0, 1));
        ASSERT_NE(table.get("h_face"), MD3Model::defaultMaterial());
        EXPECT_EQ(table.get("h_face")->bsdf()->lambertian().max().rgb(), Color3(1, 0, 0));
        EXPECT_EQ(table.get("h_none"), MD3Model::defaultMaterial());
        EXPECT_EQ(table.get("h_up"), MD3Model::defaultMaterial());
    }

    // A ".skin" file below no "models" folder has no root to look from, not even the working
    // folder, which here holds the image the line names.
    folder.write("loose/head.skin", skin);
    folder.write("loose/models/players/other/skin.png", blue);
    FileSystem::clearCache(folder.path());
    MD3Model::Skin::PartSkin loose;
    {
        const TarrowTest::ScopedProcessState restored;
        std::filesystem::current_path(folder / "loose");
        MD3Model::Skin::loadSkinFile(folder / "loose/head.skin", loose);
    }
    EXPECT_EQ(loose.get("h_head"), MD3Model::defaultMaterial());
}

} // namespace
} // namespace Tarrow
