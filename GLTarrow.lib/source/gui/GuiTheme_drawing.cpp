// GuiTheme: the drawing session (batch, client rectangles, pause and resume), the delayed text and
// icon queues, and the stretchable skin pieces.
#include <GLTarrow/gui/GuiTheme.h>

#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gpu/glUtilities.h>
#include <GLTarrow/gui/GuiText.h>
#include <Tarrow/math/Color3.h>

#include <algorithm>
#include <cmath>

namespace Tarrow {

namespace {

// An empty rectangle measures 0, so an absent skin piece takes no room in any layout computed from
// it.
float widthOf(const Rect2D& r) {
    return r.isEmpty() ? 0.0f : r.width();
}

float heightOf(const Rect2D& r) {
    return r.isEmpty() ? 0.0f : r.height();
}

// The offset moves a source rectangle inside the atlas to pick another state's copy of the same
// piece. An empty rectangle stays empty, so later isEmpty checks still skip it.
Rect2D moved(const Rect2D& r, const Vector2& offset) {
    return r.isEmpty() ? r : Rect2D::xyxy(r.min() + offset, r.max() + offset);
}

// Beyond this many tiles on one axis, a Fill stretches its source instead. For example, a 1-pixel
// tile across 5000 pixels gives 5000 > 4096, and one stretched quad is drawn.
constexpr float maxTilesPerAxis = 4096.0f;
// Far from the origin a float may not move by one tile; the steps are counted as well.
constexpr int maxTileSteps = 4097;

// Column-major identity. It replaces the atlas's pixel-scaling texture matrix whenever textures
// addressed in 0..1 coordinates are drawn.
const float identityMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Sends skin quads straight to the device's open primitive.
class DeviceSink : public GuiTheme::QuadSink {
public:
    explicit DeviceSink(RenderDevice* rd) : m_rd(rd) {}
    // Each vertex is preceded by its texture coordinate, pairing corners in the order (x0,y0),
    // (x1,y0), (x1,y1), (x0,y1). The source stays in atlas pixels; the texture matrix set by
    // beginSkinQuads converts it. The call must come while a QUADS primitive is open.
    void quad(const Rect2D& vertex, const Rect2D& source) override {
        m_rd->setTexCoord(0, Vector2(source.x0(), source.y0()));
        m_rd->sendVertex(Vector2(vertex.x0(), vertex.y0()));
        m_rd->setTexCoord(0, Vector2(source.x1(), source.y0()));
        m_rd->sendVertex(Vector2(vertex.x1(), vertex.y0()));
        m_rd->setTexCoord(0, Vector2(source.x1(), source.y1()));
        m_rd->sendVertex(Vector2(vertex.x1(), vertex.y1()));
        m_rd->setTexCoord(0, Vector2(source.x0(), source.y1()));
        m_rd->sendVertex(Vector2(vertex.x0(), vertex.y1()));
    }

private:
    RenderDevice* m_rd;
};

} // namespace

// ---- Stretchable pieces ---------------------------------------------------------------------------

void GuiTheme::Fill::render(QuadSink& sink, const Rect2D& bounds, const Vector2& offset) const {
    // An empty target draws nothing, whatever the modes.
    if (bounds.isEmpty()) {
        return;
    }
    const Rect2D s = moved(source, offset);
    const float tw = widthOf(source);
    const float th = heightOf(source);
    const bool tileX = hmode == TILE;
    const bool tileY = vmode == TILE;
    // With neither axis tiled, the whole source is stretched over the bounds in a single quad.
    if (!tileX && !tileY) {
        sink.quad(bounds, s);
        return;
    }
    // A tile without extent along a tiled axis would never advance: nothing is drawn then.
    if ((tileX && !(tw > 0.0f)) || (tileY && !(th > 0.0f))) {
        return;
    }
    // Example: bounds 300 wide with a 16-wide tile give 18.75 tiles, far below the stretch limit.
    const float bw = bounds.width();
    const float bh = bounds.height();
    // Tiles so small that thousands would cover the rectangle (or that no longer move a float
    // coordinate) are a damaged skin: stretch the source instead of drawing them one by one.
    if ((tileX && bw / tw > maxTilesPerAxis) || (tileY && bh / th > maxTilesPerAxis)) {
        sink.quad(bounds, s);
        return;
    }
    // Whole tiles are placed while another whole tile still fits. The remainder gets a final tile
    // whose source is cut to the same width from the source's left edge, so the image is cropped,
    // not squeezed. With bounds x0 = 0, x1 = 50 and tw = 16, tiles start at 0, 16 and 32, and a
    // 2-wide piece at 48 uses the source's first 2 columns. The untiled axis is stretched to bh.
    if (tileX && !tileY) {
        float x = bounds.x0();
        for (int i = 0; x <= bounds.x1() - tw && i <= maxTileSteps; x += tw, ++i) {
            sink.quad(Rect2D::xywh(x, bounds.y0(), tw, bh), s);
        }
        if (x < bounds.x1()) {
            const float w = bounds.x1() - x;
            sink.quad(Rect2D::xywh(x, bounds.y0(), w, bh), Rect2D::xywh(s.x0(), s.y0(), w, th));
        }
        return;
    }
    // This is the vertical counterpart: whole tiles down the bounds, then a last tile cut from the
    // source's top edge to the height left. The width is stretched to bw.
    if (!tileX && tileY) {
        float y = bounds.y0();
        for (int i = 0; y <= bounds.y1() - th && i <= maxTileSteps; y += th, ++i) {
            sink.quad(Rect2D::xywh(bounds.x0(), y, bw, th), s);
        }
        if (y < bounds.y1()) {
            const float h = bounds.y1() - y;
            sink.quad(Rect2D::xywh(bounds.x0(), y, bw, h), Rect2D::xywh(s.x0(), s.y0(), tw, h));
        }
        return;
    }
    // Both axes: whole rows, then one row cut to the height that is left.
    const auto row = [&](float y, float h) {
        float x = bounds.x0();
        for (int i = 0; x <= bounds.x1() - tw && i <= maxTileSteps; x += tw, ++i) {
            sink.quad(Rect2D::xywh(x, y, tw, h), Rect2D::xywh(s.x0(), s.y0(), tw, h));
        }
        if (x < bounds.x1()) {
            const float w = bounds.x1() - x;
            sink.quad(Rect2D::xywh(x, y, w, h), Rect2D::xywh(s.x0(), s.y0(), w, h));
        }
    };
    float y = bounds.y0();
    for (int i = 0; y <= bounds.y1() - th && i <= maxTileSteps; y += th, ++i) {
        row(y, th);
    }
    if (y < bounds.y1()) {
        row(y, bounds.y1() - y);
    }
}

// The caps keep their source size, anchored at the left and right ends of b and its top edge, and
// are not scaled to b's height. The centre fill covers the span between them.
void GuiTheme::StretchRectH::render(QuadSink& sink, const Rect2D& b, const Vector2& offset) const {
    if (!left.isEmpty()) {
        sink.quad(Rect2D::xywh(b.x0(), b.y0(), widthOf(left), heightOf(left)), moved(left, offset));
    }
    center.render(sink, Rect2D::xyxy(b.x0() + widthOf(left), b.y0(), b.x1() - widthOf(right), b.y1()), offset);
    if (!right.isEmpty()) {
        sink.quad(Rect2D::xywh(b.x1() - widthOf(right), b.y0(), widthOf(right), heightOf(right)), moved(right, offset));
    }
}

// The top and bottom caps keep their source size, anchored at b's top and bottom and its left
// edge. The centre fill covers the height between them.
void GuiTheme::StretchRectV::render(QuadSink& sink, const Rect2D& b, const Vector2& offset) const {
    if (!top.isEmpty()) {
        sink.quad(Rect2D::xywh(b.x0(), b.y0(), widthOf(top), heightOf(top)), moved(top, offset));
    }
    center.render(sink, Rect2D::xyxy(b.x0(), b.y0() + heightOf(top), b.x1(), b.y1() - heightOf(bottom)), offset);
    if (!bottom.isEmpty()) {
        sink.quad(Rect2D::xywh(b.x0(), b.y1() - heightOf(bottom), widthOf(bottom), heightOf(bottom)),
                  moved(bottom, offset));
    }
}

// This is a nine-patch. Row heights come from top.left and bottom.left, and column widths from
// top.left and top.right. For a 100x60 target with 8-pixel rows and 6-pixel columns, the middle
// band is 44 high and its centre is 88 wide. The middle band is skipped when no height is left.
void GuiTheme::StretchRectHV::render(QuadSink& sink, const Rect2D& b, const Vector2& offset) const {
    const float w = widthOf(b);
    const float tH = heightOf(top.left);
    const float bH = heightOf(bottom.left);
    const float cH = std::max(heightOf(b) - tH - bH, 0.0f);
    const float lW = widthOf(top.left);
    const float rW = widthOf(top.right);
    top.render(sink, Rect2D::xywh(b.x0(), b.y0(), w, tH), offset);
    if (cH > 0.0f) {
        centerLeft.render(sink, Rect2D::xywh(b.x0(), b.y0() + tH, lW, cH), offset);
        centerCenter.render(sink, Rect2D::xywh(b.x0() + lW, b.y0() + tH, std::max(w - lW - rW, 0.0f), cH), offset);
        centerRight.render(sink, Rect2D::xywh(b.x1() - rW, b.y0() + tH, rW, cH), offset);
    }
    // The bottom row sits directly under the middle band. When b is shorter than tH + bH, cH is 0,
    // so the bottom row starts at y0 + tH.
    bottom.render(sink, Rect2D::xywh(b.x0(), b.y0() + tH + cH, w, bH), offset);
}

// These device overloads wrap the device in a DeviceSink. The caller must already have a QUADS
// primitive open on rd.
void GuiTheme::Fill::render(RenderDevice* rd, const Rect2D& bounds, const Vector2& offset) const {
    DeviceSink sink(rd);
    render(sink, bounds, offset);
}

void GuiTheme::StretchRectH::render(RenderDevice* rd, const Rect2D& bounds, const Vector2& offset) const {
    DeviceSink sink(rd);
    render(sink, bounds, offset);
}

void GuiTheme::StretchRectV::render(RenderDevice* rd, const Rect2D& bounds, const Vector2& offset) const {
    DeviceSink sink(rd);
    render(sink, bounds, offset);
}

void GuiTheme::StretchRectHV::render(RenderDevice* rd, const Rect2D& bounds, const Vector2& offset) const {
    DeviceSink sink(rd);
    render(sink, bounds, offset);
}

// The frame is drawn outside b by borderPad on each side. Focus only picks which atlas copy is
// used, through the offset.
void GuiTheme::Window::render(QuadSink& sink, const Rect2D& b, bool isFocused) const {
    const Rect2D grown = Rect2D::xyxy(b.x0() - borderPad.topLeft.x, b.y0() - borderPad.topLeft.y,
                                      b.x1() + borderPad.bottomRight.x, b.y1() + borderPad.bottomRight.y);
    base.render(sink, grown, isFocused ? focused : defocused);
}

// vertex is in the device's current object space and source is in atlas pixels. The call is only
// meaningful while the skin batch from beginRendering is open.
void GuiTheme::drawRect(const Rect2D& vertex, const Rect2D& source) {
    DeviceSink(m_renderDevice).quad(vertex, source);
}

// ---- The batch ------------------------------------------------------------------------------------

void GuiTheme::beginSkinQuads() {
    // This binds the atlas (uploading it on first use through texture()), sets the pixel-to-unit
    // texture matrix and sets white so atlas colours pass unmodulated. It then opens the quad
    // batch. Every path that ends the batch calls this again to reopen it.
    m_renderDevice->setTexture(0, texture());
    m_renderDevice->setTextureMatrix(0, m_textureMatrix);
    m_renderDevice->setColor(Color4(1.0f, 1.0f, 1.0f, 1.0f));
    m_renderDevice->beginPrimitive(PrimitiveType::QUADS);
}

void GuiTheme::flushDelayed() {
    // The skin batch must be closed before the queued text and icons are drawn, because they bind
    // their own textures and matrices. Reopening afterwards means queued text appears above every
    // skin quad sent before the flush.
    m_renderDevice->endPrimitive();
    drawDelayedText();
    drawDelayedImages();
    beginSkinQuads();
}

// Must come before any render or drawRect call, and must be paired with endRendering, whose
// popState undoes push2D. Blending uses source alpha, and the alpha test drops fully transparent
// texels.
void GuiTheme::beginRendering(RenderDevice* rd) {
    m_renderDevice = rd;
    m_inRendering = true;
    rd->push2D();
    rd->setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_FUNC_ADD);
    rd->setCullFace(0);
    rd->setAlphaTest(GL_GREATER, 0.0f);
    beginSkinQuads();
}

