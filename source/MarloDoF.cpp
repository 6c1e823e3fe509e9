// The demo's depth of field: lazily made buffers, the circle-of-confusion pack shared with the
// engine's effect, the two quarter-resolution blur passes and the composite.
#include "MarloDoF.h"

#include <GLTarrow/gpu/Args.h>
#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/Profiler.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gpu/launchShader.h>
#include <GLTarrow/render/DepthOfField.h>
#include <GLTarrow/render/DepthOfFieldSettings.h>
#include <GLTarrow/scene/Camera.h>
#include <Tarrow/core/Log.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/image/ImageFormat.h>
#include <Tarrow/math/Vector2.h>

#include <algorithm>
#include <cmath>

using namespace Tarrow;

// Uses new rather than std::make_shared because the constructor is protected and make_shared
// cannot reach it.
std::shared_ptr<MarloDoF> MarloDoF::create() { return std::shared_ptr<MarloDoF>(new MarloDoF()); }

MarloDoF::~MarloDoF() = default;

// For example, 1280 pixels wide gives 12.8, while 800 wide gives 8, raised to 12.
float MarloDoF::physicalNearBlurRadius(const Rect2D& viewport) { return std::max(12.0f, viewport.width() / 100.0f); }

void MarloDoF::apply(RenderDevice* rd, const std::shared_ptr<Texture>& color, const std::shared_ptr<Texture>& depth,
                     const std::shared_ptr<Camera>& camera, const Vector2int16& guardBand, int debugOption) {
    if (debugOption == SHOW_ENGINE_EFFECT) {
        // Made by the first call that asks for it and kept for the rest of the program, shared by
        // every MarloDoF; this path returns before any buffer is allocated or touched.
        static const std::shared_ptr<DepthOfField> engineEffect = DepthOfField::create();
        engineEffect->apply(rd, color, depth, camera, guardBand);
        return;
    }

    const DepthOfFieldSettings& settings = camera->depthOfFieldSettings();
    if (!settings.enabled() || settings.model() == DepthOfFieldModel::NONE) {
        // The sharp image goes where the blurred one would; a target that is the input already holds it.
        const std::shared_ptr<Framebuffer> target = rd->drawFramebuffer();
        // With no bound framebuffer, or one without a colour attachment, nothing is copied; this
        // path opens no profiler event.
        const std::shared_ptr<Texture> destination = target ? target->texture(GL_COLOR_ATTACHMENT0) : nullptr;
        if (destination && destination != color) {
            Texture::copy(color, destination, 0, 0, guardBand, 0, rd, false);
        }
        return;
    }

    alwaysAssert(color != nullptr, "Color buffer may not be NULL");
    alwaysAssert(depth != nullptr, "Depth buffer may not be NULL");
    Profiler::beginEvent("MarloDoF::apply", __FILE__, __LINE__);

    // The order follows the data: the pack fills m_packedBuffer; the horizontal pass reads it as
    // both sources and writes m_tempNearBuffer and m_tempBlurBuffer; the vertical pass reads those
    // and writes m_nearBuffer and m_blurBuffer; the composite reads all three results.
    // writeCircleOfConfusion replaces the 1.0 in farRadiusRescale.
    allocateBuffers(color, guardBand);
    float farRadiusRescale = 1.0f;
    writeCircleOfConfusion(rd, color, depth, *camera, guardBand, farRadiusRescale);
    separableBlurPass(rd, m_packedBuffer, m_packedBuffer, m_blurPass1Framebuffer, true, *camera);
    separableBlurPass(rd, m_tempBlurBuffer, m_tempNearBuffer, m_blurPass2Framebuffer, false, *camera);
    compositeResult(rd, debugOption, guardBand, farRadiusRescale);

    Profiler::endEvent();
}

void MarloDoF::allocateBuffers(const std::shared_ptr<Texture>& color, const Vector2int16& guardBand) {
    // For a 1280 x 720 input with no guard band: pack 1280 x 720, both temporary buffers 320 x
    // 720, near and blur buffers 320 x 180. Each blur framebuffer holds two textures, on
    // attachments 0 and 1; only m_blurBuffer takes the input's own format, the rest its
    // withAlpha() format.
    const ImageFormat* withAlpha = color->format()->withAlpha();
    allocateBuffer("MarloDoF::m_packedBuffer", color, 1, 1, guardBand.x, guardBand.y, withAlpha, m_packedBuffer,
                   m_cocFramebuffer, GL_COLOR_ATTACHMENT0, false);
    allocateBuffer("MarloDoF::m_tempNearBuffer", color, 4, 1, 0, 0, withAlpha, m_tempNearBuffer,
                   m_blurPass1Framebuffer, GL_COLOR_ATTACHMENT0, false);
    allocateBuffer("MarloDoF::m_tempBlurBuffer", color, 4, 1, 0, 0, withAlpha, m_tempBlurBuffer,
                   m_blurPass1Framebuffer, GL_COLOR_ATTACHMENT1, false);
    allocateBuffer("MarloDoF::m_nearBuffer", color, 4, 4, 0, 0, withAlpha, m_nearBuffer, m_blurPass2Framebuffer,
                   GL_COLOR_ATTACHMENT0, true);
    allocateBuffer("MarloDoF::m_blurBuffer", color, 4, 4, 0, 0, color->format(), m_blurBuffer, m_blurPass2Framebuffer,
                   GL_COLOR_ATTACHMENT1, true);
}

