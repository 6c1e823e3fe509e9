// Attribute arrays: uploads, interleaved views, the vertex-source bindings, and drawing from them.
#include <GLTarrow/gpu/AttributeArray.h>
#include <GLTarrow/gpu/IndexStream.h>
#include <GLTarrow/gpu/VertexBuffer.h>
#include <GLTarrow/gpu/glUtilities.h>
#include <Tarrow/math/Vector2.h>
#include <Tarrow/math/Vector2unorm16.h>
#include <Tarrow/math/Vector3.h>
#include <Tarrow/math/Vector4.h>

#include "ScopedDeviceCoordinates.h"
#include "ThrowingFailureHook.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace Tarrow {
namespace {

using TarrowTest::FailedCheck;
using TarrowTest::ThrowingFailureHook;

// Copies count values of T from the array's buffer, starting byteOffset bytes past the array's own
// offset. It goes through the copy-read target and resets that target to 0, leaving the vertex and
// element bindings untouched.
template <class T>
std::vector<T> readBack(const AttributeArray& array, size_t byteOffset, size_t count) {
    std::vector<T> values(count);
    glBindBuffer(GL_COPY_READ_BUFFER, array.area()->openGLName());
    glGetBufferSubData(GL_COPY_READ_BUFFER, GLintptr(array.offset() + byteOffset), GLsizeiptr(count * sizeof(T)),
                       values.data());
    glBindBuffer(GL_COPY_READ_BUFFER, 0);
    return values;
}

/** Every test leaves the client vertex-array state and the buffer bindings as it found them. */
class AttributeArrayGLTest : public ::testing::Test {
protected:
    // Enables and pointers set by the bind calls under test would otherwise carry into later
    // tests. TearDown pops them and requires no pending GL error.
    void SetUp() override { glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT); }
    void TearDown() override {
        glPopClientAttrib();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
};

TEST_F(AttributeArrayGLTest, typedArraysUploadTheirElements) {
    // All three arrays are sub-allocated from this one 256-byte buffer, in creation order.
    auto buffer = VertexBuffer::create(256);
    AttributeArray positions(Array<Vector3>{Vector3(1, 2, 3), Vector3(4, 5, 6)}, buffer);
    AttributeArray texCoords(Array<Vector2>{Vector2(7, 8)}, buffer);
    IndexStream indices(Array<int>{9, 10, 11}, buffer);

    struct Expected {
        const AttributeArray* array;
        GLenum type;
        size_t elementBytes;
        int count;
        size_t offset;
    };
    // Offsets follow one another with no gap: positions take 2*12 = 24 bytes at 0, texCoords take
    // 8 bytes at 24, and indices start at 32.
    const Expected expected[] = {{&positions, GL_FLOAT, 12, 2, 0},
                                 {&texCoords, GL_FLOAT, 8, 1, 24},
                                 {&indices, GL_INT, 4, 3, 32}};
    for (const Expected& e : expected) {
        EXPECT_EQ(e.array->underlyingRepresentation(), e.type);
        EXPECT_EQ(e.array->elementSize(), e.elementBytes);
        EXPECT_EQ(e.array->stride(), e.elementBytes);
        EXPECT_EQ(e.array->size(), e.count);
        EXPECT_EQ(e.array->offset(), e.offset);
        // For arrays built from typed data, capacity is elementBytes * count, for example 24 for
        // the two Vector3.
        EXPECT_EQ(e.array->capacity(), e.elementBytes * size_t(e.count));
        EXPECT_FALSE(e.array->normalized());
    }
    // IndexStream targets the element-array binding, and plain arrays target the array binding.
    EXPECT_EQ(indices.bufferTarget(), GLenum(GL_ELEMENT_ARRAY_BUFFER));
    EXPECT_EQ(positions.bufferTarget(), GLenum(GL_ARRAY_BUFFER));
    EXPECT_EQ(readBack<float>(positions, 0, 6), (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(readBack<float>(texCoords, 0, 2), (std::vector<float>{7, 8}));
    EXPECT_EQ(readBack<int>(indices, 0, 3), (std::vector<int>{9, 10, 11}));

    // Byte offset 12 with length 8 overwrites the second Vector3's first two floats (4 and 5) and
    // leaves its 6.
    positions.writeBytes(std::vector<float>{-1, -2}.data(), 12, 8);
    EXPECT_EQ(readBack<float>(positions, 0, 6), (std::vector<float>{1, 2, 3, -1, -2, 6}));

    // Uploading the IndexStream must not leave an element-array buffer bound.
    GLint bound = -1;
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
}

TEST_F(AttributeArrayGLTest, interleavedViewsShareOneStorageBlock) {
    // Records of 48 bytes: a position (Vector4), a colour (Vector4), texture coordinates (two unorm16) and padding.
    const int n = 3;
    auto buffer = VertexBuffer::create(1024);
    // One 144-byte block, 3 records of 48, that the three views write into. The views take no
    // space of their own, as usedSize confirms below.
    AttributeArray storage(size_t(n) * 48, buffer);
    const Array<Vector4> positions{Vector4(1, 2, 3, 4), Vector4(5, 6, 7, 8), Vector4(9, 10, 11, 12)};
    const Array<Vector4> colours{Vector4(0.1f, 0.2f, 0.3f, 1), Vector4(0.4f, 0.5f, 0.6f, 1), Vector4(0.7f, 0.8f, 0.9f, 1)};
    const Array<Vector2unorm16> texCoords{Vector2unorm16::fromBits(1, 2), Vector2unorm16::fromBits(3, 4),
                                         Vector2unorm16::fromBits(65535, 0)};
    // Each view gets its byte offset within a record and the 48-byte stride: position at 0, colour
    // at 16, texCoord at 32. Each view writes its values record by record.
    AttributeArray position(positions, storage, 0, 48);
    AttributeArray colour(colours, storage, 16, 48);
    AttributeArray texCoord(texCoords, storage, 32, 48);

    // A view's capacity counts records: 144 bytes / 48 stride = 3.
    EXPECT_EQ(position.capacity(), uint64_t(n));
    EXPECT_EQ(colour.offset(), storage.offset() + 16);
    EXPECT_EQ(texCoord.underlyingRepresentation(), GLenum(GL_UNSIGNED_SHORT));
    EXPECT_TRUE(texCoord.normalized());
    EXPECT_EQ(texCoord.stride(), 48u);
    EXPECT_EQ(buffer->usedSize(), uint64_t(n) * 48) << "views allocate nothing";

    // Record 1 starts at byte 48, and 12 floats cover it whole: position in floats 0-3, colour in
    // 4-7, and both 16-bit coordinates packed into float 8.
    const std::vector<float> record = readBack<float>(storage, 48, 12);
    EXPECT_EQ(record[0], 5.0f);
    EXPECT_EQ(record[3], 8.0f);
    EXPECT_EQ(record[4], 0.4f);
    uint16_t packed[2] = {};
    // The two 16-bit coordinates share float 8's four bytes, so they are copied out bytewise
    // rather than read as a float.
    std::memcpy(packed, &record[8], 4);
    EXPECT_EQ(packed[0], 3);
    EXPECT_EQ(packed[1], 4);

    // A stride of 0 is packed, as OpenGL reads it.
    AttributeArray packedView;
    // With stride 0 the step between elements becomes the 4-byte element size, so capacity is 144
    // / 4 = 36.
    packedView.initInterleaved(storage, 0, GL_FLOAT, 4, 2, 0);
    EXPECT_EQ(packedView.capacity(), uint64_t(n) * 48 / 4);
    // Two floats written at the start overwrite record 0's first two position components and leave
    // the third, 3.
    packedView.writeInterleaved(std::vector<float>{-1, -2}.data(), 2, 4, 0, 0, 0);
    EXPECT_EQ(readBack<float>(storage, 0, 3), (std::vector<float>{-1, -2, 3}));
}

TEST_F(AttributeArrayGLTest, interleavedWritesStayInsideTheBuffer) {
    ThrowingFailureHook hook;
    auto buffer = VertexBuffer::create(64);
    AttributeArray storage(64, buffer);
    AttributeArray view;
    // The view starts 8 bytes into the 64-byte storage with a 16-byte step. Element k occupies
    // bytes 8+16k to 23+16k, so element 3 would need bytes 56 to 71.
    view.initInterleaved(storage, 8, GL_FLOAT, 16, 4, 16);
    const std::vector<float> values(16, 1.0f);
    // Four elements would run past byte 63, so the check fails. Three fit, filling bytes 8 to 55.
    EXPECT_THROW(view.writeInterleaved(values.data(), 4, 16, 16, 0, 16), FailedCheck);
    view.writeInterleaved(values.data(), 3, 16, 16, 0, 16);
    // Byte 60 lies past the third element and is still 0, while byte 52 lies inside it.
    EXPECT_EQ(readBack<float>(storage, 60, 1), (std::vector<float>{0.0f}));
    EXPECT_EQ(readBack<float>(storage, 52, 1), (std::vector<float>{1.0f}));
}

TEST_F(AttributeArrayGLTest, fixedFunctionBindingsSetPointersAtTheArrayOffset) {
    auto buffer = VertexBuffer::create(256);
    AttributeArray first(Array<Vector3>{Vector3(), Vector3()}, buffer);
    AttributeArray colours(Array<Vector4>{Vector4(), Vector4()}, buffer);
    AttributeArray texCoords(Array<Vector2>{Vector2(), Vector2()}, buffer);
    // The pointer calls take offsets relative to the bound GL_ARRAY_BUFFER, so it must be bound
    // before the binds and is unbound after.
    glBindBuffer(GL_ARRAY_BUFFER, buffer->openGLName());

    // Vertex and normal arrays both point at first, so both expect offset 0.
    first.bindVertexArray();
    first.bindNormalArray();
    colours.bindColorArray();
    texCoords.bindTexCoordArray(2);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    struct Pointer {
        GLenum array;
        GLenum sizeQuery;
        GLenum pointerQuery;
        GLint size;
        size_t offset;
    };
    // Expected offsets follow allocation: first takes 2*12 = 24 bytes at 0, colours take 2*16 = 32
    // at 24, and texCoords sit at 56. Normals have no size query because glNormalPointer has no
    // size.
    const Pointer pointers[] = {{GL_VERTEX_ARRAY, GL_VERTEX_ARRAY_SIZE, GL_VERTEX_ARRAY_POINTER, 3, 0},
                                {GL_NORMAL_ARRAY, 0, GL_NORMAL_ARRAY_POINTER, 3, 0},
                                {GL_COLOR_ARRAY, GL_COLOR_ARRAY_SIZE, GL_COLOR_ARRAY_POINTER, 4, 24}};
    for (const Pointer& p : pointers) {
        EXPECT_TRUE(glIsEnabled(p.array)) << p.array;
        if (p.sizeQuery != 0) {
            EXPECT_EQ(glGetInteger(p.sizeQuery), p.size) << p.array;
        }
        GLvoid* pointer = nullptr;
        glGetPointerv(p.pointerQuery, &pointer);
        EXPECT_EQ(reinterpret_cast<size_t>(pointer), p.offset) << p.array;
    }

    EXPECT_EQ(glGetInteger(GL_CLIENT_ACTIVE_TEXTURE), GL_TEXTURE0) << "the client unit is set back";
    // Texture-coordinate state is per client unit, so unit 2 is selected to check it: enabled, 2
    // components, offset 56.
    glClientActiveTexture(GL_TEXTURE2);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    EXPECT_EQ(glGetInteger(GL_TEXTURE_COORD_ARRAY_SIZE), 2);
    GLvoid* pointer = nullptr;
    glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &pointer);
    EXPECT_EQ(reinterpret_cast<size_t>(pointer), 56u);
    glClientActiveTexture(GL_TEXTURE0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY)) << "unit 0 was not touched";
}

TEST_F(AttributeArrayGLTest, genericAttributesKeepIntegersUnlessNormalised) {
    auto buffer = VertexBuffer::create(256);
    // Sixteen bytes cover the largest element tried, four GL_INTs. Only one element is uploaded
    // per case, and its contents are not checked.
    const uint8_t source[16] = {1, 0, 2, 0, 3, 0, 4, 0};
    struct Case {
        GLenum type;
        size_t elementBytes;
        bool normalized;
        GLint components;
        GLint integer;
    };
    // Components are elementBytes over the type's size: 4/2 = 2 shorts, 16/4 = 4 ints, 12/4 = 3
    // floats. Integer types bind as integer attributes unless normalised, and floats never do.
    const Case cases[] = {{GL_UNSIGNED_SHORT, 4, true, 2, GL_FALSE},
                          {GL_UNSIGNED_SHORT, 4, false, 2, GL_TRUE},
                          {GL_INT, 16, false, 4, GL_TRUE},
                          {GL_FLOAT, 12, false, 3, GL_FALSE},
                          {GL_FLOAT, 12, true, 3, GL_FALSE}};
    const GLuint index = 3;
    for (const Case& c : cases) {
        AttributeArray array;
        // Each case uploads a fresh element into the shared buffer, so every case has its own
        // offset, which the pointer check compares.
        array.init(source, 1, buffer, c.type, c.elementBytes, c.normalized);
        glBindBuffer(GL_ARRAY_BUFFER, buffer->openGLName());
        array.bindVertexAttribArray(int(index));
        glBindBuffer(GL_ARRAY_BUFFER, 0);

        GLint value = -1;
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &value);
        EXPECT_EQ(value, GL_TRUE);
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_INTEGER, &value);
        EXPECT_EQ(value, c.integer) << c.type << " normalised " << c.normalized;
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &value);
        // NORMALIZED is reported only for a non-integer binding whose array asked for it. An
        // integer binding never reports it.
        EXPECT_EQ(value, c.integer == GL_FALSE && c.normalized ? GL_TRUE : GL_FALSE) << c.type;
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_SIZE, &value);
        EXPECT_EQ(value, c.components);
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_TYPE, &value);
        EXPECT_EQ(GLenum(value), c.type);
        glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &value);
        EXPECT_EQ(GLuint(value), buffer->openGLName());
        GLvoid* pointer = nullptr;
        glGetVertexAttribPointerv(index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
        EXPECT_EQ(reinterpret_cast<size_t>(pointer), array.offset());
    }
    // Leaves generic attribute 3 disabled for later tests.
    glDisableVertexAttribArray(index);
}

