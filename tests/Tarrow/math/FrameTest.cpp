// CoordinateFrame, PhysicsFrame and UprightFrame: composition, inversion, Euler forms, interpolation,
// look-at and the conversions between the three.
#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/Matrix4.h>
#include <Tarrow/math/PhysicsFrame.h>
#include <Tarrow/math/UprightFrame.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace Tarrow;

// a * b applies b first and then a, and a * a.inverse() is the identity. isIdentity is exact, so a
// translation of 1e-30 or a 0.001-radian rotation already fails it. The default frame looks along
// -z.
TEST(CoordinateFrame, compositionAndInverse) {
    const CoordinateFrame a = CoordinateFrame::fromXYZYPRRadians(1, 2, 3, 0.4f, -0.2f, 0.9f);
    const CoordinateFrame b = CoordinateFrame::fromXYZYPRRadians(-2, 0.5f, 4, -1.0f, 0.3f, 0.0f);
    const Vector3 p(0.3f, -0.6f, 2.0f);
    EXPECT_TRUE((a * b).pointToWorldSpace(p).fuzzyEq(a.pointToWorldSpace(b.pointToWorldSpace(p))));
    EXPECT_TRUE((a * a.inverse()).fuzzyEq(CoordinateFrame()));
    EXPECT_TRUE(a.pointToObjectSpace(a.pointToWorldSpace(p)).fuzzyEq(p));
    EXPECT_TRUE(a.vectorToObjectSpace(a.vectorToWorldSpace(p)).fuzzyEq(p));
    EXPECT_TRUE(a.toObjectSpace(a.toWorldSpace(b)).fuzzyEq(b));

    EXPECT_TRUE(CoordinateFrame().isIdentity());
    EXPECT_FALSE(CoordinateFrame(Vector3(0, 0, 1e-30f)).isIdentity());
    EXPECT_FALSE(CoordinateFrame(Matrix3::fromAxisAngle(Vector3::unitX(), 1e-3f)).isIdentity());
    EXPECT_EQ(CoordinateFrame().lookVector(), Vector3(0, 0, -1));
}

// Degrees become radians for the YXZ Euler matrix: 30° = 0.5235988, -45° = -0.7853982 and 60° =
// 1.0471976. toXYZYPRDegrees recovers each angle to within 1e-4.
TEST(CoordinateFrame, degreesRoundTrip) {
    const CoordinateFrame frame = CoordinateFrame::fromXYZYPRDegrees(1, 2, 3, 30, -45, 60);
    EXPECT_TRUE(frame.rotation.fuzzyEq(Matrix3::fromEulerAnglesYXZ(0.5235988f, -0.7853982f, 1.0471976f)));
    float x, y, z, yaw, pitch, roll;
    frame.toXYZYPRDegrees(x, y, z, yaw, pitch, roll);
    EXPECT_EQ(Vector3(x, y, z), Vector3(1, 2, 3));
    EXPECT_NEAR(yaw, 30.0f, 1e-4f);
    EXPECT_NEAR(pitch, -45.0f, 1e-4f);
    EXPECT_NEAR(roll, 60.0f, 1e-4f);
}

TEST(CoordinateFrame, lerpSlerpsRotationAndBlendsTranslation) {
    const CoordinateFrame start;
    const CoordinateFrame end = CoordinateFrame::fromXYZYPRDegrees(2, 4, -6, 90);
    const CoordinateFrame middle = start.lerp(end, 0.5f);
    EXPECT_TRUE(middle.rotation.fuzzyEq(CoordinateFrame::fromXYZYPRDegrees(0, 0, 0, 45).rotation));
    EXPECT_TRUE(middle.translation.fuzzyEq(Vector3(1, 2, -3)));
    const CoordinateFrame quarter = start.lerp(end, 0.25f);
    EXPECT_TRUE(quarter.rotation.fuzzyEq(CoordinateFrame::fromXYZYPRDegrees(0, 0, 0, 22.5f).rotation));
    EXPECT_TRUE(quarter.translation.fuzzyEq(Vector3(0.5f, 1, -1.5f)));
    // The end points are returned unchanged, bit for bit.
    EXPECT_EQ(start.lerp(end, 1.0f), end);
    EXPECT_EQ(end.lerp(start, 0.0f), end);
}

