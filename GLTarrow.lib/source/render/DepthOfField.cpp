// The engine's depth of field: buffers, the circle-of-confusion pack, the two quarter-resolution
// blur passes and the composite.
#include <GLTarrow/render/DepthOfField.h>

#include <GLTarrow/gpu/Args.h>
#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/Profiler.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/Shader.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gpu/launchShader.h>
#include <GLTarrow/render/DepthOfFieldSettings.h>
#include <GLTarrow/scene/Camera.h>
#include <Tarrow/core/System.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/image/ImageFormat.h>
#include <Tarrow/math/Rect2D.h>
#include <Tarrow/math/Vector2.h>
#include <Tarrow/math/Vector3.h>

#include <algorithm>
#include <cmath>

namespace Tarrow {

namespace {

/** x when it is a finite number of at least 0, else 0: no lens setting may turn the blur negative or NaN. */
float nonNegativeFinite(float x) {
    return std::isfinite(x) && x >= 0.0f ? x : 0.0f;
}

} // namespace

// Caps the camera's radius at the viewport's larger side (at least 1) and rounds up to whole
// pixels. The 1.0e-3 keeps a radius a hair above a whole number from costing an extra pixel. For
// example, 40.0005 gives ceil(39.9995) = 40, while 40.01 gives 41. An empty viewport caps the
// radius at 1.
int DepthOfField::maxCircleOfConfusionWholePixels(const Camera& camera, const Rect2D& viewport) {
    // A blur fraction typed large (the ARTIST model has no cap of its own) would ask the blur passes
    // for a loop of billions of taps per pixel, or for a radius no int holds.
    const float largerSide = viewport.isEmpty() ? 0.0f : std::max(viewport.width(), viewport.height());
    const float radius = std::min(camera.maxCircleOfConfusionRadiusPixels(viewport, 0.02f), std::max(largerSide, 1.0f));
    return int(std::ceil(radius - 1.0e-3f));
}

std::shared_ptr<DepthOfField> DepthOfField::create() {
    return std::shared_ptr<DepthOfField>(new DepthOfField());
}

DepthOfField::~DepthOfField() = default;

// Each side's scale is 1 over the depth between its sharp and blurry planes, times its fraction
// over the larger of the two fractions (at least 0.001). Example: near planes -0.5 and -1.5 give
// 1/1, far planes -10 and -20 give 1/10. With fractions 0.02 near and 0.01 far, nearScale = 1 and
// farScale = 0.1 * 0.5 = 0.05. Planes at the same depth (1/0) or out of order come out as 0.
void DepthOfField::artistScales(float nearBlurryPlaneZ, float nearSharpPlaneZ, float farSharpPlaneZ,
                                float farBlurryPlaneZ, float nearBlurRadiusFraction, float farBlurRadiusFraction,
                                float& nearScale, float& farScale) {
    const float maxFraction = std::max(std::max(farBlurRadiusFraction, nearBlurRadiusFraction), 0.001f);
    nearScale = nonNegativeFinite((1.0f / (nearBlurryPlaneZ - nearSharpPlaneZ)) *
                                  (nearBlurRadiusFraction * (1.0f / maxFraction)));
    farScale = nonNegativeFinite((1.0f / (farSharpPlaneZ - farBlurryPlaneZ)) *
                                 ((1.0f / maxFraction) * farBlurRadiusFraction));
}

// Creates the texture when it is absent or its format differs, and otherwise resizes it in place
// only when the size changed. The framebuffer is created once, and its attachment is rebound only
// when a new texture is made. Integer division happens before the trim. For example, a 1920x1080
// source with divisors 1,1 and trim 16,16 gives 1888x1048, and with divisors 4,1 and no trim gives
// 480x1080.
void DepthOfField::resizeBuffer(const char* name, std::shared_ptr<Texture>& texture,
                                std::shared_ptr<Framebuffer>& framebuffer, const std::shared_ptr<Texture>& source,
                                int divisorX, int divisorY, int trimX, int trimY, const ImageFormat* format,
                                bool video) {
    alwaysAssert(format != nullptr, "Format may not be NULL");
    // At least one texel: a target of a few pixels would otherwise give a quarter-size buffer of
    // width 0, which no framebuffer accepts.
    const int width = std::max(1, source->width() / divisorX - 2 * trimX);
    const int height = std::max(1, source->height() / divisorY - 2 * trimY);
    // Formats are compared as pointers.
    if (!texture || texture->format() != format) {
        texture = Texture::createEmpty(name, width, height, format, Texture::DIM_2D,
                                       video ? Texture::Settings::video() : Texture::Settings::buffer(), 1);
        if (!framebuffer) {
            framebuffer = Framebuffer::create("");
        }
        framebuffer->set(GL_COLOR_ATTACHMENT0, texture);
    } else if (texture->width() != width || texture->height() != height) {
        texture->resize(width, height);
    }
}

// The enabled path fills the packed buffer (colour plus circle of confusion) at the trimmed full
// size. The horizontal pass reads it into the quarter-width temp buffer, and the vertical pass
// reads that into the quarter-by-quarter blur buffer. The composite then draws both into whatever
// framebuffer is current, shifted by the trim band.
void DepthOfField::apply(RenderDevice* rd, const std::shared_ptr<Texture>& color, const std::shared_ptr<Texture>& depth,
                         const std::shared_ptr<Camera>& camera, const Vector2int16& trimBandThickness) {
    const DepthOfFieldSettings& settings = camera->depthOfFieldSettings();
    if (!settings.enabled() || settings.model() == DepthOfFieldModel::NONE) {
        // Nothing to blur: the sharp image goes where the blurred one would. Without a framebuffer's
        // colour texture there is nowhere to copy it.
        const std::shared_ptr<Framebuffer> target = rd->drawFramebuffer();
        const std::shared_ptr<Texture> destination =
            target ? target->texture(GL_COLOR_ATTACHMENT0) : std::shared_ptr<Texture>();
        // Copying a texture onto itself is skipped.
        if (destination && destination != color) {
            // Without resizing: the framebuffer's texture keeps its size whatever the input's.
            Texture::copy(color, destination, 0, 0, trimBandThickness, 0, rd, false);
        }
        return;
    }

    alwaysAssert(color != nullptr, "Color buffer may not be NULL");
    alwaysAssert(depth != nullptr, "Depth buffer may not be NULL");
    Profiler::beginEvent("DepthOfField::apply", __FILE__, __LINE__);

    // Both shaders are loaded together on the first enabled call, so testing one of them is
    // enough.
    if (!m_horizontalShader) {
        m_horizontalShader = Shader::fromFiles(System::findDataFile("DepthOfField/DepthOfField_horizontal.pix"));
        m_verticalShader = Shader::fromFiles(System::findDataFile("DepthOfField/DepthOfField_vertical.pix"));
    }

    const ImageFormat* withAlpha = color->format()->withAlpha();
    resizeBuffer("DepthOfField::m_packedBuffer", m_packedBuffer, m_packedFramebuffer, color, 1, 1,
                 trimBandThickness.x, trimBandThickness.y, withAlpha, false);
    // The temp and blur sizes derive from the packed buffer, so it must be resized first. They are
    // therefore quarter sizes of the trimmed image, not of the colour input.
    resizeBuffer("DepthOfField::m_tempBlurBuffer", m_tempBlurBuffer, m_tempFramebuffer, m_packedBuffer, 4, 1, 0, 0,
                 withAlpha, false);
    resizeBuffer("DepthOfField::m_blurBuffer", m_blurBuffer, m_blurFramebuffer, m_packedBuffer, 4, 4, 0, 0,
                 color->format(), true);

    // The order is fixed: each pass reads the buffer the previous one wrote.
    computeCircleOfConfusion(rd, color, depth, *camera, trimBandThickness);
    blurPass(rd, m_packedBuffer, m_tempFramebuffer, m_horizontalShader, *camera);
    blurPass(rd, m_tempBlurBuffer, m_blurFramebuffer, m_verticalShader, *camera);
    composite(rd, trimBandThickness);

    Profiler::endEvent();
}

// Writes into the packed framebuffer. Both models reduce the lens to a few uniforms, and the
// shader variant is selected by the MODEL macro from the model's name.
void DepthOfField::computeCircleOfConfusion(RenderDevice* rd, const std::shared_ptr<Texture>& color,
                                            const std::shared_ptr<Texture>& depth, const Camera& camera,
                                            const Vector2int16& trimBandThickness) {
    const DepthOfFieldSettings& settings = camera.depthOfFieldSettings();
    rd->push2D(m_packedFramebuffer);
    rd->clear(true, true, true);

    Args args;
    args.setUniform("clipInfo", camera.projection().depthClipInfo());
    args.setUniform("COLOR_buffer", color);
    args.setUniform("DEPTH_buffer", depth);
    args.setUniform("trimBandThickness", trimBandThickness);
    args.setRect(rd->viewport(), -1.0f);

    // The artist model gets the four plane depths and the two normalised slopes from artistScales.
    if (settings.model() == DepthOfFieldModel::ARTIST) {
        args.setUniform("nearBlurryPlaneZ", settings.nearBlurryPlaneZ());
        args.setUniform("nearSharpPlaneZ", settings.nearSharpPlaneZ());
        args.setUniform("farSharpPlaneZ", settings.farSharpPlaneZ());
        args.setUniform("farBlurryPlaneZ", settings.farBlurryPlaneZ());
        float nearScale = 0.0f;
        float farScale = 0.0f;
        artistScales(settings.nearBlurryPlaneZ(), settings.nearSharpPlaneZ(), settings.farSharpPlaneZ(),
                     settings.farBlurryPlaneZ(), settings.nearBlurRadiusFraction(), settings.farBlurRadiusFraction(),
                     nearScale, farScale);
        args.setUniform("nearScale", nearScale);
        args.setUniform("farScale", farScale);
    } else {
        // Physical model example: 1000 pixels per metre, lens radius 0.01, maximum radius 20 and
        // focus plane -10 give 1000 * 0.01 / (20 * -10) = -0.05. A maximum radius of 0 also makes
        // the value non-finite, so it is sent as 0.
        const float pixelsPerMeter = camera.imagePlanePixelsPerMeter(rd->viewport());
        const float maxRadius = camera.maxCircleOfConfusionRadiusPixels(color->bounds(), 0.02f);
        // A focus plane at 0 would divide by zero: no blur then, rather than an undefined one.
        const float scale = pixelsPerMeter * settings.lensRadius() / (maxRadius * settings.focusPlaneZ());
        args.setUniform("focusPlaneZ", settings.focusPlaneZ());
        args.setUniform("scale", std::isfinite(scale) ? scale : 0.0f);
    }
    args.setMacro("MODEL", settings.model().toString());
    args.setMacro("PACK_WITH_COLOR", 1);
    args.setUniform("writeScaleBias", Vector2(0.5f, 0.5f));
    LAUNCH_SHADER_AS("DepthOfField::circleOfConfusion", "DepthOfField_circleOfConfusion.pix", args);
    rd->popState();
}

// The maximum radius is measured against the packed buffer's bounds on both passes, so horizontal
// and vertical use the same tap limit. The output is cleared first.
void DepthOfField::blurPass(RenderDevice* rd, const std::shared_ptr<Texture>& input,
                            const std::shared_ptr<Framebuffer>& output, const std::shared_ptr<Shader>& shader,
                            const Camera& camera) {
    alwaysAssert(input != nullptr, "input is NULL");
    rd->push2D(output);
    rd->clear(true, true, true);
    Args args;
    args.setUniform("blurSourceBuffer", input);
    args.setUniform("maxCoCRadiusPixels", maxCircleOfConfusionWholePixels(camera, m_packedBuffer->bounds()));
    args.setRect(rd->viewport(), -1.0f);
    Profiler::beginEvent(shader->name(), __FILE__, __LINE__);
    rd->apply(shader, args);
    Profiler::endEvent();
    rd->popState();
}

// Draws into the current framebuffer and clears only its colour. The guard-band clip keeps the
// trim band untouched, and shift lines the trimmed packed buffer up with the full-size target.
void DepthOfField::composite(RenderDevice* rd, const Vector2int16& trimBandThickness) {
    rd->push2D();
    rd->clear(true, false, false);
    rd->setGuardBandClip2D(trimBandThickness);
    Args args;
    args.setUniform("blurBuffer", m_blurBuffer);
    args.setUniform("packedBuffer", m_packedBuffer);
    args.setUniform("shift", Vector2(float(trimBandThickness.x), float(trimBandThickness.y)));
    args.setRect(rd->viewport(), -1.0f);
    LAUNCH_SHADER("DepthOfField_composite.*", args);
    rd->popState();
}

} // namespace Tarrow
