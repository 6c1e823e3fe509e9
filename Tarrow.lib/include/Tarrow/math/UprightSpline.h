// A recorded camera path: upright frames whose yaws are unwrapped so the camera turns the short way.
#pragma once

#include <Tarrow/math/Spline.h>
#include <Tarrow/math/UprightFrame.h>

namespace Tarrow {

class UprightSpline : public Spline<UprightFrame> {
public:
    UprightSpline() = default;
    /**
     Reads an UprightSpline table with the required keys extrapolationMode, control (UprightFrame
     tables) and time; other keys are not read, and the interpolation stays cubic.
    */
    explicit UprightSpline(const Any& any);

    /** The three keys extrapolationMode, control and time. */
    Any toAny(const String& name) const override;
    Any toAny() const { return toAny("UprightSpline"); }

protected:
    void alignControlPoints(UprightFrame* points, int count) const override;
};

} // namespace Tarrow
