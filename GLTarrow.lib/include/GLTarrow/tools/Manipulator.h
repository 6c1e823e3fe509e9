// The interface of widgets that produce a camera or object frame: fly cameras, path players and
// in-scene handles all hand their result out the same way.
#pragma once

#include <GLTarrow/widget/Widget.h>
#include <Tarrow/math/CoordinateFrame.h>

namespace Tarrow {

class Manipulator : public Widget {
public:
    ~Manipulator() override = default;

    /** Places the manipulator at a frame; what it keeps of the frame is up to the manipulator. */
    virtual void setFrame(const CoordinateFrame& frame) = 0;

    virtual void setActive(bool active) = 0;
    virtual bool active() const = 0;

    virtual void getFrame(CoordinateFrame& frame) const = 0;

    /** The frame by value, filled through getFrame. */
    virtual CoordinateFrame frame() const {
        CoordinateFrame result;
        getFrame(result);
        return result;
    }

protected:
    Manipulator() = default;
};

} // namespace Tarrow
