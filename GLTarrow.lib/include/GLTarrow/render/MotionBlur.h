// Screen-space motion blur: each pixel is blurred along the motion seen around it, found per tile
// (tile max, neighbour max) from the G-buffer's screen-space motion, and gathered with a jitter.
#pragma once

#include <GLTarrow/render/GBuffer.h>
#include <Tarrow/core/ReferenceCountedObject.h>
#include <Tarrow/math/Vector2int16.h>

#include <memory>

namespace Tarrow {

class Camera;
class Framebuffer;
class RenderDevice;
class Texture;

/**
 Reads everything about the blur from the camera's motion-blur settings; a camera with the blur off
 leaves the target and every buffer untouched. The tile side is the largest blur radius. Render
 thread only.
*/
class MotionBlur : public ReferenceCountedObject {
public:
    static std::shared_ptr<MotionBlur> create();

    ~MotionBlur() override;

    MotionBlur(const MotionBlur&) = delete;
    MotionBlur& operator=(const MotionBlur&) = delete;

    /**
     Blurs color into the current render target. velocity (screen-space motion, stored values
     decoded by velocityEncoding into pixels, current minus previous position), depth and color have
     one size; the trim band of that size receives no blurred pixels.
    */
    virtual void apply(RenderDevice* rd, const std::shared_ptr<Texture>& color, const std::shared_ptr<Texture>& velocity,
                       const GBuffer::Encoding& velocityEncoding, const std::shared_ptr<Texture>& depth,
                       const std::shared_ptr<Camera>& camera, const Vector2int16& trimBandThickness);

    /** The largest blur radius in pixels, which is also the tile side: at least 4. */
    static int maxBlurRadius(float maxBlurDiameterFraction, int screenExtent);

    /** Draws the tile grid and each tile's neighbour-max motion over the result. */
    void setDebugShowTiles(bool show) { m_debugShowTiles = show; }
    bool debugShowTiles() const { return m_debugShowTiles; }

    /** Null until the first apply with the blur on. */
    const std::shared_ptr<Texture>& tileMax() const { return m_tileMax; }
    const std::shared_ptr<Texture>& tileMaxTemp() const { return m_tileMaxTemp; }
    const std::shared_ptr<Texture>& neighborMax() const { return m_neighborMax; }
    const std::shared_ptr<Texture>& randomBuffer() const { return m_randomBuffer; }
    /** The colour less the trim band, made only when the input cannot be read while drawing. */
    const std::shared_ptr<Texture>& sourceCopy() const { return m_src; }

protected:
    MotionBlur() = default;

    /** The final pass; reads the neighbour-max motion from m_neighborMax. */
    virtual void gather(RenderDevice* rd, const std::shared_ptr<Texture>& sourceColor,
                        const std::shared_ptr<Texture>& neighborMax, const std::shared_ptr<Texture>& velocity,
                        const GBuffer::Encoding& velocityEncoding, const std::shared_ptr<Texture>& depth,
                        int numSamplesOdd, int maxBlurRadius, float exposureTime, const Vector2int16& trimBandThickness);

private:
    void makeRandomBuffer();
    void sizeBuffers(const std::shared_ptr<Texture>& velocity, int maxBlurRadius, const Vector2int16& trim);
    void drawTiles(RenderDevice* rd, const GBuffer::Encoding& velocityEncoding, int maxBlurRadius);

    std::shared_ptr<Texture> m_src;
    bool m_debugShowTiles = false;
    std::shared_ptr<Texture> m_tileMax;
    std::shared_ptr<Framebuffer> m_tileMaxFramebuffer;
    std::shared_ptr<Texture> m_tileMaxTemp;
    std::shared_ptr<Framebuffer> m_tileMaxTempFramebuffer;
    std::shared_ptr<Texture> m_neighborMax;
    std::shared_ptr<Framebuffer> m_neighborMaxFramebuffer;
    std::shared_ptr<Texture> m_randomBuffer;
};

} // namespace Tarrow
