// The file-format loaders through ArticulatedModel::create: OBJ with MTL materials, binary PLY,
// PLY2, OFF, IFS, STL and 3DS, their names and materials, and damaged files refused cleanly.
#include <GLTarrow/model/ArticulatedModel.h>

#include "modelFileBytes.h"

#include <TemporaryDirectory.h>
#include <VectorExpectations.h>

#include <Tarrow/core/Any.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/formats/Parse3DS.h>
#include <Tarrow/math/Vector2unorm16.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace Tarrow {
namespace {

using Specification = ArticulatedModel::Specification;
using TarrowTest::binary;
using TarrowTest::bytesOf;
using TarrowTest::chunk;
using TarrowTest::faceGroup;
using TarrowTest::material3DS;
using TarrowTest::node3DS;
using TarrowTest::object3DS;
using TarrowTest::scene3DS;
using TarrowTest::TemporaryDirectory;
using TarrowTest::track3DS;
using TarrowTest::triangle3DS;

// Each test writes its input files into the temporary directory held by m_directory, then loads
// them through ArticulatedModel::create with caching turned off, so every load parses the bytes
// just written. The helpers below turn a load into a triangle count, a sorted list of mesh names
// or an error message, which the tests then compare.
class ArticulatedModelFormatsTest : public ::testing::Test {
protected:
    // Returns the full path for the caller to load. Several tests write one name more than once,
    // such as "w.ply" and "cut.ifs" in loops or "alone.stla" twice, so the directory's FileSystem
    // cache is cleared after every write, before any load reads the path.
    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = m_directory.write(name, bytes);
        FileSystem::clearCache(m_directory.path());
        return path;
    }

    // Builds the Specification from Any text: the path is spliced in between quotes, cachable =
    // false asks for a fresh parse each call, and the caller's fields are appended before the
    // closing brace. Those fields must therefore be complete Any entries, each ended by ';' unless
    // it is the last.
    std::shared_ptr<ArticulatedModel> load(const std::string& path, const std::string& fields = "") {
        return ArticulatedModel::create(Specification(Any::fromString(
            "ArticulatedModel::Specification { filename = \"" + path + "\"; cachable = false; " + fields + " }")));
    }

    /** The message of the ParseError the load raises, or what else happened. */
    std::string loadError(const std::string& path) {
        // A ParseError must also name the file that was loaded. A thrown std::string comes back
        // prefixed "string: " so callers can tell it from a ParseError message, any other
        // exception becomes "unknown exception", and a load that succeeds returns "no error".
        try {
            load(path);
        } catch (const ParseError& error) {
            EXPECT_EQ(error.filename, path);
            return error.message;
        } catch (const std::string& message) {
            return "string: " + message;
        } catch (...) {
            return "unknown exception";
        }
        return "no error";
    }

    // Sums triangleCount over every mesh, so the total stays the same however the merge criterion
    // groups the faces into meshes.
    static int triangles(const ArticulatedModel& model) {
        int count = 0;
        for (const ArticulatedModel::Mesh* mesh : model.meshArray()) {
            count += mesh->triangleCount();
        }
        return count;
    }

