// Making models: the cache, loading by extension, the pipeline on heightfield images, and the
// heightfield grid itself.
#include <GLTarrow/model/ArticulatedModel.h>

#include <TemporaryDirectory.h>

#include <Tarrow/core/Any.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/image/Image.h>
#include <Tarrow/math/Color1uint8.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace Tarrow {
namespace {

using Specification = ArticulatedModel::Specification;

/** An 8-bit grey PNG, row 0 at the top. */
std::string writeHeights(const TarrowTest::TemporaryDirectory& directory, const std::string& name, int width,
                         int height, const std::vector<uint8_t>& values) {
    auto image = Image::create(width, height, ImageFormat::L8());
    // The engine caches directory listings; this file is new to it.
    FileSystem::clearCache(directory.path());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t v = values[size_t(y * width + x)];
            image->set(Vector2int32(x, y), Color4uint8(v, v, v, 255));
        }
    }
    const std::string path = directory / name;
    image->save(path);
    return path;
}

Specification specificationOf(const std::string& filename, const std::string& fields = "") {
    return Specification(Any::fromString("ArticulatedModel::Specification { filename = \"" + filename + "\"; " +
                                         fields + " }"));
}

/** The message of whatever the creation throws, or "" when it throws nothing. */
std::string creationError(const Specification& specification) {
    try {
        ArticulatedModel::create(specification);
    } catch (const String& message) {
        return message;
    } catch (const Image::Error& error) {
        return "Image::Error " + error.reason;
    } catch (...) {
        return "unknown exception";
    }
    return "";
}

class ArticulatedModelLoadTest : public ::testing::Test {
protected:
    ArticulatedModelLoadTest() {
        terrain = writeHeights(directory, "terrain.png", 2, 2, {0, 51, 102, 255});
    }
    TarrowTest::TemporaryDirectory directory;
    std::string terrain;
};

TEST_F(ArticulatedModelLoadTest, equalCachableSpecificationsShareOneModel) {
    const Specification specification = specificationOf(terrain);
    auto first = ArticulatedModel::create(specification, "first");
    auto second = ArticulatedModel::create(specification, "second");
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->name(), "first");

    std::weak_ptr<ArticulatedModel> gone = first;
    first.reset();
    second.reset();
    EXPECT_TRUE(gone.expired()) << "the cache keeps no model alive";
    const auto again = ArticulatedModel::create(specification);
    EXPECT_EQ(again->name(), "terrain") << "no name: the file's base name";

    // A specification that may not be cached neither finds a model there nor leaves one behind,
    // even one stored under its very key.
    const Specification uncached = specificationOf(terrain, "cachable = false");
    const auto a = ArticulatedModel::create(uncached);
    EXPECT_FALSE(ArticulatedModel::modelCache().containsKey(uncached));
    ArticulatedModel::modelCache().set(uncached, a);
    const auto b = ArticulatedModel::create(uncached);
    ArticulatedModel::modelCache().remove(uncached);
    EXPECT_NE(a, b);
}

TEST_F(ArticulatedModelLoadTest, theLoaderIsChosenByTheExtensionInAnyCase) {
    // Each file holds something only its own loader refuses in its own words, naming the file.
    const struct {
        const char* file;
        const char* content;
        const char* message;
    } cases[] = {
        {"Crate.OBJ", "f 1 2 3\n", "Face refers to vertex 1, but 0 are defined"},
        {"scan.stla", "solid x\nbogus\n", "Illegal symbol: bogus"},
        {"a.b.ply2", "3 1\n0 0 0\n1 0 0\n0 1 0\n4 0 1 2 3\n", "Ill-formed PLY2 file"},
        {"x.PLY", "not a model", "Bad PLY header"},
        {"m.off", "OFF BINARY\n", "BINARY OFF files are not supported"},
        {"t.3DS", "not a model", "Not a 3DS file!"},
        {"b.ifs", "not a model", "Bad IFS string length"},
        {"q.bsp", "not a model", "loadBSP"},
        {"s.Dae", "not a model", "Assimp cannot read it"},
    };
    for (const auto& c : cases) {
        const std::string file = directory.write(c.file, c.content);
        FileSystem::clearCache(directory.path());
        std::string message = "no error";
        try {
            ArticulatedModel::create(specificationOf(file));
        } catch (const ParseError& error) {
            message = error.message;
            EXPECT_EQ(error.filename, file) << c.file;
        } catch (const String& text) {
            message = text;
            EXPECT_NE(message.find(c.file), std::string::npos) << "the error names the file: " << message;
        }
        EXPECT_NE(message.find(c.message), std::string::npos) << c.file << ": " << message;
    }

    // Any other extension is an image to the heightfield loader, which refuses what is no image.
    const std::string text = directory.write("notes.any", "not an image");
    FileSystem::clearCache(directory.path());
    EXPECT_EQ(creationError(specificationOf(text)).rfind("Image::Error", 0), 0u);
    // Nothing was cached for the failures: the next attempt reads the file again.
    directory.write("notes.any", TarrowTest::TemporaryDirectory::read(terrain));
    EXPECT_NO_THROW(ArticulatedModel::create(specificationOf(text)));
}

