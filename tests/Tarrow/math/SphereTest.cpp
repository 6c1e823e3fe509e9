// Sphere, Triangle, the line segments and the convex polygons.
#include <Tarrow/math/AABox.h>
#include <Tarrow/math/ConvexPolygon.h>
#include <Tarrow/math/ConvexPolygon2D.h>
#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/LineSegment.h>
#include <Tarrow/math/LineSegment2D.h>
#include <Tarrow/math/Plane.h>
#include <Tarrow/math/Projection.h>
#include <Tarrow/math/Sphere.h>
#include <Tarrow/math/Triangle.h>

#include "ThrowingFailureHook.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Tarrow;

// Tests Sphere containment, intersection, bounds, text form and frame transform. It then tests
// Sphere::merge in many placements and both orders, and frustum culling with plane masks and
// counts. Next come the derived values of Triangle, LineSegment and LineSegment2D endpoints and
// closest points, ConvexPolygon2D containment under both windings, and ConvexPolygon vertex
// access. Many values sit exactly on, or just past, an edge so that inclusive comparisons are
// pinned. ThrowingFailureHook turns a failed check into an exception so that the limit on plane
// count can be tested.
TEST(Sphere, containmentIntersectionAndBounds) {
    const Sphere unit(Vector3(0, 0, 0), 1.0f);
    // A point on the surface counts as contained.
    EXPECT_TRUE(unit.contains(Vector3(0, 1, 0)));
    EXPECT_FALSE(unit.contains(Vector3(0, 1.0001f, 0)));
    // Spheres that just touch (centres 2 apart, radii summing to 2) intersect.
    EXPECT_TRUE(unit.intersects(Sphere(Vector3(2, 0, 0), 1.0f)));
    EXPECT_FALSE(unit.intersects(Sphere(Vector3(2.01f, 0, 0), 1.0f)));
    AABox bounds;
    Sphere(Vector3(1, 2, 3), 2.0f).bounds(bounds);
    // The box is the centre plus and minus the radius on each axis.
    EXPECT_EQ(bounds, AABox(Vector3(-1, 0, 1), Vector3(3, 4, 5)));
    EXPECT_EQ(Sphere().toString(), "Sphere(<0, 0, 0>, 0)");
    EXPECT_EQ(Sphere(Vector3(1.5f, -2, 0), 0.25f).toString(), "Sphere(<1.5, -2, 0>, 0.25)");
    // Yaw of 90 degrees turns local (1, 0, 0) to (0, 0, -1). The translation (1, 2, 3) then moves
    // it to (1, 2, 2), and the radius is unchanged.
    const CoordinateFrame frame = CoordinateFrame::fromXYZYPRDegrees(1, 2, 3, 90);
    const Sphere moved = frame.toWorldSpace(Sphere(Vector3(1, 0, 0), 2.0f));
    EXPECT_TRUE(moved.center.fuzzyEq(Vector3(1, 2, 2)));
    EXPECT_EQ(moved.radius, 2.0f);
}

