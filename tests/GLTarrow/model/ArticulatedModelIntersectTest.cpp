// Part transforms under poses, and rays against posed models: nearest hits, sides, barycentric
// weights, strict distances and rotated parts.
#include <GLTarrow/model/ArticulatedModel.h>

#include <specialFloats.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace Tarrow {
namespace {

// A triangle facing +z at depth z: corners (0, 0), (1, 0), (0, 1).
void addTriangle(ArticulatedModel& model, const String& name, ArticulatedModel::Part* part, float z, bool twoSided = false) {
    ArticulatedModel::Geometry* geometry = model.addGeometry(name + "_geom");
    for (const Vector3& p : {Vector3(0, 0, z), Vector3(1, 0, z), Vector3(0, 1, z)}) {
        CPUVertexArray::Vertex vertex;
        vertex.position = p;
        vertex.normal = Vector3(0, 0, 1);
        geometry->cpuVertexArray.vertex.append(vertex);
    }
    ArticulatedModel::Mesh* mesh = model.addMesh(name, part, geometry);
    mesh->cpuIndexArray = Array<int32_t>{0, 1, 2};
    mesh->twoSided = twoSided;
    Array<ArticulatedModel::Mesh*> meshes;
    meshes.append(mesh);
    geometry->computeBounds(meshes);
}

// A ray from the front (+z) towards the point (x, y) of the plane z = 0.
Ray towards(float x, float y, float fromZ = 10.0f) {
    Ray ray;
    ray.set(Vector3(x, y, fromZ), Vector3(0, 0, fromZ > 0 ? -1.0f : 1.0f));
    return ray;
}

TEST(ArticulatedModelIntersectTest, NearestHitWinsWhateverTheMeshOrder) {
    for (const bool nearFirst : {true, false}) {
        const auto model = ArticulatedModel::createEmpty("m");
        ArticulatedModel::Part* root = model->addPart("root");
        addTriangle(*model, nearFirst ? "near" : "far", root, nearFirst ? 7.0f : 5.0f);
        addTriangle(*model, nearFirst ? "far" : "near", root, nearFirst ? 5.0f : 7.0f);
        float distance = infinity;
        ModelHit hit;
        EXPECT_TRUE(model->intersect(towards(0.2f, 0.2f), CoordinateFrame(), ArticulatedModel::defaultPose(), distance, hit, nullptr));
        EXPECT_FLOAT_EQ(distance, 3.0f);
        EXPECT_EQ(hit.meshName, "near");
        EXPECT_EQ(hit.position, Vector3(0.2f, 0.2f, 7.0f));
        EXPECT_EQ(hit.normal, Vector3(0, 0, 1));
        EXPECT_EQ(hit.model, model);
    }
}

TEST(ArticulatedModelIntersectTest, MissesAndStrictDistancesLeaveEverythingAsItWas) {
    const auto model = ArticulatedModel::createEmpty("m");
    addTriangle(*model, "t", model->addPart("root"), 8.0f);
    ModelHit hit;
    float distance = infinity;
    EXPECT_FALSE(model->intersect(towards(0.9f, 0.9f), CoordinateFrame(), ArticulatedModel::defaultPose(), distance, hit, nullptr));
    EXPECT_EQ(distance, infinity);
    EXPECT_TRUE(std::isnan(hit.position.x));
    // The triangle lies at exactly 2: an entry distance of 2 is not beaten.
    distance = 2.0f;
    EXPECT_FALSE(model->intersect(towards(0.2f, 0.2f), CoordinateFrame(), ArticulatedModel::defaultPose(), distance, hit, nullptr));
    EXPECT_EQ(distance, 2.0f);
}

TEST(ArticulatedModelIntersectTest, BackFacesOnlyWhenTwoSidedAndBarycentricWeights) {
    const auto model = ArticulatedModel::createEmpty("m");
    ArticulatedModel::Part* root = model->addPart("root");
    addTriangle(*model, "t", root, 0.0f);
    ModelHit hit;
    float distance = infinity;
    EXPECT_FALSE(model->intersect(towards(0.2f, 0.2f, -5.0f), CoordinateFrame(), ArticulatedModel::defaultPose(), distance, hit, nullptr));
    model->meshArray()[0]->twoSided = true;
    EXPECT_TRUE(model->intersect(towards(0.2f, 0.2f, -5.0f), CoordinateFrame(), ArticulatedModel::defaultPose(), distance, hit, nullptr));
    EXPECT_EQ(hit.normal, Vector3(0, 0, -1)) << "the normal faces the ray's side";

    struct Case {
        float x, y, fromZ, u, v;
    };
    // u weighs the first corner; v the third from the front and the second from behind.
    const Case cases[] = {{0, 0, 5, 1, 0}, {0, 1, 5, 0, 1}, {1, 0, 5, 0, 0}, {1, 0, -5, 0, 1}, {0, 1, -5, 0, 0}};
    for (const Case& c : cases) {
        distance = infinity;
        ASSERT_TRUE(model->intersect(towards(c.x, c.y, c.fromZ), CoordinateFrame(), ArticulatedModel::defaultPose(), distance, hit, nullptr));
        EXPECT_NEAR(hit.u, c.u, 1e-5f) << c.x << ", " << c.y << " from " << c.fromZ;
        EXPECT_NEAR(hit.v, c.v, 1e-5f) << c.x << ", " << c.y << " from " << c.fromZ;
    }
}

TEST(ArticulatedModelIntersectTest, TheHitNamesItsTriangleWithinTheMesh) {
    // Three triangles side by side along x in one mesh; each ray finds its own.
    const auto model = ArticulatedModel::createEmpty("m");
    ArticulatedModel::Geometry* geometry = model->addGeometry("strip_geom");
    for (int k = 0; k < 3; ++k) {
        for (const Vector3& p : {Vector3(2.0f * k, 0, 0), Vector3(2.0f * k + 1, 0, 0), Vector3(2.0f * k, 1, 0)}) {
            CPUVertexArray::Vertex vertex;
            vertex.position = p;
            geometry->cpuVertexArray.vertex.append(vertex);
        }
    }
    ArticulatedModel::Mesh* mesh = model->addMesh("strip", model->addPart("root"), geometry);
    mesh->cpuIndexArray = Array<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8};
    geometry->computeBounds(model->meshArray());
    for (int k = 0; k < 3; ++k) {
        ModelHit hit;
        float distance = infinity;
        ASSERT_TRUE(model->intersect(towards(2.0f * k + 0.2f, 0.2f), CoordinateFrame(), ArticulatedModel::defaultPose(),
                                     distance, hit, nullptr));
        EXPECT_EQ(hit.primitiveIndex, k);
    }
}

