// A textured OBJ cube loaded, posed and shaded by the engine: the face towards the light and the
// camera shows its texture's colour.
#include <GLTarrow/model/ArticulatedModel.h>

#include "../render/EffectGLTest.h"

#include <GLTarrow/render/LocalLightingEnvironment.h>
#include <GLTarrow/render/UniversalSurface.h>
#include <GLTarrow/scene/Light.h>
#include <Tarrow/core/AnyTableReader.h>
#include <Tarrow/math/Color4uint8.h>
#include <Tarrow/math/Projection.h>

#include <TemporaryDirectory.h>

#include <gtest/gtest.h>

namespace Tarrow {
namespace {

class OBJRenderGLTest : public TarrowTest::EffectGLTest {};

TEST_F(OBJRenderGLTest, ATexturedCubeShowsItsTextureOnTheLitFace) {
    TarrowTest::TemporaryDirectory folder;
    // A green texture: a pure channel reads the same with or without sRGB decoding.
    const auto texture = Image::create(4, 4, ImageFormat::RGB8());
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            texture->set(Vector2int32(x, y), Color4uint8(0, 255, 0, 255));
        }
    }
    texture->save(folder / "green.png");
    // No specular term, so the colour is the texture's alone.
    folder.write("cube.mtl", "newmtl painted\nKd 1 1 1\nKs 0 0 0\nmap_Kd green.png\n");
    std::string obj = "mtllib cube.mtl\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl painted\n";
    for (int i = 0; i < 8; ++i) {
        obj += format("v %d %d %d\n", (i & 1) ? 1 : -1, (i & 2) ? 1 : -1, (i & 4) ? 1 : -1);
    }
    // Six faces, counter-clockwise from outside.
    obj += "f 5/1 6/2 8/3 7/4\nf 2/1 1/2 3/3 4/4\nf 6/1 2/2 4/3 8/4\nf 1/1 5/2 7/3 3/4\nf 7/1 8/2 4/3 3/4\nf 1/1 2/2 6/3 5/4\n";
    const std::string file = folder.write("cube.obj", obj);
    FileSystem::clearCache(folder.path());

    const auto model = ArticulatedModel::create(ArticulatedModel::Specification(
        Any::fromString("ArticulatedModel::Specification { filename = \"" + file + "\"; cachable = false; }")));
    Array<std::shared_ptr<Surface>> surfaces;
    const CoordinateFrame placed(Vector3(0, 0, -5));
    model->pose(surfaces, placed, ArticulatedModel::defaultPose(), placed, ArticulatedModel::defaultPose());
    ASSERT_EQ(surfaces.size(), 1);

    // A directional light from behind the camera, straight at the cube's front face.
    LocalLightingEnvironment environment;
    AnyTableReader reader(Any::fromString("Light { castsShadows = false; bulbPower = Color3(3, 3, 3); }"));
    environment.lightArray.append(Light::create("light", nullptr, reader));

    const auto target = Framebuffer::create(
        Texture::createEmpty("color", 64, 64, ImageFormat::RGBA16F(), Texture::DIM_2D, Texture::Settings::buffer()),
        Texture::createEmpty("depth", 64, 64, ImageFormat::DEPTH32F(), Texture::DIM_2D, Texture::Settings::buffer()));
    device->pushState(target);
    device->setColorClearValue(Color4(0, 0, 0, 0));
    device->clear();
    device->setProjectionAndCameraMatrix(Projection(), CoordinateFrame());
    surfaces[0]->render(device.get(), environment);
    device->popState();

    const Color4 centre = target->colorTexture(0)->readTexel(32, 32, device.get());
    const auto picture = Image::create(64, 64, ImageFormat::RGB8());
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const Color4 c = target->colorTexture(0)->readTexel(x, y, device.get());
            picture->set(Vector2int32(x, 63 - y), Color4(c.r, c.g, c.b, 1));
        }
    }
    saveFrame(*picture, "obj-textured-cube");
    EXPECT_GT(centre.g, 0.3f);
    EXPECT_LT(centre.r, 0.02f);
    EXPECT_LT(centre.b, 0.02f);
    // Outside the cube nothing was drawn.
    EXPECT_EQ(target->colorTexture(0)->readTexel(1, 1, device.get()).g, 0.0f);
}

} // namespace
} // namespace Tarrow