TEST_F(AttributeArrayGLTest, bindingsRefuseArraysOpenGLCannotRead) {
    ThrowingFailureHook hook;
    auto buffer = VertexBuffer::create(64);
    // A raw byte range has no element format, so sizeOfGLFormat of its representation is 0. The
    // fixed-function and the generic bind both fail that check.
    AttributeArray bytes(16, buffer);
    try {
        bytes.bindVertexArray();
        FAIL() << "a raw byte range was bound as positions";
    } catch (const FailedCheck& failed) {
        EXPECT_EQ(failed.expression, "sizeOfGLFormat(m_underlyingRepresentation) > 0");
        EXPECT_EQ(failed.message, "Unsupported vertex format");
    }
    EXPECT_THROW(bytes.bindVertexAttribArray(0), FailedCheck);

    AttributeArray wide;
    // A stride of 0xFFFFFFFF does not fit the GLsizei that OpenGL takes for strides.
    wide.initInterleaved(bytes, 0, GL_FLOAT, 4, 1, 0xFFFFFFFFull);
    try {
        wide.bindColorArray();
        FAIL() << "a stride OpenGL cannot take was bound";
    } catch (const FailedCheck& failed) {
        EXPECT_EQ(failed.message, "Stride is too large for OpenGL");
    }
    // The failed check leaves the colour array disabled.
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
}

