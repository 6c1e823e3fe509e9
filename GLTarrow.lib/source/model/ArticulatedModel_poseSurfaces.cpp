// Posing a model into surfaces: part transforms, the bone texture, lazy uploads of geometry and
// indices, and one universal surface per mesh carrying its current and previous frames.
#include <GLTarrow/model/ArticulatedModel.h>

#include <GLTarrow/gpu/VertexBuffer.h>
#include <GLTarrow/render/UniversalSurface.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/image/CPUPixelTransferBuffer.h>
#include <Tarrow/image/ImageFormat.h>
#include <Tarrow/math/Box.h>

namespace Tarrow {

// Uploads the CPU vertex arrays into this geometry's GPU arrays. Every model mesh using this
// geometry then has its gpuGeom refreshed, because each mesh's gpuGeom holds the array handles it
// was last given.
void ArticulatedModel::Geometry::copyToGPU(ArticulatedModel& model) {
    cpuVertexArray.copyToGPU(gpuPositionArray, gpuNormalArray, gpuTangentArray, gpuTexCoord0Array, gpuTexCoord1Array,
                             gpuBoneIndicesArray, gpuBoneWeightsArray);
    for (Mesh* mesh : model.m_meshArray) {
        if (mesh->geometry == this) {
            mesh->updateGPUGeom();
        }
    }
}

void ArticulatedModel::Mesh::copyToGPU() {
    const int32_t triangles = triangleCount();
    // One 4-byte 32-bit index per triangle corner: 10 triangles need 120 bytes.
    const std::shared_ptr<VertexBuffer> buffer = VertexBuffer::create(uint64_t(triangles) * 3 * 4, VertexBuffer::USAGE_STATIC);
    gpuIndexArray = IndexStream(cpuIndexArray, buffer);
    updateGPUGeom();
}

// Copies the mesh's primitive, bounds, index stream, flags and bone texture, along with the
// geometry's current GPU arrays, into the mesh's gpuGeom. It must run again whenever any of these
// change.
void ArticulatedModel::Mesh::updateGPUGeom() {
    // Surfaces of earlier frames keep the geometry they were given; only a geometry nobody else
    // holds is refreshed in place.
    if (gpuGeom != nullptr && gpuGeom.use_count() == 1) {
        gpuGeom->primitive = primitive;
    } else {
        gpuGeom = UniversalSurface::GPUGeom::create(primitive);
    }
    gpuGeom->boxBounds = boxBounds;
    gpuGeom->sphereBounds = sphereBounds;
    gpuGeom->index = gpuIndexArray;
    gpuGeom->vertex = geometry->gpuPositionArray;
    gpuGeom->normal = geometry->gpuNormalArray;
    gpuGeom->packedTangent = geometry->gpuTangentArray;
    gpuGeom->texCoord0 = geometry->gpuTexCoord0Array;
    gpuGeom->texCoord1 = geometry->gpuTexCoord1Array;
    gpuGeom->boneIndices = geometry->gpuBoneIndicesArray;
    gpuGeom->boneWeights = geometry->gpuBoneWeightsArray;
    gpuGeom->twoSided = twoSided;
    gpuGeom->boneTexture = boneTexture;
}

// Computes current and previous part transforms and rewrites the bone texture. It then uploads any
// geometry or index arrays not yet on the GPU and appends one surface per mesh, in m_meshArray
// order.
void ArticulatedModel::pose(Array<std::shared_ptr<Surface>>& surfaceArray, const CoordinateFrame& cframe,
                            const Pose& currentPose, const CoordinateFrame& previousCFrame, const Pose& previousPose) {
    computePartTransforms(m_partTransformTable, m_prevPartTransformTable, cframe, currentPose, previousCFrame,
                          previousPose);

    if (m_boneTexture != nullptr) {
        // Two texels across and two down per bone: the three rotation columns and the translation.
        const std::shared_ptr<CPUPixelTransferBuffer> bones = CPUPixelTransferBuffer::create(
            m_boneTexture->width(), m_boneTexture->height(), m_boneTexture->format(), MemoryManager::create(), 1, 1);
        float* row0 = static_cast<float*>(bones->buffer());
        float* row1 = reinterpret_cast<float*>(static_cast<uint8_t*>(bones->buffer()) + bones->rowStride());
        // Each bone needs two texels of width, so a texture 128 wide holds 64 bones. Bones beyond
        // that are not written.
        const int capacity = m_boneTexture->width() / 2;
        for (int i = 0; i < m_boneArray.size() && i < capacity; ++i) {
            const CoordinateFrame frame = skinningFrame(m_boneArray[i], m_partTransformTable);
            const Matrix3& r = frame.rotation;
            const float texels[4][4] = {{r[0][0], r[1][0], r[2][0], 0.0f},
                                        {r[0][1], r[1][1], r[2][1], 0.0f},
                                        {r[0][2], r[1][2], r[2][2], 0.0f},
                                        {frame.translation.x, frame.translation.y, frame.translation.z, 1.0f}};
            // With four floats per texel, bone i uses texels 2i and 2i+1 of both rows. Row 0 holds
            // rotation column 0, then column 2; row 1 holds column 1, then the translation with w
            // = 1.
            std::copy(texels[0], texels[0] + 4, row0 + 8 * i);
            std::copy(texels[1], texels[1] + 4, row1 + 8 * i);
            std::copy(texels[2], texels[2] + 4, row0 + 8 * i + 4);
            std::copy(texels[3], texels[3] + 4, row1 + 8 * i + 4);
        }
        m_boneTexture->update(bones, 0, 0);
    }

    for (Geometry* geometry : m_geometryArray) {
        // A valid position array marks a geometry already uploaded, so upload happens once per
        // geometry.
        if (geometry->cpuVertexArray.size() > 0 && !geometry->gpuPositionArray.valid()) {
            geometry->copyToGPU(*this);
        }
    }

    const std::shared_ptr<ArticulatedModel> self = sharedThis<ArticulatedModel>();
    for (Mesh* mesh : m_meshArray) {
        alwaysAssert(mesh->geometry != nullptr, format("Null geometry in mesh %s", mesh->name.c_str()));
        std::shared_ptr<UniversalMaterial> material = mesh->material;
        // A pose may override a mesh's material by the mesh's name; a name missing from the table
        // leaves the mesh's own material.
        if (currentPose.materialTable.size() > 0) {
            currentPose.materialTable.get(mesh->name, material);
        }
        if (mesh->cpuIndexArray.size() > 0 && !mesh->gpuIndexArray.valid()) {
            mesh->copyToGPU();
        }
        // Covers meshes that have no indices and so never went through copyToGPU.
        if (mesh->gpuGeom == nullptr) {
            mesh->updateGPUGeom();
        }

        // Skinning requires the bone texture plus non-empty bone index and weight arrays.
        // Otherwise the mesh is placed by its logical part's frame.
        const bool skinned = mesh->gpuGeom->boneTexture != nullptr && mesh->gpuGeom->boneIndices.valid() &&
                             mesh->gpuGeom->boneIndices.size() > 0 && mesh->gpuGeom->boneWeights.valid() &&
                             mesh->gpuGeom->boneWeights.size() > 0;
        CoordinateFrame frame, previousFrame;
        std::shared_ptr<UniversalSurface::GPUGeom> gpuGeom = mesh->gpuGeom;
        if (skinned) {
            // The bone texture carries the part transforms; the bounds follow the joints.
            gpuGeom = UniversalSurface::GPUGeom::create(mesh->gpuGeom);
            // The bounds are the union of the mesh box moved by each contributing joint's skinning
            // frame. Frame and previousFrame stay default-constructed in this branch.
            AABox bounds = AABox::empty();
            if (!mesh->boxBounds.isEmpty()) {
                for (const Part* joint : mesh->contributingJoints) {
                    bounds.merge(skinningFrame(joint, m_partTransformTable).toWorldSpace(mesh->boxBounds));
                }
            }
            gpuGeom->boxBounds = bounds;
            gpuGeom->sphereBounds = bounds.boundingSphere();
        } else {
            // A part unreachable from the roots has no entry: it stays where the model is.
            frame = cframe;
            previousFrame = previousCFrame;
            m_partTransformTable.get(mesh->logicalPart, frame);
            m_prevPartTransformTable.get(mesh->logicalPart, previousFrame);
        }

        // The CPU geometry points into arrays owned by the mesh and its geometry. The model's own
        // shared pointer is passed to the surface alongside them.
        UniversalSurface::CPUGeom cpuGeom;
        cpuGeom.index = &mesh->cpuIndexArray;
        cpuGeom.vertexArray = &mesh->geometry->cpuVertexArray;
        surfaceArray.append(UniversalSurface::create(mesh->name, frame, previousFrame, material, gpuGeom, cpuGeom, self,
                                                     currentPose.expressiveLightScatteringProperties));
    }
}

} // namespace Tarrow