void MarloDoF::allocateBuffer(const char* name, const std::shared_ptr<Texture>& color, int widthDivisor,
                              int heightDivisor, int guardX, int guardY, const ImageFormat* format,
                              std::shared_ptr<Texture>& texture, std::shared_ptr<Framebuffer>& framebuffer,
                              unsigned attachment, bool video) {
    alwaysAssert(format != nullptr, "Format may not be NULL");
    // At least one texel, whatever the input and its guard band.
    const int width = std::max(1, color->width() / widthDivisor - 2 * guardX);
    // Integer division comes before the guard band is taken off, here and for the width: height 2
    // with divisor 4 gives 0, raised to 1; height 740, divisor 1 and guard 10 give 720.
    const int height = std::max(1, color->height() / heightDivisor - 2 * guardY);
    // Formats are compared by pointer. Only a new texture is attached; a resize goes through the
    // else branch without calling set. A framebuffer shared by two textures is made by whichever
    // is created first, and the other attaches to it.
    if (!texture || texture->format() != format) {
        texture = Texture::createEmpty(name, width, height, format, Texture::DIM_2D,
                                       video ? Texture::Settings::video() : Texture::Settings::buffer(), 1);
        if (!framebuffer) {
            framebuffer = Framebuffer::create("");
        }
        framebuffer->set(GLenum(attachment), texture);
    } else if (texture->width() != width || texture->height() != height) {
        texture->resize(width, height);
    }
}

namespace {

// Field of view measured vertically uses the image height, else its width.
float fieldOfViewExtent(const Camera& camera, const Rect2D& bounds) {
    return camera.projection().fieldOfViewDirection() == FOVDirection::VERTICAL ? bounds.height() : bounds.width();
}

// A normalisation factor that must not be negative or undefined; an unusable one blurs nothing.
float usableScale(float scale, const char* side) {
    // NaN and both infinities fail isfinite, negatives fail the comparison, and 0 passes. The one
    // reported flag serves both sides, so after the first message any later unusable factor, near
    // or far, returns 0 with no log line.
    if (std::isfinite(scale) && scale >= 0.0f) {
        return scale;
    }
    static bool reported = false;
    if (!reported) {
        reported = true;
        logPrintf("MarloDoF: the %s blur planes are out of order; that side stays sharp.\n", side);
    }
    return 0.0f;
}

} // namespace

void MarloDoF::writeCircleOfConfusion(RenderDevice* rd, const std::shared_ptr<Texture>& color,
                                      const std::shared_ptr<Texture>& depth, const Camera& camera,
                                      const Vector2int16& guardBand, float& farRadiusRescale) {
    const DepthOfFieldSettings& settings = camera.depthOfFieldSettings();
    // Everything up to popState draws into m_packedBuffer through m_cocFramebuffer, cleared first.
    rd->push2D(m_cocFramebuffer);
    rd->clear(true, true, true);

    Args args;
    args.setUniform("clipInfo", camera.projection().depthClipInfo());
    args.setUniform("COLOR_buffer", color);
    args.setUniform("DEPTH_buffer", depth);
    args.setUniform("trimBandThickness", guardBand);
    args.setRect(rd->viewport(), -1.0f);

    // Measured on the full input bounds, guard band included; it divides both artist scales and
    // the physical scale below.
    const float maxCoC = float(DepthOfField::maxCircleOfConfusionWholePixels(camera, color->bounds()));
    const float extent = fieldOfViewExtent(camera, color->bounds());
    if (settings.model() == DepthOfFieldModel::ARTIST) {
        args.setUniform("nearBlurryPlaneZ", settings.nearBlurryPlaneZ());
        args.setUniform("nearSharpPlaneZ", settings.nearSharpPlaneZ());
        args.setUniform("farSharpPlaneZ", settings.farSharpPlaneZ());
        args.setUniform("farBlurryPlaneZ", settings.farBlurryPlaneZ());
        // Planes typed out of order (or on top of each other) would give a negative or infinite
        // factor: that side stays sharp for this frame instead of ending the program.
        const float nearScale = usableScale(
            settings.nearBlurRadiusFraction() / (settings.nearBlurryPlaneZ() - settings.nearSharpPlaneZ()), "near");
        // The far factor needs farSharpPlaneZ above farBlurryPlaneZ: fraction 0.03, sharp -10 and
        // blurry -20 give 0.03 / 10 = 0.003; reversed planes give -0.003, which usableScale turns
        // into 0, as it does a bad near factor.
        const float farScale = usableScale(
            settings.farBlurRadiusFraction() / (settings.farSharpPlaneZ() - settings.farBlurryPlaneZ()), "far");
        args.setUniform("nearScale", nearScale * extent / maxCoC);
        args.setUniform("farScale", farScale * extent / maxCoC);
        // The larger fraction over the far one: near 0.02 and far 0.01 give 2; far at least as
        // large as near gives 1; far 0 gives 0.02 / 0.0001 = 200 instead of a division by zero.
        farRadiusRescale = std::max(settings.nearBlurRadiusFraction(), settings.farBlurRadiusFraction()) /
                           std::max(settings.farBlurRadiusFraction(), 0.0001f);
    } else {
        farRadiusRescale = 1.0f;
        // A focus plane at 0 or a zero maxCoC makes this infinite or NaN, and such a scale is sent
        // as 0.
        const float scale = camera.imagePlanePixelsPerMeter(rd->viewport()) * settings.lensRadius() /
                            (settings.focusPlaneZ() * maxCoC);
        args.setUniform("focusPlaneZ", settings.focusPlaneZ());
        args.setUniform("scale", std::isfinite(scale) ? scale : 0.0f);
    }
    args.setMacro("MODEL", settings.model().toString());
    args.setMacro("PACK_WITH_COLOR", 1);
    args.setUniform("writeScaleBias", Vector2(0.5f, 0.5f));
    LAUNCH_SHADER_AS("MarloDoF::circleOfConfusion", "DepthOfField_circleOfConfusion.pix", args);
    rd->popState();
}

