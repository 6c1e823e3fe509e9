#include <GLTarrow/tools/TPMHandle.h>

#include <limits>

#include <gtest/gtest.h>

namespace Tarrow {
namespace {

/**
 A handle of two polylines whose screen projection is set by hand: a horizontal 100-pixel segment at
 depth 0.5 (3-D length 2), and a bent polyline further back at depth 0.8.
*/
TPMHandle twoPolylineHandle() {
    TPMHandle handle;
    Array<Vector3> straight;
    straight.append(Vector3(0, 0, 0));
    straight.append(Vector3(2, 0, 0));
    handle.setPolyline(straight);
    Array<LineSegment>& bent = handle.m_polylines.next();
    bent.append(LineSegment::fromTwoPoints(Vector3(0, 1, 0), Vector3(0, 2, 0)));
    bent.append(LineSegment::fromTwoPoints(Vector3(0, 2, 0), Vector3(1, 2, 0)));

    handle.m_screenSegments.resize(2);
    handle.m_screenSegments[0].append(LineSegment2D::fromTwoPoints(Vector2(100, 100), Vector2(200, 100)));
    handle.m_screenSegments[1].append(LineSegment2D::fromTwoPoints(Vector2(100, 100), Vector2(100, 200)));
    handle.m_screenSegments[1].append(LineSegment2D::fromTwoPoints(Vector2(100, 200), Vector2(150, 200)));
    handle.m_screenDepth.resize(2);
    handle.m_screenDepth[0].append(0.4f);
    handle.m_screenDepth[0].append(0.6f);
    handle.m_screenDepth[1].append(0.8f);
    handle.m_screenDepth[1].append(0.8f);
    handle.m_screenDepth[1].append(0.8f);
    handle.m_screenW.resize(2);
    handle.m_screenW[0].append(0.25f);
    handle.m_screenW[0].append(0.3f);
    handle.m_screenW[1].append(0.1f);
    handle.m_screenW[1].append(0.1f);
    handle.m_screenW[1].append(0.12f);
    return handle;
}

TEST(TPMHandleTest, polylineVerticesAreSegmentStartsThenTheLastEnd) {
    TPMHandle handle;
    Array<Vector3> points;
    points.append(Vector3(0, 0, 0));
    points.append(Vector3(1, 0, 0));
    points.append(Vector3(1, 1, 0));
    handle.setPolyline(points);
    ASSERT_EQ(handle.m_polylines.size(), 1);
    ASSERT_EQ(handle.vertexCount(0), 3);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(handle.vertex(0, k), points[k]);
    }
}

TEST(TPMHandleTest, aPointWithinTheRadiusHitsAndTheBoundaryCounts) {
    const TPMHandle handle = twoPolylineHandle();
    struct Case {
        Vector2 point;
        float radius;
        bool hit;
        float depth;  // of the hit
    };
    const Case cases[] = {
        {{150, 115}, 15.0f, true, 0.5f},     // exactly the radius above the straight one
        {{150, 115.01f}, 15.0f, false, 0},
        {{210, 100}, 10.0f, true, 0.5f},     // past the end, measured to the end point
        {{211, 100}, 10.0f, false, 0},
        {{140, 205}, 10.0f, true, 0.8f},     // only the bent one, on its second segment
        {{100, 100}, 5.0f, true, 0.5f},      // both: the nearer one sets the depth
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x << ", " << c.point.y);
        float nearest = std::numeric_limits<float>::infinity();
        Vector2 tangent(-1, -1);
        float w = -1;
        EXPECT_EQ(handle.contains(c.point, nearest, tangent, w, c.radius), c.hit);
        if (c.hit) {
            EXPECT_FLOAT_EQ(nearest, c.depth);
        } else {
            EXPECT_EQ(w, -1.0f);  // a miss changes nothing
        }
    }
}

TEST(TPMHandleTest, aHitGivesTheSegmentsScreenTangentAndFirstW) {
    const TPMHandle handle = twoPolylineHandle();
    float nearest = std::numeric_limits<float>::infinity();
    Vector2 tangent;
    float w = 0;
    ASSERT_TRUE(handle.contains(Vector2(150, 95), nearest, tangent, w, 10.0f));
    EXPECT_EQ(tangent, Vector2(50, 0));  // 100 pixels over 2 units
    EXPECT_EQ(w, 0.25f);

    ASSERT_TRUE(handle.contains(Vector2(145, 201), nearest = 1.0f, tangent, w, 10.0f));
    EXPECT_EQ(tangent, Vector2(50, 0));  // 50 pixels over 1 unit
    EXPECT_EQ(w, 0.1f);
    EXPECT_FLOAT_EQ(nearest, 0.8f);

    // Something nearer was already hit: the polyline does not win, nor at an equal depth.
    float nearer = 0.8f;
    EXPECT_FALSE(handle.contains(Vector2(145, 201), nearer, tangent, w, 10.0f));
    EXPECT_EQ(nearer, 0.8f);
}

TEST(TPMHandleTest, aHandleNeverProjectedCannotBeHit) {
    TPMHandle handle;
    Array<Vector3> points;
    points.append(Vector3(0, 0, 0));
    points.append(Vector3(1, 0, 0));
    handle.setPolyline(points);
    float nearest = std::numeric_limits<float>::infinity();
    Vector2 tangent;
    float w = 0;
    EXPECT_FALSE(handle.contains(Vector2(0, 0), nearest, tangent, w, 1e9f));
}

} // namespace
} // namespace Tarrow
