// The scene's background: a cube of view directions at infinity, coloured by one or two cube-map
// keyframes blended by a weight. The skybox entity poses a new one every frame.
#pragma once

#include <GLTarrow/gpu/AttributeArray.h>
#include <GLTarrow/gpu/ScaledTexture.h>
#include <GLTarrow/render/Surface.h>

#include <Tarrow/math/Matrix4.h>

#include <memory>

namespace Tarrow {

class Args;

/**
 Never culled (its bounds are infinite), casts no shadow, writes no depth of its own: it lies on the
 far plane, so it shows wherever nothing nearer was drawn under the usual LEQUAL depth test. Every
 skybox surface draws from one shared cube of 24 directions (w = 0).
*/
class SkyboxSurface : public Surface {
public:
    /**
     keyframe0 weighs 1 - alpha and keyframe1 alpha; a keyframe without a texture is shown as the
     white cube map times its constant.
    */
    static std::shared_ptr<SkyboxSurface> create(const ScaledTexture& keyframe0, const ScaledTexture& keyframe1,
                                                 float alpha, float gammaAdjust);

    /**
     "alpha" and "gammaAdjust"; HAS_CUBEMAP0 with "texture0" and "constant0" only when alpha < 1,
     HAS_CUBEMAP1 with "texture1" and "constant1" only when alpha > 0 (the macros are 0 otherwise).
    */
    void setShaderArgs(Args& args) const;

    /**
     Identity object-to-world, the device's projection with its far plane moved to infinity (left
     set on the device), and the cube as "tarrow_Vertex" drawn as quads.
    */
    static void setShaderGeometryArgs(RenderDevice* rd, Args& args);

    /** The shared cube: 24 directions (x, y, z, 0), six quads; remade after the vertex buffers were reset. */
    static const AttributeArray& cubeVertexArray();

    float alpha() const { return m_alpha; }
    const ScaledTexture& keyframe0() const { return m_keyframe0; }
    const ScaledTexture& keyframe1() const { return m_keyframe1; }
    float gammaAdjust() const { return m_gammaAdjust; }

    /** The first keyframe's texture name followed by " Skybox". */
    String name() const override;
    void getCoordinateFrame(CoordinateFrame& cframe, bool previous = false) const override;
    void getObjectSpaceBoundingBox(AABox& box, bool previous = false) const override;
    void getObjectSpaceBoundingSphere(Sphere& sphere, bool previous = false) const override;

    bool castsShadows() const override { return false; }

    /** Draws the last surface of the group only (a frame has one sky); the environment is not used. */
    void renderHomogeneous(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces,
                           const LocalLightingEnvironment& environment) const override;

    /**
     The last surface of the group into the colour rectangle, without depth writes: normals facing
     the eye, no reflectance, the sky as emission, and the motion of directions as the camera turns.
    */
    void renderIntoGBufferHomogeneous(RenderDevice* rd, Array<std::shared_ptr<Surface>>& surfaces,
                                      const std::shared_ptr<GBuffer>& gbuffer,
                                      const CoordinateFrame& previousCameraFrame,
                                      bool renderTransmissiveSurfaces) const override;

    void renderWireframeHomogeneous(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces,
                                    const Color4& color, bool previous) const override;
    /** The sky has no depth: it is drawn on the far plane, which the cleared buffer already holds. */
    void renderDepthOnlyHomogeneous(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces,
                                    bool renderTransmissiveSurfaces, const std::shared_ptr<Texture>& previousDepthBuffer,
                                    float minZSeparation) const override;

    bool canRenderIntoGBuffer() const override { return true; }

    /** Fixed-function path: sets the infinite projection on the device (not restored) and draws the cube. */
    void sendGeometry(RenderDevice* rd) const override;

protected:
    SkyboxSurface(const ScaledTexture& keyframe0, const ScaledTexture& keyframe1, float alpha, float gammaAdjust);

private:
    /** The group's last member; fails the contract when it is not a skybox surface. */
    static const SkyboxSurface& lastSkybox(const Array<std::shared_ptr<Surface>>& surfaces);

    /** The projection matrix with the same near plane and the far plane at infinity. */
    static Matrix4 infiniteProjection(const Matrix4& projection);

    float m_alpha;
    ScaledTexture m_keyframe0;
    ScaledTexture m_keyframe1;
    float m_gammaAdjust;
};

} // namespace Tarrow
