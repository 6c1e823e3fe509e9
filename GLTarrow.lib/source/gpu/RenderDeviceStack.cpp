// The state stack: a push saves the whole mirrored state, a pop restores it through the setters so
// that only what differs reaches OpenGL. 2-D mode is a push that sets up pixel coordinates.
#include <GLTarrow/gpu/RenderDevice.h>

#include "renderDeviceInternal.h"

#include <GLTarrow/gpu/Framebuffer.h>
#include <Tarrow/core/debugAssert.h>

#include <algorithm>
#include <cstring>
#include <limits>

namespace Tarrow {

namespace {

// Built once. Its edges are not finite, which sends setClip2D down the branch that turns the
// scissor test off.
const Rect2D& infiniteRectangle() {
    static const float infinity = std::numeric_limits<float>::infinity();
    static const Rect2D rectangle = Rect2D::xyxy(-infinity, -infinity, infinity, infinity);
    return rectangle;
}

// An exact comparison: any change in translation or rotation counts as a difference.
bool sameFrame(const CoordinateFrame& a, const CoordinateFrame& b) {
    return a.translation == b.translation && a.rotation == b.rotation;
}

// Texture matrices are compared byte for byte, so +0 and -0 count as different; the LOD bias goes
// through differs like the other floats.
bool sameTextureUnit(const RenderDevice::TextureUnit& a, const RenderDevice::TextureUnit& b) {
    return a.texCoord == b.texCoord && std::memcmp(a.textureMatrix, b.textureMatrix, sizeof(a.textureMatrix)) == 0 &&
           a.combineMode == b.combineMode && !renderDevice::differs(a.LODBias, b.LODBias);
}

} // namespace

void RenderDevice::pushState() {
    // The texture attributes go on OpenGL's attribute stack beside the mirror copy, and popState
    // restores both.
    glPushAttrib(GL_TEXTURE_BIT);
    m_stateStack.append(m_state);
    ++m_stats.pushStates;
    // Cleared on the live level only, so that setState on the matching pop compares matrices and
    // texture units just when they were touched since this push; the saved copy keeps the outer
    // level's flags.
    m_state.matricesChanged = false;
    m_state.highestTextureUnitThatChanged = -1;
}

void RenderDevice::pushState(const std::shared_ptr<Framebuffer>& framebuffer) {
    pushState();
    // A null framebuffer keeps the current targets, clip and viewport. Otherwise both drawing and
    // reading go to it, unclipped, over its whole bounds.
    if (framebuffer != nullptr) {
        setFramebuffer(framebuffer);
        setClip2D(infiniteRectangle());
        setViewport(framebuffer->bounds());
    }
}

void RenderDevice::popState() {
    alwaysAssert(m_stateStack.size() > 0, "RenderDevice::popState(): more pops than pushes");
    // Copied out: restoring may not refer into the stack while it changes.
    const RenderState saved = m_stateStack.last();
    m_stateStack.pop();
    // The setters compare with the mirror, so only what this level changed reaches OpenGL;
    // OpenGL's texture attributes are popped afterwards.
    setState(saved);
    glPopAttrib();
}

void RenderDevice::setState(const RenderState& s) {
    if (s.drawFramebuffer != m_state.drawFramebuffer) {
        setDrawFramebuffer(s.drawFramebuffer);
        // Another target: the viewport must be sent again even when its rectangle is the same.
        m_state.viewport = Rect2D::xyxy(-2.0f, -2.0f, -1.0f, -1.0f);
    }
    // The read target is restored on its own, because it may differ from the draw target.
    setReadFramebuffer(s.readFramebuffer);

    ++m_stats.minorStateChanges;
    // Compared as rectangles, so that an empty (NaN) viewport is restored like any other.
    if (!(s.viewport == m_state.viewport)) {
        forceSetViewport(s.viewport);
    }

    // A level without a clip gets the infinite rectangle, which turns the scissor test off.
    setClip2D(s.useClip2D ? s.clip2D : infiniteRectangle());
    setDepthWrite(s.depthWrite);
    setColorWrite(s.colorWrite);
    setAlphaWrite(s.alphaWrite);
    setDrawBuffer(s.drawBuffer);
    setReadBuffer(s.readBuffer);
    setShadeModel(s.shadeModel);
    setDepthTest(s.depthTest);

    const bool stencilDiffers =
        s.stencilTest != m_state.stencilTest || s.stencilReference != m_state.stencilReference ||
        s.stencilClear != m_state.stencilClear || s.frontStencilFail != m_state.frontStencilFail ||
        s.frontZFail != m_state.frontZFail || s.frontZPass != m_state.frontZPass ||
        s.backStencilFail != m_state.backStencilFail || s.backZFail != m_state.backZFail ||
        s.backZPass != m_state.backZPass;
    if (stencilDiffers) {
        ++m_stats.minorStateChanges;
        // The reference is handled here because setStencilTest returns early when the test itself
        // is unchanged, so it would never send a new reference. The mirror is set first so that a
        // changed test below uses it.
        if (s.stencilReference != m_state.stencilReference) {
            m_state.stencilReference = s.stencilReference;
            applyStencilTest(m_state.stencilTest, s.stencilReference);
            ++m_stats.minorStateChanges;
        }
        setStencilTest(s.stencilTest);
        setStencilOp(s.frontStencilFail, s.frontZFail, s.frontZPass, s.backStencilFail, s.backZFail, s.backZPass);
        setStencilClearValue(s.stencilClear);
    }

    setDepthClearValue(s.depthClearValue);
    setColorClearValue(s.colorClearValue);
    setAlphaTest(s.alphaTest, s.alphaReference);
    setBlendFunc(s.srcBlendFunc, s.dstBlendFunc, s.blendEquation);
    setRenderMode(s.renderMode);
    setPolygonOffset(s.polygonOffset);
    setLineWidth(s.lineWidth);
    setPointSize(s.pointSize);
    setSpecularCoefficient(s.specular);
    setShininess(s.shininess);

    // Colour and normal are sent without comparing.
    m_state.color = s.color;
    glColor4fv(&s.color.r);
    m_state.normal = s.normal;
    glNormal3fv(&s.normal.x);

    // Only the units touched since the matching push can differ.
    ++m_stats.minorStateChanges;
    ++m_stats.minorOpenGLStateChanges;
    // The walk goes down from the highest changed unit, capped at the tracked range: a mark of 40
    // with 32 tracked units starts at 31, and a mark of -1 skips the loop.
    const int highest = std::min(int(m_state.highestTextureUnitThatChanged), TRACKED_TEXTURE_UNITS - 1);
    for (int unit = highest; unit >= 0; --unit) {
        // The texture is compared before the unit test below, so a changed texture is restored
        // even when the unit's other settings match.
        if (unit < m_numTextures && s.textures[unit] != m_state.textures[unit]) {
            setTexture(unit, s.textures[unit]);
        }
        if (sameTextureUnit(s.textureUnits[unit], m_state.textureUnits[unit])) {
            continue;
        }
        // Each setting is limited by its own count. Combine mode, matrix and LOD bias are limited
        // by the texture units, and coordinates by the coordinate units.
        if (unit < m_numTextureUnits) {
            setTextureCombineMode(unit, s.textureUnits[unit].combineMode);
            if (std::memcmp(s.textureUnits[unit].textureMatrix, m_state.textureUnits[unit].textureMatrix,
                            sizeof(s.textureUnits[unit].textureMatrix)) != 0) {
                forceSetTextureMatrix(unit, s.textureUnits[unit].textureMatrix);
            }
            setTextureLODBias(unit, s.textureUnits[unit].LODBias);
        }
        if (unit < m_numTextureCoords) {
            setTexCoord(unit, s.textureUnits[unit].texCoord);
        }
    }

    ++m_stats.minorStateChanges;
    // A level that left culling unchanged keeps the current face; applyCullFace sends the face
    // without the setter's own comparison.
    if (s.cullFace != m_state.cullFace && s.cullFace != UNCHANGED_CULL_FACE) {
        applyCullFace(s.cullFace);
    }

    setSRGBConversion(s.sRGBConversion);
    setDepthRange(s.lowDepthRange, s.highDepthRange);

    // The matrices are compared only when one was set since the matching push.
    if (m_state.matricesChanged) {
        if (!sameFrame(s.cameraToWorldMatrix, m_state.cameraToWorldMatrix)) {
            setCameraToWorldMatrix(s.cameraToWorldMatrix);
        }
        if (!sameFrame(s.objectToWorldMatrix, m_state.objectToWorldMatrix)) {
            setObjectToWorldMatrix(s.objectToWorldMatrix);
        }
        ++m_stats.minorStateChanges;
        if (s.projectionMatrix != m_state.projectionMatrix) {
            forceSetProjectionMatrix(s.projectionMatrix);
        }
    }

    // The live level takes back the flags it had when pushed, so an enclosing pop still sees its
    // own changes.
    m_state.highestTextureUnitThatChanged = s.highestTextureUnitThatChanged;
    m_state.matricesChanged = s.matricesChanged;
}

void RenderDevice::push2D() {
    push2D(m_state.drawFramebuffer, m_state.viewport);
}

void RenderDevice::push2D(const Rect2D& viewport) {
    push2D(m_state.drawFramebuffer, viewport);
}

// With no framebuffer, or one with no width, the window's size is used, or 1 by 1 when there is no
// window.
void RenderDevice::push2D(const std::shared_ptr<Framebuffer>& framebuffer) {
    const bool sized = framebuffer != nullptr && framebuffer->width() > 0;
    const Rect2D viewport =
        sized ? framebuffer->bounds()
              : Rect2D::xywh(0.0f, 0.0f, float(m_window != nullptr ? m_window->width() : 1),
                             float(m_window != nullptr ? m_window->height() : 1));
    push2D(framebuffer, viewport);
}

void RenderDevice::push2D(const std::shared_ptr<Framebuffer>& framebuffer, const Rect2D& viewport) {
    pushState(framebuffer);
    // Depth writes are off for the whole 2-D level.
    setDepthWrite(false);

    // GL_ALWAYS without the comparison: a 2-D level must never inherit a depth test.
    ++m_stats.minorStateChanges;
    ++m_stats.minorOpenGLStateChanges;
    if (m_state.depthWrite) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_ALWAYS);
        ++m_stats.minorStateChanges;
        ++m_stats.minorOpenGLStateChanges;
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    ++m_stats.minorStateChanges;
    // The mirror is set directly rather than through setDepthTest.
    m_state.depthTest = GL_ALWAYS;
    // Culling is turned off so that faces of either winding are drawn.
    if (m_state.cullFace != 0) {
        applyCullFace(0);
    }

