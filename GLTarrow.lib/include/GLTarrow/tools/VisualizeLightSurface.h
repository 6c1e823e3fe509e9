// The scene editor's figure of a light: its glyph (bulb, spot cone or distant sun) or the volume it
// lights (shadow frustum and effect sphere), drawn through Draw.
#pragma once

#include <GLTarrow/render/Surface.h>

#include <memory>

namespace Tarrow {

class Light;

/**
 Made anew by every pose and held only by that frame's surface array; keeps its light alive until
 then. It reports transmission, so the forward pass draws it after every opaque surface.
*/
class VisualizeLightSurface : public Surface {
public:
    /** Where the glyphs of lights that are neither spot nor omni lights are drawn, along the frame's z axis. */
    static constexpr float DIRECTIONAL_DISTANCE = 1000.0f;

    /** showBounds: the volume the light reaches; otherwise its glyph. */
    static std::shared_ptr<VisualizeLightSurface> create(const std::shared_ptr<Light>& light, bool showBounds);

    const std::shared_ptr<Light>& light() const { return m_light; }
    bool showBounds() const { return m_showBounds; }

    /** The light's name. */
    String name() const override;

    /**
     The light's frame (or its previous one). A glyph drawn as a distant sun is placed where it is
     drawn, DIRECTIONAL_DISTANCE out along the frame's z axis; the bounds of a light at infinity are
     centred on the origin, so that culling and sorting see finite positions.
    */
    void getCoordinateFrame(CoordinateFrame& cframe, bool previous = false) const override;
    /** Bounds: infinite. Glyph: a cube of half the extent's diagonal on each side (times the sun's distance). */
    void getObjectSpaceBoundingBox(AABox& box, bool previous = false) const override;
    /** Bounds: the effect sphere's radius at 30/255. Glyph: half the extent's diagonal (times the sun's distance). */
    void getObjectSpaceBoundingSphere(Sphere& sphere, bool previous = false) const override;

    bool castsShadows() const override { return false; }
    bool hasTransmission() const override { return true; }
    bool hasPartialCoverage() const override { return true; }
    bool depthWriteHint(float distanceToCamera) const override;

    /** Each light surface of the group in its own mode; the environment is not used. */
    void renderHomogeneous(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces,
                           const LocalLightingEnvironment& environment) const override;
    void renderWireframeHomogeneous(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces,
                                    const Color4& color, bool previous) const override;
    /** Draws the figures only when transmissive surfaces are asked for. */
    void renderDepthOnlyHomogeneous(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces,
                                    bool renderTransmissiveSurfaces, const std::shared_ptr<Texture>& previousDepthBuffer,
                                    float minZSeparation) const override;
    bool canRenderIntoGBuffer() const override { return false; }

protected:
    VisualizeLightSurface(const std::shared_ptr<Light>& light, bool showBounds)
        : m_showBounds(showBounds), m_light(light) {}

private:
    /** The glyph is a sun far along the frame's z axis (lights that are neither spot nor omni). */
    bool drawnAsSun() const;
    static void drawLights(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces);

    bool m_showBounds;
    std::shared_ptr<Light> m_light;
};

} // namespace Tarrow
