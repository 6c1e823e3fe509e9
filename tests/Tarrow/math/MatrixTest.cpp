// Matrix3 and Matrix4: rotations, Euler angles with the pole case, inversion, Gram-Schmidt and the
// projection builders.
#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/Matrix3.h>
#include <Tarrow/math/Matrix4.h>

#include "ContinuingFailureHook.h"
#include "ThrowingFailureHook.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <stdexcept>

using namespace Tarrow;

namespace {

// pi/2 written as a float literal; the rotation checks below at this angle use fuzzyEq or a
// tolerance.
constexpr float halfPi = 1.5707964f;

// Compares element by element with an absolute tolerance. The row and column digits are streamed
// side by side, so "element 12" means row 1, column 2.
void expectNear(const Matrix3& a, const Matrix3& b, float tolerance) {
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(a[r][c], b[r][c], tolerance) << "element " << r << c;
        }
    }
}

// The same element-wise check for 4x4 matrices.
void expectNear(const Matrix4& a, const Matrix4& b, float tolerance) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(a[r][c], b[r][c], tolerance) << "element " << r << c;
        }
    }
}

} // namespace

// The first axis (0, 0, 5) is not unit length, so fromAxisAngle must normalise it before building
// the rotation.
TEST(Matrix3, rotationsFollowTheRightHandRule) {
    // 90 degrees about z takes x to y; about x takes y to z; about y takes z to x.
    EXPECT_TRUE((Matrix3::fromAxisAngle(Vector3(0, 0, 5), halfPi) * Vector3::unitX()).fuzzyEq(Vector3::unitY()));
    // fromUnitAxisAngle is given an axis that is already unit length.
    EXPECT_TRUE((Matrix3::fromUnitAxisAngle(Vector3::unitX(), halfPi) * Vector3::unitY()).fuzzyEq(Vector3::unitZ()));
    EXPECT_TRUE((Matrix3::fromAxisAngle(Vector3::unitY(), halfPi) * Vector3::unitZ()).fuzzyEq(Vector3::unitX()));
    // A rotation about any axis must be orthonormal and right-handed with determinant 1.
    const Matrix3 r = Matrix3::fromAxisAngle(Vector3(1, 2, 3), 0.7f);
    EXPECT_TRUE(r.isOrthonormal());
    EXPECT_TRUE(r.isRightHanded());
    EXPECT_NEAR(r.determinant(), 1.0f, 1e-5f);
    // The rotation axis is left fixed by its own rotation.
    EXPECT_TRUE((r * Vector3(1, 2, 3)).fuzzyEq(Vector3(1, 2, 3)));
    // Euler products: Ry(yaw) Rx(pitch) Rz(roll) and Rz Ry Rx.
    const Matrix3 yxz = Matrix3::fromEulerAnglesYXZ(0.4f, -0.3f, 1.1f);
    // fromEulerAnglesYXZ(yaw, pitch, roll) must equal Ry(0.4) * Rx(-0.3) * Rz(1.1), applied right
    // to left.
    expectNear(yxz,
               Matrix3::fromAxisAngle(Vector3::unitY(), 0.4f) * Matrix3::fromAxisAngle(Vector3::unitX(), -0.3f) *
                   Matrix3::fromAxisAngle(Vector3::unitZ(), 1.1f),
               1e-6f);
    // fromEulerAnglesZYX takes its three angles in the order of the product Rz * Ry * Rx.
    expectNear(Matrix3::fromEulerAnglesZYX(0.4f, -0.3f, 1.1f),
               Matrix3::fromAxisAngle(Vector3::unitZ(), 0.4f) * Matrix3::fromAxisAngle(Vector3::unitY(), -0.3f) *
                   Matrix3::fromAxisAngle(Vector3::unitX(), 1.1f),
               1e-6f);
}

