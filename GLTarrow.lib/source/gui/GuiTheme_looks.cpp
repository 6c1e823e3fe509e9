// GuiTheme: the look of every control and the layout geometry controls and containers ask for.
// Sections: caption measurement, windows, panes, buttons and check boxes, sliders and scroll bars,
// text boxes, drop-down lists, canvases, selections and labels.
#include <GLTarrow/gui/GuiTheme.h>

#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gui/GuiText.h>
#include <Tarrow/core/debugAssert.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tarrow {

namespace {

// An infinite wrap width means draw2DWordWrap never breaks a caption across lines.
constexpr float noWrap = std::numeric_limits<float>::infinity();

// An empty piece measures 0, so an absent skin part adds nothing to any layout size.
float widthOfLook(const Rect2D& r) {
    return r.isEmpty() ? 0.0f : r.width();
}

float heightOfLook(const Rect2D& r) {
    return r.isEmpty() ? 0.0f : r.height();
}

// The offset picks another state's copy of the piece inside the atlas; an empty rectangle stays
// empty.
Rect2D movedBy(const Rect2D& r, const Vector2& offset) {
    return r.isEmpty() ? r : Rect2D::xyxy(r.min() + offset, r.max() + offset);
}

Vector2 mid(const Rect2D& r) {
    return r.center();
}

// Sends skin quads to the theme's open primitive.
class ThemeSink : public GuiTheme::QuadSink {
public:
    // Quads go through drawRect and so through the theme's current device. A ThemeSink is only
    // usable between beginRendering and endRendering.
    explicit ThemeSink(GuiTheme& theme) : m_theme(theme) {}
    void quad(const Rect2D& vertex, const Rect2D& source) override { m_theme.drawRect(vertex, source); }

private:
    GuiTheme& m_theme;
};

// One measurement of a caption element with the style's fallbacks.
Vector2 measure(const GuiText::Element& e, const GuiTheme::TextStyle& style) {
    // Element values override the style; with no font at all the size is zero. The size is
    // truncated toward zero before measuring, so 12.7 measures as 12. A visible outline adds 2 in
    // each axis: 40x12 text becomes 42x14.
    const std::shared_ptr<TFont>& font = e.font != nullptr ? e.font : style.font;
    if (font == nullptr) {
        return Vector2(0.0f, 0.0f);
    }
    const float size = std::trunc(e.size >= 0.0f ? e.size : style.size);
    Vector2 extent = font->bounds(e.text, size, TFont::PROPORTIONAL);
    const float outlineAlpha = e.outlineColor.a >= 0.0f ? e.outlineColor.a : style.outlineColor.a;
    if (outlineAlpha > 0.0f) {
        extent += Vector2(2.0f, 2.0f);
    }
    return extent;
}

} // namespace

// ---- Caption measurement ----------------------------------------------------------------------------

Vector2 GuiTheme::textBounds(const GuiText& caption) const {
    // Icons measure as their source rectangle. Only element 0 is measured, the same element
    // addDelayedText draws.
    if (caption.isIcon()) {
        return caption.iconSourceRect().extent();
    }
    if (caption.numElements() == 0) {
        return Vector2(0.0f, 0.0f);
    }
    const Vector2 a = measure(caption.element(0), m_defaultTextStyle);
    // Taking the larger of the enabled and disabled default styles keeps a control the same size
    // when it becomes disabled.
    const Vector2 b = measure(caption.element(0), m_defaultDisabledTextStyle);
    return Vector2(std::max(a.x, b.x), std::max(a.y, b.y));
}

Vector2 GuiTheme::minButtonSize(const GuiText& caption, ButtonStyle style) const {
    // The caption extent grows by the full source extent of the two side pieces in the button's
    // middle row.
    const StretchRectHV& base = m_button[int(style)].base;
    return textBounds(caption) + base.centerLeft.source.extent() + base.centerRight.source.extent();
}

// ---- Windows ----------------------------------------------------------------------------------------