TEST(Sphere, mergeEnclosesBoth) {
    Sphere small(Vector3(0.5f, 0, 0), 0.5f);
    // The small sphere lies inside the larger one, so the merge takes the larger one as it is.
    small.merge(Sphere(Vector3(0, 0, 0), 3.0f));
    EXPECT_EQ(small.center, Vector3(0, 0, 0));
    EXPECT_EQ(small.radius, 3.0f);

    Sphere large(Vector3(0, 0, 0), 3.0f);
    large.merge(Sphere(Vector3(1, 0, 0), 1.0f));
    EXPECT_EQ(large.center, Vector3(0, 0, 0));
    EXPECT_EQ(large.radius, 3.0f);

    Sphere left(Vector3(0, 0, 0), 1.0f);
    // The union spans x -1..5, giving centre 2 and radius 3.
    left.merge(Sphere(Vector3(4, 0, 0), 1.0f));
    EXPECT_TRUE(left.center.fuzzyEq(Vector3(2, 0, 0)));
    EXPECT_FLOAT_EQ(left.radius, 3.0f);

    // Overlapping but neither inside the other, away from the origin.
    Sphere near(Vector3(5, 1, 0), 1.0f);
    // The union spans x 4..9, giving centre 6.5 and radius 2.5, whichever sphere comes first.
    near.merge(Sphere(Vector3(7, 1, 0), 2.0f));
    EXPECT_TRUE(near.center.fuzzyEq(Vector3(6.5f, 1, 0)));
    EXPECT_FLOAT_EQ(near.radius, 2.5f);
    Sphere big(Vector3(7, 1, 0), 2.0f);
    big.merge(Sphere(Vector3(5, 1, 0), 1.0f));
    EXPECT_TRUE(big.center.fuzzyEq(Vector3(6.5f, 1, 0)));
    EXPECT_FLOAT_EQ(big.radius, 2.5f);

    // Just outside and just inside the larger one, merged in both orders: the containment test
    // compares the distance with the difference of the radii, squared.
    const struct {
        Sphere smaller, larger;
        Vector3 center;
        float radius;
    } edgeCases[] = {
        {Sphere(Vector3(4.5f, 1, 0), 1.0f), Sphere(Vector3(7, 1, 0), 3.0f), Vector3(6.75f, 1, 0), 3.25f},
        {Sphere(Vector3(6.1f, 1, 0), 2.5f), Sphere(Vector3(7, 1, 0), 3.0f), Vector3(6.8f, 1, 0), 3.2f},
        {Sphere(Vector3(7, 1, 1.9f), 1.0f), Sphere(Vector3(7, 1, 0), 3.0f), Vector3(7, 1, 0), 3.0f},
    };
    for (const auto& c : edgeCases) {
        for (const bool smallerFirst : {true, false}) {
            Sphere merged = smallerFirst ? c.smaller : c.larger;
            merged.merge(smallerFirst ? c.larger : c.smaller);
            EXPECT_TRUE(merged.center.fuzzyEq(c.center)) << merged.toString() << (smallerFirst ? " smaller first" : "");
            EXPECT_NEAR(merged.radius, c.radius, 1e-5f) << merged.toString() << (smallerFirst ? " smaller first" : "");
        }
    }

    Sphere a(Vector3(0, 1, 0), 2.0f);
    const Sphere b(Vector3(3, -2, 1), 0.5f);
    a.merge(b);
    // The general case only checks that the result encloses both inputs, within 1e-5.
    EXPECT_LE((b.center - a.center).length() + b.radius, a.radius + 1e-5f);
    EXPECT_LE((Vector3(0, 1, 0) - a.center).length() + 2.0f, a.radius + 1e-5f);
}

TEST(Sphere, culledByFrustumPlanes) {
    Array<Plane> planes;
    // The default projection's frustum for a 1280 × 720 viewport is expected to give six planes.
    Projection().frustumPlanes(Rect2D::xywh(0, 0, 1280, 720), planes);
    ASSERT_EQ(planes.size(), 6);

    int cullingPlane = 99;
    // A sphere at z = +1 lies behind the camera and is culled by plane 0.
    EXPECT_TRUE(Sphere(Vector3(0, 0, 1), 0.1f).culledBy(planes, cullingPlane));  // behind the camera
    EXPECT_EQ(cullingPlane, 0);
    // cullingPlane becomes -1 when nothing culls.
    EXPECT_FALSE(Sphere(Vector3(0, 0, -0.15f), 0.1f).culledBy(planes, cullingPlane));  // straddles the near face
    EXPECT_EQ(cullingPlane, -1);
    EXPECT_FALSE(Sphere(Vector3(0, 0, -10), 1.0f).culledBy(planes, cullingPlane));
    EXPECT_TRUE(Sphere(Vector3(100, 0, -10), 1.0f).culledBy(planes, cullingPlane));  // far to the right
    EXPECT_EQ(cullingPlane, 1);
    // z = -200 is past the far plane, index 5.
    EXPECT_TRUE(Sphere(Vector3(0, 0, -200), 1.0f).culledBy(planes, cullingPlane));
    EXPECT_EQ(cullingPlane, 5);

    cullingPlane = 42;
    const float infinity = std::numeric_limits<float>::infinity();
    // An infinite or NaN radius is never culled, and cullingPlane keeps its value of 42.
    EXPECT_FALSE(Sphere(Vector3(0, 0, 1), infinity).culledBy(planes, cullingPlane));
    EXPECT_FALSE(Sphere(Vector3(0, 0, 1), std::numeric_limits<float>::quiet_NaN()).culledBy(planes, cullingPlane));
    EXPECT_EQ(cullingPlane, 42);

    // The mask enables planes by bit: without bit 0 the near plane does not cull.
    EXPECT_FALSE(Sphere(Vector3(0, 0, 1), 0.1f).culledBy(planes, cullingPlane, 0u));
    EXPECT_EQ(cullingPlane, -1);
    // Behind the camera is also outside the side faces.
    EXPECT_TRUE(Sphere(Vector3(0, 0, 1), 0.1f).culledBy(planes, cullingPlane, ~1u));
    EXPECT_NE(cullingPlane, 0);
    // The pointer-and-count form with only bit 1 set tests the right plane alone.
    EXPECT_TRUE(Sphere(Vector3(100, 0, -10), 1.0f).culledBy(planes.data(), 6, cullingPlane, 0b10u));
    EXPECT_EQ(cullingPlane, 1);
    // Only the planes counted are tried.
    EXPECT_FALSE(Sphere(Vector3(100, 0, -10), 1.0f).culledBy(planes.data(), 1, cullingPlane));
    EXPECT_EQ(cullingPlane, -1);

    TarrowTest::ThrowingFailureHook hook;
    Plane many[31];
    // The check fails at 31 planes and passes at 30.
    EXPECT_THROW(Sphere().culledBy(many, 31, cullingPlane), TarrowTest::FailedCheck);
    EXPECT_NO_THROW(Sphere().culledBy(many, 30, cullingPlane));
}

