// The COLLADA and FBX import: small COLLADA files read through Assimp, scenes built by hand for what
// Assimp's own steps never hand over, and materials converted from Assimp material tables.
#include "../render/EffectGLTest.h"

#include <GLTarrow/model/ArticulatedModel.h>
#include <GLTarrow/model/AssimpImport.h>
#include <GLTarrow/render/UniversalSurface.h>
#include <TemporaryDirectory.h>
#include <VectorExpectations.h>

#include <Tarrow/core/FileSystem.h>
#include <Tarrow/image/Image.h>
#include <Tarrow/math/Color4uint8.h>
#include <Tarrow/platform/childProcess.h>

#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace Tarrow {
namespace {

using Part = ArticulatedModel::Part;

// ---- COLLADA text --------------------------------------------------------------------------------

std::string colladaFile(const std::string& libraries, const std::string& nodes) {
    // Wraps the given library markup and visual-scene nodes in a COLLADA 1.4.1 document with metre
    // units and Y up. The visual scene is named "Scene", so top-level nodes come in under a part
    // of that name, as the first test checks.
    return R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><unit meter="1"/><up_axis>Y_UP</up_axis></asset>
)" + libraries + R"(
  <library_visual_scenes><visual_scene id="Scene" name="Scene">)" +
           nodes + R"(</visual_scene></library_visual_scenes>
  <scene><instance_visual_scene url="#Scene"/></scene>
</COLLADA>
)";
}

// Emits a float source of 3 * count numbers, read with stride 3, and a vertices element that
// points at it. All ids are derived from `id` ("-p", "-pa", "-v"), so each geometry id must be
// unique. For example, count 3 gives float_array count="9", the text the crash test searches for.
std::string positions(const std::string& id, const std::string& values, int count) {
    return "<source id=\"" + id + "-p\"><float_array id=\"" + id + "-pa\" count=\"" + std::to_string(3 * count) +
           "\">" + values + "</float_array><technique_common><accessor source=\"#" + id + "-pa\" count=\"" +
           std::to_string(count) +
           "\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/>"
           "<param name=\"Z\" type=\"float\"/></accessor></technique_common></source><vertices id=\"" +
           id + "-v\"><input semantic=\"POSITION\" source=\"#" + id + "-p\"/></vertices>";
}

// Builds one triangle list whose only input is VERTEX at offset 0, so each index names one vertex.
// `triangles` must equal the index count over three; the quad's "0 1 2 2 1 3" gives 2. The list is
// bound to material symbol "m", which instance() resolves.
std::string geometry(const std::string& id, const std::string& values, int count, const std::string& indices,
                     int triangles) {
    return "<geometry id=\"" + id + "\" name=\"" + id + "\"><mesh>" + positions(id, values, count) +
           "<triangles count=\"" + std::to_string(triangles) + "\" material=\"m\"><input semantic=\"VERTEX\" source=\"#" +
           id + "-v\" offset=\"0\"/><p>" + indices + "</p></triangles></mesh></geometry>";
}

// Binds symbol "m", the one geometry() uses, to the material with id `material`. Any geometry can
// therefore be instanced with any material from the libraries.
std::string instance(const std::string& geometryId, const std::string& material) {
    return "<instance_geometry url=\"#" + geometryId +
           "\"><bind_material><technique_common><instance_material symbol=\"m\" target=\"#" + material +
           "\"/></technique_common></bind_material></instance_geometry>";
}

// A red Phong material and a blue Lambert one; a triangle "tri" and a quad "quad" at z = 1.
const std::string HIERARCHY_LIBRARIES = R"(
  <library_effects>
    <effect id="red-fx"><profile_COMMON><technique sid="t"><phong>
      <diffuse><color>1 0 0 1</color></diffuse><specular><color>0.5 0.5 0.5 1</color></specular>
      <shininess><float>100</float></shininess></phong></technique></profile_COMMON></effect>
    <effect id="blue-fx"><profile_COMMON><technique sid="t"><lambert>
      <diffuse><color>0 0 1 1</color></diffuse></lambert></technique></profile_COMMON></effect>
  </library_effects>
  <library_materials>
    <material id="red" name="red"><instance_effect url="#red-fx"/></material>
    <material id="blue" name="blue"><instance_effect url="#blue-fx"/></material>
  </library_materials>
  <library_geometries>)" + geometry("tri", "0 0 0 1 0 0 0 1 0", 3, "0 1 2", 1) +
                                         geometry("quad", "0 0 1 1 0 1 0 1 1 1 1 1", 4, "0 1 2 2 1 3", 2) +
                                         "</library_geometries>";

// Three joints in a chain (b0 at the origin, b1 one up, b2 two up) skinning a quad: vertex (1, 0, 0)
// is weighted 0.6 to b2 and 0.4 to b1. b1 moves along x over 2 s.
const std::string SKINNED_FILE = colladaFile(
    "<library_geometries>" + geometry("g", "0 0 0 1 0 0 0 1 0 1 1 0", 4, "0 1 2 2 1 3", 2) +
        R"(</library_geometries>
  <library_controllers><controller id="skin"><skin source="#g">
    <bind_shape_matrix>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</bind_shape_matrix>
    <source id="j"><Name_array id="j-a" count="3">b0 b1 b2</Name_array><technique_common>
      <accessor source="#j-a" count="3" stride="1"><param name="JOINT" type="name"/></accessor></technique_common></source>
    <source id="ibm"><float_array id="ibm-a" count="48">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1
      1 0 0 0 0 1 0 -1 0 0 1 0 0 0 0 1  1 0 0 0 0 1 0 -2 0 0 1 0 0 0 0 1</float_array><technique_common>
      <accessor source="#ibm-a" count="3" stride="16"><param name="TRANSFORM" type="float4x4"/></accessor></technique_common></source>
    <source id="w"><float_array id="w-a" count="4">1 0.6 0.4 1</float_array><technique_common>
      <accessor source="#w-a" count="4" stride="1"><param name="WEIGHT" type="float"/></accessor></technique_common></source>
    <joints><input semantic="JOINT" source="#j"/><input semantic="INV_BIND_MATRIX" source="#ibm"/></joints>
    <vertex_weights count="4"><input semantic="JOINT" source="#j" offset="0"/><input semantic="WEIGHT" source="#w" offset="1"/>
      <vcount>1 2 1 1</vcount><v>0 0 2 1 1 2 1 3 0 3</v></vertex_weights>
  </skin></controller></library_controllers>
  <library_animations><animation id="walk">
    <source id="t"><float_array id="t-a" count="3">0 1 2</float_array><technique_common>
      <accessor source="#t-a" count="3" stride="1"><param name="TIME" type="float"/></accessor></technique_common></source>
    <source id="m"><float_array id="m-a" count="48">1 0 0 0 0 1 0 1 0 0 1 0 0 0 0 1
      1 0 0 1 0 1 0 1 0 0 1 0 0 0 0 1  1 0 0 2 0 1 0 1 0 0 1 0 0 0 0 1</float_array><technique_common>
      <accessor source="#m-a" count="3" stride="16"><param name="TRANSFORM" type="float4x4"/></accessor></technique_common></source>
    <sampler id="s"><input semantic="INPUT" source="#t"/><input semantic="OUTPUT" source="#m"/></sampler>
    <channel source="#s" target="b1/transform"/>
  </animation></library_animations>)",
    R"(
  <node id="b0" sid="b0" name="b0" type="JOINT">
    <node id="b1" sid="b1" name="b1" type="JOINT"><matrix sid="transform">1 0 0 0 0 1 0 1 0 0 1 0 0 0 0 1</matrix>
      <node id="b2" sid="b2" name="b2" type="JOINT"><matrix sid="transform">1 0 0 0 0 1 0 1 0 0 1 0 0 0 0 1</matrix></node>
    </node>
  </node>
  <node id="body" name="body"><instance_controller url="#skin"><skeleton>#b0</skeleton></instance_controller></node>)");

// ---- Scenes built by hand ----------------------------------------------------------------------------