Rect2D GuiTheme::windowToClientBounds(const Rect2D& b, WindowStyle style) const {
    // The two conversions apply the same pad in opposite directions, so each undoes the other.
    // With a pad of (4,24) top-left and (4,4) bottom-right, the window (0,0)-(200,100) has the
    // client (4,24)-(196,96).
    const Pad& pad = m_window[int(style)].netClientPad;
    return Rect2D::xyxy(b.x0() + pad.topLeft.x, b.y0() + pad.topLeft.y, b.x1() - pad.bottomRight.x,
                        b.y1() - pad.bottomRight.y);
}

Rect2D GuiTheme::clientToWindowBounds(const Rect2D& b, WindowStyle style) const {
    const Pad& pad = m_window[int(style)].netClientPad;
    return Rect2D::xyxy(b.x0() - pad.topLeft.x, b.y0() - pad.topLeft.y, b.x1() + pad.bottomRight.x,
                        b.y1() + pad.bottomRight.y);
}

Rect2D GuiTheme::windowToTitleBounds(const Rect2D& b, WindowStyle style) const {
    // The title strip spans the whole window width, and its height is the top border thickness.
    return Rect2D::xywh(b.x0(), b.y0(), widthOfLook(b), m_window[int(style)].borderThickness.topLeft.y);
}

Rect2D GuiTheme::windowToCloseButtonBounds(const Rect2D& b, WindowStyle style) const {
    const Window& window = m_window[int(style)];
    const float titleHeight = window.borderThickness.topLeft.y;
    const float baseWidth = widthOfLook(m_closeButton.base);
    const float baseHeight = heightOfLook(m_closeButton.base);
    // The button is drawn at half size when the title is shorter than its atlas piece. Example:
    // title 20, piece 16x16, side border 4, right placement. The margin is 5, centreX = x1 - 13,
    // centreY = y0 + 10, and the result is (x1-21, y0+2) with size 16x16.
    const float scale = titleHeight >= baseHeight ? 1.0f : 0.5f;
    const float margin = titleHeight * 0.25f;
    float centerX;
    // This flag puts the button at the left end of the title; otherwise it goes at the right end.
    if (m_osxWindowButtons) {
        centerX = b.x0() + std::max(margin, window.borderThickness.topLeft.x) * scale + baseWidth * scale * 0.5f;
    } else {
        centerX = b.x1() - std::max(margin, window.borderThickness.bottomRight.x) * scale - baseWidth * scale * 0.5f;
    }
    const float centerY = b.y0() + titleHeight * 0.5f;
    const float w = baseWidth * scale;
    const float h = baseHeight * scale;
    return Rect2D::xywh(centerX - w / 2.0f, centerY - h / 2.0f, w, h);
}

void GuiTheme::renderWindow(const Rect2D& bounds, bool focused, bool hasCloseButton, bool closeButtonPushed,
                            bool closeButtonFocused, const GuiText& caption, WindowStyle style) {
    // Text queued before this window belongs below its frame.
    flushDelayed();
    const Window& window = m_window[int(style)];
    ThemeSink sink(*this);
    // The frame is drawn first; the close button and caption go on top of it.
    window.render(sink, bounds, focused);
    if (hasCloseButton) {
        // State order: an unfocused window wins; then a close button that is not focused; then
        // pushed; otherwise the focused-up copy.
        Vector2 offset = m_closeButton.focusedUp;
        if (!focused) {
            offset = m_closeButton.windowDefocused;
        } else if (!closeButtonFocused) {
            offset = m_closeButton.defocused;
        } else if (closeButtonPushed) {
            offset = m_closeButton.focusedDown;
        }
        drawRect(windowToCloseButtonBounds(bounds, style), movedBy(m_closeButton.base, offset));
    }
    const float titleHeight = window.borderThickness.topLeft.y;
    // The caption is queued only when the title strip is taller than 4 pixels, centred on the
    // strip.
    if (titleHeight > 4.0f) {
        addDelayedText(caption, focused ? window.textStyle : window.defocusedTextStyle,
                       Vector2(mid(bounds).x, bounds.y0() + titleHeight * 0.5f), TFont::ANCHOR_CENTER,
                       TFont::ANCHOR_MIDDLE, noWrap);
    }
}

// ---- Panes ------------------------------------------------------------------------------------------

