// Pixel buffer objects with pooled buffer names.
#include <GLTarrow/gpu/GLPixelTransferBuffer.h>

#include <Tarrow/core/Array.h>

namespace Tarrow {

namespace {

/** Names of destroyed buffers, kept for reuse. */
// Never destroyed: the exit hook that deletes the pooled names may run after this file's statics.
Array<GLuint>& namePool() {
    // The pool is created on first use, so a buffer constructed during another file's static
    // initialisation still finds it.
    static auto* pool = new Array<GLuint>();
    return *pool;
}

} // namespace

std::shared_ptr<GLPixelTransferBuffer> GLPixelTransferBuffer::create(int width, int height, const ImageFormat* format,
                                                                     const void* data, int depth, GLenum usage) {
    return std::shared_ptr<GLPixelTransferBuffer>(new GLPixelTransferBuffer(format, width, height, depth, data, usage));
}

GLPixelTransferBuffer::GLPixelTransferBuffer(const ImageFormat* format, int width, int height, int depth,
                                             const void* data, GLenum usage)
    : PixelTransferBuffer(format, width, height, depth, 0) {
    // A name left by a destroyed buffer is reused when one is pooled. Otherwise exactly one fresh
    // name is generated and pushed, so the pop below always takes the name from the same place.
    Array<GLuint>& pool = namePool();
    if (pool.size() == 0) {
        GLuint name = 0;
        glGenBuffers(1, &name);
        pool.append(name);
    }
    m_glBufferID = pool.pop();

    // The pack target is bound only to give glBufferData a target. The storage is sized by size()
    // from the base class and filled from data. The binding is then cleared so that later pack
    // reads are not redirected into this buffer.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, m_glBufferID);
    glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(size()), data, usage);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

GLPixelTransferBuffer::~GLPixelTransferBuffer() {
    // Only the name goes back to the pool; its storage is not deleted here. The next constructor
    // that pops the name respecifies the storage with glBufferData.
    namePool().append(m_glBufferID);
    m_glBufferID = 0;
    m_fence.reset();
}

void* GLPixelTransferBuffer::map(GLenum access) {
    glBindBuffer(GL_PIXEL_PACK_BUFFER, m_glBufferID);
    m_mappedPointer = glMapBuffer(GL_PIXEL_PACK_BUFFER, access);
    return m_mappedPointer;
}

void* GLPixelTransferBuffer::mapReadWrite() {
    return map(GL_READ_WRITE);
}

void* GLPixelTransferBuffer::mapWrite() {
    return map(GL_WRITE_ONLY);
}

const void* GLPixelTransferBuffer::mapRead() {
    return map(GL_READ_ONLY);
}

// The stored pointer is cleared, so it is null whenever this object has not mapped the buffer.
void GLPixelTransferBuffer::unmap() {
    glBindBuffer(GL_PIXEL_PACK_BUFFER, m_glBufferID);
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    m_mappedPointer = nullptr;
}

// A buffer with no fence counts as ready at once. Otherwise the fence is polled with a zero
// timeout, so this call does not block.
bool GLPixelTransferBuffer::readyToMap() const {
    return m_fence == nullptr || m_fence->poll();
}

// Uploads through the unpack target and overwrites all size() bytes from offset 0, so data must
// hold at least that many bytes.
void GLPixelTransferBuffer::setData(const void* data) {
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, m_glBufferID);
    glBufferSubData(GL_PIXEL_UNPACK_BUFFER, 0, GLsizeiptr(size()), data);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
}

// Copies all size() bytes back into data, which must be at least that large.
void GLPixelTransferBuffer::getData(void* data) const {
    glBindBuffer(GL_PIXEL_PACK_BUFFER, m_glBufferID);
    glGetBufferSubData(GL_PIXEL_PACK_BUFFER, 0, GLsizeiptr(size()), data);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

// All pooled names are deleted in one call and the pool is emptied. Names held by live buffers are
// never in the pool, so those buffers are untouched.
void GLPixelTransferBuffer::deleteAllBuffers() {
    Array<GLuint>& pool = namePool();
    if (pool.size() > 0) {
        glDeleteBuffers(GLsizei(pool.size()), &pool[0]);
    }
    pool.clear();
}

} // namespace Tarrow