TEST(CoordinateFrame, lookAtBuildsAnOrthonormalCameraFrame) {
    // From (1,2,3) toward (4,2,-1) the view direction is (3,0,-4)/5, which is level, so up stays
    // +y.
    CoordinateFrame frame(Vector3(1, 2, 3));
    frame.lookAt(Vector3(4, 2, -1));
    EXPECT_TRUE(frame.rotation.isOrthonormal());
    EXPECT_TRUE(frame.rotation.isRightHanded());
    EXPECT_TRUE(frame.lookVector().fuzzyEq(Vector3(3, 0, -4).direction()));
    EXPECT_TRUE(frame.upVector().fuzzyEq(Vector3::unitY()));
    EXPECT_EQ(frame.translation, Vector3(1, 2, 3));

    // Up parallel to the view direction: the x axis becomes up.
    CoordinateFrame down(Vector3(0, 5, 0));
    down.lookAt(Vector3(0, 0, 0), Vector3(0, 3, 0));
    EXPECT_TRUE(down.rotation.isOrthonormal());
    // Column 2 is the backward axis, since the frame looks along -z. Looking down, it therefore
    // points up, away from the target.
    EXPECT_TRUE(down.rotation.column(2).fuzzyEq(Vector3::unitY()));  // points away from the target
    EXPECT_TRUE(down.upVector().fuzzyEq(Vector3::unitX()));

    // Nearly parallel counts as parallel; a little further off, the given up is kept.
    CoordinateFrame nearly(Vector3(0, 5, 0));
    // The up (0,1,0.05) is close enough to the view axis to count as parallel. With (0,1,0.2), the
    // part perpendicular to the view, +z, becomes up.
    nearly.lookAt(Vector3(0, 0, 0), Vector3(0, 1, 0.05f));
    EXPECT_TRUE(nearly.upVector().fuzzyEq(Vector3::unitX()));
    CoordinateFrame tilted(Vector3(0, 5, 0));
    tilted.lookAt(Vector3(0, 0, 0), Vector3(0, 1, 0.2f));
    EXPECT_TRUE(tilted.upVector().fuzzyEq(Vector3::unitZ()));

    // Looking along x with up along x falls through to y.
    CoordinateFrame along;
    along.lookAt(Vector3(5, 0, 0), Vector3::unitX());
    EXPECT_TRUE(along.upVector().fuzzyEq(Vector3::unitY()));
    EXPECT_TRUE(along.lookVector().fuzzyEq(Vector3::unitX()));
}

// q and -q describe the same rotation, so the two frames compare equal. Negating a single
// component gives a different rotation, and so does changing the translation.
TEST(PhysicsFrame, convertsAndComparesUpToQuaternionSign) {
    const CoordinateFrame frame = CoordinateFrame::fromXYZYPRRadians(1, -2, 3, 0.7f, 0.1f, -0.4f);
    const PhysicsFrame physics(frame);
    EXPECT_TRUE(physics.toCoordinateFrame().fuzzyEq(frame));
    EXPECT_EQ(physics, PhysicsFrame(-physics.rotation, physics.translation));
    EXPECT_NE(physics, PhysicsFrame(physics.rotation, Vector3(1, -2, 3.5f)));
    const Quat q = physics.rotation;
    EXPECT_NE(physics, PhysicsFrame(Quat(-q.x, q.y, q.z, q.w), physics.translation));

    // 0.5x + 0.5x equals x exactly in binary floating point, so the translation survives bit for
    // bit. Multiplying by 0 zeroes the quaternion as well.
    const PhysicsFrame sum = physics * 0.5f + physics * 0.5f;
    EXPECT_EQ(sum.translation, physics.translation);
    EXPECT_EQ(PhysicsFrame() * 0.0f, PhysicsFrame(Quat(0, 0, 0, 0), Vector3::zero()));
    // An unnormalised quaternion still converts to a rotation.
    EXPECT_TRUE((physics * 3.0f).toCoordinateFrame().rotation.fuzzyEq(frame.rotation));
}

TEST(UprightFrame, roundTripsThroughCoordinateFrame) {
    // A default frame gives yaw within 1e-7 of 0 and pitch exactly 0.
    const UprightFrame identity{CoordinateFrame()};
    EXPECT_NEAR(identity.yaw, 0.0f, 1e-7f);
    EXPECT_EQ(identity.pitch, 0.0f);

    struct Case {
        float pitch;
        float yaw;
    };
    for (const Case c : {Case{0.3f, 1.0f}, Case{-1.2f, 4.0f}, Case{1.5f, -2.0f}, Case{0.0f, 6.0f}}) {
        const UprightFrame original(Vector3(1, 2, 3), c.pitch, c.yaw);
        const CoordinateFrame frame = original.toCoordinateFrame();
        EXPECT_TRUE(frame.rotation.fuzzyEq(Matrix3::fromEulerAnglesYXZ(c.yaw, c.pitch, 0.0f)));
        const UprightFrame back(frame);
        EXPECT_NEAR(back.pitch, c.pitch, 1e-5f);
        // back.yaw is checked to lie in (0, 2π], so the yaw is compared modulo 2π. For example,
        // -2.0 comes back as 2π - 2 ≈ 4.283.
        const double yawDifference = std::remainder(double(back.yaw) - c.yaw, 2.0 * pi);
        EXPECT_NEAR(yawDifference, 0.0, 1e-5);
        EXPECT_GT(back.yaw, 0.0f);
        EXPECT_LE(back.yaw, 6.2831855f);
        EXPECT_EQ(back.translation, original.translation);
    }
    // Roll is lost.
    const UprightFrame rolled(CoordinateFrame::fromXYZYPRRadians(0, 0, 0, 0.5f, 0.2f, 0.9f));
    // Yaw and pitch still come back from the rotation despite the roll of 0.9.
    EXPECT_NEAR(rolled.yaw, 0.5f, 1e-5f);
    EXPECT_NEAR(rolled.pitch, 0.2f, 1e-5f);
}