float GuiTheme::paneCaptionHeight(const GuiText& caption, PaneStyle style) const {
    // The caption's height is the icon height, or the pane's text size with a negative size
    // falling back to the default. That font size stands in for the line height. No caption gives
    // 0, so no room is reserved.
    if (caption.isIcon()) {
        return heightOfLook(caption.iconSourceRect());
    }
    if (caption.numElements() == 0) {
        return 0.0f;
    }
    const float size = m_pane[int(style)].textStyle.size;
    return size >= 0.0f ? size : m_defaultTextStyle.size;
}

// The caption height is added below the top pad, and clientToPaneBounds removes it again. With a
// caption of 12 and a top pad of 4, the client starts 16 below the pane top.
Rect2D GuiTheme::paneToClientBounds(const Rect2D& b, const GuiText& caption, PaneStyle style) const {
    const Pad& pad = m_pane[int(style)].clientPad;
    const float h = paneCaptionHeight(caption, style);
    return Rect2D::xyxy(b.x0() + pad.topLeft.x, b.y0() + pad.topLeft.y + h, b.x1() - pad.bottomRight.x,
                        b.y1() - pad.bottomRight.y);
}

Rect2D GuiTheme::clientToPaneBounds(const Rect2D& b, const GuiText& caption, PaneStyle style) const {
    const Pad& pad = m_pane[int(style)].clientPad;
    const float h = paneCaptionHeight(caption, style);
    return Rect2D::xyxy(b.x0() - pad.topLeft.x, b.y0() - pad.topLeft.y - h, b.x1() + pad.bottomRight.x,
                        b.y1() + pad.bottomRight.y);
}

void GuiTheme::renderPane(const Rect2D& bounds, const GuiText& caption, PaneStyle style) {
    const Pane& pane = m_pane[int(style)];
    Rect2D frame = bounds;
    // The frame starts below the caption. The caption is anchored bottom-left at the frame's top,
    // so it sits above the frame.
    if (caption.isIcon() || caption.numElements() > 0) {
        const float h = paneCaptionHeight(caption, style);
        frame = Rect2D::xyxy(bounds.x0(), bounds.y0() + h, bounds.x1(), bounds.y1());
        addDelayedText(caption, pane.textStyle, Vector2(bounds.x0(), frame.y0()), TFont::ANCHOR_LEFT,
                       TFont::ANCHOR_BOTTOM, noWrap);
    }
    // The NONE style draws no frame, but its caption is still queued above.
    if (style != PaneStyle::NONE) {
        ThemeSink sink(*this);
        pane.frame.render(sink, frame, Vector2(0.0f, 0.0f));
    }
}

// ---- Buttons, check boxes and radio buttons -----------------------------------------------------------

void GuiTheme::renderButton(const Rect2D& bounds, bool enabled, bool focused, bool pushed, const GuiText& caption,
                            ButtonStyle style) {
    const Button& button = m_button[int(style)];
    if (style != ButtonStyle::NONE) {
        // Disabled ignores focus. pushed then picks the down copy of the chosen pair.
        const Button::Pair& pair = !enabled ? button.disabled : (focused ? button.enabled.focused : button.enabled.defocused);
        ThemeSink sink(*this);
        button.base.render(sink, bounds, pushed ? pair.down : pair.up);
    }
    // The caption is queued even for the NONE style, at the centre of bounds plus textOffset. It
    // is drawn over the skin at the next flush.
    addDelayedText(caption, enabled ? button.textStyle : button.disabledTextStyle, mid(bounds) + button.textOffset,
                   TFont::ANCHOR_CENTER, TFont::ANCHOR_MIDDLE, noWrap);
}

void GuiTheme::renderButtonBorder(const Rect2D& bounds, bool focused, ButtonStyle style) {
    if (style == ButtonStyle::NONE) {
        return;
    }
    const Button& button = m_button[int(style)];
    ThemeSink sink(*this);
    // The border always uses the enabled up copies; only focus changes it.
    button.base.render(sink, bounds, focused ? button.enabled.focused.up : button.enabled.defocused.up);
}