TEST(ArticulatedModelIntersectTest, TrianglesWithCornersOutsideTheGeometryAreSkipped) {
    // One good triangle, its corners listed from each of them in turn, then one triangle for each
    // corner slot with that corner below 0 or past the last vertex: none of those is read, and the
    // good one is hit.
    for (const std::array<int32_t, 3>& good : {std::array<int32_t, 3>{0, 1, 2}, {2, 0, 1}, {1, 2, 0}}) {
        const auto model = ArticulatedModel::createEmpty("m");
        addTriangle(*model, "t", model->addPart("root"), 0.0f);
        Array<int32_t>& indices = model->meshArray()[0]->cpuIndexArray;
        indices.clear();
        for (const int32_t index : good) {
            indices.append(index);
        }
        for (const int32_t bad : {-1, 3}) {
            for (const int32_t index : {bad, 1, 2, 0, bad, 2, 0, 1, bad}) {
                indices.append(index);
            }
        }
        ModelHit hit;
        float distance = infinity;
        ASSERT_TRUE(model->intersect(towards(0.2f, 0.2f), CoordinateFrame(), ArticulatedModel::defaultPose(), distance,
                                     hit, nullptr))
            << good[0] << good[1] << good[2];
        EXPECT_EQ(hit.primitiveIndex, 0);
        EXPECT_FLOAT_EQ(distance, 10.0f);
    }
}

