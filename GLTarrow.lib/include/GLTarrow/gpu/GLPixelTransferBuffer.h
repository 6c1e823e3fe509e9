// Pixels in an OpenGL pixel buffer object: the GPU side of texture read-back and the film's buffers.
#pragma once

#include <GLTarrow/gpu/GLFenceSync.h>
#include <Tarrow/image/PixelTransferBuffer.h>

#include <GL/glew.h>

#include <memory>

namespace Tarrow {

/**
 A PixelTransferBuffer whose storage belongs to the driver. Buffer names are pooled: a destroyed
 buffer's name is kept (storage and all) and re-specified by the next buffer created, which saves a
 glGenBuffers per read-back. Every operation needs the thread's OpenGL context.
*/
class GLPixelTransferBuffer : public PixelTransferBuffer {
public:
    /** A buffer of depth × height rows, packed without row padding, filled from `data` when given. */
    static std::shared_ptr<GLPixelTransferBuffer> create(int width, int height, const ImageFormat* format,
                                                         const void* data = nullptr, int depth = 1,
                                                         GLenum usage = GL_STREAM_DRAW);

    /** Returns the buffer name to the pool. */
    ~GLPixelTransferBuffer() override;

    GLPixelTransferBuffer(const GLPixelTransferBuffer&) = delete;
    GLPixelTransferBuffer& operator=(const GLPixelTransferBuffer&) = delete;

    // The map calls leave the buffer bound to GL_PIXEL_PACK_BUFFER; unmap unbinds it.
    void* mapReadWrite() override;
    void* mapWrite() override;
    const void* mapRead() override;
    void unmap() override;

    /** True without a fence; otherwise whether the fence has been passed. */
    bool readyToMap() const override;

    bool requiresGPUContext() const override { return true; }

    void setData(const void* data) override;
    void getData(void* data) const override;

    GLuint glBufferID() const { return m_glBufferID; }

    /** A fence that readyToMap waits for, typically placed after the command that fills the buffer. */
    void setFence(const std::shared_ptr<GLFenceSync>& fence) { m_fence = fence; }
    const std::shared_ptr<GLFenceSync>& fence() const { return m_fence; }

    /** Deletes every pooled buffer name. Buffers still alive keep their (deleted) names. At shutdown. */
    static void deleteAllBuffers();

private:
    GLPixelTransferBuffer(const ImageFormat* format, int width, int height, int depth, const void* data, GLenum usage);

    void* map(GLenum access);

    std::shared_ptr<GLFenceSync> m_fence;
    GLuint m_glBufferID = 0;
};

} // namespace Tarrow