    // Sorted so comparisons do not depend on the order of meshArray; duplicate names are kept,
    // which is how the stripped OBJ case shows two "B/" meshes.
    static std::vector<std::string> meshNames(const ArticulatedModel& model) {
        std::vector<std::string> names;
        for (const ArticulatedModel::Mesh* mesh : model.meshArray()) {
            names.push_back(mesh->name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // Owns the directory that write fills and whose cache write clears.
    TemporaryDirectory m_directory;
};

// The four corners of the unit square in the plane z = 0. OBJ indices start at 1, so "f 1 2 3 4"
// is the whole square and becomes two triangles.
const std::string square = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

TEST_F(ArticulatedModelFormatsTest, OBJWithoutMaterialsUsesTheDefault) {
    // One texture coordinate shared by all four corners. The expected texCoord0 (0.25, 0.25) is
    // (0.25, 1 - 0.75): the file's v is flipped.
    const auto model = load(write("square.obj", square + "vt 0.25 0.75\nf 1/1 2/1 3/1 4/1\n"));
    ASSERT_NE(model->part("root"), nullptr);
    ASSERT_EQ(model->meshArray().size(), 1);
    const ArticulatedModel::Mesh* mesh = model->meshArray()[0];
    // A mesh name is "group/material". With no g line and no usemtl, the group is "default" and
    // the material name is empty.
    EXPECT_EQ(mesh->name, "default/");
    EXPECT_EQ(mesh->triangleCount(), 2);
    // The geometry takes the name of its part, "root".
    EXPECT_EQ(mesh->geometry->name, "root");
    EXPECT_EQ(mesh->geometry->cpuVertexArray.vertex[0].texCoord0, Vector2(0.25f, 0.25f));
    // Kd 1, d 1, Ks 0.8 raised to the ninth power, Ns 10 as a smoothness.
    const auto bsdf = mesh->material->bsdf();
    EXPECT_EQ(bsdf->lambertian().constant(), Color4(1, 1, 1, 1));
    // 0.8 to the ninth power is 0.134217728.
    EXPECT_NEAR(bsdf->glossy().constant().r, 0.134217728f, 1e-6f);
    // The squared default Ns gives a Phong exponent of 100, and the formula in smoothnessOf gives
    // (253 * sqrt(99 / 1024) + 1) / 255, about 0.3124.
    EXPECT_NEAR(bsdf->glossy().constant().a, (253.0f * std::sqrt(99.0f / 1024.0f) + 1.0f) / 255.0f, 1e-6f);
    EXPECT_FALSE(mesh->twoSided);
}

TEST_F(ArticulatedModelFormatsTest, OBJInUTF16IsRefusedNotAnEmptyModel) {
    // A little-endian UTF-16 byte order mark, then every ASCII character followed by a zero byte.
    // The expectation is a refusal with this message rather than a model with no faces.
    std::string text("\xFF\xFE", 2);
    for (const char c : square + "f 1 2 3 4\n") {
        text += std::string(1, c) + std::string(1, '\0');
    }
    EXPECT_EQ(loadError(write("wide.obj", text)), "The OBJ file is UTF-16 text; only 8-bit text (ASCII or UTF-8) is read");
}

TEST_F(ArticulatedModelFormatsTest, OBJMeshesByGroupAndMaterialMergedAndStripped) {
    // Material m has a Kd and a texture file that is not there; glass has only d 0.5. The faces
    // are one A/m triangle, one B/m triangle and one B/glass triangle.
    write("m.mtl", "newmtl m\nKd 0.2 0.4 0.6\nmap_Kd missing.png\nnewmtl glass\nd 0.5\n");
    const std::string file = write("groups.obj", "mtllib m.mtl\n" + square +
                                                     "g A\nusemtl m\nf 1 2 3\ng B\nf 1 3 4\nusemtl glass\nf 2 3 4\n");
    // With NEVER, each group and material pair keeps its own mesh, giving three.
    const auto separate = load(file, "meshMergeCriterion = \"NEVER\";");
    EXPECT_EQ(meshNames(*separate), (std::vector<std::string>{"A/m", "B/glass", "B/m"}));
    for (const ArticulatedModel::Mesh* mesh : separate->meshArray()) {
        if (mesh->name == "A/m") {
            // A missing texture leaves the colour as a constant.
            EXPECT_EQ(mesh->material->bsdf()->lambertian().constant(), Color4(0.2f, 0.4f, 0.6f, 1.0f));
        }
        // A translucent constant makes the mesh two-sided.
        EXPECT_EQ(mesh->twoSided, mesh->name == "B/glass") << mesh->name;
    }

    // By default meshes of one opaque material on one part merge, under the first name; glass stays apart.
    const auto opaque = load(file);
    // The default merges A/m and B/m, which share an opaque material and a part, into one mesh
    // named A/m. The translucent glass mesh stays apart, so three triangles remain in two meshes.
    EXPECT_EQ(meshNames(*opaque), (std::vector<std::string>{"A/m", "B/glass"}));
    EXPECT_EQ(triangles(*opaque), 3);

    const auto merged = load(file, "meshMergeCriterion = \"ALWAYS\";");
    // ALWAYS merges across groups, and the meshes are then named "material/material".
    EXPECT_EQ(meshNames(*merged), (std::vector<std::string>{"glass/glass", "m/m"}));
    EXPECT_EQ(triangles(*merged), 3);

    const auto stripped = load(file, "meshMergeCriterion = \"NEVER\"; stripMaterials = true;");
    // Stripping empties the material half of each name but keeps the groups. Under NEVER, B's two
    // meshes become two "B/" entries.
    EXPECT_EQ(meshNames(*stripped), (std::vector<std::string>{"A/", "B/", "B/"}));
}

TEST_F(ArticulatedModelFormatsTest, OBJMergingKeepsTheFacesOfMaterialsThatShareAName) {
    // Each object names its library again, which reads it again; or two libraries name a material alike.
    write("lib.mtl", "newmtl m\nKd 1 0 0\n");
    // Defines a second material m whose Kd differs from the one in lib.mtl.
    write("other.mtl", "newmtl m\nKd 0 0 1\n");
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"again.obj", square + "o A\nmtllib lib.mtl\nusemtl m\nf 1 2 3\no B\nmtllib lib.mtl\nusemtl m\nf 1 3 4\n"},
        {"two.obj", square + "mtllib lib.mtl\ng A\nusemtl m\nf 1 2 3\nmtllib other.mtl\ng B\nusemtl m\nf 1 3 4\n"},
    };
    // Each file is loaded both ways. The ALWAYS load must keep both triangles even though two
    // materials share the name m, and every merged mesh must be named "m/m".
    for (const auto& c : cases) {
        const std::string file = write(c.name, c.text);
        EXPECT_EQ(triangles(*load(file, "meshMergeCriterion = \"NEVER\";")), 2) << c.name;
        const auto merged = load(file, "meshMergeCriterion = \"ALWAYS\";");
        EXPECT_EQ(triangles(*merged), 2) << c.name;
        for (const ArticulatedModel::Mesh* mesh : merged->meshArray()) {
            EXPECT_EQ(mesh->name, "m/m") << c.name;
        }
    }
}

TEST_F(ArticulatedModelFormatsTest, MTLIllumModelsPickSmoothnessAndTransmission) {
    // Builds the specification from a bare ParseMTL::Material in which only illum, Ks, Tf and Ni
    // are set, so every other term keeps its default.
    const auto material = [](int illum) {
        auto m = ParseMTL::Material::create();
        m->illum = illum;
        m->Ks = Color3(0.5f, 0.25f, 0.75f);
        m->Tf = Color3(0.25f, 0.5f, 0.75f);
        m->Ni = 1.5f;
        return ArticulatedModel::mtlToMaterialSpecification(m);
    };
    // The expected result for illum 5: a white lambertian term, glossy Ks to the ninth power,
    // smoothness 1, an empty bump with -0.02, and no emission.
    UniversalMaterial::Specification mirror;
    mirror.setLambertian(Color4(1, 1, 1, 1));
    // Each channel of the specular colour raised to the ninth power on its own.
    mirror.setGlossy(Color3(std::pow(0.5f, 9.0f), std::pow(0.25f, 9.0f), std::pow(0.75f, 9.0f)));
    mirror.setShininess(1.0f);
    mirror.setBump("", BumpMap::Settings(), -0.02f);
    mirror.setEmissive(Color3(0, 0, 0));
    EXPECT_EQ(material(5), mirror);

    UniversalMaterial::Specification glass = mirror;
    // Transmission is 1 - Tf per channel: (1 - 0.25, 1 - 0.5, 1 - 0.75) = (0.75, 0.5, 0.25). Ni
    // becomes the first eta and 1.0 the second.
    glass.setTransmissive(Color3(0.75f, 0.5f, 0.25f));
    glass.setEta(1.5f, 1.0f);
    EXPECT_EQ(material(7), glass);
    // Checks that the comparison tells the two specifications apart; they differ only in the
    // transmission terms.
    EXPECT_NE(material(5), material(7));

    // Every model from 0 to 10: 2 and 10 take the exponent Ns^2 = 100, 4 to 7 are mirrors, and
    // 4, 6, 7 and 9 transmit; the others keep the default smoothness and transmit nothing.
    const float phong = (253.0f * std::sqrt(99.0f / 1024.0f) + 1.0f) / 255.0f;
    // The smoothness a default-constructed specification holds, which models without a Phong or
    // mirror term keep.
    const float unset = UniversalMaterial::Specification().shininessConstant();
    // Indexed by illum: entry 2 is phong and entry 4 is 1.
    const float smoothness[] = {unset, unset, phong, unset, 1, 1, 1, 1, unset, unset, phong};
    // Every illum value gets the same Ks, Tf and Ni, so only the model number can change the
    // smoothness or the transmission.
    for (int illum = 0; illum <= 10; ++illum) {
        const bool transmits = illum == 4 || illum == 6 || illum == 7 || illum == 9;
        const UniversalMaterial::Specification specification = material(illum);
        EXPECT_NEAR(specification.shininessConstant(), smoothness[illum], 1e-6f) << "illum " << illum;
        EXPECT_EQ(specification.transmissiveConstant(), transmits ? Color3(0.75f, 0.5f, 0.25f) : Color3(0, 0, 0))
            << "illum " << illum;
    }
}

TEST_F(ArticulatedModelFormatsTest, OBJSecondTextureCoordinatesFollowTheCornersFirstOnes) {
    // Two texture-coordinate lines with a second pair each; the first line is index 0 of the array.
    const std::string coordinates = "vt 0.25 0.75 0.5 0.25\nvt 1 1 0.75 0.5\n";
    // The first face takes coordinates 1, 2 and 1; the second face names none. Vertex merging is
    // off so that the six corners stay six vertices in file order.
    const std::string file = write("two.obj", square + coordinates + "f 1/1 2/2 3/1\nf 1 3 4\n");
    const auto model = load(file, "objOptions = OBJOptions { texCoord1Mode = \"TEXCOORD0_ZW\" }; "
                                  "cleanGeometrySettings = { allowVertexMerging = false }");
    const CPUVertexArray& vertices = model->geometry("root")->cpuVertexArray;
    ASSERT_TRUE(vertices.hasTexCoord1);
    ASSERT_EQ(vertices.texCoord1.size(), vertices.size());
    ASSERT_EQ(vertices.size(), 6);
    // Corners in file order: v flipped to 1 - v, and the second face's corners, without coordinates, get zero.
    const Vector2 expected[] = {Vector2(0.5f, 0.75f), Vector2(0.75f, 0.5f), Vector2(0.5f, 0.75f),
                                Vector2(0, 0), Vector2(0, 0), Vector2(0, 0)};
    for (int i = 0; i < 6; ++i) {
        // Expected values are turned into Vector2unorm16 before comparing, so the 16-bit
        // normalized form of the array does not make exact float values differ.
        EXPECT_EQ(vertices.texCoord1[i], Vector2unorm16(expected[i])) << "corner " << i;
    }

    // Second coordinates that no corner uses are dropped, also where cleaning welds nothing.
    for (const char* cleaning : {"", "cleanGeometrySettings = { allowVertexMerging = false }"}) {
        const auto unused = load(write("unused.obj", square + coordinates + "f 1 2 3\n"),
                                 std::string("objOptions = OBJOptions { texCoord1Mode = \"TEXCOORD0_ZW\" }; ") + cleaning);
        EXPECT_FALSE(unused->geometry("root")->cpuVertexArray.hasTexCoord1) << cleaning;
        EXPECT_EQ(unused->geometry("root")->cpuVertexArray.texCoord1.size(), 0) << cleaning;
    }
}

TEST_F(ArticulatedModelFormatsTest, PLYPlacesColumnsByName) {
    // The columns are declared y, x, z, so a loader that read by position would swap x and y.
    std::string file = "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float y\nproperty float x\n"
                       "property float z\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n";
    // Vertex 0 is (0, 0, 0), vertex 1 has y = 0, x = 1, z = 0, and vertex 2 has y = 1, x = 0, z =
    // 0. The face is a uchar count of 3 followed by three int32 indices.
    file += binary({0, 0, 0, 0, 1, 0, 1, 0, 0}) + bytesOf(uint8_t(3)) + bytesOf(int32_t(0)) + bytesOf(int32_t(1)) +
            bytesOf(int32_t(2));
    const auto model = load(write("tri.ply", file));
    ASSERT_EQ(model->meshArray().size(), 1);
    EXPECT_EQ(model->meshArray()[0]->triangleCount(), 1);
    // The second vertex is (y, x, z) = (0, 1, 0) in the file: x = 1.
    const CPUVertexArray& vertices = model->meshArray()[0]->geometry->cpuVertexArray;
    // Any vertex may hold the position, so all of them are searched rather than trusting the
    // file's order.
    bool foundX = false;
    for (const CPUVertexArray::Vertex& v : vertices.vertex) {
        foundX = foundX || v.position == Vector3(1, 0, 0);
    }
    EXPECT_TRUE(foundX);

    // An axis without its property comes from the first column, whichever axis is missing.
    const struct {
        const char* properties[3];
        AABox bounds;
    } missing[] = {
        {{"w", "y", "z"}, AABox(Vector3(7, 1, 2), Vector3(8, 1, 3))},
        {{"w", "x", "z"}, AABox(Vector3(1, 7, 2), Vector3(1, 8, 3))},
        {{"w", "x", "y"}, AABox(Vector3(1, 2, 7), Vector3(1, 3, 8))},
    };
    // The data rows are (7, 1, 2), (7, 1, 3) and (8, 1, 2). For w, y, z the missing x comes from
    // w, so x spans 7 to 8, y is 1 and z spans 2 to 3, as in the first bounds.
    for (const auto& c : missing) {
        std::string unnamed = "ply\nformat binary_little_endian 1.0\nelement vertex 3\n";
        for (const char* property : c.properties) {
            unnamed += std::string("property float ") + property + "\n";
        }
        unnamed += "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
        unnamed += binary({7, 1, 2, 7, 1, 3, 8, 1, 2}) + bytesOf(uint8_t(3)) + bytesOf(int32_t(0)) +
                   bytesOf(int32_t(1)) + bytesOf(int32_t(2));
        // Each case rewrites w.ply, and the expected box depends only on which axis took column w.
        const auto wide = load(write("w.ply", unnamed));
        EXPECT_EQ(wide->meshArray()[0]->boxBounds, c.bounds) << c.properties[1] << c.properties[2];
    }
}

TEST_F(ArticulatedModelFormatsTest, PLY2AndOFFFiles) {
    struct Case {
        const char* name;
        std::string text;
        int triangles;
    };
    // In PLY2, a first line of vertex and face counts precedes the vertices and faces. In OFF, the
    // header line holds vertex, face and edge counts. An n-gon becomes n - 2 triangles, so the
    // pentagon gives 3, and its two-corner face adds none.
    const Case cases[] = {
        {"square.ply2", "4 2\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n3 0 1 2\n3 0 2 3\n", 2},
        {"plain.off", "OFF\n4 2 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n3 0 1 2\n3 0 2 3\n", 2},
        {"quad.off", "OFF\n4 1 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n4 0 1 2 3\n", 2},
        {"pentagon.off", "OFF\n5 2 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n0 2 0\n5 0 1 2 3 4\n2 0 1\n", 3},
        {"every.off", "STCNOFF\n3 1 0\n0 0 0 0 0 1 1 0 0 0.5 0.5\n1 0 0 0 0 1 0 1 0 1 0\n0 1 0 0 0 1 0 0 1 0 1\n3 0 1 2\n", 1},
        {"homogeneous.off", "N4OFF\n3 1 0\n0 0 0 1 0 0 1\n1 0 0 1 0 0 1\n0 1 0 1 0 0 1\n3 0 1 2\n", 1},
        {"dimension.off", "C4nOFF\n2\n3 1 0\n0 0 0 9 0 0 0\n1 0 0 9 0 0 0\n0 1 0 9 0 0 0\n3 0 1 2\n", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(triangles(*load(write(c.name, c.text))), c.triangles) << c.name;
    }
    // cases[4] is every.off; its ST prefix must produce texCoord0.
    const auto textured = load(write("st.off", cases[4].text));
    EXPECT_TRUE(textured->meshArray()[0]->geometry->cpuVertexArray.hasTexCoord0);
    // A PLY2 vertex is x y z in that order.
    const auto placed = load(write("placed.ply2", "3 1\n1 2 3\n4 5 6\n7 8 9\n3 0 1 2\n"),
                             "cleanGeometrySettings = { allowVertexMerging = false }");
    const CPUVertexArray& ply2 = placed->meshArray()[0]->geometry->cpuVertexArray;
    ASSERT_EQ(ply2.size(), 3);
    EXPECT_EQ(ply2.vertex[1].position, Vector3(4, 5, 6));

    // Face lines may carry a colour after their corners; it never becomes the next face's count.
    const auto coloured = load(write("coloured.off", "OFF\n4 3 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n"
                                                     "3 0 1 2 1 0 0\n3 0 2 3 0 1 0\n3 1 2 3 0 0 1\n"));
    ASSERT_EQ(coloured->meshArray().size(), 1);
    EXPECT_EQ(coloured->meshArray()[0]->cpuIndexArray.size(), 9);
    EXPECT_EQ(coloured->meshArray()[0]->triangleCount(), 3);
}

TEST_F(ArticulatedModelFormatsTest, OFFVertexValuesComeFromWhereTheHeaderPutsThem) {
    // Per vertex: x y z, the extra coordinates, the normal (N), a colour (C), then u v (ST). Each
    // file's second vertex is checked, so a value taken from the wrong place shows.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* header;
        const char* vertices;
        Vector3 normal;
        Vector2 texCoord;
    } cases[] = {
        {"CNOFF", "1 2 3 0 0 1 .5 .5 .5\n4 5 6 0 1 0 .25 .25 .25\n", Vector3(0, 1, 0), Vector2(0, 0)},
        {"STCNOFF", "1 2 3 0 0 1 .5 .5 .5 .1 .2\n4 5 6 1 0 0 .3 .3 .3 .7 .8\n", Vector3(1, 0, 0), Vector2(0.7f, 0.8f)},
        {"STCOFF", "1 2 3 .5 .5 .5 .1 .2\n4 5 6 .3 .3 .3 .7 .8\n", Vector3(nan, nan, nan), Vector2(0.7f, 0.8f)},
        {"N4OFF", "1 2 3 9 0 0 1\n4 5 6 9 0 1 0\n", Vector3(0, 1, 0), Vector2(0, 0)},
        // Dimension 4 and the homogeneous coordinate: two numbers between the position and the normal.
        {"STN4nOFF 4", "1 2 3 9 9 0 0 1 .1 .2\n4 5 6 9 9 0 0 -1 .7 .8\n", Vector3(0, 0, -1), Vector2(0.7f, 0.8f)},
        {"STnOFF 3", "1 2 3 .1 .2\n4 5 6 .7 .8\n", Vector3(nan, nan, nan), Vector2(0.7f, 0.8f)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        // "2 0 0" declares two vertices and no faces; the expectations still read the first mesh's
        // vertex array.
        const auto model = load(write("values.off", std::string(c.header) + "\n2 0 0\n" + c.vertices),
                                "cleanGeometrySettings = { allowVertexMerging = false }");
        const CPUVertexArray& vertices = model->meshArray()[0]->geometry->cpuVertexArray;
        ASSERT_EQ(vertices.size(), 2);
        const CPUVertexArray::Vertex& vertex = vertices.vertex[1];
        EXPECT_EQ(vertex.position, Vector3(4, 5, 6));
        if (!std::isnan(c.normal.x)) {
            EXPECT_EQ(vertex.normal, c.normal);
        }
        // Texture coordinates exist only when the header starts with ST; rfind from position 0
        // tests for that prefix.
        EXPECT_EQ(vertices.hasTexCoord0, std::string(c.header).rfind("ST", 0) == 0);
        // OFF coordinates are kept as written, (0.7, 0.8), without the v flip that OBJ applies.
        // Without ST they are zero.
        EXPECT_EQ(vertex.texCoord0, c.texCoord);
    }

    // Polygons split into fans that keep the file's winding.
    const auto fans = load(write("fans.off", "OFF\n5 2 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n0 2 0\n"
                                             "4 0 1 2 3\n5 4 3 2 1 0\n"),
                           "cleanGeometrySettings = { allowVertexMerging = false }");
    // Each polygon fans from its first corner: "4 0 1 2 3" gives 0 1 2 and 0 2 3, and "5 4 3 2 1
    // 0" gives 4 3 2, 4 2 1 and 4 1 0.
    EXPECT_EQ(fans->meshArray()[0]->cpuIndexArray, (Array<int32_t>{0, 1, 2, 0, 2, 3, 4, 3, 2, 4, 2, 1, 4, 1, 0}));
}

// An IFS string is an int32 length that counts the terminating NUL, then the text and the NUL.
// "IFS" becomes 4 length bytes followed by 'I', 'F', 'S', 0.
std::string ifsString(const std::string& text) { return bytesOf(int32_t(text.size() + 1)) + text + '\0'; }

// Header string "IFS", a float version, the model name "triangle", then the caller's sections.
std::string ifsFile(float version, const std::string& sections) {
    return ifsString("IFS") + bytesOf(version) + ifsString("triangle") + sections;
}

// A uint32 count of 3, then three float positions forming one triangle.
const std::string ifsVertices = ifsString("VERTICES") + bytesOf(uint32_t(3)) + binary({0, 0, 0, 1, 0, 0, 0, 1, 0});
// A uint32 count of 1, then three int32 vertex indices.
const std::string ifsTriangles = ifsString("TRIANGLES") + bytesOf(uint32_t(1)) + bytesOf(int32_t(0)) +
                                 bytesOf(int32_t(1)) + bytesOf(int32_t(2));

TEST_F(ArticulatedModelFormatsTest, IFSFiles) {
    const auto model = load(write("ok.ifs", ifsFile(1.1f, ifsVertices + ifsTriangles)));
    // The model takes its name from the header's third string.
    EXPECT_EQ(model->name(), "triangle");
    EXPECT_EQ(triangles(*model), 1);
    ASSERT_NE(model->part("root"), nullptr);
    // A TEXTURECOORD section with an int32 count of 3 and the pairs (0, 0), (0.5, 0.25) and (1,
    // 1), one per vertex in order.
    const auto textured = load(write("uv.ifs", ifsFile(1.0f, ifsVertices + ifsTriangles + ifsString("TEXTURECOORD") +
                                                            bytesOf(int32_t(3)) + binary({0, 0, 0.5f, 0.25f, 1, 1}))));
    const CPUVertexArray& vertices = textured->meshArray()[0]->geometry->cpuVertexArray;
    EXPECT_TRUE(vertices.hasTexCoord0);
    for (const CPUVertexArray::Vertex& vertex : vertices.vertex) {
        // (1, 0, 0) carries (0.5, 0.25); (0, 0, 0) carries (0, 0) and (0, 1, 0) carries (1, 1).
        // Both equal (y, y), and no v flip is applied.
        EXPECT_EQ(vertex.texCoord0, vertex.position.x == 1 ? Vector2(0.5f, 0.25f) : Vector2(vertex.position.y, vertex.position.y));
    }
    // A single vertex is few, but a count.
    const auto point = load(write("point.ifs", ifsFile(1.0f, ifsString("VERTICES") + bytesOf(uint32_t(1)) + binary({0, 0, 0}))));
    EXPECT_EQ(triangles(*point), 0);
}

TEST_F(ArticulatedModelFormatsTest, DamagedFilesAreRefusedWithTheirReason) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string message;
    };
    // The IFS vertex count must be from 1 to 10000000 and the triangle count from 1 to 100000000.
    // A count at its limit is accepted and then fails only because the file is too short for it.
    const Case cases[] = {
        {"badVersion.ifs", ifsFile(1.2f, ifsVertices), "Bad IFS version, expecting 1.0 or 1.1"},
        {"notIFS.ifs", ifsString("XYZ") + bytesOf(1.0f), "File is not an IFS file"},
        {"noVertices.ifs", ifsFile(1.0f, ifsString("VERTICES") + bytesOf(uint32_t(0))), "Bad number of vertices"},
        {"tooManyVertices.ifs", ifsFile(1.0f, ifsString("VERTICES") + bytesOf(uint32_t(10000001))), "Bad number of vertices"},
        // The largest counts are taken; then the file is too short for them.
        {"mostVertices.ifs", ifsFile(1.0f, ifsString("VERTICES") + bytesOf(uint32_t(10000000))),
         "The IFS file ends inside its vertices"},
        {"mostTriangles.ifs", ifsFile(1.0f, ifsVertices + ifsString("TRIANGLES") + bytesOf(uint32_t(100000000))),
         "The IFS file ends inside its triangles"},
        {"tooManyTriangles.ifs", ifsFile(1.0f, ifsVertices + ifsString("TRIANGLES") + bytesOf(uint32_t(100000001))),
         "Bad number of triangles"},
        {"shortVertices.ifs", ifsFile(1.0f, ifsString("VERTICES") + bytesOf(uint32_t(1000))),
         "The IFS file ends inside its vertices"},
        {"trianglesFirst.ifs", ifsFile(1.0f, ifsTriangles + ifsVertices), "IFS triangle index 0 is outside the 0 vertices"},
        {"fewerVertices.ifs",
         ifsFile(1.0f, ifsVertices + ifsTriangles + ifsString("VERTICES") + bytesOf(uint32_t(1)) + binary({0, 0, 0})),
         "IFS triangle index 1 is outside the 1 vertices"},
        {"texCoords.ifs", ifsFile(1.0f, ifsVertices + ifsString("TEXTURECOORD") + bytesOf(int32_t(4)) + binary({0, 0})),
         "Bad number of texture coordinates: 4 for 3 vertices"},
        {"hugeString.ifs", bytesOf(int32_t(2000000000)) + "IFS", "Bad IFS string length 2000000000"},
        {"noTriangles.ifs", ifsFile(1.0f, ifsVertices + ifsString("TRIANGLES") + bytesOf(uint32_t(0))),
         "Bad number of triangles"},
        {"cutSectionName.ifs", ifsFile(1.0f, ifsVertices + bytesOf(int32_t(9))), "Bad IFS string length 9"},
        {"square.ply2", "4 1\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n4 0 1 2 3\n", "Ill-formed PLY2 file"},
        {"index.ply2", "3 1\n0 0 0\n1 0 0\n1 1 0\n3 0 1 3\n", "Face index 3 is outside the 3 vertices"},
        {"huge.ply2", "2000000000 1\n0 0 0\n", "Bad number of vertices: 2e+09"},
        {"binary.off", "OFF BINARY\n", "BINARY OFF files are not supported by this version of Tarrow::ArticulatedModel"},
        {"flat.off", "nOFF\n2\n3 1 0\n", "OFF files must contain at least 3 dimensions"},
        {"index.off", "OFF\n3 1 0\n0 0 0\n1 0 0\n1 1 0\n3 0 1 -1\n", "Face index -1 is outside the 3 vertices"},
        {"empty.ply", "ply\nformat ascii 1.0\nend_header\n", "ASCII PLY format is not supported in this release."},
    };
    // Every case writes its own file name and compares the whole message.
    for (const Case& c : cases) {
        EXPECT_EQ(loadError(write(c.name, c.bytes)), c.message) << c.name;
    }
    // Bytes the tokenizer refuses with a bare message still come back as ParseErrors naming the file.
    for (const char* name : {"tick.off", "tick.ply2", "tick.stla"}) {
        const std::string path = write(name, std::string(name).back() == 'a' ? "solid x\n`\n" : "`");
        const std::string message = loadError(path);
        EXPECT_EQ(message.rfind("string:", 0), std::string::npos) << name << ": " << message;
        EXPECT_NE(message, "unknown exception") << name;
        try {
            load(path);
        } catch (const ParseError& error) {
            // A ParseError converted from the tokenizer's bare message carries no byte position,
            // which is -1 here.
            EXPECT_EQ(error.byte, -1) << name << ": the tokenizer gave no place";
        }
    }
    // The refusal of a vertex section too short for the triangles before it points at its count.
    const std::string whole = ifsFile(1.0f, ifsVertices + ifsTriangles);
    try {
        load(write("fewer.ifs", whole + ifsString("VERTICES") + bytesOf(uint32_t(2)) + binary({0, 0, 0, 1, 0, 0})));
        ADD_FAILURE() << "a triangle names vertex 2 of 2";
    } catch (const ParseError& error) {
        // The expected byte is 13 bytes of section name plus 4 bytes of count past the end of
        // whole.
        EXPECT_EQ(error.byte, int64_t(whole.size() + ifsString("VERTICES").size() + 4));
    }
    // A file that ends early never reads past its end.
    for (size_t cut = 4; cut < whole.size(); cut += 3) {
        const std::string message = loadError(write("cut.ifs", whole.substr(0, cut)));
        EXPECT_NE(message, "unknown exception") << cut;
        EXPECT_EQ(message.rfind("string:", 0), std::string::npos) << cut << ": " << message;
    }
}