void GuiTheme::endRendering() {
    // flushDelayed leaves a new batch open, so it is ended again right away.
    flushDelayed();
    m_renderDevice->endPrimitive();
    m_renderDevice->popState();
    m_inRendering = false;
    m_renderDevice = nullptr;
}

// Lets the caller draw with the device directly. The skin batch is closed, texture unit 0 is
// cleared and its matrix reset, and that state is pushed. resumeRendering pops it and rebinds the
// atlas, so every pause must be matched by a resume.
void GuiTheme::pauseRendering() {
    flushDelayed();
    m_renderDevice->endPrimitive();
    m_renderDevice->setTexture(0, nullptr);
    m_renderDevice->setTextureMatrix(0, identityMatrix);
    m_renderDevice->pushState();
}

void GuiTheme::resumeRendering() {
    m_renderDevice->popState();
    beginSkinQuads();
}

void GuiTheme::pushClientRect(const Rect2D& r) {
    flushDelayed();
    m_renderDevice->endPrimitive();
    // The frame and clip are saved before anything changes, so popClientRect can restore both.
    // Pushes and pops must stay balanced.
    const CoordinateFrame frame = m_renderDevice->objectToWorldMatrix();
    const Rect2D oldClip = m_renderDevice->clip2D();
    m_transformStack.append(frame);
    m_clipStack.append(oldClip);

    const Vector3& t = frame.translation;
    // r is in the current object space. Only the frame's translation is applied to find r on
    // screen. With a translation of (100,50), r = (10,10)-(60,30) clips to (110,60)-(160,80),
    // intersected with the old clip, so a nested client rectangle never draws outside its parents.
    const Rect2D onScreen = Rect2D::xyxy(r.x0() + t.x, r.y0() + t.y, r.x1() + t.x, r.y1() + t.y);
    m_renderDevice->setClip2D(oldClip.intersect(onScreen));
    // The origin moves to r's corner, so drawing inside the client uses coordinates relative to r.
    m_renderDevice->setObjectToWorldMatrix(frame * CoordinateFrame(Vector3(r.x0(), r.y0(), 0.0f)));
    beginSkinQuads();
}