TEST(Matrix3, eulerAnglesRoundTripAndFoldRollAtThePoles) {
    float yaw, pitch, roll;
    // Away from the poles the decomposition succeeds and returns the angles that built the matrix.
    EXPECT_TRUE(Matrix3::fromEulerAnglesYXZ(0.3f, -0.2f, 0.1f).toEulerAnglesYXZ(yaw, pitch, roll));
    EXPECT_NEAR(yaw, 0.3f, 1e-6f);
    EXPECT_NEAR(pitch, -0.2f, 1e-6f);
    EXPECT_NEAR(roll, 0.1f, 1e-6f);

    // At pitch +-pi/2 yaw and roll turn about the same axis, so only their combination is fixed.
    // toEulerAnglesYXZ returns false, copies the pole pitch exactly, sets roll to 0 and folds the
    // rest into yaw.
    for (float polePitch : {halfPi, -halfPi}) {
        const Matrix3 pole = Matrix3::fromEulerAnglesYXZ(0.5f, polePitch, 0.7f);
        EXPECT_FALSE(pole.toEulerAnglesYXZ(yaw, pitch, roll)) << polePitch;
        EXPECT_EQ(pitch, polePitch);
        EXPECT_EQ(roll, 0.0f);
        // Rebuilding from the folded angles must give the same matrix, which shows yaw took up the
        // whole combined turn.
        expectNear(Matrix3::fromEulerAnglesYXZ(yaw, pitch, roll), pole, 1e-6f);
    }
}

TEST(Matrix3, singularInverseReportsFailureAndYieldsTheAdjugate) {
    // Row 1 is twice row 0, so the determinant is 0.
    const Matrix3 singular(1, 2, 3, 2, 4, 6, 0, 0, 1);
    Matrix3 result;
    // With the determinant below the tolerance, inverse returns false and still writes the
    // adjugate into result, without dividing by the determinant.
    EXPECT_FALSE(singular.inverse(result, 1e-6f));
    // Cofactors of the singular matrix, e.g. entry (0,0) = 4*1 - 6*0 = 4 and entry (0,1) = -(2*1 -
    // 3*0) = -2; the last row and column are zero.
    const Matrix3 adjugate(4, -2, 0, -2, 1, 0, 0, 0, 0);
    EXPECT_EQ(result, adjugate);
    // The inverse() overload without an out parameter hands back the same adjugate.
    EXPECT_EQ(singular.inverse(), adjugate);
    // The adjugate times the matrix is det * I = 0.
    EXPECT_EQ(adjugate * singular, Matrix3::zero());

    // Determinant 2*(3*4 - 0*1) + 1*(1*1 - 3*0) = 25, well away from zero, so the inverse
    // succeeds.
    const Matrix3 m(2, 0, 1, 1, 3, 0, 0, 1, 4);
    ASSERT_TRUE(m.inverse(result));
    expectNear(m * result, Matrix3::identity(), 1e-6f);
    // A determinant below the tolerance counts as singular.
    EXPECT_FALSE(Matrix3::diagonal(1e-3f, 1e-3f, 1e-3f).inverse(result, 1e-6f));
    EXPECT_TRUE(Matrix3::diagonal(1e-3f, 1e-3f, 1e-3f).inverse(result, 1e-10f));
}

TEST(Matrix3, orthonormalizeKeepsTheFirstColumnDirection) {
    // Gram-Schmidt on columns: (2,0,0) normalises to x. (0.3,1.5,0) minus its x part leaves
    // (0,1.5,0), which gives y. (0.1,0.2,0.9) minus its x and y parts gives z.
    Matrix3 m = Matrix3::fromColumns(Vector3(2, 0, 0), Vector3(0.3f, 1.5f, 0), Vector3(0.1f, 0.2f, 0.9f));
    m.orthonormalize();
    EXPECT_TRUE(m.isOrthonormal());
    EXPECT_TRUE(m.column(0).fuzzyEq(Vector3::unitX()));
    EXPECT_TRUE(m.column(1).fuzzyEq(Vector3::unitY()));
    EXPECT_TRUE(m.column(2).fuzzyEq(Vector3::unitZ()));
}

