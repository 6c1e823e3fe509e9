// The mirrored render state: every setter compares with the mirror, calls OpenGL only on a change
// and counts both in the frame statistics. Also the matrices, the viewport and the 2-D clip.
#include <GLTarrow/gpu/RenderDevice.h>

#include "renderDeviceInternal.h"

#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/GLCaps.h>
#include <GLTarrow/gpu/glUtilities.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/math/Projection.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <limits>

namespace Tarrow {

namespace renderDevice {

// NaN gives 0, and values beyond the int range clamp to its ends, so no out-of-range double is
// converted: 3e9 gives INT_MAX and -2.7 gives -2.
int truncateToInt(double x) {
    if (std::isnan(x)) {
        return 0;
    }
    const double truncated = std::trunc(x);
    if (truncated <= double(INT_MIN)) {
        return INT_MIN;
    }
    if (truncated >= double(INT_MAX)) {
        return INT_MAX;
    }
    return int(truncated);
}

// Adds a half and truncates toward zero: 2.5 gives 3 and 2.4 gives 2, while -1.6 gives -1 because
// -1.1 truncates upwards.
int roundToPixel(double x) {
    return truncateToInt(x + 0.5);
}

// The far edges are rounded and the near edges subtracted, so rectangles that meet share their
// edge: x 10.4 with width 5.3 gives x 10 and width round(15.7) - 10 = 6.
PixelRectangle pixelRectangle(double x, double y, double width, double height) {
    PixelRectangle result;
    result.x = roundToPixel(x);
    result.y = roundToPixel(y);
    result.width = roundToPixel(x + width) - result.x;
    result.height = roundToPixel(y + height) - result.y;
    return result;
}

} // namespace renderDevice

namespace {

using renderDevice::differs;

// True only when all three stencil operations leave the stencil value as it is.
bool allKeep(GLenum a, GLenum b, GLenum c) {
    return a == GL_KEEP && b == GL_KEEP && c == GL_KEEP;
}

// Any other value, such as GL_FRONT_AND_BACK or 0, passes through unchanged.
GLenum exchangeFrontAndBack(GLenum face) {
    if (face == GL_FRONT) {
        return GL_BACK;
    }
    if (face == GL_BACK) {
        return GL_FRONT;
    }
    return face;
}

// Without the wrap extension, wrapping increments and decrements fall back to the clamping ones;
// all other operations pass unchanged.
GLenum wrappingStencilOp(GLenum op) {
    if (GLCaps::supports("GL_EXT_stencil_wrap")) {
        return op;
    }
    if (op == GL_INCR_WRAP) {
        return GL_INCR;
    }
    if (op == GL_DECR_WRAP) {
        return GL_DECR;
    }
    return op;
}

// Any infinite or NaN edge makes the rectangle count as not finite.
bool isFiniteRectangle(const Rect2D& r) {
    return std::isfinite(r.x0()) && std::isfinite(r.y0()) && std::isfinite(r.x1()) && std::isfinite(r.y1());
}

} // namespace

// Every setter here counts each request, and counts an OpenGL change only when the mirror differs.
void RenderDevice::setDepthWrite(bool depthWrite) {
    ++m_stats.minorStateChanges;
    if (depthWrite == m_state.depthWrite) {
        return;
    }
    glDepthMask(depthWrite ? GL_TRUE : GL_FALSE);
    ++m_stats.minorOpenGLStateChanges;
    m_state.depthWrite = depthWrite;
    // The GL_ALWAYS depth test is enabled or disabled according to the mask, so it has to follow a
    // change of mask.
    reapplyAlwaysDepthTest();
}

void RenderDevice::reapplyAlwaysDepthTest() {
    if (m_state.depthTest == GL_ALWAYS) {
        setDepthTest(GL_ALWAYS);
    }
}

void RenderDevice::setColorWrite(bool colorWrite) {
    ++m_stats.minorStateChanges;
    if (colorWrite == m_state.colorWrite) {
        return;
    }
    const GLboolean b = colorWrite ? GL_TRUE : GL_FALSE;
    glColorMask(b, b, b, m_state.alphaWrite ? GL_TRUE : GL_FALSE);
    ++m_stats.minorOpenGLStateChanges;
    m_state.colorWrite = colorWrite;
}

void RenderDevice::setAlphaWrite(bool alphaWrite) {
    ++m_stats.minorStateChanges;
    if (alphaWrite == m_state.alphaWrite) {
        return;
    }
    const GLboolean c = m_state.colorWrite ? GL_TRUE : GL_FALSE;
    glColorMask(c, c, c, alphaWrite ? GL_TRUE : GL_FALSE);
    ++m_stats.minorOpenGLStateChanges;
    m_state.alphaWrite = alphaWrite;
}

void RenderDevice::setDepthTest(GLenum test) {
    ++m_stats.minorStateChanges;
    // UNCHANGED_TEST leaves both OpenGL and the mirror as they are.
    if (test == UNCHANGED_TEST) {
        return;
    }
    // GL_ALWAYS is applied again even when mirrored: whether the test is enabled depends on the mask.
    if (test == m_state.depthTest && test != GL_ALWAYS) {
        return;
    }
    ++m_stats.minorOpenGLStateChanges;
    // OpenGL writes no depth while the test is disabled, so GL_ALWAYS may disable the test only
    // while writes are off; with writes on, the test stays enabled so depth is still written.
    if (test == GL_ALWAYS && !m_state.depthWrite) {
        glDisable(GL_DEPTH_TEST);
    } else {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(test);
        ++m_stats.minorStateChanges;
        ++m_stats.minorOpenGLStateChanges;
    }
    m_state.depthTest = test;
}

void RenderDevice::setAlphaTest(GLenum test, float reference) {
    ++m_stats.minorStateChanges;
    if (test == UNCHANGED_TEST) {
        return;
    }
    // The mirror keeps the reference with the test, and a change of either one sends both again.
    if (test == m_state.alphaTest && !differs(reference, m_state.alphaReference)) {
        return;
    }
    ++m_stats.minorOpenGLStateChanges;
    // GL_ALWAYS passes every fragment, so the test is simply disabled; GL_NEVER to GL_GEQUAL are
    // the comparison functions sent with the reference.
    if (test == GL_ALWAYS) {
        glDisable(GL_ALPHA_TEST);
    } else {
        glEnable(GL_ALPHA_TEST);
        if (test >= GL_NEVER && test <= GL_GEQUAL) {
            glAlphaFunc(test, reference);
        }
    }
    m_state.alphaTest = test;
    m_state.alphaReference = reference;
}

void RenderDevice::setStencilTest(GLenum test) {
    ++m_stats.minorStateChanges;
    // UNCHANGED_TEST, or the mirrored test, returns at once; any other test first enables stencil
    // testing.
    if (test == UNCHANGED_TEST || test == m_state.stencilTest) {
        return;
    }
    glEnable(GL_STENCIL_TEST);
    if (test != GL_ALWAYS) {
        applyStencilTest(test, m_state.stencilReference);
    } else {
        // With GL_ALWAYS the test is disabled only when every operation keeps the stencil value;
        // back operations count only where two-sided stencil exists.
        const bool keepsFront = allKeep(m_state.frontStencilFail, m_state.frontZFail, m_state.frontZPass);
        const bool keepsBack = !GLCaps::supports_GL_EXT_stencil_two_side() ||
                               allKeep(m_state.backStencilFail, m_state.backZFail, m_state.backZPass);
        if (keepsFront && keepsBack) {
            glDisable(GL_STENCIL_TEST);
            ++m_stats.minorOpenGLStateChanges;
        } else {
            // Stencil operations only act while the test is enabled.
            applyStencilTest(GL_ALWAYS, m_state.stencilReference);
        }
    }
    m_state.stencilTest = test;
}

void RenderDevice::setStencilOp(GLenum frontStencilFail, GLenum frontZFail, GLenum frontZPass, GLenum backStencilFail,
                                GLenum backZFail, GLenum backZPass) {
    ++m_stats.minorStateChanges;
    // UNCHANGED_STENCIL_OP takes the mirrored value, so a caller can change a single operation.
    const auto keep = [](GLenum value, GLenum mirrored) { return value == UNCHANGED_STENCIL_OP ? mirrored : value; };
    frontStencilFail = keep(frontStencilFail, m_state.frontStencilFail);
    frontZFail = keep(frontZFail, m_state.frontZFail);
    frontZPass = keep(frontZPass, m_state.frontZPass);
    backStencilFail = keep(backStencilFail, m_state.backStencilFail);
    backZFail = keep(backZFail, m_state.backZFail);
    backZPass = keep(backZPass, m_state.backZPass);

    const bool twoSided = GLCaps::supportsTwoSidedStencil();
    const bool sameFront = frontStencilFail == m_state.frontStencilFail && frontZFail == m_state.frontZFail &&
                           frontZPass == m_state.frontZPass;
    const bool sameBack = backStencilFail == m_state.backStencilFail && backZFail == m_state.backZFail &&
                          backZPass == m_state.backZPass;
    // Without two-sided stencil the back operations are not compared, so a change to them alone
    // returns here and the mirror keeps the old ones.
    if (sameFront && (!twoSided || sameBack)) {
        return;
    }

    // The mirror keeps the operations as requested; applyStencilOp swaps the faces only in what it
    // sends.
    applyStencilOp(frontStencilFail, frontZFail, frontZPass, backStencilFail, backZFail, backZPass);
    const bool keepsAll = allKeep(frontStencilFail, frontZFail, frontZPass) &&
                          (!twoSided || allKeep(backStencilFail, backZFail, backZPass));
    // Under GL_ALWAYS the operations decide whether the test must be on. All-keep disables it;
    // anything else enables it with GL_ALWAYS so that the operations take effect.
    if (m_state.stencilTest == GL_ALWAYS) {
        if (keepsAll) {
            glDisable(GL_STENCIL_TEST);
        } else {
            glEnable(GL_STENCIL_TEST);
            applyStencilTest(GL_ALWAYS, m_state.stencilReference);
        }
    }
    m_state.frontStencilFail = frontStencilFail;
    m_state.frontZFail = frontZFail;
    m_state.frontZPass = frontZPass;
    m_state.backStencilFail = backStencilFail;
    m_state.backZFail = backZFail;
    m_state.backZPass = backZPass;
}

void RenderDevice::setBlendFunc(GLenum source, GLenum destination, GLenum equation) {
    ++m_stats.minorStateChanges;
    // Each UNCHANGED value takes the mirrored one, so a caller may change the factors alone or the
    // equation alone.
    if (source == UNCHANGED_BLEND_FACTOR) {
        source = m_state.srcBlendFunc;
    }
    if (destination == UNCHANGED_BLEND_FACTOR) {
        destination = m_state.dstBlendFunc;
    }
    if (equation == UNCHANGED_BLEND_EQUATION) {
        equation = m_state.blendEquation;
    }
    if (source == m_state.srcBlendFunc && destination == m_state.dstBlendFunc && equation == m_state.blendEquation) {
        return;
    }
    ++m_stats.minorOpenGLStateChanges;
    // Source one with destination zero reproduces the source colour under addition or subtraction
    // (s*1 + d*0 or s*1 - d*0), so blending is disabled.
    if (source == GL_ONE && destination == GL_ZERO && (equation == GL_FUNC_ADD || equation == GL_FUNC_SUBTRACT)) {
        glDisable(GL_BLEND);
    } else {
        glEnable(GL_BLEND);
        glBlendFunc(source, destination);
        // The extension check runs once per process.
        static const bool hasMinMax = GLCaps::supports("GL_EXT_blend_minmax");
        if (hasMinMax && glBlendEquationEXT != nullptr) {
            const bool known = equation == GL_FUNC_ADD || equation == GL_MIN || equation == GL_MAX ||
                               equation == GL_FUNC_SUBTRACT || equation == GL_FUNC_REVERSE_SUBTRACT;
            glBlendEquationEXT(known ? equation : 0);
        }
    }
    m_state.srcBlendFunc = source;
    m_state.dstBlendFunc = destination;
    m_state.blendEquation = equation;
}

void RenderDevice::setCullFace(GLenum face) {
    ++m_stats.minorStateChanges;
    // A face of 0 turns culling off; UNCHANGED_CULL_FACE or the mirrored face returns without an
    // OpenGL call.
    if (face == UNCHANGED_CULL_FACE || face == m_state.cullFace) {
        return;
    }
    applyCullFace(face);
}

// Sends without comparing, for callers such as setDrawFramebuffer that must send again after the y
// flip changes. For a framebuffer, GL_BACK is sent as GL_FRONT.
void RenderDevice::applyCullFace(GLenum face) {
    ++m_stats.minorOpenGLStateChanges;
    if (face == 0) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        // A framebuffer is drawn without the y flip, which turns the winding of every face around.
        glCullFace(m_state.invertY ? face : exchangeFrontAndBack(face));
    }
    m_state.cullFace = face;
}

