// 4 x 4 float matrix stored by rows: homogeneous transforms and projections handed to the GPU layer.
#pragma once

#include <Tarrow/math/Matrix3.h>
#include <Tarrow/math/Vector3.h>
#include <Tarrow/math/Vector4.h>

namespace Tarrow {

class Any;
class CoordinateFrame;

class Matrix4 {
public:
    /** All zeros. */
    Matrix4() = default;
    Matrix4(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13, float m20,
            float m21, float m22, float m23, float m30, float m31, float m32, float m33);
    /** Rotation block, translation column and the bottom row (0, 0, 0, 1). */
    Matrix4(const Matrix3& rotation, const Vector3& translation);
    explicit Matrix4(const CoordinateFrame& frame);

    /**
     Reads Matrix4(sixteen numbers by rows) and the named forms Matrix4::scale, ::rollDegrees,
     ::yawDegrees, ::pitchDegrees, ::translation, ::diagonal and ::identity (letter case matters),
     or any CFrame or CoordinateFrame form.
    */
    explicit Matrix4(const Any& any);

    static const Matrix4& identity();
    static const Matrix4& zero();

    static Matrix4 diagonal(float a, float b, float c, float d);
    static Matrix4 scale(float x, float y, float z) { return diagonal(x, y, z, 1.0f); }
    static Matrix4 translation(float x, float y, float z);
    static Matrix4 translation(const Vector3& t) { return translation(t.x, t.y, t.z); }
    /** Rotations about the y, x and z axes by an angle in degrees. */
    static Matrix4 yawDegrees(float degrees);
    static Matrix4 pitchDegrees(float degrees);
    static Matrix4 rollDegrees(float degrees);

    /**
     Perspective projection onto the near plane rectangle [l, r] x [b, t], computed in double precision.
     A far plane at +infinity is allowed. upDirection is +1, or -1 to flip the y axis.
    */
    static Matrix4 perspectiveProjection(double left, double right, double bottom, double top, double nearPlane,
                                         double farPlane, float upDirection = 1.0f);
    static Matrix4 orthogonalProjection(float left, float right, float bottom, float top, float nearPlane,
                                        float farPlane, float upDirection = 1.0f);
    /** Recovers the planes from a matrix made by perspectiveProjection with the same upDirection. */
    void perspectiveProjectionParameters(double& left, double& right, double& bottom, double& top,
                                         double& nearPlane, double& farPlane, float upDirection = 1.0f) const;

    Vector4& operator[](int row) { return m_rows[row]; }
    const Vector4& operator[](int row) const { return m_rows[row]; }
    Vector4 row(int index) const { return m_rows[index]; }
    void setRow(int index, const Vector4& value) { m_rows[index] = value; }
    Vector4 column(int index) const;
    void setColumn(int index, const Vector4& value);

    Matrix4 operator*(const Matrix4& other) const;
    Matrix4 operator*(float s) const;
    /** M * v with v as a column. */
    Vector4 operator*(const Vector4& v) const;
    Matrix4& operator*=(const Matrix4& other) { return *this = *this * other; }

    /** Equal when the bytes are identical or else every element compares equal (+0 equals -0). */
    bool operator==(const Matrix4& other) const;
    bool operator!=(const Matrix4& other) const { return !(*this == other); }
    bool fuzzyEq(const Matrix4& other) const;

    Matrix4 transpose() const;
    float determinant() const;
    /** The general inverse through cofactors; a singular matrix gives non-finite elements. */
    Matrix4 inverse() const;

    Matrix3 upper3x3() const;
    /** Rotation = the upper block re-orthonormalised, translation = column 3. */
    CoordinateFrame toCoordinateFrame() const;

    /** M * (p, w) divided by its own w. */
    Vector3 transformPointHomogeneous(const Vector3& point, float w = 1.0f) const;

private:
    Vector4 m_rows[4];
};

inline Matrix4 operator*(float s, const Matrix4& m) { return m * s; }

} // namespace Tarrow
