// The film pass: turns a rendered high-dynamic-range colour texture into the displayed picture by
// exposure, bloom, vignette, tone curve and gamma, with optional antialiasing after gamma and a
// magnifier for debugging.
#pragma once

#include <GLTarrow/render/FilmSettings.h>
#include <Tarrow/core/ReferenceCountedObject.h>
#include <Tarrow/math/Spline.h>
#include <Tarrow/math/Vector2int16.h>

#include <memory>

namespace Tarrow {

class Framebuffer;
class ImageFormat;
class RenderDevice;
class Texture;

/**
 One per application, called once a frame after the 3-D scene. The working textures are made on the
 first call and again only when a quarter of the target's width or height changes; the tone-curve
 texture is rewritten only when the curve changes. Main (rendering) thread only.
*/
class Film : public ReferenceCountedObject {
public:
    /**
     intermediateFormat holds the bloom (a float format when the GPU has one); targetFormat the
     picture after gamma (RGBA8). Needs texel fetches in shaders (asserted).
    */
    static std::shared_ptr<Film> create(const ImageFormat* intermediateFormat, const ImageFormat* targetFormat);

    ~Film() override;

    Film(const Film&) = delete;
    Film& operator=(const Film&) = delete;

    /**
     Draws the finished picture of `input` into the render target current on rd, over its current
     viewport. `input` may be larger than the target by a guard band on each side, which is skipped.
    */
    void exposeAndRender(RenderDevice* rd, const FilmSettings& settings, const std::shared_ptr<Texture>& input);

    /**
     The same into a texture, made as "Exposed image" (the input's size and format) when `output` is
     null. Its width and height must be multiples of 4. Tools then show it with the settings' gamma.
    */
    void exposeAndRender(RenderDevice* rd, const FilmSettings& settings, const std::shared_ptr<Texture>& input,
                         std::shared_ptr<Texture>& output);

    /** Taps of the bloom blur: bloomRadiusFraction · 2 · max(width, height), rounded, made odd. */
    static int bloomBlurDiameter(float bloomRadiusFraction, int width, int height);

    /** Half the difference of the input's and the target's sizes, truncated toward zero. */
    static Vector2int16 guardBandSize(int inputWidth, int inputHeight, int targetWidth, int targetHeight);

    /** 256 × 1, R16F: texel j holds the square of the tone curve at the square root of j / 255. */
    const std::shared_ptr<Texture>& toneCurveTexture() const { return m_toneCurveTexture; }

    /** The bloom after both blur passes (a quarter of the target each way); null before the first call. */
    const std::shared_ptr<Texture>& bloomTexture() const { return m_blurry; }

protected:
    Film(const ImageFormat* intermediateFormat, const ImageFormat* targetFormat);

private:
    void init();
    /** Rewrites the tone-curve texture when the curve differs from the one it holds. */
    void updateToneCurve(const Spline<float>& curve);
    /** (Re)creates the six working textures for a w × h target and attaches them. */
    void allocateBuffers(int width, int height);

    const ImageFormat* m_intermediateFormat = nullptr;
    const ImageFormat* m_targetFormat = nullptr;
    std::shared_ptr<Framebuffer> m_framebuffer;
    std::shared_ptr<Framebuffer> m_tempFramebuffer;
    std::shared_ptr<Framebuffer> m_blurryFramebuffer;
    std::shared_ptr<Framebuffer> m_postGammaFramebuffer;
    std::shared_ptr<Framebuffer> m_fxaaFramebuffer;
    std::shared_ptr<Framebuffer> m_zoomFramebuffer;
    std::shared_ptr<Texture> m_preBloom;
    std::shared_ptr<Texture> m_temp;
    std::shared_ptr<Texture> m_blurry;
    Spline<float> m_lastToneCurve;
    /** Holds the tone-curve texture at COLOR0. */
    std::shared_ptr<Framebuffer> m_toneCurve;
    std::shared_ptr<Texture> m_toneCurveTexture;
};

} // namespace Tarrow
