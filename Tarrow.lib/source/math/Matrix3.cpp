// Matrix3: products, inversion with the adjugate fallback, Gram-Schmidt and the Euler-angle forms.
#include <Tarrow/math/Matrix3.h>

#include <Tarrow/core/Any.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/math/Quat.h>

#include <cmath>
#include <stdexcept>
#include <string>

namespace Tarrow {

// A default matrix is the identity, not zero.
Matrix3::Matrix3() : m_rows{Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)} {}

// Arguments are in row order: m01 is row 0, column 1.
Matrix3::Matrix3(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21, float m22)
    : m_rows{Vector3(m00, m01, m02), Vector3(m10, m11, m12), Vector3(m20, m21, m22)} {}

Matrix3::Matrix3(const Quat& rotation) : Matrix3(rotation.toRotationMatrix()) {}

// Accepts "fromAxisAngle" with an axis and an angle in radians, "diagonal" with three numbers,
// "identity", or any other Matrix3 name with nine numbers in row order.
Matrix3::Matrix3(const Any& any) {
    any.verifyNameBeginsWith("Matrix3");
    any.verifyType(Any::ARRAY);
    if (any.nameEquals("Matrix3::fromAxisAngle")) {
        any.verifySize(2);
        *this = fromAxisAngle(Vector3(any[0]), float(any[1]));
    } else if (any.nameEquals("Matrix3::diagonal")) {
        any.verifySize(3);
        *this = diagonal(float(any[0]), float(any[1]), float(any[2]));
    } else if (any.nameEquals("Matrix3::identity")) {
        *this = identity();
    } else {
        any.verifySize(9);
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                m_rows[r][c] = float(any[r * 3 + c]);
            }
        }
    }
}

const Matrix3& Matrix3::identity() {
    static const Matrix3 value(1, 0, 0, 0, 1, 0, 0, 0, 1);
    return value;
}

const Matrix3& Matrix3::zero() {
    static const Matrix3 value(0, 0, 0, 0, 0, 0, 0, 0, 0);
    return value;
}

Matrix3 Matrix3::fromRows(const Vector3& row0, const Vector3& row1, const Vector3& row2) {
    return Matrix3(row0.x, row0.y, row0.z, row1.x, row1.y, row1.z, row2.x, row2.y, row2.z);
}

// Each argument becomes a column, whereas fromRows makes each argument a row.
Matrix3 Matrix3::fromColumns(const Vector3& column0, const Vector3& column1, const Vector3& column2) {
    return Matrix3(column0.x, column1.x, column2.x, column0.y, column1.y, column2.y, column0.z, column1.z,
                   column2.z);
}

Matrix3 Matrix3::diagonal(float a, float b, float c) {
    return Matrix3(a, 0, 0, 0, b, 0, 0, 0, c);
}

// Rotates right-handedly about a unit axis by an angle in radians. For example, axis z and angle
// pi/2 give rows (0,-1,0), (1,0,0), (0,0,1), which map x to y.
Matrix3 Matrix3::fromUnitAxisAngle(const Vector3& axis, float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    const float t = 1.0f - c;
    const float x = axis.x;
    const float y = axis.y;
    const float z = axis.z;
    return Matrix3(x * x * t + c, x * y * t - z * s, x * z * t + y * s,
                   x * y * t + z * s, y * y * t + c, y * z * t - x * s,
                   x * z * t - y * s, y * z * t + x * s, z * z * t + c);
}

// Divides the axis by its length first, so any non-zero length works.
Matrix3 Matrix3::fromAxisAngle(const Vector3& axis, float angle) {
    return fromUnitAxisAngle(axis * (1.0f / axis.length()), angle);
}

namespace {

// Right-handed rotation about x: y turns toward z.
Matrix3 rotationX(float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return Matrix3(1, 0, 0, 0, c, -s, 0, s, c);
}

Matrix3 rotationY(float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return Matrix3(c, 0, s, 0, 1, 0, -s, 0, c);
}

Matrix3 rotationZ(float angle) {
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return Matrix3(c, -s, 0, s, c, 0, 0, 0, 1);
}

} // namespace

// Applied to a vector, roll acts first, then pitch, then yaw; toEulerAnglesYXZ undoes this order.
Matrix3 Matrix3::fromEulerAnglesYXZ(float yaw, float pitch, float roll) {
    return rotationY(yaw) * rotationX(pitch) * rotationZ(roll);
}