void GuiTheme::renderCheckable(const Checkable& record, const Rect2D& bounds, bool enabled, bool focused,
                               bool checked, const GuiText& caption) {
    // The box image is chosen by enabled, then focus, then checked. It is drawn at its natural
    // size at the left of bounds, centred vertically.
    const Checkable::Pair& pair = !enabled ? record.disabled : (focused ? record.enabled.focused : record.enabled.defocused);
    const Rect2D& image = checked ? pair.checked : pair.unchecked;
    const float w = widthOfLook(image);
    const float h = heightOfLook(image);
    drawRect(Rect2D::xywh(bounds.x0(), bounds.y0() + (heightOfLook(bounds) - h) / 2.0f, w, h), image);

    const TextStyle& style = enabled ? record.textStyle : record.disabledTextStyle;
    // The text anchor uses the disabled checked image's width whatever the state, so the caption
    // does not move when the state changes. Every element is queued at this same anchor.
    const Vector2 anchor(bounds.x0() + widthOfLook(record.disabled.checked) + record.textOffset.x,
                         mid(bounds).y + record.textOffset.y);
    for (int i = 0; i < caption.numElements(); ++i) {
        const GuiText::Element& e = caption.element(i);
        addDelayedText(e.font != nullptr ? e.font : style.font, e.text, anchor, e.size >= 0.0f ? e.size : style.size,
                       e.color.a >= 0.0f ? e.color : style.color,
                       e.outlineColor.a >= 0.0f ? e.outlineColor : style.outlineColor, TFont::ANCHOR_LEFT,
                       TFont::ANCHOR_MIDDLE, noWrap);
    }
}

Rect2D GuiTheme::checkableToClickBounds(const Checkable& record, const Rect2D& bounds, const GuiText& caption) const {
    // The box image changes with the state; the press must hit whichever is drawn.
    float w = 0.0f;
    float h = 0.0f;
    // The widest and tallest of all six box images are taken, whichever one is shown.
    for (const Checkable::Pair* pair : {&record.enabled.focused, &record.enabled.defocused, &record.disabled}) {
        for (const Rect2D* image : {&pair->checked, &pair->unchecked}) {
            w = std::max(w, widthOfLook(*image));
            h = std::max(h, heightOfLook(*image));
        }
    }
    // The area starts as that largest box, at the left of bounds and centred vertically.
    Rect2D area = Rect2D::xywh(bounds.x0(), bounds.y0() + (heightOfLook(bounds) - h) / 2.0f, w, h);

    // Every element is drawn from the same anchor, left aligned and vertically centred.
    const Vector2 anchor(bounds.x0() + widthOfLook(record.disabled.checked) + record.textOffset.x,
                         mid(bounds).y + record.textOffset.y);
    for (int i = 0; i < caption.numElements(); ++i) {
        const GuiText::Element& e = caption.element(i);
        const Vector2 a = measure(e, record.textStyle);
        const Vector2 b = measure(e, record.disabledTextStyle);
        const Vector2 extent(std::max(a.x, b.x), std::max(a.y, b.y));
        // Each element's box, measured under both text styles, is joined into the area from the
        // anchor: left aligned and centred vertically. Zero-size elements are skipped so they
        // cannot stretch the area to the anchor. Example: bounds (0,0)-(100,20), box 12x12 and
        // text 40x10 at anchor x = 16 give (0,4)-(56,16).
        if (extent.x > 0.0f && extent.y > 0.0f) {
            area = Rect2D::xyxy(std::min(area.x0(), anchor.x), std::min(area.y0(), anchor.y - extent.y / 2.0f),
                                std::max(area.x1(), anchor.x + extent.x), std::max(area.y1(), anchor.y + extent.y / 2.0f));
        }
    }
    return area;
}

Rect2D GuiTheme::checkBoxToClickBounds(const Rect2D& bounds, const GuiText& caption) const {
    return checkableToClickBounds(m_checkBox, bounds, caption);
}

Rect2D GuiTheme::radioButtonToClickBounds(const Rect2D& bounds, const GuiText& caption) const {
    return checkableToClickBounds(m_radioButton, bounds, caption);
}

void GuiTheme::renderCheckBox(const Rect2D& bounds, bool enabled, bool focused, bool checked, const GuiText& caption) {
    renderCheckable(m_checkBox, bounds, enabled, focused, checked, caption);
}

void GuiTheme::renderRadioButton(const Rect2D& bounds, bool enabled, bool focused, bool checked,
                                 const GuiText& caption) {
    renderCheckable(m_radioButton, bounds, enabled, focused, checked, caption);
}

