// MD2 models with their GPU side: a posed, textured square drawn under a light, skins and weapons
// found beside the model, two parts posed and picked by their bounding spheres.
#include <GLTarrow/model/MD2Model.h>

#include "MD2Fixture.h"
#include "../render/EffectGLTest.h"

#include <GLTarrow/model/ModelHit.h>
#include <GLTarrow/render/LocalLightingEnvironment.h>
#include <GLTarrow/render/UniversalBSDF.h>
#include <GLTarrow/render/UniversalMaterial.h>
#include <GLTarrow/render/UniversalSurface.h>
#include <GLTarrow/scene/Light.h>
#include <Tarrow/core/AnyTableReader.h>
#include <Tarrow/core/FilePath.h>
#include <Tarrow/math/Color4uint8.h>
#include <Tarrow/math/Matrix3.h>

#include <TemporaryDirectory.h>

#include <gtest/gtest.h>

#include <string>

namespace Tarrow {
namespace {

using TarrowTest::MD2Fixture;

/**
 A square facing +z in the engine, 1.54 m wide and centred on the origin, with s running from 0 at
 its left edge to 1 at its right; frames many copies, each lifted by lift metres over the last.
*/
MD2Fixture uprightSquare(int frames, float lift = 0.0f) {
    MD2Fixture f;
    f.skinWidth = 4;
    f.skinHeight = 2;
    // File (x, y, z) is engine (-y, z, -x): vertices on the file's y-z plane face the engine's z.
    MD2Fixture::Frame frame;
    frame.scale[1] = frame.scale[2] = 40.0f;
    frame.translate[1] = frame.translate[2] = -20.0f;
    // Lower right, lower left, upper left, upper right as seen from +z; normal 143 is the file's -x,
    // the engine's +z.
    frame.vertices = {{{0, 0, 0, 143}}, {{0, 1, 0, 143}}, {{0, 1, 1, 143}}, {{0, 0, 1, 143}}};
    for (int i = 0; i < frames; ++i) {
        f.frames.push_back(frame);
        frame.translate[2] += lift / (0.07f * 0.55f);
    }
    f.texCoords = {{4, 2}, {0, 2}, {0, 0}, {4, 0}};
    // Stored reversed, these become (1, 0, 3) and (1, 3, 2): counter-clockwise from +z.
    f.triangles = {{{3, 0, 1}, {3, 0, 1}}, {{2, 3, 1}, {2, 3, 1}}};
    return f;
}

class MD2ModelGLTest : public TarrowTest::EffectGLTest {
protected:
    std::string writeModel(const std::string& name, const MD2Fixture& fixture) {
        const std::string path = folder.write(name, fixture.bytes());
        FileSystem::clearCache(folder.path());
        return path;
    }

    void writeImage(const std::string& name, const Color4uint8& left, const Color4uint8& right) {
        // Two texels of each, so filtering near the middle of either half sees only that colour.
        const auto image = Image::create(4, 2, ImageFormat::RGB8());
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 4; ++x) {
                image->set(Vector2int32(x, y), x < 2 ? left : right);
            }
        }
        const std::string path = folder / name;
        FileSystem::createDirectory(FilePath::parent(path));
        image->save(path);
        FileSystem::clearCache(folder.path());
    }

    TarrowTest::TemporaryDirectory folder;
};

