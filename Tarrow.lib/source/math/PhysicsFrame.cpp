// PhysicsFrame: conversions to and from CoordinateFrame.
#include <Tarrow/math/PhysicsFrame.h>

#include <Tarrow/core/Any.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/math/UprightFrame.h>

namespace Tarrow {

// The rotation matrix becomes the quaternion member, and translation is copied unchanged.
PhysicsFrame::PhysicsFrame(const CoordinateFrame& frame)
    : rotation(frame.rotation), translation(frame.translation) {}

PhysicsFrame::PhysicsFrame(const Any& any) {
    // Names are lower-cased and matched by prefix. Vector3 and Point3 set only the translation,
    // and Matrix3 only the rotation, leaving the other member at its default.
    const String lower = toLower(any.name());
    if (beginsWith(lower, "vector3") || beginsWith(lower, "point3")) {
        translation = Vector3(any);
    } else if (beginsWith(lower, "matrix3")) {
        rotation = Quat(Matrix3(any));
    } else if (beginsWith(lower, "cframe") || beginsWith(lower, "coordinateframe") || beginsWith(lower, "matrix4")) {
        *this = PhysicsFrame(CoordinateFrame(any));
    } else if (beginsWith(lower, "uprightframe")) {
        *this = PhysicsFrame(UprightFrame(any).toCoordinateFrame());
    } else if (beginsWith(lower, "pframe") || beginsWith(lower, "physicsframe")) {
        // The array form must hold exactly two entries, rotation first and then translation.
        if (any.type() == Any::ARRAY) {
            any.verifySize(2);
            rotation = Quat(any[0]);
            translation = Vector3(any[1]);
        } else {
            // Table keys are matched case-insensitively, absent keys keep their defaults, and any
            // other key fails verification.
            for (const auto& entry : any.table()) {
                const String key = toLower(entry.key);
                if (key == "translation") {
                    translation = Vector3(entry.value);
                } else if (key == "rotation") {
                    rotation = Quat(entry.value);
                } else {
                    any.verify(false, "Illegal table key: " + entry.key);
                }
            }
        }
    } else {
        any.verify(false, "Unrecognized class name where a PhysicsFrame or equivalent was expected.");
    }
}

// The text form is written as a CoordinateFrame rather than as a PhysicsFrame table.
Any PhysicsFrame::toAny() const {
    return toCoordinateFrame().toAny();
}

CoordinateFrame PhysicsFrame::toCoordinateFrame() const {
    return CoordinateFrame(rotation.toRotationMatrix(), translation);
}

bool PhysicsFrame::operator==(const PhysicsFrame& other) const {
    // q and -q describe the same rotation, so either sign matches; components are compared
    // exactly, not within a tolerance.
    return translation == other.translation && (rotation == other.rotation || rotation == -other.rotation);
}

} // namespace Tarrow
