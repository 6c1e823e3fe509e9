// The forward pass of a frame: shadow maps, opaque surfaces, then translucent surfaces with their
// blending and the screen-space refraction of transmissive universal surfaces.
#include <GLTarrow/render/Surface.h>

#include <GLTarrow/gpu/Args.h>
#include <GLTarrow/gpu/GLCaps.h>
#include <GLTarrow/gpu/Profiler.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/Shader.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/render/LocalLightingEnvironment.h>
#include <GLTarrow/render/ShadowMap.h>
#include <GLTarrow/render/UniversalBSDF.h>
#include <GLTarrow/render/UniversalMaterial.h>
#include <GLTarrow/render/UniversalSurface.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/image/ImageFormat.h>
#include <Tarrow/math/Projection.h>
#include <Tarrow/math/Rect2D.h>

#include <GL/glew.h>

#include <algorithm>

namespace Tarrow {

namespace {

/** Refraction hints from DYNAMIC_FLAT to DYNAMIC_FLAT_MULTILAYER draw the refracted background. */
constexpr int dynamicFlat = 50;
// Hints from 50 to 55 inclusive get the refraction pass.
constexpr int dynamicFlatMultilayer = 55;

/** The screen-space refraction of one transmissive universal surface over the copied background. */
void renderRefraction(RenderDevice* rd, const UniversalSurface& surface, const std::shared_ptr<Texture>& background,
                      const Vector2int16& trimBandThickness) {
    // Loaded once, on the first refractive surface.
    static const std::shared_ptr<Shader> shader = Shader::fromPattern("UniversalSurface/UniversalSurface_refract.*");
    const float eta = surface.material()->bsdf()->etaTransmit();
    CoordinateFrame frame;
    Sphere bounds;
    surface.getCoordinateFrame(frame, false);
    surface.getObjectSpaceBoundingSphere(bounds, false);
    const CoordinateFrame camera = rd->cameraToWorldMatrix();

    rd->pushState();
    rd->setDepthWrite(false);
    rd->setBlendFunc(GL_ONE, GL_ZERO, GL_FUNC_ADD);

    // The background is taken to lie on a plane behind the surface, nearer for denser media.
    const Sphere world = frame.toWorldSpace(bounds);
    // Camera-space z of the bounding sphere's centre; it is negative in front of the camera.
    const float csZ = (world.center - camera.translation).dot(camera.rotation.column(2));
    const float t = 8.0f - (eta - 1.0f) * 5.0f;
    // With eta = 1.5, t = 5.5, so the plane is 5.5 behind the centre, or the radius if that is
    // larger. From eta = 2.6 upward t is 0 or less and the radius wins.
    const float backZ = csZ - std::max(t, world.radius);

    Args args;
    args.setUniform("backZ", backZ);
    args.setUniform("etaRatio", 1.0f / eta);
    Projection projection(rd->projectionMatrix());
    // Kept at least 0.5 in front of the camera, so the scale stays positive. With a near plane at
    // -0.1 and farZ at -10, the scale is 100.
    const float farZ = std::min(backZ, -0.5f);
    // The viewport's size on the plane at farZ, scaled from the near plane.
    const float scale = farZ / projection.nearPlaneZ();
    args.setUniform("backSizeMeters", Vector2(projection.nearPlaneViewportWidth(rd->viewport()) * scale,
                                              projection.nearPlaneViewportHeight(rd->viewport()) * scale));
    args.setUniform("background", background);
    const float w = float(background->width());
    const float h = float(background->height());
    // The trimmed band plus one texel, in texture units: a band of 0 on a 1000-texel width gives
    // 0.001.
    const Vector2 trim((float(trimBandThickness.x) + 1.0f) / w, (float(trimBandThickness.y) + 1.0f) / h);
    args.setUniform("backgroundMinCoord", trim);
    args.setUniform("backgroundMaxCoord", Vector2(1.0f - trim.x, 1.0f - trim.y));
    args.setUniform("backgroundInvertY", rd->drawFramebuffer() != nullptr);
    const auto& lambertian = surface.material()->bsdf()->lambertian();
    // A missing Lambertian map uses a white texture, so only the constant applies.
    args.setUniform("lambertianMap", lambertian.texture() != nullptr ? lambertian.texture() : Texture::white());
    args.setUniform("lambertianConstant", lambertian.constant());
    rd->setObjectToWorldMatrix(frame);
    surface.gpuGeom()->setShaderArgs(args);
    Profiler::beginEvent(shader->name(), __FILE__, __LINE__);
    rd->apply(shader, args);
    Profiler::endEvent();
    rd->popState();
}

} // namespace

void Surface::render(RenderDevice* rd, const CoordinateFrame& cameraFrame, const Projection& projection,
                     const Array<std::shared_ptr<Surface>>& sortedVisible,
                     const Array<std::shared_ptr<Surface>>& allSurfaces, const LocalLightingEnvironment& environment,
                     CoverageMode mode, bool updateShadowMaps, const Vector2int16& trimBandThickness) {
    // Statics shared by every call; the recurse flag keeps one frame's arrays from being reused by
    // a nested call.
    static bool recurse = false;
    static Array<std::shared_ptr<Surface>> universal;
    static Array<std::shared_ptr<Surface>> translucent;
    Profiler::beginEvent("Surface::render", __FILE__, __LINE__);
    alwaysAssert(!recurse, "Cannot call Surface::sortAndRender recursively");
    // A nested call closes its profiler event and leaves the outer call's arrays untouched.
    if (recurse) {
        Profiler::endEvent();
        return;
    }
    recurse = true;
    // Cleared on every way out, also when a failure hook throws out of a nested pass, so that the
    // next frame neither sees itself as nested nor draws this frame's surfaces again, nor inherits
    // this pass's state.
    struct ClearOnExit {
        bool& flag;
        Array<std::shared_ptr<Surface>>& first;
        Array<std::shared_ptr<Surface>>& second;
        RenderDevice* pushedDevice = nullptr;
        bool pushedMultisample = false;
        // Pops in the reverse of push order: multisample attributes first, then the device state.
        ~ClearOnExit() {
            if (pushedMultisample) {
                glPopAttrib();
            }
            if (pushedDevice != nullptr) {
                pushedDevice->popState();
            }
            flag = false;
            first.resize(0, false);
            second.resize(0, false);
        }
    } clearOnExit{recurse, universal, translucent};

    // Drawn before this pass pushes its state, from all surfaces rather than the visible ones, so
    // casters out of view still shadow.
    if (updateShadowMaps && environment.numShadowCastingLights() > 0) {
        renderShadowMaps(rd, environment.lightArray, allSurfaces);
    }

    rd->pushState();
    clearOnExit.pushedDevice = rd;
    // The extract calls change this copy, not the caller's list.
    Array<std::shared_ptr<Surface>> opaque = sortedVisible;
    extractTranslucent(opaque, translucent, mode == COVERAGE_BLEND);
    UniversalSurface::extractUniversal(opaque, universal);

    rd->setBlendFunc(GL_ONE, GL_ZERO, GL_FUNC_ADD);
    if (mode == COVERAGE_THRESHOLD) {
        rd->setAlphaTest(GL_GEQUAL, 0.5f);
    } else if (mode == COVERAGE_ALPHA_TO_SAMPLES) {
        // The multisample attribute is pushed so ClearOnExit can restore alpha-to-coverage.
        glPushAttrib(GL_MULTISAMPLE_BIT);
        clearOnExit.pushedMultisample = true;
        glEnable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    } else if (mode == COVERAGE_BLEND) {
        rd->setAlphaTest(GL_GREATER, 0.0f);
    }
    rd->setProjectionAndCameraMatrix(projection, cameraFrame);
    rd->setObjectToWorldMatrix(CoordinateFrame());

    if (universal.size() > 0) {
        // All universal surfaces are drawn in one batched call through the first one.
        universal[0]->renderHomogeneous(rd, universal, environment);
    }
    // The list is back to front: drawing from its end puts near surfaces down first.
    for (int i = opaque.size() - 1; i >= 0; --i) {
        opaque[i]->render(rd, environment);
    }
    // A quality of 100 allows every refraction hint up to 55.
    renderTranslucent(rd, translucent, environment, 100, mode, trimBandThickness);
    // The device and multisample pops happen after this, when clearOnExit is destroyed.
    Profiler::endEvent();
}

void Surface::renderShadowMaps(RenderDevice* rd, const Array<std::shared_ptr<Light>>& lights,
                               const Array<std::shared_ptr<Surface>>& allSurfaces) {
    Profiler::beginEvent("Surface::renderShadowMaps", __FILE__, __LINE__);
    AABox sceneBounds;
    bool anyInfinite = false;
    getBoxBounds(allSurfaces, sceneBounds, false, anyInfinite, true);

    // One array serves every light; updateForLight empties it after each one.
    Array<std::shared_ptr<Surface>> casters;
    for (const std::shared_ptr<Light>& light : lights) {
        ShadowMap::updateForLight(rd, light, sceneBounds, allSurfaces, casters);
    }
    Profiler::endEvent();
}

void Surface::renderTranslucent(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& translucent,
                                const LocalLightingEnvironment& environment, int maxRefractionQuality,
                                CoverageMode mode, const Vector2int16& trimBandThickness) {
    // The screen-sized background copy needs non-power-of-two textures. Both statics live across
    // calls and frames.
    static const bool refractionEnabled = GLCaps::supports_GL_ARB_texture_non_power_of_two();
    static std::shared_ptr<Texture> background;

    rd->pushState();
    const ImageFormat* colorFormat = rd->colorFormat();
    rd->setReadBuffer(rd->drawFramebuffer() != nullptr ? GL_FRONT : GL_BACK);
    // The caller's depth-write setting is an upper bound; each surface's hint can only turn it
    // off.
    const bool depthWriteAllowed = rd->depthWrite();
    bool batch = false;
    bool copied = false;
    Array<std::shared_ptr<Surface>> one;

    for (const std::shared_ptr<Surface>& s : translucent) {
        CoordinateFrame frame;
        Sphere bounds;
        s->getCoordinateFrame(frame, false);
        s->getObjectSpaceBoundingSphere(bounds, false);
        const CoordinateFrame& camera = rd->cameraToWorldMatrix();
        const float distance = (frame.translation + bounds.center - camera.translation).dot(camera.lookVector());
        rd->setDepthWrite(depthWriteAllowed && s->depthWriteHint(distance));

        const auto universal = std::dynamic_pointer_cast<UniversalSurface>(s);
        // The refraction pass runs before the surface itself is drawn over it.
        if (universal != nullptr && universal->hasTransmission() && refractionEnabled && colorFormat != nullptr) {
            const float eta = universal->material()->bsdf()->etaTransmit();
            const int hint = universal->material()->refractionHint();
            // Media with eta of 1.001 or less get no refraction pass.
            if (eta > 1.001f && hint >= dynamicFlat && hint <= dynamicFlatMultilayer &&
                maxRefractionQuality >= dynamicFlat) {
                // One copy serves every refractive surface in this call; multilayer hints copy
                // again, so they see surfaces drawn before them.
                if (!copied || hint == dynamicFlatMultilayer) {
                    // Made again when the target's size or format changed: a copy from a larger target
                    // into the old texture would fail.
                    const int width = rd->width();
                    const int height = rd->height();
                    if (background == nullptr || background->width() != width || background->height() != height ||
                        background->format() != colorFormat) {
                        background = Texture::createEmpty("Background", width, height, colorFormat, Texture::DIM_2D,
                                                          Texture::Settings::video(), 1);
                    }
                    rd->copyTextureFromScreen(background, rd->viewport(), colorFormat);
                    copied = true;
                }
                renderRefraction(rd, *universal, background, trimBandThickness);
            }
        }

        const bool transmission = s->hasTransmission();
        const bool blended = s->hasPartialCoverage() && mode == COVERAGE_BLEND;
        // A transmissive surface adds to the target (destination factor one). Otherwise a blended
        // surface is composited over it and an unblended one replaces it.
        if (transmission) {
            rd->setBlendFunc(blended ? GL_SRC_ALPHA : GL_ONE, GL_ONE, GL_FUNC_ADD);
        } else {
            rd->setBlendFunc(blended ? GL_SRC_ALPHA : GL_ONE, blended ? GL_ONE_MINUS_SRC_ALPHA : GL_ZERO,
                             GL_FUNC_ADD);
        }

        // Non-transmissive universal surfaces are drawn one at a time under one extra pushed
        // state, kept open across a run of them and popped before any other surface draws.
        if (universal != nullptr && !transmission) {
            if (!batch) {
                rd->pushState();
                batch = true;
            }
            one.append(s);
            s->renderHomogeneous(rd, one, environment);
            one.resize(0, false);
        } else {
            if (batch) {
                rd->popState();
                batch = false;
            }
            s->render(rd, environment);
        }
    }
    // Closes a run still open at the end, so pushes and pops stay balanced before the outer pop.
    if (batch) {
        rd->popState();
    }
    rd->popState();
}

} // namespace Tarrow