/** A triangle in the xy plane, facing +z, its corners moved by `offset`. */
aiMesh* triangle(const char* name, float offset = 0.0f) {
    // The mesh and its arrays come from new; once they are handed to scene(), the aiScene
    // destructor frees them.
    auto* mesh = new aiMesh();
    mesh->mName = aiString(name);
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mNumVertices = 3;
    // Only x is shifted, so offset 5 puts the corners at (5,0,0), (6,0,0) and (5,1,0). Tests use
    // this to tell two meshes of one node apart by x.
    mesh->mVertices = new aiVector3D[3]{{offset, 0, 0}, {offset + 1, 0, 0}, {offset, 1, 0}};
    mesh->mNormals = new aiVector3D[3]{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    mesh->mNumFaces = 1;
    mesh->mFaces = new aiFace[1];
    mesh->mFaces[0].mNumIndices = 3;
    mesh->mFaces[0].mIndices = new unsigned int[3]{0, 1, 2};
    return mesh;
}

// Builds a node whose mesh numbers index the scene's mMeshes. The child and mesh arrays are
// allocated only when non-empty, so a leaf keeps aiNode's zero count and null array.
aiNode* node(const char* name, std::vector<aiNode*> children = {}, std::vector<unsigned int> meshes = {}) {
    auto* result = new aiNode(name);
    if (!children.empty()) {
        result->mNumChildren = unsigned(children.size());
        result->mChildren = new aiNode*[children.size()];
        for (size_t i = 0; i < children.size(); ++i) {
            result->mChildren[i] = children[i];
            // Each child points back at the node that now owns it, as in a tree Assimp builds
            // itself.
            children[i]->mParent = result;
        }
    }
    if (!meshes.empty()) {
        result->mNumMeshes = unsigned(meshes.size());
        result->mMeshes = new unsigned int[meshes.size()];
        std::copy(meshes.begin(), meshes.end(), result->mMeshes);
    }
    return result;
}

/** A scene that owns the nodes and meshes given (aiScene frees them). */
std::unique_ptr<aiScene> scene(aiNode* root, std::vector<aiMesh*> meshes) {
    // The returned scene owns `root` and every mesh. No materials are set here, so the material
    // count stays zero unless a test fills it in.
    auto result = std::make_unique<aiScene>();
    result->mRootNode = root;
    result->mNumMeshes = unsigned(meshes.size());
    // With no meshes this is a zero-length array, which is how the "no meshes" case below is
    // built.
    result->mMeshes = new aiMesh*[meshes.size()];
    std::copy(meshes.begin(), meshes.end(), result->mMeshes);
    return result;
}

// Grows mBones by one: the existing bone pointers are copied into an array one longer, the old
// array (not the bones) is deleted, and the new bone is appended. On a mesh without bones, mBones
// is null, the copied range is empty and delete[] of null does nothing. The default offset is
// Assimp's identity matrix.
void addBone(aiMesh* mesh, const char* name, std::vector<aiVertexWeight> weights,
             const aiMatrix4x4& offset = aiMatrix4x4()) {
    aiBone** bones = new aiBone*[mesh->mNumBones + 1];
    std::copy(mesh->mBones, mesh->mBones + mesh->mNumBones, bones);
    delete[] mesh->mBones;
    mesh->mBones = bones;
    auto* bone = new aiBone();
    bone->mName = aiString(name);
    bone->mOffsetMatrix = offset;
    bone->mNumWeights = unsigned(weights.size());
    bone->mWeights = new aiVertexWeight[weights.size()];
    std::copy(weights.begin(), weights.end(), bone->mWeights);
    // Post-increment writes the bone at the old count, then counts it.
    mesh->mBones[mesh->mNumBones++] = bone;
}

// Imports straight from an in-memory scene under the fixed path "/models/hand.dae". Error tests
// search messages for that path.
std::shared_ptr<ArticulatedModel> imported(const aiScene& scene,
                                           ColladaOptions::TransmissiveChoice choice = ColladaOptions::NORMAL) {
    const auto model = ArticulatedModel::createEmpty("hand");
    AssimpImport::importScene(*model, &scene, "/models/hand.dae", choice);
    return model;
}

// Returns the String the import throws, or an empty string when it succeeds. Tests look for
// expected text in the result, so an empty result fails them.
std::string importError(const aiScene& scene) {
    try {
        imported(scene);
    } catch (const String& message) {
        return message;
    }
    return "";
}

// Formats each part as "name<parent>", with nothing between the brackets for a root, e.g.
// "part0<root>".
std::vector<std::string> partNames(const ArticulatedModel& model) {
    std::vector<std::string> names;
    for (const Part* part : model.partArray()) {
        names.push_back(part->name + "<" + (part->parent != nullptr ? part->parent->name : "") + ">");
    }
    return names;
}

// Fixture on top of EffectGLTest, whose `device` the bone and texture readbacks use. It writes
// model files into a per-fixture temporary directory and loads them through
// ArticulatedModel::create.
class AssimpImportGLTest : public TarrowTest::EffectGLTest {
protected:
    std::shared_ptr<ArticulatedModel> load(const std::string& name, const std::string& text,
                                           const std::string& fields = "") {
        // Writes `text` under `name` in the temporary directory and loads the path that write
        // returns.
        return loadPath(directory.write(name, text), fields);
    }

    std::shared_ptr<ArticulatedModel> loadPath(const std::string& path, const std::string& fields = "") {
        // Dropping the cached view of the directory makes a file written just before this call
        // visible to the loader.
        FileSystem::clearCache(directory.path());
        // `fields` is spliced into the Specification text after the filename, e.g.
        // "cleanGeometrySettings = { allowVertexMerging = false }".
        return ArticulatedModel::create(ArticulatedModel::Specification(Any::fromString(
            "ArticulatedModel::Specification { filename = \"" + path + "\"; " + fields + " }")));
    }

    TarrowTest::TemporaryDirectory directory;
};

// ---- Files ---------------------------------------------------------------------------------------

TEST_F(AssimpImportGLTest, nodesBecomePartsAndScalesAreBakedIntoTheirVertices) {
    // top scales by 2 and moves by (1,0,0); child moves by (0,3,0) inside it; pair only moves by
    // (5,0,0) and holds both the triangle and the quad. COLLADA matrices are row-major, so each
    // translation is the last column.
    const std::string nodes = R"(
  <node id="top" name="top"><matrix>2 0 0 1 0 2 0 0 0 0 2 0 0 0 0 1</matrix>)" + instance("tri", "red") +
                              R"(<node id="child" name="child"><matrix>1 0 0 0 0 1 0 3 0 0 1 0 0 0 0 1</matrix>)" +
                              instance("tri", "red") + R"(</node></node>
  <node id="pair" name="pair"><matrix>1 0 0 5 0 1 0 0 0 0 1 0 0 0 0 1</matrix>)" +
                              instance("tri", "red") + instance("quad", "blue") + "</node>";
    // Without vertex merging, pair_geom's count stays the plain sum of its meshes' vertices.
    const auto model = load("scene.dae", colladaFile(HIERARCHY_LIBRARIES, nodes),
                            "cleanGeometrySettings = { allowVertexMerging = false }");

    const Part* top = model->part("top");
    const Part* child = model->part("child");
    const Part* pair = model->part("pair");
    // Stops the test before the dereferences below if any node failed to become a part.
    ASSERT_TRUE(top && child && pair);
    EXPECT_EQ(top->parent, model->part("Scene"));
    EXPECT_EQ(child->parent, top);
    // The scaling node and everything below it keep identity frames; the vertices carry the transform.
    EXPECT_TRUE(top->cframe.isIdentity());
    EXPECT_TRUE(child->cframe.isIdentity());
    EXPECT_EQ(pair->cframe.translation, Vector3(5, 0, 0)) << "a rigid node keeps its frame";
    // Bounds of a named geometry's CPU vertices. Geometries are looked up as the node name plus
    // "_geom".
    const auto box = [&](const char* geometryName) {
        const ArticulatedModel::Geometry* geometry = model->geometry(geometryName);
        EXPECT_NE(geometry, nullptr) << geometryName;
        AABox bounds = AABox::empty();
        for (const CPUVertexArray::Vertex& vertex : geometry->cpuVertexArray.vertex) {
            bounds.merge(vertex.position);
        }
        return bounds;
    };
    // The triangle corners (0,0,0), (1,0,0) and (0,1,0), scaled by 2 and moved by (1,0,0), become
    // (1,0,0), (3,0,0) and (1,2,0).
    EXPECT_EQ(box("top_geom").low(), Vector3(1, 0, 0));
    EXPECT_EQ(box("top_geom").high(), Vector3(3, 2, 0));
    // child: its own translation (0, 3, 0) under the parent's scale and offset.
    EXPECT_EQ(box("child_geom").low(), Vector3(1, 6, 0));
    // The child's (0,3,0) is scaled to (0,6,0) and moved by (1,0,0), giving y from 6 to 8.
    EXPECT_EQ(box("child_geom").high(), Vector3(3, 8, 0));

    // Two meshes of one node share one geometry; the second's indices follow the first's vertices.
    const ArticulatedModel::Geometry* shared = model->geometry("pair_geom");
    ASSERT_NE(shared, nullptr);
    // 7 = 3 triangle vertices + 4 quad vertices.
    EXPECT_EQ(shared->cpuVertexArray.size(), 7);
    std::vector<const ArticulatedModel::Mesh*> pairMeshes;
    for (const ArticulatedModel::Mesh* mesh : model->meshArray()) {
        if (mesh->geometry == shared) {
            pairMeshes.push_back(mesh);
        }
    }
    ASSERT_EQ(pairMeshes.size(), 2u);
    // The order of the pair's two meshes is not assumed; they are told apart by name.
    const ArticulatedModel::Mesh* quad = pairMeshes[0]->name == "quad" ? pairMeshes[0] : pairMeshes[1];
    const ArticulatedModel::Mesh* tri = pairMeshes[0]->name == "quad" ? pairMeshes[1] : pairMeshes[0];
    EXPECT_EQ(quad->triangleCount(), 2);
    // pair only moves along x, so quad vertices stay at z = 1 and triangle vertices at z = 0. An
    // index into the wrong mesh's range would fail here.
    for (int32_t index : quad->cpuIndexArray) {
        EXPECT_EQ(shared->cpuVertexArray.vertex[index].position.z, 1.0f) << "quad indices reach quad vertices";
    }
    for (int32_t index : tri->cpuIndexArray) {
        EXPECT_EQ(shared->cpuVertexArray.vertex[index].position.z, 0.0f);
    }

    // Materials come through: red is Phong with exponent 100, blue is plain Lambert.
    EXPECT_EQ(tri->material->name(), "red");
    EXPECT_EQ(quad->material->name(), "blue");
    // The red effect's diffuse (1 0 0) becomes the Lambertian constant.
    EXPECT_EQ(tri->material->bsdf()->lambertian().constant().rgb(), Color3(1, 0, 0));
}