// The mask of all ones compares every stencil bit. Two-sided hardware gets the test on both faces
// and is left with the front face active.
void RenderDevice::applyStencilTest(GLenum test, int32_t reference) {
    if (test == UNCHANGED_TEST) {
        return;
    }
    if (GLCaps::supports_GL_EXT_stencil_two_side()) {
        glActiveStencilFaceEXT(GL_BACK);
        glStencilFunc(test, reference, ~0u);
        glActiveStencilFaceEXT(GL_FRONT);
        glStencilFunc(test, reference, ~0u);
        m_stats.minorOpenGLStateChanges += 4;
    } else if (GLCaps::supports_GL_ATI_separate_stencil()) {
        glStencilFuncSeparateATI(test, test, reference, ~0u);
        ++m_stats.minorOpenGLStateChanges;
    } else {
        glStencilFunc(test, reference, ~0u);
        ++m_stats.minorOpenGLStateChanges;
    }
}

void RenderDevice::applyStencilOp(GLenum frontStencilFail, GLenum frontZFail, GLenum frontZPass,
                                  GLenum backStencilFail, GLenum backZFail, GLenum backZPass) {
    // For a framebuffer (invertY false), front and back swap for the same winding reason as
    // culling; each operation is then adjusted for wrap support.
    if (!m_state.invertY) {
        std::swap(frontStencilFail, backStencilFail);
        std::swap(frontZFail, backZFail);
        std::swap(frontZPass, backZPass);
    }
    frontStencilFail = wrappingStencilOp(frontStencilFail);
    frontZFail = wrappingStencilOp(frontZFail);
    frontZPass = wrappingStencilOp(frontZPass);
    backStencilFail = wrappingStencilOp(backStencilFail);
    backZFail = wrappingStencilOp(backZFail);
    backZPass = wrappingStencilOp(backZPass);

    if (GLCaps::supports_GL_EXT_stencil_two_side()) {
        // Back is set before front, which leaves the front face active for any later single-face
        // stencil call.
        glActiveStencilFaceEXT(GL_BACK);
        glStencilOp(backStencilFail, backZFail, backZPass);
        glActiveStencilFaceEXT(GL_FRONT);
        glStencilOp(frontStencilFail, frontZFail, frontZPass);
        m_stats.minorOpenGLStateChanges += 4;
    } else if (GLCaps::supports_GL_ATI_separate_stencil()) {
        glStencilOpSeparateATI(GL_FRONT, frontStencilFail, frontZFail, frontZPass);
        glStencilOpSeparateATI(GL_BACK, backStencilFail, backZFail, backZPass);
        m_stats.minorOpenGLStateChanges += 2;
    } else {
        glStencilOp(frontStencilFail, frontZFail, frontZPass);
        ++m_stats.minorOpenGLStateChanges;
    }
}

