/*
 * Exercises GLPixelTransferBuffer on a live context. The tests cover reuse of GL buffer names
 * after a buffer is released, and copying data in and out through getData, setData and the read or
 * read-write maps. They also cover a fence set on the buffer, with readiness to map checked once
 * it has passed. deleteAllBuffers() runs first so that no name freed earlier can change which name
 * the reuse test gets.
 */
#include <GLTarrow/gpu/GLFenceSync.h>
#include <GLTarrow/gpu/GLPixelTransferBuffer.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace Tarrow {
namespace {

TEST(GLPixelTransferBufferGLTest, aFreedBufferNameIsReused) {
    GLPixelTransferBuffer::deleteAllBuffers();
    GLuint first = 0;
    {
        auto buffer = GLPixelTransferBuffer::create(4, 4, ImageFormat::RGBA8());
        first = buffer->glBufferID();
        EXPECT_NE(first, 0u);
        EXPECT_TRUE(glIsBuffer(first));
    }
    // Reuse does not depend on size, format or usage: an 8x2 RGB8 GL_STATIC_READ buffer gets the
    // name the 4x4 RGBA8 buffer had.
    auto again = GLPixelTransferBuffer::create(8, 2, ImageFormat::RGB8(), nullptr, 1, GL_STATIC_READ);
    EXPECT_EQ(again->glBufferID(), first);
    // A second buffer alive at the same time needs a new name.
    auto other = GLPixelTransferBuffer::create(1, 1, ImageFormat::R8());
    EXPECT_NE(other->glBufferID(), first);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(GLPixelTransferBufferGLTest, dataRoundTripsThroughCopiesAndMaps) {
    // 3 by 5 pixels of 4 bytes times the 2 passed later gives 120 bytes, and i*7 wraps mod 256 so
    // neighbouring bytes always differ.
    std::vector<unsigned char> pixels(3 * 5 * 4 * 2);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<unsigned char>(i * 7);
    }
    auto buffer = GLPixelTransferBuffer::create(3, 5, ImageFormat::RGBA8(), pixels.data(), 2, GL_STREAM_COPY);
    ASSERT_EQ(buffer->size(), pixels.size());
    EXPECT_TRUE(buffer->requiresGPUContext());
    EXPECT_TRUE(buffer->readyToMap());

    std::vector<unsigned char> read(pixels.size());
    buffer->getData(read.data());
    EXPECT_EQ(read, pixels);

    unsigned char* mapped = static_cast<unsigned char*>(buffer->mapReadWrite());
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(buffer->mappedPointer(), mapped);
    EXPECT_EQ(std::memcmp(mapped, pixels.data(), pixels.size()), 0);
    mapped[0] = 201;
    // unmap() also leaves the pack-buffer binding at 0, as checked next, so later pixel reads are
    // not sent into this buffer.
    buffer->unmap();
    EXPECT_EQ(buffer->mappedPointer(), nullptr);
    GLint bound = -1;
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);

    std::vector<unsigned char> replacement(pixels.size(), 9);
    // setData overwrites the whole buffer, including the byte changed through the map, so both the
    // first and the last byte read 9.
    buffer->setData(replacement.data());
    const unsigned char* readOnly = static_cast<const unsigned char*>(buffer->mapRead());
    ASSERT_NE(readOnly, nullptr);
    EXPECT_EQ(readOnly[0], 9);
    EXPECT_EQ(readOnly[pixels.size() - 1], 9);
    buffer->unmap();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(GLPixelTransferBufferGLTest, fenceGatesMapping) {
    auto buffer = GLPixelTransferBuffer::create(2, 2, ImageFormat::RGBA8());
    std::shared_ptr<GLFenceSync> fence = GLFenceSync::create();
    buffer->setFence(fence);
    glFinish();
    EXPECT_TRUE(fence->poll());
    EXPECT_TRUE(buffer->readyToMap());
    const GLenum waited = fence->wait(2.0f);
    EXPECT_TRUE(waited == GL_ALREADY_SIGNALED || waited == GL_CONDITION_SATISFIED) << waited;
}

} // namespace
} // namespace Tarrow
