// CoordinateFrame: inversion, Euler-angle forms, interpolation and look-at.
#include <Tarrow/math/CoordinateFrame.h>

#include <Tarrow/core/Any.h>
#include <Tarrow/core/AnyTableReader.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/math/Matrix4.h>
#include <Tarrow/math/PhysicsFrame.h>
#include <Tarrow/math/Quat.h>

#include <cmath>

namespace Tarrow {

// Dispatches on the upper-cased name. Vector3 and Point3 set only the translation, and Matrix3
// sets only the rotation. CFrame takes a [rotation, translation] array or a table with optional
// keys. Any other name must be fromXYZYPRDegrees.
CoordinateFrame::CoordinateFrame(const Any& any) {
    const String upper = toUpper(any.name());
    if (beginsWith(upper, "VECTOR3") || beginsWith(upper, "POINT3")) {
        translation = Vector3(any);
    } else if (beginsWith(upper, "MATRIX3")) {
        rotation = Matrix3(any);
    } else if (beginsWith(upper, "MATRIX4")) {
        *this = Matrix4(any).toCoordinateFrame();
    } else if (upper == "CFRAME" || upper == "COORDINATEFRAME") {
        any.verifyType(Any::TABLE, Any::ARRAY);
        if (any.type() == Any::ARRAY) {
            any.verifySize(2);
            rotation = Matrix3(any[0]);
            translation = Vector3(any[1]);
        } else {
            AnyTableReader reader(any);
            reader.getIfPresent("translation", translation);
            reader.getIfPresent("rotation", rotation);
            reader.verifyDone();
        }
    } else if (beginsWith(upper, "PHYSICSFRAME") || beginsWith(upper, "PFRAME")) {
        *this = PhysicsFrame(any).toCoordinateFrame();
    } else {
        any.verifyName("CFrame::fromXYZYPRDegrees", "CoordinateFrame::fromXYZYPRDegrees");
        any.verifyType(Any::ARRAY);
        any.verifySize(3, 6);
        float angles[3] = {0.0f, 0.0f, 0.0f};
        // Elements 3 to 5 are yaw, pitch and roll in degrees; any that are missing stay zero.
        for (int i = 3; i < any.size(); ++i) {
            angles[i - 3] = float(any[i].number());
        }
        *this = fromXYZYPRDegrees(float(any[0]), float(any[1]), float(any[2]), angles[0], angles[1], angles[2]);
    }
}

// Always writes the position-and-degrees form. For example, a frame with only a 90 degree yaw
// writes x, y, z, 90. A non-zero roll forces yaw and pitch to be written too, so each angle keeps
// its position.
Any CoordinateFrame::toAny() const {
    float x, y, z, yaw, pitch, roll;
    toXYZYPRDegrees(x, y, z, yaw, pitch, roll);
    Any result(Any::ARRAY, "CFrame::fromXYZYPRDegrees");
    result.append(x, y, z);
    // Trailing angles that are zero are left out, so an unrotated frame reads as a plain position.
    const bool hasRoll = !Tarrow::fuzzyEq(roll, 0.0f);
    const bool hasPitch = hasRoll || !Tarrow::fuzzyEq(pitch, 0.0f);
    const bool hasYaw = hasPitch || !Tarrow::fuzzyEq(yaw, 0.0f);
    if (hasYaw) {
        result.append(yaw);
    }
    if (hasPitch) {
        result.append(pitch);
    }
    if (hasRoll) {
        result.append(roll);
    }
    return result;
}

// The rotation is Ry(yaw) * Rx(pitch) * Rz(roll), with angles in radians.
CoordinateFrame CoordinateFrame::fromXYZYPRRadians(float x, float y, float z, float yaw, float pitch, float roll) {
    return CoordinateFrame(Matrix3::fromEulerAnglesYXZ(yaw, pitch, roll), Vector3(x, y, z));
}

CoordinateFrame CoordinateFrame::fromXYZYPRDegrees(float x, float y, float z, float yaw, float pitch, float roll) {
    return fromXYZYPRRadians(x, y, z, degreesToRadians(yaw), degreesToRadians(pitch), degreesToRadians(roll));
}

// Angles come from Matrix3::toEulerAnglesYXZ, whose gimbal-lock result is not passed on.
void CoordinateFrame::toXYZYPRRadians(float& x, float& y, float& z, float& yaw, float& pitch, float& roll) const {
    x = translation.x;
    y = translation.y;
    z = translation.z;
    rotation.toEulerAnglesYXZ(yaw, pitch, roll);
}

void CoordinateFrame::toXYZYPRDegrees(float& x, float& y, float& z, float& yaw, float& pitch, float& roll) const {
    toXYZYPRRadians(x, y, z, yaw, pitch, roll);
    yaw = radiansToDegrees(yaw);
    pitch = radiansToDegrees(pitch);
    roll = radiansToDegrees(roll);
}

// The transpose stands in for the inverse rotation, which holds only for an orthonormal rotation.
// With the identity rotation, translation (1,2,3) inverts to (-1,-2,-3).
CoordinateFrame CoordinateFrame::inverse() const {
    const Matrix3 transposed = rotation.transpose();
    return CoordinateFrame(transposed, -(transposed * translation));
}

// Both tests are exact comparisons, so a rotation that differs only by rounding is not the
// identity.
bool CoordinateFrame::isIdentity() const {
    return translation == Vector3::zero() && rotation == Matrix3::identity();
}

// Also uses the transpose as the inverse, like inverse().
Vector3 CoordinateFrame::pointToObjectSpace(const Vector3& point) const {
    return rotation.transpose() * (point - translation);
}

Vector3 CoordinateFrame::vectorToObjectSpace(const Vector3& vector) const {
    return rotation.transpose() * vector;
}

// Alpha exactly 0 or 1 returns that frame unchanged, with no slerp rounding. Otherwise the
// rotations are slerped through Quat and the translations are mixed linearly.
CoordinateFrame CoordinateFrame::lerp(const CoordinateFrame& other, float alpha) const {
    if (alpha == 1.0f) {
        return other;
    }
    if (alpha == 0.0f) {
        return *this;
    }
    const Quat from(rotation);
    const Quat to(other.rotation);
    return CoordinateFrame(from.slerp(to, alpha, 0.05f).toRotationMatrix(),
                           translation * (1.0f - alpha) + other.translation * alpha);
}

// Only the rotation changes and the position stays. The z column points away from the target. If
// up is within about 8 degrees of the look line (|dot| > 0.99), unit x and then unit y replace it.
// x = up cross z and y = z cross x then form a right-handed orthonormal basis.
void CoordinateFrame::lookAt(const Vector3& target, const Vector3& upDirection) {
    Vector3 up = upDirection / upDirection.length();
    const Vector3 look = (target - translation).direction();
    if (std::fabs(look.dot(up)) > 0.99f) {
        up = Vector3::unitX();
        if (std::fabs(look.dot(up)) > 0.99f) {
            up = Vector3::unitY();
        }
    }
    const Vector3 z = -look;
    const Vector3 upPerpendicular = (up - look * look.dot(up)).direction();
    const Vector3 x = upPerpendicular.cross(z).direction();
    const Vector3 y = z.cross(x);
    rotation.setColumn(0, x);
    rotation.setColumn(1, y);
    rotation.setColumn(2, z);
}

Matrix4 CoordinateFrame::toMatrix4() const {
    return Matrix4(rotation, translation);
}

} // namespace Tarrow