// ---- Sliders and scroll bars ------------------------------------------------------------------------

Rect2D GuiTheme::horizontalSliderToSliderBounds(const Rect2D& b, float captionWidth) const {
    // The caption takes the left captionWidth; the slider gets the rest.
    return Rect2D::xyxy(b.x0() + captionWidth, b.y0(), b.x1(), b.y1());
}

Rect2D GuiTheme::horizontalSliderToTrackBounds(const Rect2D& b, float captionWidth) const {
    const Rect2D slider = horizontalSliderToSliderBounds(b, captionWidth);
    // The track height comes from the bar's left cap, and the track is centred vertically in the
    // slider area.
    const float h = heightOfLook(m_hSlider.bar.base.left);
    return Rect2D::xywh(slider.x0(), mid(slider).y - h / 2.0f, widthOfLook(slider), h);
}

Rect2D GuiTheme::horizontalSliderToThumbBounds(const Rect2D& b, float position, float captionWidth) const {
    const Rect2D slider = horizontalSliderToSliderBounds(b, captionWidth);
    // Not greater than 0 (NaN included) is the left end.
    const float p = position > 0.0f ? std::min(position, 1.0f) : 0.0f;
    const float tw = widthOfLook(m_hSlider.thumb.base);
    const float th = heightOfLook(m_hSlider.thumb.base);
    return Rect2D::xywh(slider.x0() + (widthOfLook(slider) - tw) * p, mid(slider).y - th / 2.0f, tw, th);
}

void GuiTheme::renderHorizontalSlider(const Rect2D& bounds, float position, bool enabled, bool focused,
                                      const GuiText& caption, float captionWidth) {
    ThemeSink sink(*this);
    m_hSlider.bar.base.render(sink, horizontalSliderToTrackBounds(bounds, captionWidth),
                              enabled ? m_hSlider.bar.enabled : m_hSlider.bar.disabled);
    // Disabled ignores focus when the thumb's atlas copy is chosen.
    const Vector2 thumbOffset = !enabled ? m_hSlider.thumb.disabled
                                         : (focused ? m_hSlider.thumb.enabled.focused : m_hSlider.thumb.enabled.defocused);
    drawRect(horizontalSliderToThumbBounds(bounds, position, captionWidth), movedBy(m_hSlider.thumb.base, thumbOffset));
    // The caption is anchored at the very left of bounds, inside the captionWidth strip.
    addDelayedText(caption, enabled ? m_hSlider.textStyle : m_hSlider.disabledTextStyle,
                   Vector2(bounds.x0(), mid(bounds).y), TFont::ANCHOR_LEFT, TFont::ANCHOR_MIDDLE, noWrap);
}

namespace {

// Where the thumb starts along a bar of the given length, and its length. The thumb covers
// 1 / (scale + 1) of the bar and is at least 20 long; a bar of 20 or less is all thumb, and a scale
// of 0 or less has nowhere to move, so the quotient that places a minimum-size thumb is never 0 / 0.
void thumbAlong(float barStart, float barLength, float position, float scale, float& start, float& length) {
    const float raw = barLength / (std::max(scale, 0.0f) + 1.0f);
    if (!(barLength > 20.0f)) {
        start = barStart;
        length = std::max(barLength, 0.0f);
        return;
    }
    // The thumb is long enough, so position runs from 0 to scale. Bar 200 with scale 3 gives a
    // thumb of 50, and position 3 starts it at 150, so it ends at the bar's end.
    if (raw >= 20.0f) {
        length = raw;
        start = barStart + raw * position;
        return;
    }
    // The thumb is held at 20 and the travel of barLength - 20 is spread over 0..scale. Bar 100
    // with scale 9 gives raw 10, so the length becomes 20, and position 4.5 starts the thumb at
    // 40.
    length = 20.0f;
    start = scale > 0.0f ? barStart + (barLength - 20.0f) * position / scale : barStart;
}

} // namespace

Rect2D GuiTheme::horizontalScrollBarToBarBounds(const Rect2D& b) const {
    // The bar lies between the two end buttons, each taking its source width.
    return Rect2D::xyxy(b.x0() + widthOfLook(m_hScrollBar.leftButton), b.y0(), b.x1() - widthOfLook(m_hScrollBar.rightButton),
                        b.y1());
}

