// Shadow maps: the depth texture and framebuffer, fitting the light's projection around the
// scene, and rendering the casters' depth with the biased matrices shading reads.
#include <GLTarrow/render/ShadowMap.h>

#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/GLCaps.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/render/Surface.h>
#include <GLTarrow/scene/Light.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/image/ImageFormat.h>
#include <Tarrow/math/AABox.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tarrow {

namespace {

/** Clip coordinates -1..1 to texture coordinates and depth 0..1. */
const Matrix4& textureBias() {
    // Each of x, y and z becomes 0.5 v + 0.5 w with w kept, so after the divide a clip x of -1
    // gives 0 and 1 gives 1.
    static const Matrix4 bias(0.5f, 0.0f, 0.0f, 0.5f, //
                              0.0f, 0.5f, 0.0f, 0.5f, //
                              0.0f, 0.0f, 0.5f, 0.5f, //
                              0.0f, 0.0f, 0.0f, 1.0f);
    return bias;
}

} // namespace

// The size is set right after construction, so a width of zero gives a map with no texture or
// framebuffer.
std::shared_ptr<ShadowMap> ShadowMap::create(const String& name, const Vector2int16& size,
                                             const Texture::Settings& settings) {
    std::shared_ptr<ShadowMap> map(new ShadowMap(name));
    map->setSize(size, settings);
    return map;
}

void ShadowMap::setSize(const Vector2int16& requested, const Texture::Settings& settings) {
    // Only the width is tested; dropping the texture makes later updateDepth calls return without
    // drawing.
    if (requested.x == 0) {
        m_depthTexture.reset();
        m_framebuffer.reset();
        return;
    }
    // Without shadow comparison support the texture and framebuffer are left as they were.
    if (!GLCaps::supports_GL_ARB_shadow()) {
        return;
    }
    Vector2int16 size = requested;
    // Without either framebuffer extension the map is fixed at 512 by 512, and updateDepth draws
    // through a viewport of that size instead.
    if (!GLCaps::supports_GL_ARB_framebuffer_object() && !GLCaps::supports_GL_EXT_framebuffer_object()) {
        size = Vector2int16(512, 512);
    }
    // 32-bit float depth is used when the device can make such textures; otherwise 32-bit depth.
    const ImageFormat* format =
        GLCaps::supportsTexture(ImageFormat::DEPTH32F()) ? ImageFormat::DEPTH32F() : ImageFormat::DEPTH32();
    m_depthTexture = Texture::createEmpty(m_name, size.x, size.y, format, Texture::DIM_2D, settings, 1);
    m_depthTexture->visualization() = Texture::Visualization::depthBuffer();
    // Only the ARB extension gets a framebuffer here; with just the EXT extension none is made,
    // and updateDepth takes its viewport branch.
    if (GLCaps::supports_GL_ARB_framebuffer_object()) {
        m_framebuffer = Framebuffer::create(m_name + " Frame Buffer");
        m_framebuffer->set(GL_DEPTH_ATTACHMENT, m_depthTexture);
    }
}

void ShadowMap::renderDepthOnly(RenderDevice* rd, const Array<std::shared_ptr<Surface>>& casters, GLenum cullFace,
                                float polygonOffset) const {
    // The offset stays set for the whole draw, so each cull side can get its own offset.
    rd->setPolygonOffset(polygonOffset);
    Surface::renderDepthOnly(rd, casters, cullFace, true, nullptr, 0.0f);
}

