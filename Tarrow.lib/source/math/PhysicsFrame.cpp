// PhysicsFrame: conversions to and from CoordinateFrame.
#include <Tarrow/math/PhysicsFrame.h>

namespace Tarrow {

PhysicsFrame::PhysicsFrame(const CoordinateFrame& frame)
    : rotation(frame.rotation), translation(frame.translation) {}

CoordinateFrame PhysicsFrame::toCoordinateFrame() const {
    return CoordinateFrame(rotation.toRotationMatrix(), translation);
}

bool PhysicsFrame::operator==(const PhysicsFrame& other) const {
    return translation == other.translation && (rotation == other.rotation || rotation == -other.rotation);
}

} // namespace Tarrow