TEST(Matrix3, accessorsProductsAndTranspose) {
    // operator[] reads a row, while column() and setColumn() work down a column.
    Matrix3 m(1, 2, 3, 4, 5, 6, 7, 8, 9);
    EXPECT_EQ(m[1], Vector3(4, 5, 6));
    EXPECT_EQ(m.column(2), Vector3(3, 6, 9));
    m.setColumn(0, Vector3(-1, -2, -3));
    EXPECT_EQ(m, Matrix3(-1, 2, 3, -2, 5, 6, -3, 8, 9));
    EXPECT_EQ(m.transpose().transpose(), m);
    EXPECT_EQ(m.transpose()[0], Vector3(-1, -2, -3));
    const Matrix3 a(1, 2, 0, 0, 1, 0, 3, 0, 1);
    const Matrix3 b(0, 1, 0, 1, 0, 0, 0, 0, 2);
    // Row 0 of a*b is 1*(0,1,0) + 2*(1,0,0) = (2,1,0), and row 2 is 3*(0,1,0) + 1*(0,0,2) =
    // (0,3,2).
    EXPECT_EQ(a * b, Matrix3(2, 1, 0, 1, 0, 0, 0, 3, 2));
    // Multiplying a vector by the product matches applying b and then a.
    EXPECT_EQ((a * b) * Vector3(1, 1, 1), a * (b * Vector3(1, 1, 1)));
    EXPECT_EQ(-a + a, Matrix3::zero());
    const Matrix3 descending(9, 8, 7, 6, 5, 4, 3, 2, 1);
    EXPECT_EQ(descending - Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9), Matrix3(8, 6, 4, 2, 0, -2, -4, -6, -8));
    EXPECT_EQ(descending + Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9), Matrix3(10, 10, 10, 10, 10, 10, 10, 10, 10));
    EXPECT_EQ(-descending, Matrix3(-9, -8, -7, -6, -5, -4, -3, -2, -1));
    EXPECT_EQ(a * 2.0f, a + a);
    // The same matrix as above, determinant 25.
    EXPECT_FLOAT_EQ(Matrix3(2, 0, 1, 1, 3, 0, 0, 1, 4).determinant(), 25.0f);
    // A negative determinant (-1 here) means the matrix is not right-handed.
    EXPECT_FALSE(Matrix3::diagonal(1, 1, -1).isRightHanded());
}

TEST(Matrix4, projectionWithAnInfiniteFarPlaneAndParameterRecovery) {
    const double infinity = std::numeric_limits<double>::infinity();
    // With an infinite far plane, [2][2] is -1 and [2][3] is -2n = -1 for n = 0.5. Row 3 is (0, 0,
    // -1, 0), so w = -z.
    const Matrix4 infinite = Matrix4::perspectiveProjection(-0.2, 0.3, -0.1, 0.15, 0.5, infinity, 1.0f);
    EXPECT_EQ(infinite[2][2], -1.0f);
    EXPECT_EQ(infinite[2][3], -1.0f);  // -2n
    EXPECT_EQ(infinite[3][2], -1.0f);
    EXPECT_EQ(infinite[3][3], 0.0f);
    double l, r, b, t, n, f;
    // The parameters are read back from the elements; n is recovered exactly and f comes back as
    // infinity itself.
    infinite.perspectiveProjectionParameters(l, r, b, t, n, f, 1.0f);
    EXPECT_EQ(n, 0.5);
    EXPECT_EQ(f, infinity);
    EXPECT_NEAR(l, -0.2, 1e-6);
    EXPECT_NEAR(r, 0.3, 1e-6);
    EXPECT_NEAR(b, -0.1, 1e-6);
    EXPECT_NEAR(t, 0.15, 1e-6);

    for (float up : {1.0f, -1.0f}) {
        // The far/near ratio of 1500 is large for float elements, so the recovered far plane is
        // only checked to within 0.05.
        const Matrix4 finite = Matrix4::perspectiveProjection(-0.4, 0.4, -0.25, 0.3, 0.1, 150.0, up);
        finite.perspectiveProjectionParameters(l, r, b, t, n, f, up);
        EXPECT_NEAR(n, 0.1, 1e-6) << up;
        EXPECT_NEAR(f, 150.0, 0.05) << up;
        EXPECT_NEAR(l, -0.4, 1e-5);
        EXPECT_NEAR(r, 0.4, 1e-5);
        EXPECT_NEAR(b, -0.25, 1e-5);
        EXPECT_NEAR(t, 0.3, 1e-5);
        // The near and far planes map to depths -1 and +1; the up sign flips y.
        EXPECT_NEAR(finite.transformPointHomogeneous(Vector3(0, 0, -0.1f)).z, -1.0f, 1e-5f);
        EXPECT_NEAR(finite.transformPointHomogeneous(Vector3(0, 0, -150.0f)).z, 1.0f, 1e-4f);
        // The corner (r, t) = (0.4, 0.3) on the near plane maps to x = 1 and to y = up, so up = -1
        // mirrors y.
        EXPECT_NEAR(finite.transformPointHomogeneous(Vector3(0.4f, 0.3f, -0.1f)).y, up, 1e-5f);
        EXPECT_NEAR(finite.transformPointHomogeneous(Vector3(0.4f, 0.3f, -0.1f)).x, 1.0f, 1e-5f);
    }
}

