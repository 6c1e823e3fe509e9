// CPU vertex arrays: transforming records, second texture coordinates in unsigned shorts, and the
// previous positions carried when arrays are appended in another frame.
#include <GLTarrow/render/CPUVertexArray.h>

#include "ThrowingFailureHook.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Tarrow {
namespace {

using TarrowTest::FailedCheck;
using TarrowTest::ThrowingFailureHook;

// Compares each component within 1e-5 and labels any failure with what.
void expectNear(const Vector3& actual, const Vector3& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
}

// The tangent's w of -1 lets the tests check that transforms keep the sign.
CPUVertexArray::Vertex makeVertex(const Vector3& position) {
    CPUVertexArray::Vertex v;
    v.position = position;
    v.normal = Vector3(1, 0, 0);
    v.tangent = Vector4(0, 1, 0, -1);
    v.texCoord0 = Vector2(0.25f, 0.5f);
    return v;
}

// A quarter turn about y and a shift: x goes to -z.
const CoordinateFrame quarterTurn = CoordinateFrame::fromXYZYPRDegrees(10, 0, 0, 90);

TEST(CPUVertexArrayTest, transformByMovesPositionsAndTurnsDirectionsKeepingTheTangentSign) {
    CPUVertexArray::Vertex v = makeVertex(Vector3(1, 2, 3));
    v.normal = Vector3(2, 0, 0); // not unit: nothing is renormalised
    v.tangent = Vector4(0, 0, 1, -1);
    // Worked: the 90-degree yaw sends (1, 2, 3) to (3, 2, -1), and the shift by 10 in x gives (13,
    // 2, -1). The normal and tangent are only rotated, never shifted: (2, 0, 0) becomes (0, 0,
    // -2), and the tangent (0, 0, 1) becomes (1, 0, 0).
    v.transformBy(quarterTurn);
    expectNear(v.position, Vector3(13, 2, -1), "position");
    expectNear(v.normal, Vector3(0, 0, -2), "normal");
    expectNear(v.tangent.xyz(), Vector3(1, 0, 0), "tangent");
    EXPECT_EQ(v.tangent.w, -1.0f);
    EXPECT_EQ(v.texCoord0, Vector2(0.25f, 0.5f));
}

TEST(CPUVertexArrayTest, secondTextureCoordinatesAreClampedUnsignedShorts) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    CPUVertexArray a;
    a.vertex.append(makeVertex(Vector3()));
    a.vertex.append(makeVertex(Vector3()));
    a.vertex[0].texCoord0 = Vector2(0.5f, 1.5f);
    a.vertex[1].texCoord0 = Vector2(-1.0f, nan);
    // Each value is clamped to [0, 1] before scaling to 65535. So 0.5 gives 32768 (32767.5
    // rounded), 1.5 gives 65535, and both -1 and NaN give 0.
    ASSERT_TRUE(a.copyTexCoord0ToTexCoord1());
    EXPECT_TRUE(a.hasTexCoord1);
    ASSERT_EQ(a.texCoord1.size(), 2);
    EXPECT_EQ(a.texCoord1[0], Vector2unorm16::fromBits(32768, 65535));
    EXPECT_EQ(a.texCoord1[1], Vector2unorm16::fromBits(0, 0));

    // Scale first, then offset: 1 * 0.5 + 0.25 = 0.75 -> 49151; 32768 / 65535 * 1 + 0 stays.
    a.texCoord1[0] = Vector2unorm16::fromBits(65535, 32768);
    // For the second entry, (0, 0): 0 * 0.5 + 0.25 = 0.25, and 0.25 * 65535 = 16383.75, which
    // rounds to 16384. Its y stays 0 * 1 + 0.
    a.offsetAndScaleTexCoord1(Vector2(0.25f, 0), Vector2(0.5f, 1));
    EXPECT_EQ(a.texCoord1[0], Vector2unorm16::fromBits(49151, 32768));
    EXPECT_EQ(a.texCoord1[1], Vector2unorm16::fromBits(16384, 0));

    // Without texCoord1 nothing is touched; without texCoord0 the copy is refused.
    CPUVertexArray none;
    none.vertex.append(makeVertex(Vector3()));
    none.offsetAndScaleTexCoord1(Vector2(1, 1), Vector2(1, 1));
    EXPECT_EQ(none.texCoord1.size(), 0);
    // With hasTexCoord0 false the copy returns false, and neither hasTexCoord1 nor texCoord1
    // changes.
    none.hasTexCoord0 = false;
    EXPECT_FALSE(none.copyTexCoord0ToTexCoord1());
    EXPECT_FALSE(none.hasTexCoord1);
    EXPECT_EQ(none.texCoord1.size(), 0);
}

