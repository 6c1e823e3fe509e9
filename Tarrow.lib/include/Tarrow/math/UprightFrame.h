// Camera-path frame: a translation with pitch and yaw and no roll, so recorded paths stay level.
#pragma once

#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/Vector3.h>

namespace Tarrow {

class Any;

class UprightFrame {
public:
    Vector3 translation;
    /** Radians; the rotation is Ry(yaw) * Rx(pitch). */
    float pitch = 0.0f;
    float yaw = 0.0f;

    UprightFrame() = default;
    UprightFrame(const Vector3& translation, float pitch, float yaw)
        : translation(translation), pitch(pitch), yaw(yaw) {}
    /** Any roll of the frame is lost; yaw comes out in (0, 2 pi] up to rounding. */
    explicit UprightFrame(const CoordinateFrame& frame);

    /** Reads UprightFrame { translation = Vector3(...); pitch = radians; yaw = radians }, all keys required. */
    explicit UprightFrame(const Any& any);
    Any toAny() const;

    CoordinateFrame toCoordinateFrame() const;

    /** All five components scaled. */
    UprightFrame operator*(float s) const { return UprightFrame(translation * s, pitch * s, yaw * s); }
    UprightFrame operator+(const UprightFrame& other) const {
        return UprightFrame(translation + other.translation, pitch + other.pitch, yaw + other.yaw);
    }
    bool operator==(const UprightFrame& other) const {
        return translation == other.translation && pitch == other.pitch && yaw == other.yaw;
    }
    bool operator!=(const UprightFrame& other) const { return !(*this == other); }
};

} // namespace Tarrow
