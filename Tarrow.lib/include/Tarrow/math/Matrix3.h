// 3 x 3 float matrix stored by rows: the rotation and linear transform of the engine.
#pragma once

#include <Tarrow/math/Vector3.h>

namespace Tarrow {

class Any;
class Quat;

class Matrix3 {
public:
    /** The identity. */
    Matrix3();
    Matrix3(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21, float m22);
    /** The rotation of the quaternion after normalising it (see Quat::toRotationMatrix). */
    explicit Matrix3(const Quat& rotation);

    /**
     Reads Matrix3(nine numbers by rows), Matrix3::fromAxisAngle(axis, radians),
     Matrix3::diagonal(a, b, c) or Matrix3::identity(); the named forms ignore letter case.
    */
    explicit Matrix3(const Any& any);

    static const Matrix3& identity();
    static const Matrix3& zero();

    static Matrix3 fromRows(const Vector3& row0, const Vector3& row1, const Vector3& row2);
    static Matrix3 fromColumns(const Vector3& column0, const Vector3& column1, const Vector3& column2);
    static Matrix3 diagonal(float a, float b, float c);

    /** Rotation about a unit axis by an angle in radians. */
    static Matrix3 fromUnitAxisAngle(const Vector3& axis, float angle);
    /** Rotation about an axis of any non-zero length by an angle in radians. */
    static Matrix3 fromAxisAngle(const Vector3& axis, float angle);
    /** Ry(yaw) * Rx(pitch) * Rz(roll), angles in radians. */
    static Matrix3 fromEulerAnglesYXZ(float yaw, float pitch, float roll);
    /** Rz(z) * Ry(y) * Rx(x), angles in radians. */
    static Matrix3 fromEulerAnglesZYX(float zAngle, float yAngle, float xAngle);

    /**
     Row i; the index must be 0, 1 or 2. Another index fails an always-assertion; when the failure
     hook lets the program go on, std::out_of_range is thrown instead of touching memory outside.
     column and setColumn check their index the same way.
    */
    Vector3& operator[](int row);
    const Vector3& operator[](int row) const;
    /** Column i; the index must be 0, 1 or 2. */
    Vector3 column(int index) const;
    void setColumn(int index, const Vector3& value);
    void setRow(int index, const Vector3& value) { (*this)[index] = value; }

    Matrix3 operator*(const Matrix3& other) const;
    Matrix3 operator*(float s) const;
    Vector3 operator*(const Vector3& v) const;
    Matrix3& operator*=(const Matrix3& other) { return *this = *this * other; }
    Matrix3 operator+(const Matrix3& other) const;
    Matrix3 operator-(const Matrix3& other) const;
    Matrix3 operator-() const;

    bool operator==(const Matrix3& other) const;
    bool operator!=(const Matrix3& other) const { return !(*this == other); }
    bool fuzzyEq(const Matrix3& other) const;

    Matrix3 transpose() const;
    /** Expanded along row 0. */
    float determinant() const;
    bool isRightHanded() const { return determinant() > 0.0f; }
    bool isOrthonormal() const;

    /**
     Writes the inverse into result and returns true when |determinant| exceeds the tolerance;
     otherwise returns false and leaves the unscaled adjugate in result.
    */
    bool inverse(Matrix3& result, float tolerance = 1e-6f) const;
    /** The inverse, or the adjugate of a singular matrix. */
    Matrix3 inverse(float tolerance = 1e-6f) const;

    /** Gram-Schmidt on the columns, in place. */
    void orthonormalize();

    /**
     Yaw, pitch and roll in radians such that fromEulerAnglesYXZ rebuilds the rotation. At the poles
     (pitch at plus or minus half pi) the roll is folded into the yaw and the result is false.
    */
    bool toEulerAnglesYXZ(float& yaw, float& pitch, float& roll) const;

private:
    Vector3 m_rows[3];
};

inline Matrix3 operator*(float s, const Matrix3& m) { return m * s; }

} // namespace Tarrow