void ShadowMap::updateDepth(RenderDevice* rd, const CoordinateFrame& lightFrame,
                            const Matrix4& lightProjectionMatrix, const Array<std::shared_ptr<Surface>>& casters,
                            GLenum cullFace) {
    // Stored before the early return, so the matrices follow the latest light even when the depth
    // texture keeps its old contents.
    m_lightProjection = lightProjectionMatrix;
    m_lightFrame = lightFrame;
    if (casters.size() == 0 || m_depthTexture == nullptr) {
        return;
    }

    // The push is paired with popState at the end, which restores the caller's target and
    // settings.
    rd->pushState(m_framebuffer);
    rd->setAlphaWrite(false);
    if (m_framebuffer != nullptr) {
        // The framebuffer has only a depth attachment, so no colour buffer is drawn.
        rd->setDrawBuffer(GL_NONE);
        rd->setReadBuffer(GL_FRONT);
    } else {
        rd->setViewport(m_depthTexture->bounds());
    }
    rd->setColorWrite(false);
    rd->setDepthWrite(true);
    rd->clear(true, true, false);

    rd->setCameraToWorldMatrix(lightFrame);
    rd->setProjectionMatrix(lightProjectionMatrix);

    // The lookup geometry moves towards the light by the bias; the depth written stays unbiased.
    const Matrix4 towardsLight = Matrix4::translation(0.0f, 0.0f, m_bias);
    m_lightMVP = lightProjectionMatrix * towardsLight * lightFrame.inverse().toMatrix4();
    // Shading can then take texture coordinates and a 0..1 depth straight from these products
    // without remapping.
    m_biasedLightProjection = textureBias() * lightProjectionMatrix;
    m_biasedLightMVP = textureBias() * m_lightMVP;

    // Fragments with alpha below 0.5 write no depth, so cut-out texels cast no shadow.
    rd->setAlphaTest(GL_GEQUAL, 0.5f);
    // GL_BACK uses the front-face offset, GL_FRONT the back-face offset, and any other value draws
    // once if the two offsets are equal, or otherwise twice, culling each side with its own
    // offset.
    if (cullFace == GL_BACK) {
        renderDepthOnly(rd, casters, GL_BACK, m_polygonOffset);
    } else if (cullFace == GL_FRONT) {
        renderDepthOnly(rd, casters, GL_FRONT, m_backfacePolygonOffset);
    } else if (m_polygonOffset == m_backfacePolygonOffset) {
        renderDepthOnly(rd, casters, cullFace, m_polygonOffset);
    } else {
        renderDepthOnly(rd, casters, GL_BACK, m_polygonOffset);
        renderDepthOnly(rd, casters, GL_FRONT, m_backfacePolygonOffset);
    }
    rd->popState();
}

bool ShadowMap::canCover(const Light& light) {
    // A spot light is accepted when its half angle is at most about π/2, a full cone of up to 180
    // degrees.
    return light.type() == Light::DIRECTIONAL || double(light.spotHalfAngle()) <= 1.57079633;
}