void GuiTheme::popClientRect() {
    flushDelayed();
    m_renderDevice->endPrimitive();
    // Restores in the reverse order of the push: transform, then clip. The queued text is flushed
    // first, while the inner clip is still set.
    m_renderDevice->setObjectToWorldMatrix(m_transformStack.pop());
    m_renderDevice->setClip2D(m_clipStack.pop());
    beginSkinQuads();
}

// ---- Delayed text and icons -------------------------------------------------------------------------

void GuiTheme::addDelayedText(const GuiText& text, const TextStyle& style, const Vector2& position,
                              TFont::HorizontalAnchor xAlign, TFont::VerticalAnchor yAlign, float wrapWidth) {
    // Icons go to the image queue. For text, only element 0 is queued, and element values below
    // zero (size, colour alpha) mean the style's value is used.
    if (text.isIcon()) {
        addDelayedImage(text.iconTexture(), text.iconSourceRect(), position, xAlign, yAlign);
        return;
    }
    if (text.numElements() == 0) {
        return;
    }
    const GuiText::Element& e = text.element(0);
    addDelayedText(e.font != nullptr ? e.font : style.font, e.text, position, e.size >= 0.0f ? e.size : style.size,
                   e.color.a >= 0.0f ? e.color : style.color,
                   e.outlineColor.a >= 0.0f ? e.outlineColor : style.outlineColor, xAlign, yAlign, wrapWidth);
}