Rect2D GuiTheme::horizontalScrollBarToThumbBounds(const Rect2D& bar, float position, float scale) const {
    float start = 0.0f, length = 0.0f;
    thumbAlong(bar.x0(), widthOfLook(bar), position, scale, start, length);
    return Rect2D::xywh(start, bar.y0(), length, heightOfLook(bar));
}

Rect2D GuiTheme::verticalScrollBarToBarBounds(const Rect2D& b) const {
    return Rect2D::xyxy(b.x0(), b.y0() + heightOfLook(m_vScrollBar.topButton), b.x1(),
                        b.y1() - heightOfLook(m_vScrollBar.bottomButton));
}

Rect2D GuiTheme::verticalScrollBarToThumbBounds(const Rect2D& bar, float position, float scale) const {
    float start = 0.0f, length = 0.0f;
    thumbAlong(bar.y0(), heightOfLook(bar), position, scale, start, length);
    return Rect2D::xywh(bar.x0(), start, widthOfLook(bar), length);
}

void GuiTheme::renderHorizontalScrollBar(const Rect2D& bounds, float position, float scale, bool focused) {
    const HScrollBar& h = m_hScrollBar;
    // One offset serves the buttons and the bar; the thumb picks its own.
    const Vector2 o = focused ? h.enabled.focused : h.enabled.defocused;
    // The end buttons keep their source size, at the left and right ends of bounds.
    drawRect(Rect2D::xywh(bounds.x0(), bounds.y0(), widthOfLook(h.leftButton), heightOfLook(h.leftButton)), movedBy(h.leftButton, o));
    drawRect(Rect2D::xywh(bounds.x1() - widthOfLook(h.rightButton), bounds.y0(), widthOfLook(h.rightButton),
                          heightOfLook(h.rightButton)),
             movedBy(h.rightButton, o));
    const Rect2D bar = horizontalScrollBarToBarBounds(bounds);
    ThemeSink sink(*this);
    h.bar.base.render(sink, bar, o);
    h.thumb.base.render(sink, horizontalScrollBarToThumbBounds(bar, position, scale),
                        focused ? h.thumb.thumbEnabled.focused : h.thumb.thumbEnabled.defocused);
}

void GuiTheme::renderVerticalScrollBar(const Rect2D& bounds, float position, float scale, bool focused) {
    const VScrollBar& v = m_vScrollBar;
    const Vector2 o = focused ? v.enabled.focused : v.enabled.defocused;
    drawRect(Rect2D::xywh(bounds.x0(), bounds.y0(), widthOfLook(v.topButton), heightOfLook(v.topButton)), movedBy(v.topButton, o));
    drawRect(Rect2D::xywh(bounds.x0(), bounds.y1() - heightOfLook(v.bottomButton), widthOfLook(v.bottomButton),
                          heightOfLook(v.bottomButton)),
             movedBy(v.bottomButton, o));
    const Rect2D bar = verticalScrollBarToBarBounds(bounds);
    ThemeSink sink(*this);
    v.bar.base.render(sink, bar, o);
    v.thumb.base.render(sink, verticalScrollBarToThumbBounds(bar, position, scale),
                        focused ? v.thumb.thumbEnabled.focused : v.thumb.thumbEnabled.defocused);
}

// ---- Text boxes -------------------------------------------------------------------------------------

Rect2D GuiTheme::textBoxToClickBounds(const Rect2D& b, float captionWidth) const {
    // The clickable part is everything to the right of the caption.
    return Rect2D::xyxy(b.x0() + captionWidth, b.y0(), b.x1(), b.y1());
}

void GuiTheme::renderTextBoxBorder(const Rect2D& bounds, bool enabled, bool focused) {
    const TextBox& t = m_textBox;
    ThemeSink sink(*this);
    t.base.render(sink, bounds, !enabled ? t.disabled : (focused ? t.enabled.focused : t.enabled.defocused));
}

