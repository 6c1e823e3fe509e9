// Plane: construction, equations, the clamped half-space test and the frame transform.
#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/Plane.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Tarrow;

// The normal is (b - a) x (c - a), here (1,0,0) x (0,1,0) = (0,0,1), and the distance is the
// normal dotted with a point, 0.
TEST(Plane, constructionAndEquation) {
    const Plane throughPoints(Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0));
    EXPECT_EQ(throughPoints.normal(), Vector3(0, 0, 1));
    EXPECT_EQ(throughPoints.distance(), 0.0f);

    // (1,0,0) x (0,0,-1) = (0,1,0), and each point has y = 5.
    const Plane raised(Vector3(2, 5, 0), Vector3(3, 5, 0), Vector3(2, 5, -1));
    EXPECT_TRUE(raised.normal().fuzzyEq(Vector3(0, 1, 0)));
    EXPECT_FLOAT_EQ(raised.distance(), 5.0f);

    // 2z - 4 = 0 normalises to z - 2 = 0, and equation() returns d as the negated distance, -2.
    const Plane fromEquation = Plane::fromEquation(0, 0, 2, -4);
    EXPECT_EQ(fromEquation.normal(), Vector3(0, 0, 1));
    EXPECT_EQ(fromEquation.distance(), 2.0f);
    Vector3 normal;
    float d;
    fromEquation.equation(normal, d);
    EXPECT_EQ(normal, Vector3(0, 0, 1));
    EXPECT_EQ(d, -2.0f);

    // (0,3,4) has length 5, giving (0,0.6,0.8); the distance is its dot product with (1,1,1): 0.6
    // + 0.8 = 1.4.
    const Plane normalAndPoint(Vector3(0, 3, 4), Vector3(1, 1, 1));
    EXPECT_TRUE(normalAndPoint.normal().fuzzyEq(Vector3(0, 0.6f, 0.8f)));
    EXPECT_FLOAT_EQ(normalAndPoint.distance(), 1.4f);

    // Collinear points give NaN rather than an error.
    EXPECT_TRUE(Plane(Vector3(0, 0, 0), Vector3(1, 1, 1), Vector3(2, 2, 2)).normal().isNaN());
    EXPECT_EQ(Plane().normal(), Vector3(0, 1, 0));
}

// The plane y = 5 faces +y, so +infinity is inside while -infinity and NaN are not.
TEST(Plane, halfSpaceTestClampsInfinitePoints) {
    const Plane plane(Vector3(0, 1, 0), Vector3(0, 5, 0));
    const float infinity = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(plane.halfSpaceContainsClamped(Vector3(0, infinity, 0)));
    EXPECT_FALSE(plane.halfSpaceContainsClamped(Vector3(0, -infinity, 0)));
    EXPECT_FALSE(plane.halfSpaceContainsClamped(Vector3(0, std::numeric_limits<float>::quiet_NaN(), 0)));
    EXPECT_TRUE(plane.halfSpaceContainsClamped(Vector3(infinity, 5, -infinity)));  // 0 * infinity would be NaN
    // A point on the plane counts as inside.
    EXPECT_TRUE(plane.halfSpaceContainsClamped(Vector3(0, 5, 0)));
    EXPECT_FALSE(plane.halfSpaceContainsClamped(Vector3(0, 4.99f, 0)));
}

// The moved plane keeps a unit normal turned by the frame's rotation and contains the moved images
// of points on the original plane.
TEST(Plane, frameTransformMovesPointsOfThePlane) {
    const CoordinateFrame frame = CoordinateFrame::fromXYZYPRRadians(1, -2, 3, 0.5f, 0.3f, -0.2f);
    const Plane plane(Vector3(1, 2, 2), Vector3(0.5f, 1, -1));
    const Plane moved = frame.toWorldSpace(plane);
    EXPECT_NEAR(moved.normal().length(), 1.0f, 1e-6f);
    EXPECT_TRUE(moved.normal().fuzzyEq(frame.rotation * plane.normal()));
    // (2,-1,0) is orthogonal to the normal (1,2,2), so both points lie on the plane, as the
    // assertion checks before the moved plane is tested.
    for (const Vector3& onPlane : {Vector3(0.5f, 1, -1), Vector3(0.5f, 1, -1) + Vector3(2, -1, 0)}) {
        ASSERT_NEAR(plane.normal().dot(onPlane), plane.distance(), 1e-5f);
        EXPECT_NEAR(moved.normal().dot(frame.pointToWorldSpace(onPlane)), moved.distance(), 1e-4f);
    }
    // An infinite distance goes through the equation form.
    const Plane far = Plane::fromEquation(0, 1, 0, std::numeric_limits<float>::infinity());
    // A quarter turn about z takes +y to (-1,0,0), and the distance comes out as -infinity, not
    // NaN.
    const Plane turned = CoordinateFrame(Matrix3::fromAxisAngle(Vector3::unitZ(), 1.5707964f)).toWorldSpace(far);
    EXPECT_TRUE(turned.normal().fuzzyEq(Vector3(-1, 0, 0)));
    EXPECT_EQ(turned.distance(), -std::numeric_limits<float>::infinity());
    // About x, +y goes to +z.
    const Plane tipped = CoordinateFrame(Matrix3::fromAxisAngle(Vector3::unitX(), 1.5707964f)).toWorldSpace(far);
    EXPECT_TRUE(tipped.normal().fuzzyEq(Vector3(0, 0, 1)));
    EXPECT_EQ(tipped.distance(), -std::numeric_limits<float>::infinity());
}
