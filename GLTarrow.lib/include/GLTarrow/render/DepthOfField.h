// The engine's lens blur: a circle-of-confusion pass that packs colour and signed blur radius, a
// separable blur at a quarter of the resolution, and a composite of the sharp and blurred images.
#pragma once

#include <Tarrow/core/ReferenceCountedObject.h>
#include <Tarrow/math/Vector2int16.h>

#include <memory>

namespace Tarrow {

class Camera;
class Framebuffer;
class ImageFormat;
class Rect2D;
class RenderDevice;
class Shader;
class Texture;

/**
 Writes into the framebuffer bound on the device an image in which each pixel is blurred by its
 circle of confusion under the camera's depth-of-field settings. Buffers are made on the first
 apply with depth of field on, resized when the input's size changes and re-made when its format
 does. Render thread only.
*/
class DepthOfField : public ReferenceCountedObject {
public:
    static std::shared_ptr<DepthOfField> create();

    ~DepthOfField() override;

    DepthOfField(const DepthOfField&) = delete;
    DepthOfField& operator=(const DepthOfField&) = delete;

    /**
     color and depth are at least twice trimBandThickness wide and high; the band is left out of the
     packed buffer and of the result. With depth of field off (or the NONE model) color is copied
     into the bound framebuffer's colour texture, shifted by the band; without a bound framebuffer
     or colour texture nothing happens.
    */
    void apply(RenderDevice* rd, const std::shared_ptr<Texture>& color, const std::shared_ptr<Texture>& depth,
               const std::shared_ptr<Camera>& camera, const Vector2int16& trimBandThickness);

    /**
     The ARTIST model's scales that turn camera-space z into a radius normalised by the larger blur
     fraction: (z - nearSharpPlaneZ) · nearScale and (farSharpPlaneZ - z) · farScale. Planes out of
     order or negative fractions, which a file or the editor can give, make no blur on that side
     (scale 0) rather than a negative or undefined one.
    */
    static void artistScales(float nearBlurryPlaneZ, float nearSharpPlaneZ, float farSharpPlaneZ, float farBlurryPlaneZ,
                             float nearBlurRadiusFraction, float farBlurRadiusFraction, float& nearScale,
                             float& farScale);

    /**
     The camera's largest circle of confusion on the viewport (at most 2 % of it for the PHYSICAL
     model, at most the viewport's larger side for any), rounded up to whole pixels; the blur passes
     scale every circle by it and loop over it. A radius meant to
     be whole (a fraction of the width times the width) can come out a rounding error above it, more
     so in x87's wider arithmetic: that error is no extra pixel, and a circle one pixel too large
     widens every blur, so a value within 0.001 above a whole number is that number.
    */
    static int maxCircleOfConfusionWholePixels(const Camera& camera, const Rect2D& viewport);

    /** Colour plus packed circle of confusion; null until the first apply with depth of field on. */
    const std::shared_ptr<Texture>& packedBuffer() const { return m_packedBuffer; }
    /** After the horizontal blur: a quarter of the packed width. */
    const std::shared_ptr<Texture>& tempBlurBuffer() const { return m_tempBlurBuffer; }
    /** After both blurs: a quarter of the packed width and height. */
    const std::shared_ptr<Texture>& blurBuffer() const { return m_blurBuffer; }

protected:
    DepthOfField() = default;

private:
    void resizeBuffer(const char* name, std::shared_ptr<Texture>& texture, std::shared_ptr<Framebuffer>& framebuffer,
                      const std::shared_ptr<Texture>& source, int divisorX, int divisorY, int trimX, int trimY,
                      const ImageFormat* format, bool video);
    void computeCircleOfConfusion(RenderDevice* rd, const std::shared_ptr<Texture>& color,
                                  const std::shared_ptr<Texture>& depth, const Camera& camera,
                                  const Vector2int16& trimBandThickness);
    void blurPass(RenderDevice* rd, const std::shared_ptr<Texture>& input, const std::shared_ptr<Framebuffer>& output,
                  const std::shared_ptr<Shader>& shader, const Camera& camera);
    void composite(RenderDevice* rd, const Vector2int16& trimBandThickness);

    std::shared_ptr<Texture> m_packedBuffer;
    std::shared_ptr<Framebuffer> m_packedFramebuffer;
    std::shared_ptr<Framebuffer> m_tempFramebuffer;
    std::shared_ptr<Shader> m_horizontalShader;
    std::shared_ptr<Texture> m_tempBlurBuffer;
    std::shared_ptr<Framebuffer> m_blurFramebuffer;
    std::shared_ptr<Shader> m_verticalShader;
    std::shared_ptr<Texture> m_blurBuffer;
};

} // namespace Tarrow
