// The generated atrium: its OBJ reads cleanly, every material the faces use is defined with
// textures that exist, cut-out leaves and banners carry alpha, and the sky has six faces.
#include <Tarrow/core/Any.h>
#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/formats/ParseOBJ.h>
#include <Tarrow/image/Image.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

using namespace Tarrow;

namespace {

const std::string modelDirectory = std::string(TARROW_DATA_FILES_DIR) + "/model/sponza/";

// The smallest alpha of an image file, or 1 when the image has no alpha channel.
float smallestAlpha(const std::string& path) {
    const std::shared_ptr<Image> image = Image::fromFile(path);
    if (image->format()->alphaBits == 0) {
        return 1.0f;
    }
    float smallest = 1.0f;
    for (int y = 0; y < image->height(); ++y) {
        for (int x = 0; x < image->width(); ++x) {
            Color4 c;
            image->get(Vector2int32(x, y), c);
            smallest = std::min(smallest, c.a);
        }
    }
    return smallest;
}

TEST(SponzaBakerTest, ModelReadsWithEveryMaterialAndTexture) {
    BinaryInput input(modelDirectory + "sponza.obj", ENDIAN_LITTLE);
    ParseOBJ obj;
    obj.parse(input, OBJOptions());

    // Tens of thousands of triangles: enough to look like a building, little enough for a software renderer.
    int triangles = 0;
    std::set<std::string> used;
    for (const auto& group : obj.groupTable) {
        for (const auto& mesh : group.value->meshTable) {
            ASSERT_NE(mesh.key, nullptr) << "group " << group.key << " names an undefined material";
            ASSERT_FALSE(mesh.key->name.empty()) << "group " << group.key << " uses the default material";
            used.insert(mesh.key->name);
            for (const ParseOBJ::Face& face : mesh.value->faceArray) {
                EXPECT_EQ(face.size(), 3);
                triangles += face.size() - 2;
            }
        }
    }
    EXPECT_GT(triangles, 20000);
    EXPECT_LT(triangles, 100000);
    EXPECT_EQ(obj.normalArray.size(), obj.vertexArray.size());
    for (const char* material : {"stone", "stone_wall", "brick", "floor", "leaf", "banner_red", "bronze", "water"}) {
        EXPECT_TRUE(used.count(material)) << material;
    }

    // Every texture a material names is there, beside the library.
    for (const auto& entry : obj.materialLibrary.materialTable) {
        for (const std::string* file : {&entry.value->map_Kd, &entry.value->map_bump, &entry.value->map_d}) {
            if (!file->empty()) {
                EXPECT_TRUE(std::filesystem::exists(entry.value->basePath + *file)) << entry.key << ": " << *file;
            }
        }
    }
    const std::shared_ptr<ParseMTL::Material> leaf = obj.materialLibrary.materialTable.get("leaf");
    EXPECT_LT(smallestAlpha(leaf->basePath + leaf->map_Kd), 0.5f);
    EXPECT_LT(smallestAlpha(modelDirectory + "banner-red.png"), 0.5f);
    EXPECT_EQ(smallestAlpha(modelDirectory + "stone.png"), 1.0f);
}

TEST(SponzaBakerTest, SkyHasSixSquareFacesBrightOverhead) {
    const std::string sky = std::string(TARROW_DATA_FILES_DIR) + "/cubemap/sponzaSky/sky_";
    for (const char* face : {"+x", "-x", "+y", "-y", "+z", "-z"}) {
        const std::shared_ptr<Image> image = Image::fromFile(sky + face + ".png");
        EXPECT_EQ(image->width(), image->height()) << face;
    }
    // The zenith is sky blue or cloud, the nadir dark ground: the faces are not swapped.
    Color4 up, down;
    const std::shared_ptr<Image> top = Image::fromFile(sky + "+y.png");
    const std::shared_ptr<Image> bottom = Image::fromFile(sky + "-y.png");
    top->get(Vector2int32(top->width() / 2, top->height() / 2), up);
    bottom->get(Vector2int32(bottom->width() / 2, bottom->height() / 2), down);
    EXPECT_GT(up.b, down.b + 0.2f);
}

TEST(SponzaBakerTest, SceneFileNamesTheSceneAndItsModel) {
    Any scene;
    scene.load(std::string(TARROW_DATA_FILES_DIR) + "/scene/Sponza.Scene.Any");
    EXPECT_EQ(scene["name"].string(), "Sponza");
    EXPECT_EQ(scene["models"]["atriumModel"]["filename"].string(), "model/sponza/sponza.obj");
    EXPECT_EQ(scene["entities"]["sun"].name(), "Light");
    EXPECT_EQ(scene["entities"]["camera"].name(), "Camera");
}

} // namespace
