// Base of everything drawn in the 2-D pass, ordered by depth.
#pragma once

#include <Tarrow/core/ReferenceCountedObject.h>
#include <Tarrow/math/Rect2D.h>

namespace Tarrow {

class RenderDevice;

/** A 2-D drawable. Smaller depths are nearer the viewer and are drawn later. */
class Surface2D : public ReferenceCountedObject {
public:
    ~Surface2D() override = default;

    /** Draws in the 2-D pass. */
    virtual void render(RenderDevice* renderDevice) const = 0;

    /** The screen area covered, in pixels with y down. */
    virtual Rect2D bounds() const = 0;

    virtual float depth() const = 0;
};

} // namespace Tarrow