// Twelve facets of three corners each, 36 corners in all. The third corner's z is f + 1, so no two
// facets are alike; the shape is not a real cube.
std::string asciiCube(const std::string& firstLine) {
    std::string text = firstLine + "\n";
    for (int f = 0; f < 12; ++f) {
        text += "facet normal 0 0 1\n outer loop\n  vertex 0 0 0\n  vertex " + std::to_string(f % 3) +
                " 1 0\n  vertex 0 0 " + std::to_string(f + 1) + "\n endloop\nendfacet\n";
    }
    return text + "endsolid cube\n";
}

// The header is padded with NULs to 80 bytes and must be at most 80 characters. A uint32 declared
// count follows, then facets records of 50 bytes: twelve floats (a normal and three corners, the
// last corner's z set to f) and 2 attribute bytes. Making declared differ from facets builds a
// short file.
std::string binarySTL(const std::string& header, uint32_t facets, uint32_t declared) {
    std::string bytes = header + std::string(80 - header.size(), '\0') + bytesOf(declared);
    for (uint32_t f = 0; f < facets; ++f) {
        bytes += binary({0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, float(f)}) + std::string(2, '\0');
    }
    return bytes;
}

TEST_F(ArticulatedModelFormatsTest, STLInBothForms) {
    String name;
    Array<Vector3> corners;
    // Called directly, the reader returns the solid's name and a flat list of corners, three per
    // facet.
    ArticulatedModel::readASCIISTL(write("cube.stla", asciiCube("solid cube")), name, corners);
    EXPECT_EQ(name, "cube");
    EXPECT_EQ(corners.size(), 36);

    const auto ascii = load(write("cube.stl", asciiCube("solid cube")));
    ASSERT_NE(ascii->part("cube"), nullptr);
    // The part takes the solid's name, and its geometry is that name plus "_geom".
    EXPECT_EQ(ascii->geometryArray()[0]->name, "cube_geom");
    EXPECT_EQ(triangles(*ascii), 12);

    // A binary file whose header starts with "solid " but whose size fits its facets is binary.
    const auto solidHeader = load(write("solid.stl", binarySTL("solid made by a binary writer", 2, 2)));
    ASSERT_NE(solidHeader->part("solid made by a binary writer"), nullptr);
    EXPECT_EQ(triangles(*solidHeader), 2);
    const auto unnamed = load(write("unnamed.stl", binarySTL("", 1, 1)));
    // An empty header gives an empty part name, so the geometry is named just "_geom".
    EXPECT_EQ(unnamed->geometryArray()[0]->name, "_geom");

    // A count this large is refused before the file's length is checked against it.
    EXPECT_EQ(loadError(write("many.stl", binarySTL("", 0, 100000000))), "Unreasonable number of facets");
    EXPECT_EQ(loadError(write("short.stl", binarySTL("", 1, 3))), "The STL file holds fewer than the 3 facets its header declares");
    // The facet line lacks "normal".
    EXPECT_EQ(loadError(write("open.stla", "solid x\nfacet outer loop\n vertex 0 0 0\n vertex 1 0 0\n vertex 0 1 0\n"
                                           " endloop\nendfacet\n")),
              "Expected a symbol");
    EXPECT_EQ(loadError(write("odd.stla", "solid x\nfacet normal 0 0 1 inner loop\n")), "Expected 'outer', found inner");
    EXPECT_EQ(loadError(write("word.stla", "solid x\nfacets\n")), "Illegal symbol: facets");
}