void RenderDevice::setPolygonOffset(float offset) {
    ++m_stats.minorStateChanges;
    if (!differs(offset, m_state.polygonOffset)) {
        return;
    }
    ++m_stats.minorOpenGLStateChanges;
    // The slope factor is the offset itself and the constant part is 2 with the offset's sign: 1.5
    // sends (1.5, 2) and -1 sends (-1, -2). Zero disables the offset for fill, line and point.
    if (offset != 0.0f) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glEnable(GL_POLYGON_OFFSET_LINE);
        glEnable(GL_POLYGON_OFFSET_POINT);
        glPolygonOffset(offset, offset > 0.0f ? 2.0f : -2.0f);
    } else {
        glDisable(GL_POLYGON_OFFSET_POINT);
        glDisable(GL_POLYGON_OFFSET_FILL);
        glDisable(GL_POLYGON_OFFSET_LINE);
    }
    m_state.polygonOffset = offset;
}

void RenderDevice::setRenderMode(int32_t mode) {
    ++m_stats.minorStateChanges;
    if (mode == UNCHANGED_RENDER_MODE || mode == m_state.renderMode) {
        return;
    }
    static const GLenum polygonModes[3] = {GL_FILL, GL_LINE, GL_POINT};
    // Modes 0, 1 and 2 select fill, line and point; any other mode is mirrored without an OpenGL
    // call.
    if (mode >= 0 && mode < 3) {
        glPolygonMode(GL_FRONT_AND_BACK, polygonModes[mode]);
        ++m_stats.minorOpenGLStateChanges;
    }
    m_state.renderMode = mode;
}

