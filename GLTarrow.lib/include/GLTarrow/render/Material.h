// The interface the rendering passes and ray queries see of a material.
#pragma once

#include <GLTarrow/render/MapComponent.h>
#include <GLTarrow/render/Proxy.h>
#include <Tarrow/core/ReferenceCountedObject.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/math/Vector2.h>

#include <memory>

namespace Tarrow {

class Surfel;
class TriangleHit;

/** A material resolves to itself, so surfaces and materials can be asked alike. */
class Material : public Proxy<Material>, public ReferenceCountedObject {
public:
    /** Whether the coverage at the texture coordinate lies below the threshold (alpha testing on the CPU). */
    virtual bool coverageLessThan(float alphaThreshold, const Vector2& texCoord) const = 0;

    /** Moves the material's texture maps between CPU and GPU memory. */
    virtual void setStorage(StoragePlacement placement) = 0;

    virtual const String& name() const = 0;

    /** The scattering sample of this material at a hit on one of its triangles, for light transport on the CPU. */
    virtual std::shared_ptr<Surfel> sample(const TriangleHit& hit) const = 0;
};

} // namespace Tarrow
