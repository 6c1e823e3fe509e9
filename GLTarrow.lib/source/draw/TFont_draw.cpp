// TFont drawing: the glyph texture, 2-D strings from one client-side vertex array, word-wrapped
// blocks, and 3-D text in immediate mode.
#include <GLTarrow/draw/TFont.h>

#include <GLTarrow/gpu/GLCaps.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/Texture.h>
#include <Tarrow/image/ImageFormat.h>
#include <Tarrow/math/CoordinateFrame.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tarrow {

namespace {

/** Texture coordinate and position alternate, four vertices per glyph. Shared by all fonts; main thread only. */
Array<Vector2>& quadVertices() {
    static Array<Vector2> vertices;
    return vertices;
}

Array<TFont::CharQuad>& quadScratch() {
    static Array<TFont::CharQuad> quads;
    return quads;
}

/** The quad corners in drawing order: (left, top), (left, bottom), (right, bottom), (right, top). */
template <class Send>
void forEachCorner(const TFont::CharQuad& quad, Send send) {
    send(quad.texelTopLeft, quad.screenTopLeft);
    send(Vector2(quad.texelTopLeft.x, quad.texelBottomRight.y), Vector2(quad.screenTopLeft.x, quad.screenBottomRight.y));
    send(quad.texelBottomRight, quad.screenBottomRight);
    send(Vector2(quad.texelBottomRight.x, quad.texelTopLeft.y), Vector2(quad.screenBottomRight.x, quad.screenTopLeft.y));
}

constexpr float outlineAlphaThreshold = 0.05f;
constexpr float alphaTestReference = 1.0f / 255.0f;

} // namespace

std::shared_ptr<Texture> TFont::texture() const {
    if (m_texture == nullptr) {
        Texture::Settings settings;
        settings.interpolateMode = Texture::TRILINEAR_MIPMAP;
        settings.wrapMode = WrapMode::CLAMP;
        Texture::Preprocess preprocess;
        preprocess.computeMinMaxMean = false;
        m_texture = Texture::fromMemory(m_name, m_sheet.data(), ImageFormat::A8(), m_sheetWidth, m_sheetHeight, 1,
                                        ImageFormat::A8(), Texture::DIM_2D, settings, preprocess);
    }
    return m_texture;
}

void TFont::configureRenderDevice(RenderDevice* rd) const {
    // The strings are drawn with glDrawArrays, past the device's own draws: attachment changes of
    // the framebuffer must reach OpenGL first.
    rd->syncDrawBuffers();
    rd->setTextureMatrix(0, m_textureMatrix);
    rd->setTexture(0, texture());
    // Sharper glyphs at small sizes.
    rd->setTextureLODBias(0, -0.6f);
    rd->setTextureCombineMode(0, RenderDevice::TEX_MODULATE);
    rd->setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD);
    rd->setAlphaTest(GL_GREATER, alphaTestReference);

    // The strings are drawn straight from client memory: the array state is saved here and put
    // back by restoreRenderDevice, and no vertex buffer may stay bound meanwhile.
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (GLCaps::supports("GL_ARB_multitexture")) {
        glActiveTexture(GL_TEXTURE0);
        glClientActiveTexture(GL_TEXTURE0);
    }
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
}

void TFont::restoreRenderDevice(RenderDevice* rd) const {
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    glPopClientAttrib();
    rd->setTextureLODBias(0, 0.0f);
}

Vector2 TFont::draw2DWithoutStateChange(RenderDevice* rd, const String& text, const Vector2& position, float size,
                                        const Color4& color, const Color4& outline, HorizontalAnchor xAlign,
                                        VerticalAnchor yAlign, Spacing spacing) const {
    const Vector2 corner = position + anchorOffset(text, size, spacing, xAlign, yAlign);
    Array<CharQuad>& quads = quadScratch();
    const Vector2 extent = computeCharQuads(text, corner.x, corner.y, size, spacing, quads);
    if (quads.empty()) {
        return Vector2(0.0f, 1.5f * size);
    }

    // The array only grows, so one allocation serves every later string of that length or less.
    Array<Vector2>& vertices = quadVertices();
    vertices.resize(size_t(quads.size()) * 8, false);
    int at = 0;
    for (const CharQuad& quad : quads) {
        forEachCorner(quad, [&](const Vector2& texel, const Vector2& screen) {
            vertices[at++] = texel;
            vertices[at++] = screen;
        });
    }
    glTexCoordPointer(2, GL_FLOAT, 2 * sizeof(Vector2), &vertices[0]);
    glVertexPointer(2, GL_FLOAT, 2 * sizeof(Vector2), &vertices[1]);
    const GLsizei vertexCount = GLsizei(quads.size() * 4);

    if (outline.a > outlineAlphaThreshold) {
        rd->setColor(outline);
        GLint matrixMode = GL_MODELVIEW;
        glGetIntegerv(GL_MATRIX_MODE, &matrixMode);
        glMatrixMode(GL_MODELVIEW);
        for (const Vector2& offset : {Vector2(-1, -1), Vector2(1, -1), Vector2(-1, 1), Vector2(1, 1)}) {
            glPushMatrix();
            glTranslatef(offset.x, offset.y, 0.0f);
            glDrawArrays(GL_QUADS, 0, vertexCount);
            glPopMatrix();
        }
        glMatrixMode(GLenum(matrixMode));
        rd->countTriangles(PrimitiveType::QUADS, 4 * vertexCount);
    }
    rd->setColor(color);
    glDrawArrays(GL_QUADS, 0, vertexCount);
    rd->countTriangles(PrimitiveType::QUADS, vertexCount);
    return extent;
}