TEST(Matrix4, orthogonalProjectionMapsTheBoxToTheCube) {
    // Box x in [-2, 6], y in [1, 5], near 0.5 and far 10.5. The near corner (-2, 1, -0.5) goes to
    // (-1,-1,-1) and the far corner goes to (1,1,1).
    const Matrix4 m = Matrix4::orthogonalProjection(-2, 6, 1, 5, 0.5f, 10.5f, 1.0f);
    EXPECT_TRUE(m.transformPointHomogeneous(Vector3(-2, 1, -0.5f)).fuzzyEq(Vector3(-1, -1, -1)));
    EXPECT_TRUE(m.transformPointHomogeneous(Vector3(6, 5, -10.5f)).fuzzyEq(Vector3(1, 1, 1)));
    const Matrix4 flipped = Matrix4::orthogonalProjection(-2, 6, 1, 5, 0.5f, 10.5f, -1.0f);
    // With up = -1 the top edge y = 5 lands at -1 instead of +1.
    EXPECT_TRUE(flipped.transformPointHomogeneous(Vector3(6, 5, -10.5f)).fuzzyEq(Vector3(1, -1, 1)));
}

TEST(Matrix4, equalityTreatsSignedZerosAsEqual) {
    Matrix4 positive = Matrix4::identity();
    Matrix4 negative = Matrix4::identity();
    // Float comparison takes -0.0 == 0.0, so the matrices still compare equal.
    negative[0][1] = -0.0f;
    EXPECT_EQ(positive, negative);
    // No tolerance applies: even 1e-30 against 0 makes them unequal.
    negative[0][1] = 1e-30f;
    EXPECT_NE(positive, negative);
    // A default-constructed Matrix4 is all zeros.
    EXPECT_EQ(Matrix4(), Matrix4::zero());

    // Every one of the sixteen elements takes part, the bottom row as much as the rest; -0 is equal
    // in any place, so the element-wise comparison runs however the bytes differ.
    const Matrix4 base(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 0, 1);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            Matrix4 changed = base;
            // Changing any single element, including those in row 3, must break equality.
            changed[r][c] += 0.5f;
            EXPECT_NE(base, changed) << "element " << r << c;
            Matrix4 zeroSigned = Matrix4::zero();
            zeroSigned[r][c] = -0.0f;
            // When (r,c) is (3,3), the signed zero must stay in that element, so both matrices
            // hold zeros there. Otherwise both hold 2, leaving the sign bit at (r,c) as the only
            // difference.
            zeroSigned[3][3] = (r == 3 && c == 3) ? -0.0f : 2.0f;
            Matrix4 zeroPlain = Matrix4::zero();
            zeroPlain[3][3] = (r == 3 && c == 3) ? 0.0f : 2.0f;
            EXPECT_EQ(zeroPlain, zeroSigned) << "element " << r << c;
        }
    }
}

