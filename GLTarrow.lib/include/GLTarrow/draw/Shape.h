// A debug shape that draws itself in a given frame: the base of what debugDraw shows for a while.
#pragma once

#include <Tarrow/core/ReferenceCountedObject.h>
#include <Tarrow/math/AABox.h>
#include <Tarrow/math/Box.h>
#include <Tarrow/math/Color4.h>
#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/Sphere.h>
#include <Tarrow/math/Vector3.h>

#include <cstdint>

namespace Tarrow {

class RenderDevice;

/** Shapes are drawn in object space; render composes the given frame with the device's current one. */
class Shape : public ReferenceCountedObject {
public:
    enum Type : int32_t { BOX = 2, AXES = 9 };

    ~Shape() override = default;

    virtual Type type() const = 0;
    virtual void render(RenderDevice* rd, const CoordinateFrame& frame, const Color4& solidColor,
                        const Color4& wireColor) = 0;

    /** The box of a box shape; an empty box for other kinds. */
    virtual const Box& box() const;
    /** The frame of an axes shape; the identity for other kinds. */
    virtual const CoordinateFrame& frame() const;

    virtual float area() const { return 0.0f; }
    virtual float volume() const { return 0.0f; }
    virtual Vector3 center() const = 0;
    virtual Sphere boundingSphere() const = 0;
    virtual AABox boundingAABox() const = 0;
};

} // namespace Tarrow
