// Drawing through the device: immediate-mode primitives, triangle counting, element and array
// draws, clearing, and reading the draw target back into an image or a texture.
#include <GLTarrow/gpu/RenderDevice.h>

#include "renderDeviceInternal.h"

#include <GLTarrow/gpu/Texture.h>
#include <Tarrow/core/debugAssert.h>

#include <Tarrow/core/MemoryManager.h>
#include <Tarrow/image/CPUPixelTransferBuffer.h>
#include <Tarrow/image/Image.h>
#include <Tarrow/image/ImageFormat.h>

namespace Tarrow {

// The framebuffers are synced before glBegin because OpenGL accepts few calls between glBegin and
// glEnd; the primitive is kept so that endPrimitive can count its triangles.
void RenderDevice::beginPrimitive(PrimitiveType primitive) {
    syncDrawBuffers();
    m_inPrimitive = true;
    m_currentPrimitiveVertexCount = 0;
    m_currentPrimitive = int32_t(primitive);
    glBegin(GLenum(primitive));
}

// Only valid between beginPrimitive and endPrimitive; the count feeds the statistics settled in
// endPrimitive.
void RenderDevice::sendVertex(const Vector2& vertex) {
    glVertex2fv(&vertex.x);
    ++m_currentPrimitiveVertexCount;
}

void RenderDevice::sendVertex(const Vector3& vertex) {
    glVertex3fv(&vertex.x);
    ++m_currentPrimitiveVertexCount;
}

void RenderDevice::sendVertex(const Vector4& vertex) {
    glVertex4fv(&vertex.x);
    ++m_currentPrimitiveVertexCount;
}

void RenderDevice::endPrimitive() {
    // Settled once per primitive so that vertices cost no bookkeeping.
    m_stats.minorStateChanges += m_currentPrimitiveVertexCount;
    m_stats.minorOpenGLStateChanges += m_currentPrimitiveVertexCount;
    countTriangles(PrimitiveType(m_currentPrimitive), m_currentPrimitiveVertexCount);
    glEnd();
    m_inPrimitive = false;
}

// Counts primitives of any kind, so points and line segments count too. QUADS of 10 vertices gives
// (10/4)*2 = 4, QUAD_STRIP of 6 gives 3*2-2 = 4, LINE_STRIP of 5 gives 4, and an unlisted type
// gives 0.
uint32_t RenderDevice::trianglesOf(PrimitiveType primitive, int vertexCount) {
    const int n = vertexCount;
    int count = 0;
    switch (primitive) {
    case PrimitiveType::POINTS: count = n; break;
    case PrimitiveType::LINES: count = n / 2; break;
    case PrimitiveType::LINE_STRIP: count = n - 1; break;
    case PrimitiveType::TRIANGLES: count = n / 3; break;
    case PrimitiveType::TRIANGLE_STRIP:
    case PrimitiveType::TRIANGLE_FAN: count = n - 2; break;
    case PrimitiveType::QUADS: count = (n / 4) * 2; break;
    case PrimitiveType::QUAD_STRIP: count = (n / 2) * 2 - 2; break;
    default: break;
    }
    // A strip or fan of too few vertices draws nothing and must not take the count below zero.
    return count > 0 ? uint32_t(count) : 0u;
}

void RenderDevice::countTriangles(PrimitiveType primitive, int vertexCount) {
    m_stats.triangles += trianglesOf(primitive, vertexCount);
}

// Maps the index size in bytes to the OpenGL index type. Nothing is counted here, so callers such
// as sendIndices add the triangles themselves; indices is a client pointer, or an offset when an
// element buffer is bound.
void RenderDevice::drawElements(PrimitiveType primitive, int indexBytes, int indexCount, const void* indices,
                                int instances, bool instanced) {
    syncDrawBuffers();
    GLenum indexType = 0;
    switch (indexBytes) {
    case 1: indexType = GL_UNSIGNED_BYTE; break;
    case 2: indexType = GL_UNSIGNED_SHORT; break;
    case 4: indexType = GL_UNSIGNED_INT; break;
    default: break;
    }
    if (instanced) {
        glDrawElementsInstancedARB(GLenum(primitive), indexCount, indexType, indices, instances);
    } else {
        glDrawElements(GLenum(primitive), indexCount, indexType, indices);
    }
}

// Counts the draw as one minor change on top of its triangles.
void RenderDevice::drawArrays(PrimitiveType primitive, int vertexCount, int firstVertex) {
    syncDrawBuffers();
    glDrawArrays(GLenum(primitive), firstVertex, vertexCount);
    countTriangles(primitive, vertexCount);
    ++m_stats.minorStateChanges;
    ++m_stats.minorOpenGLStateChanges;
}

// Always draws from vertex 0 and always through the instanced call, even for a single instance.
void RenderDevice::sendSequentialIndices(PrimitiveType primitive, int vertexCount, int instances) {
    syncDrawBuffers();
    glDrawArraysInstanced(GLenum(primitive), 0, vertexCount, instances);
    // Per instance: the instances of a strip or fan are separate strips, not one long one.
    m_stats.triangles += trianglesOf(primitive, vertexCount) * uint32_t(instances > 0 ? instances : 0);
    ++m_stats.minorStateChanges;
    ++m_stats.minorOpenGLStateChanges;
}

// glClear honours the write masks, so any mask the mirror has off is turned on for the clear and
// off again after it.
void RenderDevice::clear(bool clearColor, bool clearDepth, bool clearStencil) {
    syncDrawBuffers();
    ++m_stats.majorStateChanges;
    ++m_stats.majorOpenGLStateChanges;

    GLbitfield bits = 0;
    const bool colorWasOff = clearColor && !m_state.colorWrite;
    if (clearColor) {
        ++m_stats.minorStateChanges;
        if (colorWasOff) {
            // Alpha keeps its mirrored mask, so with alpha writes off the alpha channel keeps its
            // contents.
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, m_state.alphaWrite ? GL_TRUE : GL_FALSE);
            ++m_stats.minorOpenGLStateChanges;
        }
        bits |= GL_COLOR_BUFFER_BIT;
    }

