// The upload of a CPU vertex array: one buffer, its byte layout, and the views OpenGL reads it through.
#include <GLTarrow/render/CPUVertexArray.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace Tarrow {
namespace {

// Reads back the whole buffer, spare bytes included, since the vector is sized by totalSize rather
// than usedSize. It binds the buffer to GL_ARRAY_BUFFER only for the read and unbinds it
// afterwards, so later GL calls in the test find no array buffer bound.
std::vector<uint8_t> bufferBytes(const VertexBuffer& buffer) {
    std::vector<uint8_t> bytes(size_t(buffer.totalSize()));
    glBindBuffer(GL_ARRAY_BUFFER, buffer.openGLName());
    glGetBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(bytes.size()), bytes.data());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return bytes;
}

// Vertex i sits at x = i, and texCoord1 holds the raw bits 100 + i and 200 + i, so every record
// and side entry differs from the others. The bone indices include -1 and 7, and the last weight
// is i. The flags are set to match which side arrays were filled, so the upload sees them agree.
CPUVertexArray threeVertices(bool texCoord1, bool bones) {
    CPUVertexArray a;
    for (int i = 0; i < 3; ++i) {
        CPUVertexArray::Vertex v;
        v.position = Vector3(float(i), 1, 2);
        v.normal = Vector3(0, 0, 1);
        v.tangent = Vector4(1, 0, 0, -1);
        v.texCoord0 = Vector2(0.5f, float(i));
        a.vertex.append(v);
        if (texCoord1) {
            a.texCoord1.append(Vector2unorm16::fromBits(uint16_t(100 + i), uint16_t(200 + i)));
        }
        if (bones) {
            a.boneIndices.append(CPUVertexArray::BoneIndices{i, i + 1, -1, 7});
            a.boneWeights.append(Vector4(0.5f, 0.25f, 0.25f, float(i)));
        }
    }
    a.hasTexCoord1 = texCoord1;
    a.hasBones = bones;
    return a;
}

// These are the seven attribute arrays that copyToGPU fills. Keeping them in one struct lets one
// instance carry over from upload to upload.
struct Streams {
    AttributeArray vertex, normal, tangent, texCoord0, texCoord1, boneIndices, boneWeights;
};

