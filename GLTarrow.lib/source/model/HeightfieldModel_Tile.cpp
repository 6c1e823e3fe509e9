// HeightfieldModel::Tile: the surface of one terrain tile and its forward, G-buffer, depth-only and
// wireframe passes. Every pass binds one model's mesh, elevation texture and scale once and then
// draws that model's tiles, changing only the per-tile matrix and offsets between draws.
#include <GLTarrow/model/HeightfieldModel.h>

#include <GLTarrow/gpu/Args.h>
#include <GLTarrow/gpu/Profiler.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/Shader.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/render/GBuffer.h>
#include <GLTarrow/render/LocalLightingEnvironment.h>
#include <GLTarrow/render/UniversalBSDF.h>
#include <Tarrow/core/System.h>
#include <Tarrow/math/Color4.h>
#include <Tarrow/math/Matrix4.h>
#include <Tarrow/math/Projection.h>
#include <Tarrow/math/Rect2D.h>

#include <GL/glew.h>

namespace Tarrow {

namespace {

const HeightfieldModel::Tile& asTile(const std::shared_ptr<Surface>& surface) {
    // This static_cast has no check: every surface handed to these passes must be a
    // HeightfieldModel::Tile.
    return static_cast<const HeightfieldModel::Tile&>(*surface);
}

/**
 Calls draw(first tile, tiles) once per model, in the order the models first appear, with the tiles
 of that model in list order. Binding one model's data for another's tiles would draw them with the
 wrong mesh, heights and material.
*/
template <class Draw>
void forEachModel(const Array<std::shared_ptr<Surface>>& surfaces, const Draw& draw) {
    // An empty list draws nothing and calls draw zero times.
    if (surfaces.size() == 0) {
        return;
    }
    const HeightfieldModel* firstModel = asTile(surfaces[0]).model();
    bool oneModel = true;
    for (const std::shared_ptr<Surface>& surface : surfaces) {
        oneModel = oneModel && asTile(surface).model() == firstModel;
    }
    // The common case of a single model passes the caller's list through without building groups.
    if (oneModel) {
        draw(asTile(surfaces[0]), surfaces);
        return;
    }
    Array<const HeightfieldModel*> models;
    for (const std::shared_ptr<Surface>& surface : surfaces) {
        // contains is a linear search, so grouping costs grows with models times tiles. It is only
        // paid when models are mixed.
        if (!models.contains(asTile(surface).model())) {
            models.append(asTile(surface).model());
        }
    }
    for (const HeightfieldModel* model : models) {
        Array<std::shared_ptr<Surface>> group;
        for (const std::shared_ptr<Surface>& surface : surfaces) {
            if (asTile(surface).model() == model) {
                group.append(surface);
            }
        }
        // group cannot be empty, because its model was taken from this same list.
        draw(asTile(group[0]), group);
    }
}

std::shared_ptr<Shader> shaderFromFiles(const char* vertex, const char* pixel) {
    return Shader::fromFiles(System::findDataFile(vertex), System::findDataFile(pixel));
}

} // namespace

// Only a raw pointer to the model is kept, so the model must stay alive while its tiles are posed
// or drawn.
HeightfieldModel::Tile::Tile(const HeightfieldModel* model, const Vector2int32& tile, const CoordinateFrame& frame,
                             const CoordinateFrame& previousFrame)
    : Surface(ExpressiveLightScatteringProperties()), m_model(model), m_tile(tile), m_frame(frame),
      m_previousFrame(previousFrame) {}

String HeightfieldModel::Tile::name() const {
    // For example, "terrain tile (2, 1)".
    return format("%s tile (%d, %d)", m_model->name().c_str(), m_tile.x, m_tile.y);
}

void HeightfieldModel::Tile::getCoordinateFrame(CoordinateFrame& cframe, bool previous) const {
    const Specification& specification = m_model->specification();
    // Example: 256-pixel tiles at 0.5 m per pixel give side = 128, so tile (2, 1) sits at (256, 0,
    // 128) in the model's frame. The tile's y index runs along z.
    const float side = float(specification.pixelsPerTileSide) * specification.metersPerPixel;
    cframe = (previous ? m_previousFrame : m_frame) *
             CoordinateFrame(Vector3(float(m_tile.x) * side, 0.0f, float(m_tile.y) * side));
}

void HeightfieldModel::Tile::getObjectSpaceBoundingBox(AABox& box, bool) const {
    // The mesh spans q quads of pixelsPerQuadSide pixels, which rounding can make longer than the
    // tile's own side; heights run from black (0) to white (maxElevation).
    const Specification& specification = m_model->specification();
    // Example: 100-pixel tiles with 8-pixel quads round to q = 13, so the box covers 104 pixels
    // rather than 100.
    const float side = float(m_model->quadsPerTileSide() * specification.pixelsPerQuadSide) * specification.metersPerPixel;
    box = AABox(Vector3::zero(), Vector3(side, specification.maxElevation, side));
}

void HeightfieldModel::Tile::getObjectSpaceBoundingSphere(Sphere& sphere, bool previous) const {
    AABox box;
    getObjectSpaceBoundingBox(box, previous);
    // The sphere encloses the box, so it is looser than the box for culling.
    sphere = box.boundingSphere();
}

bool HeightfieldModel::Tile::hasTransmission() const {
    // Any non-zero transmissive factor marks every tile of this model as transmissive, because all
    // tiles share one material.
    return m_model->material()->bsdf()->transmissive().factors() != UniversalMaterial::Component3::FACTOR_ZERO;
}

bool HeightfieldModel::Tile::hasPartialCoverage() const {
    return m_model->material()->hasAlpha();
}

// ---- The shared draw ------------------------------------------------------------------------

void HeightfieldModel::Tile::setShaderArgs(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces,
                                           Args& args, const std::shared_ptr<Shader>& shader,
                                           const CoordinateFrame& previousCameraFrame, bool motion, bool previous,
                                           bool reverseOrder, const std::shared_ptr<Texture>& previousDepthBuffer,
                                           float minZSeparation, bool renderTransmissiveSurfaces) const {
    // Mesh, texture and uniforms all come from this tile's model, which is why forEachModel hands
    // over only tiles of one model.
    const HeightfieldModel& model = *m_model;
    const Specification& specification = model.specification();
    const float quadSide = float(specification.pixelsPerQuadSide) * specification.metersPerPixel;
    rd->setShadeModel(GL_SMOOTH);

    args.setAttributeArray("position", model.m_positionArray);
    args.setIndexStream(model.m_indexStream);
    args.setPrimitiveType(PrimitiveType::TRIANGLES);
    args.setUniform("elevation", model.m_elevation);
    args.setUniform("pixelsPerQuadSide", float(specification.pixelsPerQuadSide));
    // Grid coordinate i lands at i·quadSide metres, the same spacing as the corners intersect
    // builds. The y scale matches height()'s grey/255 · maxElevation.
    args.setUniform("scale", Vector3(quadSide, specification.maxElevation, quadSide));
    // Sent as a reciprocal, so the shader multiplies instead of dividing.
    args.setUniform("texCoordsPerMeter", 1.0f / specification.metersPerTexCoord, true);
    args.setUniform("backside", 1.0f, true);
    const std::shared_ptr<Texture>& lambertianMap = model.m_material->bsdf()->lambertian().texture();
    args.setMacro("HAS_ALPHA", lambertianMap != nullptr && !lambertianMap->opaque() ? 1 : 0);

    // Built and uploaded only when motion is set; otherwise it stays unused.
    Matrix4 projectToScreen;
    if (motion) {
        const float w = float(rd->width());
        const float h = float(rd->height());
        // Maps clip x and y from [-1, 1] to pixels: with w = 1920, x = -1 becomes 0 and x = 1
        // becomes 1920. z and w pass through unchanged.
        const Matrix4 toPixels(w / 2, 0, 0, w / 2, 0, h / 2, 0, h / 2, 0, 0, 1, 0, 0, 0, 0, 1);
        projectToScreen = toPixels * rd->invertYMatrix() * rd->projectionMatrix();
    }
    args.setMacro("USE_DEPTH_PEEL", previousDepthBuffer != nullptr ? 1 : 0);
    if (previousDepthBuffer != nullptr) {
        const Rect2D& viewport = rd->viewport();
        // A zero-sized viewport yields 0 instead of a division by zero. A 1280-wide depth buffer
        // over a 640-wide viewport gives 2.
        const auto scaleOf = [](int texture, float view) { return view > 0.0f ? float(texture) / view : 0.0f; };
        args.setUniform("previousDepthBuffer", previousDepthBuffer);
        args.setUniform("minZSeparation", minZSeparation);
        args.setUniform("currentToPreviousScale", Vector2(scaleOf(previousDepthBuffer->width(), viewport.width()),
                                                          scaleOf(previousDepthBuffer->height(), viewport.height())));
        args.setUniform("clipInfo", Projection(rd->projectionMatrix()).depthClipInfo());
    }

    const int count = surfaces.size();
    for (int n = 0; n < count; ++n) {
        // reverseOrder walks the list back to front; every pass in this file passes false.
        const Tile& each = asTile(surfaces[reverseOrder ? count - 1 - n : n]);
        if (!renderTransmissiveSurfaces && each.hasTransmission()) {
            continue;
        }
        CoordinateFrame frame;
        // Each tile sets its own object-to-world matrix before its draw, while the args bound
        // above stay shared.
        each.getCoordinateFrame(frame, previous);
        rd->setObjectToWorldMatrix(frame);
        // Example: tile (2, 1) with 256-pixel tiles starts at texel (512, 256).
        args.setUniform("tilePixelOffset", Vector2int32(each.m_tile.x * specification.pixelsPerTileSide,
                                                        each.m_tile.y * specification.pixelsPerTileSide));
        if (motion) {
            CoordinateFrame previousTileFrame;
            // The previous-frame matrix always uses the previous tile frame, whatever the previous
            // argument says.
            each.getCoordinateFrame(previousTileFrame, true);
            args.setUniform("PreviousObjectToCameraMatrix", previousCameraFrame.inverse() * previousTileFrame, true);
            args.setUniform("ProjectToScreenMatrix", projectToScreen, true);
        }
        Profiler::beginEvent(shader->name(), __FILE__, __LINE__);
        // Each surviving tile issues one draw of the shared index stream.
        rd->apply(shader, args);
        Profiler::endEvent();
    }
}

// ---- Passes ---------------------------------------------------------------------------------

void HeightfieldModel::Tile::renderHomogeneous(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces,
                                               const LocalLightingEnvironment& environment) const {
    // Every group gets fresh Args with the lights and its own model's material, then draws all of
    // its tiles, transmissive ones included, without motion.
    forEachModel(surfaces, [&](const Tile& first, const Array<std::shared_ptr<Surface>>& tiles) {
        Args args;
        environment.setShaderArgs(args);
        first.m_model->m_material->setShaderArgs(args);
        first.setShaderArgs(rd, tiles, args, first.m_model->m_shader, CoordinateFrame(), false, false, false, nullptr,
                            0.0f, true);
    });
}

void HeightfieldModel::Tile::renderIntoGBufferHomogeneous(RenderDevice* rd, Array<std::shared_ptr<Surface>>& surfaces,
                                                          const std::shared_ptr<GBuffer>& gbuffer,
                                                          const CoordinateFrame& previousCameraFrame,
                                                          bool renderTransmissiveSurfaces) const {
    const GBuffer::Specification& specification = gbuffer->specification();
    // Motion vectors are written only when the G-buffer has a position-change target to hold them.
    const bool motion = specification.format[GBuffer::CS_POSITION_CHANGE] != nullptr ||
                        specification.format[GBuffer::SS_POSITION_CHANGE] != nullptr;
    const Rect2D colorRect = gbuffer->colorRect();
    forEachModel(surfaces, [&](const Tile& first, const Array<std::shared_ptr<Surface>>& tiles) {
        Args args;
        // The G-buffer's output declarations must precede the shader source, so they go into the
        // preamble.
        args.preamble += gbuffer->writeDeclarations();
        gbuffer->setShaderArgsWrite(args);
        first.m_model->m_material->setShaderArgs(args);
        // The G-buffer pass stores surface data only, so no lights are bound.
        args.setMacro("NUM_LIGHTS", 0);
        args.setMacro("USE_IMAGE_STORE", 0);
        // lowerCoord and upperCoord pass the G-buffer's colour rectangle to the shader.
        args.setUniform("lowerCoord", Vector2(colorRect.x0(), colorRect.y0()));
        args.setUniform("upperCoord", Vector2(colorRect.x1(), colorRect.y1()));
        first.setShaderArgs(rd, tiles, args, first.m_model->m_gbufferShader, previousCameraFrame, motion, false,
                            false, nullptr, 0.0f, renderTransmissiveSurfaces);
    });
}

void HeightfieldModel::Tile::renderDepthOnlyHomogeneous(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces,
                                                        bool, const std::shared_ptr<Texture>& previousDepthBuffer,
                                                        float minZSeparation) const {
    // Made once, on the render thread that first needs them.
    static const std::shared_ptr<Shader> depthPeelShader = shaderFromFiles(
        "shader/HeightfieldModel/HeightfieldModel_Tile_depth.vrt", "UniversalSurface/UniversalSurface_depthPeel.pix");
    static const std::shared_ptr<Shader> alphaShader = shaderFromFiles(
        "shader/HeightfieldModel/HeightfieldModel_Tile_render.vrt",
        "UniversalSurface/UniversalSurface_depthOnlyWithAlpha.pix");

    forEachModel(surfaces, [&](const Tile& first, const Array<std::shared_ptr<Surface>>& tiles) {
        const HeightfieldModel& model = *first.m_model;
        Args args;
        args.setMacro("NUM_LIGHTS", 0);
        args.setMacro("USE_IMAGE_STORE", 0);
        std::shared_ptr<Shader> shader;
        // The alpha shader is chosen only when not peeling; peeling overrides cut-outs.
        if (previousDepthBuffer == nullptr && model.m_material->hasAlpha()) {
            // Cut-outs leave holes in the depth: the alpha shader reads the material's coverage. The
            // material's defines name its light-map directions themselves.
            model.m_material->setShaderArgs(args);
            shader = alphaShader;
        } else {
            // Peeling keeps whole tiles: it tests depth only. Both shaders lift the grid through the
            // depth vertex shader, which colours what it covers.
            args.setMacro("NUM_LIGHTMAP_DIRECTIONS", 0);
            args.setUniform("color", Color4(0, 0, 0, 1), true);
            // The model's own depth shader is used for plain depth; the shared peel shader is used
            // when a previous depth buffer is given.
            shader = previousDepthBuffer != nullptr ? depthPeelShader : model.m_depthShader;
        }
        // Every tile casts its depth, transmissive ones too, as they have no refraction of their own.
        first.setShaderArgs(rd, tiles, args, shader, CoordinateFrame(), false, false, false, previousDepthBuffer,
                            minZSeparation, true);
    });
}

void HeightfieldModel::Tile::renderWireframeHomogeneous(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces,
                                                        const Color4& color, bool previous) const {
    // The caller's render mode is saved here and restored after every model has been drawn.
    const int32_t mode = rd->renderState().renderMode;
    rd->setRenderMode(1);
    forEachModel(surfaces, [&](const Tile& first, const Array<std::shared_ptr<Surface>>& tiles) {
        Args args;
        args.setUniform("color", color, true);
        args.setMacro("NUM_LIGHTS", 0);
        // The wireframe reuses each model's depth shader with the given colour, and previous
        // chooses which tile frames are drawn.
        first.setShaderArgs(rd, tiles, args, first.m_model->m_depthShader, CoordinateFrame(), false, previous, false,
                            nullptr, 0.0f, true);
    });
    rd->setRenderMode(mode);
}

} // namespace Tarrow