void RenderDevice::setShadeModel(GLenum model) {
    ++m_stats.minorStateChanges;
    if (model == m_state.shadeModel) {
        return;
    }
    // Any model other than GL_FLAT is sent as smooth, while the mirror keeps the value given.
    glShadeModel(model == GL_FLAT ? GL_FLAT : GL_SMOOTH);
    ++m_stats.minorOpenGLStateChanges;
    m_state.shadeModel = model;
}

void RenderDevice::setLineWidth(float width) {
    ++m_stats.minorStateChanges;
    if (!differs(width, m_state.lineWidth)) {
        return;
    }
    // The width is raised to the device minimum. The mirror keeps the requested width, so asking
    // for the same width again calls nothing.
    float sent = std::max(width, m_minLineWidth);
    // OpenGL rejects a width that is not positive and keeps the old one, which would leave lines drawn
    // at a width the mirror no longer holds; the thinnest positive width draws the thinnest line.
    if (!(sent > 0.0f)) {
        sent = std::numeric_limits<float>::min();
    }
    glLineWidth(sent);
    ++m_stats.minorOpenGLStateChanges;
    m_state.lineWidth = width;
}

void RenderDevice::setPointSize(float size) {
    ++m_stats.minorStateChanges;
    if (!differs(size, m_state.pointSize)) {
        return;
    }
    glPointSize(size);
    ++m_stats.minorOpenGLStateChanges;
    m_state.pointSize = size;
}