TEST_F(AssimpImportGLTest, skinnedFilesGiveBonesWeightsAndAnimations) {
    // Merging is off so vertex (1,0,0) keeps its own bone data for the search below.
    const auto model = load("skinned.dae", SKINNED_FILE, "cleanGeometrySettings = { allowVertexMerging = false }");
    ASSERT_EQ(model->boneArray().size(), 3);
    EXPECT_EQ(model->boneArray()[0]->name, "b0");
    EXPECT_EQ(model->boneArray()[1]->name, "b1");
    EXPECT_EQ(model->boneArray()[2]->name, "b2");
    // b2's inverse bind matrix has -2 in its row-major y translation slot.
    EXPECT_EQ(model->boneArray()[2]->inverseBindPoseTransform.translation, Vector3(0, -2, 0));
    ASSERT_NE(model->boneTexture(), nullptr);
    // Two texels across per bone times three bones gives 6; the two rows hold each bone's four
    // columns.
    EXPECT_EQ(model->boneTexture()->width(), 6);
    EXPECT_EQ(model->boneTexture()->height(), 2);

    const CPUVertexArray& vertices = model->part("body") != nullptr ? model->geometry("body_geom")->cpuVertexArray
                                                                     : CPUVertexArray();
    // Bone indices and weights must exist for every vertex, not only for some.
    ASSERT_TRUE(vertices.hasBones);
    ASSERT_EQ(vertices.boneIndices.size(), vertices.size());
    bool found = false;
    for (int v = 0; v < vertices.size(); ++v) {
        // Vertex 1 has vcount 2; its pairs (2,1) and (1,2) give joint 2 weight 0.6 and joint 1
        // weight 0.4. The expectation lists bone 1 first and leaves the two unused slots at 0.
        if (vertices.vertex[v].position == Vector3(1, 0, 0)) {
            found = true;
            EXPECT_EQ(vertices.boneIndices[v], (CPUVertexArray::BoneIndices{1, 2, 0, 0}));
            EXPECT_EQ(vertices.boneWeights[v], Vector4(0.4f, 0.6f, 0, 0));
        }
    }
    EXPECT_TRUE(found);
    const ArticulatedModel::Mesh* mesh = model->meshArray()[0];
    EXPECT_EQ(mesh->boneTexture, model->boneTexture());
    // Joint 0 weights vertices 0 and 3, joint 1 weights vertices 1 and 2, and joint 2 weights
    // vertex 1.
    EXPECT_EQ(mesh->contributingJoints.size(), 3) << "every bone weights some vertex of the quad";

    ASSERT_EQ(model->animationTable().size(), 1);
    const ArticulatedModel::Animation& animation = model->animationTable().begin()->value;
    // The time source "0 1 2" ends at 2, giving a 2 s duration.
    EXPECT_DOUBLE_EQ(animation.duration, 2.0);
    const PhysicsFrameSpline* spline = animation.poseSpline.getPointer("b1");
    ASSERT_NE(spline, nullptr);
    ASSERT_EQ(spline->time.size(), 3);
    EXPECT_FLOAT_EQ(spline->time[1], 1.0f);
    EXPECT_FLOAT_EQ(spline->time[2], 2.0f);
    // The second key's matrix has 1 in its row-major x translation slot.
    EXPECT_NEAR(spline->control[1].translation.x, 1.0f, 1e-5f);
    // The file gives no behaviour before or after the keys, and the spline clamps.
    EXPECT_EQ(spline->extrapolationMode, SplineExtrapolationMode::CLAMP);
}

// Poses the skinned file with turned and moved bones, so that every entry of every frame differs from the
// others, and checks the bone texture's texels of the first `bonesKept` bones against their skinning frames.
void expectBoneTexels(ArticulatedModel& model, Texture& bones, int bonesKept, RenderDevice& device) {
    // Skewed axes and distinct angles give every rotation entry a distinct value, so a swapped or
    // misplaced texel would not match.
    model.part("b1")->cframe = CoordinateFrame(Matrix3::fromAxisAngle(Vector3(1, 2, 3).direction(), 0.5f), Vector3(1, 2, 3));
    model.part("b2")->cframe = CoordinateFrame(Matrix3::fromAxisAngle(Vector3(-3, 1, 2).direction(), 1.2f), Vector3(-4, 5, 6));
    // The whole model is turned about y and moved, so skinning frames include the placement.
    const CoordinateFrame placed(Matrix3::fromAxisAngle(Vector3(0, 1, 0), 0.3f), Vector3(0.5f, 0, -7));
    Array<std::shared_ptr<Surface>> surfaces;
    // Posing is what writes the bone texture; the same arguments are passed again below to get the
    // expected frames.
    model.pose(surfaces, placed, ArticulatedModel::defaultPose(), placed, ArticulatedModel::defaultPose());

    Table<Part*, CoordinateFrame> current;
    Table<Part*, CoordinateFrame> previous;
    model.computePartTransforms(current, previous, placed, ArticulatedModel::defaultPose(), placed,
                                ArticulatedModel::defaultPose());
    for (int b = 0; b < bonesKept; ++b) {
        // The expected value per bone comes from the same part transforms the pose used.
        const CoordinateFrame frame = ArticulatedModel::skinningFrame(model.boneArray()[b], current);
        const Matrix3& r = frame.rotation;
        // Two texels across and two down per bone: rotation columns 0 and 2 above, 1 and the translation below.
        const struct {
            int x, y;
            Color4 expected;
        } texels[] = {{2 * b, 0, Color4(r[0][0], r[1][0], r[2][0], 0)},
                      {2 * b, 1, Color4(r[0][1], r[1][1], r[2][1], 0)},
                      {2 * b + 1, 0, Color4(r[0][2], r[1][2], r[2][2], 0)},
                      {2 * b + 1, 1, Color4(frame.translation.x, frame.translation.y, frame.translation.z, 1)}};
        for (const auto& texel : texels) {
            // Reads back from the GPU. Bone b occupies columns 2b and 2b+1, so bone 1 is read at
            // (2,0), (2,1), (3,0) and (3,1).
            const Color4 read = bones.readTexel(texel.x, texel.y, &device);
            for (int c = 0; c < 4; ++c) {
                EXPECT_NEAR(read[c], texel.expected[c], 1e-5f) << "bone " << b << ", texel (" << texel.x << ", "
                                                                << texel.y << "), channel " << c;
            }
        }
    }
}

TEST_F(AssimpImportGLTest, posingWritesEachBonesSkinningFrameIntoTheBoneTexture) {
    // Vertex merging is left on here; the texture layout does not depend on it.
    const auto model = load("skinned.dae", SKINNED_FILE);
    ASSERT_EQ(model->boneArray().size(), 3);
    ASSERT_NE(model->boneTexture(), nullptr);
    // The model's own 6 x 2 texture holds all three bones.
    expectBoneTexels(*model, *model->boneTexture(), 3, *device);
}

TEST_F(AssimpImportGLTest, skinnedSurfacesStandAtTheOriginAndTakeTheirBoundsFromTheirJoints) {
    const auto model = load("skinned.dae", SKINNED_FILE);
    ASSERT_EQ(model->meshArray().size(), 1);
    const AABox& rest = model->meshArray()[0]->boxBounds;
    // The rest bounds are the unposed quad: x and y from 0 to 1 at z = 0.
    ASSERT_EQ(rest.low(), Vector3(0, 0, 0));
    ASSERT_EQ(rest.high(), Vector3(1, 1, 0));
    // In the bind pose each joint's inverse bind pose undoes its offset up the chain, so every
    // skinning frame is the placement alone and the bounds are the quad's, placed.
    const CoordinateFrame placed(Vector3(0.5f, 0, -7));
    Array<std::shared_ptr<Surface>> surfaces;
    model->pose(surfaces, placed, ArticulatedModel::defaultPose(), placed, ArticulatedModel::defaultPose());
    ASSERT_EQ(surfaces.size(), 1);
    const auto surface = std::dynamic_pointer_cast<UniversalSurface>(surfaces[0]);
    ASSERT_NE(surface, nullptr);
    // The bone texture moves the vertices; the surface itself stands at the origin.
    EXPECT_TRUE(surface->frame().isIdentity());
    EXPECT_TRUE(surface->previousFrame().isIdentity());
    const UniversalSurface::GPUGeom& geom = *surface->gpuGeom();
    // (0,0,0) + (0.5,0,-7) and (1,1,0) + (0.5,0,-7) give these corners, and the sphere centre (1,
    // 0.5, -7) is their midpoint.
    TarrowTest::expectNear(geom.boxBounds.low(), Vector3(0.5f, 0, -7));
    TarrowTest::expectNear(geom.boxBounds.high(), Vector3(1.5f, 1, -7));
    TarrowTest::expectNear(geom.sphereBounds.center, Vector3(1, 0.5f, -7));
    // The surface gets its own GPU geometry with posed bounds, while the mesh's stays at rest.
    EXPECT_NE(surface->gpuGeom(), model->meshArray()[0]->gpuGeom) << "the mesh keeps its own bounds";
    EXPECT_EQ(model->meshArray()[0]->gpuGeom->boxBounds, rest);
}