TEST(CPUVertexArrayTest, appendingTransformsTheNewRecordsOnlyAndCarriesPreviousPositions) {
    CPUVertexArray source;
    source.vertex.append(makeVertex(Vector3(1, 0, 0)));
    source.prevPosition.append(Vector3(0, 1, 0));
    source.hasTexCoord1 = true;
    source.texCoord1.append(Vector2unorm16::fromBits(7, 9));

    // Onto an empty array the previous positions come along, moved by the frame.
    CPUVertexArray all;
    // The vertex (1, 0, 0) becomes (0, 0, -1) under the yaw and (10, 0, -1) after the shift. The
    // previous position (0, 1, 0) gets the same frame, giving (10, 1, 0). Once this first append
    // has given the destination previous positions, the second append keeps carrying them, shifted
    // by (0, 5, 0).
    all.transformAndAppend(source, quarterTurn);
    all.transformAndAppend(source, CoordinateFrame(Vector3(0, 5, 0)));
    ASSERT_EQ(all.size(), 2);
    expectNear(all.vertex[0].position, Vector3(10, 0, -1), "first record");
    expectNear(all.vertex[1].position, Vector3(1, 5, 0), "second record, its own frame");
    ASSERT_EQ(all.prevPosition.size(), 2);
    expectNear(all.prevPosition[0], Vector3(10, 1, 0), "first previous position");
    expectNear(all.prevPosition[1], Vector3(0, 6, 0), "second previous position");
    EXPECT_EQ(all.texCoord1.size(), 2);
    EXPECT_FALSE(all.hasTexCoord1) << "the flags of the destination stay";

    // Onto a non-empty array without them they are dropped.
    CPUVertexArray plain;
    plain.vertex.append(makeVertex(Vector3()));
    // The destination already had a vertex but no previous positions, so the source's are not
    // carried.
    plain.transformAndAppend(source, CoordinateFrame());
    EXPECT_EQ(plain.size(), 2);
    EXPECT_FALSE(plain.hasPrevPosition());

    // An array without them cannot be appended onto one with them.
    ThrowingFailureHook hook;
    CPUVertexArray withoutPrevious;
    withoutPrevious.vertex.append(makeVertex(Vector3()));
    try {
        all.transformAndAppend(withoutPrevious, CoordinateFrame());
        FAIL() << "previous positions would no longer line up with the vertices";
    } catch (const FailedCheck& failed) {
        EXPECT_EQ(failed.message, "Can't append a CPUVertexArray without prevPosition onto one with prevPosition");
    }
}

TEST(CPUVertexArrayTest, threeArgumentAppendGivesEachVertexItsPositionUnderThePreviousFrame) {
    CPUVertexArray source;
    source.vertex.append(makeVertex(Vector3(1, 2, 3)));
    source.vertex.append(makeVertex(Vector3(-1, 0, 0)));
    source.hasTexCoord1 = true;
    source.texCoord1.append(Vector2unorm16::fromBits(7, 9));
    source.texCoord1.append(Vector2unorm16::fromBits(11, 13));
    // Stale second coordinates behind a false flag are not carried.
    CPUVertexArray unflagged = source;
    unflagged.hasTexCoord1 = false;
    const CoordinateFrame previous(Vector3(0, 0, 100));

    CPUVertexArray all;
    // The current pose uses the first frame. Each previous position is the source's untransformed
    // position under the third frame: (1, 2, 3) + (0, 0, 100) = (1, 2, 103).
    all.transformAndAppend(source, quarterTurn, previous);
    // The identity frames leave the previous positions equal to the source positions, so entry 3
    // is (-1, 0, 0).
    all.transformAndAppend(unflagged, CoordinateFrame(), CoordinateFrame());
    ASSERT_EQ(all.size(), 4);
    ASSERT_EQ(all.prevPosition.size(), 4);
    expectNear(all.vertex[0].position, Vector3(13, 2, -1), "current pose");
    expectNear(all.prevPosition[0], Vector3(1, 2, 103), "previous pose of the untransformed position");
    expectNear(all.prevPosition[1], Vector3(-1, 0, 100), "second vertex");
    expectNear(all.prevPosition[3], Vector3(-1, 0, 0), "second append");
    ASSERT_EQ(all.texCoord1.size(), 2) << "second coordinates come only from a source that has them";
    EXPECT_EQ(all.texCoord1[0], Vector2unorm16::fromBits(7, 9));
    EXPECT_EQ(all.texCoord1[1], Vector2unorm16::fromBits(11, 13));

    ThrowingFailureHook hook;
    CPUVertexArray plain;
    plain.vertex.append(makeVertex(Vector3()));
    // A destination with vertices but no previous positions refuses the three-argument append.
    EXPECT_THROW(plain.transformAndAppend(source, CoordinateFrame(), previous), FailedCheck);
    CPUVertexArray empty;
    EXPECT_THROW(empty.transformAndAppend(all, CoordinateFrame(), previous), FailedCheck)
        << "the source must not have previous positions of its own";
}

} // namespace
} // namespace Tarrow