// Applied to a vector, the x rotation acts first and the z rotation last.
Matrix3 Matrix3::fromEulerAnglesZYX(float zAngle, float yAngle, float xAngle) {
    return rotationZ(zAngle) * rotationY(yAngle) * rotationX(xAngle);
}

namespace {

// The failure hook may let the program go on after a failed index check; the access must not
// follow it outside the three rows or columns.
void checkIndex(int index, const char* message, const char* method) {
    alwaysAssert((0 <= index) && (index < 3), message);
    // Throws even when the assert hook returns. The message reads like "Matrix3::column(): index 3
    // outside 0 to 2".
    if ((index < 0) || (index >= 3)) [[unlikely]] {
        throw std::out_of_range(std::string(method) + ": index " + std::to_string(index) + " outside 0 to 2");
    }
}

} // namespace

// Returns a reference into the row storage, so writes change the matrix.
Vector3& Matrix3::operator[](int row) {
    checkIndex(row, "(0 <= iRow) && (iRow < 3)", "Matrix3::operator[]()");
    return m_rows[row];
}

const Vector3& Matrix3::operator[](int row) const {
    checkIndex(row, "(0 <= iRow) && (iRow < 3)", "Matrix3::operator[]()");
    return m_rows[row];
}

// Gathers one entry from each row into a new vector.
Vector3 Matrix3::column(int index) const {
    checkIndex(index, "(0 <= iCol) && (iCol < 3)", "Matrix3::column()");
    return Vector3(m_rows[0][index], m_rows[1][index], m_rows[2][index]);
}

void Matrix3::setColumn(int index, const Vector3& value) {
    checkIndex(index, "(0 <= iCol) && (iCol < 3)", "Matrix3::setColumn()");
    m_rows[0][index] = value.x;
    m_rows[1][index] = value.y;
    m_rows[2][index] = value.z;
}

// Starts from the identity, but the loop overwrites all nine entries with row-by-column sums.
Matrix3 Matrix3::operator*(const Matrix3& other) const {
    Matrix3 result;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            result.m_rows[r][c] = m_rows[r][0] * other.m_rows[0][c] + m_rows[r][1] * other.m_rows[1][c] +
                                  m_rows[r][2] * other.m_rows[2][c];
        }
    }
    return result;
}

Matrix3 Matrix3::operator*(float s) const {
    return fromRows(m_rows[0] * s, m_rows[1] * s, m_rows[2] * s);
}

// Each output coordinate is one row dotted with v.
Vector3 Matrix3::operator*(const Vector3& v) const {
    return Vector3(m_rows[0].dot(v), m_rows[1].dot(v), m_rows[2].dot(v));
}

Matrix3 Matrix3::operator+(const Matrix3& other) const {
    return fromRows(m_rows[0] + other.m_rows[0], m_rows[1] + other.m_rows[1], m_rows[2] + other.m_rows[2]);
}

Matrix3 Matrix3::operator-(const Matrix3& other) const {
    return fromRows(m_rows[0] - other.m_rows[0], m_rows[1] - other.m_rows[1], m_rows[2] - other.m_rows[2]);
}

Matrix3 Matrix3::operator-() const {
    return fromRows(-m_rows[0], -m_rows[1], -m_rows[2]);
}

bool Matrix3::operator==(const Matrix3& other) const {
    return m_rows[0] == other.m_rows[0] && m_rows[1] == other.m_rows[1] && m_rows[2] == other.m_rows[2];
}

// Each row is compared with Vector3::fuzzyEq, not with one tolerance for the whole matrix.
bool Matrix3::fuzzyEq(const Matrix3& other) const {
    return m_rows[0].fuzzyEq(other.m_rows[0]) && m_rows[1].fuzzyEq(other.m_rows[1]) &&
           m_rows[2].fuzzyEq(other.m_rows[2]);
}

// Passing the rows as columns swaps rows and columns.
Matrix3 Matrix3::transpose() const {
    return fromColumns(m_rows[0], m_rows[1], m_rows[2]);
}

// Cofactor expansion along the first row. For example, diagonal(2,3,4) gives 2*12 = 24.
float Matrix3::determinant() const {
    const Vector3* m = m_rows;
    const float cofactor00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const float cofactor10 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const float cofactor20 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    return m[0][0] * cofactor00 + m[0][1] * cofactor10 + m[0][2] * cofactor20;
}

