// The demo's generated atrium loads through the model pipeline with its textured materials.
#include <GLTarrow/model/ArticulatedModel.h>

#include <Tarrow/core/Any.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace Tarrow {
namespace {

TEST(SponzaModelGLTest, LoadsWithTexturedMaterialsAndCutOutLeaves) {
    const std::string file = std::string(TARROW_DATA_FILES_DIR) + "/model/sponza/sponza.obj";
    const auto model = ArticulatedModel::create(
        ArticulatedModel::Specification(Any::fromString("ArticulatedModel::Specification { filename = \"" + file +
                                                        "\"; cachable = false; }")));
    int triangles = 0;
    std::set<std::string> names;
    for (const ArticulatedModel::Mesh* mesh : model->meshArray()) {
        triangles += mesh->triangleCount();
        names.insert(mesh->name);
        ASSERT_NE(mesh->material, nullptr) << mesh->name;
        if (mesh->name == "leaf/leaf" || mesh->name == "banner_red/banner_red") {
            // Alpha below a half somewhere: the leaves and banner tails are cut out, so they are two-sided.
            EXPECT_TRUE(mesh->material->hasAlpha()) << mesh->name;
        }
        if (mesh->name == "stone/stone") {
            EXPECT_FALSE(mesh->material->hasAlpha());
            EXPECT_NE(mesh->material->bsdf()->lambertian().texture(), nullptr);
        }
    }
    EXPECT_GT(triangles, 20000);
    for (const char* name : {"stone/stone", "floor/floor", "leaf/leaf", "banner_red/banner_red", "water/water"}) {
        EXPECT_TRUE(names.count(name)) << name;
    }
}

} // namespace
} // namespace Tarrow
