// The sky surface: keyframe arguments, the shared cube of directions, and the forward and G-buffer
// passes, each drawing the last sky of its group on the far plane of an infinite projection.
#include <GLTarrow/render/SkyboxSurface.h>

#include <GLTarrow/gpu/Args.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gpu/VertexBuffer.h>
#include <GLTarrow/gpu/launchShader.h>
#include <GLTarrow/render/GBuffer.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/math/Vector4.h>

#include <limits>

namespace Tarrow {

namespace {

// Six faces of four vertices each, drawn as quads.
constexpr int CUBE_VERTEX_COUNT = 24;

/** A keyframe whose texture is missing shows the white cube times its constant. */
ScaledTexture withTexture(const ScaledTexture& keyframe) {
    if (keyframe.texture != nullptr) {
        return keyframe;
    }
    return ScaledTexture(Texture::whiteCube(), keyframe.constant);
}

} // namespace

std::shared_ptr<SkyboxSurface> SkyboxSurface::create(const ScaledTexture& keyframe0, const ScaledTexture& keyframe1,
                                                     float alpha, float gammaAdjust) {
    // Builds the shared cube when the first sky is created, so draws find it ready.
    cubeVertexArray();
    return std::shared_ptr<SkyboxSurface>(new SkyboxSurface(keyframe0, keyframe1, alpha, gammaAdjust));
}

SkyboxSurface::SkyboxSurface(const ScaledTexture& keyframe0, const ScaledTexture& keyframe1, float alpha,
                             float gammaAdjust)
    : m_alpha(alpha), m_keyframe0(withTexture(keyframe0)), m_keyframe1(withTexture(keyframe1)),
      m_gammaAdjust(gammaAdjust) {}

const AttributeArray& SkyboxSurface::cubeVertexArray() {
    // Built on the first call and then reused while it stays valid. The w of 0 makes every vertex
    // a direction, so camera translation never moves the cube; only rotation applies.
    static AttributeArray cube;
    if (!cube.valid()) {
        // Six quads, each wound the same way as seen from inside the cube.
        const Array<Vector4> vertices({
            Vector4(-1, 1, -1, 0), Vector4(-1, -1, -1, 0), Vector4(1, -1, -1, 0), Vector4(1, 1, -1, 0),  // z = -1
            Vector4(-1, 1, 1, 0), Vector4(-1, -1, 1, 0), Vector4(-1, -1, -1, 0), Vector4(-1, 1, -1, 0),  // x = -1
            Vector4(1, 1, 1, 0), Vector4(1, -1, 1, 0), Vector4(-1, -1, 1, 0), Vector4(-1, 1, 1, 0),      // z = 1
            Vector4(1, 1, 1, 0), Vector4(1, 1, -1, 0), Vector4(1, -1, -1, 0), Vector4(1, -1, 1, 0),      // x = 1
            Vector4(1, 1, 1, 0), Vector4(-1, 1, 1, 0), Vector4(-1, 1, -1, 0), Vector4(1, 1, -1, 0),      // y = 1
            Vector4(1, -1, -1, 0), Vector4(-1, -1, -1, 0), Vector4(-1, -1, 1, 0), Vector4(1, -1, 1, 0),  // y = -1
        });
        // Sized for exactly the 24 four-float vertices above.
        const std::shared_ptr<VertexBuffer> buffer =
            VertexBuffer::create(uint64_t(CUBE_VERTEX_COUNT) * sizeof(Vector4), VertexBuffer::USAGE_STATIC);
        cube = AttributeArray(vertices, buffer);
    }
    return cube;
}

void SkyboxSurface::setShaderArgs(Args& args) const {
    args.setUniform("alpha", m_alpha);
    // alpha blends the keyframes: 0 binds only keyframe0, 1 only keyframe1, and a value such as
    // 0.25 binds both.
    if (m_alpha < 1.0f) {
        args.setMacro("HAS_CUBEMAP0", "1");
        args.setUniform("texture0", m_keyframe0.texture);
        args.setUniform("constant0", m_keyframe0.constant);
    } else {
        args.setMacro("HAS_CUBEMAP0", "0");
    }
    if (m_alpha > 0.0f) {
        args.setMacro("HAS_CUBEMAP1", "1");
        args.setUniform("texture1", m_keyframe1.texture);
        args.setUniform("constant1", m_keyframe1.constant);
    } else {
        args.setMacro("HAS_CUBEMAP1", "0");
    }
    args.setUniform("gammaAdjust", m_gammaAdjust);
}

Matrix4 SkyboxSurface::infiniteProjection(const Matrix4& projection) {
    // The third row of a perspective matrix is (.., .., -(f + n) / (f - n), -2 f n / (f - n)); with the far
    // plane at infinity it becomes (.., .., -1, -2 n), and n = row[3] / (row[2] - 1) holds for any f. The
    // rest (field of view, pixel offset, the target's y direction) is kept as the camera set it.
    Matrix4 result = projection;
    const float a = projection[2].z;
    const float b = projection[2].w;
    // Example with n = 1 and f = 100: a = -101/99 ≈ -1.0202 and b = -200/99 ≈ -2.0202, so b / (a -
    // 1) = 1. An a of exactly 1 gives a near of 0.
    const float nearPlane = (a != 1.0f) ? b / (a - 1.0f) : 0.0f;
    // With w = 0 and this row, clip z equals clip w (both -z_eye), so every cube vertex lands
    // exactly on the far plane and is never clipped.
    result[2].z = -1.0f;
    result[2].w = -2.0f * nearPlane;
    return result;
}

void SkyboxSurface::setShaderGeometryArgs(RenderDevice* rd, Args& args) {
    // An identity object frame; with w = 0 vertices, the cube stays centred on the eye.
    rd->setObjectToWorldMatrix(CoordinateFrame());
    rd->setProjectionMatrix(infiniteProjection(rd->projectionMatrix()));
    args.setAttributeArray("tarrow_Vertex", cubeVertexArray());
    args.setPrimitiveType(PrimitiveType::QUADS);
}

String SkyboxSurface::name() const {
    // keyframe0 always has a texture after construction (see the constructor).
    return m_keyframe0.texture->name() + " Skybox";
}

void SkyboxSurface::getCoordinateFrame(CoordinateFrame& cframe, bool previous) const {
    (void)previous;
    cframe = CoordinateFrame();
}

void SkyboxSurface::getObjectSpaceBoundingBox(AABox& box, bool previous) const {
    (void)previous;
    // The infinite box and sphere keep the sky from being culled against any view.
    box = AABox::inf();
}

void SkyboxSurface::getObjectSpaceBoundingSphere(Sphere& sphere, bool previous) const {
    (void)previous;
    sphere = Sphere(Vector3(0.0f, 0.0f, 0.0f), std::numeric_limits<float>::infinity());
}

const SkyboxSurface& SkyboxSurface::lastSkybox(const Array<std::shared_ptr<Surface>>& surfaces) {
    // Only the last surface of the group is drawn; any earlier skies in it are ignored.
    const SkyboxSurface* skybox = dynamic_cast<const SkyboxSurface*>(surfaces.last().get());
    alwaysAssert(skybox, "non-SkyboxSurface passed to SkyboxSurface::renderHomogeneous");
    return *skybox;
}

void SkyboxSurface::renderHomogeneous(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& surfaces,
                                      const LocalLightingEnvironment& environment) const {
    (void)environment;
    if (surfaces.size() == 0) {
        return;
    }
    const SkyboxSurface& skybox = lastSkybox(surfaces);
    rd->pushState();
    // No fragment of the sky is discarded by alpha.
    rd->setAlphaTest(GL_ALWAYS, 0.0f);
    Args args;
    skybox.setShaderArgs(args);
    setShaderGeometryArgs(rd, args);
    LAUNCH_SHADER("SkyboxSurface/SkyboxSurface_render.*", args);
    rd->popState();
}

void SkyboxSurface::renderIntoGBufferHomogeneous(RenderDevice* rd, Array<std::shared_ptr<Surface>>& surfaces,
                                                 const std::shared_ptr<GBuffer>& gbuffer,
                                                 const CoordinateFrame& previousCameraFrame,
                                                 bool renderTransmissiveSurfaces) const {
    (void)renderTransmissiveSurfaces;
    if (surfaces.size() == 0) {
        return;
    }
    const SkyboxSurface& skybox = lastSkybox(surfaces);
    const GBuffer::Specification& specification = gbuffer->specification();

    Args args;
    args.preamble += gbuffer->writeDeclarations();
    rd->pushState();
    rd->setAlphaTest(GL_ALWAYS, 0.0f);
    gbuffer->setShaderArgsWrite(args);

    // The camera's projection, before the geometry arguments move its far plane.
    const Matrix4 projection = rd->projectionMatrix();
    // The sky writes no depth, so the depth buffer keeps its cleared value behind all geometry.
    rd->setDepthWrite(false);
    rd->setClip2D(gbuffer->colorRect());

    const float width = float(rd->width());
    const float height = float(rd->height());
    // For a 1920-pixel-wide target with projection[0][0] = 1, the first entry is -2 / 1920 ≈
    // -0.00104.
    args.setUniform("projInfo", Vector4(-2.0f / (width * projection[0][0]), -2.0f / (height * projection[1][1]),
                                        (1.0f - projection[0][2]) / projection[0][0],
                                        (1.0f + projection[1][2]) / projection[1][1]));
    // Written only when the G-buffer has a position-change channel. The first matrix takes current
    // camera space to the previous camera's space.
    if (specification.format[GBuffer::SS_POSITION_CHANGE] != nullptr) {
        args.setUniform("CurrentToPreviousCameraMatrix", previousCameraFrame.inverse() * rd->cameraToWorldMatrix());
        // Maps NDC to pixels: x = -1 gives 0 and x = 1 gives width, and likewise for y with
        // height.
        const Matrix4 toPixels(width / 2, 0, 0, width / 2, 0, height / 2, 0, height / 2, 0, 0, 1, 0, 0, 0, 0, 1);
        args.setUniform("ProjectToScreenMatrix", toPixels * rd->invertYMatrix() * projection);
    }
    // Sky colour arguments are bound only when the G-buffer stores emission.
    if (specification.format[GBuffer::EMISSIVE] != nullptr) {
        skybox.setShaderArgs(args);
    }
    setShaderGeometryArgs(rd, args);
    LAUNCH_SHADER("SkyboxSurface/SkyboxSurface_gbuffer.*", args);
    rd->popState();
}

// The sky draws nothing in wireframe.
void SkyboxSurface::renderWireframeHomogeneous(RenderDevice*, const Array<std::shared_ptr<Surface>>&, const Color4&,
                                               bool) const {}

// The sky draws nothing in depth-only passes, so it never occludes in them.
void SkyboxSurface::renderDepthOnlyHomogeneous(RenderDevice*, const Array<std::shared_ptr<Surface>>&, bool,
                                               const std::shared_ptr<Texture>&, float) const {}

// Uses the same identity frame and infinite projection as the shader passes, then sends indices
// 0..23 as six quads.
void SkyboxSurface::sendGeometry(RenderDevice* rd) const {
    rd->setObjectToWorldMatrix(CoordinateFrame());
    rd->setProjectionMatrix(infiniteProjection(rd->projectionMatrix()));
    rd->beginIndexedPrimitives();
    rd->setVertexArray(cubeVertexArray());
    rd->sendSequentialIndices(PrimitiveType::QUADS, CUBE_VERTEX_COUNT);
    rd->endIndexedPrimitives();
}

} // namespace Tarrow
