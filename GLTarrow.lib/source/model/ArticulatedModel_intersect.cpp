// Part transforms of a posed model and ray intersection against its triangles on the CPU.
#include <GLTarrow/model/ArticulatedModel.h>

#include <Tarrow/core/Queue.h>
#include <Tarrow/core/SmallArray.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/math/Box.h>

#include <cmath>
#include <limits>

namespace Tarrow {

// Fills current and previous with each part's frame, walking the hierarchy from every root in
// breadth-first order so a parent's entry exists before any child reads it. Roots start from
// cframe and previousCFrame, and each child starts from its parent's stored entries.
void ArticulatedModel::computePartTransforms(Table<Part*, CoordinateFrame>& current, Table<Part*, CoordinateFrame>& previous,
                                             const CoordinateFrame& cframe, const Pose& pose,
                                             const CoordinateFrame& previousCFrame, const Pose& previousPose) {
    Queue<Part*> queue;
    for (Part* root : m_rootArray) {
        queue.pushBack(root);
    }
    while (queue.size() > 0) {
        Part* part = queue.popFront();
        CoordinateFrame parentCurrent = cframe;
        CoordinateFrame parentPrevious = previousCFrame;
        if (part->parent != nullptr) {
            // Breadth first: the parent's entries were written earlier in this call.
            parentCurrent = CoordinateFrame();
            parentPrevious = CoordinateFrame();
            current.get(part->parent, parentCurrent);
            previous.get(part->parent, parentPrevious);
        }
        // An empty frame table skips the name lookup altogether. A pose with frames overrides only
        // the parts it names; every other part uses its own cframe.
        const PhysicsFrame* posed = pose.frameTable.size() > 0 ? pose.frameTable.getPointer(part->name) : nullptr;
        if (posed != nullptr) {
            // The pose's frame stands in for the part's own.
            const PhysicsFrame* before = previousPose.frameTable.getPointer(part->name);
            current.set(part, parentCurrent * posed->toCoordinateFrame());
            // When the previous pose lacks this part, its previous frame is the parent's previous
            // frame alone, without the part's own cframe.
            previous.set(part, before != nullptr ? parentPrevious * before->toCoordinateFrame() : parentPrevious);
        } else {
            current.set(part, parentCurrent * part->cframe);
            previous.set(part, parentPrevious * part->cframe);
        }
        for (Part* child : part->children) {
            queue.pushBack(child);
        }
    }
}

// Maps a bind-pose point to its posed place: first the inverse bind pose, then the part's current
// transform. A part missing from the table keeps the default-constructed frame. The const_cast is
// there only because the table's keys are non-const Part pointers.
CoordinateFrame ArticulatedModel::skinningFrame(const Part* part, const Table<Part*, CoordinateFrame>& partTransforms) {
    CoordinateFrame transform;
    partTransforms.get(const_cast<Part*>(part), transform);
    return transform * part->inverseBindPoseTransform;
}

namespace {

/** Tests every mesh of one model against a ray, keeping the nearest hit. */
class AMIntersector : public ArticulatedModel::MeshCallback {
public:
    // Set once any triangle comes nearer than the distance limit; intersect() returns it.
    bool hit = false;
    const Ray& ray;
    // Shared with the caller and lowered at each nearer hit, so later triangles and later meshes
    // are both tested against the nearest hit so far.
    float& maxDistance;
    // Overwritten at every nearer hit, so it ends up holding the nearest one.
    ModelHit& hitRecord;
    const std::shared_ptr<Entity>& entity;
    const Table<ArticulatedModel::Part*, CoordinateFrame> partTransforms;
    const Array<ArticulatedModel::Part*>& boneArray;

    AMIntersector(const Ray& ray, float& maxDistance, ModelHit& hitRecord, const std::shared_ptr<Entity>& entity,
                  const Table<ArticulatedModel::Part*, CoordinateFrame>& partTransforms,
                  const Array<ArticulatedModel::Part*>& boneArray)
        : ray(ray), maxDistance(maxDistance), hitRecord(hitRecord), entity(entity), partTransforms(partTransforms),
          boneArray(boneArray) {}

