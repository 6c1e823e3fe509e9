// Screen-space ambient occlusion: camera-space z with its MIP chain from the depth buffer, the
// occlusion from spiral samples over that chain, and a separable depth-aware blur.
#pragma once

#include <GLTarrow/render/AmbientOcclusionSettings.h>
#include <Tarrow/core/Array.h>
#include <Tarrow/core/ReferenceCountedObject.h>
#include <Tarrow/math/Vector2.h>
#include <Tarrow/math/Vector2int16.h>

#include <memory>

namespace Tarrow {

class Camera;
class Framebuffer;
class ImageFormat;
class RenderDevice;
class Texture;

/**
 The application updates it once a frame after the G-buffer pass; the lighting environment binds
 its texture (visibility in red, white for unoccluded) to the forward shaders. Buffers are made by
 the first computation and afterwards only resized. Render thread only.
*/
class AmbientOcclusion : public ReferenceCountedObject {
public:
    /** Camera-space z at the depth buffer's size and five halvings below it. */
    class PerViewBuffers {
    public:
        std::shared_ptr<Texture> cszBuffer;
        /** Framebuffer i holds level i of cszBuffer. */
        Array<std::shared_ptr<Framebuffer>> cszFramebuffers;
    };

    static std::shared_ptr<AmbientOcclusion> create();

    ~AmbientOcclusion() override;

    AmbientOcclusion(const AmbientOcclusion&) = delete;
    AmbientOcclusion& operator=(const AmbientOcclusion&) = delete;

    /**
     Computes this frame's occlusion, or makes texture() white when the settings are off. The guard
     band is equal in x and y (asserted) and stays white. The peeled depth and normal textures are
     read only when the settings ask for them; one asked for but missing is left out for that frame
     (logged once). A blur radius beyond the blur's range, a step below one pixel or a negative
     sample count are clamped (logged once) rather than read past the shader's tables.
    */
    void update(RenderDevice* rd, const AmbientOcclusionSettings& settings, const std::shared_ptr<Camera>& camera,
                const std::shared_ptr<Texture>& depthTexture, const std::shared_ptr<Texture>& peeledDepthTexture,
                const std::shared_ptr<Texture>& normalTexture, const Vector2& normalReadScaleBias,
                const Vector2int16& guardBandSize);

    /** The last update's result: the blurred or raw occlusion, or the shared white texture. Null before any update. */
    const std::shared_ptr<Texture>& texture() const { return m_texture; }

    /** Null until the first computation. */
    const std::shared_ptr<Texture>& rawAOBuffer() const { return m_rawAOBuffer; }
    const std::shared_ptr<Texture>& resultBuffer() const { return m_resultBuffer; }
    const std::shared_ptr<Texture>& horizontallyBlurredBuffer() const { return m_hBlurredBuffer; }
    std::shared_ptr<Texture> cameraSpaceZBuffer() const;
    const std::shared_ptr<Framebuffer>& resultFramebuffer() const { return m_resultFramebuffer; }

protected:
    AmbientOcclusion() = default;

private:
    void compute(RenderDevice* rd, const AmbientOcclusionSettings& settings, const Camera& camera,
                 const std::shared_ptr<Texture>& depthTexture, const std::shared_ptr<Texture>& peeledDepthTexture,
                 const std::shared_ptr<Texture>& normalTexture, const Vector2& normalReadScaleBias);
    void sizeOcclusionBuffers(const std::shared_ptr<Texture>& depthTexture);
    void sizeCameraSpaceZ(PerViewBuffers& buffers, const std::shared_ptr<Texture>& depthTexture, bool peeled);
    /** Scissors to the viewport less the guard band on every side. */
    void setGuardBandScissor(RenderDevice* rd) const;

    std::shared_ptr<Framebuffer> m_resultFramebuffer;
    std::shared_ptr<Texture> m_resultBuffer;
    std::shared_ptr<Texture> m_texture;
    float m_guardBandSize = 0.0f;
    Array<std::shared_ptr<PerViewBuffers>> m_perViewBuffers;
    std::shared_ptr<Texture> m_rawAOBuffer;
    std::shared_ptr<Framebuffer> m_rawAOFramebuffer;
    std::shared_ptr<Texture> m_hBlurredBuffer;
    std::shared_ptr<Framebuffer> m_hBlurredFramebuffer;
};

} // namespace Tarrow
