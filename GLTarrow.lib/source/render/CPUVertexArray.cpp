// CPU vertex arrays: the upload into one vertex buffer, second texture coordinates, and appending
// arrays moved into another frame.
#include <GLTarrow/render/CPUVertexArray.h>

#include <Tarrow/core/debugAssert.h>

#include <GL/glew.h>

#include <cstddef>
#include <cstring>

namespace Tarrow {

void CPUVertexArray::Vertex::transformBy(const CoordinateFrame& frame) {
    position = frame.pointToWorldSpace(position);
    normal = frame.vectorToWorldSpace(normal);
    // Only the xyz part of the tangent is a direction and is rotated. w passes through unchanged.
    tangent = Vector4(frame.vectorToWorldSpace(tangent.xyz()), tangent.w);
}

void CPUVertexArray::copyToGPU(AttributeArray& vertexArray, AttributeArray& normalArray,
                               AttributeArray& packedTangentArray, AttributeArray& texCoord0Array,
                               AttributeArray& texCoord1Array, AttributeArray& boneIndicesArray,
                               AttributeArray& boneWeightsArray, VertexBuffer::UsageHint hint) const {
    // An empty array returns early, so the output arrays are left as the caller passed them.
    const int n = size();
    if (n <= 0) {
        return;
    }
    constexpr size_t recordBytes = sizeof(Vertex);
    const size_t count = size_t(n);
    const size_t vertexBytes = recordBytes * count;
    const size_t texCoord1Bytes = hasTexCoord1 ? sizeof(Vector2unorm16) * count : 0;
    const size_t boneBytes = hasBones ? (sizeof(BoneIndices) + sizeof(Vector4)) * count : 0;
    // The block is laid out as n interleaved Vertex records, then n texCoord1 values, then n bone
    // index records, then n bone weights. Each optional section takes 0 bytes when absent, so
    // later offsets move forward accordingly.
    const size_t totalBytes = vertexBytes + texCoord1Bytes + boneBytes;

    // The spare bytes at the end keep a later upload of the same size from landing on the limit.
    const auto buffer = VertexBuffer::create(totalBytes + 32, hint);
    const AttributeArray block(totalBytes, buffer);

    // All four attributes share the record stride, so each one starts at its field's offset inside
    // Vertex.
    vertexArray.initInterleaved(block, offsetof(Vertex, position), GL_FLOAT, sizeof(Vector3), n, recordBytes);
    normalArray.initInterleaved(block, offsetof(Vertex, normal), GL_FLOAT, sizeof(Vector3), n, recordBytes);
    packedTangentArray.initInterleaved(block, offsetof(Vertex, tangent), GL_FLOAT, sizeof(Vector4), n, recordBytes);
    texCoord0Array.initInterleaved(block, offsetof(Vertex, texCoord0), GL_FLOAT, sizeof(Vector2), n, recordBytes);

    if (hasTexCoord1) {
        alwaysAssert(texCoord1.size() == n, "CPUVertexArray::copyToGPU(): texCoord1 needs one entry per vertex");
        // texCoord1 follows right after the vertex records and is tightly packed.
        texCoord1Array = AttributeArray(texCoord1, block, vertexBytes, sizeof(Vector2unorm16));
    } else {
        texCoord1Array = AttributeArray();
    }

    if (hasBones) {
        alwaysAssert(boneIndices.size() == n && boneWeights.size() == n,
                     "CPUVertexArray::copyToGPU(): bone indices and weights need one entry per vertex");
        const size_t indicesOffset = vertexBytes + texCoord1Bytes;
        // The indices start after texCoord1, and the weights follow after n index records.
        boneIndicesArray.initInterleaved(boneIndices.data(), n, sizeof(BoneIndices), GL_INT, sizeof(BoneIndices),
                                         block, indicesOffset, sizeof(BoneIndices), false);
        boneWeightsArray.initInterleaved(boneWeights.data(), n, sizeof(Vector4), GL_FLOAT, sizeof(Vector4), block,
                                         indicesOffset + sizeof(BoneIndices) * count, sizeof(Vector4), false);
    } else {
        boneIndicesArray = AttributeArray();
        boneWeightsArray = AttributeArray();
    }

    // Only the interleaved vertex records are copied through this mapping. The other sections are
    // handed their source data when their arrays are set up above.
    void* mapped = const_cast<AttributeArray&>(block).mapBuffer(GL_WRITE_ONLY);
    if (mapped != nullptr) {
        std::memcpy(mapped, vertex.data(), vertexBytes);
    }
    const_cast<AttributeArray&>(block).unmapBuffer();
}

void CPUVertexArray::copyToGPU(AttributeArray& vertexArray, AttributeArray& normalArray,
                               AttributeArray& packedTangentArray, AttributeArray& texCoord0Array,
                               AttributeArray& texCoord1Array, VertexBuffer::UsageHint hint) const {
    // The bone arrays are local and thrown away, since this overload has no bone outputs.
    AttributeArray boneIndicesArray;
    AttributeArray boneWeightsArray;
    copyToGPU(vertexArray, normalArray, packedTangentArray, texCoord0Array, texCoord1Array, boneIndicesArray,
              boneWeightsArray, hint);
}

bool CPUVertexArray::copyTexCoord0ToTexCoord1() {
    if (!hasTexCoord0) {
        return false;
    }
    hasTexCoord1 = true;
    // texCoord1 gets one entry per vertex, converted from the float texCoord0 into unorm16.
    texCoord1.resize(size_t(size()));
    for (int i = 0; i < size(); ++i) {
        texCoord1[i] = Vector2unorm16(vertex[i].texCoord0);
    }
    return true;
}

void CPUVertexArray::offsetAndScaleTexCoord1(const Vector2& offset, const Vector2& scale) {
    if (!hasTexCoord1) {
        return;
    }
    constexpr float toUnit = 1.0f / 65535.0f;
    for (Vector2unorm16& stored : texCoord1) {
        // Stored unorm16 values are turned back into the 0..1 range, scaled, offset and stored
        // again. For example, 65535 becomes 1.0, and with a scale of 0.5 and an offset of 0.25 it
        // ends up at 0.75.
        const Vector2 unit(float(stored.x) * toUnit, float(stored.y) * toUnit);
        stored = Vector2unorm16(unit * scale + offset);
    }
}

void CPUVertexArray::transformAndAppend(const CPUVertexArray& otherArray, const CoordinateFrame& frame) {
    const int first = size();
    if (otherArray.hasTexCoord1) {
        texCoord1.append(otherArray.texCoord1);
    }

    // Previous positions are appended when both arrays have them, or when this array is empty and
    // the other has them. Only the newly appended entries are transformed.
    if ((hasPrevPosition() && otherArray.hasPrevPosition()) || (first == 0 && otherArray.hasPrevPosition())) {
        const int firstPrevious = prevPosition.size();
        prevPosition.append(otherArray.prevPosition);
        for (int i = firstPrevious; i < prevPosition.size(); ++i) {
            prevPosition[i] = frame.pointToWorldSpace(prevPosition[i]);
        }
    } else if (hasPrevPosition()) {
        alwaysAssert(!hasPrevPosition(), "Can't append a CPUVertexArray without prevPosition onto one with prevPosition");
    }

    // first was recorded before the append, so only the other array's vertices are moved into this
    // frame.
    vertex.append(otherArray.vertex);
    for (int i = first; i < size(); ++i) {
        vertex[i].transformBy(frame);
    }
}

void CPUVertexArray::transformAndAppend(const CPUVertexArray& otherArray, const CoordinateFrame& frame,
                                        const CoordinateFrame& previousFrame) {
    const int first = size();
    if (otherArray.hasTexCoord1) {
        texCoord1.append(otherArray.texCoord1);
    }
    alwaysAssert((size() == 0) || hasPrevPosition(),
                 "Cannot invoke the three-argument transformAndAppend with hasPrevPosition() == false.");
    alwaysAssert(!otherArray.hasPrevPosition(),
                 "Cannot invoke the three-argument transformAndAppend with otherArray.hasPrevPosition() == true.");

    vertex.append(otherArray.vertex);
    // prevPosition grows to match the vertex count. The new entries are the other array's current
    // positions placed with previousFrame, while the vertices themselves use frame.
    prevPosition.resize(size_t(size()), false);
    for (int i = first; i < size(); ++i) {
        vertex[i].transformBy(frame);
        prevPosition[i] = previousFrame.pointToWorldSpace(otherArray.vertex[i - first].position);
    }
}

} // namespace Tarrow
