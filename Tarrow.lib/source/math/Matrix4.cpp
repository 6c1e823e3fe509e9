// Matrix4: products, inversion, frames and the projection builders.
#include <Tarrow/math/Matrix4.h>

#include <Tarrow/core/Any.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/math/CoordinateFrame.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace Tarrow {

// Arguments are given row by row, so m03, m13 and m23 land in the fourth column, where
// translation() and the frame constructor keep the offset.
Matrix4::Matrix4(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13, float m20,
                 float m21, float m22, float m23, float m30, float m31, float m32, float m33)
    : m_rows{Vector4(m00, m01, m02, m03), Vector4(m10, m11, m12, m13), Vector4(m20, m21, m22, m23),
             Vector4(m30, m31, m32, m33)} {}

// Builds an affine matrix: each rotation row gains its translation component as a fourth entry,
// and the last row is (0, 0, 0, 1), so multiplying (p, 1) rotates p and then adds translation.
Matrix4::Matrix4(const Matrix3& rotation, const Vector3& translation)
    : m_rows{Vector4(rotation[0], translation.x), Vector4(rotation[1], translation.y),
             Vector4(rotation[2], translation.z), Vector4(0.0f, 0.0f, 0.0f, 1.0f)} {}

Matrix4::Matrix4(const CoordinateFrame& frame) : Matrix4(frame.rotation, frame.translation) {}

// The name selects the form. A name without one of the three prefixes, or a value that is not an
// array, fails verification before any branch runs.
Matrix4::Matrix4(const Any& any) {
    any.verifyNameBeginsWith("Matrix4", "CFrame", "CoordinateFrame");
    any.verifyType(Any::ARRAY);
    const String& name = any.name();
    if (name == "Matrix4") {
        any.verifySize(16);
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                // Plain "Matrix4" lists sixteen numbers row-major as element r*4+c, so any[6] goes
                // to row 1, column 2.
                m_rows[r][c] = float(any[r * 4 + c]);
            }
        }
    } else if (name == "Matrix4::scale") {
        // One argument scales uniformly; three scale each axis separately.
        if (any.size() == 1) {
            const float s = float(any[0]);
            *this = scale(s, s, s);
        } else if (any.size() == 3) {
            *this = scale(float(any[0]), float(any[1]), float(any[2]));
        } else {
            any.verify(false, "Matrix4::scale() takes either 1 or 3 arguments");
        }
    } else if (name == "Matrix4::rollDegrees") {
        any.verifySize(1);
        *this = rollDegrees(float(any[0]));
    } else if (name == "Matrix4::yawDegrees") {
        any.verifySize(1);
        *this = yawDegrees(float(any[0]));
    } else if (name == "Matrix4::pitchDegrees") {
        any.verifySize(1);
        *this = pitchDegrees(float(any[0]));
    } else if (name == "Matrix4::translation") {
        any.verify(any.size() == 3, "Matrix4::translation() requires 3 arguments");
        *this = translation(float(any[0]), float(any[1]), float(any[2]));
    } else if (name == "Matrix4::diagonal") {
        any.verifySize(4);
        *this = diagonal(float(any[0]), float(any[1]), float(any[2]), float(any[3]));
    } else if (name == "Matrix4::identity") {
        *this = identity();
    } else if (beginsWith(name, "CFrame") || beginsWith(name, "CoordinateFrame")) {
        *this = Matrix4(CoordinateFrame(any));
    } else {
        // Reached when a name has an accepted prefix but matches none of the listed forms, such as
        // a misspelled "Matrix4::" call.
        any.verify(false, "Expected Matrix4 constructor");
    }
}

const Matrix4& Matrix4::identity() {
    // Built once on first use; every caller shares this one instance by reference.
    static const Matrix4 value = diagonal(1.0f, 1.0f, 1.0f, 1.0f);
    return value;
}

const Matrix4& Matrix4::zero() {
    static const Matrix4 value;
    return value;
}

// Only the four diagonal cells are written. The other cells keep what the default constructor
// gives, which is the same state zero() returns.
Matrix4 Matrix4::diagonal(float a, float b, float c, float d) {
    Matrix4 result;
    result.m_rows[0].x = a;
    result.m_rows[1].y = b;
    result.m_rows[2].z = c;
    result.m_rows[3].w = d;
    return result;
}

