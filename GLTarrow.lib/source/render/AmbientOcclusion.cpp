// Ambient occlusion: buffers, the camera-space z chain, the occlusion pass and the bilateral blur.
#include <GLTarrow/render/AmbientOcclusion.h>

#include <GLTarrow/gpu/Args.h>
#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/GLCaps.h>
#include <GLTarrow/gpu/Profiler.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gpu/launchShader.h>
#include <GLTarrow/scene/Camera.h>
#include <Tarrow/core/Log.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/image/ImageFormat.h>
#include <Tarrow/math/Rect2D.h>
#include <Tarrow/math/Vector3.h>
#include <Tarrow/math/Vector4.h>

#include <algorithm>
#include <cmath>

namespace Tarrow {

namespace {

constexpr int CSZ_LEVELS = 6;

/** Logs a settings problem the first time it occurs in the process; later frames stay quiet. */
void logOnce(bool& logged, const char* message) {
    if (!logged) {
        logged = true;
        logPrintf("AmbientOcclusion::update(): %s\n", message);
    }
}

const ImageFormat* cameraSpaceZFormat(bool peeled) {
    // The peeled case always takes two channels and matches CS_Z_PACKED_TOGETHER, which compute()
    // sets from the same flag. The unpeeled case prefers the one-channel R32F, then L32F, and
    // falls back to RG32F when neither can be rendered to.
    if (peeled) {
        return ImageFormat::RG32F();
    }
    if (GLCaps::supportsRenderTarget(ImageFormat::R32F())) {
        return ImageFormat::R32F();
    }
    if (GLCaps::supportsRenderTarget(ImageFormat::L32F())) {
        return ImageFormat::L32F();
    }
    return ImageFormat::RG32F();
}

/**
 Settings come from scene files and the editor: optional buffers that are missing are left out and
 values the shaders index tables with are kept in range, each logged the first time.
*/
AmbientOcclusionSettings usableSettings(const AmbientOcclusionSettings& requested,
                                        const std::shared_ptr<Texture>& peeledDepthTexture,
                                        const std::shared_ptr<Texture>& normalTexture) {
    // The caller's record is copied, so the stored settings keep what was asked for and each frame
    // repeats this check. The static flags keep the log to one line per kind of problem for the
    // whole process.
    AmbientOcclusionSettings settings = requested;
    static bool loggedPeel = false;
    static bool loggedNormals = false;
    static bool loggedBlur = false;
    static bool loggedSamples = false;
    if (settings.useDepthPeelBuffer && !peeledDepthTexture) {
        logOnce(loggedPeel, "Tried to run AO with peeled depth buffer, but buffer was null; running without it");
        settings.useDepthPeelBuffer = false;
    }
    if (settings.useNormalBuffer && !normalTexture) {
        logOnce(loggedNormals, "Tried to run AO with normal buffer, but buffer was null; running without it");
        settings.useNormalBuffer = false;
    }
    // The unsigned casts let one comparison catch negative radii too. For example, -2 becomes a
    // huge unsigned value above maxBlurRadius and is clamped to 0, while 9 is clamped down to
    // maxBlurRadius. A radius of 0 turns the blur off, so its step size is not checked.
    if (settings.blurRadius != 0 && (unsigned(settings.blurRadius) > unsigned(AmbientOcclusionSettings::maxBlurRadius) ||
                                     settings.blurStepSize <= 0)) {
        logOnce(loggedBlur, "The AO blur radius must be a nonnegative number, 6 or less, and the blur step size "
                            "positive; clamped");
        settings.blurRadius = std::clamp(settings.blurRadius, 0, AmbientOcclusionSettings::maxBlurRadius);
        settings.blurStepSize = std::max(settings.blurStepSize, 1);
    }
    // AmbientOcclusionSettings turns a negative count from a file into 0; this raises that 0 to 1
    // before it becomes the NUM_SAMPLES macro.
    if (settings.numSamples < 1) {
        logOnce(loggedSamples, "The AO needs at least one sample; using one");
        settings.numSamples = 1;
    }

    return settings;
}

/**
 Whether the settings occlude at all: a radius of 0 or less (a scene file may hold one) reaches
 nothing, and its intensity / radius^6 would be infinite, turning 0 * inf into NaN and the whole
 frame black in the shader. The same for a radius so small that the quotient overflows.
*/
bool occludes(const AmbientOcclusionSettings& settings) {
    static bool logged = false;
    // Example: a radius of 1e-7 gives a pow result of about 1e-42, a float denormal. An intensity
    // of 1 divided by that is about 1e42, which is above the float maximum of about 3.4e38, so the
    // quotient is infinite and the test fails.
    if (settings.radius > 0.0f && std::isfinite(settings.intensity / std::pow(settings.radius, 6.0f))) {
        return true;
    }
    logOnce(logged, "The AO radius must be positive; no occlusion");
    return false;
}

/** The levels of the camera-space z chain that a w x h texture has: it halves down to one texel. */
int cameraSpaceZLevels(int w, int h) {
    // Worked through: 640x480 counts 640, 320, 160, 80, 40 and stops at 6 because of CSZ_LEVELS. A
    // 4x3 texture counts 4, 2, 1 and gives 3, which matches that texture's own mip levels.
    int levels = 1;
    for (int size = std::max(w, h); size > 1 && levels < CSZ_LEVELS; size /= 2) {
        ++levels;
    }
    return levels;
}

} // namespace

std::shared_ptr<AmbientOcclusion> AmbientOcclusion::create() {
    return std::shared_ptr<AmbientOcclusion>(new AmbientOcclusion());
}

AmbientOcclusion::~AmbientOcclusion() = default;

std::shared_ptr<Texture> AmbientOcclusion::cameraSpaceZBuffer() const {
    // Only the first per-view entry is ever filled, by compute(). The result is null until
    // compute() has run once.
    return m_perViewBuffers.size() > 0 && m_perViewBuffers[0] ? m_perViewBuffers[0]->cszBuffer : nullptr;
}

void AmbientOcclusion::update(RenderDevice* rd, const AmbientOcclusionSettings& settings,
                              const std::shared_ptr<Camera>& camera, const std::shared_ptr<Texture>& depthTexture,
                              const std::shared_ptr<Texture>& peeledDepthTexture,
                              const std::shared_ptr<Texture>& normalTexture, const Vector2& normalReadScaleBias,
                              const Vector2int16& guardBandSize) {
    alwaysAssert(guardBandSize.x == guardBandSize.y, "Guard band must be the same size in each dimension");
    // This GPU's driver renders the passes wrongly; it gets no occlusion rather than a broken one.
    static const bool excludedRenderer = GLCaps::renderer().find("NVIDIA GeForce GT 330M") != String::npos;
    // occludes() sees the settings as given, before usableSettings adjusts them. When it fails, or
    // AO is off, the output falls back to a white texture and no buffers are touched.
    if (settings.enabled && !excludedRenderer && occludes(settings)) {
        // This is stored for setGuardBandScissor, which compute() calls in the occlusion and blur
        // passes. The assertion above makes a single axis enough.
        m_guardBandSize = float(guardBandSize.x);
        const AmbientOcclusionSettings usable = usableSettings(settings, peeledDepthTexture, normalTexture);
        compute(rd, usable, *camera, depthTexture, peeledDepthTexture, normalTexture, normalReadScaleBias);
        // With blurring, the final image is the vertical blur pass's target. Without it, the raw
        // occlusion buffer is returned directly.
        m_texture = usable.blurRadius != 0 ? m_resultBuffer : m_rawAOBuffer;
    } else {
        m_texture = Texture::white();
    }
}

void AmbientOcclusion::sizeOcclusionBuffers(const std::shared_ptr<Texture>& depthTexture) {
    const int w = depthTexture->width();
    const int h = depthTexture->height();
    // The framebuffers and textures are created together on the first call, so the existence of
    // m_rawAOFramebuffer shows that every buffer exists. Later calls only resize, and return early
    // when the size has not changed.
    if (m_rawAOFramebuffer) {
        if (m_rawAOBuffer->width() == w && m_rawAOBuffer->height() == h) {
            return;
        }
        m_rawAOBuffer->resize(w, h);
        m_hBlurredBuffer->resize(w, h);
    } else {
        m_rawAOFramebuffer = Framebuffer::create("AmbientOcclusion::m_rawAOFramebuffer");
        m_hBlurredFramebuffer = Framebuffer::create("AmbientOcclusion::m_hBlurredFramebuffer");
        m_resultFramebuffer = Framebuffer::create("AmbientOcclusion::m_resultFramebuffer");
        const Texture::Settings& buffer = Texture::Settings::buffer();
        m_rawAOBuffer = Texture::createEmpty("AmbientOcclusion::m_rawAOBuffer", w, h, ImageFormat::RG16F(),
                                             Texture::DIM_2D, buffer, 1);
        m_hBlurredBuffer = Texture::createEmpty("AmbientOcclusion::m_hBlurredBuffer", w, h, ImageFormat::RG16F(),
                                                Texture::DIM_2D, buffer, 1);
        // R8 is used where it can be a render target; otherwise the wider RGB8 is used.
        const ImageFormat* resultFormat =
            GLCaps::supportsRenderTarget(ImageFormat::R8()) ? ImageFormat::R8() : ImageFormat::RGB8();
        m_resultBuffer = Texture::createEmpty("AmbientOcclusion::m_resultBuffer", w, h, resultFormat,
                                              Texture::DIM_2D, buffer, 1);
    }
    m_rawAOFramebuffer->set(GL_COLOR_ATTACHMENT0, m_rawAOBuffer);
    m_hBlurredFramebuffer->set(GL_COLOR_ATTACHMENT0, m_hBlurredBuffer);
    // The result framebuffer is emptied and attached again because its depth attachment is the
    // caller's depth texture. This runs on creation and after a resize. On creation the resize
    // before it does nothing, since the sizes already match.
    m_resultFramebuffer->clear();
    m_resultBuffer->resize(w, h);
    m_resultFramebuffer->set(GL_COLOR_ATTACHMENT0, m_resultBuffer);
    m_resultFramebuffer->set(GL_DEPTH_ATTACHMENT, depthTexture);
}

void AmbientOcclusion::sizeCameraSpaceZ(PerViewBuffers& buffers, const std::shared_ptr<Texture>& depthTexture,
                                        bool peeled) {
    // The counter gives every csz texture created in the process its own name, including ones that
    // replace an older texture.
    static int counter = 0;
    const int w = depthTexture->width();
    const int h = depthTexture->height();
    const ImageFormat* wanted = cameraSpaceZFormat(peeled);
    bool changed = false;
    if (!buffers.cszBuffer) {
        Texture::Settings settings = Texture::Settings::buffer();
        settings.interpolateMode = Texture::NEAREST_MIPMAP;
        // The mip chain is capped at the CSZ_LEVELS levels that compute() fills, which are 0
        // through 5.
        settings.maxMipMap = CSZ_LEVELS - 1;
        buffers.cszBuffer = Texture::createEmpty(format("AmbientOcclusion::cszBuffer%d", counter++), w, h, wanted,
                                                 Texture::DIM_2D, settings, 1);
        buffers.cszBuffer->clear(0, 0);
        buffers.cszFramebuffers.clear();
        for (int i = 0; i < CSZ_LEVELS; ++i) {
            buffers.cszFramebuffers.append(Framebuffer::create(format("cszFramebuffers[%d]", i)));
        }
        changed = true;
    } else if (buffers.cszBuffer->format() != wanted) {
        const Texture::Settings settings = buffers.cszBuffer->settings();
        buffers.cszBuffer = Texture::createEmpty(format("AmbientOcclusion::cszBuffer%d", counter++), w, h, wanted,
                                                 Texture::DIM_2D, settings, 1);
        changed = true;
    } else if (buffers.cszBuffer->width() != w || buffers.cszBuffer->height() != h) {
        buffers.cszBuffer->resize(w, h);
        changed = true;
    }
    // Reattaching happens only when the texture was created, replaced or resized. Otherwise the
    // framebuffers still point at the right levels.
    if (changed) {
        // A small texture has fewer levels than the chain; attaching one it lacks leaves that
        // framebuffer incomplete, so the framebuffers past its last level stay empty.
        const int levels = cameraSpaceZLevels(w, h);
        for (int i = 0; i < CSZ_LEVELS; ++i) {
            if (i < levels) {
                // Framebuffer i renders into mip level i of the one csz texture, so each minify
                // pass writes one level.
                buffers.cszFramebuffers[i]->set(GL_COLOR_ATTACHMENT0, buffers.cszBuffer, 0, i);
            } else {
                buffers.cszFramebuffers[i]->clear();
            }
        }
    }
}

void AmbientOcclusion::setGuardBandScissor(RenderDevice* rd) const {
    const Rect2D viewport = rd->viewport();
    const float g = m_guardBandSize;
    const float w = viewport.width();
    const float h = viewport.height();
    // The clip rectangle leaves out a border g pixels wide on each side. For a 1920x1080 viewport
    // with g = 64 it is (64,64)-(1856,1016). The min and max keep the corners in order when g is
    // more than half the size: with w = 100 and g = 64, x runs from 36 to 64.
    rd->setClip2D(Rect2D::xyxy(std::min(g, w - g), std::min(g, h - g), std::max(g, w - g), std::max(g, h - g)));
}

void AmbientOcclusion::compute(RenderDevice* rd, const AmbientOcclusionSettings& settings, const Camera& camera,
                               const std::shared_ptr<Texture>& depthTexture,
                               const std::shared_ptr<Texture>& peeledDepthTexture,
                               const std::shared_ptr<Texture>& normalTexture, const Vector2& normalReadScaleBias) {
    const Vector3 clipInfo = camera.projection().depthClipInfo();
    Profiler::beginEvent("AmbientOcclusion", __FILE__, __LINE__);
    alwaysAssert(depthTexture != nullptr, "Depth buffer is required.");
    const Vector4 projInfo = camera.projection().depthProjInfo(depthTexture->width(), depthTexture->height());
    const float projScale = std::fabs(camera.imagePlanePixelsPerMeter(rd->viewport()));

    // A single per-view set is kept at index 0 and reused every frame.
    if (m_perViewBuffers.size() == 0) {
        m_perViewBuffers.append(std::make_shared<PerViewBuffers>());
    }
    PerViewBuffers& view = *m_perViewBuffers[0];
    // Both buffer sets must be sized before any pass binds their framebuffers.
    sizeOcclusionBuffers(depthTexture);
    sizeCameraSpaceZ(view, depthTexture, settings.useDepthPeelBuffer);

    Profiler::beginEvent("computeCSZ", __FILE__, __LINE__);
    {
        // Level 0 is rebuilt from the depth buffer, and the peeled depth is included when that is
        // enabled. clipInfo turns stored depth into camera-space z.
        rd->push2D(view.cszFramebuffers[0]);
        rd->clear(true, true, true);
        Args args;
        args.setUniform("clipInfo", clipInfo);
        args.setUniform("DEPTH_AND_STENCIL_buffer", depthTexture);
        if (settings.useDepthPeelBuffer) {
            args.setUniform("peeledDepthBuffer", peeledDepthTexture);
        }
        args.setMacro("USE_PEELED_DEPTH_BUFFER", settings.useDepthPeelBuffer ? 1 : 0);
        args.setRect(rd->viewport(), -1.0f);
        LAUNCH_SHADER("AmbientOcclusion_reconstructCSZ.*", args);
        rd->popState();
    }
    // This uses the same level count as sizeCameraSpaceZ, so no pass targets a framebuffer that
    // was left empty.
    const int levels = cameraSpaceZLevels(depthTexture->width(), depthTexture->height());
    for (int i = 1; i < levels; ++i) {
        // Each level reads the level above it (previousMIPNumber = i - 1) from the same texture
        // and writes into its own level. These passes must therefore run in increasing order.
        rd->push2D(view.cszFramebuffers[i]);
        rd->clear(true, true, true);
        Args args;
        args.setUniform("texture", view.cszBuffer);
        args.setUniform("previousMIPNumber", i - 1);
        args.setRect(rd->viewport(), -1.0f);
        LAUNCH_SHADER("AmbientOcclusion_minify.*", args);
        rd->popState();
    }
    Profiler::endEvent();

    {
        // The depth texture is attached every frame because the caller's depth texture may be a
        // different object of the same size.
        m_rawAOFramebuffer->set(GL_DEPTH_ATTACHMENT, depthTexture);
        rd->push2D(m_rawAOFramebuffer);
        // Only where something was drawn: the rectangle lies on the far plane, so the test fails
        // where the depth buffer still holds its clear value.
        rd->setDepthTest(GL_GREATER);
        // A clear value of white means that pixels skipped by the depth test or the scissor keep
        // an occlusion value of 1.
        rd->setColorClearValue(Color4(1.0f, 1.0f, 1.0f, 1.0f));
        rd->clear(true, false, false);
        setGuardBandScissor(rd);
        Args args;
        args.setUniform("radius", settings.radius);
        args.setUniform("bias", settings.bias);
        args.setUniform("clipInfo", clipInfo);
        args.setUniform("projInfo", projInfo);
        args.setUniform("projScale", projScale);
        args.setUniform("CS_Z_buffer", view.cszBuffer);
        // This is the same quotient that occludes() checked for being finite, so it reaches the
        // shader as a finite number.
        args.setUniform("intensityDivR6", settings.intensity / std::pow(settings.radius, 6.0f));
        if (settings.useNormalBuffer) {
            args.setUniform("normalReadScaleBias", normalReadScaleBias);
            args.setUniform("normalBuffer", normalTexture);
        }
        args.setMacro("NUM_SAMPLES", settings.numSamples);
        // The turn count comes from the spiral table in AmbientOcclusionSettings and is indexed by
        // the sample count.
        args.setMacro("NUM_SPIRAL_TURNS", settings.numSpiralTurns());
        args.setMacro("USE_DEPTH_PEEL", settings.useDepthPeelBuffer ? 1 : 0);
        args.setMacro("CS_Z_PACKED_TOGETHER", settings.useDepthPeelBuffer ? 1 : 0);
        args.setMacro("DIFFERENT_DEPTH_RESOLUTIONS", 0);
        args.setMacro("USE_PRECOMPUTED_NORMALS", settings.useNormalBuffer ? 1 : 0);
        args.setRect(rd->viewport(), -1.0f);
        LAUNCH_SHADER("AmbientOcclusion_AO.*", args);
        rd->popState();
    }

    if (settings.blurRadius != 0) {
        Profiler::beginEvent("Blur", __FILE__, __LINE__);
        // Normals are used in the blur only when a normal buffer is available. usableSettings has
        // already cleared useNormalBuffer if the texture was null.
        const bool useNormals = settings.useNormalsInBlur && settings.useNormalBuffer;
        const auto blur = [&](const std::shared_ptr<Texture>& source, const std::shared_ptr<Framebuffer>& target,
                              const Vector2int16& axis) {
            rd->push2D(target);
            rd->setColorClearValue(Color4(1.0f, 1.0f, 1.0f, 1.0f));
            rd->clear(true, false, false);
            setGuardBandScissor(rd);
            Args args;
            args.setUniform("source", source);
            args.setUniform("axis", axis);
            args.setUniform("projInfo", projInfo);
            if (useNormals) {
                args.setUniform("normalBuffer", normalTexture);
                args.setUniform("normalReadScaleBias", normalReadScaleBias);
            }
            // The sharpness is written as text because a macro's value is inserted into the shader
            // source.
            args.setMacro("EDGE_SHARPNESS", format("%f", double(settings.edgeSharpness)));
            args.setMacro("SCALE", settings.blurStepSize);
            args.setMacro("R", settings.blurRadius);
            args.setMacro("MDB_WEIGHTS", settings.monotonicallyDecreasingBilateralWeights ? 1 : 0);
            args.setMacro("USE_NORMALS", useNormals ? 1 : 0);
            args.setRect(rd->viewport(), -1.0f);
            LAUNCH_SHADER("AmbientOcclusion_blur.*", args);
            rd->popState();
        };
        // The blur is separable: a horizontal pass writes into m_hBlurredBuffer, and a vertical
        // pass reads that buffer and writes the result. Swapping the order or the targets would
        // read a buffer that has not been filled yet.
        blur(m_rawAOBuffer, m_hBlurredFramebuffer, Vector2int16(1, 0));
        blur(m_hBlurredBuffer, m_resultFramebuffer, Vector2int16(0, 1));
        Profiler::endEvent();
    }
    // This closes the outer "AmbientOcclusion" event. The computeCSZ and Blur events were opened
    // and closed inside it, so the nesting stays balanced.
    Profiler::endEvent();
}

} // namespace Tarrow
