// One OpenGL buffer object of fixed size from which attribute arrays are handed out front to back.
#pragma once

#include <Tarrow/core/ReferenceCountedObject.h>

#include <GL/glew.h>

#include <cstdint>
#include <memory>

namespace Tarrow {

/**
 A bump allocator over GPU memory: arrays take their bytes from the end of what is used and never
 give them back one by one; the whole buffer is reset at once by cleanupAll, which also makes every
 array made from it invalid (their generation no longer matches). Every buffer made by create is
 kept in one process-wide list, so a buffer lives at least until a later create finds that nobody
 else holds it. Main GL thread only.
*/
class VertexBuffer : public ReferenceCountedObject {
public:
    // A fixed underlying type: hints outside the three (mapped to stream) are valid values, not
    // undefined ones.
    enum UsageHint : int { USAGE_STATIC = 0, USAGE_DYNAMIC = 1, USAGE_STREAM = 2 };

    /** A buffer of `sizeBytes` bytes, none of them used; also appended to the process-wide list. */
    static std::shared_ptr<VertexBuffer> create(uint64_t sizeBytes, UsageHint hint = USAGE_STATIC);

    /** The OpenGL usage for a hint: GL_STATIC_DRAW, GL_DYNAMIC_DRAW, and GL_STREAM_DRAW for every other value. */
    static GLenum glUsage(UsageHint hint);

    /**
     Resets every listed buffer (used bytes 0, next generation) and empties the list. Buffers still
     held elsewhere stay alive; every array made from any of them becomes invalid.
    */
    static void cleanupAll();

    /** Drops the buffers that only the process-wide list still holds; their GL buffers are deleted. */
    static void pruneUnreferenced();

    ~VertexBuffer() override;

    VertexBuffer(const VertexBuffer&) = delete;
    VertexBuffer& operator=(const VertexBuffer&) = delete;

    uint64_t freeSize() const { return m_sizeBytes - m_usedBytes; }
    uint64_t usedSize() const { return m_usedBytes; }
    uint64_t totalSize() const { return m_sizeBytes; }
    /** Starts at 1; every cleanupAll moves it on. */
    uint64_t generation() const { return m_generation; }
    GLuint openGLName() const { return m_glName; }

private:
    friend class AttributeArray;

    VertexBuffer(uint64_t sizeBytes, UsageHint hint);

    uint64_t m_usedBytes = 0;
    uint64_t m_generation = 1;
    uint64_t m_sizeBytes = 0;
    GLuint m_glName = 0;
};

} // namespace Tarrow