TEST_F(ArticulatedModelFormatsTest, STLBinaryRecordsKeepTheirCornersInOrder) {
    // Two records, each a normal, three corners and two attribute bytes that are not zero.
    std::string bytes = std::string("two records") + std::string(69, '\0') + bytesOf(uint32_t(2));
    // The normal 9, 9, 9 is not among the corners read. The two attribute bytes are non-zero and
    // must not shift the next record.
    bytes += binary({9, 9, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9}) + "\x07\x01";
    bytes += binary({9, 9, 9, -1, -2, -3, -4, -5, -6, -7, -8, -9}) + "\xFF\x7F";
    String name;
    Array<Vector3> corners;
    ArticulatedModel::readBinarySTL(write("records.stl", bytes), name, corners);
    EXPECT_EQ(name, "two records");
    EXPECT_EQ(corners, (Array<Vector3>{Vector3(1, 2, 3), Vector3(4, 5, 6), Vector3(7, 8, 9), Vector3(-1, -2, -3),
                                       Vector3(-4, -5, -6), Vector3(-7, -8, -9)}));

    // A header of 80 characters without a NUL is a name of 80 characters; the facet count follows it.
    const std::string longName(80, 'n');
    corners.clear();
    // With no padding, the count starts right after the 80 'n' bytes.
    ArticulatedModel::readBinarySTL(write("long.stl", binarySTL(longName, 1, 1)), name, corners);
    EXPECT_EQ(name, longName);
    EXPECT_EQ(corners.size(), 3);
}