void GuiTheme::renderTextBox(const Rect2D& bounds, bool enabled, bool focused, const GuiText& caption,
                             float captionWidth, const GuiText& text, const GuiText& cursor, int cursorPosition,
                             TextBoxStyle style) {
    const TextBox& t = m_textBox;
    const Rect2D box = Rect2D::xyxy(bounds.x0() + captionWidth, bounds.y0(), bounds.x1(), bounds.y1());
    // The NO_BACKGROUND style draws its border only while the box has focus.
    if (focused || style != TextBoxStyle::NO_BACKGROUND) {
        renderTextBoxBorder(box, enabled, focused);
    }
    alwaysAssert(text.numElements() < 2, "Text box cannot contain GuiText with more than 1 element");

    const Rect2D client = Rect2D::xyxy(box.x0() + t.textPad.topLeft.x, box.y0() + t.textPad.topLeft.y,
                                       box.x1() - t.textPad.bottomRight.x, box.y1() - t.textPad.bottomRight.y);
    // pushClientRect flushes earlier queued text, then moves the origin to the client corner and
    // clips to it. Positions below are relative to the client.
    pushClientRect(client);

    // The content style is the base; non-negative element values override it.
    std::shared_ptr<TFont> font = t.contentStyle.font;
    float size = t.contentStyle.size;
    Color4 color = t.contentStyle.color;
    Color4 outline = t.contentStyle.outlineColor;
    String content;
    float cursorX = 0.0f;
    if (text.numElements() == 1) {
        const GuiText::Element& e = text.element(0);
        content = e.text;
        font = e.font != nullptr ? e.font : font;
        size = e.size >= 0.0f ? e.size : size;
        color = e.color.a >= 0.0f ? e.color : color;
        outline = e.outlineColor.a >= 0.0f ? e.outlineColor : outline;
        // Measurement falls back to the same default font and size that addDelayedText uses, so
        // the cursor matches the drawn text.
        const std::shared_ptr<TFont>& measuring = font != nullptr ? font : m_defaultTextStyle.font;
        const float measureSize = size >= 0.0f ? size : m_defaultTextStyle.size;
        if (measuring != nullptr) {
            // The cursor index is clamped to 0..length: 50 on a 10-character text gives 10, and a
            // negative index gives 0. The width of that prefix is the cursor's x.
            const size_t count = size_t(std::clamp(cursorPosition, 0, int(content.size())));
            cursorX = measuring->bounds(content.substr(0, count), measureSize, TFont::PROPORTIONAL).x;
        }
    }
    // Scrolled so that the cursor stays inside the client area.
    const float scroll = std::max(cursorX - widthOfLook(client), 0.0f);
    if (!enabled) {
        // Disabled text is faded. A negative alpha stays negative after scaling, so the default
        // colour is still chosen.
        color.a *= 0.8f;
    }
    addDelayedText(font, content, Vector2(-scroll, heightOfLook(client) / 2.0f), size, color, outline, TFont::ANCHOR_LEFT,
                   TFont::ANCHOR_MIDDLE, noWrap);
    if (focused) {
        // The cursor glyph uses the content style and is centred on the cursor's x.
        addDelayedText(cursor, t.contentStyle, Vector2(cursorX - scroll, heightOfLook(client) / 2.0f), TFont::ANCHOR_CENTER,
                       TFont::ANCHOR_MIDDLE, noWrap);
    }
    // The flush inside popClientRect draws the content and cursor while the client clip is still
    // set. The caption is then queued in outer coordinates.
    popClientRect();
    addDelayedText(caption, t.textStyle, Vector2(bounds.x0(), mid(bounds).y), TFont::ANCHOR_LEFT, TFont::ANCHOR_MIDDLE,
                   noWrap);
}

// ---- Drop-down lists, canvases, selections and labels ------------------------------------------------

Rect2D GuiTheme::dropDownListToClickBounds(const Rect2D& b, float captionWidth) const {
    // The height comes from the base's left cap, centred vertically right of the caption.
    const float h = heightOfLook(m_dropDownList.base.left);
    return Rect2D::xyxy(b.x0() + captionWidth, mid(b).y - h / 2.0f, b.x1(), mid(b).y + h / 2.0f);
}

