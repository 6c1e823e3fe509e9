// Base of everything drawn in the 2-D pass, ordered by depth.
#pragma once

#include <Tarrow/core/Array.h>
#include <Tarrow/core/ReferenceCountedObject.h>
#include <Tarrow/math/Rect2D.h>

#include <memory>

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

    /** Deepest first (greatest depth); equal depths keep no particular order. */
    static void sort(Array<std::shared_ptr<Surface2D>>& surfaces);

    /**
     The 2-D pass: the device in 2-D mode (pushed and popped around the pass), the surfaces sorted
     and drawn deepest first, so nearer ones cover them. An empty array does nothing.
    */
    static void sortAndRender(RenderDevice* renderDevice, Array<std::shared_ptr<Surface2D>>& surfaces);
};

} // namespace Tarrow