void GuiTheme::addDelayedText(std::shared_ptr<TFont> font, const String& text, const Vector2& position, float size,
                              const Color4& color, const Color4& outlineColor, TFont::HorizontalAnchor xAlign,
                              TFont::VerticalAnchor yAlign, float wrapWidth) {
    // The font comes from the argument, else the theme's default font. With neither, the text is
    // dropped and nothing is queued.
    if (font == nullptr) {
        font = m_defaultTextStyle.font;
    }
    if (font == nullptr) {
        return; // no font anywhere: nothing can draw this text
    }
    Text queued;
    queued.position = position;
    queued.text = text;
    queued.xAlign = xAlign;
    queued.yAlign = yAlign;
    // Negative values fall back a second time, now to the theme's default style, after the
    // caller's style was already applied.
    queued.size = size >= 0.0f ? size : m_defaultTextStyle.size;
    queued.color = color.a >= 0.0f ? color : m_defaultTextStyle.color;
    queued.outlineColor = outlineColor.a >= 0.0f ? outlineColor : m_defaultTextStyle.outlineColor;
    queued.wrapWidth = wrapWidth;
    // The count lets drawDelayedText return at once when nothing is queued, without walking the
    // table.
    ++m_delayedTextCount;
    // Text is grouped by font, so each font is configured and restored once per flush. Order is
    // kept within a font; across fonts it follows the table's iteration.
    Array<Text>& list = m_delayedText.getCreate(font);
    list.append(queued);
}

void GuiTheme::addDelayedImage(const std::shared_ptr<Texture>& texture, const Rect2D& source, const Vector2& position,
                               TFont::HorizontalAnchor xAlign, TFont::VerticalAnchor yAlign) {
    // A null texture queues nothing and does not change the count.
    if (texture == nullptr) {
        return;
    }
    Array<Image>& list = m_delayedImage.getCreate(texture);
    Image image;
    image.position = position;
    image.srcRect = source;
    image.xAlign = xAlign;
    image.yAlign = yAlign;
    list.append(image);
    ++m_delayedImageCount;
}