void RenderDevice::setSpecularCoefficient(const Color3& specular) {
    ++m_stats.minorStateChanges;
    if (specular == m_state.specular) {
        return;
    }
    // The specular colour gets alpha 1 and applies to both faces.
    const float value[4] = {specular.r, specular.g, specular.b, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, value);
    ++m_stats.minorOpenGLStateChanges;
    m_state.specular = specular;
}

void RenderDevice::setShininess(float shininess) {
    ++m_stats.minorStateChanges;
    if (!differs(shininess, m_state.shininess)) {
        return;
    }
    // The mirror keeps the unclamped value: 200 is mirrored as 200 and sent as 128.
    m_state.shininess = shininess;
    // OpenGL accepts exponents of 0 to 128 only.
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(shininess, 0.0f, 128.0f));
    ++m_stats.minorOpenGLStateChanges;
}

// Sent on every call, with no comparison and no counting.
void RenderDevice::setColor(const Color4& color) {
    m_state.color = color;
    glColor4fv(&color.r);
}

// Sent and counted on every call, with no comparison.
void RenderDevice::setNormal(const Vector3& normal) {
    m_state.normal = normal;
    glNormal3fv(&normal.x);
    ++m_stats.minorStateChanges;
    ++m_stats.minorOpenGLStateChanges;
}

void RenderDevice::setDepthClearValue(float depth) {
    ++m_stats.minorStateChanges;
    if (!differs(depth, m_state.depthClearValue)) {
        return;
    }
    glClearDepth(depth);
    ++m_stats.minorOpenGLStateChanges;
    m_state.depthClearValue = depth;
}

void RenderDevice::setColorClearValue(const Color4& color) {
    ++m_stats.minorStateChanges;
    const Color4& mirrored = m_state.colorClearValue;
    // Each channel goes through differs, and a change in any one of them sends the whole colour.
    if (!differs(color.r, mirrored.r) && !differs(color.g, mirrored.g) && !differs(color.b, mirrored.b) &&
        !differs(color.a, mirrored.a)) {
        return;
    }
    glClearColor(color.r, color.g, color.b, color.a);
    ++m_stats.minorOpenGLStateChanges;
    m_state.colorClearValue = color;
}

void RenderDevice::setStencilClearValue(int32_t stencil) {
    ++m_stats.minorStateChanges;
    // Compared exactly, as an integer.
    if (stencil == m_state.stencilClear) {
        return;
    }
    glClearStencil(stencil);
    ++m_stats.minorOpenGLStateChanges;
    m_state.stencilClear = stencil;
}

void RenderDevice::setSRGBConversion(bool enabled) {
    ++m_stats.minorStateChanges;
    if (enabled == m_state.sRGBConversion) {
        return;
    }
    if (enabled) {
        glEnable(GL_FRAMEBUFFER_SRGB);
    } else {
        glDisable(GL_FRAMEBUFFER_SRGB);
    }
    ++m_stats.minorOpenGLStateChanges;
    m_state.sRGBConversion = enabled;
}

void RenderDevice::setDepthRange(float low, float high) {
    // A request counts here as a major change, while the OpenGL call it makes counts as a minor
    // one.
    ++m_stats.majorStateChanges;
    if (!differs(low, m_state.lowDepthRange) && !differs(high, m_state.highDepthRange)) {
        return;
    }
    glDepthRange(low, high);
    ++m_stats.minorOpenGLStateChanges;
    m_state.lowDepthRange = low;
    m_state.highDepthRange = high;
}

void RenderDevice::setViewport(const Rect2D& viewport) {
    ++m_stats.minorStateChanges;
    const Rect2D& mirrored = m_state.viewport;
    // Each edge is compared on its own, and any difference sends the whole viewport.
    if (!differs(viewport.x0(), mirrored.x0()) && !differs(viewport.y0(), mirrored.y0()) &&
        !differs(viewport.x1(), mirrored.x1()) && !differs(viewport.y1(), mirrored.y1())) {
        return;
    }
    forceSetViewport(viewport);
}

