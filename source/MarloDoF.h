// The demo's depth of field: a circle-of-confusion pack at full resolution, a two-pass gather blur
// at a quarter of the resolution that keeps the near field (with its coverage) apart from the mid
// and far field, and a composite that lays the blurred near field over the rest.
#pragma once

#include <Tarrow/core/ReferenceCountedObject.h>
#include <Tarrow/math/Rect2D.h>
#include <Tarrow/math/Vector2int16.h>

#include <memory>

namespace Tarrow {
class Camera;
class Framebuffer;
class ImageFormat;
class RenderDevice;
class Texture;
} // namespace Tarrow

/**
 Buffers are made by the first full run and kept: later frames re-create a texture only when the
 input's format changes and resize one only when its size does. Main thread only.
*/
class MarloDoF : public Tarrow::ReferenceCountedObject {
public:
    /** What apply shows; the demo's "Visualize" buttons choose it. */
    enum DebugOption {
        NONE = 0,
        SHOW_COC = 1,
        SHOW_REGION = 2,
        SHOW_NEAR = 3,
        SHOW_BLURRY = 4,
        SHOW_INPUT = 5,
        SHOW_MID_AND_FAR = 6,
        SHOW_SIGNED_COC = 7,
        /** The engine's own depth-of-field effect instead of this one. */
        SHOW_ENGINE_EFFECT = 8
    };

    static std::shared_ptr<MarloDoF> create();
    ~MarloDoF() override;

    /**
     Writes the blurred image (or the chosen view) into the framebuffer bound for drawing. The
     guard band is the border of the inputs, on each side, that the packed buffer leaves out. With
     the camera's depth of field off (or no lens model) the input is copied when the bound target
     is not the input itself, and nothing is allocated.
    */
    void apply(Tarrow::RenderDevice* rd, const std::shared_ptr<Tarrow::Texture>& color,
               const std::shared_ptr<Tarrow::Texture>& depth, const std::shared_ptr<Tarrow::Camera>& camera,
               const Tarrow::Vector2int16& guardBand, int debugOption);

    /** The near field's gather radius for the physical lens: at least 12 pixels, 1% of wide images. */
    static float physicalNearBlurRadius(const Tarrow::Rect2D& viewport);

    const std::shared_ptr<Tarrow::Texture>& packedBuffer() const { return m_packedBuffer; }
    const std::shared_ptr<Tarrow::Texture>& tempNearBuffer() const { return m_tempNearBuffer; }
    const std::shared_ptr<Tarrow::Texture>& tempBlurBuffer() const { return m_tempBlurBuffer; }
    const std::shared_ptr<Tarrow::Texture>& nearBuffer() const { return m_nearBuffer; }
    const std::shared_ptr<Tarrow::Texture>& blurBuffer() const { return m_blurBuffer; }
    const std::shared_ptr<Tarrow::Framebuffer>& cocFramebuffer() const { return m_cocFramebuffer; }
    const std::shared_ptr<Tarrow::Framebuffer>& blurPass1Framebuffer() const { return m_blurPass1Framebuffer; }
    const std::shared_ptr<Tarrow::Framebuffer>& blurPass2Framebuffer() const { return m_blurPass2Framebuffer; }

protected:
    MarloDoF() = default;

private:
    void allocateBuffers(const std::shared_ptr<Tarrow::Texture>& color, const Tarrow::Vector2int16& guardBand);
    void allocateBuffer(const char* name, const std::shared_ptr<Tarrow::Texture>& color, int widthDivisor,
                        int heightDivisor, int guardX, int guardY, const Tarrow::ImageFormat* format,
                        std::shared_ptr<Tarrow::Texture>& texture, std::shared_ptr<Tarrow::Framebuffer>& framebuffer,
                        unsigned attachment, bool video);
    void writeCircleOfConfusion(Tarrow::RenderDevice* rd, const std::shared_ptr<Tarrow::Texture>& color,
                                const std::shared_ptr<Tarrow::Texture>& depth, const Tarrow::Camera& camera,
                                const Tarrow::Vector2int16& guardBand, float& farRadiusRescale);
    void separableBlurPass(Tarrow::RenderDevice* rd, const std::shared_ptr<Tarrow::Texture>& blurSource,
                           const std::shared_ptr<Tarrow::Texture>& nearSource,
                           const std::shared_ptr<Tarrow::Framebuffer>& output, bool horizontal,
                           const Tarrow::Camera& camera);
    void compositeResult(Tarrow::RenderDevice* rd, int debugOption, const Tarrow::Vector2int16& guardBand,
                         float farRadiusRescale);

    std::shared_ptr<Tarrow::Texture> m_packedBuffer;
    std::shared_ptr<Tarrow::Framebuffer> m_cocFramebuffer;
    std::shared_ptr<Tarrow::Framebuffer> m_blurPass1Framebuffer;
    std::shared_ptr<Tarrow::Texture> m_tempNearBuffer;
    std::shared_ptr<Tarrow::Texture> m_tempBlurBuffer;
    std::shared_ptr<Tarrow::Framebuffer> m_blurPass2Framebuffer;
    std::shared_ptr<Tarrow::Texture> m_nearBuffer;
    std::shared_ptr<Tarrow::Texture> m_blurBuffer;
};
