// Attribute arrays: allocation from a VertexBuffer, uploads, mapping and binding as vertex sources.
#include <GLTarrow/gpu/AttributeArray.h>
#include <GLTarrow/gpu/IndexStream.h>

#include <GLTarrow/gpu/GLCaps.h>
#include <GLTarrow/gpu/glUtilities.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/math/Vector2.h>
#include <Tarrow/math/Vector2unorm16.h>
#include <Tarrow/math/Vector3.h>
#include <Tarrow/math/Vector4.h>

#include <cstring>

namespace Tarrow {

// The constructors pass these sizes as element widths, and components() divides them by the GL
// type's size. Any padding would change the component counts; unpadded, a Vector3 gives 12 / 4 =
// 3.
static_assert(sizeof(Vector2) == 8 && sizeof(Vector3) == 12 && sizeof(Vector4) == 16 && sizeof(Vector2unorm16) == 4,
              "vertex types are uploaded as packed floats and shorts");

namespace {

/** Binds the array's bytes on its own target for the length of one upload or mapping. */
void beginBufferAccess(GLenum target, GLuint name) {
    // The client attribute stack brings back whatever buffer a vertex-array block had bound.
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    // Binding the buffer name on the array's own target makes the following glBufferSubData or
    // glMapBuffer act on the shared VertexBuffer.
    glBindBuffer(target, name);
}

// Unbinds before popping. It must follow beginBufferAccess on the same target so that the client
// attribute stack stays balanced.
void endBufferAccess(GLenum target) {
    glBindBuffer(target, 0);
    glPopClientAttrib();
}

} // namespace

// Reserves numBytes of uninitialised space as one-byte elements of type 0, so capacity equals
// numBytes. The data is written later through mapBuffer or writeBytes.
AttributeArray::AttributeArray(size_t numBytes, const std::shared_ptr<VertexBuffer>& area) {
    init(nullptr, int(numBytes), area, 0, 1, false);
}

AttributeArray::AttributeArray(const Array<Vector2>& source, const std::shared_ptr<VertexBuffer>& area) {
    init(source.data(), source.size(), area, GL_FLOAT, sizeof(Vector2), false);
}

AttributeArray::AttributeArray(const Array<Vector3>& source, const std::shared_ptr<VertexBuffer>& area) {
    init(source.data(), source.size(), area, GL_FLOAT, sizeof(Vector3), false);
}

AttributeArray::AttributeArray(const Array<Vector4>& source, const std::shared_ptr<VertexBuffer>& area) {
    init(source.data(), source.size(), area, GL_FLOAT, sizeof(Vector4), false);
}

// Interleaved views reserve nothing in the VertexBuffer. They write into bytes that storage
// already reserved, starting byteOffset into it and stepping by stride.
AttributeArray::AttributeArray(const Array<Vector4>& source, const AttributeArray& storage, size_t byteOffset,
                               size_t stride) {
    initInterleaved(source.data(), source.size(), sizeof(Vector4), GL_FLOAT, sizeof(Vector4), storage, byteOffset,
                    stride, false);
}

AttributeArray::AttributeArray(const Array<Vector2unorm16>& source, const AttributeArray& storage,
                               size_t byteOffset, size_t stride) {
    // Normalised unsigned shorts: bindVertexAttribArray sends these through glVertexAttribPointer,
    // so the shader sees floats in 0..1.
    initInterleaved(source.data(), source.size(), sizeof(Vector2unorm16), GL_UNSIGNED_SHORT, sizeof(Vector2unorm16),
                    storage, byteOffset, stride, true);
}

// Sub-allocates from the VertexBuffer like a bump allocator. The array starts at the area's
// used-byte mark rounded up to four bytes, and the mark then advances past it.
void AttributeArray::init(const void* source, int numElements, const std::shared_ptr<VertexBuffer>& area,
                          GLenum glType, size_t elementBytes, bool normalized) {
    alwaysAssert(area, "Bad VertexBuffer");
    alwaysAssert(numElements >= 0, "AttributeArray::init(): negative element count");
    // A failed init leaves a default-constructed AttributeArray rather than half-set fields.
    if (!area || numElements < 0) {
        *this = AttributeArray();
        return;
    }

    m_elementCount = numElements;
    m_area = area;
    m_underlyingRepresentation = glType;
    m_elementBytes = elementBytes;
    m_stride = elementBytes;
    m_normalized = normalized;
    m_capacity = uint64_t(elementBytes) * uint64_t(numElements);
    // Remembering the area's generation lets valid() report false once the VertexBuffer's
    // generation has moved on.
    m_areaGeneration = area->m_generation;

    uint64_t start = area->m_usedBytes;
    if (numElements != 0) {
        // With used bytes at 10 and five Vector3 elements: start becomes 12, capacity is 60, the
        // reservation is 62 and the new mark is 72. Empty arrays skip the rounding and reserve
        // nothing.
        start = (start + 3) & ~uint64_t(3);
    }
    m_offset = size_t(start);

    const uint64_t newAlignedSize = (start - area->m_usedBytes) + m_capacity;
    alwaysAssert(newAlignedSize <= m_area->freeSize(),
                 "VertexBuffer too small to hold new AttributeArray (possibly due to rounding to the nearest dword "
                 "boundary).");
    if (newAlignedSize > area->freeSize()) {
        *this = AttributeArray();
        return;
    }

    // Reserved with or without data: an array filled later (by mapping) must not be overlapped by the next one.
    area->m_usedBytes += newAlignedSize;
    // A null source means the caller fills the space later. Zero capacity skips a zero-length
    // upload.
    if (m_capacity != 0 && source != nullptr) {
        writeBytes(source, 0, size_t(m_capacity));
    }
}

void AttributeArray::initInterleaved(const AttributeArray& storage, size_t byteOffset, GLenum glType,
                                     size_t elementBytes, int numElements, size_t stride, bool normalized) {
    m_area = storage.m_area;
    alwaysAssert(m_area, "Bad VertexBuffer");
    if (!m_area) {
        *this = AttributeArray();
        return;
    }
    m_elementCount = numElements;
    m_underlyingRepresentation = glType;
    m_elementBytes = elementBytes;
    m_stride = stride;
    m_normalized = normalized;
    // OpenGL reads a stride of 0 as packed elements; count capacity the same way rather than divide by zero.
    const uint64_t step = stride != 0 ? stride : elementBytes;
    // For example, a 480-byte storage read with stride 24 gives 20.
    m_capacity = step != 0 ? storage.m_capacity / step : 0;
    m_areaGeneration = storage.m_area->m_generation;
    // The offset is absolute within the VertexBuffer, so writes and binds need no reference back
    // to storage.
    m_offset = storage.m_offset + byteOffset;
}

void AttributeArray::initInterleaved(const void* source, int numElements, size_t sourceStride, GLenum glType,
                                     size_t elementBytes, const AttributeArray& storage, size_t byteOffset,
                                     size_t stride, bool normalized) {
    initInterleaved(storage, byteOffset, glType, elementBytes, numElements, stride, normalized);
    if (numElements > 0 && source != nullptr && m_area) {
        writeInterleaved(source, numElements, elementBytes, sourceStride, 0, stride);
    }
}

// Needs a live area whose generation still matches the one recorded at init.
bool AttributeArray::valid() const {
    return m_area && m_areaGeneration == m_area->generation();
}

void AttributeArray::writeBytes(const void* source, size_t byteOffset, size_t numBytes) {
    const GLenum target = bufferTarget();
    beginBufferAccess(target, m_area->openGLName());
    // m_offset is absolute inside the VertexBuffer, so byteOffset is counted from this array's
    // start.
    glBufferSubData(target, GLintptr(m_offset + byteOffset), GLsizeiptr(numBytes), source);
    endBufferAccess(target);
}

void AttributeArray::writeInterleaved(const void* source, int numElements, size_t elementBytes, size_t sourceStride,
                                      size_t destinationOffset, size_t destinationStride) {
    if (numElements <= 0) {
        return;
    }
    // A zero stride means tightly packed on either side, as OpenGL treats it.
    const size_t destinationStep = destinationStride != 0 ? destinationStride : elementBytes;
    const size_t sourceStep = sourceStride != 0 ? sourceStride : elementBytes;
    // The copy goes through a raw mapping, where OpenGL checks nothing: stay inside the buffer.
    const uint64_t end = uint64_t(m_offset) + destinationOffset + uint64_t(numElements - 1) * destinationStep +
                         elementBytes;
    // end is the byte just after the last element written. For example, offset 0, three 16-byte
    // elements and stride 24 give 2 * 24 + 16 = 64.
    alwaysAssert(end <= m_area->totalSize(),
                 "AttributeArray::writeInterleaved(): write past the end of the VertexBuffer");
    if (end > m_area->totalSize()) {
        return;
    }

    const GLenum target = bufferTarget();
    beginBufferAccess(target, m_area->openGLName());
    // Mapping the buffer write-only lets elements be scattered with a stride, which one
    // glBufferSubData call cannot do. A failed map writes nothing, but the binding is still
    // restored.
    auto* mapped = static_cast<uint8_t*>(glMapBuffer(target, GL_WRITE_ONLY));
    if (mapped != nullptr) {
        uint8_t* destination = mapped + m_offset + destinationOffset;
        const auto* from = static_cast<const uint8_t*>(source);
        for (int i = 0; i < numElements; ++i) {
            std::memcpy(destination, from, elementBytes);
            destination += destinationStep;
            from += sourceStep;
        }
        glUnmapBuffer(target);
    }
    endBufferAccess(target);
}

// Leaves the buffer bound and the client attributes pushed; unmapBuffer must follow before any
// other buffer access, to unbind and pop them. The returned pointer is already advanced to this
// array's first byte.
void* AttributeArray::mapBuffer(GLenum access) {
    const GLenum target = bufferTarget();
    beginBufferAccess(target, m_area->openGLName());
    auto* mapped = static_cast<uint8_t*>(glMapBuffer(target, access));
    return mapped != nullptr ? mapped + m_offset : nullptr;
}

void AttributeArray::unmapBuffer() {
    const GLenum target = bufferTarget();
    // Unmaps the buffer that mapBuffer left bound, then restores the saved client state.
    glUnmapBuffer(target);
    endBufferAccess(target);
}

bool AttributeArray::checkBindable() const {
    // Generic attributes are checked too: their component count divides by the type's size as well.
    const bool hasType = sizeOfGLFormat(m_underlyingRepresentation) > 0;
    alwaysAssert(sizeOfGLFormat(m_underlyingRepresentation) > 0, "Unsupported vertex format");
    // Every bind method casts the stride to GLsizei.
    alwaysAssert(m_stride < 0xFFFFFFFF, "Stride is too large for OpenGL");
    return hasType && m_stride < 0xFFFFFFFF;
}

GLint AttributeArray::components() const {
    // Derives the component count from bytes: a 12-byte GL_FLOAT element gives 3, and a 4-byte
    // GL_UNSIGNED_SHORT element gives 2.
    return GLint(m_elementBytes / uint64_t(sizeOfGLFormat(m_underlyingRepresentation)));
}

void AttributeArray::bindVertexArray() const {
    if (!checkBindable()) {
        return;
    }
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(components(), m_underlyingRepresentation, GLsizei(m_stride), pointer());
}

void AttributeArray::bindNormalArray() const {
    if (!checkBindable()) {
        return;
    }
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(m_underlyingRepresentation, GLsizei(m_stride), pointer());
}

void AttributeArray::bindColorArray() const {
    if (!checkBindable()) {
        return;
    }
    glEnableClientState(GL_COLOR_ARRAY);
    glColorPointer(components(), m_underlyingRepresentation, GLsizei(m_stride), pointer());
}

void AttributeArray::bindTexCoordArray(int textureUnit) const {
    if (!checkBindable()) {
        return;
    }
    // Client texture-coordinate state is per unit. The unit is therefore selected before the
    // pointer is set, and reset to unit 0 afterwards for later callers.
    const bool multitexture = GLCaps::supports_GL_ARB_multitexture();
    if (multitexture) {
        glClientActiveTexture(GLenum(GL_TEXTURE0 + textureUnit));
    }
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(components(), m_underlyingRepresentation, GLsizei(m_stride), pointer());
    if (multitexture) {
        glClientActiveTexture(GL_TEXTURE0);
    }
}

void AttributeArray::bindVertexAttribArray(int attributeIndex) const {
    // Without vertex-program support the call does nothing.
    if (!GLCaps::supports_GL_ARB_vertex_program() || !checkBindable()) {
        return;
    }
    const GLuint index = GLuint(attributeIndex);
    glEnableVertexAttribArray(index);
    const GLenum type = m_underlyingRepresentation;
    // Doubles go through the L variant so that they stay 64-bit.
    if (type == GL_DOUBLE) {
        glVertexAttribLPointer(index, components(), type, GLsizei(m_stride), pointer());
    } else if (type >= GL_BYTE && type <= GL_UNSIGNED_INT && !m_normalized) {
        // Integer components reach the shader as integers, not converted to float.
        glVertexAttribIPointer(index, components(), type, GLsizei(m_stride), pointer());
    } else {
        // Floats and normalised integers are converted to float by OpenGL. Normalised values are
        // scaled to 0..1 or -1..1.
        glVertexAttribPointer(index, components(), type, m_normalized ? GL_TRUE : GL_FALSE, GLsizei(m_stride),
                              pointer());
    }
}

IndexStream::IndexStream(const Array<int>& indices, const std::shared_ptr<VertexBuffer>& area) {
    // Indices are stored as GL_INT elements of sizeof(int) bytes through the same allocator, so
    // index data shares the VertexBuffer with attributes.
    init(indices.data(), indices.size(), area, GL_INT, sizeof(int), false);
}

} // namespace Tarrow