void RenderDevice::forceSetViewport(const Rect2D& viewport) {
    const double x = viewport.x0();
    // The window counts rows from its bottom edge: a target height of 600 with y from 100 to 300
    // gives bottom row 300 and height 200. A framebuffer takes y0 as given, and the mirror keeps
    // the rectangle as requested.
    const double y = m_state.invertY ? double(targetHeight()) - viewport.y1() : viewport.y0();
    const renderDevice::PixelRectangle pixels = renderDevice::pixelRectangle(x, y, viewport.width(), viewport.height());
    glViewport(pixels.x, pixels.y, pixels.width, pixels.height);
    m_state.viewport = viewport;
    ++m_stats.minorOpenGLStateChanges;
}

void RenderDevice::setClip2D(const Rect2D& clip) {
    ++m_stats.minorStateChanges;
    // A finite or empty clip sets the scissor. A non-finite one, such as the infinite rectangle,
    // disables scissoring and leaves the stored clip as it was.
    if (isFiniteRectangle(clip) || clip.isEmpty()) {
        m_state.clip2D = clip;
        ++m_stats.minorOpenGLStateChanges;

        // In 64 bits: edges far outside the target (a clip of +-3e9) must not overflow their
        // differences; the results are clamped to what OpenGL takes.
        int64_t x0 = 0;
        int64_t x1 = 0;
        int64_t y0 = 0;
        int64_t y1 = 0;
        if (!clip.isEmpty()) {
            // Widened outwards, so a fractional edge keeps its partly covered pixels.
            x0 = renderDevice::truncateToInt(std::floor(double(clip.x0())));
            // For example, x from 10.3 to 20.2 becomes 10 to 21, a width of 11 pixels.
            x1 = renderDevice::truncateToInt(std::ceil(double(clip.x1())));
            y0 = renderDevice::truncateToInt(std::floor(double(clip.y0())));
            y1 = renderDevice::truncateToInt(std::ceil(double(clip.y1())));
        }
        // In the window, rows count from the bottom: a height of 600 with y from 50 to 100 gives
        // bottom row 500. An empty clip keeps every edge at 0.
        const int64_t bottomRow = m_state.invertY ? int64_t(targetHeight()) - y1 : y0;
        const auto toGL = [](int64_t value) {
            return GLint(
                std::clamp<int64_t>(value, std::numeric_limits<GLint>::min(), std::numeric_limits<GLint>::max()));
        };
        const auto sizeToGL = [](int64_t size) {
            return GLsizei(std::clamp<int64_t>(size, 0, std::numeric_limits<GLsizei>::max()));
        };
        glScissor(toGL(x0), toGL(bottomRow), sizeToGL(x1 - x0), sizeToGL(y1 - y0));
        // A clip of zero area, such as 100 by 0, gets an empty scissor box with the test enabled,
        // so nothing is drawn.
        if (clip.width() * clip.height() == 0.0f) {
            glScissor(0, 0, 0, 0);
            glEnable(GL_SCISSOR_TEST);
        }
        // The test is enabled only when the clip is first turned on; later clips just move the
        // box.
        if (!m_state.useClip2D) {
            glEnable(GL_SCISSOR_TEST);
            ++m_stats.minorStateChanges;
            ++m_stats.minorOpenGLStateChanges;
            m_state.useClip2D = true;
        }
    } else if (m_state.useClip2D) {
        glDisable(GL_SCISSOR_TEST);
        ++m_stats.minorOpenGLStateChanges;
        m_state.useClip2D = false;
    }
}

// Insets the clip by the band on each side, and min and max keep the corners ordered when the band
// exceeds half the size: a width of 800 with band 10 gives 10 to 790, and band 500 gives 300 to
// 500.
void RenderDevice::setGuardBandClip2D(const Vector2int16& band) {
    const float w = float(width());
    const float h = float(height());
    const float bx = float(band.x);
    const float by = float(band.y);
    setClip2D(Rect2D::xyxy(std::min(bx, w - bx), std::min(by, h - by), std::max(bx, w - bx), std::max(by, h - by)));
}

Rect2D RenderDevice::clip2D() const {
    // Without a clip, the viewport bounds what is drawn.
    return m_state.useClip2D ? m_state.clip2D : m_state.viewport;
}

void RenderDevice::setDrawBuffer(GLenum drawBuffer) {
    // DRAW_COLOR0 to DRAW_COLOR15 are allowed only while a framebuffer is bound.
    alwaysAssert(m_state.drawFramebuffer != nullptr || !((drawBuffer >= DRAW_COLOR0) && (drawBuffer <= DRAW_COLOR15)),
                 "Drawing to a color buffer is only supported by application-created framebuffers!");
    ++m_stats.minorStateChanges;
    if (drawBuffer == UNCHANGED_DRAW_BUFFER || drawBuffer == m_state.drawBuffer) {
        return;
    }
    // Only the window takes glDrawBuffer here. A value stored while a framebuffer is bound reaches
    // OpenGL when setDrawFramebuffer switches back to the window.
    if (m_state.drawFramebuffer == nullptr) {
        glDrawBuffer(drawBuffer);
        ++m_stats.minorOpenGLStateChanges;
    }
    // With a framebuffer bound, its own list of colour buffers applies.
    m_state.drawBuffer = drawBuffer;
}

