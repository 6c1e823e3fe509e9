// The CPU copy of an indexed mesh's vertices: 48-byte interleaved records plus optional second
// texture coordinates, bone data and previous positions, uploaded into one vertex buffer.
#pragma once

#include <GLTarrow/gpu/AttributeArray.h>
#include <GLTarrow/gpu/VertexBuffer.h>
#include <Tarrow/core/Array.h>
#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/Vector2.h>
#include <Tarrow/math/Vector2unorm16.h>
#include <Tarrow/math/Vector3.h>
#include <Tarrow/math/Vector4.h>

#include <array>
#include <cstdint>

namespace Tarrow {

/**
 A value owned by a model's geometry or by whoever gathers world-space triangles. The records are
 laid out so that positions, normals, tangents and first texture coordinates upload as one block
 and are read by OpenGL as interleaved views of it, without repacking.
*/
class CPUVertexArray {
public:
    class Vertex {
    public:
        Vector3 position;
        Vector3 normal;
        /** xyz turns with the geometry; w (the handedness of the tangent frame) is carried as it is. */
        Vector4 tangent;
        Vector2 texCoord0;

        /** Rotates and translates the position, rotates the normal and the tangent's xyz; nothing is renormalised. */
        void transformBy(const CoordinateFrame& frame);
    };

    /** The four bones that move one vertex. */
    using BoneIndices = std::array<int32_t, 4>;

    Array<Vertex> vertex;
    /** One per vertex when hasTexCoord1. */
    Array<Vector2unorm16> texCoord1;
    /** One per vertex when hasBones. */
    Array<BoneIndices> boneIndices;
    /** One per vertex when hasBones. */
    Array<Vector4> boneWeights;
    /** Positions at the previous pose: one per vertex, or empty. */
    Array<Vector3> prevPosition;

    bool hasTexCoord0 = true;
    bool hasTexCoord1 = false;
    bool hasTangent = true;
    bool hasBones = false;

    int size() const { return vertex.size(); }
    bool hasPrevPosition() const { return prevPosition.size() > 0; }

    /**
     Makes one vertex buffer holding the records, then the second texture coordinates, bone indices
     and bone weights (those present), then 32 spare bytes, and points the arrays at it: the first
     four as stride-48 views of the records; texCoord1 as normalised unsigned shorts; the bone arrays
     as signed ints and floats. Arrays whose data is absent become empty. An empty vertex array
     changes nothing, not even the arrays passed in.
    */
    void copyToGPU(AttributeArray& vertexArray, AttributeArray& normalArray, AttributeArray& packedTangentArray,
                   AttributeArray& texCoord0Array, AttributeArray& texCoord1Array, AttributeArray& boneIndicesArray,
                   AttributeArray& boneWeightsArray,
                   VertexBuffer::UsageHint hint = VertexBuffer::USAGE_STATIC) const;

    /** The same without the bone arrays (their data is still uploaded when present). */
    void copyToGPU(AttributeArray& vertexArray, AttributeArray& normalArray, AttributeArray& packedTangentArray,
                   AttributeArray& texCoord0Array, AttributeArray& texCoord1Array,
                   VertexBuffer::UsageHint hint = VertexBuffer::USAGE_STATIC) const;

    /**
     Fills texCoord1 from texCoord0 (each coordinate clamped to [0, 1]). Model preprocessing reaches
     this with whatever a file holds, so an array without texCoord0 is not a broken contract: it
     returns false and leaves texCoord1 as it was, for the caller to report.
    */
    bool copyTexCoord0ToTexCoord1();

    /** Every texCoord1 becomes texCoord1 * scale + offset, clamped to [0, 1]; nothing without texCoord1. */
    void offsetAndScaleTexCoord1(const Vector2& offset, const Vector2& scale);

    /**
     Appends other's records moved by `frame`, and its second texture coordinates when it has them.
     Previous positions follow when both arrays have them or this one is empty (they are moved by
     `frame` too); appending an array without them to one with them fails a check. Bone data and
     the flags of this array are left alone.
    */
    void transformAndAppend(const CPUVertexArray& otherArray, const CoordinateFrame& frame);

    /**
     As above, and each appended vertex gets a previous position: other's untransformed position
     moved by `previousFrame`. This array must be empty or have previous positions, and other must
     have none.
    */
    void transformAndAppend(const CPUVertexArray& otherArray, const CoordinateFrame& frame,
                            const CoordinateFrame& previousFrame);
};

static_assert(sizeof(CPUVertexArray::Vertex) == 48, "vertex records are uploaded as they lie in memory");
static_assert(sizeof(CPUVertexArray::BoneIndices) == 16, "bone indices are uploaded as four ints");

} // namespace Tarrow