TEST_F(ArticulatedModelFormatsTest, STLFormIsToldByTheFirstLine) {
    // Any white space between "solid" and the name makes the text form, a tab as well as blanks.
    for (const char* firstLine : {"solid\tcube", "solid  cube", "solid \t cube", "solid\fcube", "solid\vcube"}) {
        const auto model = load(write("tab.stl", asciiCube(firstLine)));
        ASSERT_NE(model->part("cube"), nullptr) << firstLine;
        EXPECT_EQ(triangles(*model), 12) << firstLine;
    }
    // A text file shorter than a binary header is text.
    const auto tiny = load(write("tiny.stl", "solid\tt\nendsolid t\n"));
    EXPECT_NE(tiny->part("t"), nullptr);
    EXPECT_EQ(triangles(*tiny), 0);
    // "solid" alone names nothing: the text form calls its part "root", and by its header alone an
    // .stl file is binary.
    String name;
    Array<Vector3> corners;
    ArticulatedModel::readASCIISTL(write("alone.stla", asciiCube("solid")), name, corners);
    EXPECT_EQ(name, "root");
    EXPECT_EQ(load(write("alone.stla", asciiCube("solid")))->partArray()[0]->name, "root");
    // This name follows the same rule but is loaded from .stl: 184 bytes fit two facets, so the
    // file is read as binary and its part is named "solid".
    const auto binaryAlone = load(write("alone.stl", binarySTL("solid", 2, 2)));
    ASSERT_NE(binaryAlone->part("solid"), nullptr);
    EXPECT_EQ(triangles(*binaryAlone), 2);
    // A file that starts like text and is no binary file either says so, whatever its first line.
    for (const std::string& bytes : {asciiCube("solid"), asciiCube("solid\ncube"), binarySTL("solid", 1, 3)}) {
        const std::string message = loadError(write("neither.stl", bytes));
        EXPECT_EQ(message.rfind("The file is neither valid ASCII nor valid binary STL", 0), 0u) << message;
    }
    // A binary file that does not start with "solid" keeps its own message.
    EXPECT_EQ(loadError(write("short.stl", binarySTL("made by a writer", 1, 3))),
              "The STL file holds fewer than the 3 facets its header declares");
}

