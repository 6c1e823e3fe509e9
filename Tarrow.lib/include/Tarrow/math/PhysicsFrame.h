// Rigid frame with its rotation as a quaternion, so that frames can be interpolated and splined.
#pragma once

#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/Quat.h>
#include <Tarrow/math/Vector3.h>

namespace Tarrow {

class Any;

class PhysicsFrame {
public:
    /** Not necessarily normalised. */
    Quat rotation;
    Vector3 translation;

    /** The identity quaternion with zero translation. */
    PhysicsFrame() = default;
    PhysicsFrame(const Quat& rotation, const Vector3& translation) : rotation(rotation), translation(translation) {}
    explicit PhysicsFrame(const CoordinateFrame& frame);
    /**
     Reads PFrame(quat, translation) or PFrame { rotation = Quat(...); translation = Vector3(...) }
     (keys without letter case), and every CoordinateFrame, UprightFrame, Vector3 and Matrix3 form.
    */
    explicit PhysicsFrame(const Any& any);
    virtual ~PhysicsFrame() = default;

    PhysicsFrame(const PhysicsFrame&) = default;
    PhysicsFrame& operator=(const PhysicsFrame&) = default;

    CoordinateFrame toCoordinateFrame() const;
    /** Written as the CoordinateFrame form. */
    Any toAny() const;

    /** All seven components scaled. */
    PhysicsFrame operator*(float s) const { return PhysicsFrame(rotation * s, translation * s); }
    /** Component-wise sum of all seven components. */
    PhysicsFrame operator+(const PhysicsFrame& other) const {
        return PhysicsFrame(rotation + other.rotation, translation + other.translation);
    }
    /** Equal translations, and quaternions equal either as they are or with one negated. */
    bool operator==(const PhysicsFrame& other) const;
    bool operator!=(const PhysicsFrame& other) const { return !(*this == other); }
};

} // namespace Tarrow