    const bool depthWasOff = clearDepth && !m_state.depthWrite;
    if (clearDepth) {
        ++m_stats.minorStateChanges;
        bits |= GL_DEPTH_BUFFER_BIT;
        if (depthWasOff) {
            glDepthMask(GL_TRUE);
            ++m_stats.minorOpenGLStateChanges;
            m_state.depthWrite = true;
            // The depth mirror follows the mask, and the GL_ALWAYS test, whose enabling depends on
            // the mask, is applied again; the same happens in reverse after the clear.
            reapplyAlwaysDepthTest();
        }
    }

    if (clearStencil) {
        ++m_stats.minorStateChanges;
        ++m_stats.minorOpenGLStateChanges;
        bits |= GL_STENCIL_BUFFER_BIT;
    }

    glClear(bits);
    ++m_stats.minorOpenGLStateChanges;
    m_stats.minorStateChanges += 2;

    if (colorWasOff) {
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, m_state.alphaWrite ? GL_TRUE : GL_FALSE);
        ++m_stats.minorOpenGLStateChanges;
    }
    ++m_stats.minorStateChanges;
    if (depthWasOff) {
        glDepthMask(GL_FALSE);
        ++m_stats.minorOpenGLStateChanges;
        m_state.depthWrite = false;
        reapplyAlwaysDepthTest();
    }
}

// Reads the whole target, from its lower left corner, out of the current read buffer.
std::shared_ptr<Image> RenderDevice::screenshotImage(bool getAlpha, bool flipInY) {
    const ImageFormat* format = getAlpha ? ImageFormat::RGBA8() : ImageFormat::RGB8();
    const int w = width();
    const int h = height();
    std::shared_ptr<CPUPixelTransferBuffer> buffer =
        CPUPixelTransferBuffer::create(w, h, format, MemoryManager::create(), 1, 1);

    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    // Alignment 1 keeps rows tight: an RGB8 row of 5 pixels is 15 bytes, not padded to 16. The
    // pushed client attributes restore the alignment afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, format->openGLBaseFormat, format->openGLDataFormat, buffer->mapWrite());
    buffer->unmap();
    glPopClientAttrib();

    std::shared_ptr<Image> image = Image::fromPixelTransferBuffer(buffer);
    // OpenGL returns the bottom row first, so the flip gives an image whose first row is the top.
    if (flipInY) {
        image->flipVertical();
    }
    return image;
}

void RenderDevice::copyTextureFromScreen(const std::shared_ptr<Texture>& texture, const Rect2D& rectangle,
                                         const ImageFormat* format) {
    alwaysAssert(texture != nullptr, "RenderDevice::copyTextureFromScreen(): no texture");
    // A null format takes the texture's own format.
    if (format == nullptr) {
        format = texture->format();
    }
    // When reading a framebuffer, the row counts from the viewport's far edge: a viewport height
    // of 600 and y1 = 150 give row 450. The window uses y0 as given. The row is rounded to the
    // nearest pixel by adding 0.5 and truncating.
    const double row = m_state.readFramebuffer == nullptr ? double(rectangle.y0())
                                                          : double(m_state.viewport.height()) - rectangle.y1();
    // xywh orders the corners, so the smaller coordinate comes first whatever the sign of the extent.
    texture->copyFromScreen(
        Rect2D::xywh(rectangle.x0(), float(renderDevice::roundToPixel(row)), rectangle.width(), rectangle.height()),
        format);
}

} // namespace Tarrow