TEST_F(ArticulatedModelFormatsTest, ThreeDSObjectsMeshesAndMaterials) {
    // Material red: diffuse (1, 0, 0) and transparency 0.25.
    const std::string red = chunk(Parse3DS::MATENTRY, chunk(Parse3DS::MATNAME, std::string("red") + '\0') +
                                                          chunk(Parse3DS::MATDIFFUSE, chunk(Parse3DS::COLORF, binary({1, 0, 0}))) +
                                                          chunk(Parse3DS::MATTRANSPARENCY, chunk(Parse3DS::PERCENTF, binary({0.25f}))));
    const std::string scene =
        chunk(Parse3DS::MAIN3DS,
              chunk(Parse3DS::EDIT3DS, red + object3DS("box", triangle3DS(faceGroup("red") + faceGroup("blue"))) +
                                           object3DS("box", triangle3DS("")) + object3DS("box", "")));
    const auto model = load(write("scene.3ds", scene), "meshMergeCriterion = \"NEVER\";");
    ASSERT_NE(model->part("box"), nullptr);
    // Repeated object names get "_#1", "_#2" and so on, so each object keeps its own part.
    ASSERT_NE(model->part("box_#1"), nullptr);
    ASSERT_NE(model->part("box_#2"), nullptr);
    // Two groups, one whole-object mesh; the empty object has a part and no mesh.
    EXPECT_EQ(meshNames(*model), (std::vector<std::string>{"blue", "mesh", "red"}));
    for (const ArticulatedModel::Mesh* mesh : model->meshArray()) {
        if (mesh->name == "red") {
            const auto bsdf = mesh->material->bsdf();
            // The diffuse colour is scaled by 1 - transparency: 1 * (1 - 0.25) = 0.75. The
            // transparency itself becomes the grey transmission.
            EXPECT_EQ(bsdf->lambertian().constant(), Color4(0.75f, 0, 0, 1));
            EXPECT_EQ(bsdf->transmissive().constant(), Color3(0.25f, 0.25f, 0.25f));
        }
    }

    const auto stripped = load(write("strip.3ds", scene), "meshMergeCriterion = \"NEVER\"; stripMaterials = true;");
    for (const ArticulatedModel::Mesh* mesh : stripped->meshArray()) {
        if (mesh->name == "red") {
            // With stripMaterials the faces get the default 0.7 grey instead of red.
            EXPECT_EQ(mesh->material->bsdf()->lambertian().constant(), Color4(0.7f, 0.7f, 0.7f, 1));
        }
    }

    // Two groups of one material on one object merge by default: one mesh holds both.
    const std::string twice = scene3DS(material3DS("red", "") + object3DS("o", triangle3DS(faceGroup("red") + faceGroup("red"))));
    const auto merged = load(write("twice.3ds", twice));
    EXPECT_EQ(meshNames(*merged), (std::vector<std::string>{"red"}));
    EXPECT_EQ(triangles(*merged), 2);

    const std::string badCorner = chunk(Parse3DS::MAIN3DS, chunk(Parse3DS::EDIT3DS, object3DS("o", triangle3DS("", 7))));
    // The message names the object, the corner index and the vertex count.
    EXPECT_EQ(loadError(write("corner.3ds", badCorner)), "Object \"o\": face corner 7 is outside the 3 vertices");
    const std::string badFace =
        chunk(Parse3DS::MAIN3DS, chunk(Parse3DS::EDIT3DS, object3DS("o", triangle3DS(faceGroup("m", 5)))));
    EXPECT_EQ(loadError(write("face.3ds", badFace)), "Object \"o\": material group \"m\" names face 5 of 1");
}

