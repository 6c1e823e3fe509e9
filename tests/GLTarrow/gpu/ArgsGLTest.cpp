// Args' draw modes: GPU streams and index counts, CPU data, rectangles, compute settings, and the
// checks that refuse to mix them.
#include <GLTarrow/gpu/Args.h>

#include <Tarrow/math/Vector3.h>

#include "ThrowingFailureHook.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Tarrow {
namespace {

using TarrowTest::FailedCheck;
using TarrowTest::ThrowingFailureHook;

AttributeArray positions(const std::shared_ptr<VertexBuffer>& buffer, int count) {
    Array<Vector3> values;
    values.resize(size_t(count));
    return AttributeArray(values, buffer);
}

IndexStream indices(const std::shared_ptr<VertexBuffer>& buffer, int count) {
    Array<int> values;
    values.resize(size_t(count));
    return IndexStream(values, buffer);
}

TEST(ArgsGLTest, numIndicesFollowsTheDrawMode) {
    auto buffer = VertexBuffer::create(4096);
    Args empty;
    EXPECT_EQ(empty.numIndices(), -1);
    EXPECT_FALSE(empty.hasStreamArgs());
    EXPECT_FALSE(empty.hasGPUIndexStream());
    EXPECT_FALSE(empty.hasRect());
    EXPECT_EQ(empty.numInstances(), 1);
    EXPECT_EQ(empty.patchVertices(), 3);
    EXPECT_EQ(empty.rectDepth(), -1.0f);

    Args explicitCount;
    explicitCount.setNumIndices(6);
    EXPECT_EQ(explicitCount.numIndices(), 6);

    Args streams;
    streams.setAttributeArray("position", positions(buffer, 10));
    streams.setAttributeArray("normal", positions(buffer, 8));
    streams.setNumIndices(100);
    EXPECT_TRUE(streams.hasStreamArgs());
    EXPECT_EQ(streams.numIndices(), 8) << "the shortest stream, not the explicit count";
    streams.setIndexStream(indices(buffer, 30));
    EXPECT_TRUE(streams.hasGPUIndexStream());
    EXPECT_EQ(streams.numIndices(), 30);
    EXPECT_EQ(streams.streamArgs().size(), 2u);
    EXPECT_EQ(streams.indexStream().area(), buffer) << "the record shares the buffer";

    const float vertices[12] = {};
    const uint32_t cpuIndices[5] = {};
    Args cpu;
    cpu.setCPUAttribute("gl_Vertex", vertices, 3, 4);
    cpu.setCPUAttribute("gl_TexCoord", vertices, 2, 3);
    EXPECT_TRUE(cpu.usesCPUAttributeArrays());
    EXPECT_EQ(cpu.numIndices(), 3);
    cpu.setCPUIndexArray(cpuIndices, 5);
    EXPECT_EQ(cpu.numIndices(), 5);

    Args indexArrayOnly;
    indexArrayOnly.setCPUIndexArray(cpuIndices, 0);
    EXPECT_TRUE(indexArrayOnly.usesCPUAttributeArrays());
    EXPECT_EQ(indexArrayOnly.numIndices(), 0);
}

TEST(ArgsGLTest, modesWithoutIndicesRefuseToCountThem) {
    ThrowingFailureHook hook;
    const float nan = std::nanf("");
    Args rect;
    rect.setRect(Rect2D::xyxy(0, 0, nan, nan));
    EXPECT_TRUE(rect.hasRect()) << "one corner with two numbers is enough";
    Args grid;
    grid.setComputeGridDim(Vector3int32(4, 4, 1));
    EXPECT_TRUE(grid.hasComputeGrid());
    Args flatGrid;
    flatGrid.setComputeGridDim(Vector3int32(4, 0, 1));
    EXPECT_FALSE(flatGrid.hasComputeGrid());
    Args indirect;
    indirect.setIndirectBuffer(VertexBuffer::create(64), 16);
    EXPECT_TRUE(indirect.hasIndirectBuffer());
    EXPECT_EQ(indirect.indirectOffset(), 16);

    for (const Args* args : {&rect, &grid, &indirect}) {
        try {
            args->numIndices();
            FAIL() << "counted indices of a mode that has none";
        } catch (const FailedCheck& failed) {
            EXPECT_EQ(failed.message, "Args::numIndices called when in a mode that doesn't use indices.");
        }
    }
    EXPECT_FALSE(Args().hasRect());
    Args halfNaN;
    halfNaN.setRect(Rect2D::xyxy(0, nan, nan, 1));
    EXPECT_FALSE(halfNaN.hasRect()) << "each corner has a NaN";
}

TEST(ArgsGLTest, modesDoNotMix) {
    ThrowingFailureHook hook;
    auto buffer = VertexBuffer::create(1024);
    const float vertices[3] = {};

    {
        Args args;
        args.setRect(Rect2D::xywh(0, 0, 4, 4));
        try {
            args.setAttributeArray("position", positions(buffer, 3));
            FAIL() << "a stream was accepted after a rectangle";
        } catch (const FailedCheck& failed) {
            EXPECT_EQ(failed.expression, "!usesCPUAttributeArrays() && !hasComputeGrid() && !hasRect()");
            EXPECT_EQ(failed.message, "Some CPU attribute pointer(s) already set when attempting to set GPU attribute "
                                      "stream position. Cannot mix standard and immediate modes.");
        }
        EXPECT_THROW(args.setIndexStream(indices(buffer, 3)), FailedCheck);
        EXPECT_THROW(args.setCPUAttribute("gl_Vertex", vertices, 3, 1), FailedCheck);
    }
    {
        Args args;
        args.setAttributeArray("position", positions(buffer, 3));
        try {
            args.setRect(Rect2D::xywh(0, 0, 4, 4));
            FAIL() << "a rectangle was accepted after a stream";
        } catch (const FailedCheck& failed) {
            EXPECT_EQ(failed.message, "Some CPU or GPU attributes already set when trying to setRect. Cannot mix rect "
                                      "mode with any other use of Args.");
        }
        EXPECT_THROW(args.setCPUAttribute("gl_Vertex", vertices, 3, 1), FailedCheck);
    }
    {
        Args args;
        args.setCPUAttribute("gl_Vertex", vertices, 3, 1);
        EXPECT_THROW(args.setAttributeArray("position", positions(buffer, 3)), FailedCheck);
        EXPECT_THROW(args.setRect(Rect2D::xywh(0, 0, 4, 4)), FailedCheck);
    }
    {
        Args args;
        args.setIndirectBuffer(buffer);
        EXPECT_THROW(args.setRect(Rect2D::xywh(0, 0, 4, 4)), FailedCheck);
        args.setComputeGridDim(Vector3int32(1, 1, 1));
        EXPECT_THROW(args.setIndexStream(indices(buffer, 3)), FailedCheck);
    }
    {
        // An index stream made before a reset is no longer valid and no longer blocks a rectangle.
        Args args;
        args.setIndexStream(indices(buffer, 3));
        VertexBuffer::cleanupAll();
        EXPECT_FALSE(args.hasGPUIndexStream());
        args.setRect(Rect2D::xywh(0, 0, 4, 4));
        EXPECT_TRUE(args.hasRect());
    }
}

} // namespace
} // namespace Tarrow
