// Allocation from vertex buffers: alignment, exact fits, reservations, resets and the buffer list.
#include <GLTarrow/gpu/AttributeArray.h>
#include <GLTarrow/gpu/IndexStream.h>
#include <GLTarrow/gpu/VertexBuffer.h>
#include <Tarrow/math/Vector3.h>

#include "ThrowingFailureHook.h"

#include <gtest/gtest.h>

#include <vector>

namespace Tarrow {
namespace {

using TarrowTest::FailedCheck;
using TarrowTest::ThrowingFailureHook;

// Reads back totalSize bytes of the GL buffer. It binds GL_ARRAY_BUFFER only for the read and
// unbinds afterwards so no binding leaks into later checks.
std::vector<uint8_t> bufferBytes(const VertexBuffer& buffer) {
    std::vector<uint8_t> bytes(size_t(buffer.totalSize()));
    glBindBuffer(GL_ARRAY_BUFFER, buffer.openGLName());
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes.size()), bytes.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return bytes;
}

TEST(VertexBufferGLTest, usageHintsMapToOpenGLUsage) {
    struct Case {
        int hint;
        GLenum usage;
    };
    const Case cases[] = {
        {0, GL_STATIC_DRAW}, {1, GL_DYNAMIC_DRAW}, {2, GL_STREAM_DRAW}, {3, GL_STREAM_DRAW}, {77, GL_STREAM_DRAW}};
    for (const Case& c : cases) {
        auto buffer = VertexBuffer::create(64, VertexBuffer::UsageHint(c.hint));
        EXPECT_EQ(VertexBuffer::glUsage(VertexBuffer::UsageHint(c.hint)), c.usage) << c.hint;
        GLint usage = 0;
        GLint size = 0;
        glBindBuffer(GL_ARRAY_BUFFER, buffer->openGLName());
        glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_USAGE, &usage);
        glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        EXPECT_EQ(GLenum(usage), c.usage) << c.hint;
        EXPECT_EQ(size, 64);
        EXPECT_EQ(buffer->freeSize(), 64u);
        // A fresh buffer starts at generation 1 with all of its bytes free.
        EXPECT_EQ(buffer->generation(), 1u);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(VertexBufferGLTest, arraysAreAlignedToFourBytesAndTheRoundingCountsAgainstTheSpace) {
    ThrowingFailureHook hook;
    auto buffer = VertexBuffer::create(16);
    AttributeArray bytes(3, buffer);
    EXPECT_EQ(bytes.offset(), 0u);
    // The used size counts the unrounded 3 bytes; the padding is taken only when the next array is
    // placed.
    EXPECT_EQ(buffer->usedSize(), 3u);

    // One Vector3 needs 12 bytes from offset 4: the 1 byte of padding makes it fill the buffer exactly.
    AttributeArray fits(Array<Vector3>{Vector3(1, 2, 3)}, buffer);
    EXPECT_EQ(fits.offset(), 4u);
    EXPECT_EQ(buffer->freeSize(), 0u);
    EXPECT_TRUE(fits.valid());

    auto second = VertexBuffer::create(16);
    // One byte used leaves 15 free, and the next aligned offset is 4.
    AttributeArray firstByte(1, second);
    // 15 bytes remain, but 3 of them are lost to alignment.
    try {
        AttributeArray tooLarge(Array<Vector3>{Vector3(), Vector3()}, second);
        FAIL() << "an array larger than the aligned free space was accepted";
    } catch (const FailedCheck& failed) {
        // The failed check reports its expression text and message, which are compared exactly.
        EXPECT_EQ(failed.expression, "newAlignedSize <= m_area->freeSize()");
        EXPECT_EQ(failed.message, "VertexBuffer too small to hold new AttributeArray (possibly due to rounding to "
                                  "the nearest dword boundary).");
    }
    EXPECT_EQ(second->usedSize(), 1u) << "a refused array must not take space";
    // 12 bytes at offset 4 end at byte 16, filling the buffer.
    AttributeArray exact(12, second);
    EXPECT_EQ(exact.offset(), 4u);
    EXPECT_EQ(second->freeSize(), 0u);
    // With no bytes free, even a 1-byte array fails the check.
    EXPECT_THROW(AttributeArray(1, second), FailedCheck);
}

TEST(VertexBufferGLTest, emptyArrayTakesItsPlaceWithoutRounding) {
    auto buffer = VertexBuffer::create(32);
    AttributeArray first(5, buffer);
    AttributeArray empty(Array<Vector3>(), buffer);
    // An empty array sits at offset 5, not rounded to 8, and takes no space.
    EXPECT_EQ(empty.offset(), 5u);
    EXPECT_EQ(empty.size(), 0);
    EXPECT_EQ(buffer->usedSize(), 5u);
    EXPECT_TRUE(empty.valid());
}

TEST(VertexBufferGLTest, arrayWithoutSourceDataReservesItsBytes) {
    auto buffer = VertexBuffer::create(64);
    // Giving only a size reserves the bytes without writing them, so the next array starts after
    // them, at 24, which is already aligned.
    AttributeArray storage(24, buffer);
    EXPECT_EQ(buffer->usedSize(), 24u);

    // Fill the storage by mapping, as interleaved vertex blocks do, then allocate after it.
    auto* mapped = static_cast<uint8_t*>(storage.mapBuffer(GL_WRITE_ONLY));
    ASSERT_NE(mapped, nullptr);
    for (int i = 0; i < 24; ++i) {
        // A marker byte, so any overwrite by the following array shows up in the readback.
        mapped[i] = 0xAB;
    }
    storage.unmapBuffer();
    AttributeArray later(Array<Vector3>{Vector3(0, 0, 0)}, buffer);
    EXPECT_EQ(later.offset(), 24u);

    const std::vector<uint8_t> bytes = bufferBytes(*buffer);
    for (int i = 0; i < 24; ++i) {
        EXPECT_EQ(bytes[size_t(i)], 0xAB) << "byte " << i << " was overwritten by the next array";
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(VertexBufferGLTest, cleanupInvalidatesEveryArrayAndRestartsHeldBuffers) {
    auto buffer = VertexBuffer::create(64);
    AttributeArray before(Array<Vector3>{Vector3(1, 1, 1)}, buffer);
    IndexStream indices(Array<int>{0, 1, 2}, buffer);
    // The copy refers to the same allocation, so it is invalidated along with the original.
    AttributeArray copy = before;
    ASSERT_TRUE(before.valid());
    ASSERT_TRUE(indices.valid());

    // cleanupAll invalidates every array and index stream placed before it, advances the
    // generation to 2 and frees all of the space.
    VertexBuffer::cleanupAll();
    EXPECT_FALSE(before.valid());
    EXPECT_FALSE(copy.valid());
    EXPECT_FALSE(indices.valid());
    EXPECT_EQ(buffer->generation(), 2u);
    EXPECT_EQ(buffer->freeSize(), 64u);
    EXPECT_TRUE(glIsBuffer(buffer->openGLName())) << "a buffer still held keeps its GL buffer";

    AttributeArray after(Array<Vector3>{Vector3(2, 2, 2)}, buffer);
    // Allocation restarts at offset 0 after the reset, and arrays made afterwards are valid.
    EXPECT_EQ(after.offset(), 0u);
    EXPECT_TRUE(after.valid());
    // A default-constructed array has no storage and is never valid.
    EXPECT_FALSE(AttributeArray().valid());
}

TEST(VertexBufferGLTest, bufferHeldOnlyByTheListIsReleasedAtTheNextCreate) {
    std::weak_ptr<VertexBuffer> dropped;
    std::weak_ptr<VertexBuffer> heldByArray;
    AttributeArray array;
    {
        auto first = VertexBuffer::create(16);
        auto second = VertexBuffer::create(16);
        dropped = first;
        heldByArray = second;
        array = AttributeArray(Array<Vector3>{Vector3()}, second);
    }
    // The buffer list keeps a strong reference, so a dropped buffer lives until the next create
    // prunes the list. A buffer still referenced by an array survives that pruning.
    EXPECT_FALSE(dropped.expired()) << "the list holds every buffer until the next create";
    auto next = VertexBuffer::create(16);
    EXPECT_TRUE(dropped.expired());
    EXPECT_FALSE(heldByArray.expired());
    EXPECT_TRUE(array.valid());
}

TEST(VertexBufferGLTest, missingBufferFailsTheCheck) {
    ThrowingFailureHook hook;
    try {
        // A null buffer fails the check on the area before anything is allocated.
        AttributeArray(Array<Vector3>{Vector3()}, nullptr);
        FAIL() << "a null buffer was accepted";
    } catch (const FailedCheck& failed) {
        EXPECT_EQ(failed.expression, "area");
        EXPECT_EQ(failed.message, "Bad VertexBuffer");
    }
    AttributeArray noStorage;
    // Interleaving into a default-constructed array, which has no storage, fails a check as well.
    EXPECT_THROW(noStorage.initInterleaved(AttributeArray(), 0, GL_FLOAT, 4, 1, 4), FailedCheck);
}

} // namespace
} // namespace Tarrow
