// GPU buffer areas and the process-wide list that lets the device reset all of them at shutdown.
#include <GLTarrow/gpu/VertexBuffer.h>

#include <GLTarrow/platform/glContext.h>
#include <Tarrow/core/Array.h>

namespace Tarrow {

namespace {

Array<std::shared_ptr<VertexBuffer>>& allBuffers() {
    static Array<std::shared_ptr<VertexBuffer>> buffers;
    return buffers;
}

} // namespace

std::shared_ptr<VertexBuffer> VertexBuffer::create(uint64_t sizeBytes, UsageHint hint) {
    pruneUnreferenced();
    std::shared_ptr<VertexBuffer> buffer(new VertexBuffer(sizeBytes, hint));
    allBuffers().append(buffer);
    return buffer;
}

GLenum VertexBuffer::glUsage(UsageHint hint) {
    switch (hint) {
    case USAGE_STATIC:
        return GL_STATIC_DRAW;
    case USAGE_DYNAMIC:
        return GL_DYNAMIC_DRAW;
    default:
        return GL_STREAM_DRAW;
    }
}

VertexBuffer::VertexBuffer(uint64_t sizeBytes, UsageHint hint) : m_sizeBytes(sizeBytes) {
    glGenBuffers(1, &m_glName);
    glBindBuffer(GL_ARRAY_BUFFER, m_glName);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeBytes), nullptr, glUsage(hint));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

VertexBuffer::~VertexBuffer() {
    // The list is destroyed at process exit, usually after the window and its context are gone.
    if (m_sizeBytes != 0 && platform::glContextAlive()) {
        glDeleteBuffers(1, &m_glName);
    }
    m_glName = 0;
    m_sizeBytes = 0;
}

void VertexBuffer::pruneUnreferenced() {
    Array<std::shared_ptr<VertexBuffer>>& buffers = allBuffers();
    int i = 0;
    while (i < buffers.size()) {
        if (buffers[i].use_count() == 1) {
            // Order does not matter: fill the hole from the end and look at the same slot again.
            buffers.fastRemove(i);
        } else {
            ++i;
        }
    }
}

void VertexBuffer::cleanupAll() {
    Array<std::shared_ptr<VertexBuffer>>& buffers = allBuffers();
    for (const std::shared_ptr<VertexBuffer>& buffer : buffers) {
        ++buffer->m_generation;
        buffer->m_usedBytes = 0;
    }
    buffers.clear();
}

} // namespace Tarrow