TEST_F(AssimpImportGLTest, aBoneTextureNarrowerThanTheSkeletonKeepsItsFirstBonesWhole) {
    const auto model = load("skinned.dae", SKINNED_FILE);
    ASSERT_EQ(model->boneArray().size(), 3);
    // Room for two of the three bones: the third must not wrap into the second row over the first bone.
    const std::shared_ptr<Texture> narrow = Texture::createEmpty("narrow", 4, 2, ImageFormat::RGBA32F(), Texture::DIM_2D,
                                                                 Texture::Settings::buffer(), 1);
    model->setBoneTexture(narrow);
    // Only bones 0 and 1 are checked, at columns 0 to 3.
    expectBoneTexels(*model, *narrow, 2, *device);
}

TEST_F(AssimpImportGLTest, badFilesFailWithTheirNameAndNoModel) {
    // A valid one-node file; the truncated case keeps the first half of its characters.
    const std::string whole = colladaFile(HIERARCHY_LIBRARIES, "<node name=\"n\">" + instance("tri", "red") + "</node>");
    const struct {
        const char* name;
        std::string text;
        const char* expected;
    } cases[] = {
        {"truncated.dae", whole.substr(0, whole.size() / 2), "Assimp cannot read it"},
        {"empty.dae", "", "Assimp cannot read it"},
        {"notxml.fbx", "not a model at all", "Assimp cannot read it"},
        {"nomeshes.dae", colladaFile("", "<node name=\"lonely\"/>"), "No meshes"},
    };
    // Each case must throw a message naming both the reason and the file's full path.
    for (const auto& c : cases) {
        std::string message;
        try {
            load(c.name, c.text);
        } catch (const String& error) {
            message = error;
        }
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.name << ": " << message;
        EXPECT_NE(message.find(directory / c.name), std::string::npos) << "names the file: " << message;
    }
}

/** Sets the importer's time limit for one test. */
class TimeLimit {
public:
    // Sets the limit on construction and restores the default on destruction, so it is reset even
    // when an ASSERT leaves the test early.
    explicit TimeLimit(double seconds) { AssimpImport::setTimeLimit(seconds); }
    ~TimeLimit() { AssimpImport::setTimeLimit(AssimpImport::DEFAULT_TIME_LIMIT); }
};

TEST_F(AssimpImportGLTest, filesThatCrashOrHangTheImporterFailWithTheirNameAndTheProcessGoesOn) {
    // A float array that says it holds no values yet holds nine: Assimp 5.2 reads through a null pointer.
    std::string crashing =
        colladaFile("<library_geometries>" + geometry("tri", "0 0 0 1 0 0 0 1 0", 3, "0 1 2", 1) + "</library_geometries>",
                    "<node name=\"n\"><instance_geometry url=\"#tri\"/></node>");
    // count="9" is the triangle's float_array (3 vertices times 3), the first match in the text.
    const size_t count = crashing.find("count=\"9\"");
    ASSERT_NE(count, std::string::npos);
    // Nine characters is exactly the length of count="9", so only the digit changes.
    crashing.replace(count, 9, "count=\"0\"");
    const std::string crashPath = directory.write("crash.dae", crashing);
    // The crash happens in a child process, so it cannot take the test runner down; the child gets
    // at most 60 s.
    const platform::ChildOutcome direct = platform::runInChildProcess(
        [&] {
            Assimp::Importer importer;
            // Flags 0 ask for no post-processing steps, so the crash comes from reading alone.
            importer.ReadFile(crashPath.c_str(), 0);
        },
        60.0);
    // This confirms the file really crashes Assimp, and gives the signal number (direct.detail)
    // that the importer's message must repeat.
    ASSERT_EQ(direct.kind, platform::ChildOutcome::CRASHED) << "Assimp itself must crash on the file: "
                                                           << direct.describe(60.0);

    // Opening a pipe nobody writes to blocks inside Assimp for good.
    const std::string hangPath = directory / "hang.dae";
    // A named pipe with owner-only permissions; opening it for reading waits for a writer that
    // never comes.
    ASSERT_EQ(mkfifo(hangPath.c_str(), 0600), 0);
    // Long enough for a crashing child to start and die on a loaded machine, short enough to wait out.
    const TimeLimit limit(4.0);

    const struct {
        std::string path;
        std::string expected;
    } cases[] = {
        {crashPath, "the model importer failed on this file (it crashed with signal " + std::to_string(direct.detail)},
        {hangPath, "the model importer took longer than 4 seconds and was stopped on this file"},
    };
    for (const auto& c : cases) {
        std::string message;
        try {
            loadPath(c.path);
        } catch (const String& error) {
            message = error;
        }
        // The message begins with the loader's name and the quoted path, followed by the reason.
        EXPECT_NE(message.find("ArticulatedModel::loadAssimp(): \"" + c.path + "\": " + c.expected), std::string::npos)
            << message;
    }

    // The process goes on, and a good file still loads through the same check.
    const auto model = load("good.dae", colladaFile("<library_geometries>" +
                                                         geometry("tri", "0 0 0 1 0 0 0 1 0", 3, "0 1 2", 1) +
                                                         "</library_geometries>",
                                                     "<node name=\"n\"><instance_geometry url=\"#tri\"/></node>"));
    // After both failures the importer still loads a good file in this same process.
    ASSERT_EQ(model->meshArray().size(), 1);
    ASSERT_NE(model->meshArray()[0]->geometry, nullptr);
    EXPECT_EQ(model->meshArray()[0]->geometry->cpuVertexArray.size(), 3);
}

// ---- Scenes by hand --------------------------------------------------------------------------------

TEST_F(AssimpImportGLTest, unnamedNodesAndMeshesGetNamesAndNoMaterialsGiveGrey) {
    // An unnamed node holding scene mesh 1.
    aiNode* deep = node("", {}, {1});
    // The unnamed root has three children: an unnamed node with mesh 0 (and the deep node below
    // it), a named empty leaf, and an unnamed empty leaf.
    const auto s = scene(node("", {node("", {deep}, {0}), node("locator"), node("")}), {triangle(""), triangle("")});
    const auto model = imported(*s);
    // The unnamed root becomes "root", both unnamed nodes with meshes become "part0", and the
    // named leaf keeps its part though it holds no mesh.
    EXPECT_EQ(partNames(*model), (std::vector<std::string>{"root<>", "part0<root>", "locator<root>", "part0<part0>"}))
        << "the unnamed leaf without meshes gets no part";
    ASSERT_EQ(model->meshArray().size(), 2);
    // Meshes with empty names are called "mesh" plus their index in the scene's mesh array.
    EXPECT_EQ(model->meshArray()[0]->name, "mesh0");
    EXPECT_EQ(model->meshArray()[1]->name, "mesh1") << "named after its scene mesh number";
    // The scene has no materials, so each mesh gets a default grey whose red is 0.99.
    const Color3 grey = model->meshArray()[0]->material->bsdf()->lambertian().constant().rgb();
    EXPECT_NEAR(grey.r, 0.99f, 1e-6f);
    // An unskinned mesh still lists one contributing joint.
    EXPECT_EQ(model->meshArray()[0]->contributingJoints.size(), 1);
}