Matrix4 Matrix4::translation(float x, float y, float z) {
    // Starts from identity so the upper 3x3 stays the unit rotation and only the fourth column
    // carries the offset. For example, translation(1, 2, 3) * (0, 0, 0, 1) gives (1, 2, 3, 1).
    Matrix4 result = identity();
    result.m_rows[0].w = x;
    result.m_rows[1].w = y;
    result.m_rows[2].w = z;
    return result;
}

Matrix4 Matrix4::yawDegrees(float degrees) {
    // Rotation about +Y with no translation, after the angle is converted to radians. Pitch and
    // roll below do the same about X and Z.
    return Matrix4(Matrix3::fromAxisAngle(Vector3::unitY(), degreesToRadians(degrees)), Vector3::zero());
}

Matrix4 Matrix4::pitchDegrees(float degrees) {
    return Matrix4(Matrix3::fromAxisAngle(Vector3::unitX(), degreesToRadians(degrees)), Vector3::zero());
}

Matrix4 Matrix4::rollDegrees(float degrees) {
    return Matrix4(Matrix3::fromAxisAngle(Vector3::unitZ(), degreesToRadians(degrees)), Vector3::zero());
}

Matrix4 Matrix4::perspectiveProjection(double left, double right, double bottom, double top, double nearPlane,
                                       double farPlane, float upDirection) {
    // upDirection multiplies the whole y row, so -1 flips the image vertically while x and depth
    // are unchanged.
    const double up = upDirection;
    Matrix4 result;
    result.m_rows[0].x = float(2.0 * nearPlane / (right - left));
    result.m_rows[0].z = float((right + left) / (right - left));
    result.m_rows[1].y = float(up * 2.0 * nearPlane / (top - bottom));
    result.m_rows[1].z = float(up * (top + bottom) / (top - bottom));
    // A finite far plane maps eye-space z = -near to -1 and z = -far to +1. For near 1 and far 3
    // this gives m22 = -2 and m23 = -3.
    if (farPlane < std::numeric_limits<double>::infinity()) {
        result.m_rows[2].z = float(-(farPlane + nearPlane) / (farPlane - nearPlane));
        result.m_rows[2].w = float(-2.0 * farPlane * nearPlane / (farPlane - nearPlane));
    } else {
        // As far grows, the two finite terms tend to -1 and -2*near, so an infinite far plane uses
        // those limits directly.
        result.m_rows[2].z = -1.0f;
        result.m_rows[2].w = float(-2.0 * nearPlane);
    }
    // Copies -z into w, so the later divide by w gives the perspective foreshortening.
    result.m_rows[3].z = -1.0f;
    return result;
}

Matrix4 Matrix4::orthogonalProjection(float left, float right, float bottom, float top, float nearPlane,
                                      float farPlane, float upDirection) {
    Matrix4 result;
    // Maps [left, right] linearly onto [-1, 1]; for left -1 and right 1 the scale is 1 and the
    // offset 0. Depth maps near to -1 and far to +1 in the same way.
    result.m_rows[0].x = 2.0f / (right - left);
    result.m_rows[0].w = -(right + left) / (right - left);
    result.m_rows[1].y = upDirection * 2.0f / (top - bottom);
    result.m_rows[1].w = -upDirection * (top + bottom) / (top - bottom);
    result.m_rows[2].z = -2.0f / (farPlane - nearPlane);
    result.m_rows[2].w = -(farPlane + nearPlane) / (farPlane - nearPlane);
    result.m_rows[3].w = 1.0f;
    return result;
}

void Matrix4::perspectiveProjectionParameters(double& left, double& right, double& bottom, double& top,
                                              double& nearPlane, double& farPlane, float upDirection) const {
    // Reads back the frustum that perspectiveProjection built, using only the six cells that
    // function fills. upDirection must match the value used there.
    const double m00 = m_rows[0].x;
    const double m02 = m_rows[0].z;
    const double m11 = m_rows[1].y;
    const double m12 = m_rows[1].z;
    const double m22 = m_rows[2].z;
    const double m23 = m_rows[2].w;
    const double up = upDirection;
    if (m22 != -1.0) {
        // k equals far / near. With m22 = -2, k = (-3)/(-1) = 3; then with m23 = -3, near =
        // -3*2/(-6) = 1 and far = 3.
        const double k = (m22 - 1.0) / (m22 + 1.0);
        nearPlane = m23 * (k - 1.0) / (-2.0 * k);
        farPlane = k * nearPlane;
    } else {
        // An m22 of exactly -1 marks the infinite-far form, whose m23 is -2*near.
        nearPlane = -m23 / 2.0;
        farPlane = std::numeric_limits<double>::infinity();
    }
    // Solves m02 = (r+l)/(r-l) and m00 = 2n/(r-l) for l, then recovers r from the width 2n/m00.
    // Bottom and top are found the same way after the up factor is divided out.
    left = nearPlane * (m02 - 1.0) / m00;
    right = 2.0 * nearPlane / m00 + left;
    bottom = nearPlane * (up * m12 - 1.0) / (up * m11);
    top = 2.0 * nearPlane / (up * m11) + bottom;
}