TEST(Matrix4, framesRotationsAndInverse) {
    const CoordinateFrame frame(Matrix3::fromEulerAnglesYXZ(0.3f, 0.2f, -0.4f), Vector3(1, 2, 3));
    // Built from a frame, the matrix holds the rotation in the upper 3x3, the translation in
    // column 3 with w = 1, and a bottom row of (0,0,0,1).
    const Matrix4 m(frame);
    EXPECT_EQ(m.upper3x3(), frame.rotation);
    EXPECT_EQ(m.column(3), Vector4(1, 2, 3, 1));
    EXPECT_EQ(m.row(3), Vector4(0, 0, 0, 1));
    EXPECT_TRUE(m.toCoordinateFrame().fuzzyEq(frame));
    EXPECT_EQ(frame.toMatrix4(), m);
    const Vector3 p(-1, 0.5f, 2);
    EXPECT_TRUE(m.transformPointHomogeneous(p).fuzzyEq(frame.pointToWorldSpace(p)));
    expectNear(m * m.inverse(), Matrix4::identity(), 1e-5f);
    // Inverting the 4x4 must agree with building from the frame's own inverse.
    expectNear(m.inverse(), Matrix4(frame.inverse()), 1e-5f);

    // The fixed seed makes the 20 trials the same on each run. Off-diagonal elements lie in [-2,
    // 2) and diagonal ones in [2, 6).
    std::mt19937 generator(7);
    std::uniform_real_distribution<float> element(-2.0f, 2.0f);
    for (int trial = 0; trial < 20; ++trial) {
        Matrix4 general;
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                general[r][c] = element(generator) + (r == c ? 4.0f : 0.0f);
            }
        }
        // General matrices get a looser tolerance, 1e-4, than the rigid frame's 1e-5.
        expectNear(general.inverse() * general, Matrix4::identity(), 1e-4f);
    }

    // yawDegrees turns about y. pitchDegrees turns about x, taking y to z, and rollDegrees turns
    // about z, taking x to y.
    EXPECT_TRUE(Matrix4::yawDegrees(90).upper3x3().fuzzyEq(Matrix3::fromAxisAngle(Vector3::unitY(), halfPi)));
    EXPECT_TRUE((Matrix4::pitchDegrees(90) * Vector4(0, 1, 0, 1)).fuzzyEq(Vector4(0, 0, 1, 1)));
    // A direction with w = 0 ignores any translation column.
    EXPECT_TRUE((Matrix4::rollDegrees(90) * Vector4(1, 0, 0, 0)).fuzzyEq(Vector4(0, 1, 0, 0)));
    // A point with w = 1 picks up the translation: (1,1,1) + (1,2,3) = (2,3,4).
    EXPECT_EQ(Matrix4::translation(1, 2, 3) * Vector4(1, 1, 1, 1), Vector4(2, 3, 4, 1));
    EXPECT_EQ(Matrix4::scale(2, 3, 4).column(3), Vector4(0, 0, 0, 1));
    // The determinant of a diagonal matrix is the product of its diagonal: 2*3*4*5 = 120.
    EXPECT_FLOAT_EQ(Matrix4::diagonal(2, 3, 4, 5).determinant(), 120.0f);

    // Columns are written and read in every row; a scalar scales every row.
    Matrix4 columns = Matrix4::identity();
    columns.setColumn(2, Vector4(5, 6, 7, 8));
    // The constructor is row-major, so column 2 appears as the third entry of each row, with 8 in
    // row 3.
    EXPECT_EQ(columns, Matrix4(1, 0, 5, 0, 0, 1, 6, 0, 0, 0, 7, 0, 0, 0, 8, 1));
    EXPECT_EQ(columns.column(2), Vector4(5, 6, 7, 8));
    // Scaling by 2 also doubles [3][3], giving 2 rather than 1.
    EXPECT_EQ(columns * 2.0f, Matrix4(2, 0, 10, 0, 0, 2, 12, 0, 0, 0, 14, 0, 0, 0, 16, 2));
}