TEST(CPUVertexArrayGLTest, theBufferHoldsRecordsThenSideArraysThenSpareBytes) {
    struct Case {
        bool texCoord1;
        bool bones;
        uint64_t totalBytes;
        // This is 0 in the cases without bones, where it is never read. Worked for the first case:
        // 3 records of 48 bytes make 144, plus 12 bytes of texCoord1 gives 156 for boneIndices.
        // Another 48 bytes of indices and 48 of weights, plus 32 spare, give the total of 284.
        size_t boneIndicesOffset;
    };
    // 48 n for the records, 4 n for texCoord1, 16 n + 16 n for bones, 32 spare.
    const Case cases[] = {{true, true, 284, 156}, {false, true, 272, 144}, {true, false, 188, 0}, {false, false, 176, 0}};
    // The streams are shared by the cases: an upload without a side array clears the one an earlier upload set.
    Streams s;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "texCoord1 " << c.texCoord1 << ", bones " << c.bones);
        const CPUVertexArray a = threeVertices(c.texCoord1, c.bones);
        a.copyToGPU(s.vertex, s.normal, s.tangent, s.texCoord0, s.texCoord1, s.boneIndices, s.boneWeights);
        ASSERT_TRUE(s.vertex.valid());
        const auto& buffer = *s.vertex.area();
        EXPECT_EQ(buffer.totalSize(), c.totalBytes);
        // The 32 spare bytes count in totalSize but not in usedSize.
        EXPECT_EQ(buffer.usedSize(), c.totalBytes - 32);

        const struct {
            const AttributeArray& array;
            size_t offset;
            size_t elementBytes;
        } views[] = {{s.vertex, 0, 12}, {s.normal, 12, 12}, {s.tangent, 24, 16}, {s.texCoord0, 40, 8}};
        for (const auto& view : views) {
            EXPECT_EQ(view.array.area(), s.vertex.area());
            EXPECT_EQ(view.array.offset(), view.offset);
            EXPECT_EQ(view.array.elementSize(), view.elementBytes);
            EXPECT_EQ(view.array.stride(), 48u);
            EXPECT_EQ(view.array.size(), 3);
            EXPECT_EQ(view.array.underlyingRepresentation(), GLenum(GL_FLOAT));
            EXPECT_FALSE(view.array.normalized());
        }

        const std::vector<uint8_t> bytes = bufferBytes(buffer);
        // 144 is 3 records of 48 bytes. Their in-memory bytes must reappear unchanged at the start
        // of the buffer.
        EXPECT_EQ(std::memcmp(bytes.data(), a.vertex.data(), 144), 0) << "records are uploaded as they lie";

        if (c.texCoord1) {
            // texCoord1 starts right after the records. Because it is normalized unsigned shorts,
            // GL reads the raw bits as fractions of 65535.
            EXPECT_EQ(s.texCoord1.offset(), 144u);
            EXPECT_EQ(s.texCoord1.underlyingRepresentation(), GLenum(GL_UNSIGNED_SHORT));
            EXPECT_TRUE(s.texCoord1.normalized());
            EXPECT_EQ(std::memcmp(bytes.data() + 144, a.texCoord1.data(), 12), 0);
        } else {
            // This holds only in the cases that follow one with texCoord1: the stream left by the
            // earlier upload must now be invalid and empty.
            EXPECT_FALSE(s.texCoord1.valid());
            EXPECT_EQ(s.texCoord1.size(), 0);
        }
        if (c.bones) {
            EXPECT_EQ(s.boneIndices.offset(), c.boneIndicesOffset);
            // The weights follow the indices by 48 bytes, which is 3 entries of four 4-byte ints.
            EXPECT_EQ(s.boneWeights.offset(), c.boneIndicesOffset + 48);
            EXPECT_EQ(s.boneIndices.underlyingRepresentation(), GLenum(GL_INT));
            EXPECT_EQ(s.boneWeights.underlyingRepresentation(), GLenum(GL_FLOAT));
            EXPECT_EQ(std::memcmp(bytes.data() + c.boneIndicesOffset, a.boneIndices.data(), 48), 0);
            EXPECT_EQ(std::memcmp(bytes.data() + c.boneIndicesOffset + 48, a.boneWeights.data(), 48), 0);
        } else {
            EXPECT_FALSE(s.boneIndices.valid());
            EXPECT_FALSE(s.boneWeights.valid());
        }
    }
    // GL errors are checked once, after all four uploads.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(CPUVertexArrayGLTest, anEmptyArrayLeavesTheStreamsAsTheyWere) {
    const CPUVertexArray full = threeVertices(true, false);
    Streams s;
    // This is the five-stream form, with no bone arrays passed.
    full.copyToGPU(s.vertex, s.normal, s.tangent, s.texCoord0, s.texCoord1);
    const auto before = s.vertex.area();

    // With no vertices the call must return without replacing any stream: the old buffer stays
    // attached and still reports 3 elements.
    CPUVertexArray().copyToGPU(s.vertex, s.normal, s.tangent, s.texCoord0, s.texCoord1, s.boneIndices,
                               s.boneWeights);
    EXPECT_EQ(s.vertex.area(), before);
    // texCoord1 points into the same buffer as the vertex records.
    EXPECT_EQ(s.texCoord1.area(), before);
    EXPECT_EQ(s.vertex.size(), 3);
}

TEST(CPUVertexArrayGLTest, aSingleVertexIsUploadedLikeAnyOther) {
    CPUVertexArray one = threeVertices(false, false);
    // Only the first record is kept. The expected buffer size is one 48-byte record plus the 32
    // spare bytes.
    one.vertex.resize(1);
    Streams s;
    one.copyToGPU(s.vertex, s.normal, s.tangent, s.texCoord0, s.texCoord1);
    ASSERT_TRUE(s.vertex.valid());
    EXPECT_EQ(s.vertex.size(), 1);
    EXPECT_EQ(s.texCoord0.size(), 1);
    EXPECT_EQ(s.vertex.area()->totalSize(), 48u + 32u);
    EXPECT_EQ(std::memcmp(bufferBytes(*s.vertex.area()).data(), one.vertex.data(), 48), 0);
}

} // namespace
} // namespace Tarrow