void GuiTheme::renderDropDownList(const Rect2D& bounds, bool enabled, bool focused, bool pushed,
                                  const GuiText& content, const GuiText& caption, float captionWidth) {
    const DropDownList& d = m_dropDownList;
    const Rect2D click = dropDownListToClickBounds(bounds, captionWidth);
    // Disabled wins. Focused then picks down or up by pushed; unfocused ignores pushed.
    Vector2 offset = d.enabled.defocused;
    if (!enabled) {
        offset = d.disabled;
    } else if (focused) {
        offset = pushed ? d.enabled.focused.down : d.enabled.focused.up;
    }
    ThemeSink sink(*this);
    d.base.render(sink, click, offset);
    const Rect2D client = Rect2D::xyxy(click.x0() + d.textPad.topLeft.x, click.y0() + d.textPad.topLeft.y,
                                       click.x1() - d.textPad.bottomRight.x, click.y1() - d.textPad.bottomRight.y);
    pushClientRect(client);
    // The content is drawn inside the padded client and clipped there by the flush in
    // popClientRect.
    addDelayedText(content, d.textStyle, Vector2(0.0f, heightOfLook(client) / 2.0f), TFont::ANCHOR_LEFT, TFont::ANCHOR_MIDDLE,
                   noWrap);
    popClientRect();
    addDelayedText(caption, d.textStyle, Vector2(bounds.x0(), mid(bounds).y), TFont::ANCHOR_LEFT, TFont::ANCHOR_MIDDLE,
                   noWrap);
}

Rect2D GuiTheme::canvasToClientBounds(const Rect2D& b, float captionHeight) const {
    // The client starts below the caption height plus the top pad.
    const Pad& pad = m_canvas.pad;
    return Rect2D::xyxy(b.x0() + pad.topLeft.x, b.y0() + captionHeight + pad.topLeft.y, b.x1() - pad.bottomRight.x,
                        b.y1() - pad.bottomRight.y);
}

void GuiTheme::renderCanvas(const Rect2D& bounds, bool enabled, bool focused, const GuiText& caption,
                            float captionHeight) {
    const Canvas& k = m_canvas;
    // The skin covers the area below the caption. The caption is anchored bottom-left at the
    // area's top.
    const Rect2D area = Rect2D::xyxy(bounds.x0(), bounds.y0() + captionHeight, bounds.x1(), bounds.y1());
    ThemeSink sink(*this);
    k.base.render(sink, area, !enabled ? k.disabled : (focused ? k.enabled.focused : k.enabled.defocused));
    addDelayedText(caption, k.textStyle, Vector2(bounds.x0(), area.y0()), TFont::ANCHOR_LEFT, TFont::ANCHOR_BOTTOM,
                   noWrap);
}

void GuiTheme::renderSelection(const Rect2D& bounds) {
    ThemeSink sink(*this);
    // The selection always uses its base atlas copy, with a zero offset.
    m_selection.render(sink, bounds, Vector2(0.0f, 0.0f));
}

void GuiTheme::renderLabel(const Rect2D& bounds, const GuiText& text, TFont::HorizontalAnchor xAlign,
                           TFont::VerticalAnchor yAlign, bool enabled, bool wordWrap) {
    // Empty, non-icon text queues nothing.
    if (!text.isIcon() && text.numElements() == 0) {
        return;
    }
    float x = 0.0f;
    // The anchor point follows each alignment; baseline uses the bottom edge like bottom. An
    // alignment not listed leaves the coordinate at 0.
    switch (xAlign) {
    case TFont::ANCHOR_LEFT: x = bounds.x0(); break;
    case TFont::ANCHOR_RIGHT: x = bounds.x1(); break;
    case TFont::ANCHOR_CENTER: x = mid(bounds).x; break;
    }
    float y = 0.0f;
    switch (yAlign) {
    case TFont::ANCHOR_TOP: y = bounds.y0(); break;
    case TFont::ANCHOR_BASELINE:
    case TFont::ANCHOR_BOTTOM: y = bounds.y1(); break;
    case TFont::ANCHOR_MIDDLE: y = mid(bounds).y; break;
    }
    // With wordWrap, lines break at the label's width; otherwise they never break.
    addDelayedText(text, enabled ? m_defaultTextStyle : m_defaultDisabledTextStyle, Vector2(x, y), xAlign, yAlign,
                   wordWrap ? widthOfLook(bounds) : noWrap);
}

} // namespace Tarrow
