// The surface through which the third-person manipulator draws itself in the 3-D passes.
#pragma once

#include <GLTarrow/render/Surface.h>

#include <memory>

namespace Tarrow {

class ThirdPersonManipulator;

/**
 Owned by its manipulator, which poses the same surface every frame while active. It reports
 transmission, so the forward pass draws it after every opaque surface.
*/
class TPMSurface : public Surface {
public:
    /** `manipulator` owns the surface and must outlive it. */
    static std::shared_ptr<TPMSurface> create(ThirdPersonManipulator* manipulator);

    String name() const override { return "ThirdPersonManipulator"; }

    /** The controlled frame, now and for the previous frame alike. */
    void getCoordinateFrame(CoordinateFrame& cframe, bool previous = false) const override;
    void getObjectSpaceBoundingBox(AABox& box, bool previous = false) const override;
    void getObjectSpaceBoundingSphere(Sphere& sphere, bool previous = false) const override;

    bool hasTransmission() const override { return true; }

    /** Each surface's manipulator draws itself; the lighting environment is not used. */
    void renderHomogeneous(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces,
                           const LocalLightingEnvironment& environment) const override;
    void render(RenderDevice* rd, const LocalLightingEnvironment& environment) const override;

    void renderWireframeHomogeneous(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces,
                                    const Color4& color, bool previous) const override;
    bool canRenderIntoGBuffer() const override { return false; }

    /** Handles are lines drawn by the manipulator; there is no geometry to send. */
    void sendGeometry(RenderDevice* rd) const override;

protected:
    explicit TPMSurface(ThirdPersonManipulator* manipulator) : m_manipulator(manipulator) {}

private:
    /** Not owned: the manipulator owns this surface. */
    ThirdPersonManipulator* m_manipulator;
};

} // namespace Tarrow