TEST_F(ArticulatedModelFormatsTest, ThreeDSKeyframesPlaceThePartsAndTheVerticesFollow) {
    // The node turns a quarter about the file's z (the engine's y), mirrors the file's x and moves
    // to the file's (1, 2, 3), the engine's (-1, 3, 2).
    const std::string tracks = track3DS(Parse3DS::ROTTRACK, binary({float(M_PI) / 2, 0, 0, 1})) +
                               track3DS(Parse3DS::SCLTRACK, binary({-1, 1, 1})) +
                               track3DS(Parse3DS::POSTRACK, binary({1, 2, 3}));
    const auto model = load(write("keyed.3ds", scene3DS(object3DS("o", triangle3DS("")), node3DS("o", tracks))),
                            "cleanGeometrySettings = { allowVertexMerging = false }");
    // Parts are named after their objects.
    const ArticulatedModel::Part* part = model->part("o");
    ASSERT_NE(part, nullptr);
    // The mirror is taken out of the part's frame: what stays is the quarter turn.
    const Matrix3 quarterTurn = Matrix3::fromAxisAngle(Vector3(0, 1, 0), float(M_PI) / 2);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            EXPECT_NEAR(part->cframe.rotation[row][column], quarterTurn[row][column], 1e-6f) << row << ", " << column;
        }
    }
    // File (1, 2, 3) becomes engine (-1, 3, 2): x is negated and y and z swap.
    EXPECT_EQ(part->cframe.translation, Vector3(-1, 3, 2));
    // The file's positions are in the scene; the geometry holds them in the part's frame.
    const Vector3 scene[] = {Vector3(0, 0, 0), Vector3(-1, 0, 0), Vector3(0, 0, 1)};
    const CPUVertexArray& vertices = model->geometry("o_geom")->cpuVertexArray;
    ASSERT_EQ(vertices.size(), 3);
    // Worked check: the quarter turn about y sends (2, -3, 1) to (1, -3, -2), and adding the
    // translation (-1, 3, 2) gives the scene's (0, 0, 0).
    TarrowTest::expectNear(vertices.vertex[0].position, Vector3(2, -3, 1));
    for (int i = 0; i < 3; ++i) {
        TarrowTest::expectNear(part->cframe.pointToWorldSpace(vertices.vertex[i].position), scene[i]);
        // The file has no normals: each vertex gets its face's, the scene's up.
        TarrowTest::expectNear(part->cframe.vectorToWorldSpace(vertices.vertex[i].normal), Vector3(0, 1, 0));
    }
}

// Wraps one PERCENTF float in a chunk with the given id.
std::string percent3DS(uint16_t id, float value) { return chunk(id, chunk(Parse3DS::PERCENTF, binary({value}))); }