TEST_F(MD2ModelGLTest, APosedModelShowsItsSkinUnderALight) {
    writeModel("hero/tris.md2", uprightSquare(2, 0.5f));
    // Red on the left, green on the right: pure channels read alike with or without sRGB decoding.
    writeImage("hero/hero.png", Color4uint8(255, 0, 0, 255), Color4uint8(0, 255, 0, 255));
    const auto model = MD2Model::create(MD2Model::Specification(folder / "hero/tris.md2"));
    EXPECT_EQ(model->name(), "hero");
    EXPECT_EQ(model->numTriangles(), 2);

    LocalLightingEnvironment environment;
    AnyTableReader reader(Any::fromString("Light { castsShadows = false; bulbPower = Color3(3, 3, 3); }"));
    environment.lightArray.append(Light::create("light", nullptr, reader));
    const auto target = Framebuffer::create(
        Texture::createEmpty("color", 64, 64, ImageFormat::RGBA16F(), Texture::DIM_2D, Texture::Settings::buffer()),
        Texture::createEmpty("depth", 64, 64, ImageFormat::DEPTH32F(), Texture::DIM_2D, Texture::Settings::buffer()));

    const auto render = [&](const MD2Model::Pose& pose, const std::string& frameName) {
        Array<std::shared_ptr<Surface>> surfaces;
        const CoordinateFrame placed(Vector3(0, 0, -2));
        model->pose(surfaces, placed, placed, pose);
        EXPECT_EQ(surfaces.size(), 1);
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
    };

    // Frame 0: the square around the centre, red left of it and green right of it.
    render(MD2Model::Pose(), "md2-square-frame0");
    Color4 left = target->colorTexture(0)->readTexel(26, 32, device.get());
    Color4 right = target->colorTexture(0)->readTexel(38, 32, device.get());
    EXPECT_GT(left.r, 0.3f);
    EXPECT_LT(left.g, 0.05f);
    EXPECT_GT(right.g, 0.3f);
    EXPECT_LT(right.r, 0.05f);
    EXPECT_EQ(target->colorTexture(0)->readTexel(2, 2, device.get()).g, 0.0f);
    // Rendered into a texture, row 0 is the top of the view.
    const int topRow = [&] {
        for (int y = 0; y < 64; ++y) {
            if (target->colorTexture(0)->readTexel(38, y, device.get()).g > 0.1f) {
                return y;
            }
        }
        return -1;
    }();

    // Halfway to frame 1 the square has risen by 0.25 m: its top edge moves up the view.
    render(MD2Model::Pose(MD2Model::STAND, 0.5 / 9.0), "md2-square-halfway");
    int risenRow = -1;
    for (int y = 0; y < 64 && risenRow < 0; ++y) {
        if (target->colorTexture(0)->readTexel(38, y, device.get()).g > 0.1f) {
            risenRow = y;
        }
    }
    ASSERT_GE(topRow, 0);
    EXPECT_LT(risenRow, topRow - 1);
}

TEST_F(MD2ModelGLTest, SkinsAndWeaponsAreFoundBesideThePlayerModel) {
    const MD2Fixture square = uprightSquare(2);
    const std::string tris = writeModel("Knight/tris.md2", square);
    // .jpg files come before .png files, whatever the skin's name.
    writeImage("Knight/red.png", Color4uint8(255, 0, 0, 255), Color4uint8(255, 0, 0, 255));
    writeImage("Knight/blue.jpg", Color4uint8(0, 0, 255, 255), Color4uint8(0, 0, 255, 255));
    writeImage("Knight/Weapon.PNG", Color4uint8(0, 255, 0, 255), Color4uint8(0, 255, 0, 255));
    writeImage("Knight/unrelated.jpg", Color4uint8(9, 9, 9, 255), Color4uint8(9, 9, 9, 255));
    // No weapon.md2: the first weapon mesh in sorted order is taken.
    writeModel("Knight/w_bow.md2", square);
    writeModel("Knight/w_axe.md2", square);

    const MD2Model::Specification s(tris);
    ASSERT_NE(s.material, nullptr);
    EXPECT_EQ(s.material->name(), "blue");
    EXPECT_EQ(s.weaponFilename, folder / "Knight/w_axe.md2");
    ASSERT_NE(s.weaponMaterial, nullptr);
    EXPECT_EQ(s.weaponMaterial->name(), "Weapon");

    // A skin named after the folder does not beat a team colour of an earlier extension; a
    // weapon.md2 beats every w_*.md2.
    writeImage("Knight/KNIGHT.bmp", Color4uint8(1, 1, 1, 255), Color4uint8(1, 1, 1, 255));
    writeModel("Knight/weapon.md2", square);
    const MD2Model::Specification named(tris);
    EXPECT_EQ(named.material->name(), "blue");
    EXPECT_EQ(named.weaponFilename, folder / "Knight/weapon.md2");

    // Any other file takes the weapon skin of its folder and has no weapon of its own.
    const MD2Model::Specification weapon(folder / "Knight/weapon.md2");
    EXPECT_EQ(weapon.material->name(), "Weapon");
    EXPECT_TRUE(weapon.weaponFilename.empty());

    // The model takes both parts, the character first.
    const auto model = MD2Model::create(s);
    ASSERT_EQ(model->parts().size(), 2);
    EXPECT_EQ(model->parts()[0]->material, s.material);
    EXPECT_EQ(model->parts()[1]->material, s.weaponMaterial);

    // A single weapon mesh is found too, and folders are not files, whatever their names.
    writeModel("Ranger/tris.md2", square);
    writeModel("Ranger/w_sling.md2", square);
    FileSystem::createDirectory(folder / "Ranger/w_a.md2");
    FileSystem::createDirectory(folder / "Ranger/ranger.jpg");
    FileSystem::clearCache(folder.path());
    const MD2Model::Specification ranger(folder / "Ranger/tris.md2");
    EXPECT_EQ(ranger.weaponFilename, folder / "Ranger/w_sling.md2");
    ASSERT_NE(ranger.material, nullptr);
    EXPECT_EQ(ranger.material->bsdf()->lambertian().texture(), nullptr);

    // A missing file is white and fails only when loaded.
    const MD2Model::Specification missing(folder / "nobody/tris.md2");
    ASSERT_NE(missing.material, nullptr);
    EXPECT_TRUE(missing.weaponFilename.empty());
    EXPECT_ANY_THROW(MD2Model::create(missing));
}

