// A typed range of a VertexBuffer (positions, normals, colours, texture coordinates, generic
// attributes), or a strided view into another array's bytes for interleaved vertex records.
#pragma once

#include <GLTarrow/gpu/VertexBuffer.h>
#include <Tarrow/core/Array.h>

#include <GL/glew.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Tarrow {

class Vector2;
class Vector2unorm16;
class Vector3;
class Vector4;

/**
 A value type: copies share the buffer and describe the same bytes. An array stays valid until its
 buffer is reset by VertexBuffer::cleanupAll; it keeps the buffer alive but never frees its bytes.
 The bind functions expect the caller to have bound the buffer as GL_ARRAY_BUFFER, because the
 array's offset is passed where OpenGL takes a pointer. Main GL thread only.
*/
class AttributeArray {
public:
    /** No buffer, nothing valid. */
    AttributeArray() = default;
    virtual ~AttributeArray() = default;
    AttributeArray(const AttributeArray&) = default;
    AttributeArray& operator=(const AttributeArray&) = default;

    /** A raw byte range with no element type, typically the storage of interleaved views. */
    AttributeArray(size_t numBytes, const std::shared_ptr<VertexBuffer>& area);

    AttributeArray(const Array<Vector2>& source, const std::shared_ptr<VertexBuffer>& area);
    AttributeArray(const Array<Vector3>& source, const std::shared_ptr<VertexBuffer>& area);
    AttributeArray(const Array<Vector4>& source, const std::shared_ptr<VertexBuffer>& area);

    /** Copies `source` into `storage` at `byteOffset`, one element every `stride` bytes, and views it there. */
    AttributeArray(const Array<Vector4>& source, const AttributeArray& storage, size_t byteOffset, size_t stride);
    AttributeArray(const Array<Vector2unorm16>& source, const AttributeArray& storage, size_t byteOffset,
                   size_t stride);

    /**
     Takes `numElements` × `elementBytes` bytes from the end of `area`'s used bytes (4-byte aligned
     unless empty) and copies `source` there when given. The bytes are reserved even without a
     source, so arrays made later never overlap this one.
    */
    void init(const void* source, int numElements, const std::shared_ptr<VertexBuffer>& area, GLenum glType,
              size_t elementBytes, bool normalized = false);

    /** A view of `numElements` elements inside `storage`, starting `byteOffset` bytes into it. Copies nothing. */
    void initInterleaved(const AttributeArray& storage, size_t byteOffset, GLenum glType, size_t elementBytes,
                         int numElements, size_t stride, bool normalized = false);

    /** As the view form, then copies `numElements` elements from `source`, `sourceStride` bytes apart. */
    void initInterleaved(const void* source, int numElements, size_t sourceStride, GLenum glType,
                         size_t elementBytes, const AttributeArray& storage, size_t byteOffset, size_t stride,
                         bool normalized = false);

    /** The OpenGL target the bytes are bound to for uploads and mapping. */
    virtual GLenum bufferTarget() const { return GL_ARRAY_BUFFER; }

    /** A buffer is set and has not been reset since this array was made. */
    bool valid() const;

    const std::shared_ptr<VertexBuffer>& area() const { return m_area; }

    /** Number of elements. */
    int size() const { return m_elementCount; }
    size_t elementSize() const { return size_t(m_elementBytes); }
    size_t stride() const { return size_t(m_stride); }
    /** Byte offset of element 0 within the buffer. */
    size_t offset() const { return m_offset; }
    /** Bytes reserved (for a view: how many elements of its stride the storage holds). */
    uint64_t capacity() const { return m_capacity; }
    /** The OpenGL component type; 0 for a raw byte range. */
    GLenum underlyingRepresentation() const { return m_underlyingRepresentation; }
    bool normalized() const { return m_normalized; }

    /** Copies `numBytes` bytes from `source` to `byteOffset` bytes into the array. */
    void writeBytes(const void* source, size_t byteOffset, size_t numBytes);

    /**
     Copies `numElements` elements of `elementBytes` bytes each. A stride of 0 means the elements are
     packed. The destination must lie inside the buffer.
    */
    void writeInterleaved(const void* source, int numElements, size_t elementBytes, size_t sourceStride,
                          size_t destinationOffset, size_t destinationStride);

    /** Element 0 in CPU memory (null when the driver refuses); always followed by unmapBuffer. */
    void* mapBuffer(GLenum access);
    void unmapBuffer();

    // Set this array as an OpenGL vertex source. Fixed function: positions, normals, colours and
    // texture coordinates of one unit; programmable: the generic attribute at `attributeIndex`.
    void bindVertexArray() const;
    void bindNormalArray() const;
    void bindColorArray() const;
    void bindTexCoordArray(int textureUnit) const;
    void bindVertexAttribArray(int attributeIndex) const;

private:
    /** Whether the type has a size and the stride fits OpenGL; each failure is reported. */
    bool checkBindable() const;
    GLint components() const;
    const GLvoid* pointer() const { return reinterpret_cast<const GLvoid*>(m_offset); }

    std::shared_ptr<VertexBuffer> m_area;
    size_t m_offset = 0;
    uint64_t m_elementBytes = 0;
    int32_t m_elementCount = 0;
    uint64_t m_stride = 0;
    uint64_t m_areaGeneration = 0;
    GLenum m_underlyingRepresentation = 0;
    uint64_t m_capacity = 0;
    bool m_normalized = false;
};

} // namespace Tarrow