    ++m_stats.minorStateChanges;
    if (!(viewport == m_state.viewport)) {
        forceSetViewport(viewport);
    }

    // Identity object and camera frames make vertex coordinates the pixel coordinates themselves.
    setObjectToWorldMatrix(CoordinateFrame());
    setCameraToWorldMatrix(CoordinateFrame());

    // y grows downwards in pixels; the window's flip is added when the projection is loaded.
    const float x0 = viewport.isEmpty() ? 0.0f : viewport.x0();
    const float y0 = viewport.isEmpty() ? 0.0f : viewport.y0();
    // For an 800 by 600 viewport at the origin, the call receives 0, 800, 600 and 0, so pixel row
    // 0 is the top edge. An empty viewport is placed at the origin.
    const Matrix4 projection = Matrix4::orthogonalProjection(x0, x0 + viewport.width(), y0 + viewport.height(), y0,
                                                             -1.0f, 1.0f, -1.0f);
    ++m_stats.minorStateChanges;
    if (projection != m_state.projectionMatrix) {
        forceSetProjectionMatrix(projection);
    }
    // Unlike pushState, a null framebuffer here selects the window for both drawing and reading. A
    // change of target alters the y flip and sends the projection and viewport just set again.
    setFramebuffer(framebuffer);
}

} // namespace Tarrow