Vector2 TFont::draw2D(RenderDevice* rd, const String& text, const Vector2& position, float size, const Color4& color,
                      const Color4& outline, HorizontalAnchor xAlign, VerticalAnchor yAlign, Spacing spacing) const {
    rd->pushState();
    configureRenderDevice(rd);
    const Vector2 extent = draw2DWithoutStateChange(rd, text, position, size, color, outline, xAlign, yAlign, spacing);
    restoreRenderDevice(rd);
    rd->popState();
    return extent;
}

Vector2 TFont::draw2DWordWrap(RenderDevice* rd, float maxWidth, const String& text, const Vector2& position, float size,
                              const Color4& color, const Color4& outline, HorizontalAnchor xAlign, VerticalAnchor yAlign,
                              Spacing spacing) const {
    if (maxWidth == std::numeric_limits<float>::infinity()) {
        return draw2DWithoutStateChange(rd, text, position, size, color, outline, xAlign, yAlign, spacing);
    }
    String rest = text;
    Vector2 pen = position;
    Vector2 extent(0.0f, 0.0f);
    while (!rest.empty()) {
        String line;
        wordWrapCut(maxWidth, rest, line, size, spacing);
        const Vector2 lineExtent = draw2DWithoutStateChange(rd, line, pen, size, color, outline, xAlign, yAlign, spacing);
        // Lines sit closer than a full line height; the reported height still counts full lines.
        pen.y += std::ceil(0.8f * lineExtent.y);
        extent.x = std::max(extent.x, lineExtent.x);
        extent.y += lineExtent.y;
    }
    return extent;
}

Vector2 TFont::draw3D(RenderDevice* rd, const String& text, const CoordinateFrame& frame, float size,
                      const Color4& color, const Color4& outline, HorizontalAnchor xAlign, VerticalAnchor yAlign,
                      Spacing spacing) const {
    const Vector2 offset = anchorOffset(text, size, spacing, xAlign, yAlign);
    Array<CharQuad>& quads = quadScratch();
    const Vector2 extent = computeCharQuads(text, offset.x, offset.y, size, spacing, quads);

    rd->pushState();
    // Text y grows downwards in the frame.
    rd->setObjectToWorldMatrix(frame * CoordinateFrame(Matrix3::diagonal(1.0f, -1.0f, 1.0f)));
    rd->setTextureMatrix(0, m_textureMatrix);
    rd->setTexture(0, texture());
    rd->setTextureCombineMode(0, RenderDevice::TEX_MODULATE);
    rd->setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD);
    rd->setAlphaTest(GL_GREATER, alphaTestReference);
    rd->setCullFace(0);
    rd->setDepthTest(GL_LEQUAL);

    const auto sendAll = [&](const Vector2& shift) {
        for (const CharQuad& quad : quads) {
            forEachCorner(quad, [&](const Vector2& texel, const Vector2& screen) {
                rd->setTexCoord(0, texel);
                rd->sendVertex(screen + shift);
            });
        }
    };
    if (outline.a > outlineAlphaThreshold && !quads.empty()) {
        const bool depthWrite = rd->depthWrite();
        rd->setDepthWrite(false);
        const float d = size / 12.0f;
        rd->setColor(outline);
        rd->beginPrimitive(PrimitiveType::QUADS);
        for (const Vector2& shift : {Vector2(-d, -d), Vector2(d, -d), Vector2(-d, d), Vector2(d, d)}) {
            sendAll(shift);
        }
        rd->endPrimitive();
        rd->setDepthWrite(depthWrite);
    }
    rd->setColor(color);
    rd->beginPrimitive(PrimitiveType::QUADS);
    sendAll(Vector2(0.0f, 0.0f));
    rd->endPrimitive();
    rd->popState();
    return Vector2(offset.x + extent.x, 1.5f * size);
}

Vector2 TFont::draw3DBillboard(RenderDevice* rd, const String& text, const Vector3& position, float size,
                               const Color4& color, const Color4& outline, HorizontalAnchor xAlign, VerticalAnchor yAlign,
                               Spacing spacing) const {
    // draw3D replaces the object transform with the text's frame, so the frame is built in world
    // space: the position taken through the current object transform, the rotation the camera's,
    // which keeps the text facing the camera however the object frame is turned.
    const CoordinateFrame frame(rd->cameraToWorldMatrix().rotation,
                                rd->objectToWorldMatrix().pointToWorldSpace(position));
    return draw3D(rd, text, frame, size, color, outline, xAlign, yAlign, spacing);
}

} // namespace Tarrow