Vector4 Matrix4::column(int index) const {
    return Vector4(m_rows[0][index], m_rows[1][index], m_rows[2][index], m_rows[3][index]);
}

void Matrix4::setColumn(int index, const Vector4& value) {
    for (int r = 0; r < 4; ++r) {
        m_rows[r][index] = value[r];
    }
}

// Entry (r, c) is row r of this times column c of other, so (A * B) * v applies B first. Sums run
// in float.
Matrix4 Matrix4::operator*(const Matrix4& other) const {
    Matrix4 result;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) {
                sum += m_rows[r][k] * other.m_rows[k][c];
            }
            result.m_rows[r][c] = sum;
        }
    }
    return result;
}

Matrix4 Matrix4::operator*(float s) const {
    Matrix4 result;
    for (int r = 0; r < 4; ++r) {
        result.m_rows[r] = m_rows[r] * s;
    }
    return result;
}

// Treats v as a column vector: each component is one row dotted with v.
Vector4 Matrix4::operator*(const Vector4& v) const {
    return Vector4(m_rows[0].dot(v), m_rows[1].dot(v), m_rows[2].dot(v), m_rows[3].dot(v));
}

bool Matrix4::operator==(const Matrix4& other) const {
    // Bit-identical storage returns true at once; otherwise each row is compared through Vector4's
    // own inequality.
    if (std::memcmp(m_rows, other.m_rows, sizeof(m_rows)) == 0) {
        return true;
    }
    for (int r = 0; r < 4; ++r) {
        if (m_rows[r] != other.m_rows[r]) {
            return false;
        }
    }
    return true;
}

// The tolerance comes entirely from Vector4::fuzzyEq, and a single failing row makes the matrices
// unequal.
bool Matrix4::fuzzyEq(const Matrix4& other) const {
    for (int r = 0; r < 4; ++r) {
        if (!m_rows[r].fuzzyEq(other.m_rows[r])) {
            return false;
        }
    }
    return true;
}

Matrix4 Matrix4::transpose() const {
    Matrix4 result;
    for (int r = 0; r < 4; ++r) {
        // Row r of this becomes column r of the result.
        result.setColumn(r, m_rows[r]);
    }
    return result;
}

namespace {

// The 2 x 2 minors of the top two and the bottom two rows, shared by the determinant and the inverse.
struct Minors {
    // Six 2x2 determinants of rows 0 and 1, over the column pairs (0,1), (0,2), (0,3), (1,2),
    // (1,3), (2,3) in that order; bottom uses rows 2 and 3 with the same pair order.
    double top[6];
    double bottom[6];
};

Minors minorsOf(const Matrix4& m) {
    Minors minors;
    // Entries are widened to double, so the products and the later divide are computed in double
    // precision.
    auto a = [&m](int r, int c) { return double(m[r][c]); };
    minors.top[0] = a(0, 0) * a(1, 1) - a(1, 0) * a(0, 1);
    minors.top[1] = a(0, 0) * a(1, 2) - a(1, 0) * a(0, 2);
    minors.top[2] = a(0, 0) * a(1, 3) - a(1, 0) * a(0, 3);
    minors.top[3] = a(0, 1) * a(1, 2) - a(1, 1) * a(0, 2);
    minors.top[4] = a(0, 1) * a(1, 3) - a(1, 1) * a(0, 3);
    minors.top[5] = a(0, 2) * a(1, 3) - a(1, 2) * a(0, 3);
    minors.bottom[0] = a(2, 0) * a(3, 1) - a(3, 0) * a(2, 1);
    minors.bottom[1] = a(2, 0) * a(3, 2) - a(3, 0) * a(2, 2);
    minors.bottom[2] = a(2, 0) * a(3, 3) - a(3, 0) * a(2, 3);
    minors.bottom[3] = a(2, 1) * a(3, 2) - a(3, 1) * a(2, 2);
    minors.bottom[4] = a(2, 1) * a(3, 3) - a(3, 1) * a(2, 3);
    minors.bottom[5] = a(2, 2) * a(3, 3) - a(3, 2) * a(2, 3);
    return minors;
}

double determinantOf(const Minors& n) {
    const double* s = n.top;
    const double* c = n.bottom;
    // Laplace expansion along the top two rows. Each top minor pairs with the bottom minor of the
    // complementary columns, index i with 5 - i (for example columns (0,1) with (2,3)), with
    // alternating signs.
    return s[0] * c[5] - s[1] * c[4] + s[2] * c[3] + s[3] * c[2] - s[4] * c[1] + s[5] * c[0];
}

} // namespace