TEST_F(ArticulatedModelLoadTest, heightfieldGrids) {
    // 2 x 2 pixels: 3 x 3 vertices, 8 triangles, x and z from -1 to 1, corner heights from the corner pixels.
    const auto model = ArticulatedModel::create(specificationOf(terrain, "cleanGeometrySettings = { "
                                                                         "allowVertexMerging = false }"));
    ASSERT_EQ(model->geometryArray().size(), 1);
    ASSERT_EQ(model->meshArray().size(), 1);
    const CPUVertexArray& vertices = model->geometryArray()[0]->cpuVertexArray;
    ASSERT_EQ(vertices.size(), 9);
    EXPECT_EQ(model->meshArray()[0]->triangleCount(), 8);
    EXPECT_EQ(vertices.vertex[0].position, Vector3(-1, 0, -1));
    EXPECT_NEAR(vertices.vertex[2].position.y, 0.2f, 1e-6f);
    EXPECT_EQ(vertices.vertex[8].position, Vector3(1, 1, 1));
    EXPECT_EQ(vertices.vertex[4].position.x, 0.0f);
    EXPECT_EQ(vertices.vertex[4].position.y, 1.0f) << "the centre takes pixel (1, 1)";
    EXPECT_EQ(vertices.vertex[8].texCoord0, Vector2(1, 1));
    // Cleaning gave every vertex a normal; the terrain faces up. The grid's texture coordinates
    // give it tangents, which run with u along x.
    EXPECT_TRUE(vertices.hasTexCoord0);
    for (const CPUVertexArray::Vertex& vertex : vertices.vertex) {
        EXPECT_GT(vertex.normal.y, 0.0f);
        EXPECT_GT(vertex.tangent.x, 0.5f);
    }
    EXPECT_NE(model->meshArray()[0]->material, nullptr);

    const std::string single = writeHeights(directory, "one.png", 1, 1, {51});
    const auto tile = ArticulatedModel::create(
        specificationOf(single, "heightfieldOptions = HeightfieldOptions { textureScale = Vector2(4, 2) }"));
    const CPUVertexArray& four = tile->geometryArray()[0]->cpuVertexArray;
    ASSERT_EQ(four.size(), 4);
    EXPECT_EQ(tile->meshArray()[0]->triangleCount(), 2);
    for (const CPUVertexArray::Vertex& vertex : four.vertex) {
        EXPECT_EQ(std::abs(vertex.position.x), 0.5f);
        EXPECT_NEAR(vertex.position.y, 0.2f, 1e-6f);
    }
    // Welding reorders the vertices; the far corner is still there.
    bool farCorner = false;
    for (const CPUVertexArray::Vertex& vertex : four.vertex) {
        farCorner = farCorner || vertex.texCoord0 == Vector2(4, 2);
    }
    EXPECT_TRUE(farCorner);

    const auto both = ArticulatedModel::create(specificationOf(
        terrain, "heightfieldOptions = HeightfieldOptions { generateBackfaces = true }; "
                 "cleanGeometrySettings = { allowVertexMerging = false }"));
    const ArticulatedModel::Mesh* mesh = both->meshArray()[0];
    EXPECT_EQ(both->geometryArray()[0]->cpuVertexArray.size(), 18);
    ASSERT_EQ(mesh->triangleCount(), 16);
    const Array<int32_t>& indices = mesh->cpuIndexArray;
    const int last = indices.size() - 3;
    EXPECT_EQ(indices[last], indices[2] + 9);
    EXPECT_EQ(indices[last + 2], indices[0] + 9);
}

TEST_F(ArticulatedModelLoadTest, aNonSquareHeightfieldKeepsColumnsAcrossAndRowsDown) {
    // 3 x 2 pixels, each its own height: the grid is 3 units across x and 2 along z, and each
    // vertex takes the pixel nearest its corner (halves up).
    const int width = 3, height = 2;
    const std::vector<uint8_t> pixels = {10, 20, 30, 110, 120, 130};
    const std::string image = writeHeights(directory, "wide.png", width, height, pixels);
    const auto model = ArticulatedModel::create(specificationOf(
        image, "heightfieldOptions = HeightfieldOptions { textureScale = Vector2(4, 2) }; "
               "cleanGeometrySettings = { allowVertexMerging = false }"));
    const CPUVertexArray& vertices = model->geometryArray()[0]->cpuVertexArray;
    ASSERT_EQ(vertices.size(), (width + 1) * (height + 1));
    EXPECT_EQ(model->meshArray()[0]->triangleCount(), 2 * width * height);
    for (int r = 0; r <= height; ++r) {
        for (int c = 0; c <= width; ++c) {
            const CPUVertexArray::Vertex& vertex = vertices.vertex[r * (width + 1) + c];
            const int column = int(std::floor(double(width - 1) * c / width + 0.5));
            const int row = int(std::floor(double(height - 1) * r / height + 0.5));
            const float expectedHeight = float(pixels[size_t(row * width + column)]) * (1.0f / 255.0f);
            EXPECT_NEAR(vertex.position.x, float(c) - 1.5f, 1e-6f) << r << ", " << c;
            EXPECT_NEAR(vertex.position.z, float(r) - 1.0f, 1e-6f) << r << ", " << c;
            EXPECT_NEAR(vertex.position.y, expectedHeight, 1e-6f) << r << ", " << c;
            EXPECT_NEAR(vertex.texCoord0.x, 4.0f * float(c) / float(width), 1e-6f) << r << ", " << c;
            EXPECT_NEAR(vertex.texCoord0.y, 2.0f * float(r) / float(height), 1e-6f) << r << ", " << c;
            EXPECT_GT(vertex.normal.y, 0.0f) << r << ", " << c;
        }
    }

    // An even width puts the middle vertex half-way between two pixels: it takes the right one.
    std::vector<uint8_t> halves(82, 0);
    std::fill(halves.begin() + 41, halves.end(), uint8_t(255));
    const auto split = ArticulatedModel::create(specificationOf(
        writeHeights(directory, "halves.png", 82, 1, halves), "cleanGeometrySettings = { allowVertexMerging = false }"));
    const CPUVertexArray& row = split->geometryArray()[0]->cpuVertexArray;
    ASSERT_EQ(row.size(), 83 * 2);
    EXPECT_EQ(row.vertex[40].position.y, 0.0f);
    EXPECT_EQ(row.vertex[41].position, Vector3(0, 1, -0.5f));
    EXPECT_EQ(row.vertex[83 + 41].position, Vector3(0, 1, 0.5f));
}