TEST_F(AttributeArrayGLTest, drawsIndexedTrianglesFromOneBuffer) {
    const int size = 8;
    GLuint framebuffer = 0;
    GLuint colourbuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(1, &colourbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, colourbuffer);
    // An 8x8 RGBA8 renderbuffer is the only colour attachment, so the read-back does not depend on
    // the window.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, size, size);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colourbuffer);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    std::vector<uint8_t> pixels(size * size * 4);
    {
        TarrowTest::ScopedDeviceCoordinates deviceCoordinates(size, size);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);

        // The left half of the target as two triangles, one colour per corner of the left edge.
        auto buffer = VertexBuffer::create(512);
        AttributeArray unused(Array<Vector3>{Vector3(9, 9, 9)}, buffer); // puts the geometry at a non-zero offset
        // Room for four 32-byte records, with position at byte 0 and colour at byte 16 of each.
        AttributeArray storage(4 * 32, buffer);
        const Array<Vector4> corners{Vector4(-1, -1, 0, 1), Vector4(0, -1, 0, 1), Vector4(0, 1, 0, 1),
                                     Vector4(-1, 1, 0, 1)};
        const Array<Vector4> colours{Vector4(1, 0, 0, 1), Vector4(1, 0, 0, 1), Vector4(0, 1, 0, 1), Vector4(0, 1, 0, 1)};
        AttributeArray position(corners, storage, 0, 32);
        AttributeArray colour(colours, storage, 16, 32);
        // Triangles 0-1-2 and 0-2-3 cover the quad from x = -1 to 0, the left half of the target.
        IndexStream indices(Array<int>{0, 1, 2, 0, 2, 3}, buffer);

        // Positions, colours and indices share one buffer, so it is bound as the array buffer for
        // the pointers and as the element buffer for the draw. The draw's last argument is the
        // index stream's byte offset in it.
        glBindBuffer(GL_ARRAY_BUFFER, buffer->openGLName());
        position.bindVertexArray();
        colour.bindColorArray();
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer->openGLName());
        glDrawElements(GL_TRIANGLES, indices.size(), GL_UNSIGNED_INT, reinterpret_cast<const GLvoid*>(indices.offset()));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);

        glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteRenderbuffers(1, &colourbuffer);

    // Colour runs from red at the bottom row to green at the top, interpolated at pixel centres.
    for (int y = 0; y < size; ++y) {
        // t is the pixel centre's height as a fraction of the target. Row 0 gives 0.0625 and row 7
        // gives 0.9375, so red falls from about 239 to about 16.
        const float t = (y + 0.5f) / size;
        for (int x = 0; x < size; ++x) {
            const uint8_t* p = &pixels[size_t((y * size + x) * 4)];
            // Columns 0-3 lie under the quad, and columns 4-7 keep the black clear colour.
            if (x < size / 2) {
                EXPECT_NEAR(p[0], 255 * (1 - t), 2.0) << x << "," << y;
                EXPECT_NEAR(p[1], 255 * t, 2.0) << x << "," << y;
            } else {
                EXPECT_EQ(p[0], 0) << x << "," << y;
                EXPECT_EQ(p[1], 0) << x << "," << y;
            }
            EXPECT_EQ(p[2], 0);
        }
    }
}

} // namespace
} // namespace Tarrow
