// The third-person manipulator's surface: bounds around its handles, drawing handed back to it.
#include <GLTarrow/tools/TPMSurface.h>

#include <GLTarrow/tools/ThirdPersonManipulator.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/math/Sphere.h>

namespace Tarrow {

// The surface keeps the raw pointer and does not own the manipulator.
std::shared_ptr<TPMSurface> TPMSurface::create(ThirdPersonManipulator* manipulator) {
    return std::shared_ptr<TPMSurface>(new TPMSurface(manipulator));
}

void TPMSurface::getCoordinateFrame(CoordinateFrame& cframe, bool previous) const {
    (void)previous;
    // Both the current and the previous frame are the manipulator's present frame.
    m_manipulator->getFrame(cframe);
}

void TPMSurface::getObjectSpaceBoundingBox(AABox& box, bool previous) const {
    (void)previous;
    // A fixed ±2 box that does not depend on the manipulator's size.
    box = AABox(Vector3(-2.0f, -2.0f, -2.0f), Vector3(2.0f, 2.0f, 2.0f));
}

void TPMSurface::getObjectSpaceBoundingSphere(Sphere& sphere, bool previous) const {
    (void)previous;
    // A radius-2 sphere, matching the box's half-width.
    sphere = Sphere(Vector3(0.0f, 0.0f, 0.0f), 2.0f);
}

void TPMSurface::renderHomogeneous(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces,
                                   const LocalLightingEnvironment& environment) const {
    (void)environment;
    for (const std::shared_ptr<Surface>& surface : surfaces) {
        // Every surface in the array is cast to TPMSurface, and each one draws its own
        // manipulator.
        static_cast<const TPMSurface&>(*surface).m_manipulator->render(rd);
    }
}

void TPMSurface::render(RenderDevice* rd, const LocalLightingEnvironment& environment) const {
    (void)environment;
    m_manipulator->render(rd);
}

void TPMSurface::renderWireframeHomogeneous(RenderDevice*, const Array<std::shared_ptr<Surface>>&, const Color4&,
                                            bool) const {}

void TPMSurface::sendGeometry(RenderDevice* rd) const {
    (void)rd;
    alwaysAssert(false, "Not implemented");
}

} // namespace Tarrow
