// Preprocess instructions that need textures: a new material keeps each mesh's own lightmap unless
// told not to.
#include <GLTarrow/model/ArticulatedModel.h>

#include <GLTarrow/gpu/Texture.h>
#include <Tarrow/core/Any.h>

#include <gtest/gtest.h>

namespace Tarrow {
namespace {

// Builds a material whose only specified input is the light map, so any light map found afterwards
// can only have come from here.
std::shared_ptr<UniversalMaterial> lightMapped(const std::shared_ptr<Texture>& lightMap) {
    UniversalMaterial::Specification specification;
    specification.setLightMaps(lightMap);
    return UniversalMaterial::create(specification);
}

TEST(ArticulatedModelPreprocessGLTest, setMaterialKeepsEachMeshsLightMapUnlessToldNot) {
    Array<std::shared_ptr<Texture>> lightMaps;
    for (const char* name : {"first", "second"}) {
        lightMaps.append(Texture::createEmpty(name, 4, 4, ImageFormat::RGBA8(), Texture::DIM_2D));
    }
    // Leaving out the third argument behaves like passing true: the light maps are kept.
    const struct {
        const char* instruction;
        bool kept;
    } cases[] = {
        {"setMaterial(all(), Color3(1, 0, 0))", true},
        {"setMaterial(all(), Color3(1, 0, 0), true)", true},
        {"setMaterial(all(), Color3(1, 0, 0), false)", false},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh model, so an earlier instruction cannot change the
        // materials a later case sees.
        auto model = ArticulatedModel::createEmpty("m");
        ArticulatedModel::Part* part = model->addPart("p");
        ArticulatedModel::Geometry* geometry = model->addGeometry("g");
        Array<ArticulatedModel::Mesh*> meshes;
        for (int i = 0; i < 2; ++i) {
            meshes.append(model->addMesh(i == 0 ? "a" : "b", part, geometry));
            // Mesh i gets light map i, so a kept light map can be traced back to its own mesh.
            meshes[i]->material = lightMapped(lightMaps[i]);
        }
        model->preprocess(Array<ArticulatedModel::Instruction>{ArticulatedModel::Instruction(Any::fromString(c.instruction))});

        for (int i = 0; i < 2; ++i) {
            const std::shared_ptr<UniversalMaterial>& material = meshes[i]->material;
            ASSERT_NE(material, nullptr) << c.instruction;
            // In every case both meshes get the red Lambertian colour from the instruction.
            EXPECT_EQ(material->bsdf()->lambertian().constant().rgb(), Color3(1, 0, 0)) << c.instruction;
            if (c.kept) {
                ASSERT_EQ(material->numLightMapDirections(), 1) << c.instruction;
                EXPECT_EQ(material->lightMap(0).texture(), lightMaps[i]) << c.instruction << ", mesh " << i;
            } else {
                EXPECT_EQ(material->numLightMapDirections(), 0) << c.instruction;
            }
        }
        // Keeping per-mesh light maps needs one material per mesh; dropping them lets every mesh
        // share a single material.
        EXPECT_EQ(meshes[0]->material == meshes[1]->material, !c.kept) << c.instruction << ": one shared material";
    }
}

} // namespace
} // namespace Tarrow
