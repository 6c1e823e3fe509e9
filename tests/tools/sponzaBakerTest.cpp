// The generated atrium: its OBJ reads cleanly, every material the faces use is defined with
// textures that exist, cut-out leaves and banners carry alpha, its joints leave no gaps, and the
// sky has six faces.
#include <Tarrow/core/Any.h>
#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/formats/ParseOBJ.h>
#include <Tarrow/image/Image.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <string>
#include <vector>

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

/** The atrium's triangles, read from the OBJ. */
std::vector<std::array<Vector3, 3>> atriumTriangles() {
    BinaryInput input(modelDirectory + "sponza.obj", ENDIAN_LITTLE);
    ParseOBJ obj;
    obj.parse(input, OBJOptions());
    std::vector<std::array<Vector3, 3>> triangles;
    for (const auto& group : obj.groupTable) {
        for (const auto& mesh : group.value->meshTable) {
            for (const ParseOBJ::Face& face : mesh.value->faceArray) {
                for (int i = 1; i + 1 < face.size(); ++i) {
                    triangles.push_back({obj.vertexArray[face[0].vertex], obj.vertexArray[face[i].vertex],
                                         obj.vertexArray[face[i + 1].vertex]});
                }
            }
        }
    }
    return triangles;
}

/**
 The height of the nearest front-facing surface a vertical ray from (x, y, z) meets going up or down
 (counter-clockwise triangles face out); NaN when it meets none.
*/
float firstSurfaceAlong(const std::vector<std::array<Vector3, 3>>& triangles, float x, float y, float z, bool up) {
    const float direction = up ? 1.0f : -1.0f;
    float nearest = std::numeric_limits<float>::infinity();
    for (const auto& t : triangles) {
        const Vector3 normal = (t[1] - t[0]).cross(t[2] - t[0]);
        // Seen from the ray's origin the face must face it: its normal points against the ray.
        if (normal.y * direction >= 0.0f) {
            continue;
        }
        // Barycentric test in the horizontal plane, then the height on the triangle's plane.
        const float d = (t[1].x - t[0].x) * (t[2].z - t[0].z) - (t[2].x - t[0].x) * (t[1].z - t[0].z);
        const float b1 = ((x - t[0].x) * (t[2].z - t[0].z) - (t[2].x - t[0].x) * (z - t[0].z)) / d;
        const float b2 = ((t[1].x - t[0].x) * (z - t[0].z) - (x - t[0].x) * (t[1].z - t[0].z)) / d;
        if (!(b1 >= 0.0f && b2 >= 0.0f && b1 + b2 <= 1.0f)) {
            continue;
        }
        const float height = t[0].y + b1 * (t[1].y - t[0].y) + b2 * (t[2].y - t[0].y);
        const float distance = (height - y) * direction;
        if (distance >= 0.0f && distance < nearest) {
            nearest = distance;
        }
    }
    return std::isfinite(nearest) ? y + nearest * direction : std::nanf("");
}

TEST(SponzaBakerTest, NoGapOpensWhereColumnShaftsMeetTheirBasesAndCapitalsOrInTheFountainsBowl) {
    const std::vector<std::array<Vector3, 3>> triangles = atriumTriangles();
    // Rays just outside the shaft, where it meets the wider base below and the capital above, and
    // just inside the bowl's rim: each must meet a surface at the joint, not one deeper inside.
    struct Joint {
        const char* what;
        float x, z;      // the column's axis
        float radius;    // of the ray's path around the axis
        float from;      // the ray's start height
        bool up;
        float surface;   // the joint's height
    };
    std::vector<Joint> joints;
    for (const float z : {5.0f, -5.0f}) {
        // Ground-floor columns: radius 0.3, base top 0.3 (radius 0.315), shaft top 3.4 (capital 0.276).
        joints.push_back({"ground base", -14.0f, z, 0.31f, 0.35f, false, 0.3f});
        joints.push_back({"ground capital", 10.5f, z, 0.273f, 3.35f, true, 3.4f});
    }
    joints.push_back({"fountain bowl", 0.0f, 0.0f, 0.68f, 2.1f, false, 1.95f});
    for (const Joint& joint : joints) {
        for (int k = 0; k < 24; ++k) {
            const float angle = 2.0f * float(M_PI) * (float(k) + 0.37f) / 24.0f;
            const float x = joint.x + joint.radius * std::cos(angle);
            const float z = joint.z + joint.radius * std::sin(angle);
            const float hit = firstSurfaceAlong(triangles, x, joint.from, z, joint.up);
            EXPECT_NEAR(hit, joint.surface, 0.005f) << joint.what << " at angle " << angle;
        }
    }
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