float Matrix4::determinant() const {
    return float(determinantOf(minorsOf(*this)));
}

Matrix4 Matrix4::inverse() const {
    const Minors minors = minorsOf(*this);
    const double* s = minors.top;
    const double* c = minors.bottom;
    const double inverseDeterminant = 1.0 / determinantOf(minors);
    auto a = [this](int r, int col) { return double(m_rows[r][col]); };
    // Each entry is the cofactor of the transposed position, built from one row's entries times
    // minors of the opposite row pair. For example, entry (0,0) expands rows 1 to 3 along row 1
    // using the bottom minors. Scaling the whole adjugate by 1/determinant then gives the inverse.
    const double adjugate[4][4] = {
        {a(1, 1) * c[5] - a(1, 2) * c[4] + a(1, 3) * c[3], -a(0, 1) * c[5] + a(0, 2) * c[4] - a(0, 3) * c[3],
         a(3, 1) * s[5] - a(3, 2) * s[4] + a(3, 3) * s[3], -a(2, 1) * s[5] + a(2, 2) * s[4] - a(2, 3) * s[3]},
        {-a(1, 0) * c[5] + a(1, 2) * c[2] - a(1, 3) * c[1], a(0, 0) * c[5] - a(0, 2) * c[2] + a(0, 3) * c[1],
         -a(3, 0) * s[5] + a(3, 2) * s[2] - a(3, 3) * s[1], a(2, 0) * s[5] - a(2, 2) * s[2] + a(2, 3) * s[1]},
        {a(1, 0) * c[4] - a(1, 1) * c[2] + a(1, 3) * c[0], -a(0, 0) * c[4] + a(0, 1) * c[2] - a(0, 3) * c[0],
         a(3, 0) * s[4] - a(3, 1) * s[2] + a(3, 3) * s[0], -a(2, 0) * s[4] + a(2, 1) * s[2] - a(2, 3) * s[0]},
        {-a(1, 0) * c[3] + a(1, 1) * c[1] - a(1, 2) * c[0], a(0, 0) * c[3] - a(0, 1) * c[1] + a(0, 2) * c[0],
         -a(3, 0) * s[3] + a(3, 1) * s[1] - a(3, 2) * s[0], a(2, 0) * s[3] - a(2, 1) * s[1] + a(2, 2) * s[0]},
    };
    Matrix4 result;
    for (int r = 0; r < 4; ++r) {
        for (int col = 0; col < 4; ++col) {
            // Values are narrowed back to float only after scaling.
            result.m_rows[r][col] = float(adjugate[r][col] * inverseDeterminant);
        }
    }
    return result;
}

Matrix3 Matrix4::upper3x3() const {
    return Matrix3::fromRows(m_rows[0].xyz(), m_rows[1].xyz(), m_rows[2].xyz());
}

CoordinateFrame Matrix4::toCoordinateFrame() const {
    Matrix3 rotation = upper3x3();
    // Orthonormalizing removes scale and shear from the upper 3x3, so the frame holds a pure
    // rotation. The bottom row is ignored.
    rotation.orthonormalize();
    return CoordinateFrame(rotation, Vector3(m_rows[0].w, m_rows[1].w, m_rows[2].w));
}

Vector3 Matrix4::transformPointHomogeneous(const Vector3& point, float w) const {
    const Vector4 result = *this * Vector4(point, w);
    // Divides by the transformed w. With a matrix from perspectiveProjection and w = 1, this is
    // the projection divide.
    return result.xyz() * (1.0f / result.w);
}

} // namespace Tarrow
