// PhysicsFrameSpline: the motion-track text form, quaternion hemispheres and renormalisation.
#include <Tarrow/math/PhysicsFrameSpline.h>

namespace Tarrow {

// The spline names are matched by prefix and case-sensitively. A matching value is read as a table
// of fields and closed with verifyDone.
PhysicsFrameSpline::PhysicsFrameSpline(const Any& any) {
    static const char* const splineNames[] = {"PFrameSpline",  "PhysicsFrameSpline", "CFrameSpline",
                                              "CoordinateFrameSpline", "UprightSpline", "UprightFrameSpline"};
    const String& name = any.name();
    for (const char* splineName : splineNames) {
        if (beginsWith(name, splineName)) {
            AnyTableReader reader(any);
            readFields(reader, any);
            reader.verifyDone();
            return;
        }
    }
    // Anything else is one frame that holds still.
    append(0.0f, PhysicsFrame(any));
}

void PhysicsFrameSpline::alignControlPoints(PhysicsFrame* points, int count) const {
    for (int k = 1; k < count; ++k) {
        // Each rotation is flipped to lie within 90 degrees of its already-aligned predecessor, so
        // the pass must run in index order. Neighbours then interpolate along the shorter arc, and
        // a NaN dot also flips.
        if (!(points[k].rotation.dot(points[k - 1].rotation) >= 0.0f)) {
            points[k].rotation = -points[k].rotation;
        }
    }
}

void PhysicsFrameSpline::renormalize(PhysicsFrame& value) const {
    // Only the rotation is rescaled to unit length; the translation stays as it is.
    value.rotation = value.rotation * (1.0f / value.rotation.length());
}

} // namespace Tarrow

namespace Tarrow {

void PhysicsFrameSpline::scaleControlPoints(float factor) {
    // Only translations are scaled; rotations are unchanged.
    for (PhysicsFrame& frame : control) {
        frame.translation *= factor;
    }
}

} // namespace Tarrow
