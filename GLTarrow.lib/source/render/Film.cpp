// The film pass: tone-curve texture, working buffers, and the expose, bloom, composite,
// antialiasing and zoom launches of one frame.
#include <GLTarrow/render/Film.h>

#include <GLTarrow/gpu/Args.h>
#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/GLCaps.h>
#include <GLTarrow/gpu/GLPixelTransferBuffer.h>
#include <GLTarrow/gpu/Profiler.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gpu/launchShader.h>
#include <GLTarrow/render/GaussianBlur.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/image/ImageFormat.h>
#include <Tarrow/math/Vector2.h>
#include <Tarrow/math/Vector2int32.h>

#include <algorithm>
#include <cmath>

namespace Tarrow {

namespace {

/**
 Exact comparison of everything that shapes the curve: the points, and also the modes and the final
 interval, since switching a curve from cubic to linear changes its values between the same points.
*/
bool sameCurve(const Spline<float>& a, const Spline<float>& b) {
    // Cheap size and mode checks come first, then each time and control value is compared exactly
    // with !=. A NaN anywhere therefore never matches, and the texture is rebuilt every frame.
    if (a.time.size() != b.time.size() || a.control.size() != b.control.size() ||
        a.extrapolationMode != b.extrapolationMode || a.interpolationMode != b.interpolationMode ||
        a.finalInterval != b.finalInterval) {
        return false;
    }
    for (int i = 0; i < a.time.size(); ++i) {
        if (a.time[i] != b.time[i]) {
            return false;
        }
    }
    for (int i = 0; i < a.control.size(); ++i) {
        if (a.control[i] != b.control[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

std::shared_ptr<Film> Film::create(const ImageFormat* intermediateFormat, const ImageFormat* targetFormat) {
    return std::shared_ptr<Film>(new Film(intermediateFormat, targetFormat));
}

Film::Film(const ImageFormat* intermediateFormat, const ImageFormat* targetFormat)
    : m_intermediateFormat(intermediateFormat), m_targetFormat(targetFormat) {
    init();
}

Film::~Film() = default;

// Creates every framebuffer once, plus the 256x1 half-float tone-curve texture that
// updateToneCurve fills.
void Film::init() {
    alwaysAssert(GLCaps::supportsTexelFetch(),
                 "Your GPU or driver does not support OpenGL 1.3.  Try installing the latest driver.");
    m_framebuffer = Framebuffer::create("Film::m_framebuffer");
    m_blurryFramebuffer = Framebuffer::create("Film::m_blurryFramebuffer");
    m_tempFramebuffer = Framebuffer::create("Film::m_tempFramebuffer");
    m_postGammaFramebuffer = Framebuffer::create("Film::m_postGammaFramebuffer");
    m_zoomFramebuffer = Framebuffer::create("Film::m_zoomFramebuffer");
    m_fxaaFramebuffer = Framebuffer::create("Film::m_fxaaFramebuffer");

    m_toneCurveTexture = Texture::createEmpty("Film::m_toneCurve", 256, 1, ImageFormat::R16F(), Texture::DIM_2D,
                                              Texture::Settings::video());
    m_toneCurve = Framebuffer::create(m_toneCurveTexture);

    // A curve no settings can hold, so the first frame builds the texture.
    m_lastToneCurve = FilmSettings().toneCurve();
    // control[0] is written without a size check, so the default curve must have at least one
    // control point. Any curve differing there fails sameCurve on the first frame.
    m_lastToneCurve.control[0] = -1.0f;
}

// The result is rounded to nearest and forced odd so the blur has a centre tap. Example: fraction
// 0.01 on 1920x1080 gives 0.01 * 2 * 1920 + 0.5 = 38.9, truncated to 38, then bumped to 39. A
// fraction of 0 gives 1, which exposeAndRender treats as no bloom.
int Film::bloomBlurDiameter(float bloomRadiusFraction, int width, int height) {
    int diameter = int(bloomRadiusFraction * 2.0f * float(std::max(width, height)) + 0.5f);
    if (diameter % 2 == 0) {
        ++diameter;
    }
    return diameter;
}

// Half of each size difference, truncated. For example, a 1952x1112 input for a 1920x1080 target
// gives (16,16), and a difference of 1 gives 0.
Vector2int16 Film::guardBandSize(int inputWidth, int inputHeight, int targetWidth, int targetHeight) {
    return Vector2int16(int16_t((inputWidth - targetWidth) / 2), int16_t((inputHeight - targetHeight) / 2));
}

// Skips the upload when the curve is unchanged. Otherwise it maps a staging buffer, writes n
// samples and updates the texture from it.
void Film::updateToneCurve(const Spline<float>& curve) {
    if (sameCurve(curve, m_lastToneCurve)) {
        return;
    }
    m_lastToneCurve = curve;

    const int n = m_toneCurve->width();
    const std::shared_ptr<GLPixelTransferBuffer> buffer =
        GLPixelTransferBuffer::create(n, 1, ImageFormat::R32F(), nullptr, 1, GL_STREAM_DRAW);
    float* texels = static_cast<float*>(buffer->mapWrite());
    for (int j = 0; j < n; ++j) {
        // Denser samples at the dark end, where the eye tells differences apart best.
        const float t = std::pow(float(j) / float(n - 1), 0.5f);
        const float y = curve.evaluate(t);
        const float value = y * y;
        texels[j] = std::isnan(value) ? 0.0f : value;
    }
    buffer->unmap();
    m_toneCurveTexture->update(buffer, 0);
}

// The bloom chain shrinks one axis per pass. The vertical blur goes from full-size m_preBloom into
// m_temp (quarter height), then the horizontal blur goes into m_blurry (quarter both). The three
// are cleared to zero.
void Film::allocateBuffers(int w, int h) {
    const Texture::Settings& video = Texture::Settings::video();
    Texture::Settings clamped = video;
    clamped.wrapMode = WrapMode::CLAMP;

    m_preBloom = Texture::createEmpty("Film::m_preBloom", w, h, m_intermediateFormat, Texture::DIM_2D, video);
    m_temp = Texture::createEmpty("Film::m_temp", w, h / 4, m_intermediateFormat, Texture::DIM_2D, video);
    m_blurry = Texture::createEmpty("Film::m_blurry", w / 4, h / 4, m_intermediateFormat, Texture::DIM_2D, video);
    for (const std::shared_ptr<Texture>* texture : {&m_preBloom, &m_temp, &m_blurry}) {
        (*texture)->clear(0, 0);
    }
    m_framebuffer->set(GL_COLOR_ATTACHMENT0, m_preBloom);
    m_tempFramebuffer->set(GL_COLOR_ATTACHMENT0, m_temp);
    m_blurryFramebuffer->set(GL_COLOR_ATTACHMENT0, m_blurry);

    // Textures that only their framebuffers hold are named after them.
    m_postGammaFramebuffer->set(GL_COLOR_ATTACHMENT0,
                                Texture::createEmpty("Film::m_postGammaFramebuffer->texture(0)", w, h,
                                                     m_targetFormat->withAlpha(), Texture::DIM_2D, clamped));
    m_fxaaFramebuffer->set(GL_COLOR_ATTACHMENT0,
                           Texture::createEmpty("Film::m_fxaaFramebuffer->texture(0)", w, h, m_targetFormat,
                                                Texture::DIM_2D, clamped));
    m_zoomFramebuffer->set(GL_COLOR_ATTACHMENT0,
                           Texture::createEmpty("Film::m_zoomFramebuffer->texture(0)", w, h, m_targetFormat,
                                                Texture::DIM_2D, Texture::Settings::buffer()));
}

void Film::exposeAndRender(RenderDevice* rd, const FilmSettings& settings, const std::shared_ptr<Texture>& input) {
    Profiler::beginEvent("Film::exposeAndRender", __FILE__, __LINE__);
    if (!m_framebuffer) {
        init();
    }
    updateToneCurve(settings.toneCurve());

    const int w = rd->width();
    const int h = rd->height();
    const Vector2int16 guardBand = guardBandSize(input->width(), input->height(), w, h);
    const Vector2int32 outputSize(w, h);

    const int diameter = bloomBlurDiameter(settings.bloomRadiusFraction(), w, h);
    const float bloomStrength = diameter > 1 ? settings.bloomStrength() : 0.0f;

    // Reallocation is keyed on the integer quarter sizes. Widths 1920 and 1923 both give 480 and
    // share buffers.
    if (!m_temp || m_blurry->width() != w / 4 || m_blurry->height() != h / 4) {
        allocateBuffers(w, h);
    }

    // With zoom on, the whole frame is rendered into m_zoomFramebuffer and magnified onto the real
    // target at the end.
    const bool zoom = settings.debugZoom() > 1;
    if (zoom) {
        rd->push2D(m_zoomFramebuffer);
    } else {
        rd->push2D();
    }

    // Exposes the input into m_preBloom, blurs vertically into m_temp, then horizontally into
    // m_blurry. Finally it restores the framebuffer saved just before.
    if (bloomStrength > 0.0f) {
        const std::shared_ptr<Framebuffer> target = rd->drawFramebuffer();
        rd->setFramebuffer(m_framebuffer);
        rd->clear(true, true, true);
        Args expose;
        expose.setUniform("sourceTexture", input);
        expose.setUniform("sensitivity", settings.sensitivity());
        expose.setUniform("guardBandSize", guardBand);
        expose.setUniform("outputSize", outputSize);
        expose.setRect(rd->viewport(), -1.0f);
        LAUNCH_SHADER("Film_expose.*", expose);

        rd->setFramebuffer(m_tempFramebuffer);
        GaussianBlur::apply(rd, m_preBloom, Vector2(0, 1), diameter,
                            Vector2(float(m_temp->width()), float(m_temp->height())), true, true);
        rd->setFramebuffer(m_blurryFramebuffer);
        GaussianBlur::apply(rd, m_temp, Vector2(1, 0), diameter,
                            Vector2(float(m_blurry->width()), float(m_blurry->height())), true, true);
        rd->setFramebuffer(target);
    }

    const bool antialiasing = settings.antialiasingEnabled();
    // With antialiasing on, the composite goes into m_postGammaFramebuffer and FXAA reads it back.
    if (antialiasing) {
        rd->push2D(m_postGammaFramebuffer);
        rd->clear(true, true, true);
    }

    Args composite;
    composite.setMacro("BLOOM", bloomStrength > 0.0f ? 1 : 0);
    composite.setUniform("sourceTexture", input);
    composite.setUniform("outputSize", outputSize);
    composite.setUniform("guardBandSize", guardBand);
    composite.setUniform("toneCurve", m_toneCurveTexture);
    if (bloomStrength > 0.0f) {
        composite.setUniform("bloomTexture", m_blurry);
        // The bloom uniforms are set only when the BLOOM macro is 1.
        composite.setUniform("bloomStrengthScaled", bloomStrength * 10.0f);
    }
    composite.setUniform("sensitivity", settings.sensitivity());
    composite.setUniform("invGamma", 1.0f / settings.gamma());
    composite.setUniform("vignetteTopStrength", settings.vignetteTopStrength());
    composite.setUniform("vignetteBottomStrength", settings.vignetteBottomStrength());
    composite.setUniform("vignetteSize", settings.vignetteSizeFraction());
    // The size is floored so its reciprocal stays finite; a size of 0 sends 10000.
    composite.setUniform("invVignetteSize", 1.0f / std::max(settings.vignetteSizeFraction(), 0.0001f));
    composite.setRect(rd->viewport(), -1.0f);
    LAUNCH_SHADER("Film_compositeAndTone.*", composite);

    if (antialiasing) {
        // Popping the post-gamma target makes FXAA draw into the target pushed for this frame.
        // With a wide filter, FXAA instead goes into m_fxaaFramebuffer, which the wide pass then
        // reads.
        rd->popState();
        const bool wide = settings.antialiasingFilterRadius() > 0.0f;
        if (wide) {
            rd->push2D(m_fxaaFramebuffer);
        }
        Args fxaa;
        fxaa.setUniform("sourceTexture", m_postGammaFramebuffer->texture(GL_COLOR_ATTACHMENT0));
        fxaa.setRect(rd->viewport(), -1.0f);
        LAUNCH_SHADER("Film_FXAA.*", fxaa);
        if (wide) {
            rd->popState();
            Args wideAA;
            wideAA.setUniform("sourceTexture", m_fxaaFramebuffer->texture(GL_COLOR_ATTACHMENT0));
            wideAA.setUniform("radius", settings.antialiasingFilterRadius());
            wideAA.setRect(rd->viewport(), -1.0f);
            LAUNCH_SHADER("Film_wideAA.*", wideAA);
        }
    }

    // Matches the push2D made for the zoom buffer or the current target.
    rd->popState();

    // The offset centres the magnified region. Example: 1920x1080 at scale 4 gives (1920 - 480) /
    // 2 = 720 and (1080 - 270) / 2 = 405. Drawing to the window (no framebuffer) flips y with
    // yOffset and ySign.
    if (zoom) {
        rd->push2D();
        const int scale = settings.debugZoom();
        const Vector2 size = m_zoomFramebuffer->vector2Bounds();
        const bool onWindow = rd->drawFramebuffer() == nullptr;
        const Vector2 offset = (size - size / float(scale)) / 2.0f;
        Args zoomArgs;
        zoomArgs.setUniform("source", m_zoomFramebuffer->texture(GL_COLOR_ATTACHMENT0));
        zoomArgs.setUniform("yOffset", onWindow ? rd->height() : 0);
        zoomArgs.setUniform("ySign", onWindow ? -1 : 1);
        zoomArgs.setUniform("offset", Vector2int32(int32_t(std::floor(offset.x + 0.5f)),
                                                   int32_t(std::floor(offset.y + 0.5f))));
        zoomArgs.setUniform("scale", scale);
        zoomArgs.setRect(rd->viewport(), -1.0f);
        LAUNCH_SHADER("Film_zoom.*", zoomArgs);
        rd->popState();
    }

    Profiler::endEvent();
}

// Renders into output through a fresh framebuffer, then tags output's visualization with the film
// gamma. When output is created here it matches the input's size, so the guard band is 0.
void Film::exposeAndRender(RenderDevice* rd, const FilmSettings& settings, const std::shared_ptr<Texture>& input,
                           std::shared_ptr<Texture>& output) {
    if (!output) {
        output = Texture::createEmpty("Exposed image", input->width(), input->height(), input->format(),
                                      input->dimension(), Texture::Settings::buffer());
    }
    // Sizes must divide by 4 because the bloom buffers are quarter size.
    alwaysAssert(output->width() % 4 == 0 && output->height() % 4 == 0, "Width and Height must be a multiple of 4");

    std::shared_ptr<Framebuffer> framebuffer = Framebuffer::create("Film temp");
    framebuffer->set(GL_COLOR_ATTACHMENT0, output);
    rd->push2D(framebuffer);
    rd->clear(true, true, true);
    exposeAndRender(rd, settings, input);
    rd->popState();

    Texture::Visualization visualization = Texture::Visualization::sRGB();
    visualization.documentGamma = settings.gamma();
    output->visualization() = visualization;
}

} // namespace Tarrow