TEST_F(ArticulatedModelLoadTest, aHeightfieldImageHasASizeLimit) {
    // A compressed image of a few kilobytes can declare a grid that would need gigabytes to clean.
    auto image = Image::create(513, 512, ImageFormat::L8());
    for (int y = 0; y < 512; ++y) {
        for (int x = 0; x < 513; ++x) {
            image->set(Vector2int32(x, y), Color4uint8(0, 0, 0, 255));
        }
    }
    const std::string path = directory / "huge.png";
    image->save(path);
    FileSystem::clearCache(directory.path());
    const std::string message = creationError(specificationOf(path));
    EXPECT_NE(message.find("is 513 x 512 pixels"), std::string::npos) << message;
    EXPECT_NE(message.find("huge.png"), std::string::npos) << message;
}

TEST_F(ArticulatedModelLoadTest, thePipelineScalesAndPreprocesses) {
    // The load reports its phases to no one.
    ::testing::internal::CaptureStderr();
    const auto plain = ArticulatedModel::create(specificationOf(terrain));
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed.find("Stopwatch"), std::string::npos) << printed;
    const auto doubled = ArticulatedModel::create(specificationOf(terrain, "scale = 2"));
    EXPECT_EQ(doubled->meshArray()[0]->boxBounds.high(), plain->meshArray()[0]->boxBounds.high() * 2.0f);
    const auto halved = ArticulatedModel::create(specificationOf(terrain, "scale = 0.5"));
    EXPECT_EQ(halved->meshArray()[0]->boxBounds.high(), plain->meshArray()[0]->boxBounds.high() * 0.5f);
    // The instructions run on the scaled model: a part moved by one unit moves by one unit.
    const auto moved = ArticulatedModel::create(
        specificationOf(terrain, "scale = 2; preprocess = (transformCFrame(root(), CFrame::fromXYZYPRDegrees(1, 0, 0)))"));
    EXPECT_EQ(moved->part("root")->cframe.translation, Vector3(1, 0, 0));
    // A scale that is not a number leaves the model as it is.
    Specification unscaled = specificationOf(terrain, "cachable = false");
    unscaled.scale = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(ArticulatedModel::create(unscaled)->meshArray()[0]->boxBounds, plain->meshArray()[0]->boxBounds);

    // Heights 0.2 to 1: the base moves down to 0, x and z stay centred.
    const std::string raised = writeHeights(directory, "raised.png", 2, 2, {51, 102, 153, 255});
    const auto based = ArticulatedModel::create(specificationOf(raised, "preprocess = (moveBaseToOrigin())"));
    EXPECT_NEAR(based->meshArray()[0]->boxBounds.low().y, 0.0f, 1e-6f);
    EXPECT_NEAR(based->geometryArray()[0]->boxBounds.high().y, 0.8f, 1e-6f);
    EXPECT_EQ(based->geometryArray()[0]->boxBounds.low().x, -1.0f);
    const auto centred = ArticulatedModel::create(specificationOf(raised, "preprocess = (moveCenterToOrigin())"));
    EXPECT_NEAR(centred->geometryArray()[0]->boxBounds.low().y, -0.4f, 1e-6f);
    EXPECT_NEAR(centred->geometryArray()[0]->boxBounds.high().y, 0.4f, 1e-6f);

    const std::string flat = writeHeights(directory, "flat.png", 2, 2, {0, 0, 0, 0});
    const auto welded = ArticulatedModel::create(specificationOf(flat));
    EXPECT_EQ(welded->geometryArray()[0]->cpuVertexArray.size(), 9) << "the grid shares its corners already";
}

} // namespace
} // namespace Tarrow
