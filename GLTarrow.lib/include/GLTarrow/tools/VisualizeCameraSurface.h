// The scene editor's figure of a camera: its body and a short view frustum, lit by the scene's
// lights, drawn through Draw.
#pragma once

#include <GLTarrow/render/Surface.h>

#include <memory>

namespace Tarrow {

class Camera;

/** Made anew by every pose and held only by that frame's surface array; opaque and casts shadows. */
class VisualizeCameraSurface : public Surface {
public:
    static std::shared_ptr<VisualizeCameraSurface> create(const std::shared_ptr<Camera>& camera);

    const std::shared_ptr<Camera>& camera() const { return m_camera; }

    /** The camera's name. */
    String name() const override;
    /** The camera's frame, or its previous one. */
    void getCoordinateFrame(CoordinateFrame& cframe, bool previous = false) const override;
    /** A cube from -0.2 to 0.2. */
    void getObjectSpaceBoundingBox(AABox& box, bool previous = false) const override;
    /** Radius 0.2 about the camera. */
    void getObjectSpaceBoundingSphere(Sphere& sphere, bool previous = false) const override;

    /**
     Fixed-function lighting from the environment's lights, with the mean colour of its first
     environment map times that map's constant as ambient (black without one, or where the map's
     mean is unknown), then every camera surface of the group but one whose figure holds the eye.
    */
    void renderHomogeneous(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces,
                           const LocalLightingEnvironment& environment) const override;
    void renderWireframeHomogeneous(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces,
                                    const Color4& color, bool previous) const override;
    /** The cameras without lighting; one whose figure holds the eye is left out here too. */
    void renderDepthOnlyHomogeneous(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces,
                                    bool renderTransmissiveSurfaces, const std::shared_ptr<Texture>& previousDepthBuffer,
                                    float minZSeparation) const override;
    bool canRenderIntoGBuffer() const override { return false; }

protected:
    explicit VisualizeCameraSurface(const std::shared_ptr<Camera>& camera) : m_camera(camera) {}

private:
    /** Whether the eye of the device's current camera lies within the camera's figure. */
    static bool surroundsEye(const Camera& camera, const RenderDevice& rd);
    static void drawCameras(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces);

    std::shared_ptr<Camera> m_camera;
};

} // namespace Tarrow
