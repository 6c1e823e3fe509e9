// Quat: the largest-diagonal conversion with its sign convention, the matrix of a quaternion, slerp.
#include <Tarrow/math/Matrix3.h>
#include <Tarrow/math/Quat.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace Tarrow;

namespace {

void expectQuat(const Quat& q, float x, float y, float z, float w, float tolerance = 1e-6f) {
    EXPECT_NEAR(q.x, x, tolerance);
    EXPECT_NEAR(q.y, y, tolerance);
    EXPECT_NEAR(q.z, z, tolerance);
    EXPECT_NEAR(q.w, w, tolerance);
}

} // namespace

TEST(Quat, fromMatrixUsesTheLargestDiagonalWithItsSigns) {
    // The identity: every component vanishes, so the fallback gives (0, 0, 0, 1).
    EXPECT_EQ(Quat(Matrix3::identity()), Quat(0, 0, 0, 1));
    // So do rotations too small to resolve.
    EXPECT_EQ(Quat(Matrix3::fromAxisAngle(Vector3::unitY(), 1e-6f)), Quat(0, 0, 0, 1));
    // The cut-off is a length of 1e-5 for the unnormalised components, about 2 sin(angle) here:
    // just below it the identity stands in; just above, the components are normalised (the
    // same rotation, which shows in the sign of w).
    EXPECT_EQ(Quat(Matrix3::fromAxisAngle(Vector3::unitX(), 3.5e-6f)), Quat(0, 0, 0, 1));
    EXPECT_EQ(Quat(Matrix3::fromAxisAngle(Vector3::unitX(), 7.5e-6f)), Quat(0, 0, 0, -1));
    // 180 degrees about z picks the z axis.
    expectQuat(Quat(Matrix3(-1, 0, 0, 0, -1, 0, 0, 0, 1)), 0, 0, -1, 0);
    // 90 degrees about x comes out as the negative of the usual quaternion.
    const float half = std::sqrt(0.5f);
    expectQuat(Quat(Matrix3(1, 0, 0, 0, 0, -1, 0, 1, 0)), -half, 0, 0, -half);
}

TEST(Quat, matrixRoundTripPreservesTheRotation) {
    const Matrix3 rotations[] = {
        Matrix3::fromAxisAngle(Vector3(1, 2, 3), 0.8f),
        Matrix3::fromAxisAngle(Vector3(-1, 0.5f, 0), 2.9f),
        Matrix3::fromEulerAnglesYXZ(3.0f, -1.2f, 0.4f),
        Matrix3::fromAxisAngle(Vector3::unitY(), 3.14159f),
        // The largest diagonal element in each place in turn, the others not the smallest.
        Matrix3::fromAxisAngle(Vector3::unitX(), 1.0f),
        Matrix3::fromAxisAngle(Vector3::unitY(), 1.0f),
        Matrix3::fromAxisAngle(Vector3::unitZ(), 1.0f),
    };
    for (const Matrix3& m : rotations) {
        const Quat q(m);
        EXPECT_NEAR(q.length(), 1.0f, 1e-6f);
        EXPECT_TRUE(q.toRotationMatrix().fuzzyEq(m));
        EXPECT_TRUE(Matrix3(q).fuzzyEq(m));
        // Scaling a quaternion does not change its rotation.
        EXPECT_TRUE((q * 3.0f).toRotationMatrix().fuzzyEq(m));
        EXPECT_TRUE((-q).toRotationMatrix().fuzzyEq(m));
    }
    EXPECT_TRUE(std::isnan(Quat(0, 0, 0, 0).toRotationMatrix()[0][0]));
}

TEST(Quat, productComposesRotations) {
    const Quat a = Quat::fromAxisAngleRotation(Vector3::unitZ(), 0.5f);
    const Quat b = Quat::fromAxisAngleRotation(Vector3(0, 0.6f, 0.8f), -1.1f);
    EXPECT_TRUE((a * b).toRotationMatrix().fuzzyEq(a.toRotationMatrix() * b.toRotationMatrix()));
    // Every component of both factors non-zero, in both orders.
    const Quat c = Quat::fromAxisAngleRotation(Vector3(1, 2, 3).direction(), 0.7f);
    const Quat d = Quat::fromAxisAngleRotation(Vector3(-2, 1, 0.5f).direction(), 1.3f);
    EXPECT_TRUE((c * d).toRotationMatrix().fuzzyEq(c.toRotationMatrix() * d.toRotationMatrix()));
    EXPECT_TRUE((d * c).toRotationMatrix().fuzzyEq(d.toRotationMatrix() * c.toRotationMatrix()));
}

TEST(Quat, slerpTakesTheShortArcAndFallsBackToLinearBlending) {
    const Quat identity;
    const Quat quarterZ = Quat::fromAxisAngleRotation(Vector3::unitZ(), 1.5707964f);
    const Quat halfway = identity.slerp(quarterZ, 0.5f);
    EXPECT_TRUE(halfway.toRotationMatrix().fuzzyEq(Matrix3::fromAxisAngle(Vector3::unitZ(), 0.7853982f)));
    EXPECT_NEAR(halfway.length(), 1.0f, 1e-6f);

    // The other sign of the target is the same rotation: the result must not take the long way.
    const Quat flipped = identity.slerp(-quarterZ, 0.5f);
    EXPECT_TRUE(flipped.toRotationMatrix().fuzzyEq(halfway.toRotationMatrix()));

    // alpha 0 gives p; p towards -p gives p for any alpha.
    const Quat p = Quat::fromAxisAngleRotation(Vector3(1, 0, 0), 0.3f);
    expectQuat(p.slerp(quarterZ, 0.0f), p.x, p.y, p.z, p.w);
    for (float alpha : {0.0f, 0.3f, 1.0f}) {
        expectQuat(p.slerp(-p, alpha), p.x, p.y, p.z, p.w);
    }
    // Below the threshold the linear branch normalises a non-unit start.
    const Quat scaled = p * 2.0f;
    expectQuat(scaled.slerp(p, 0.0f), p.x, p.y, p.z, p.w);

    // The threshold on the quaternion angle (pi/4 here) picks the branch: from it up the sine
    // form, which turns at an even rate; below it the normalised linear blend, which does not.
    const float quarterAngle = float(std::acos(double(identity.dot(quarterZ))));
    const Quat sine = identity.slerp(quarterZ, 0.25f, quarterAngle);
    EXPECT_TRUE(sine.toRotationMatrix().fuzzyEq(Matrix3::fromAxisAngle(Vector3::unitZ(), 0.3926991f)));
    const Quat linear = identity.slerp(quarterZ, 0.25f, quarterAngle * 1.01f);
    const Quat blend = identity * 0.75f + quarterZ * 0.25f;
    expectQuat(linear, blend.x / blend.length(), blend.y / blend.length(), blend.z / blend.length(),
               blend.w / blend.length());
    EXPECT_GT(std::abs(linear.z - sine.z), 1e-3f) << "the two branches differ visibly here";

    // maxAngle limits the rotation covered in one call (half the quaternion angle is maxAngle / 2).
    const Quat limited = identity.slerp(quarterZ, 1.0f, 0.05f, 0.2f);
    EXPECT_TRUE(limited.toRotationMatrix().fuzzyEq(Matrix3::fromAxisAngle(Vector3::unitZ(), 0.2f)));
}