void RenderDevice::setReadBuffer(GLenum readBuffer) {
    ++m_stats.minorStateChanges;
    if (readBuffer == UNCHANGED_READ_BUFFER || readBuffer == m_state.readBuffer) {
        return;
    }
    // While a framebuffer is read, the requested buffer is translated to one of its attachments.
    glReadBuffer(m_state.readFramebuffer != nullptr ? framebufferReadBuffer(readBuffer) : readBuffer);
    ++m_stats.minorOpenGLStateChanges;
    m_state.readBuffer = readBuffer;
}

GLenum RenderDevice::framebufferReadBuffer(GLenum readBuffer) const {
    // Requires a read framebuffer; a buffer that the framebuffer lacks becomes GL_NONE.
    const Framebuffer& framebuffer = *m_state.readFramebuffer;
    // The window's buffers (GL_FRONT_LEFT ... GL_RIGHT) stand for the first colour attachment.
    if (readBuffer >= GL_FRONT_LEFT && readBuffer <= GL_RIGHT) {
        return framebuffer.has(GL_COLOR_ATTACHMENT0) ? GLenum(GL_COLOR_ATTACHMENT0) : GLenum(GL_NONE);
    }
    return framebuffer.has(readBuffer) ? readBuffer : GLenum(GL_NONE);
}

void RenderDevice::setDrawFramebuffer(const std::shared_ptr<Framebuffer>& framebuffer) {
    // The same pointer returns at once, so setting the current framebuffer again does nothing.
    if (framebuffer == m_state.drawFramebuffer) {
        return;
    }
    ++m_stats.majorOpenGLStateChanges;
    if (framebuffer != nullptr) {
        m_state.drawFramebuffer = framebuffer;
        framebuffer->bind(false, GL_DRAW_FRAMEBUFFER);
        framebuffer->syncDrawBuffers();
    } else {
        m_state.drawFramebuffer.reset();
        Framebuffer::bindWindowBuffer(GL_DRAW_FRAMEBUFFER);
        // The window gets the mirrored draw buffer back.
        glDrawBuffer(m_state.drawBuffer);
    }

    const bool window = framebuffer == nullptr;
    // invertY is true exactly when the target is the window. When it changes, the projection,
    // viewport, culling, stencil faces and scissor are sent again, since each is sent flipped.
    if (m_state.invertY != window) {
        m_state.invertY = window;
        forceSetProjectionMatrix(m_state.projectionMatrix);
        forceSetViewport(m_state.viewport);
        applyCullFace(m_state.cullFace);
        applyStencilOp(m_state.frontStencilFail, m_state.frontZFail, m_state.frontZPass, m_state.backStencilFail,
                       m_state.backZFail, m_state.backZPass);
        // The scissor's rows count from the target's bottom edge, as the viewport's do.
        if (m_state.useClip2D) {
            setClip2D(m_state.clip2D);
        }
    }
}

void RenderDevice::setReadFramebuffer(const std::shared_ptr<Framebuffer>& framebuffer) {
    if (framebuffer == m_state.readFramebuffer) {
        return;
    }
    ++m_stats.majorOpenGLStateChanges;
    if (framebuffer != nullptr) {
        m_state.readFramebuffer = framebuffer;
        syncReadBuffer(false);
    } else {
        m_state.readFramebuffer.reset();
        Framebuffer::bindWindowBuffer(GL_READ_FRAMEBUFFER);
        // The window gets the mirrored read buffer back.
        glReadBuffer(m_state.readBuffer);
    }
}

void RenderDevice::setFramebuffer(const std::shared_ptr<Framebuffer>& framebuffer) {
    // Sets the draw target first, then the read target.
    setDrawFramebuffer(framebuffer);
    setReadFramebuffer(framebuffer);
}

// Runs before each draw and clear in this code, so that the bound framebuffers and their buffer
// lists match the mirror.
void RenderDevice::syncDrawBuffers() {
    if (m_state.drawFramebuffer != nullptr) {
        m_state.drawFramebuffer->bind(true, GL_DRAW_FRAMEBUFFER);
        m_state.drawFramebuffer->syncDrawBuffers();
    }
    syncReadBuffer(true);
}

