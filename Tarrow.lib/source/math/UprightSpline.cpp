// UprightSpline: the camera-path text form and yaw unwrapping.
#include <Tarrow/math/UprightSpline.h>

#include <cmath>

namespace Tarrow {

// An unrecognised extrapolation name gives CYCLIC, as fromString does; each control entry is read
// as an UprightFrame.
UprightSpline::UprightSpline(const Any& any) {
    any.verifyName("UprightSpline");
    any.verifyType(Any::TABLE);
    extrapolationMode = SplineExtrapolationMode::fromString(any["extrapolationMode"].string());
    const Any& controls = any["control"];
    controls.verifyType(Any::ARRAY);
    control.resize(size_t(controls.size()));
    for (int k = 0; k < controls.size(); ++k) {
        control[k] = UprightFrame(controls[k]);
    }
    any["time"].getArray(time);
    verifyControlPoints(any);
}

Any UprightSpline::toAny(const String& name) const {
    Any result(Any::TABLE, name);
    result.set("extrapolationMode", extrapolationMode.toString());
    result.set("control", Any(control, ""));
    result.set("time", Any(time, ""));
    return result;
}

namespace {

// Into [0, 2 pi) when outside it.
double wrapAngle(double angle) {
    if (angle < 0.0 || angle >= 6.28318531) {
        // Removes whole turns: -1 is floor -1 turns and becomes about 5.283.
        angle -= std::floor(angle * 0.1591549430204534) * 6.28318531;
    }
    return angle;
}

} // namespace

// Each yaw is compared with the already adjusted yaw before it, so the chain can leave [0, 2 pi).
// Yaws 0.1 then 6.2 differ by 6.1, that difference is brought down a full turn to about -0.183,
// and the second yaw becomes about -0.083.
void UprightSpline::alignControlPoints(UprightFrame* points, int count) const {
    // Consecutive yaws are brought within about pi of each other so the path turns the short way.
    for (int k = 1; k < count; ++k) {
        const float previous = points[k - 1].yaw;
        const float current = points[k].yaw;
        // Gaps of at most pi are left untouched.
        if (std::fabs(double(current) - double(previous)) > pi) {
            const double wrappedPrevious = wrapAngle(previous);
            const double wrappedCurrent = wrapAngle(current);
            float difference = float(wrappedCurrent) - float(wrappedPrevious);
            if (difference < -piFloat) {
                difference += 6.2831855f;
            } else if (difference > piFloat) {
                difference -= 6.2831855f;
            }
            points[k].yaw = difference + previous;
        }
    }
}

} // namespace Tarrow