TEST(Matrix4, toCoordinateFrameReorthonormalisesAShearedBlock) {
    // After the shear the block is no longer orthonormal.
    Matrix3 sheared = Matrix3::fromAxisAngle(Vector3(0, 1, 1), 0.6f);
    sheared[0][1] += 0.05f;
    sheared[2][0] -= 0.03f;
    // toCoordinateFrame re-orthonormalises the block, keeping the direction of column 0, and
    // copies the translation unchanged.
    const CoordinateFrame frame = Matrix4(sheared, Vector3(4, 5, 6)).toCoordinateFrame();
    EXPECT_TRUE(frame.rotation.isOrthonormal());
    EXPECT_TRUE(frame.rotation.column(0).fuzzyEq(sheared.column(0).direction()));
    EXPECT_EQ(frame.translation, Vector3(4, 5, 6));
}

TEST(Matrix3, indicesOutsideTheMatrixFailTheAssertion) {
    // This hook turns a failed check into a thrown FailedCheck, whose message is the text of the
    // checked expression.
    TarrowTest::ThrowingFailureHook hook;
    Matrix3 m;
    const Matrix3& constant = m;
    // Both the non-const and const operator[], column() and setColumn() check their index; 3 and
    // -1 lie just outside 0..2.
    EXPECT_THROW(m[3], TarrowTest::FailedCheck);
    EXPECT_THROW(constant[-1], TarrowTest::FailedCheck);
    EXPECT_THROW(m.column(3), TarrowTest::FailedCheck);
    EXPECT_THROW(m.setColumn(-1, Vector3::zero()), TarrowTest::FailedCheck);
    try {
        m[5];
    } catch (const TarrowTest::FailedCheck& failure) {
        EXPECT_EQ(failure.message, "(0 <= iRow) && (iRow < 3)");
    }
    // Row 2 is valid and does not trip the check.
    EXPECT_NO_THROW(m[2]);
    // None of the failed accesses changed m, which is still the default identity.
    EXPECT_EQ(m, Matrix3::identity());
}

TEST(Matrix3, anIndexOutsideIsNeverFollowedWhenTheFailureHookGoesOn) {
    // This hook returns after recording a failure, so the accessor itself must stop the access,
    // which it does by throwing std::out_of_range.
    TarrowTest::ContinuingFailureHook hook;
    Matrix3 m(1, 2, 3, 4, 5, 6, 7, 8, 9);
    const Matrix3 before = m;
    const Matrix3& constant = m;
    // The indices cover negative, one past the end, and far out of range.
    for (int index : {-1, 3, 1 << 20}) {
        EXPECT_THROW(m[index], std::out_of_range) << index;
        EXPECT_THROW(constant[index], std::out_of_range) << index;
        EXPECT_THROW(Matrix3::identity()[index], std::out_of_range) << index;
        EXPECT_THROW(m.column(index), std::out_of_range) << index;
        EXPECT_THROW(m.setColumn(index, Vector3(-7, -7, -7)), std::out_of_range) << index;
    }
    // 3 indices times 5 accesses gives 15 reported failures; each is reported before the throw.
    EXPECT_EQ(hook.failures(), 15) << "each access still reports its failed check first";
    // The last access was setColumn, whose check names iCol.
    EXPECT_EQ(hook.lastMessage(), "(0 <= iCol) && (iCol < 3)");
    // No write through a bad index reached m or the shared identity.
    EXPECT_EQ(m, before);
    EXPECT_EQ(Matrix3::identity(), Matrix3(1, 0, 0, 0, 1, 0, 0, 0, 1));

    // With no hook at all a failed check does nothing by itself; the access still stops.
    Tarrow::setFailureHook(nullptr);
    EXPECT_THROW(m[3], std::out_of_range);
    EXPECT_NO_THROW(m.setColumn(2, Vector3(-1, -2, -3)));
    EXPECT_EQ(m.column(2), Vector3(-1, -2, -3));
}
