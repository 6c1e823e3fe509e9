// Posing models into surfaces: frames from the part tree and the pose, lazy uploads, and the
// copy-on-write GPU geometry that keeps earlier surfaces unchanged.
#include <GLTarrow/model/ArticulatedModel.h>

#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/render/UniversalSurface.h>
#include <Tarrow/image/ImageFormat.h>

#include <gtest/gtest.h>

namespace Tarrow {
namespace {

// Builds a root part at x = 1 with an arm child at y = 2 in the root's frame. Both parts draw one
// shared three-vertex triangle, and each part has its own mesh with indices 0, 1, 2 and a default
// material.
std::shared_ptr<ArticulatedModel> twoPartModel() {
    auto model = ArticulatedModel::createEmpty("m");
    ArticulatedModel::Part* root = model->addPart("root");
    root->cframe = CoordinateFrame(Vector3(1, 0, 0));
    ArticulatedModel::Part* arm = model->addPart("arm", root);
    arm->cframe = CoordinateFrame(Vector3(0, 2, 0));
    ArticulatedModel::Geometry* geometry = model->addGeometry("geom");
    for (const Vector3& p : {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)}) {
        CPUVertexArray::Vertex vertex;
        vertex.position = p;
        vertex.normal = Vector3(0, 0, 1);
        vertex.tangent = Vector4(1, 0, 0, 1);
        geometry->cpuVertexArray.vertex.append(vertex);
    }
    for (ArticulatedModel::Part* part : {root, arm}) {
        // Each mesh is named after its part, giving "rootMesh" and "armMesh", so the pose's
        // material table can name the arm's mesh.
        ArticulatedModel::Mesh* mesh = model->addMesh(part->name + "Mesh", part, geometry);
        mesh->cpuIndexArray = Array<int32_t>{0, 1, 2};
        mesh->material = UniversalMaterial::create(UniversalMaterial::Specification());
    }
    Array<ArticulatedModel::Mesh*> meshes(model->meshArray());
    // Bounds are computed only after every mesh has its index array, so the geometry is measured
    // over the indices the meshes really use.
    geometry->computeBounds(meshes);
    return model;
}

TEST(ArticulatedModelPoseGLTest, SurfacesCarryPartFramesAndUploadOnce) {
    const auto model = twoPartModel();
    Array<std::shared_ptr<Surface>> surfaces;
    ArticulatedModel::Pose pose;
    // The arm's pose frame is a pure translation by 3 along z, so its effect on the posed
    // translation can be read off directly.
    pose.frameTable.set("arm", PhysicsFrame(CoordinateFrame(Vector3(0, 0, 3))));
    // The pose's material table names meshes: the arm's mesh is drawn with another material.
    const auto red = UniversalMaterial::createDiffuse(Color3(1, 0, 0));
    pose.materialTable.set("armMesh", red);
    // The current and previous model frames differ by 1 along z, so the surface's frame and
    // previous frame can be told apart.
    const CoordinateFrame now(Vector3(0, 0, 10)), before(Vector3(0, 0, 9));
    // The current frame and pose come first and the previous frame and pose follow; here the
    // previous pose is the default one.
    model->pose(surfaces, now, pose, before, ArticulatedModel::defaultPose());
    ASSERT_EQ(surfaces.size(), 2);

    const auto root = std::dynamic_pointer_cast<UniversalSurface>(surfaces[0]);
    const auto arm = std::dynamic_pointer_cast<UniversalSurface>(surfaces[1]);
    ASSERT_NE(root, nullptr);
    // The model frame (0, 0, 10) followed by the root's (1, 0, 0) gives (1, 0, 10); the previous
    // model frame gives (1, 0, 9) the same way.
    EXPECT_EQ(root->frame().translation, Vector3(1, 0, 10));
    EXPECT_EQ(root->previousFrame().translation, Vector3(1, 0, 9));
    // The pose's frame stands in for the arm's own; the previous pose does not name it.
    EXPECT_EQ(arm->frame().translation, Vector3(1, 0, 13));
    EXPECT_EQ(arm->previousFrame().translation, Vector3(1, 0, 9));
    EXPECT_EQ(arm->material(), red);
    // A mesh the material table does not name keeps its own material.
    EXPECT_EQ(root->material(), model->meshArray()[0]->material);

    // Both meshes share the geometry's upload and have their own index streams.
    const ArticulatedModel::Geometry* geometry = model->geometryArray()[0];
    // The geometry's GPU arrays exist only after posing, so the upload happened inside pose().
    EXPECT_TRUE(geometry->gpuPositionArray.valid());
    EXPECT_EQ(root->gpuGeom()->vertex.size(), 3);
    EXPECT_EQ(root->gpuGeom()->index.size(), 3);
    EXPECT_EQ(root->gpuGeom()->vertex.size(), arm->gpuGeom()->vertex.size());

    // Posing again while the old surfaces live gives new GPU geometry for a changed mesh, and leaves theirs.
    const auto oldGeom = root->gpuGeom();
    model->meshArray()[0]->twoSided = true;
    model->meshArray()[0]->updateGPUGeom();
    Array<std::shared_ptr<Surface>> again;
    // The previous frame and pose equal the current ones here; only the GPU geometry is under
    // test.
    model->pose(again, now, pose, now, pose);
    const auto rootAgain = std::dynamic_pointer_cast<UniversalSurface>(again[0]);
    // A new object is made because a live surface still holds the old one; changing it in place
    // would alter a surface that has already been handed out.
    EXPECT_NE(rootAgain->gpuGeom(), oldGeom);
    EXPECT_FALSE(oldGeom->twoSided);
    EXPECT_TRUE(rootAgain->gpuGeom()->twoSided);
}

// The companion case: once no surface holds the mesh's GPU geometry, an update rewrites the same
// object instead of allocating a new one.
TEST(ArticulatedModelPoseGLTest, GPUGeometryNoSurfaceHoldsIsRefreshedInPlace) {
    const auto model = twoPartModel();
    {
        // The array and its surfaces are destroyed at the end of the block, so afterwards only the
        // mesh refers to its GPU geometry.
        Array<std::shared_ptr<Surface>> surfaces;
        model->pose(surfaces, CoordinateFrame(), ArticulatedModel::defaultPose(), CoordinateFrame(),
                    ArticulatedModel::defaultPose());
    }
    ArticulatedModel::Mesh* mesh = model->meshArray()[0];
    // A raw pointer is kept instead of a shared_ptr, because holding a shared_ptr here would
    // itself count as another holder.
    const UniversalSurface::GPUGeom* before = mesh->gpuGeom.get();
    ASSERT_NE(before, nullptr);
    mesh->twoSided = true;
    mesh->updateGPUGeom();
    EXPECT_EQ(mesh->gpuGeom.get(), before);
    EXPECT_TRUE(mesh->gpuGeom->twoSided);
}

TEST(ArticulatedModelPoseGLTest, ASingleSkinnedVertexMakesTheSurfaceSkinned) {
    // The smallest skinned mesh: one vertex with bone data, moved by the bone texture alone.
    const auto model = ArticulatedModel::createEmpty("skin");
    ArticulatedModel::Part* bone = model->addPart("bone");
    bone->cframe = CoordinateFrame(Vector3(1, 0, 0));
    ArticulatedModel::Geometry* geometry = model->addGeometry("geom");
    CPUVertexArray& vertices = geometry->cpuVertexArray;
    // The position is left at its default; only the bone data decides where the vertex is drawn.
    CPUVertexArray::Vertex vertex;
    vertex.normal = Vector3(0, 0, 1);
    vertex.tangent = Vector4(1, 0, 0, 1);
    vertices.vertex.append(vertex);
    vertices.hasBones = true;
    // All four bone slots point at bone 0, and the weight (1, 0, 0, 0) gives that bone the whole
    // influence.
    vertices.boneIndices.append(CPUVertexArray::BoneIndices{0, 0, 0, 0});
    vertices.boneWeights.append(Vector4(1, 0, 0, 0));
    ArticulatedModel::Mesh* mesh = model->addMesh("dot", bone, geometry);
    // Three copies of the one vertex form a degenerate triangle, which is enough to give the mesh
    // a nonempty index stream.
    mesh->cpuIndexArray = Array<int32_t>{0, 0, 0};
    mesh->material = UniversalMaterial::create(UniversalMaterial::Specification());
    // A 2 by 2 RGBA32F texture with buffer settings and one mip level serves as the bone texture
    // that the model and the mesh share.
    const auto bones = Texture::createEmpty("bones", 2, 2, ImageFormat::RGBA32F(), Texture::DIM_2D,
                                            Texture::Settings::buffer(), 1);
    model->setBoneTexture(bones);
    model->boneArray().append(bone);
    mesh->boneTexture = bones;

    Array<std::shared_ptr<Surface>> surfaces;
    model->pose(surfaces, CoordinateFrame(), ArticulatedModel::defaultPose(), CoordinateFrame(),
                ArticulatedModel::defaultPose());
    ASSERT_EQ(surfaces.size(), 1);
    const auto surface = std::dynamic_pointer_cast<UniversalSurface>(surfaces[0]);
    ASSERT_NE(surface, nullptr);
    // The bone's part sits at x = 1, yet the surface frame stays the identity, because the bones
    // rather than the part frame move a skinned mesh.
    EXPECT_TRUE(surface->frame().isIdentity()) << "not placed at the bone's part like a rigid mesh";
}

} // namespace
} // namespace Tarrow
