// The motion of an entity: physics frames over time, blended with their quaternions on one hemisphere.
#pragma once

#include <Tarrow/math/PhysicsFrame.h>
#include <Tarrow/math/Spline.h>

namespace Tarrow {

class PhysicsFrameSpline : public Spline<PhysicsFrame> {
public:
    PhysicsFrameSpline() = default;
    /**
     Reads a table named PFrameSpline, PhysicsFrameSpline, CFrameSpline, CoordinateFrameSpline,
     UprightSpline or UprightFrameSpline (prefixes, letter case included), rejecting unknown keys;
     any other value is read as one frame at time 0.
    */
    explicit PhysicsFrameSpline(const Any& any);

    /** Multiplies every control point's translation by the factor; rotations, times and modes stay. */
    void scaleControlPoints(float factor);

    using Spline<PhysicsFrame>::toAny;
    /** The table named "PFrameSpline" with all five keys. */
    Any toAny() const { return toAny("PFrameSpline"); }

protected:
    /** Negates quaternions as needed so that neighbours lie on the same hemisphere. */
    void alignControlPoints(PhysicsFrame* points, int count) const override;
    /** Scales the quaternion to unit length. */
    void renormalize(PhysicsFrame& value) const override;
};

} // namespace Tarrow
