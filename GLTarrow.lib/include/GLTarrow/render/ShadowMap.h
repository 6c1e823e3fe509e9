// The depth map of one shadow-casting light and the light-space matrices around it: fitted to the
// scene, filled with the casters' depth, and read by forward shading as a compare texture.
#pragma once

#include <GLTarrow/gpu/Texture.h>
#include <Tarrow/core/Array.h>
#include <Tarrow/core/ReferenceCountedObject.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/Matrix4.h>
#include <Tarrow/math/Projection.h>
#include <Tarrow/math/Vector2int16.h>

#include <GL/glew.h>

#include <memory>

namespace Tarrow {

class AABox;
class Framebuffer;
class Light;
class RenderDevice;
class Surface;

/**
 Directional lights get an orthographic projection around the scene; spot lights a perspective one
 over their cone, which must be narrower than 180 degrees (wider lights cannot use one map; the
 shadow pass leaves them unshadowed). Created once with its light. Main thread only.
*/
class ShadowMap : public ReferenceCountedObject {
public:
    static std::shared_ptr<ShadowMap> create(const String& name, const Vector2int16& size,
                                             const Texture::Settings& settings);

    ~ShadowMap() override = default;

    ShadowMap(const ShadowMap&) = delete;
    ShadowMap& operator=(const ShadowMap&) = delete;

    /**
     (Re)makes the depth texture (DEPTH32F where the driver takes it, else DEPTH32) and its
     framebuffer; a zero width releases both. Without shadow-texture support nothing changes.
    */
    virtual void setSize(const Vector2int16& size, const Texture::Settings& settings);

    /** Sets the polygon offset and draws the casters' depth, transmissive ones included. */
    virtual void renderDepthOnly(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& casters, GLenum cullFace,
                                 float polygonOffset) const;

    /**
     Stores the light frame and projection; with casters, derives the biased matrices and renders
     their depth into the map. Without casters the map and its matrices keep the last update's.
    */
    virtual void updateDepth(RenderDevice* rd, const CoordinateFrame& lightFrame,
                             const Matrix4& lightProjectionMatrix, const Array<std::shared_ptr<Surface>>& casters,
                             GLenum cullFace = GL_BACK);

    /**
     Whether one perspective map covers the light: directional lights always, others when their
     half angle is at most 90 degrees (in double precision, so a file's 90 degrees is just over).
    */
    static bool canCover(const Light& light);

    /**
     Fits the light's camera and projection around the scene bounds (a non-finite box is taken as
     the box of +-20). The light must pass canCover.
    */
    static void computeMatrices(const std::shared_ptr<Light>& light, AABox sceneBounds, CoordinateFrame& lightFrame,
                                Projection& lightProjection, Matrix4& lightProjectionMatrix,
                                float lightProjX = 20.0f, float lightProjY = 20.0f,
                                float lightProjNearMin = 0.01f, float lightProjFarMax = 1000.0f,
                                float intensityCutoff = 1.0f / 255.0f);

    /**
     For an enabled light with a usable map: fits the map around the scene bounds within the light's
     plane limits and renders the depth of those of `allSurfaces` that cast shadows and fall in it,
     front to back. `casters` is scratch space, left empty.
    */
    static void updateForLight(RenderDevice* rd, const std::shared_ptr<Light>& light, const AABox& sceneBounds,
                               const Array<std::shared_ptr<Surface>>& allSurfaces,
                               Array<std::shared_ptr<Surface>>& casters);

    const String& name() const { return m_name; }
    /** Null without shadow-texture support or after a zero size. */
    std::shared_ptr<Texture> depthTexture() const { return m_depthTexture; }
    std::shared_ptr<Framebuffer> framebuffer() const { return m_framebuffer; }
    /** World space to shadow-map texture coordinates and depth, with the bias applied towards the light. */
    const Matrix4& biasedLightMVP() const { return m_biasedLightMVP; }
    /** World space to the light's clip space, biased. */
    const Matrix4& lightMVP() const { return m_lightMVP; }
    const Matrix4& biasedLightProjection() const { return m_biasedLightProjection; }
    const Matrix4& lightProjection() const { return m_lightProjection; }
    const CoordinateFrame& lightFrame() const { return m_lightFrame; }
    /** The projection as a camera's, for culling casters and drawing. */
    Projection& projection() { return m_projection; }
    const Projection& projection() const { return m_projection; }
    /** Light-space units the lookup moves towards the light. */
    float bias() const { return m_bias; }
    void setBias(float bias) { m_bias = bias; }
    float polygonOffset() const { return m_polygonOffset; }
    float backfacePolygonOffset() const { return m_backfacePolygonOffset; }

protected:
    explicit ShadowMap(const String& name) : m_name(name) {}

private:
    String m_name;
    std::shared_ptr<Texture> m_depthTexture;
    std::shared_ptr<Framebuffer> m_framebuffer;
    Matrix4 m_lightMVP = Matrix4::zero();
    CoordinateFrame m_lightFrame;
    Matrix4 m_biasedLightProjection = Matrix4::zero();
    Matrix4 m_lightProjection = Matrix4::zero();
    Projection m_projection;
    Matrix4 m_biasedLightMVP = Matrix4::zero();
    float m_bias = 0.015f;
    float m_polygonOffset = 0.0f;
    float m_backfacePolygonOffset = 0.0f;
};

} // namespace Tarrow
