// Rigid transform (rotation matrix and translation) of cameras, entities, models and boxes.
#pragma once

#include <Tarrow/math/Matrix3.h>
#include <Tarrow/math/Vector3.h>

namespace Tarrow {

class AABox;
class Any;
class Box;
class Frustum;
class Matrix4;
class Plane;
class Ray;
class Sphere;

class CoordinateFrame {
public:
    /** Object-to-world rotation; its columns are the object's axes in world space. */
    Matrix3 rotation;
    Vector3 translation;

    /** The identity frame. */
    CoordinateFrame() = default;
    CoordinateFrame(const Matrix3& rotation, const Vector3& translation)
        : rotation(rotation), translation(translation) {}
    explicit CoordinateFrame(const Vector3& translation) : translation(translation) {}
    explicit CoordinateFrame(const Matrix3& rotation) : rotation(rotation) {}

    /**
     Reads every frame form: CFrame::fromXYZYPRDegrees(x, y, z [, yaw [, pitch [, roll]]]) (angles in
     degrees), CFrame(rotation, translation) or CFrame { rotation = ...; translation = ... }, and
     Vector3, Point3, Matrix3, Matrix4 and PhysicsFrame values.
    */
    explicit CoordinateFrame(const Any& any);
    /** CFrame::fromXYZYPRDegrees(x, y, z, yaw, pitch, roll) with angles that are zero left off the end. */
    Any toAny() const;

    /** Translation (x, y, z) and the rotation Ry(yaw) * Rx(pitch) * Rz(roll), angles in radians. */
    static CoordinateFrame fromXYZYPRRadians(float x, float y, float z, float yaw = 0.0f, float pitch = 0.0f,
                                             float roll = 0.0f);
    /** The same with the angles in degrees. */
    static CoordinateFrame fromXYZYPRDegrees(float x, float y, float z, float yaw = 0.0f, float pitch = 0.0f,
                                             float roll = 0.0f);
    void toXYZYPRRadians(float& x, float& y, float& z, float& yaw, float& pitch, float& roll) const;
    void toXYZYPRDegrees(float& x, float& y, float& z, float& yaw, float& pitch, float& roll) const;

    /** Composition: (R1, t1) * (R2, t2) = (R1 R2, R1 t2 + t1). */
    CoordinateFrame operator*(const CoordinateFrame& other) const {
        return CoordinateFrame(rotation * other.rotation, rotation * other.translation + translation);
    }
    /** Exact element-by-element comparison. */
    bool operator==(const CoordinateFrame& other) const {
        return rotation == other.rotation && translation == other.translation;
    }
    bool operator!=(const CoordinateFrame& other) const { return !(*this == other); }
    bool fuzzyEq(const CoordinateFrame& other) const {
        return rotation.fuzzyEq(other.rotation) && translation.fuzzyEq(other.translation);
    }

    /** The inverse of a rigid frame: (R^T, -(R^T t)). */
    CoordinateFrame inverse() const;
    bool isIdentity() const;

    Vector3 pointToWorldSpace(const Vector3& point) const { return rotation * point + translation; }
    Vector3 vectorToWorldSpace(const Vector3& vector) const { return rotation * vector; }
    Vector3 pointToObjectSpace(const Vector3& point) const;
    Vector3 vectorToObjectSpace(const Vector3& vector) const;
    /** Frames of other objects moved into or out of this frame. */
    CoordinateFrame toWorldSpace(const CoordinateFrame& frame) const { return *this * frame; }
    CoordinateFrame toObjectSpace(const CoordinateFrame& frame) const { return inverse() * frame; }

    Plane toWorldSpace(const Plane& plane) const;
    /** An infinite box is returned unchanged. */
    Box toWorldSpace(const Box& box) const;
    Box toObjectSpace(const Box& box) const;
    Box toWorldSpace(const AABox& box) const;
    /** The bounds of the moved box; an empty box stays empty and one with an infinite side becomes AABox::inf. */
    void toWorldSpace(const AABox& box, AABox& result) const;
    Sphere toWorldSpace(const Sphere& sphere) const;
    Ray toWorldSpace(const Ray& ray) const;
    Ray toObjectSpace(const Ray& ray) const;
    /** Points at infinity (w = 0) only turn. */
    Frustum toWorldSpace(const Frustum& frustum) const;

    /** The camera convention: the frame looks down its -z axis. */
    Vector3 lookVector() const { return -rotation.column(2); }
    Vector3 upVector() const { return rotation.column(1); }
    Vector3 rightVector() const { return rotation.column(0); }

    /**
     Between this frame (alpha 0) and other (alpha 1): the rotations slerped through quaternions, the
     translations blended linearly. Alpha exactly 0 or 1 returns a frame unchanged.
    */
    CoordinateFrame lerp(const CoordinateFrame& other, float alpha) const;

    /**
     Turns the frame to look at a target (down its -z axis) with up as near the given direction as
     possible; the translation stays. An up parallel to the view falls back to the x, then the y axis.
    */
    void lookAt(const Vector3& target, const Vector3& up = Vector3::unitY());

    Matrix4 toMatrix4() const;
};

} // namespace Tarrow