void GuiTheme::drawDelayedText() {
    if (m_delayedTextCount <= 0) {
        return;
    }
    // Fonts whose list is empty stay in the table and are skipped here.
    for (auto& node : m_delayedText) {
        Array<Text>& list = node.value;
        if (list.size() == 0) {
            continue;
        }
        const TFont& font = *node.key;
        font.configureRenderDevice(m_renderDevice);
        for (int i = 0; i < list.size(); ++i) {
            const Text& t = list[i];
            // Each entry is drawn at its own anchor. A wrap width of infinity never breaks lines.
            font.draw2DWordWrap(m_renderDevice, t.wrapWidth, t.text, t.position, t.size, t.color, t.outlineColor,
                                t.xAlign, t.yAlign, TFont::PROPORTIONAL);
        }
        font.restoreRenderDevice(m_renderDevice);
        list.clear(false);
    }
    m_delayedTextCount = 0;
}

void GuiTheme::drawDelayedImages() {
    if (m_delayedImageCount <= 0) {
        return;
    }
    // White colour and the identity matrix apply because icon texture coordinates are normalised
    // below, not scaled by the atlas's pixel matrix.
    m_renderDevice->setColor(Color4(1.0f, 1.0f, 1.0f, 1.0f));
    m_renderDevice->setTextureMatrix(0, identityMatrix);
    for (auto& node : m_delayedImage) {
        Array<Image>& list = node.value;
        if (list.size() == 0) {
            continue;
        }
        const std::shared_ptr<Texture>& texture = node.key;
        m_renderDevice->setTexture(0, texture);
        const float tw = float(texture->width());
        const float th = float(texture->height());
        m_renderDevice->beginPrimitive(PrimitiveType::QUADS);
        for (int i = 0; i < list.size(); ++i) {
            const Image& image = list[i];
            const Rect2D& s = image.srcRect;
            const float w = widthOf(s);
            const float h = heightOf(s);
            float x = image.position.x;
            float y = image.position.y;
            // The position is the anchor point. ANCHOR_RIGHT with a 16-wide icon at x = 100 puts
            // the left edge at 84. Baseline is handled the same as bottom.
            if (image.xAlign == TFont::ANCHOR_RIGHT) {
                x -= w;
            } else if (image.xAlign == TFont::ANCHOR_CENTER) {
                x -= w / 2.0f;
            }
            if (image.yAlign == TFont::ANCHOR_BASELINE || image.yAlign == TFont::ANCHOR_BOTTOM) {
                y -= h;
            } else if (image.yAlign == TFont::ANCHOR_MIDDLE) {
                y -= h / 2.0f;
            }
            // Source pixels are divided by the texture size. A source x0 of 32 on a 128-wide
            // texture gives u = 0.25.
            m_renderDevice->setTexCoord(0, Vector2(s.x0() / tw, s.y0() / th));
            m_renderDevice->sendVertex(Vector2(x, y));
            m_renderDevice->setTexCoord(0, Vector2(s.x0() / tw, s.y1() / th));
            m_renderDevice->sendVertex(Vector2(x, y + h));
            m_renderDevice->setTexCoord(0, Vector2(s.x1() / tw, s.y1() / th));
            m_renderDevice->sendVertex(Vector2(x + w, y + h));
            m_renderDevice->setTexCoord(0, Vector2(s.x1() / tw, s.y0() / th));
            m_renderDevice->sendVertex(Vector2(x + w, y));
        }
        m_renderDevice->endPrimitive();
        // Unbinding means the next group, or the atlas bound by beginSkinQuads, starts from no
        // texture.
        m_renderDevice->setTexture(0, nullptr);
        list.clear(false);
    }
    m_delayedImageCount = 0;
}

// Returns a copy of what is queued for that font, or an empty array. Each flush empties the lists,
// so only pending entries show.
Array<GuiTheme::Text> GuiTheme::delayedTexts(const std::shared_ptr<TFont>& font) const {
    const Array<Text>* list = m_delayedText.getPointer(font);
    return list != nullptr ? *list : Array<Text>();
}

Array<GuiTheme::Image> GuiTheme::delayedImages(const std::shared_ptr<Texture>& texture) const {
    const Array<Image>* list = m_delayedImage.getPointer(texture);
    return list != nullptr ? *list : Array<Image>();
}

} // namespace Tarrow