// The smoothness the loader gives a Phong exponent.
float smoothnessOf(double exponent) { return float((253.0 * std::sqrt((exponent - 1.0) / 1024.0) + 1.0) / 255.0); }

TEST_F(ArticulatedModelFormatsTest, ThreeDSMaterialTermsChannelByChannel) {
    // Channels of unequal values, so that one computed like another shows.
    const std::string tinted =
        material3DS("tinted", chunk(Parse3DS::MATDIFFUSE, chunk(Parse3DS::COLORF, binary({0.8f, 0.4f, 0.2f}))) +
                                  chunk(Parse3DS::MATSPECULAR, chunk(Parse3DS::COLORF, binary({1.0f, 0.5f, 0.25f}))) +
                                  percent3DS(Parse3DS::MATSHINSTRENGTH, 0.5f) + percent3DS(Parse3DS::MATSHININESS, 0.25f) +
                                  percent3DS(Parse3DS::MATTRANSPARENCY, 0.5f));
    const std::string scene =
        scene3DS(tinted + material3DS("plain", "") + object3DS("o", triangle3DS(faceGroup("tinted") + faceGroup("plain"))));
    // NEVER keeps the two face groups as meshes named after their materials.
    const auto model = load(write("terms.3ds", scene), "meshMergeCriterion = \"NEVER\";");
    ASSERT_NE(model->mesh("tinted"), nullptr);
    ASSERT_NE(model->mesh("plain"), nullptr);

    struct Expected {
        const char* mesh;
        Color4 lambertian;
        Color3 glossy;
        float smoothness;
        float transmissive;
    };
    // For tinted, the diffuse (0.8, 0.4, 0.2) times (1 - 0.5) is (0.4, 0.2, 0.1). The glossy term
    // is 0.5 strength times specular (1, 0.5, 0.25), halved again: (0.25, 0.125, 0.0625).
    const Expected cases[] = {
        // Half transparent: diffuse and glossy (strength 0.5 x specular) halved; exponent 0.25 x 512.
        {"tinted", Color4(0.4f, 0.2f, 0.1f, 1), Color3(0.25f, 0.125f, 0.0625f), smoothnessOf(128), 0.5f},
        // A material with only a name: white, glossy 0.25, exponent of shininess 0.8 truncated to 409.
        {"plain", Color4(1, 1, 1, 1), Color3(0.25f, 0.25f, 0.25f), smoothnessOf(409), 0.0f},
    };
    // Checks all four lambertian channels, three glossy channels, each transmissive channel
    // against one scalar, and the smoothness in glossy alpha. Neither material gets emission or a
    // bump map.
    for (const Expected& expected : cases) {
        SCOPED_TRACE(expected.mesh);
        const ArticulatedModel::Mesh* mesh = model->mesh(expected.mesh);
        const auto bsdf = mesh->material->bsdf();
        const Color4 lambertian = bsdf->lambertian().constant();
        const Color4 glossy = bsdf->glossy().constant();
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(lambertian[c], expected.lambertian[c], 1e-6f) << "lambertian channel " << c;
        }
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(glossy[c], expected.glossy[c], 1e-6f) << "glossy channel " << c;
            EXPECT_NEAR(bsdf->transmissive().constant()[c], expected.transmissive, 1e-6f);
        }
        // The tolerance is looser than the other checks because smoothness passes through a square
        // root.
        EXPECT_NEAR(glossy.a, expected.smoothness, 1e-5f);
        EXPECT_EQ(mesh->material->emissive().constant(), Color3(0, 0, 0));
        EXPECT_EQ(mesh->material->bump(), nullptr);
    }
}

TEST_F(ArticulatedModelFormatsTest, ThreeDSTextureCoordinatesOnlyWhereTheObjectHasThem) {
    const auto uv = [](const std::vector<float>& coordinates) {
        // The chunk holds a uint16 pair count, then the float pairs.
        return chunk(Parse3DS::TRIUV, bytesOf(uint16_t(coordinates.size() / 2)) + binary(coordinates));
    };
    // One vertex with one coordinate pair, and a face that uses it three times.
    const std::string dot = chunk(Parse3DS::TRIVERTS, bytesOf(uint16_t(1)) + binary({2, 0, 0})) +
                            chunk(Parse3DS::TRIFACES, bytesOf(uint16_t(1)) + std::string(8, '\0')) + uv({0.5f, 0.25f});
    // One coordinate pair for the first vertex list, then a second list of many vertices.
    const std::string outgrown = chunk(Parse3DS::TRIVERTS, bytesOf(uint16_t(1)) + binary({2, 0, 0})) +
                                 uv({0.5f, 0.25f}) + triangle3DS("");
    // mapped has one pair per vertex of its triangle; bare has no TRIUV chunk.
    const std::string scene = scene3DS(object3DS("mapped", triangle3DS("") + uv({0.25f, 0.75f, 1, 0.75f, 0.25f, 0.5f})) +
                                       object3DS("bare", triangle3DS("")) + object3DS("dot", dot) +
                                       object3DS("outgrown", outgrown));
    const auto model = load(write("uv.3ds", scene), "meshMergeCriterion = \"NEVER\";");
    ASSERT_NE(model->geometry("mapped_geom"), nullptr);
    ASSERT_NE(model->geometry("bare_geom"), nullptr);
    ASSERT_NE(model->geometry("dot_geom"), nullptr);
    ASSERT_NE(model->geometry("outgrown_geom"), nullptr);
    EXPECT_TRUE(model->geometry("mapped_geom")->cpuVertexArray.hasTexCoord0);
    EXPECT_FALSE(model->geometry("bare_geom")->cpuVertexArray.hasTexCoord0);
    EXPECT_TRUE(model->geometry("dot_geom")->cpuVertexArray.hasTexCoord0);
    EXPECT_FALSE(model->geometry("outgrown_geom")->cpuVertexArray.hasTexCoord0);
    // The later list of three vertices is the one kept.
    EXPECT_EQ(model->geometry("outgrown_geom")->cpuVertexArray.size(), 3);
    // The file's v runs upwards; the vertex at (1, 0, 0) carries (1, 0.75).
    for (const CPUVertexArray::Vertex& vertex : model->geometry("mapped_geom")->cpuVertexArray.vertex) {
        if (vertex.position == Vector3(1, 0, 0)) {
            // The file's (1, 0.75) becomes (1, 1 - 0.75) = (1, 0.25).
            EXPECT_EQ(vertex.texCoord0, Vector2(1, 0.25f));
        }
    }
    // The file's (0.5, 0.25) becomes (0.5, 0.75).
    EXPECT_EQ(model->geometry("dot_geom")->cpuVertexArray.vertex[0].texCoord0, Vector2(0.5f, 0.75f));
}

} // namespace
} // namespace Tarrow
