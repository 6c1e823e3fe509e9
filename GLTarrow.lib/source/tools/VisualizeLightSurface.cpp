// Light figures for the scene editor: bounds that follow what is drawn, and drawing through Draw.
#include <GLTarrow/tools/VisualizeLightSurface.h>

#include <GLTarrow/draw/Draw.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/scene/Light.h>
#include <Tarrow/math/AABox.h>
#include <Tarrow/math/Sphere.h>

#include <cmath>

namespace Tarrow {

namespace {

/** The attenuated power below which a light is taken to reach no further (30 of 255 levels). */
constexpr float boundsCutoff = 0.11764706f;

} // namespace

// Shared ownership is built from a raw new. showBounds decides, in every method below, whether the
// surface stands for the light's figure or for the region the light reaches.
std::shared_ptr<VisualizeLightSurface> VisualizeLightSurface::create(const std::shared_ptr<Light>& light,
                                                                     bool showBounds) {
    return std::shared_ptr<VisualizeLightSurface>(new VisualizeLightSurface(light, showBounds));
}

String VisualizeLightSurface::name() const {
    return m_light->name();
}

bool VisualizeLightSurface::drawnAsSun() const {
    // Every type other than SPOT and OMNI takes the sun case, so any further light type is placed
    // and bounded like a directional light.
    return m_light->type() != Light::SPOT && m_light->type() != Light::OMNI;
}

void VisualizeLightSurface::getCoordinateFrame(CoordinateFrame& cframe, bool previous) const {
    cframe = previous ? m_light->previousFrame() : m_light->frame();
    // A directional light sits at infinity: culling and the depth sort would read infinite or NaN
    // positions. Its glyph is placed where the sun is drawn; its bounds (infinite) at the origin.
    if (drawnAsSun()) {
        // The glyph goes DIRECTIONAL_DISTANCE along the frame's z axis (rotation column 2), the
        // same distance that drawLights passes to Draw::light.
        cframe.translation = m_showBounds ? Vector3(0.0f, 0.0f, 0.0f) : cframe.rotation.column(2) * DIRECTIONAL_DISTANCE;
    }
}

void VisualizeLightSurface::getObjectSpaceBoundingBox(AABox& box, bool previous) const {
    (void)previous;
    // Shown bounds get an infinite box, so box tests never cull them.
    if (m_showBounds) {
        box = AABox::inf();
        return;
    }
    Sphere sphere;
    getObjectSpaceBoundingSphere(sphere, previous);
    // A cube whose half-side is the sphere's radius encloses it: radius 2 gives a box from (-2,
    // -2, -2) to (2, 2, 2).
    const float h = sphere.radius;
    box = AABox(Vector3(-h, -h, -h), Vector3(h, h, h));
}

void VisualizeLightSurface::getObjectSpaceBoundingSphere(Sphere& sphere, bool previous) const {
    (void)previous;
    // Half the length of the extent: an extent of (2, 2, 1) has length 3, so the radius is 1.5.
    float radius = 0.5f * m_light->extent().length();
    if (m_showBounds) {
        // With bounds shown, the radius is the distance at which the light's attenuated power
        // drops to boundsCutoff.
        radius = m_light->effectSphere(boundsCutoff).radius;
    } else if (drawnAsSun()) {
        // The sun's glyph stands DIRECTIONAL_DISTANCE away, so its radius is scaled by the same
        // factor.
        radius *= DIRECTIONAL_DISTANCE;
    }
    sphere = Sphere(Vector3(0.0f, 0.0f, 0.0f), radius);
}

bool VisualizeLightSurface::depthWriteHint(float distanceToCamera) const {
    (void)distanceToCamera;
    return true;
}

void VisualizeLightSurface::drawLights(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces) {
    // The identity object-to-world matrix means each figure is drawn in the coordinates Draw gives
    // it. pushState/popState restore the caller's matrix afterward.
    rd->pushState();
    rd->setObjectToWorldMatrix(CoordinateFrame());
    for (const std::shared_ptr<Surface>& surface : surfaces) {
        // The batch may hold other surface types. These are skipped rather than treated as an
        // error.
        const auto* visualization = dynamic_cast<const VisualizeLightSurface*>(surface.get());
        if (visualization == nullptr) {
            continue;
        }
        if (visualization->m_showBounds) {
            Draw::lightBounds(visualization->m_light, rd);
        } else {
            Draw::light(visualization->m_light, rd, DIRECTIONAL_DISTANCE);
        }
    }
    rd->popState();
}

void VisualizeLightSurface::renderHomogeneous(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces,
                                              const LocalLightingEnvironment& environment) const {
    (void)environment;
    // The lighting environment does not change the figures: every light surface of the batch is
    // drawn in this one call.
    drawLights(rd, surfaces);
}

// Wireframe passes draw nothing for light figures.
void VisualizeLightSurface::renderWireframeHomogeneous(RenderDevice*, const Array<std::shared_ptr<Surface>>&,
                                                       const Color4&, bool) const {}

void VisualizeLightSurface::renderDepthOnlyHomogeneous(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces,
                                                       bool renderTransmissiveSurfaces,
                                                       const std::shared_ptr<Texture>& previousDepthBuffer,
                                                       float minZSeparation) const {
    (void)previousDepthBuffer;
    (void)minZSeparation;
    // The figures reach a depth-only pass only when transmissive surfaces are rendered. Otherwise
    // the pass draws nothing for them.
    if (renderTransmissiveSurfaces) {
        drawLights(rd, surfaces);
    }
}

} // namespace Tarrow