void RenderDevice::syncReadBuffer(bool alreadyBound) {
    if (m_state.readFramebuffer == nullptr) {
        return;
    }
    Framebuffer& framebuffer = *m_state.readFramebuffer;
    framebuffer.bind(alreadyBound, GL_READ_FRAMEBUFFER);
    // A framebuffer with only a depth attachment has no colour to read, so it reads GL_NONE.
    if (framebuffer.numAttachments() == 1 && framebuffer.has(GL_DEPTH_ATTACHMENT)) {
        glReadBuffer(GL_NONE);
    } else {
        glReadBuffer(framebufferReadBuffer(m_state.readBuffer));
    }
}

// Sent on every call; the modelview is the inverted camera frame times the object frame. Raising
// matricesChanged makes the matching pop compare the matrices.
void RenderDevice::setObjectToWorldMatrix(const CoordinateFrame& frame) {
    ++m_stats.minorStateChanges;
    ++m_stats.minorOpenGLStateChanges;
    m_state.objectToWorldMatrix = frame;
    m_state.matricesChanged = true;
    glMatrixMode(GL_MODELVIEW);
    loadGLMatrix(m_state.cameraToWorldMatrixInverse * frame);
}

void RenderDevice::setCameraToWorldMatrix(const CoordinateFrame& frame) {
    ++m_stats.majorStateChanges;
    ++m_stats.majorOpenGLStateChanges;
    m_state.cameraToWorldMatrix = frame;
    // The inverse is cached so that changes to the object frame reuse it.
    m_state.cameraToWorldMatrixInverse = frame.inverse();
    m_state.matricesChanged = true;
    glMatrixMode(GL_MODELVIEW);
    loadGLMatrix(m_state.cameraToWorldMatrixInverse * m_state.objectToWorldMatrix);
}

void RenderDevice::setProjectionMatrix(const Matrix4& projection) {
    ++m_stats.minorStateChanges;
    // An exact comparison; an equal matrix calls nothing.
    if (projection != m_state.projectionMatrix) {
        forceSetProjectionMatrix(projection);
    }
}

void RenderDevice::setProjectionMatrix(const Projection& projection) {
    Matrix4 matrix;
    // The current viewport shapes the matrix, so the viewport must be set before this call.
    projection.unitProjectionMatrix(m_state.viewport, matrix);
    setProjectionMatrix(matrix);
}

void RenderDevice::setProjectionAndCameraMatrix(const Projection& projection, const CoordinateFrame& cameraToWorld) {
    // The projection is set before the camera.
    setProjectionMatrix(projection);
    setCameraToWorldMatrix(cameraToWorld);
}

void RenderDevice::forceSetProjectionMatrix(const Matrix4& projection) {
    m_state.projectionMatrix = projection;
    m_state.matricesChanged = true;
    glMatrixMode(GL_PROJECTION);
    // OpenGL gets the y flip for the window, while the mirror keeps the unflipped matrix. The mode
    // is left at modelview, which the other matrix setters also select.
    loadGLMatrix(invertYMatrix() * projection);
    glMatrixMode(GL_MODELVIEW);
    ++m_stats.minorOpenGLStateChanges;
}

const Matrix4& RenderDevice::invertYMatrix() const {
    static const Matrix4 flip = Matrix4::diagonal(1.0f, -1.0f, 1.0f, 1.0f);
    // The flip negates y only while drawing to the window.
    return m_state.invertY ? flip : Matrix4::identity();
}

CoordinateFrame RenderDevice::objectToCameraMatrix() const {
    return m_state.cameraToWorldMatrixInverse * m_state.objectToWorldMatrix;
}

Matrix4 RenderDevice::modelViewProjectionMatrix() const {
    return m_state.projectionMatrix * objectToCameraMatrix().toMatrix4();
}

Vector4 RenderDevice::project(const Vector3& point) const {
    return project(Vector4(point.x, point.y, point.z, 1.0f));
}

Vector4 RenderDevice::project(const Vector4& point) const {
    const Vector4 r = modelViewProjectionMatrix() * point;
    // Perspective division, then the viewport transform: an 800 by 600 viewport at the origin maps
    // normalized x of 0 to 400 and y of -1 to 0. The last component returned is 1/w.
    const float q = 1.0f / r.w;
    const Rect2D& view = m_state.viewport;
    const float x0 = view.isEmpty() ? 0.0f : view.x0();
    const float y0 = view.isEmpty() ? 0.0f : view.y0();
    return Vector4((q * r.x + 1.0f) * view.width() / 2.0f + x0, (q * r.y + 1.0f) * view.height() / 2.0f + y0,
                   q * r.z, q);
}

} // namespace Tarrow
