// Quat: the largest-diagonal conversion from matrices, the matrix of a quaternion and slerp.
#include <Tarrow/math/Quat.h>

#include <Tarrow/core/Any.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/math/Matrix3.h>

namespace Tarrow {

Quat::Quat(const Matrix3& m) {
    // The components are the textbook ones scaled by -4 times the largest-axis component, which needs
    // no square root; near the identity they all vanish, hence the fallback below.
    static constexpr int next[3] = {1, 2, 0};
    int i = (m[0][0] >= m[1][1]) ? 0 : 1;
    if (m[i][i] < m[2][2]) {
        i = 2;
    }
    const int j = next[i];
    const int k = next[j];
    float q[3];
    q[i] = m[j][j] + m[k][k] - m[i][i] - 1.0f;
    q[j] = -(m[i][j] + m[j][i]);
    q[k] = -(m[i][k] + m[k][i]);
    const float scalar = m[j][k] - m[k][j];
    const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + scalar * scalar);
    if (length > 1e-5f) {
        const float inverse = 1.0f / length;
        x = q[0] * inverse;
        y = q[1] * inverse;
        z = q[2] * inverse;
        w = scalar * inverse;
    } else {
        x = y = z = 0.0f;
        w = 1.0f;
    }
}

Quat::Quat(const Any& any) {
    if (beginsWith(toLower(any.name()), "matrix3")) {
        *this = Quat(Matrix3(any));
        return;
    }
    any.verifyName("Quat");
    any.verifyType(Any::ARRAY);
    // No size check: a missing element fails when it is read, and extra ones are ignored.
    x = float(any[0]);
    y = float(any[1]);
    z = float(any[2]);
    w = float(any[3]);
}

Quat Quat::fromAxisAngleRotation(const Vector3& axis, float angle) {
    const float half = angle * 0.5f;
    const float s = std::sin(half);
    return Quat(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
}

Quat Quat::operator*(const Quat& q) const {
    return Quat(w * q.x + x * q.w + y * q.z - z * q.y, w * q.y + y * q.w + z * q.x - x * q.z,
                w * q.z + z * q.w + x * q.y - y * q.x, w * q.w - x * q.x - y * q.y - z * q.z);
}

Matrix3 Quat::toRotationMatrix() const {
    const Quat n = *this * (1.0f / std::sqrt(dot(*this)));
    const float xx = n.x * n.x, yy = n.y * n.y, zz = n.z * n.z;
    const float xy = n.x * n.y, xz = n.x * n.z, yz = n.y * n.z;
    const float xw = n.x * n.w, yw = n.y * n.w, zw = n.z * n.w;
    return Matrix3(1.0f - 2.0f * (yy + zz), 2.0f * (xy - zw), 2.0f * (xz + yw),
                   2.0f * (xy + zw), 1.0f - 2.0f * (xx + zz), 2.0f * (yz - xw),
                   2.0f * (xz - yw), 2.0f * (yz + xw), 1.0f - 2.0f * (xx + yy));
}

Quat Quat::slerp(const Quat& other, float alpha, float threshold, float maxAngle) const {
    Quat target = other;
    float cosine = dot(target);
    if (cosine < 0.0f) {
        // q and -q are the same rotation; take the one on the shorter arc.
        target = -target;
        cosine = -cosine;
    }
    double angleDouble;
    if (cosine <= -1.0f) {
        angleDouble = pi;
    } else if (cosine >= 1.0f) {
        angleDouble = 0.0;
    } else {
        angleDouble = std::acos(double(cosine));
    }
    const float angle = float(angleDouble);
    if (2.0f * angle * alpha > maxAngle) {
        alpha = maxAngle * 0.5f / angle;
    }
    if (angle >= threshold) {
        const float inverseSine = 1.0f / std::sin(angle);
        return (*this * std::sin((1.0f - alpha) * angle) + target * std::sin(alpha * angle)) * inverseSine;
    }
    const Quat blend = *this * (1.0f - alpha) + target * alpha;
    return blend * (1.0f / blend.length());
}

} // namespace Tarrow