TEST(Triangle, derivedFields) {
    const Triangle triangle(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0));
    EXPECT_EQ(triangle.normal(), Vector3(0, 0, 1));
    EXPECT_EQ(triangle.plane().distance(), 0.0f);
    // The normal points along z, so axis 2 is the primary one.
    EXPECT_EQ(triangle.primaryAxis(), 2);
    // Edge i runs from vertex i to vertex i + 1, wrapping around: ab has length 1, bc length
    // sqrt(2), ca length 1.
    EXPECT_EQ(triangle.edgeLength(0), 1.0f);
    EXPECT_FLOAT_EQ(triangle.edgeLength(1), std::sqrt(2.0f));
    EXPECT_EQ(triangle.edgeLength(2), 1.0f);
    EXPECT_FLOAT_EQ(triangle.area(), 0.5f);
    EXPECT_EQ(triangle.edgeDirection(0), Vector3(1, 0, 0));
    // Edge 2 runs from c back to a, pointing -y.
    EXPECT_EQ(triangle.edgeDirection(2), Vector3(0, -1, 0));
    EXPECT_EQ(triangle.firstSide(), Vector3(1, 0, 0));
    EXPECT_EQ(triangle.secondSide(), Vector3(0, 1, 0));

    const Triangle tilted(Vector3(1, 1, 1), Vector3(3, 1, 1), Vector3(1, 1, 5));
    // The sides (2, 0, 0) and (0, 0, 4) give half of 2 × 4 = 4. Their cross product is (0, -8, 0),
    // so the normal is -y and the primary axis is 1.
    EXPECT_FLOAT_EQ(tilted.area(), 4.0f);
    EXPECT_EQ(tilted.primaryAxis(), 1);
    EXPECT_EQ(tilted.firstSide(), Vector3(2, 0, 0));
    EXPECT_EQ(tilted.secondSide(), Vector3(0, 0, 4));
    EXPECT_TRUE(tilted.normal().fuzzyEq(Vector3(0, -1, 0)));

    // A default triangle has all vertices equal: zero area, zero edge directions and a NaN normal.
    const Triangle degenerate;
    EXPECT_EQ(degenerate.edgeDirection(1), Vector3::zero());
    EXPECT_EQ(degenerate.area(), 0.0f);
    EXPECT_TRUE(degenerate.normal().isNaN());
    const Triangle coincident(Vector3(1, 1, 1), Vector3(1, 1, 1), Vector3(2, 1, 1));
    // Coincident first vertices give a zero edge 0, while edge 1 still has a direction.
    EXPECT_EQ(coincident.edgeDirection(0), Vector3::zero());
    EXPECT_EQ(coincident.edgeDirection(1), Vector3(1, 0, 0));
}