// Checks that every column has unit length and that the columns are pairwise perpendicular, each
// within fuzzyEq's tolerance.
bool Matrix3::isOrthonormal() const {
    const Vector3 c0 = column(0);
    const Vector3 c1 = column(1);
    const Vector3 c2 = column(2);
    return Tarrow::fuzzyEq(c0.dot(c0), 1.0f) && Tarrow::fuzzyEq(c1.dot(c1), 1.0f) &&
           Tarrow::fuzzyEq(c2.dot(c2), 1.0f) && Tarrow::fuzzyEq(c0.dot(c1), 0.0f) &&
           Tarrow::fuzzyEq(c0.dot(c2), 0.0f) && Tarrow::fuzzyEq(c1.dot(c2), 0.0f);
}

// The adjugate is the transposed cofactor matrix, and the determinant is the first row dotted with
// the adjugate's first column. The tolerance test runs in double. For diagonal(2,3,4), the
// adjugate is diagonal(12,8,6) and the determinant is 24, so the inverse is
// diagonal(0.5,1/3,0.25).
bool Matrix3::inverse(Matrix3& result, float tolerance) const {
    const Vector3* m = m_rows;
    Matrix3 adjugate(m[1][1] * m[2][2] - m[2][1] * m[1][2], m[2][1] * m[0][2] - m[2][2] * m[0][1],
                     m[1][2] * m[0][1] - m[1][1] * m[0][2],
                     m[1][2] * m[2][0] - m[2][2] * m[1][0], m[0][0] * m[2][2] - m[2][0] * m[0][2],
                     m[1][0] * m[0][2] - m[1][2] * m[0][0],
                     m[2][1] * m[1][0] - m[1][1] * m[2][0], m[2][0] * m[0][1] - m[2][1] * m[0][0],
                     m[1][1] * m[0][0] - m[1][0] * m[0][1]);
    const float det = m[0][0] * adjugate.m_rows[0][0] + m[0][1] * adjugate.m_rows[1][0] +
                      m[0][2] * adjugate.m_rows[2][0];
    if (std::fabs(double(det)) > double(tolerance)) {
        result = adjugate * (1.0f / det);
        return true;
    }
    // A singular matrix is not an error: the caller gets the adjugate, which is still useful for
    // transforming normals.
    result = adjugate;
    return false;
}

// The success flag is dropped: a singular matrix returns its adjugate with no signal.
Matrix3 Matrix3::inverse(float tolerance) const {
    Matrix3 result;
    inverse(result, tolerance);
    return result;
}

// Gram-Schmidt on the columns in order: column 0 keeps its direction, column 1 loses its part
// along column 0, and column 2 loses its parts along both.
void Matrix3::orthonormalize() {
    Vector3 c0 = column(0);
    Vector3 c1 = column(1);
    Vector3 c2 = column(2);
    c0 = c0 * (1.0f / c0.length());
    c1 = c1 - c0 * c0.dot(c1);
    c1 = c1 * (1.0f / c1.length());
    c2 = c2 - c0 * c0.dot(c2) - c1 * c1.dot(c2);
    c2 = c2 * (1.0f / c2.length());
    setColumn(0, c0);
    setColumn(1, c1);
    setColumn(2, c2);
}

// For Ry*Rx*Rz, entry [1][2] equals -sin(pitch), so |m[1][2]| >= 1 means pitch is plus or minus 90
// degrees. There yaw and roll act about the same axis, so roll is set to 0, yaw takes the whole
// angle, and the result is false. The identity gives three zero angles and true.
bool Matrix3::toEulerAnglesYXZ(float& yaw, float& pitch, float& roll) const {
    const Vector3* m = m_rows;
    if (m[1][2] >= 1.0f) {
        yaw = std::atan2(-m[0][1], m[0][0]);
        pitch = -halfPiFloat;
        roll = 0.0f;
        return false;
    }
    if (m[1][2] <= -1.0f) {
        yaw = std::atan2(m[0][1], m[0][0]);
        pitch = halfPiFloat;
        roll = 0.0f;
        return false;
    }
    yaw = std::atan2(m[0][2], m[2][2]);
    pitch = std::asin(-m[1][2]);
    roll = std::atan2(m[1][0], m[1][1]);
    return true;
}

} // namespace Tarrow
