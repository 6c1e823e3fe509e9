// UprightFrame: conversions to and from CoordinateFrame.
#include <Tarrow/math/UprightFrame.h>

#include <cmath>

namespace Tarrow {

UprightFrame::UprightFrame(const CoordinateFrame& frame) : translation(frame.translation) {
    const Vector3 back = frame.rotation.column(2);
    yaw = float(double(std::atan2(-back.x, -back.z)) + pi);
    pitch = std::asin(-back.y);
}

CoordinateFrame UprightFrame::toCoordinateFrame() const {
    return CoordinateFrame(Matrix3::fromAxisAngle(Vector3::unitY(), yaw) * Matrix3::fromAxisAngle(Vector3::unitX(), pitch),
                           translation);
}

} // namespace Tarrow