    void operator()(const std::shared_ptr<ArticulatedModel>& model, ArticulatedModel::Mesh* mesh) override {
        // One frame per joint, in the order of contributingJoints; the skinning below indexes both
        // lists with the same j.
        SmallArray<CoordinateFrame, 8> jointFrames;
        for (const ArticulatedModel::Part* joint : mesh->contributingJoints) {
            jointFrames.append(ArticulatedModel::skinningFrame(joint, partTransforms));
        }

        // Meshes whose posed bounds lie beyond the nearest hit so far hold no nearer triangle.
        AABox bounds = AABox::empty();
        // A mesh with no joints, or with empty box bounds, keeps empty bounds and is skipped
        // below.
        if (!mesh->boxBounds.isEmpty()) {
            for (int k = 0; k < jointFrames.size(); ++k) {
                bounds.merge(jointFrames[k].toWorldSpace(mesh->boxBounds));
            }
        }
        if (bounds.isEmpty() || !(ray.intersectionTime(bounds) < maxDistance)) {
            return;
        }
        alwaysAssert(mesh->primitive == PrimitiveType::TRIANGLES, "Only implemented for PrimitiveType::TRIANGLES meshes.");

        const CPUVertexArray& vertices = mesh->geometry->cpuVertexArray;
        // With exactly one joint the mesh moves rigidly. The ray is carried into that joint's
        // object space once instead of moving every vertex, and the normal is rotated back when a
        // hit is recorded.
        const bool rigid = jointFrames.size() == 1;
        Ray testRay = ray;
        if (rigid) {
            testRay.set(jointFrames[0].pointToObjectSpace(ray.origin()), jointFrames[0].vectorToObjectSpace(ray.direction()));
        }
        // Skinned corners are blended from the joints whose bone numbers the vertex names.
        SmallArray<int, 8> boneNumber;
        if (!rigid) {
            for (const ArticulatedModel::Part* joint : mesh->contributingJoints) {
                boneNumber.append(boneArray.findIndex(const_cast<ArticulatedModel::Part*>(joint)));
            }
        }
        // Gives a corner's position. A rigid mesh uses the stored position. Otherwise it is the
        // weighted sum of the rotations and translations of the joints whose bone numbers appear
        // in the vertex's four slots. For example, weights 0.75 and 0.25 on joints A and B give r
        // = 0.75·A.rotation + 0.25·B.rotation, and t is built the same way.
        const auto corner = [&](int32_t index) {
            const Vector3& p = vertices.vertex[index].position;
            if (rigid) {
                return p;
            }
            Matrix3 r(0, 0, 0, 0, 0, 0, 0, 0, 0);
            Vector3 t(0, 0, 0);
            if (vertices.hasBones && index < vertices.boneIndices.size() && index < vertices.boneWeights.size()) {
                const CPUVertexArray::BoneIndices& bones = vertices.boneIndices[index];
                const Vector4& weights = vertices.boneWeights[index];
                for (int slot = 0; slot < 4; ++slot) {
                    for (int j = 0; j < boneNumber.size(); ++j) {
                        if (boneNumber[j] == bones[slot]) {
                            r = r + jointFrames[j].rotation * weights[slot];
                            t = t + jointFrames[j].translation * weights[slot];
                        }
                    }
                }
            }
            return r * p + t;
        };

        const int vertexCount = vertices.size();
        const Array<int32_t>& indices = mesh->cpuIndexArray;
        // Indices are read in threes, and a trailing one or two are ignored. A triangle naming a
        // vertex outside the array is skipped.
        for (int i = 0; i + 2 < indices.size(); i += 3) {
            const int32_t i0 = indices[i], i1 = indices[i + 1], i2 = indices[i + 2];
            if (i0 < 0 || i1 < 0 || i2 < 0 || i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) {
                continue;
            }
            const Vector3 p0 = corner(i0), p1 = corner(i1), p2 = corner(i2);
            const Vector3 e1 = p1 - p0, e2 = p2 - p0;
            float w0, w1, w2;
            Vector3 normal;
            float u = 0.0f, v = 0.0f;
            // The stored winding is tried first. A two-sided mesh gets a second test with two
            // corners swapped, and that hit's normal points the other way.
            float t = testRay.intersectionTime(p0, p1, p2, e1, e2, w0, w1, w2);
            if (t < maxDistance) {
                normal = e1.cross(e2).direction();
                // u and v are the first and third barycentric weights from the test.
                u = w0;
                v = w2;
            } else if (mesh->twoSided && (t = testRay.intersectionTime(p0, p2, p1, e2, e1, w0, w1, w2)) < maxDistance) {
                normal = e2.cross(e1).direction();
                u = w0;
                v = w2;
            } else {
                continue;
            }
            hit = true;
            maxDistance = t;
            const Vector3 worldNormal = rigid ? jointFrames[0].rotation * normal : normal;
            // The hit point is computed along the caller's ray using t. i / 3 is the triangle's
            // number within the mesh.
            hitRecord.set(model, entity, mesh->material, worldNormal, ray.origin() + ray.direction() * t, mesh->name,
                          mesh->id, i / 3, u, v);
        }
    }
};

} // namespace

bool ArticulatedModel::intersect(const Ray& ray, const CoordinateFrame& cframe, const Pose& pose, float& maxDistance,
                                 ModelHit& hit, const std::shared_ptr<Entity>& entity) {
    // The current pose is passed as the previous one too, so one table serves both outputs. Every
    // mesh is then visited, and maxDistance ends at the nearest hit if there was one.
    computePartTransforms(m_partTransformTable, m_partTransformTable, cframe, pose, cframe, pose);
    AMIntersector intersector(ray, maxDistance, hit, entity, m_partTransformTable, m_boneArray);
    forEachMesh(Instruction::Identifier::all(), intersector);
    return intersector.hit;
}

} // namespace Tarrow