TEST(LineSegment, endPointsAndClosestPoints) {
    const LineSegment segment = LineSegment::fromTwoPoints(Vector3(1, 2, 3), Vector3(4, 6, 3));
    EXPECT_EQ(segment.endPoint(0), Vector3(1, 2, 3));
    EXPECT_EQ(segment.endPoint(1), Vector3(4, 6, 3));
    EXPECT_EQ(segment.endPoint(2), Vector3(1, 2, 3));
    // The segment runs (3, 4, 0), so its length is 5.
    EXPECT_EQ(segment.length(), 5.0f);

    const LineSegment2D flat = LineSegment2D::fromTwoPoints(Vector2(0, 0), Vector2(2, 0));
    struct Case {
        Vector2 point;
        Vector2 closest;
    };
    // The closest point is clamped to the ends: (5, 5) maps to (2, 0) and (-1, 3) maps to (0, 0).
    // Points over the middle drop straight onto the segment.
    for (const Case& c : {Case{Vector2(5, 5), Vector2(2, 0)}, Case{Vector2(-1, 3), Vector2(0, 0)},
                          Case{Vector2(1, 3), Vector2(1, 0)}, Case{Vector2(2, -1), Vector2(2, 0)}}) {
        EXPECT_EQ(flat.closestPoint(c.point), c.closest) << c.point.x << "," << c.point.y;
    }
    EXPECT_EQ(flat.distance(Vector2(1, 3)), 3.0f);
    // Away from the origin, with points beyond each end and on both sides of the middle.
    const LineSegment2D placed = LineSegment2D::fromTwoPoints(Vector2(3, 1), Vector2(7, 1));
    for (const Case& c : {Case{Vector2(5, 4), Vector2(5, 1)}, Case{Vector2(1, 2), Vector2(3, 1)},
                          Case{Vector2(9, -1), Vector2(7, 1)}, Case{Vector2(6, 4), Vector2(6, 1)},
                          Case{Vector2(3.5f, -2), Vector2(3.5f, 1)}}) {
        EXPECT_EQ(placed.closestPoint(c.point), c.closest) << c.point.x << "," << c.point.y;
    }
    EXPECT_EQ(placed.distance(Vector2(6, 4)), 3.0f);
    EXPECT_EQ(flat.endPoint(0), Vector2(0, 0));
    EXPECT_EQ(flat.endPoint(5), Vector2(2, 0));
    // A segment 1e-7 long gives its first point as the closest point to anything.
    const LineSegment2D point = LineSegment2D::fromTwoPoints(Vector2(1, 1), Vector2(1, 1 + 1e-7f));
    EXPECT_EQ(point.closestPoint(Vector2(9, 9)), Vector2(1, 1));
}

TEST(ConvexPolygon2D, containsFollowsTheWinding) {
    Array<Vector2> square;
    square.append(Vector2(0, 0));
    square.append(Vector2(0, 1));
    square.append(Vector2(1, 1));
    square.append(Vector2(1, 0));
    const ConvexPolygon2D polygon(square);
    EXPECT_TRUE(polygon.contains(Vector2(0.5f, 0.5f)));
    // The default call accepts this vertex order, and true expects the opposite order, so the same
    // inside point fails it.
    EXPECT_FALSE(polygon.contains(Vector2(0.5f, 0.5f), true));
    EXPECT_TRUE(polygon.contains(Vector2(0, 0.5f)));  // on an edge
    EXPECT_FALSE(polygon.contains(Vector2(1.5f, 0.5f)));
    // A NaN coordinate counts as outside.
    EXPECT_FALSE(polygon.contains(Vector2(std::numeric_limits<float>::quiet_NaN(), 0.5f)));

    const ConvexPolygon2D reversed(square, true);
    // Built with true, the vertices are stored in reverse, so the last input vertex comes first.
    EXPECT_EQ(reversed.vertices()[0], Vector2(1, 0));
    EXPECT_TRUE(reversed.contains(Vector2(0.5f, 0.5f), true));
    EXPECT_FALSE(reversed.contains(Vector2(0.5f, 0.5f)));

    // A polygon with no vertices is expected to contain any point.
    EXPECT_TRUE(ConvexPolygon2D().contains(Vector2(1e9f, -3)));

    // Away from the origin and with no symmetry: a point just beyond any one edge is outside,
    // the closing edge from the last vertex back to the first included; one on an edge is inside.
    Array<Vector2> quad;
    for (const Vector2& v : {Vector2(2, 1), Vector2(2, 4), Vector2(6, 3), Vector2(5, 1)}) {
        quad.append(v);
    }
    const ConvexPolygon2D shape(quad);
    const struct {
        Vector2 point;
        bool inside;
    } cases[] = {
        {Vector2(3.5f, 2.5f), true},  {Vector2(1.9f, 2.5f), false}, {Vector2(2, 2.5f), true},
        {Vector2(4, 3.7f), false},    {Vector2(4, 3.5f), true},     {Vector2(5.8f, 2), false},
        {Vector2(5.5f, 2), true},     {Vector2(3.5f, 0.9f), false}, {Vector2(3.5f, 1), true},
        {Vector2(5, 1), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shape.contains(c.point), c.inside) << c.point.x << ", " << c.point.y;
        // Reversed storage with the flipped winding test gives the same answers.
        EXPECT_EQ(ConvexPolygon2D(quad, true).contains(c.point, true), c.inside) << c.point.x << ", " << c.point.y;
    }

    Array<Vector3> corners;
    corners.append(Vector3(0, 0, 0));
    corners.append(Vector3(1, 0, 0));
    corners.append(Vector3(0, 1, 0));
    const ConvexPolygon polygon3(corners);
    // The 3D polygon keeps its three corners in the order given.
    EXPECT_EQ(polygon3.numVertices(), 3);
    EXPECT_EQ(polygon3.vertex(2), Vector3(0, 1, 0));
}