TEST(ArticulatedModelIntersectTest, SkinnedCornersFollowTheBonesTheirNumbersName) {
    // Two bones, listed in the mesh's joints in the other order than their numbers. Every corner
    // names bone 1 (lifted to z = 4) with weight 0.5 and bone 0 (lowered to z = -8) with weight
    // 0.25, and weights are not renormalised: the triangle at z = 2 shrinks to three quarters and
    // lands at z = 0.75 * 2 + 0.5 * 4 - 0.25 * 8 = 1.5; not at z = -1.5, were the bones matched by
    // their place among the joints, nor at z = 3 were the last joint left out.
    const auto model = ArticulatedModel::createEmpty("m");
    ArticulatedModel::Part* root = model->addPart("root");
    ArticulatedModel::Part* low = model->addPart("low", root);
    ArticulatedModel::Part* high = model->addPart("high", root);
    high->cframe = CoordinateFrame(Vector3(0, 0, 4));
    low->cframe = CoordinateFrame(Vector3(0, 0, -8));
    model->boneArray().append(low);
    model->boneArray().append(high);
    addTriangle(*model, "skin", root, 2.0f);
    ArticulatedModel::Mesh* mesh = model->meshArray()[0];
    mesh->contributingJoints.clear();
    mesh->contributingJoints.append(high);
    mesh->contributingJoints.append(low);
    CPUVertexArray& vertices = mesh->geometry->cpuVertexArray;
    vertices.hasBones = true;
    for (int i = 0; i < 3; ++i) {
        vertices.boneIndices.append(CPUVertexArray::BoneIndices{1, 0, 0, 0});
        vertices.boneWeights.append(Vector4(0.5f, 0.25f, 0, 0));
    }
    ModelHit hit;
    float distance = infinity;
    // Inside the shrunk triangle (corners (0, 0), (0.75, 0), (0, 0.75)) and off its diagonal x = y.
    ASSERT_TRUE(model->intersect(towards(0.3f, 0.1f), CoordinateFrame(), ArticulatedModel::defaultPose(), distance, hit,
                                 nullptr));
    EXPECT_FLOAT_EQ(distance, 8.5f);
    EXPECT_TRUE(hit.position.fuzzyEq(Vector3(0.3f, 0.1f, 1.5f)));
    // Outside the shrunk triangle: inside the whole one, and inside what it becomes when the
    // blend is seeded with anything but zero (stretched along x or y, or sheared by y).
    for (const Vector2& p : {Vector2(0.5f, 0.45f), Vector2(0.9f, 0.05f), Vector2(0.05f, 0.9f), Vector2(0.9f, 0.6f)}) {
        distance = infinity;
        EXPECT_FALSE(model->intersect(towards(p.x, p.y), CoordinateFrame(), ArticulatedModel::defaultPose(), distance,
                                      hit, nullptr))
            << p.x << ", " << p.y;
    }
}

TEST(ArticulatedModelIntersectTest, RotatedPartsTurnTheHitNormal) {
    const auto model = ArticulatedModel::createEmpty("m");
    ArticulatedModel::Part* root = model->addPart("root");
    root->cframe = CoordinateFrame::fromXYZYPRDegrees(0, 0, 0, 90, 0, 0);
    addTriangle(*model, "t", root, 0.0f);
    // Turned a quarter about y, the face looks along the part's rotated +z.
    const Vector3 facing = root->cframe.rotation * Vector3(0, 0, 1);
    const Vector3 point = root->cframe.pointToWorldSpace(Vector3(0.2f, 0.2f, 0));
    Ray ray;
    ray.set(point + facing * 4.0f, -facing);
    ModelHit hit;
    float distance = infinity;
    ASSERT_TRUE(model->intersect(ray, CoordinateFrame(), ArticulatedModel::defaultPose(), distance, hit, nullptr));
    EXPECT_NEAR(distance, 4.0f, 1e-5f);
    EXPECT_TRUE(hit.normal.fuzzyEq(facing));
    EXPECT_TRUE(hit.position.fuzzyEq(point));
}

TEST(ArticulatedModelIntersectTest, PosesReplaceThePartFrame) {
    const auto model = ArticulatedModel::createEmpty("m");
    ArticulatedModel::Part* root = model->addPart("root");
    root->cframe = CoordinateFrame(Vector3(1, 0, 0));
    ArticulatedModel::Part* child = model->addPart("child", root);
    child->cframe = CoordinateFrame(Vector3(0, 5, 0));

    ArticulatedModel::Pose pose, previousPose;
    pose.frameTable.set("child", PhysicsFrame(CoordinateFrame()));
    Table<ArticulatedModel::Part*, CoordinateFrame> current, previous;
    const CoordinateFrame entity(Vector3(0, 0, 10));
    model->computePartTransforms(current, previous, entity, pose, entity, previousPose);
    // An identity pose entry puts the child exactly at its parent; the previous pose does not name
    // it, so its previous frame is its parent's alone, not composed with its own frame.
    EXPECT_EQ(current.get(child).translation, Vector3(1, 0, 10));
    EXPECT_EQ(previous.get(child).translation, Vector3(1, 0, 10));
    EXPECT_EQ(current.get(root).translation, Vector3(1, 0, 10));

    // Without the pose the part's own frame applies to both.
    model->computePartTransforms(current, previous, entity, ArticulatedModel::defaultPose(), entity, pose);
    EXPECT_EQ(current.get(child).translation, Vector3(1, 5, 10));
    EXPECT_EQ(previous.get(child).translation, Vector3(1, 5, 10));
}

} // namespace
} // namespace Tarrow