void MarloDoF::separableBlurPass(RenderDevice* rd, const std::shared_ptr<Texture>& blurSource,
                                 const std::shared_ptr<Texture>& nearSource, const std::shared_ptr<Framebuffer>& output,
                                 bool horizontal, const Camera& camera) {
    alwaysAssert(blurSource != nullptr, "Input is NULL");
    const DepthOfFieldSettings& settings = camera.depthOfFieldSettings();
    const Rect2D packedBounds = m_packedBuffer->bounds();
    const int maxCoC = DepthOfField::maxCircleOfConfusionWholePixels(camera, packedBounds);
    // Measured on the pack's bounds, guard band removed, and the same for both passes.
    const float nearRadius = settings.model() == DepthOfFieldModel::ARTIST
                                 ? settings.nearBlurRadiusFraction() * fieldOfViewExtent(camera, packedBounds)
                                 : physicalNearBlurRadius(packedBounds);
    // Capped at 1000 and rounded up, non-finite values becoming 0; a radius under 2 drops to 0.
    // For example, fraction 0.02 over a 720-pixel extent gives 14.4, so 15; fraction 0.001 gives
    // 0.72, so 1, then 0.
    int nearBlurRadiusPixels = std::isfinite(nearRadius) ? int(std::ceil(std::min(nearRadius, 1000.0f))) : 0;
    if (nearBlurRadiusPixels < 2) {
        nearBlurRadiusPixels = 0;
    }

    rd->push2D(output);
    rd->clear(true, true, true);
    Args args;
    args.setUniform("blurSourceBuffer", blurSource);
    args.setUniform("nearSourceBuffer", nearSource, true);
    args.setUniform("maxCoCRadiusPixels", maxCoC);
    args.setUniform("nearBlurRadiusPixels", nearBlurRadiusPixels);
    // With a radius of 0 the reciprocal is 1 / 0.0001 = 10000, not a division by zero.
    args.setUniform("invNearBlurRadiusPixels", 1.0f / std::max(float(nearBlurRadiusPixels), 0.0001f));
    args.setMacro("HORIZONTAL", horizontal ? 1 : 0);
    args.setRect(rd->viewport(), -1.0f);
    // The two passes run one shader; each is timed under a name of its own.
    if (horizontal) {
        LAUNCH_SHADER_AS("MarloDoF::horizontalBlur", "MarloDoF_blur.*", args);
    } else {
        LAUNCH_SHADER_AS("MarloDoF::verticalBlur", "MarloDoF_blur.*", args);
    }
    rd->popState();
}

void MarloDoF::compositeResult(RenderDevice* rd, int debugOption, const Vector2int16& guardBand, float farRadiusRescale) {
    // With no framebuffer given, the composite goes to the framebuffer bound for drawing when
    // apply was called.
    rd->push2D();
    // Colour only: the depth attached to the target is the frame's depth, which motion blur reads next.
    rd->clear(true, false, false);
    Args args;
    args.setUniform("blurBuffer", m_blurBuffer);
    args.setUniform("nearBuffer", m_nearBuffer);
    args.setUniform("packedBuffer", m_packedBuffer);
    // Reciprocals of the pack's size, 1 / 1280 for a 1280-pixel width; shift below hands the
    // shader the guard band that the pack leaves out on each side.
    args.setUniform("packedBufferInvSize",
                    Vector2(1.0f / float(m_packedBuffer->width()), 1.0f / float(m_packedBuffer->height())));
    args.setUniform("farRadiusRescale", farRadiusRescale);
    args.setUniform("shift", Vector2(float(guardBand.x), float(guardBand.y)));
    args.setUniform("debugOption", debugOption);
    args.setRect(rd->viewport(), -1.0f);
    LAUNCH_SHADER_AS("MarloDoF::composite", "MarloDoF_composite.*", args);
    rd->popState();
}