TEST_F(AssimpImportGLTest, bakedNodesTurnTheirNormalsAndTangentsWithTheirVertices) {
    const auto withTangents = [](const char* name) {
        aiMesh* mesh = triangle(name);
        mesh->mTangents = new aiVector3D[3]{{1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
        mesh->mBitangents = new aiVector3D[3]{{0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
        return mesh;
    };
    // Twice the size and a quarter turn about y (z becomes x, x becomes -z); and a mirror in z.
    aiNode* scaled = node("scaled", {}, {0});
    aiMatrix4x4 turn;
    aiMatrix4x4 twice;
    // turn * twice scales first, then turns. The normal (0,0,1) becomes (0,0,2), then (2,0,0); the
    // tangent (1,0,0) becomes (2,0,0), then (0,0,-2).
    aiMatrix4x4::RotationY(float(M_PI) / 2, turn);
    aiMatrix4x4::Scaling(aiVector3D(2, 2, 2), twice);
    scaled->mTransformation = turn * twice;
    aiNode* mirrored = node("mirrored", {}, {1});
    // The z mirror sends the normal to (0,0,-1) and leaves the x tangent as it is.
    aiMatrix4x4::Scaling(aiVector3D(1, 1, -1), mirrored->mTransformation);
    const auto s = scene(node("root", {scaled, mirrored}), {withTangents("a"), withTangents("b")});
    const auto model = imported(*s);

    const struct {
        const char* geometry;
        Vector3 normal;
        Vector3 tangent;
    } cases[] = {
        // Turned and scaled with the frame, not renormalised.
        {"scaled_geom", Vector3(2, 0, 0), Vector3(0, 0, -2)},
        {"mirrored_geom", Vector3(0, 0, -1), Vector3(1, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.geometry);
        const ArticulatedModel::Geometry* geometry = model->geometry(c.geometry);
        ASSERT_NE(geometry, nullptr);
        ASSERT_EQ(geometry->cpuVertexArray.size(), 3);
        for (const CPUVertexArray::Vertex& vertex : geometry->cpuVertexArray.vertex) {
            TarrowTest::expectNear(vertex.normal, c.normal);
            TarrowTest::expectNear(vertex.tangent.xyz(), c.tangent);
            // The handedness sign stays 1 in both cases.
            EXPECT_EQ(vertex.tangent.w, 1.0f);
        }
    }
}

TEST_F(AssimpImportGLTest, boneDataCoversEveryVertexAndKeepsTheFourStrongestWeights) {
    // One node: a skinned triangle whose vertex 0 has six weights, then an unskinned triangle.
    aiMesh* skinned = triangle("skinned");
    // The six weights sum to 1.05; the four strongest, 0.3 + 0.25 + 0.2 + 0.15, sum to 0.9.
    const float strengths[6] = {0.05f, 0.3f, 0.15f, 0.2f, 0.25f, 0.1f};
    std::vector<aiNode*> boneNodes;
    for (int b = 0; b < 6; ++b) {
        const std::string name = "bone" + std::to_string(b);
        std::vector<aiVertexWeight> weights{aiVertexWeight(0, strengths[b])};
        // Bone 2 also carries all of vertex 1, so that vertex has exactly one weight.
        if (b == 2) {
            weights.emplace_back(1, 1.0f);
        }
        addBone(skinned, name.c_str(), weights);
        // Each bone needs a node of the same name, or the import reports that the bone doesn't
        // exist.
        boneNodes.push_back(node(name.c_str()));
    }
    // Both meshes in one node share body_geom: the skinned one's 3 vertices first, then the plain
    // one's 3.
    boneNodes.push_back(node("body", {}, {0, 1}));
    const auto s = scene(node("root", boneNodes), {skinned, triangle("plain", 5.0f)});
    const auto model = imported(*s);

    const CPUVertexArray& vertices = model->geometry("body_geom")->cpuVertexArray;
    // 6 = 3 + 3 vertices, the second triangle moved to x = 5.
    ASSERT_EQ(vertices.size(), 6);
    ASSERT_TRUE(vertices.hasBones);
    ASSERT_EQ(vertices.boneIndices.size(), 6) << "the unskinned mesh's vertices are covered too";
    ASSERT_EQ(vertices.boneWeights.size(), 6);
    // Kept: bones 1 (0.3), 4 (0.25), 3 (0.2) and 2 (0.15), renormalised to sum 1.
    const CPUVertexArray::BoneIndices& kept = vertices.boneIndices[0];
    const Vector4& weight = vertices.boneWeights[0];
    EXPECT_NEAR(weight.x + weight.y + weight.z + weight.w, 1.0f, 1e-6f);
    for (int s2 = 0; s2 < 4; ++s2) {
        EXPECT_TRUE(kept[size_t(s2)] >= 1 && kept[size_t(s2)] <= 4) << "bones 0 and 5 are the weakest";
        // Each kept weight is divided by 0.9, e.g. bone 1: 0.3 / 0.9 ≈ 0.333.
        EXPECT_NEAR(weight[s2], strengths[kept[size_t(s2)]] / 0.9f, 1e-6f);
    }
    // Vertex 1 has bone 2 alone, so it has full weight in the first slot.
    EXPECT_EQ(vertices.boneIndices[1], (CPUVertexArray::BoneIndices{2, 0, 0, 0}));
    EXPECT_EQ(vertices.boneWeights[1], Vector4(1, 0, 0, 0));
    // Vertex 2 is named by no bone and keeps zero weights.
    EXPECT_EQ(vertices.boneWeights[2], Vector4(0, 0, 0, 0));
    for (int v = 3; v < 6; ++v) {
        EXPECT_EQ(vertices.boneWeights[v], Vector4(0, 0, 0, 0));
    }
    // Six bones times two texels across.
    EXPECT_EQ(model->boneTexture()->width(), 12);
    // The unskinned mesh on skinned geometry is moved by the bones its vertices name: none.
    EXPECT_EQ(model->meshArray()[0]->contributingJoints.size(), 4);
    EXPECT_EQ(model->meshArray()[1]->contributingJoints.size(), 0);
}

/** A triangle() with coordinates u along x and v along y; "full" adds tangents along x and a second set. */
aiMesh* mapped(const char* name, float offset, bool full) {
    aiMesh* mesh = triangle(name, offset);
    // Two components: u and v are set and the third stays 0. The coordinates equal each corner's
    // position before the offset.
    mesh->mNumUVComponents[0] = 2;
    mesh->mTextureCoords[0] = new aiVector3D[3]{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    if (full) {
        mesh->mTangents = new aiVector3D[3]{{1, 0, 0}, {1, 0, 0}, {1, 0, 0}};
        mesh->mBitangents = new aiVector3D[3]{{0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
        mesh->mNumUVComponents[1] = 2;
        // A constant second set, enough to show it is carried through.
        mesh->mTextureCoords[1] = new aiVector3D[3]{{0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}};
    }
    return mesh;
}

TEST_F(AssimpImportGLTest, meshesOfOneNodeKeepTheAttributesEachHas) {
    // Two meshes in one node, whatever their order: a mesh keeps the coordinates and tangents it
    // brings; cleaning computes the tangents of one without (from its coordinates where it has some).
    // The geometry has second coordinates only when a mesh brings them.
    enum Kind { FULL, COORDINATES, BARE };
    // BARE gives a triangle with no coordinates or tangents; FULL adds tangents and a second
    // coordinate set.
    const auto make = [](Kind kind, const char* name, float offset) {
        return kind == BARE ? triangle(name, offset) : mapped(name, offset, kind == FULL);
    };
    const struct {
        Kind first;
        Kind second;
    } cases[] = {{COORDINATES, FULL}, {FULL, COORDINATES}, {BARE, FULL},
                 {FULL, BARE}, {FULL, FULL}, {COORDINATES, BARE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kinds " << c.first << ", " << c.second);
        const auto s = scene(node("root", {node("body", {}, {0, 1})}),
                             {make(c.first, "first", 0.0f), make(c.second, "second", 5.0f)});
        const auto model = imported(*s);
        // Default cleaning computes the tangents a mesh lacks.
        model->cleanGeometry(ArticulatedModel::CleanGeometrySettings());
        const CPUVertexArray& vertices = model->geometry("body_geom")->cpuVertexArray;
        // A second coordinate set is expected only when some mesh brings one, i.e. is FULL.
        const bool second = c.first == FULL || c.second == FULL;
        EXPECT_TRUE(vertices.hasTexCoord0);
        EXPECT_TRUE(vertices.hasTangent);
        EXPECT_EQ(vertices.hasTexCoord1, second);
        // When present, the second set covers the whole geometry, including the mesh that had
        // none.
        EXPECT_EQ(vertices.texCoord1.size(), second ? vertices.size() : 0);
        for (const ArticulatedModel::Mesh* mesh : model->meshArray()) {
            const Kind kind = mesh->name == "first" ? c.first : c.second;
            for (const int32_t index : mesh->cpuIndexArray) {
                const CPUVertexArray::Vertex& vertex = vertices.vertex[index];
                const Vector3 tangent = vertex.tangent.xyz();
                EXPECT_NEAR(tangent.length(), 1.0f, 1e-5f) << mesh->name;
                EXPECT_NEAR(tangent.dot(vertex.normal), 0.0f, 1e-5f) << mesh->name;
                if (kind != BARE) {
                    // u runs along x, so does the tangent, given or computed.
                    EXPECT_NEAR(tangent.x, 1.0f, 1e-5f) << mesh->name;
                    // The second mesh sits 5 along x, so its u is x - 5.
                    const float u = vertex.position.x - (mesh->name == "first" ? 0.0f : 5.0f);
                    EXPECT_EQ(vertex.texCoord0, Vector2(u, vertex.position.y)) << mesh->name;
                }
            }
        }
    }
}

TEST_F(AssimpImportGLTest, brokenSkeletonsAndIndicesAreReported) {
    aiMatrix4x4 scaling;
    // A uniform scale of 2, to be put into a bone's offset matrix.
    aiMatrix4x4::Scaling(aiVector3D(2, 2, 2), scaling);
    const struct {
        const char* name;
        std::function<void(aiScene&)> breakIt;
        const char* expected;
    } cases[] = {
        {"unknown bone", [](aiScene& s) { addBone(s.mMeshes[0], "ghost", {aiVertexWeight(0, 1)}); },
         "Bone ghost doesn't exist"},
        {"scaled bind pose", [&](aiScene& s) { addBone(s.mMeshes[0], "root", {aiVertexWeight(0, 1)}, scaling); },
         "Inverse bind Pose transform of bone includes scale"},
        {"weight past the vertices", [](aiScene& s) { addBone(s.mMeshes[0], "root", {aiVertexWeight(3, 1)}); },
         "weights a vertex"},
        {"index past the vertices", [](aiScene& s) { s.mMeshes[0]->mFaces[0].mIndices[2] = 3; }, "index past"},
        {"mesh past the scene", [](aiScene& s) { s.mRootNode->mMeshes[0] = 7; }, "names mesh 7"},
        {"mesh one past the last", [](aiScene& s) { s.mRootNode->mMeshes[0] = 1; }, "names mesh 1 of 1"},
    };
    // A scene with a zero-length mesh array.
    const auto empty = scene(node("root"), {});
    EXPECT_EQ(importError(*empty), "ASSIMP found no meshes in /models/hand.dae");

    for (const auto& c : cases) {
        // Each case breaks a fresh one-triangle scene, so damage never carries from case to case.
        const auto s = scene(node("root", {}, {0}), {triangle("t")});
        c.breakIt(*s);
        const std::string message = importError(*s);
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.name << ": " << message;
        EXPECT_NE(message.find("/models/hand.dae"), std::string::npos) << c.name << ": " << message;
    }
}

// Builds a channel whose position key at tick t is (t, 2t, -t). Rotation keys are identity except
// the middle of three.
aiNodeAnim* channel(const char* nodeName, std::vector<double> positionTimes, std::vector<double> rotationTimes,
                    aiAnimBehaviour preState = aiAnimBehaviour_DEFAULT) {
    auto* result = new aiNodeAnim();
    result->mNodeName = aiString(nodeName);
    result->mPreState = preState;
    result->mNumPositionKeys = unsigned(positionTimes.size());
    // An empty key list is stored as a null array with count 0.
    result->mPositionKeys = positionTimes.empty() ? nullptr : new aiVectorKey[positionTimes.size()];
    for (size_t i = 0; i < positionTimes.size(); ++i) {
        result->mPositionKeys[i] = aiVectorKey(positionTimes[i], aiVector3D(float(positionTimes[i]), 2 * float(positionTimes[i]), -float(positionTimes[i])));
    }
    result->mNumRotationKeys = unsigned(rotationTimes.size());
    result->mRotationKeys = rotationTimes.empty() ? nullptr : new aiQuatKey[rotationTimes.size()];
    for (size_t i = 0; i < rotationTimes.size(); ++i) {
        // A quarter turn about z at the middle key, none elsewhere.
        const bool middle = (i == 1 && rotationTimes.size() == 3);
        // aiQuaternion takes w first; w = z = √½ is a quarter turn about z.
        result->mRotationKeys[i] = aiQuatKey(rotationTimes[i], middle ? aiQuaternion(0.70710678f, 0, 0, 0.70710678f)
                                                                      : aiQuaternion());
    }
    return result;
}

TEST_F(AssimpImportGLTest, animationKeysAreMergedInSeconds) {
    auto s = scene(node("root", {node("a"), node("b"), node("c"), node("d"), node("e"), node("f")}, {0}), {triangle("t")});
    auto* animation = new aiAnimation();
    animation->mName = aiString("swing");
    // 10 ticks per second over 20 ticks gives 2 s.
    animation->mTicksPerSecond = 10.0;
    animation->mDuration = 20.0;
    animation->mNumChannels = 6;
    animation->mChannels = new aiNodeAnim*[6]{
        // Positions at ticks 0 and 10 and rotations at 0, 5 and 10 merge to times 0, 0.5 and 1 s.
        channel("a", {0, 10}, {0, 5, 10}),
        channel("b", {5, 15}, {5, 15}, aiAnimBehaviour_REPEAT),
        channel("c", {0}, {0}, aiAnimBehaviour_LINEAR),
        channel("d", {}, {0, 5}, aiAnimBehaviour_CONSTANT),
        channel("e", {0, 5}, {}, aiAnimBehaviour_CONSTANT),
        channel("f", {1, 5}, {0, 10}, aiAnimBehaviour_REPEAT),
    };
    // Assimp's default rate when a file gives none.
    auto* still = new aiAnimation();
    still->mName = aiString("still");
    still->mTicksPerSecond = 0.0;
    // With no rate given, 50 ticks must come out as 2 s, which is 25 ticks per second.
    still->mDuration = 50.0;
    s->mNumAnimations = 2;
    s->mAnimations = new aiAnimation*[2]{animation, still};

    const auto model = imported(*s);
    const ArticulatedModel::Animation& swing = *model->animationTable().getPointer("swing");
    EXPECT_DOUBLE_EQ(swing.duration, 2.0);
    EXPECT_DOUBLE_EQ(model->animationTable().getPointer("still")->duration, 2.0);

    const PhysicsFrameSpline& a = *swing.poseSpline.getPointer("a");
    ASSERT_EQ(a.time.size(), 3);
    EXPECT_FLOAT_EQ(a.time[0], 0.0f);
    EXPECT_FLOAT_EQ(a.time[1], 0.5f);
    EXPECT_FLOAT_EQ(a.time[2], 1.0f);
    EXPECT_NEAR(a.control[1].rotation.z, 0.70710678f, 1e-5f) << "the rotation key's own rotation";
    // Each position key is (t, 2t, -t) at tick t.
    TarrowTest::expectNear(a.control[1].translation, Vector3(5, 10, -5), 1e-4f);
    // Keys end at 1 s of a 2 s animation, leaving 1 s.
    EXPECT_FLOAT_EQ(a.finalInterval, 1.0f);
    EXPECT_EQ(a.extrapolationMode, SplineExtrapolationMode::CLAMP);

    const PhysicsFrameSpline& b = *swing.poseSpline.getPointer("b");
    // Positions and rotations both at ticks 5 and 15 give two times, not four.
    EXPECT_EQ(b.time.size(), 2) << "equal times count once";
    // Keys from 0.5 s to 1.5 s: what is left of the 2 s, measured from the first key.
    EXPECT_FLOAT_EQ(b.finalInterval, 1.0f);
    EXPECT_EQ(b.extrapolationMode, SplineExtrapolationMode::CYCLIC);
    EXPECT_EQ(swing.poseSpline.getPointer("c")->extrapolationMode, SplineExtrapolationMode::LINEAR);
    EXPECT_EQ(swing.poseSpline.getPointer("d"), nullptr) << "a channel without positions is skipped";
    // Both channels have no spline.
    EXPECT_EQ(swing.poseSpline.getPointer("e"), nullptr) << "a channel without rotations is skipped";

    // Repeating positions that end before the rotations wrap over the animation's duration: at the last
    // rotation key the position is on its way back from the last position key to the first.
    PhysicsFrameSpline positions;
    positions.append(0.1f, PhysicsFrame(Quat(), Vector3(1, 0, 0)));
    positions.append(0.5f, PhysicsFrame(Quat(), Vector3(5, 0, 0)));
    positions.extrapolationMode = SplineExtrapolationMode::CYCLIC;
    // The positions sit at ticks 1 and 5 (0.1 and 0.5 s). The gap from the last key back round to
    // the first is 2 - 0.5 + 0.1 = 1.6 s.
    positions.finalInterval = 1.6f;
    const PhysicsFrameSpline& f = *swing.poseSpline.getPointer("f");
    // Times 0, 0.1, 0.5 and 1 s come from rotations at ticks 0 and 10 and positions at ticks 1 and
    // 5.
    ASSERT_EQ(f.time.size(), 4);
    EXPECT_FLOAT_EQ(f.time[3], 1.0f);
    EXPECT_NEAR(f.control[3].translation.x, positions.evaluate(1.0f).translation.x, 1e-4f);
    // The value at 1 s is on the way from x = 5 back toward x = 1, well inside both ends.
    EXPECT_GT(f.control[3].translation.x, 1.5f);
    EXPECT_LT(f.control[3].translation.x, 4.5f);
}

aiMaterial* materialWithTransparency(float value) {
    // Only a grey transparent colour is set; every other material key is left out.
    auto* material = new aiMaterial();
    const aiColor3D transparent(value, value, value);
    material->AddProperty(&transparent, 1, AI_MATKEY_COLOR_TRANSPARENT);
    return material;
}

TEST_F(AssimpImportGLTest, transmissiveChoiceInvertsWhenItShould) {
    const struct {
        const char* choice;
        ColladaOptions::TransmissiveChoice value;
        std::vector<float> transparencies;
        bool inverted;
    } cases[] = {
        // Two fully transmissive materials and one opaque: n = 2 - 1 = 1.
        {"normal", ColladaOptions::NORMAL, {1, 1, 0}, false},
        {"inverted", ColladaOptions::INVERTED, {1, 1, 0}, true},
        {"minimize", ColladaOptions::MINIMIZE_TRANSMISSIVES, {1, 1, 0}, true},
        {"maximize", ColladaOptions::MAXIMIZE_TRANSMISSIVES, {1, 1, 0}, false},
        // One of each: n = 0, which only maximizing inverts.
        {"minimize at 0", ColladaOptions::MINIMIZE_TRANSMISSIVES, {1, 0}, false},
        {"maximize at 0", ColladaOptions::MAXIMIZE_TRANSMISSIVES, {1, 0}, true},
    };
    for (const auto& c : cases) {
        auto s = scene(node("root", {}, {0}), {triangle("t")});
        // The triangle uses material 0, and the other entries only change the count of
        // transmissive and opaque materials.
        s->mNumMaterials = unsigned(c.transparencies.size());
        s->mMaterials = new aiMaterial*[c.transparencies.size()];
        for (size_t m = 0; m < c.transparencies.size(); ++m) {
            s->mMaterials[m] = materialWithTransparency(c.transparencies[m]);
        }
        const auto model = ArticulatedModel::createEmpty("hand");
        // Importing directly passes the case's choice through.
        AssimpImport::importScene(*model, s.get(), "/models/hand.dae", c.value);
        // The triangle uses material 0, whose transmission was (1, 1, 1).
        const Color3 transmissive = model->meshArray()[0]->material->bsdf()->transmissive().constant();
        EXPECT_EQ(transmissive, c.inverted ? Color3::zero() : Color3::one()) << c.choice;
    }
}

// ---- Materials ------------------------------------------------------------------------------------

class AssimpMaterialGLTest : public AssimpImportGLTest {
protected:
    /** A size x size PNG in the test folder, its left half `color` and its right half `right`; its path. */
    std::string solidImage(const std::string& name, const Color3& color, int size = 4) {
        // Both halves take the same colour.
        return splitImage(name, color, color, size);
    }

    std::string splitImage(const std::string& name, const Color3& left, const Color3& right, int size) {
        auto image = Image::create(size, size, ImageFormat::RGB8());
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const Color3& color = (x < size / 2) ? left : right;
                // The colour is rounded to the nearest 8-bit value, e.g. 0.4 * 255 + 0.5 = 102.5,
                // which truncates to 102.
                image->set(Vector2int32(x, y), Color4uint8(uint8_t(color.r * 255 + 0.5f), uint8_t(color.g * 255 + 0.5f),
                                                           uint8_t(color.b * 255 + 0.5f), 255));
            }
        }
        const std::string path = directory / name;
        image->save(path);
        // The image's directory is uncached so the converter sees the new file.
        FileSystem::clearCache(directory.path());
        return path;
    }

    AssimpImport::Material convert(const aiMaterial& material, int index = 0) {
        // Fills index + 1 slots with the same material, so that entry `index` exists; index 3
        // gives four entries. The base folder ends in a slash so relative texture names are
        // appended to it.
        std::vector<const aiMaterial*> materials(size_t(index + 1), &material);
        return AssimpImport::convertAssimpMaterial(materials.data(), index, directory.path() + "/");
    }

    static void addTexture(aiMaterial& material, aiTextureType type, int index, const std::string& path) {
        const aiString name(path);
        // AI_MATKEY_TEXTURE stores the path under the file key for that texture type and slot.
        material.AddProperty(&name, AI_MATKEY_TEXTURE(type, index));
    }
};

TEST_F(AssimpMaterialGLTest, namesColoursAndSingleTextures) {
    aiMaterial unnamed;
    // Without a name, the material is named after its index.
    EXPECT_EQ(convert(unnamed, 3).name, "AssimpMaterial3");

    aiMaterial material;
    const aiString name("brick");
    material.AddProperty(&name, AI_MATKEY_NAME);
    const aiColor3D diffuse(0.5f, 0.5f, 0.5f);
    material.AddProperty(&diffuse, 1, AI_MATKEY_COLOR_DIFFUSE);
    const aiColor3D emissive(0.25f, 0.5f, 0.75f);
    material.AddProperty(&emissive, 1, AI_MATKEY_COLOR_EMISSIVE);
    const std::string texture = solidImage("brick.png", Color3(1, 0, 0));
    addTexture(material, aiTextureType_DIFFUSE, 0, "brick.png");
    // A normal map given by absolute path, and an emissive map that is not there.
    const std::string bump = solidImage("bump.png", Color3(0.5f, 0.5f, 0.5f));
    // The path is absolute, so it must not be joined to the base folder.
    addTexture(material, aiTextureType_NORMALS, 0, bump);
    addTexture(material, aiTextureType_EMISSIVE, 0, "missing.png");

    const AssimpImport::Material converted = convert(material);
    EXPECT_EQ(converted.name, "brick");
    const UniversalMaterial::Specification& specification = converted.specification;
    // A single texture without an operation is referenced by its full path rather than combined
    // into a new texture.
    EXPECT_EQ(specification.lambertianSpecification().filename, texture) << "used as it is, no combination";
    EXPECT_EQ(specification.lambertianTexture(), nullptr);
    EXPECT_EQ(specification.lambertianConstant(), Color4(0.5f, 0.5f, 0.5f, 1));
    EXPECT_EQ(specification.emissiveSpecification().filename, "") << "a missing file leaves the constant";
    EXPECT_EQ(specification.emissiveConstant(), Color3(0.25f, 0.5f, 0.75f));
    EXPECT_EQ(specification.bump().texture.filename, bump);
    // A normal map comes with these fixed bump settings.
    EXPECT_EQ(specification.bump().settings.scale, 0.001f);
    EXPECT_EQ(specification.bump().settings.iterations, 1);
    EXPECT_EQ(specification.bump().texture.preprocess.bumpMapPreprocess.zExtentPixels, -0.02f);
}

TEST_F(AssimpMaterialGLTest, anImportedMaterialFindsItsTexturesBesideTheModelFile) {
    solidImage("skin.png", Color3(1, 0, 0));
    auto s = scene(node("root", {}, {0}), {triangle("t")});
    auto* material = new aiMaterial();
    addTexture(*material, aiTextureType_DIFFUSE, 0, "skin.png");
    s->mNumMaterials = 1;
    s->mMaterials = new aiMaterial*[1]{material};
    const auto model = ArticulatedModel::createEmpty("hand");
    AssimpImport::importScene(*model, s.get(), directory / "hand.dae", ColladaOptions::NORMAL);
    ASSERT_EQ(model->meshArray().size(), 1);
    EXPECT_NE(model->meshArray()[0]->material->bsdf()->lambertian().texture(), nullptr);
}

TEST_F(AssimpMaterialGLTest, shininessAndTransparency) {
    const UniversalMaterial::Specification defaults;
    const struct {
        int shadingModel;
        float shininess;
        bool glossy;
        float smoothness;
    } cases[] = {
        {aiShadingMode_Gouraud, 0.0f, false, 0.0f},
        {aiShadingMode_Gouraud, 100.0f, true, 0.3124165f},
        {aiShadingMode_Phong, 0.0f, true, 1.0f / 255.0f},
        {aiShadingMode_Blinn, 5000.0f, true, 254.0f / 255.0f},
    };
    for (const auto& c : cases) {
        aiMaterial material;
        material.AddProperty(&c.shadingModel, 1, AI_MATKEY_SHADING_MODEL);
        material.AddProperty(&c.shininess, 1, AI_MATKEY_SHININESS);
        const aiColor3D specular(0.8f, 0.4f, 0.2f);
        material.AddProperty(&specular, 1, AI_MATKEY_COLOR_SPECULAR);
        const float strength = 0.5f;
        material.AddProperty(&strength, 1, AI_MATKEY_SHININESS_STRENGTH);

        const UniversalMaterial::Specification specification = convert(material).specification;
        if (c.glossy) {
            // Specular times strength: (0.8, 0.4, 0.2) * 0.5.
            EXPECT_EQ(specification.glossyConstant(), Color3(0.4f, 0.2f, 0.1f)) << c.shininess;
            EXPECT_NEAR(specification.shininessConstant(), c.smoothness, 1e-6f) << c.shininess;
        } else {
            EXPECT_EQ(specification.glossyConstant(), defaults.glossyConstant());
            EXPECT_EQ(specification.shininessConstant(), defaults.shininessConstant());
        }
    }

    aiMaterial glass;
    const aiColor3D transparent(1, 1, 1);
    glass.AddProperty(&transparent, 1, AI_MATKEY_COLOR_TRANSPARENT);
    const float opacity = 0.5f;
    glass.AddProperty(&opacity, 1, AI_MATKEY_OPACITY);
    const AssimpImport::Material converted = convert(glass);
    // Transparent colour times opacity: (1,1,1) * 0.5. The 0.25 case below rules out 1 - opacity,
    // which would give 0.75.
    EXPECT_EQ(converted.transmission, Color3(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(converted.specification.transmissiveConstant(), Color3(0.5f, 0.5f, 0.5f));
    // Without an opacity the transparent colour stands as it is.
    EXPECT_EQ(convert(*materialWithTransparency(1)).transmission, Color3::one());

    // Hand-made files may give a float property several values: the first one counts, and reading
    // it writes nothing past the one float asked for.
    aiMaterial several;
    const float shininess[] = {100.0f, 0.0f, 0.0f, 0.0f};
    // Four values under one key; only 100 is read, as the shininess and strength expectations
    // below show.
    several.AddProperty(shininess, 4, AI_MATKEY_SHININESS);
    const float strength[] = {0.5f, 0.0f, 0.0f, 0.0f};
    several.AddProperty(strength, 4, AI_MATKEY_SHININESS_STRENGTH);
    const aiColor3D specular(0.8f, 0.4f, 0.2f);
    several.AddProperty(&specular, 1, AI_MATKEY_COLOR_SPECULAR);
    several.AddProperty(&transparent, 1, AI_MATKEY_COLOR_TRANSPARENT);
    const float opacities[] = {0.25f, 0.0f, 0.0f, 0.0f};
    several.AddProperty(opacities, 4, AI_MATKEY_OPACITY);
    const AssimpImport::Material first = convert(several);
    EXPECT_EQ(first.specification.glossyConstant(), Color3(0.4f, 0.2f, 0.1f));
    EXPECT_NEAR(first.specification.shininessConstant(), 0.3124165f, 1e-6f);
    // The first opacity, 0.25, times white.
    EXPECT_EQ(first.transmission, Color3(0.25f, 0.25f, 0.25f));
}

TEST_F(AssimpMaterialGLTest, integerPropertiesAreReadWhateverTypeStoresThem) {
    aiMaterial material;
    const int asInteger = aiShadingMode_Phong;
    material.AddProperty(&asInteger, 1, AI_MATKEY_SHADING_MODEL);
    const int32_t asBuffer = aiTextureOp_Add;
    // Four raw bytes under a buffer type still read as an integer.
    material.AddBinaryProperty(&asBuffer, 4, AI_MATKEY_TEXOP(aiTextureType_DIFFUSE, 0), aiPTI_Buffer);
    const float asFloat = 3.0f;
    // A float under an integer key is not accepted as one.
    material.AddProperty(&asFloat, 1, AI_MATKEY_TEXOP(aiTextureType_SPECULAR, 0));

    int32_t value = -1;
    EXPECT_TRUE(AssimpImport::materialInteger(&material, AI_MATKEY_SHADING_MODEL, value));
    EXPECT_EQ(value, aiShadingMode_Phong);
    EXPECT_TRUE(AssimpImport::materialInteger(&material, AI_MATKEY_TEXOP(aiTextureType_DIFFUSE, 0), value));
    EXPECT_EQ(value, aiTextureOp_Add);
    value = -1;
    EXPECT_FALSE(AssimpImport::materialInteger(&material, AI_MATKEY_TEXOP(aiTextureType_SPECULAR, 0), value));
    EXPECT_FALSE(AssimpImport::materialInteger(&material, AI_MATKEY_TEXOP(aiTextureType_EMISSIVE, 0), value));
    // A failed read leaves the output as it was.
    EXPECT_EQ(value, -1);
}

TEST_F(AssimpMaterialGLTest, stackedTexturesAreCombinedOnTheGPU) {
    aiMaterial material;
    const aiColor3D diffuse(0.5f, 1.0f, 1.0f);
    material.AddProperty(&diffuse, 1, AI_MATKEY_COLOR_DIFFUSE);
    solidImage("first.png", Color3(1.0f, 0.4f, 0.6f));
    // Twice the size of the first: each target texel reads the same relative place.
    splitImage("second.png", Color3(0.2f, 0.2f, 0.2f), Color3(0.0f, 0.0f, 0.0f), 8);
    addTexture(material, aiTextureType_DIFFUSE, 0, "first.png");
    addTexture(material, aiTextureType_DIFFUSE, 1, "second.png");
    const int add = aiTextureOp_Add;
    // Slot 1 adds to the running result; slot 0 has no operation and multiplies by the colour.
    material.AddProperty(&add, 1, AI_MATKEY_TEXOP(aiTextureType_DIFFUSE, 1));

    // (0.5, 1, 1) * first + second: the first step multiplies (no operation given for texture 0).
    const UniversalMaterial::Specification specification = convert(material).specification;
    const std::shared_ptr<Texture> combined = specification.lambertianTexture();
    ASSERT_NE(combined, nullptr);
    EXPECT_EQ(specification.lambertianConstant(), Color4::one());
    // The result takes the first texture's 4 x 4 size.
    EXPECT_EQ(combined->width(), 4);
    EXPECT_EQ(combined->height(), 4);
    const Color4 left = combined->readTexel(1, 2, device.get());
    // Left texel: 0.5 * 1 + 0.2 = 0.7, 1 * 0.4 + 0.2 = 0.6, 1 * 0.6 + 0.2 = 0.8.
    EXPECT_NEAR(left.r, 0.7f, 0.01f);
    EXPECT_NEAR(left.g, 0.6f, 0.01f);
    EXPECT_NEAR(left.b, 0.8f, 0.01f);
    // Texel x = 3 of 4 maps into the second image's right half, which adds 0, leaving (0.5, 0.4,
    // 0.6).
    const Color4 right = combined->readTexel(3, 0, device.get());
    EXPECT_NEAR(right.r, 0.5f, 0.01f);
    EXPECT_NEAR(right.g, 0.4f, 0.01f);
    EXPECT_NEAR(right.b, 0.6f, 0.01f);

    // One texture with an explicit operation is combined too: subtract from the emissive colour.
    aiMaterial glow;
    const aiColor3D emissive(1, 1, 1);
    glow.AddProperty(&emissive, 1, AI_MATKEY_COLOR_EMISSIVE);
    solidImage("third.png", Color3(0.2f, 0.2f, 0.2f));
    addTexture(glow, aiTextureType_EMISSIVE, 0, "third.png");
    const int subtract = aiTextureOp_Subtract;
    glow.AddProperty(&subtract, 1, AI_MATKEY_TEXOP(aiTextureType_EMISSIVE, 0));
    const std::shared_ptr<Texture> glowTexture = convert(glow).specification.emissiveTexture();
    ASSERT_NE(glowTexture, nullptr);
    EXPECT_NE(glowTexture, combined) << "each combination keeps its own result";
    // 1 - 0.2 = 0.8.
    EXPECT_NEAR(glowTexture->readTexel(0, 0, device.get()).g, 0.8f, 0.01f);
    // The diffuse result still reads 0.6 after the emissive combination ran.
    EXPECT_NEAR(combined->readTexel(0, 0, device.get()).g, 0.6f, 0.01f);
}

TEST_F(AssimpMaterialGLTest, aLoneTextureWithTheLastOperationIsCombined) {
    // Signed add, the last operation there is: colour + (texture - 0.5), for the diffuse map and for any other.
    solidImage("grey.png", Color3(0.75f, 0.75f, 0.75f));
    const int signedAdd = aiTextureOp_SignedAdd;
    // The operation under test is the enum value 5.
    ASSERT_EQ(signedAdd, 5);
    const aiColor3D colour(0.25f, 0.5f, 0.0f);

    aiMaterial diffuse;
    diffuse.AddProperty(&colour, 1, AI_MATKEY_COLOR_DIFFUSE);
    addTexture(diffuse, aiTextureType_DIFFUSE, 0, "grey.png");
    diffuse.AddProperty(&signedAdd, 1, AI_MATKEY_TEXOP(aiTextureType_DIFFUSE, 0));
    const UniversalMaterial::Specification lambertian = convert(diffuse).specification;
    // An explicit operation sends even a lone texture through combination.
    EXPECT_EQ(lambertian.lambertianSpecification().filename, "") << "not used as it is";

    aiMaterial glow;
    glow.AddProperty(&colour, 1, AI_MATKEY_COLOR_EMISSIVE);
    addTexture(glow, aiTextureType_EMISSIVE, 0, "grey.png");
    glow.AddProperty(&signedAdd, 1, AI_MATKEY_TEXOP(aiTextureType_EMISSIVE, 0));
    const UniversalMaterial::Specification emissive = convert(glow).specification;
    EXPECT_EQ(emissive.emissiveSpecification().filename, "") << "not used as it is";

    for (const std::shared_ptr<Texture>& combined : {lambertian.lambertianTexture(), emissive.emissiveTexture()}) {
        ASSERT_NE(combined, nullptr);
        const Color4 texel = combined->readTexel(1, 1, device.get());
        // Per channel: colour + 0.75 - 0.5, giving 0.25 + 0.25 = 0.5, 0.5 + 0.25 = 0.75 and 0 +
        // 0.25 = 0.25.
        EXPECT_NEAR(texel.r, 0.5f, 0.01f);
        EXPECT_NEAR(texel.g, 0.75f, 0.01f);
        EXPECT_NEAR(texel.b, 0.25f, 0.01f);
    }
}

TEST_F(AssimpMaterialGLTest, singleTexturesOfEveryKindAreUsedAsTheyAre) {
    aiMaterial material;
    const int phong = aiShadingMode_Phong;
    material.AddProperty(&phong, 1, AI_MATKEY_SHADING_MODEL);
    const float exponent = 100.0f;
    material.AddProperty(&exponent, 1, AI_MATKEY_SHININESS);
    const aiColor3D emissive(0.25f, 0.5f, 1.0f);
    material.AddProperty(&emissive, 1, AI_MATKEY_COLOR_EMISSIVE);
    const aiColor3D specular(0.5f, 0.25f, 0.5f);
    material.AddProperty(&specular, 1, AI_MATKEY_COLOR_SPECULAR);
    const aiColor3D transparent(0.5f, 0.5f, 0.25f);
    material.AddProperty(&transparent, 1, AI_MATKEY_COLOR_TRANSPARENT);
    const std::string glow = solidImage("glow.png", Color3(1, 1, 0));
    const std::string gloss = solidImage("gloss.png", Color3(0.5f, 0.5f, 0.5f));
    const std::string shine = solidImage("shine.png", Color3(0.2f, 0.2f, 0.2f));
    const std::string alpha = solidImage("alpha.png", Color3(0, 1, 0));
    // Each slot 0 texture has no operation, so each is referenced by its file.
    addTexture(material, aiTextureType_EMISSIVE, 0, "glow.png");
    addTexture(material, aiTextureType_SPECULAR, 0, "gloss.png");
    addTexture(material, aiTextureType_SHININESS, 0, "shine.png");
    addTexture(material, aiTextureType_OPACITY, 0, "alpha.png");

    const UniversalMaterial::Specification s = convert(material).specification;
    EXPECT_EQ(s.emissiveSpecification().filename, glow);
    EXPECT_EQ(s.emissiveTexture(), nullptr) << "no combination";
    EXPECT_EQ(s.emissiveConstant(), Color3(0.25f, 0.5f, 1));
    EXPECT_EQ(s.glossySpecification().filename, gloss);
    EXPECT_EQ(s.glossyTexture(), nullptr);
    // With no shininess strength given, the glossy constant is the specular colour unscaled.
    EXPECT_EQ(s.glossyConstant(), Color3(0.5f, 0.25f, 0.5f));
    EXPECT_EQ(s.shininessSpecification().filename, shine);
    EXPECT_EQ(s.shininessTexture(), nullptr);
    EXPECT_EQ(s.transmissiveSpecification().filename, alpha);
    EXPECT_EQ(s.transmissiveTexture(), nullptr);
    // With no opacity, the transparent colour stands unchanged.
    EXPECT_EQ(s.transmissiveConstant(), Color3(0.5f, 0.5f, 0.25f));

    // A float key holding two numbers: the first counts.
    aiMaterial twoOpacities;
    const float opacities[2] = {0.5f, 0.9f};
    twoOpacities.AddProperty(opacities, 2, AI_MATKEY_OPACITY);
    const aiColor3D white(1, 1, 1);
    twoOpacities.AddProperty(&white, 1, AI_MATKEY_COLOR_TRANSPARENT);
    // Only the first of the two values, 0.5, scales the white transparent colour.
    EXPECT_EQ(convert(twoOpacities).transmission, Color3(0.5f, 0.5f, 0.5f));
}

} // namespace
} // namespace Tarrow