TEST_F(MD2ModelGLTest, SkinsInCapitalsTableMaterialsAndPaletteSkins) {
    const MD2Fixture square = uprightSquare(2);
    // The only skin of this player has its extension in capitals.
    const std::string tris = writeModel("Archer/tris.md2", square);
    writeImage("Archer/archer.PNG", Color4uint8(0, 0, 255, 255), Color4uint8(0, 0, 255, 255));
    const MD2Model::Specification found(tris);
    ASSERT_NE(found.material, nullptr);
    EXPECT_EQ(found.material->name(), "archer");

    // The table form takes the weapon and both materials from their own keys, written in any case.
    writeImage("Archer/cloak.png", Color4uint8(255, 0, 0, 255), Color4uint8(255, 0, 0, 255));
    writeImage("Archer/bow.png", Color4uint8(0, 255, 0, 255), Color4uint8(0, 255, 0, 255));
    const std::string bow = writeModel("Archer/w_bow.md2", square);
    const MD2Model::Specification table(Any::fromString(
        "MD2Model::Specification { filename = \"" + tris + "\"; material = \"" + folder / "Archer/cloak.png" +
        "\"; weaponFileName = \"" + bow + "\"; weaponMaterial = \"" + folder / "Archer/bow.png" + "\"; }"));
    ASSERT_NE(table.material, nullptr);
    ASSERT_NE(table.weaponMaterial, nullptr);
    EXPECT_EQ(table.material->name(), "cloak");
    EXPECT_EQ(table.weaponFilename, bow);
    EXPECT_EQ(table.weaponMaterial->name(), "bow");

    // A palette skin is brightened as such skins are: its texture carries the palette-image preprocessing.
    const std::string pcx = folder.write("Archer/palette.pcx", TarrowTest::TemporaryDirectory::read(folder / "Archer/cloak.png"));
    FileSystem::clearCache(folder.path());
    const std::shared_ptr<UniversalMaterial> skin = MD2Model::materialFromAny(Any(pcx));
    Texture::Specification brightened;
    brightened.filename = pcx;
    brightened.preprocess = Texture::Preprocess::quake();
    ASSERT_NE(skin->bsdf()->lambertian().texture(), nullptr);
    EXPECT_EQ(skin->bsdf()->lambertian().texture(), Texture::create(brightened));
    EXPECT_EQ(skin->bsdf()->lambertian().constant(), Color4::one());
}

