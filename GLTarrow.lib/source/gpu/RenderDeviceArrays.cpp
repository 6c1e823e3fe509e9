// Vertex arrays inside an indexed-primitive block: every array of a block lives in one vertex
// buffer, bound once; index streams draw from their own element buffer.
#include <GLTarrow/gpu/RenderDevice.h>

#include <GLTarrow/gpu/AttributeArray.h>
#include <GLTarrow/gpu/GLCaps.h>
#include <GLTarrow/gpu/IndexStream.h>
#include <GLTarrow/gpu/VertexBuffer.h>
#include <Tarrow/core/debugAssert.h>

namespace Tarrow {

namespace {

// Selects the client texture unit only when multitexturing exists, since otherwise unit 0 is the
// only one and the argument has no effect; the client unit goes back to 0 afterwards so later
// client-array calls find the unit they expect.
void disableTexCoordArray(int unit) {
    const bool multitexture = GLCaps::supports_GL_ARB_multitexture();
    if (multitexture) {
        glClientActiveTextureARB(GLenum(GL_TEXTURE0 + unit));
    }
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    if (multitexture) {
        glClientActiveTextureARB(GL_TEXTURE0);
    }
}

} // namespace

// Must be paired with endIndexedPrimitives, which pops the client attributes pushed here and
// clears the block's bookkeeping.
void RenderDevice::beginIndexedPrimitives() {
    // The client attribute stack undoes every array enabled inside the block.
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    m_inIndexedPrimitive = true;
}

void RenderDevice::endIndexedPrimitives() {
    m_tempArrays.clear();
    // With a buffer left on GL_ARRAY_BUFFER, array pointers set after the block would be read as
    // offsets into it, so the binding goes back to 0, meaning client memory.
    if (GLCaps::supports_GL_ARB_vertex_buffer_object()) {
        glBindBufferARB(GL_ARRAY_BUFFER, 0);
    }
    glPopClientAttrib();
    m_inIndexedPrimitive = false;
    // The OpenGL binding is now 0, so the mirror is cleared to match, and the next block binds its
    // buffer again even when it is the same one.
    m_currentVertexBuffer = nullptr;
}

// Counts a major state change on every call but calls OpenGL only when the buffer differs from the
// one already bound in this block; an array with no area binds 0.
void RenderDevice::bindVertexBufferOf(const AttributeArray& v) {
    alwaysAssert(m_currentVertexBuffer == nullptr || (v.area() == m_currentVertexBuffer),
                 "All vertex arrays used within a single begin/endIndexedPrimitive block must share the same "
                 "VertexBuffer.");
    ++m_stats.majorStateChanges;
    if (v.area() == m_currentVertexBuffer) {
        return;
    }
    m_currentVertexBuffer = v.area();
    glBindBufferARB(GL_ARRAY_BUFFER, m_currentVertexBuffer != nullptr ? m_currentVertexBuffer->openGLName() : 0);
    ++m_stats.majorOpenGLStateChanges;
}

void RenderDevice::setVertexArray(const AttributeArray& v) {
    // The array's buffer is made current before the array itself is set up; the other setters
    // below keep the same order.
    bindVertexBufferOf(v);
    v.bindVertexArray();
}

void RenderDevice::setNormalArray(const AttributeArray& v) {
    bindVertexBufferOf(v);
    v.bindNormalArray();
}

void RenderDevice::setColorArray(const AttributeArray& v) {
    bindVertexBufferOf(v);
    v.bindColorArray();
}

void RenderDevice::setVertexAttribArray(unsigned int attributeIndex, const AttributeArray& v) {
    bindVertexBufferOf(v);
    v.bindVertexAttribArray(int(attributeIndex));
}

// An empty array disables the unit and binds no buffer, so it never meets the one-buffer
// assertion.
void RenderDevice::setTexCoordArray(int unit, const AttributeArray& v) {
    if (v.size() > 0) {
        bindVertexBufferOf(v);
        v.bindTexCoordArray(unit);
    } else {
        disableTexCoordArray(unit);
    }
}

// Texture coordinates are kept in m_tempArrays, both units or none: with texCoord0 empty and
// texCoord1 of size 10 there are two entries, unit 0 is disabled and unit 1 is bound.
void RenderDevice::setVertexArrays(const AttributeArray& vertex, const AttributeArray& normal,
                                   const AttributeArray& texCoord0, const AttributeArray& texCoord1) {
    m_tempArrays.clear();
    if (texCoord0.size() > 0 || texCoord1.size() > 0) {
        m_tempArrays.append(texCoord0);
        m_tempArrays.append(texCoord1);
    }
    // Cleared so that this call may take its arrays from a different buffer than earlier calls in
    // the block without tripping the assertion.
    m_currentVertexBuffer = nullptr;

    const bool multitexture = GLCaps::supports_GL_ARB_multitexture();
    // Units past those given, up to the highest bound before, are disabled: a highest unit of 3
    // with two arrays given disables units 2 and 3.
    for (int unit = m_tempArrays.size(); unit <= m_highestTexCoordArray; ++unit) {
        if (multitexture) {
            glClientActiveTextureARB(GLenum(GL_TEXTURE0 + unit));
        }
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }

    bindVertexBufferOf(vertex);
    vertex.bindVertexArray();

    if (normal.size() == 0) {
        glDisableClientState(GL_NORMAL_ARRAY);
    } else {
        bindVertexBufferOf(normal);
        normal.bindNormalArray();
    }
    // The colour array is always off after this call.
    glDisableClientState(GL_COLOR_ARRAY);

    for (int unit = 0; unit < m_tempArrays.size(); ++unit) {
        const AttributeArray& texCoord = m_tempArrays[unit];
        if (texCoord.size() > 0) {
            bindVertexBufferOf(texCoord);
            texCoord.bindTexCoordArray(unit);
            // Remembered so that the next call knows how far up it must disable.
            m_highestTexCoordArray = unit;
        } else {
            disableTexCoordArray(unit);
        }
    }
}

void RenderDevice::sendIndices(PrimitiveType primitive, const IndexStream& indices, int instances, bool instanced) {
    // An empty stream returns before anything is bound, drawn or counted.
    if (indices.size() == 0) {
        return;
    }
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER, indices.area()->openGLName());
    // The offset in the element buffer goes where OpenGL takes a pointer.
    drawElements(primitive, int(indices.elementSize()), indices.size(), reinterpret_cast<const void*>(indices.offset()),
                 instances, instanced);
    // Per instance: the instances of a strip or fan are separate strips, not one long one.
    m_stats.triangles += trianglesOf(primitive, indices.size()) * uint32_t(instances > 0 ? instances : 0);
    // With no element buffer bound, later element draws can pass client-memory pointers instead of
    // offsets.
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER, 0);
}

} // namespace Tarrow
