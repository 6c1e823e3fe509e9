// Universal surface passes: forward shading with per-surface light culling, transmission, the
// depth-only and depth-peel pass, the G-buffer pass and wireframes. One Args and one launch per
// surface; the shaders live in data-files/shader/UniversalSurface/.
#include <GLTarrow/render/UniversalSurface.h>

#include <GLTarrow/gpu/Args.h>
#include <GLTarrow/gpu/Profiler.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/Shader.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/render/GBuffer.h>
#include <GLTarrow/render/LocalLightingEnvironment.h>
#include <GLTarrow/render/UniversalBSDF.h>
#include <GLTarrow/render/UniversalMaterial.h>
#include <Tarrow/core/System.h>
#include <Tarrow/math/Projection.h>

#include <GL/glew.h>

namespace Tarrow {

namespace {

/** Lights dimmer than this at a surface's bounds are not sent for it. */
constexpr float lightCutoff = 2.0f / 17.0f;

/** The profiler names this file and the caller's line: the pass that launched the shader. */
void launch(const std::shared_ptr<Shader>& shader, const Args& args, int line) {
    // The begin and end events bracket only this one apply call, so each profiled span covers a
    // single launch and carries the line of the pass that asked for it.
    Profiler::beginEvent(shader->name(), __FILE__, line);
    RenderDevice::current()->apply(shader, args);
    Profiler::endEvent();
}

// With no second file, an empty String is passed in its place, which the depth-only entry relies
// on to load just the vertex file.
std::shared_ptr<Shader> shaderFromFiles(const char* first, const char* second = nullptr) {
    return Shader::fromFiles(System::findDataFile(first), second != nullptr ? System::findDataFile(second) : String());
}

struct DepthShaders {
    std::shared_ptr<Shader> depthOnly;
    std::shared_ptr<Shader> depthPeel;
    std::shared_ptr<Shader> depthOnlyWithAlpha;
};

// A function-local static builds all three shaders on the first call and hands the same objects to
// every later call; they share one vertex file and differ only in the pixel file.
const DepthShaders& depthShaders() {
    static const DepthShaders shaders{
        shaderFromFiles("UniversalSurface/UniversalSurface_depthOnly.vrt"),
        shaderFromFiles("UniversalSurface/UniversalSurface_depthOnly.vrt", "UniversalSurface/UniversalSurface_depthPeel.pix"),
        shaderFromFiles("UniversalSurface/UniversalSurface_depthOnly.vrt",
                        "UniversalSurface/UniversalSurface_depthOnlyWithAlpha.pix")};
    return shaders;
}

// The cast is unchecked, so every surface in a list given to these passes must really be a
// UniversalSurface.
const UniversalSurface& universal(const std::shared_ptr<Surface>& surface) {
    return static_cast<const UniversalSurface&>(*surface);
}

} // namespace

// ---- Forward shading ------------------------------------------------------------------------

void UniversalSurface::renderHomogeneous(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces,
                                         const LocalLightingEnvironment& environment) const {
    // An empty list, or a device with both depth and color writes off, draws nothing.
    if (surfaces.size() == 0 || (!rd->depthWrite() && !rd->colorWrite())) {
        return;
    }
    // Blend function, equation and depth write are read once and put back after every surface, so
    // no surface's draw carries state into the next one.
    const RenderDevice::RenderState& state = rd->renderState();
    const GLenum source = state.srcBlendFunc;
    const GLenum destination = state.dstBlendFunc;
    const GLenum equation = state.blendEquation;
    const bool depthWrite = rd->depthWrite();

    // Surfaces are drawn from the last entry to the first.
    for (int i = surfaces.size() - 1; i >= 0; --i) {
        const UniversalSurface& surface = universal(surfaces[i]);
        // With color writes off only depth is produced, so the fixed-function draw replaces the
        // shaded launch.
        if (!rd->colorWrite()) {
            surface.renderFixedFunction(rd);
            continue;
        }
        const bool twoSided = surface.m_gpuGeom->twoSided;
        if (twoSided) {
            // Front faces first, then the back faces over them.
            rd->setCullFace(GL_BACK);
        }
        surface.renderShaded(rd, environment, false);
        if (twoSided) {
            // Culling front faces leaves the back faces, and renderShaded then sets backside to -1
            // for this second draw; GL_BACK is restored afterwards.
            rd->setCullFace(GL_FRONT);
            surface.renderShaded(rd, environment, false);
            rd->setCullFace(GL_BACK);
        }
        rd->setDepthWrite(depthWrite);
        rd->setBlendFunc(source, destination, equation);
    }
}

bool UniversalSurface::renderShaded(RenderDevice* rd, const LocalLightingEnvironment& environment,
                                    bool pushState) const {
    // A function-local static loads the shader matching the pattern once for all surfaces.
    static const std::shared_ptr<Shader> shader = Shader::fromPattern("UniversalSurface/UniversalSurface_render.*");
    // Callers that save and restore state themselves, like renderHomogeneous and render, pass
    // false to skip the extra push and pop.
    if (pushState) {
        rd->pushState();
    }
    // The object-space bounding sphere is moved into world space so light culling tests the
    // surface where it actually sits.
    Sphere bounds;
    getObjectSpaceBoundingSphere(bounds, false);
    const Sphere world = m_frame.toWorldSpace(bounds);

    // Only the lights that reach this surface: fewer uniforms, and shaders loop over fewer lights.
    LocalLightingEnvironment reached = environment;
    // Culling edits a copy, so the caller's environment still holds every light for the next
    // surface.
    reached.removeLightsMissing(world, lightCutoff);

    Args args;
    reached.setShaderArgs(args);
    rd->setObjectToWorldMatrix(m_frame);
    m_gpuGeom->setShaderArgs(args);
    m_material->setShaderArgs(args);
    // When a cull face is known, backside is -1 only for GL_FRONT (back faces drawn) and 1 for any
    // other value.
    if (rd->cullFace() != RenderDevice::UNCHANGED_CULL_FACE) {
        args.setUniform("backside", rd->cullFace() == GL_FRONT ? -1.0f : 1.0f, true);
    }

    // Full coverage means even the minimum lambertian alpha is exactly 1; the alpha test is then
    // forced to GL_ALWAYS so no fragment is discarded, and the caller's function and reference are
    // restored after the launch.
    const bool fullCoverage = m_material->bsdf()->lambertian().min().a == 1.0f;
    const GLenum alphaTest = rd->alphaTestFunc();
    const float alphaReference = rd->alphaTestReference();
    if (fullCoverage) {
        rd->setAlphaTest(GL_ALWAYS, 0.5f);
    }
    launch(shader, args, __LINE__);
    if (fullCoverage) {
        rd->setAlphaTest(alphaTest, alphaReference);
    }
    if (pushState) {
        rd->popState();
    }
    // Always reports success.
    return true;
}

void UniversalSurface::render(RenderDevice* rd, const LocalLightingEnvironment& environment) const {
    // Surfaces without transmission take the base-class path.
    if (!hasTransmission()) {
        Surface::render(rd, environment);
        return;
    }
    rd->pushState();
    const bool depthWrite = rd->depthWrite();
    const bool twoSided = m_gpuGeom->twoSided;
    // A two-sided surface runs two passes, the first culling front faces so back faces draw first;
    // after the first pass culling is GL_BACK, so the second draws the front faces.
    rd->setCullFace(twoSided ? GL_FRONT : GL_BACK);
    const auto& transmissive = m_material->bsdf()->transmissive();
    for (int pass = 0; pass < (twoSided ? 2 : 1); ++pass) {
        // The background is filtered by the transmission, then the surface's own light is added.
        rd->setBlendFunc(GL_ZERO, GL_SRC_COLOR, GL_FUNC_ADD);
        rd->setTexture(0, transmissive.texture());
        const Color3 filter = transmissive.constant();
        rd->setColor(Color4(filter.r, filter.g, filter.b, 1.0f));
        renderFixedFunction(rd);

        // Additive blend puts the shaded color on top of the filtered background; depth writes are
        // off only for this draw, so depth comes from the filter draw.
        rd->setBlendFunc(GL_ONE, GL_ONE, GL_FUNC_ADD);
        rd->setDepthWrite(false);
        renderShaded(rd, environment, false);
        rd->setDepthWrite(depthWrite);
        rd->setCullFace(GL_BACK);
    }
    rd->popState();
}

// ---- Depth only -----------------------------------------------------------------------------

void UniversalSurface::renderDepthOnlyHomogeneous(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces,
                                                  bool renderTransmissiveSurfaces,
                                                  const std::shared_ptr<Texture>& previousDepthBuffer,
                                                  float minZSeparation) const {
    const DepthShaders& shaders = depthShaders();
    // Color writes are off and the fixed-function alpha test always passes, so depth alone is
    // written and any cut-out is left to the alpha shader.
    rd->setColorWrite(false);
    rd->setAlphaTest(GL_ALWAYS, 1.0f);
    rd->setTexture(0, nullptr);
    // The caller's cull face is kept so each two-sided surface can put it back after drawing
    // unculled.
    const GLenum cullFace = rd->cullFace();

    const auto draw = [&](const UniversalSurface& surface, bool withAlpha) {
        const auto& geometry = *surface.m_gpuGeom;
        if (geometry.twoSided) {
            rd->setCullFace(0);
        }
        // Geometry with bones gets an identity object-to-world matrix instead of the surface
        // frame.
        rd->setObjectToWorldMatrix(geometry.hasBones() ? CoordinateFrame() : surface.m_frame);
        Args args;
        geometry.setShaderArgs(args);
        // Lighting, parallax and image-store variants are switched off for depth; only HAS_ALPHA
        // and USE_DEPTH_PEEL vary per launch.
        args.setMacro("HAS_ALPHA", withAlpha ? 1 : 0);
        args.setMacro("USE_PARALLAX_MAPPING", 0);
        args.setMacro("NUM_LIGHTS", 0);
        args.setMacro("USE_IMAGE_STORE", 0);
        args.setMacro("USE_DEPTH_PEEL", previousDepthBuffer != nullptr ? 1 : 0);
        if (withAlpha) {
            // Cut-out surfaces keep their holes: the alpha shader reads the lambertian map. The
            // material's defines name its light-map directions themselves.
            surface.m_material->setShaderArgs(args);
        } else {
            args.setMacro("NUM_LIGHTMAP_DIRECTIONS", 0);
        }
        if (previousDepthBuffer != nullptr) {
            args.setUniform("previousDepthBuffer", previousDepthBuffer);
            args.setUniform("minZSeparation", minZSeparation);
            const Rect2D& viewport = rd->viewport();
            // The scale maps a current pixel onto the previous depth buffer: a 1920×1080 previous
            // buffer under a 960×540 viewport gives (2, 2).
            args.setUniform("currentToPreviousScale",
                            Vector2(float(previousDepthBuffer->width()) / viewport.width(),
                                    float(previousDepthBuffer->height()) / viewport.height()));
            args.setUniform("clipInfo", Projection(rd->projectionMatrix()).depthClipInfo());
            // The peel shader is used with or without alpha; cut-out surfaces still get HAS_ALPHA
            // and their material arguments.
            launch(shaders.depthPeel, args, __LINE__);
        } else {
            launch(withAlpha ? shaders.depthOnlyWithAlpha : shaders.depthOnly, args, __LINE__);
        }
        if (geometry.twoSided) {
            rd->setCullFace(cullFace);
        }
    };

    // Opaque surfaces without cut-outs first, back to front as the list is ordered.
    for (int i = surfaces.size() - 1; i >= 0; --i) {
        const UniversalSurface& surface = universal(surfaces[i]);
        // This sweep takes only surfaces with neither transmission nor an alpha map.
        if (!surface.hasTransmission() && !surface.hasAlphaMap()) {
            draw(surface, false);
        }
    }
    // Then what the first sweep left out: cut-out surfaces keeping their holes (also in a peeled
    // layer, where a filled hole would hide what lies behind it), and transmissive ones when asked
    // (shadow maps ask, so glass casts shadows).
    for (const std::shared_ptr<Surface>& s : surfaces) {
        const UniversalSurface& surface = universal(s);
        const bool transmissive = surface.hasTransmission();
        // Transmissive surfaces are skipped here unless the caller asks for them.
        if (transmissive && !renderTransmissiveSurfaces) {
            continue;
        }
        if (transmissive || surface.hasAlphaMap()) {
            // A transmissive surface without an alpha map is drawn as solid depth.
            draw(surface, surface.hasAlphaMap());
        }
    }
}

// ---- G-buffer -------------------------------------------------------------------------------

void UniversalSurface::renderIntoGBufferHomogeneous(RenderDevice* rd, Array<std::shared_ptr<Surface>>& surfaces,
                                                    const std::shared_ptr<GBuffer>& gbuffer,
                                                    const CoordinateFrame& previousCameraFrame,
                                                    bool renderTransmissiveSurfaces) const {
    static const std::shared_ptr<Shader> shader = Shader::fromPattern("UniversalSurface/UniversalSurface_gbuffer.*");
    // All state changes below, the cull face included, are undone by the pop at the end.
    rd->pushState();
    rd->setShadeModel(GL_SMOOTH);
    const GLenum cullFace = rd->cullFace();
    const GBuffer::Specification& specification = gbuffer->specification();
    // A motion channel is written only when the G-buffer specification gives it a format.
    const bool cameraSpaceMotion = specification.format[GBuffer::CS_POSITION_CHANGE] != nullptr;
    const bool screenSpaceMotion = specification.format[GBuffer::SS_POSITION_CHANGE] != nullptr;
    const Rect2D colorRect = gbuffer->colorRect();

    for (int i = surfaces.size() - 1; i >= 0; --i) {
        const UniversalSurface& surface = universal(surfaces[i]);
        if (surface.hasTransmission() && !renderTransmissiveSurfaces) {
            continue;
        }
        Args args;
        rd->setObjectToWorldMatrix(surface.m_frame);
        if (cameraSpaceMotion || screenSpaceMotion) {
            // Mapping the surface's previous frame through the previous camera lets the shader
            // find where each point was one frame ago.
            args.setUniform("PreviousObjectToCameraMatrix", previousCameraFrame.inverse() * surface.m_previousFrame);
        }
        if (screenSpaceMotion) {
            const float w = float(rd->width());
            const float h = float(rd->height());
            // Taking normalized x to w/2·x + w/2 and y likewise turns [-1, 1] into pixels: with w
            // = 800, x = -1 maps to 0, 0 to 400 and 1 to 800.
            const Matrix4 toPixels(w / 2, 0, 0, w / 2, 0, h / 2, 0, h / 2, 0, 0, 1, 0, 0, 0, 0, 1);
            args.setUniform("ProjectToScreenMatrix", toPixels * rd->invertYMatrix() * rd->projectionMatrix());
        }
        if (surface.m_gpuGeom->twoSided) {
            rd->setCullFace(0);
        }
        surface.m_material->setShaderArgs(args);
        // The G-buffer's write declarations are appended to the preamble before its write
        // arguments are set.
        args.preamble += gbuffer->writeDeclarations();
        gbuffer->setShaderArgsWrite(args);
        surface.m_gpuGeom->setShaderArgs(args);
        args.setMacro("NUM_LIGHTS", 0);
        args.setMacro("USE_IMAGE_STORE", 0);
        args.setMacro("HAS_ALPHA", surface.hasAlphaMap() ? 1 : 0);
        // The G-buffer's color rectangle bounds are passed as the lower and upper pixel
        // coordinates.
        args.setUniform("lowerCoord", Vector2(colorRect.x0(), colorRect.y0()));
        args.setUniform("upperCoord", Vector2(colorRect.x1(), colorRect.y1()));
        launch(shader, args, __LINE__);
        if (surface.m_gpuGeom->twoSided) {
            rd->setCullFace(cullFace);
        }
    }
    rd->popState();
}

// ---- Wireframe ------------------------------------------------------------------------------

void UniversalSurface::renderWireframeHomogeneous(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces,
                                                  const Color4& color, bool previous) const {
    rd->pushState();
    rd->beginIndexedPrimitives();
    rd->setColor(color);
    rd->setTexture(0, nullptr);
    rd->setDepthWrite(false);
    rd->setDepthTest(GL_LEQUAL);
    rd->setRenderMode(1);
    // A negative polygon offset pulls the lines toward the viewer, so with the GL_LEQUAL test they
    // are not hidden by the filled surface at the same depth.
    rd->setPolygonOffset(-0.5f);
    for (const std::shared_ptr<Surface>& s : surfaces) {
        const UniversalSurface& surface = universal(s);
        const auto& geometry = *surface.m_gpuGeom;
        // Two-sided geometry is drawn with cull face 0, all other geometry culls back faces.
        rd->setCullFace(geometry.twoSided ? 0 : GL_BACK);
        CoordinateFrame frame;
        // With previous set, the surface's previous frame is drawn instead of the current one.
        surface.getCoordinateFrame(frame, previous);
        rd->setObjectToWorldMatrix(frame);
        // Only positions are sent; the other attribute arrays are empty.
        rd->setVertexArrays(geometry.vertex, AttributeArray(), AttributeArray(), AttributeArray());
        rd->sendIndices(geometry.primitive, geometry.index);
    }
    rd->endIndexedPrimitives();
    rd->popState();
}

} // namespace Tarrow
