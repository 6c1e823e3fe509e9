// Loaders whose materials name image files, which only load with a GPU: a 3DS material's colour
// map and bump map found beside the model, a ".GIF" name through the ".png" beside it, a name that
// exists as it stands taken as it stands, and a colour map with holes making its mesh two-sided;
// an MTL light map found beside its library.
#include <GLTarrow/model/ArticulatedModel.h>

#include "modelFileBytes.h"

#include <GLTarrow/render/BumpMap.h>
#include <Tarrow/core/Any.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/image/Image.h>
#include <Tarrow/math/Color4uint8.h>

#include <TemporaryDirectory.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace Tarrow {
namespace {

using TarrowTest::chunk;

TEST(ArticulatedModelFormatsGLTest, ThreeDSMapsAreFoundBesideTheModel) {
    TarrowTest::TemporaryDirectory folder;
    const auto image = Image::create(2, 2, ImageFormat::RGB8());
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            image->set(Vector2int32(x, y), Color4uint8(uint8_t(100 * x), uint8_t(100 * y), 50, 255));
        }
    }
    image->save(folder / "WOOD.png");
    image->save(folder / "bumps.png");
    // A colour map with holes: texels of alpha 0 beside opaque ones.
    const auto holes = Image::create(2, 2, ImageFormat::RGBA8());
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 2; ++x) {
            holes->set(Vector2int32(x, y), Color4uint8(200, 200, 200, uint8_t(x == 0 ? 255 : 0)));
        }
    }
    holes->save(folder / "lattice.png");
    const auto map = [](uint16_t id, const std::string& file) {
        return chunk(id, chunk(Parse3DS::MAPFILENAME, file + '\0'));
    };
    // A name that exists as it stands is taken as it stands, even where it also resolves beside the
    // model: a 1 x 1 image at the absolute name, a 2 x 2 one at the model's folder joined with it.
    const std::string standing = folder / "standing.png";
    Image::create(1, 1, ImageFormat::RGB8())->save(standing);
    std::filesystem::create_directories(folder.path() + folder.path());
    image->save(folder.path() + standing);
    const std::string scene = TarrowTest::scene3DS(
        TarrowTest::material3DS("wood", map(Parse3DS::MATTEXMAP, "WOOD.GIF") + map(Parse3DS::MATBUMPMAP, "bumps.png")) +
        TarrowTest::material3DS("unmapped", map(Parse3DS::MATTEXMAP, "missing.gif")) +
        TarrowTest::material3DS("lattice", map(Parse3DS::MATTEXMAP, "lattice.png")) +
        TarrowTest::material3DS("standing", map(Parse3DS::MATTEXMAP, standing)) +
        TarrowTest::object3DS("o", TarrowTest::triangle3DS(TarrowTest::faceGroup("wood") + TarrowTest::faceGroup("unmapped") +
                                                           TarrowTest::faceGroup("lattice") + TarrowTest::faceGroup("standing"))));
    const std::string file = folder.write("wood.3ds", scene);
    FileSystem::clearCache(folder.path());
    const auto model = ArticulatedModel::create(ArticulatedModel::Specification(Any::fromString(
        "ArticulatedModel::Specification { filename = \"" + file + "\"; cachable = false; meshMergeCriterion = \"NEVER\"; }")));

    const ArticulatedModel::Mesh* wood = model->mesh("wood");
    ASSERT_NE(wood, nullptr);
    EXPECT_NE(wood->material->bsdf()->lambertian().texture(), nullptr) << "WOOD.GIF is read as WOOD.png";
    ASSERT_NE(wood->material->bump(), nullptr);
    const BumpMap::Settings& settings = wood->material->bump()->settings();
    EXPECT_EQ(settings.scale, 0.001f);
    EXPECT_EQ(settings.bias, 0.0f);
    EXPECT_EQ(settings.iterations, 1);
    // An opaque map leaves the mesh one-sided; a map with holes lets its back show through them.
    EXPECT_FALSE(wood->twoSided);
    const ArticulatedModel::Mesh* lattice = model->mesh("lattice");
    ASSERT_NE(lattice, nullptr);
    EXPECT_TRUE(lattice->twoSided);

    const ArticulatedModel::Mesh* standingMesh = model->mesh("standing");
    ASSERT_NE(standingMesh, nullptr);
    const std::shared_ptr<Texture> standingMap = standingMesh->material->bsdf()->lambertian().texture();
    ASSERT_NE(standingMap, nullptr);
    EXPECT_EQ(standingMap->width(), 1);

    // A map found nowhere leaves the constant alone.
    const ArticulatedModel::Mesh* unmapped = model->mesh("unmapped");
    ASSERT_NE(unmapped, nullptr);
    EXPECT_EQ(unmapped->material->bsdf()->lambertian().texture(), nullptr);
    EXPECT_EQ(unmapped->material->bsdf()->lambertian().constant(), Color4(1, 1, 1, 1));
}

TEST(ArticulatedModelFormatsGLTest, MTLLightMapIsTheImageBesideTheLibrary) {
    TarrowTest::TemporaryDirectory folder;
    // A size no default texture has, so that the texture read shows it is this file.
    Image::create(3, 2, ImageFormat::RGB8())->save(folder / "baked.png");
    FileSystem::clearCache(folder.path());
    auto m = ParseMTL::Material::create();
    m->lightmap = "baked.png";
    m->basePath = folder.path();
    const auto material = UniversalMaterial::create(ArticulatedModel::mtlToMaterialSpecification(m));
    ASSERT_EQ(material->numLightMapDirections(), 1);
    const std::shared_ptr<Texture>& lightMap = material->lightMap(0).texture();
    ASSERT_NE(lightMap, nullptr);
    EXPECT_EQ(lightMap->width(), 3);
    EXPECT_EQ(lightMap->height(), 2);
}

} // namespace
} // namespace Tarrow