TEST_F(MD2ModelGLTest, TwoPartsPoseInOrderAndTheNearerSphereIsHit) {
    // Standing needs 40 frames for its bounds. The weapon stands 2 m nearer the camera.
    MD2Fixture body = uprightSquare(40);
    MD2Fixture weapon = body;
    for (MD2Fixture::Frame& frame : weapon.frames) {
        frame.translate[0] = -2.0f / (0.07f * 0.55f);
    }
    MD2Model::Specification s;
    s.filename = writeModel("body.md2", body);
    s.weaponFilename = writeModel("weapon.md2", weapon);
    const auto model = MD2Model::create(s);
    EXPECT_EQ(model->name(), "body");

    Array<std::shared_ptr<Surface>> surfaces;
    model->pose(surfaces, CoordinateFrame(), CoordinateFrame(), MD2Model::Pose());
    ASSERT_EQ(surfaces.size(), 2);
    const auto first = std::dynamic_pointer_cast<UniversalSurface>(surfaces[0]);
    const auto second = std::dynamic_pointer_cast<UniversalSurface>(surfaces[1]);
    ASSERT_TRUE(first != nullptr && second != nullptr);
    EXPECT_NEAR(first->cpuGeom().geometry->vertexArray[0].z, 0.0f, 1e-5f);
    EXPECT_NEAR(second->cpuGeom().geometry->vertexArray[0].z, 2.0f, 1e-5f);

    const CoordinateFrame frame(Vector3(0, 0, -1));
    const Ray ray(Vector3(0, 0, 10), Vector3(0, 0, -1));
    ModelHit hit;
    float distance = 100.0f;
    EXPECT_TRUE(model->intersect(ray, frame, MD2Model::Pose(), distance, hit, nullptr));
    const float weaponRadius = model->parts()[1]->animationBoundingSphere[MD2Model::STAND].radius;
    const Vector3 weaponCentre = model->parts()[1]->animationBoundingSphere[MD2Model::STAND].center + frame.translation;
    EXPECT_NEAR(distance, 10.0f - weaponCentre.z - weaponRadius, 1e-3f);
    EXPECT_EQ(hit.model, model);
    EXPECT_EQ(hit.meshName, "N/A");
    EXPECT_EQ(hit.meshID, -1);
    EXPECT_EQ(hit.primitiveIndex, -1);
    EXPECT_EQ(hit.material, nullptr);

    // A ray that passes both, and a hit no nearer than the distance given, change nothing.
    float far = 100.0f;
    EXPECT_FALSE(model->intersect(Ray(Vector3(10, 0, 10), Vector3(0, 0, -1)), frame, MD2Model::Pose(), far, hit, nullptr));
    EXPECT_EQ(far, 100.0f);
    float near = 1.0f;
    EXPECT_FALSE(model->intersect(ray, frame, MD2Model::Pose(), near, hit, nullptr));
    EXPECT_EQ(near, 1.0f);

    // Turned a quarter about y, the model carries the weapon's sphere from its z axis to its x axis.
    const CoordinateFrame turned(Matrix3::fromAxisAngle(Vector3::unitY(), 1.5707964f), Vector3(0, 0, -1));
    const Vector3 turnedCentre = turned.pointToWorldSpace(weaponCentre - frame.translation);
    ASSERT_NEAR(turnedCentre.x, 2.0f, 1e-4f);
    distance = 100.0f;
    EXPECT_TRUE(model->intersect(Ray(Vector3(turnedCentre.x, turnedCentre.y, 10), Vector3(0, 0, -1)), turned,
                                 MD2Model::Pose(), distance, hit, nullptr));
    EXPECT_NEAR(distance, 10.0f - turnedCentre.z - weaponRadius, 1e-3f);

    // The weapon is loaded at the model's scale.
    s.scale = 2.0f;
    const auto large = MD2Model::create(s);
    ASSERT_EQ(large->parts().size(), 2);
    for (int p = 0; p < 2; ++p) {
        const Vector3& scaled = large->parts()[p]->keyFrames[0].vertexArray[0];
        const Vector3& plain = model->parts()[p]->keyFrames[0].vertexArray[0];
        EXPECT_NEAR((scaled - plain * 2.0f).length(), 0.0f, 1e-5f) << p;
    }
}

} // namespace
} // namespace Tarrow
