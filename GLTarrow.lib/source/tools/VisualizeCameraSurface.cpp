// Camera figures for the scene editor: lit by the scene's lights and its first environment map.
#include <GLTarrow/tools/VisualizeCameraSurface.h>

#include <GLTarrow/draw/Draw.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/render/LocalLightingEnvironment.h>
#include <GLTarrow/scene/Camera.h>
#include <GLTarrow/scene/Light.h>
#include <Tarrow/math/AABox.h>
#include <Tarrow/math/Sphere.h>

#include <cmath>

namespace Tarrow {

namespace {

constexpr float halfSize = 0.2f;

/**
 The first environment map's mean colour times its constant. Black without a map, and where the
 mean was never computed (a rendered map), so that no NaN reaches the fixed-function light model.
*/
Color3 ambientOf(const LocalLightingEnvironment& environment) {
    if (environment.environmentMapArray.size() == 0 || environment.environmentMapArray[0].texture == nullptr) {
        return Color3(0.0f, 0.0f, 0.0f);
    }
    const ScaledTexture& map = environment.environmentMapArray[0];
    const Color4& mean = map.texture->mean();
    const auto finite = [](float channel) { return std::isfinite(channel) ? channel : 0.0f; };
    return Color3(finite(mean.r), finite(mean.g), finite(mean.b)) * map.constant;
}

} // namespace

std::shared_ptr<VisualizeCameraSurface> VisualizeCameraSurface::create(const std::shared_ptr<Camera>& camera) {
    return std::shared_ptr<VisualizeCameraSurface>(new VisualizeCameraSurface(camera));
}

String VisualizeCameraSurface::name() const {
    return m_camera->name();
}

void VisualizeCameraSurface::getCoordinateFrame(CoordinateFrame& cframe, bool previous) const {
    cframe = previous ? m_camera->previousFrame() : m_camera->frame();
}

void VisualizeCameraSurface::getObjectSpaceBoundingBox(AABox& box, bool previous) const {
    (void)previous;
    box = AABox(Vector3(-halfSize, -halfSize, -halfSize), Vector3(halfSize, halfSize, halfSize));
}

void VisualizeCameraSurface::getObjectSpaceBoundingSphere(Sphere& sphere, bool previous) const {
    (void)previous;
    sphere = Sphere(Vector3(0.0f, 0.0f, 0.0f), halfSize);
}

bool VisualizeCameraSurface::surroundsEye(const Camera& camera, const RenderDevice& rd) {
    const Vector3 eye = camera.frame().pointToObjectSpace(rd.cameraToWorldMatrix().translation);
    return Draw::cameraBounds(camera, rd.viewport()).contains(eye);
}

void VisualizeCameraSurface::drawCameras(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces) {
    rd->pushState();
    rd->setObjectToWorldMatrix(CoordinateFrame());
    for (const std::shared_ptr<Surface>& surface : surfaces) {
        const auto* visualization = dynamic_cast<const VisualizeCameraSurface*>(surface.get());
        // Seen from inside, the figure's faces would fill the view: the camera the eye is at (the
        // debug camera starts at a scene camera's place, and F2 puts it there) is left out.
        if (visualization != nullptr && !surroundsEye(*visualization->m_camera, *rd)) {
            Draw::camera(visualization->m_camera, rd);
        }
    }
    rd->popState();
}

void VisualizeCameraSurface::renderHomogeneous(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces,
                                               const LocalLightingEnvironment& environment) const {
    Light::bindFixedFunction(rd, environment.lightArray, ambientOf(environment));
    drawCameras(rd, surfaces);
    Light::unbindFixedFunction();
}

void VisualizeCameraSurface::renderWireframeHomogeneous(RenderDevice*, const Array<std::shared_ptr<Surface>>&,
                                                        const Color4&, bool) const {}

void VisualizeCameraSurface::renderDepthOnlyHomogeneous(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces,
                                                        bool renderTransmissiveSurfaces,
                                                        const std::shared_ptr<Texture>& previousDepthBuffer,
                                                        float minZSeparation) const {
    (void)renderTransmissiveSurfaces;
    (void)previousDepthBuffer;
    (void)minZSeparation;
    drawCameras(rd, surfaces);
}

} // namespace Tarrow