void ShadowMap::computeMatrices(const std::shared_ptr<Light>& light, AABox sceneBounds, CoordinateFrame& lightFrame,
                                Projection& lightProjection, Matrix4& lightProjectionMatrix, float lightProjX,
                                float lightProjY, float lightProjNearMin, float lightProjFarMax,
                                float intensityCutoff) {
    // Non-finite bounds, as from an infinite surface, are replaced by a cube 40 units across
    // around the origin.
    if (!sceneBounds.low().isFinite() || !sceneBounds.high().isFinite()) {
        sceneBounds = AABox(Vector3(-20, -20, -20), Vector3(20, 20, 20));
    }
    lightFrame = light->frame();
    // The light looks along -z, so -(p - position)·z is how far a point lies in front of it.
    const Vector3 z = lightFrame.rotation.column(2);
    const bool directional = light->type() == Light::DIRECTIONAL;

    // A directional light is placed back along z from the scene centre. For bounds with extent
    // (40, 40, 40): length ≈ 69.3, r ≈ 34.6, so d ≈ 34.6 when lightProjNearMin is smaller. d is
    // capped at 1e6.
    if (directional) {
        Vector3 center = sceneBounds.center();
        if (!center.isFinite()) {
            center = Vector3();
        }
        const float r = sceneBounds.extent().length() * 0.5f;
        float d = std::max(30.0f, std::max(lightProjNearMin, r));
        if (d >= 1000000.0f) {
            d = 1000000.0f;
        }
        lightFrame.translation = center + z * d;
    }

    float nearest = std::numeric_limits<float>::infinity();
    // farthest starts at 0, so when every corner lies behind the light the far plane starts at 0.
    float farthest = 0.0f;
    for (int i = 0; i < 8; ++i) {
        const float depth = -(sceneBounds.corner(i) - lightFrame.translation).dot(z);
        nearest = std::min(nearest, depth);
        farthest = std::max(farthest, depth);
    }
    // A negative nearest, from corners behind the light, is raised to the caller's minimum.
    const float nearPlane = std::max(nearest, lightProjNearMin);
    // Far is the smallest of the caller's maximum, the farthest corner and the radius where the
    // light falls to the cutoff.
    float farPlane = std::min(lightProjFarMax, std::min(farthest, light->effectSphere(intensityCutoff).radius));
    // Keeps the range non-empty: a near of 5 with a far of 3 gives a far of 5.1.
    farPlane = std::max(farPlane, nearPlane + 0.1f);

    float halfWidth = lightProjX;
    if (directional) {
        lightProjectionMatrix =
            Matrix4::orthogonalProjection(-lightProjX, lightProjX, -lightProjY, lightProjY, nearPlane, farPlane, -1.0f);
    } else {
        alwaysAssert(canCover(*light), "ShadowMap::computeMatrices(): a spot cone of 180 degrees or more needs "
                                       "more than one shadow map");
        // The frustum's half width at the near plane: a half angle of 45 degrees at near 1 gives
        // 1.
        halfWidth = std::tan(light->spotHalfAngle()) * nearPlane;
        lightProjectionMatrix =
            Matrix4::perspectiveProjection(-halfWidth, halfWidth, -halfWidth, halfWidth, nearPlane, farPlane, -1.0f);
    }
    // For a spot light this gives back twice its half angle. The planes are stored as negative z
    // because the light looks down -z.
    lightProjection.setFieldOfView(2.0f * std::atan2(halfWidth, nearPlane), FOVDirection::HORIZONTAL);
    lightProjection.setNearPlaneZ(-nearPlane);
    lightProjection.setFarPlaneZ(-farPlane);
}

void ShadowMap::updateForLight(RenderDevice* rd, const std::shared_ptr<Light>& light, const AABox& sceneBounds,
                               const Array<std::shared_ptr<Surface>>& allSurfaces,
                               Array<std::shared_ptr<Surface>>& casters) {
    // Lights without a map, and those one map cannot cover, are lit unshadowed (logged once each).
    if (!light->enabled() || !light->shadowMapUsable()) {
        return;
    }
    ShadowMap& shadowMap = *light->shadowMap();
    CoordinateFrame lightFrame;
    Matrix4 lightProjection;
    computeMatrices(light, sceneBounds, lightFrame, shadowMap.projection(), lightProjection, 20.0f, 20.0f,
                    -light->nearPlaneZLimit(), -light->farPlaneZLimit(), 1.0f / 255.0f);
    // The bounds come from the depth texture, so the light must already have one.
    Surface::cull(lightFrame, shadowMap.projection(), shadowMap.depthTexture()->bounds(), allSurfaces, casters, false);
    for (int i = 0; i < casters.size();) {
        // fastRemove moves the last element into slot i, so i advances only when nothing was
        // removed. Any reordering is undone by the sort that follows.
        if (!casters[i]->castsShadows()) {
            casters.fastRemove(i);
        } else {
            ++i;
        }
    }
    // Sorted along the light's look direction, so nearer casters write depth first.
    Surface::sortFrontToBack(casters, lightFrame.lookVector());
    shadowMap.updateDepth(rd, lightFrame, lightProjection, casters, GL_BACK);
    // Emptied so the next light starts from an empty array when the caller reuses it.
    casters.resize(0, false);
}

} // namespace Tarrow
