// UprightFrame: conversions to and from CoordinateFrame.
#include <Tarrow/math/UprightFrame.h>

#include <Tarrow/core/Any.h>

#include <cmath>

namespace Tarrow {

// Only the rotation's third column is read, so any roll about it is lost. For the identity,
// atan2(-0, -1) is -pi, which gives yaw 0 and pitch 0.
UprightFrame::UprightFrame(const CoordinateFrame& frame) : translation(frame.translation) {
    const Vector3 back = frame.rotation.column(2);
    yaw = float(double(std::atan2(-back.x, -back.z)) + pi);
    pitch = std::asin(-back.y);
}

// Expects a table named UprightFrame holding translation, pitch and yaw.
UprightFrame::UprightFrame(const Any& any) {
    any.verifyName("UprightFrame");
    any.verifyType(Any::TABLE);
    translation = Vector3(any["translation"]);
    pitch = float(any["pitch"]);
    yaw = float(any["yaw"]);
}

Any UprightFrame::toAny() const {
    Any result(Any::TABLE, "UprightFrame");
    result.set("translation", translation.toAny());
    result.set("pitch", pitch);
    result.set("yaw", yaw);
    return result;
}

CoordinateFrame UprightFrame::toCoordinateFrame() const {
    // The rotation is yaw about y times pitch about x, with no roll.
    return CoordinateFrame(Matrix3::fromAxisAngle(Vector3::unitY(), yaw) * Matrix3::fromAxisAngle(Vector3::unitX(), pitch),
                           translation);
}

} // namespace Tarrow
