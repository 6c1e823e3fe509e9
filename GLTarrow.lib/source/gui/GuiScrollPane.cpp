// Scroll bars (buttons, bar clicks, thumb drags, held buttons) and the scroll pane that frames a
// larger view pane behind them.
#include <GLTarrow/gui/GuiScrollBar.h>
#include <GLTarrow/gui/GuiScrollPane.h>

#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/gui/GuiTheme.h>
#include <GLTarrow/gui/GuiWindow.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tarrow {

namespace {

// The end buttons are squares of this size at each end of the bar, and they are hit tested before
// the thumb and the bar.
constexpr float endButtonSize = 15.0f;
// A click moves the offset by 1% of the extent; a held button moves it by 3% on each drawn frame.
constexpr float clickStep = 0.01f;
constexpr float holdStep = 0.03f;

// Returns the length of the rect along the chosen axis, or 0 when the rect is empty.
float sizeOf(const Rect2D& r, bool vertical) {
    if (r.isEmpty()) {
        return 0.0f;
    }
    return vertical ? r.height() : r.width();
}

} // namespace

// ---- Scroll bar -------------------------------------------------------------------------------------

GuiScrollBar::GuiScrollBar(GuiContainer* parent, const Pointer<float>& offset, float contentLength, float extent,
                           bool vertical, GuiControl* eventSource)
    : GuiControl(parent), m_offset(offset), m_extent(extent), m_contentLength(contentLength), m_vertical(vertical) {
    // Events are fired as the event source, so the scroll pane, which passes itself, is what
    // listeners see.
    m_eventSource = eventSource != nullptr ? eventSource : this;
}

// Gives how many extents the content overhangs the visible part: content 300 with extent 100 gives
// 2. Content shorter than the extent, or an extent that is zero, negative or NaN, gives 0.
float GuiScrollBar::scale() const {
    if (!(m_extent > 0.0f)) {
        return 0.0f;
    }
    return std::max(m_contentLength / m_extent, 1.0f) - 1.0f;
}

// The position is measured in extents, the same unit as scale, so it runs from 0 to scale: offset
// 150 with extent 100 gives 1.5.
float GuiScrollBar::position() const {
    return m_extent > 0.0f ? m_offset.getValue() / m_extent : 0.0f;
}

float GuiScrollBar::barLength(const Rect2D& bar) const {
    return sizeOf(bar, m_vertical);
}

// In both orientations, the up button sits at the bar's start corner. Without a theme, the bar and
// the thumb both cover the whole rect.
GuiScrollBar::Layout GuiScrollBar::layout() const {
    Layout l;
    const Rect2D& r = m_rect;
    const std::shared_ptr<GuiTheme> t = theme();
    if (m_vertical) {
        l.upButton = Rect2D::xyxy(r.x0(), r.y0(), r.x0() + endButtonSize, r.y0() + endButtonSize);
        l.downButton = Rect2D::xyxy(r.x0(), r.y1() - endButtonSize, r.x0() + endButtonSize, r.y1());
        l.bar = t != nullptr ? t->verticalScrollBarToBarBounds(r) : r;
        l.thumb = t != nullptr ? t->verticalScrollBarToThumbBounds(l.bar, position(), scale()) : l.bar;
    } else {
        l.upButton = Rect2D::xyxy(r.x0(), r.y0(), r.x0() + endButtonSize, r.y0() + endButtonSize);
        l.downButton = Rect2D::xyxy(r.x1() - endButtonSize, r.y0(), r.x1(), r.y0() + endButtonSize);
        l.bar = t != nullptr ? t->horizontalScrollBarToBarBounds(r) : r;
        l.thumb = t != nullptr ? t->horizontalScrollBarToThumbBounds(l.bar, position(), scale()) : l.bar;
    }
    return l;
}

// k is in extents; NaN becomes 0, and anything else is clamped to [0, scale] and stored as an
// offset. With scale 2 and extent 100, a k of 2.5 stores 200.
void GuiScrollBar::setPositionClamped(float k) {
    const float clamped = std::isnan(k) ? 0.0f : std::clamp(k, 0.0f, scale());
    m_offset.setValue(clamped * m_extent);
}

bool GuiScrollBar::onEvent(const TEvent& event) {
    if (!m_visible) {
        return false;
    }
    const Layout l = layout();
    // One extent of travel is the thumb's own length along the bar.
    const float pixelsPerExtent = barLength(l.bar) / (scale() + 1.0f);
    switch (event.type) {
    case TEventType::MOUSE_BUTTON_DOWN: {
        const Vector2 p = event.mousePosition();
        const float offset = m_offset.getValue();
        // The end buttons are checked before the thumb and the bar, so a press where they overlap
        // the bar's ends hits the button.
        if (l.downButton.contains(p)) {
            m_offset.setValue(std::min(offset + m_extent * clickStep, m_extent * scale()));
            m_state = DOWN_PRESSED;
            fireEvent(TEventType::GUI_CHANGE);
            fireEvent(TEventType::GUI_ACTION);
            return true;
        }
        if (l.upButton.contains(p)) {
            m_offset.setValue(std::max(offset - m_extent * clickStep, 0.0f));
            m_state = UP_PRESSED;
            fireEvent(TEventType::GUI_CHANGE);
            fireEvent(TEventType::GUI_ACTION);
            return true;
        }
        // A drag remembers where it began, and each motion then sets the position from the mouse's
        // travel along the bar.
        if (l.thumb.contains(p)) {
            m_state = DRAGGING;
            m_dragStartMouse = p;
            m_dragStartPosition = position();
            fireEvent(TEventType::GUI_DOWN);
            fireEvent(TEventType::GUI_CHANGE);
            return true;
        }
        if (l.bar.contains(p)) {
            const float start = m_vertical ? l.bar.y0() : l.bar.x0();
            // The thumb is centred on the click: with the bar starting at 0, a click at 125 with
            // 50 per extent gives 2.5 - 0.5 = 2.
            setPositionClamped((along(p) - start) / pixelsPerExtent - 0.5f);
            m_state = NONE;
            fireEvent(TEventType::GUI_CHANGE);
            fireEvent(TEventType::GUI_ACTION);
            return true;
        }
        return false;
    }
    case TEventType::MOUSE_MOTION: {
        const Vector2 p = event.mousePosition();
        switch (m_state) {
        case DRAGGING:
            setPositionClamped((along(p) - along(m_dragStartMouse)) / pixelsPerExtent + m_dragStartPosition);
            fireEvent(TEventType::GUI_CHANGE);
            return true;
        case UP_PRESSED:
        // Leaving a held button switches to the outside state, which autoScroll ignores, so
        // scrolling pauses until the mouse comes back.
        case UP_OUTSIDE: m_state = l.upButton.contains(p) ? UP_PRESSED : UP_OUTSIDE; return true;
        case DOWN_PRESSED:
        case DOWN_OUTSIDE: m_state = l.downButton.contains(p) ? DOWN_PRESSED : DOWN_OUTSIDE; return true;
        case NONE: return false;
        }
        return false;
    }
    case TEventType::MOUSE_BUTTON_UP:
        // Any release clears the state and fires an action, whatever the bar was doing.
        m_state = NONE;
        fireEvent(TEventType::GUI_ACTION);
        // Left for others: the release also ends whatever else the press began.
        return false;
    default: return false;
    }
}

// This runs once per drawn frame and keeps the offset within [0, extent × scale].
void GuiScrollBar::autoScroll() {
    const float offset = m_offset.getValue();
    if (m_state == UP_PRESSED) {
        m_offset.setValue(std::max(offset - m_extent * holdStep, 0.0f));
    } else if (m_state == DOWN_PRESSED) {
        m_offset.setValue(std::min(offset + m_extent * holdStep, m_extent * scale()));
    }
}

void GuiScrollBar::render(RenderDevice*, const std::shared_ptr<GuiTheme>& theme) const {
    if (!m_visible) {
        return;
    }
    // Holding a button scrolls once per drawn frame: drawing is the bar's clock.
    const_cast<GuiScrollBar*>(this)->autoScroll();
    if (m_vertical) {
        theme->renderVerticalScrollBar(m_rect, position(), scale(), focused());
    } else {
        theme->renderHorizontalScrollBar(m_rect, position(), scale(), focused());
    }
}

// ---- Scroll pane ------------------------------------------------------------------------------------

GuiScrollPane::GuiScrollPane(GuiContainer* parent, bool verticalScroll, bool horizontalScroll, int style)
    : GuiContainer(parent, GuiText()), m_style(style), m_horizontalScroll(horizontalScroll),
      m_verticalScroll(verticalScroll) {
    // The bars' extents come from the rect as it is before setRect; setRect and render then
    // replace them.
    m_viewPane = new GuiPane(this, GuiText(), m_rect, GuiTheme::PaneStyle::NONE);
    if (verticalScroll) {
        m_verticalScrollBar = new GuiScrollBar(this, Pointer<float>(&m_verticalOffset), 0.0f,
                                               m_rect.isEmpty() ? 0.0f : m_rect.height(), true, this);
    }
    if (horizontalScroll) {
        m_horizontalScrollBar = new GuiScrollBar(this, Pointer<float>(&m_horizontalOffset), 0.0f,
                                                 m_rect.isEmpty() ? 0.0f : m_rect.width(), false, this);
    }
    const Vector2 corner = m_rect.isEmpty() ? Vector2(0.0f, 0.0f) : m_rect.min();
    // The pane starts 100 by 100 at its current corner, with both offsets at 0.
    setRect(Rect2D::xywh(corner, Vector2(100.0f, 100.0f)));
    m_verticalOffset = 0.0f;
    m_horizontalOffset = 0.0f;
    placeViewPane();
}

// The pane owns both bars and the view pane and deletes them.
GuiScrollPane::~GuiScrollPane() {
    delete m_horizontalScrollBar;
    delete m_verticalScrollBar;
    delete m_viewPane;
}

float GuiScrollPane::barWidth() const {
    const std::shared_ptr<GuiTheme> t = theme();
    return t != nullptr ? t->scrollBarWidth() : 0.0f;
}

float GuiScrollPane::inset() const {
    const std::shared_ptr<GuiTheme> t = theme();
    return t != nullptr ? t->textBoxInset() : 0.0f;
}

// The horizontal bar is decided first, assuming the vertical bar takes room whenever vertical
// scrolling is on; the vertical bar then allows for the horizontal one. With W = 16, a width of
// 200 and vertical scrolling on, a view 184 wide gets a horizontal bar, but one 183 wide does not.
void GuiScrollPane::neededBars(float width, float height, float& horizontalBar, float& verticalBar) const {
    const float W = barWidth();
    const Rect2D& view = m_viewPane->rect();
    const float viewWidth = view.isEmpty() ? 0.0f : view.width();
    const float viewHeight = view.isEmpty() ? 0.0f : view.height();
    // The view pane sits at minus the scroll offset, so its size comes back from a difference of
    // shifted edges and may lose a last bit; without the slack a bar could vanish as the content
    // scrolls, which sends the offset back to 0.
    constexpr float slack = 1.0f / 64.0f;
    horizontalBar = (m_horizontalScroll && viewWidth >= width - (m_verticalScroll ? W : 0.0f) - slack) ? W : 0.0f;
    verticalBar = (m_verticalScroll && viewHeight >= height - horizontalBar - slack) ? W : 0.0f;
}

bool GuiScrollPane::verticalBarNeeded() const {
    float hb = 0.0f, vb = 0.0f;
    neededBars(sizeOf(m_rect, false), sizeOf(m_rect, true), hb, vb);
    return vb > 0.0f;
}

bool GuiScrollPane::horizontalBarNeeded() const {
    float hb = 0.0f, vb = 0.0f;
    neededBars(sizeOf(m_rect, false), sizeOf(m_rect, true), hb, vb);
    return hb > 0.0f;
}

// The viewport is inset by P on every side and stops short of the bars. Its far corner never goes
// below P, so it never inverts; w 200, h 100, P 2 and a vertical bar of 16 give (2,2)-(182,98).
Rect2D GuiScrollPane::viewportBounds() const {
    const float w = sizeOf(m_rect, false);
    const float h = sizeOf(m_rect, true);
    float hb = 0.0f, vb = 0.0f;
    neededBars(w, h, hb, vb);
    const float P = inset();
    return Rect2D::xyxy(P, P, std::max(P, w - P - vb), std::max(P, h - P - hb));
}

// Growing offsets move the view pane up and to the left of the inset corner.
Vector2 GuiScrollPane::viewOrigin() const {
    const float P = inset();
    return Vector2(P - m_horizontalOffset, P - m_verticalOffset);
}

void GuiScrollPane::placeViewPane() const {
    // The view pane lives in the pane's own coordinates, inside the inset: hit tests, event
    // coordinates and drawing then agree on where each child of the view pane is.
    m_viewPane->setPosition(viewOrigin());
}

// The bars sit one unit inside the inset. The vertical bar stops above the horizontal one, leaving
// the corner free. The extents set here are the full length less the other bar; render replaces
// them with the viewport's length.
void GuiScrollPane::setRect(const Rect2D& r) {
    m_rect = r;
    m_clientRect = r;
    const float w = sizeOf(r, false);
    const float h = sizeOf(r, true);
    float hb = 0.0f, vb = 0.0f;
    neededBars(w, h, hb, vb);
    const float W = barWidth();
    const float b = inset() - 1.0f;
    if (m_verticalScrollBar != nullptr) {
        m_verticalScrollBar->setRect(Rect2D::xyxy(w - W - b, b, w - b, std::max(b, h - b - hb)));
        m_verticalScrollBar->setExtent(h - hb);
    }
    if (m_horizontalScrollBar != nullptr) {
        m_horizontalScrollBar->setRect(Rect2D::xyxy(b, h - W - b, std::max(b, w - b - vb), h - b));
        m_horizontalScrollBar->setExtent(w - vb);
    }
}

// The view pane is repositioned first, so the hit test uses the current offsets.
void GuiScrollPane::findControlUnderMouse(const Vector2& point, GuiControl*& control) {
    if (!m_visible || !m_rect.contains(point)) {
        return;
    }
    const Vector2 inside = point - m_rect.min();
    placeViewPane();
    m_viewPane->findControlUnderMouse(inside, control);
    // A bar that is not needed is not drawn either, and must not hide the content beneath it.
    if (m_verticalScrollBar != nullptr && verticalBarNeeded()) {
        m_verticalScrollBar->findControlUnderMouse(inside, control);
    }
    if (m_horizontalScrollBar != nullptr && horizontalBarNeeded()) {
        m_horizontalScrollBar->findControlUnderMouse(inside, control);
    }
}

// Each frame, the bars' extents and content lengths are refreshed and the offsets clamped. The
// border is drawn only for style 0, then the bars, and last the view pane, clipped to the
// viewport.
void GuiScrollPane::render(RenderDevice* renderDevice, const std::shared_ptr<GuiTheme>& theme) const {
    if (!m_visible) {
        return;
    }
    GuiScrollPane& self = const_cast<GuiScrollPane&>(*this);
    const float w = sizeOf(m_rect, false);
    const float h = sizeOf(m_rect, true);
    float hb = 0.0f, vb = 0.0f;
    neededBars(w, h, hb, vb);
    const Rect2D viewport = viewportBounds();
    const Rect2D& view = m_viewPane->rect();

    // Each bar's page is the viewport's length along it, so the last page ends at the content's end.
    const bool vertical = vb > 0.0f;
    const bool horizontal = hb > 0.0f;
    if (vertical) {
        m_verticalScrollBar->setExtent(viewport.height());
        m_verticalScrollBar->setContentLength(sizeOf(view, true));
    }
    if (horizontal) {
        m_horizontalScrollBar->setExtent(viewport.width());
        m_horizontalScrollBar->setContentLength(sizeOf(view, false));
    }
    // Content that shrank (or a bar no longer needed) pulls the offsets back in range.
    self.m_verticalOffset = vertical ? std::clamp(m_verticalOffset, 0.0f, viewport.height() * m_verticalScrollBar->scale())
                                     : 0.0f;
    self.m_horizontalOffset =
        horizontal ? std::clamp(m_horizontalOffset, 0.0f, viewport.width() * m_horizontalScrollBar->scale()) : 0.0f;

    theme->pushClientRect(m_rect);
    if (m_style == 0) {
        theme->renderTextBoxBorder(Rect2D::xyxy(0.0f, 0.0f, std::max(0.0f, w - vb), std::max(0.0f, h - hb)), true,
                                   false);
    }
    if (vertical) {
        m_verticalScrollBar->render(renderDevice, theme);
    }
    if (horizontal) {
        m_horizontalScrollBar->render(renderDevice, theme);
    }
    theme->popClientRect();

    // Held buttons may have moved the offsets while the bars drew.
    placeViewPane();
    // This first clip is the viewport expressed in the parent's coordinates.
    theme->pushClientRect(Rect2D::xywh(m_rect.min() + viewport.min(), viewport.extent()));
    // Back to the pane's own origin, still clipped to the viewport.
    theme->pushClientRect(Rect2D::xyxy(-viewport.x0(), -viewport.y0(), std::numeric_limits<float>::max() / 4.0f,
                                       std::numeric_limits<float>::max() / 4.0f));
    m_viewPane->render(renderDevice, theme);
    theme->popClientRect();
    theme->popClientRect();
}

// The view pane is packed at the origin so its rect measures its content, and then it goes back to
// its scrolled position. The width follows the view only with vertical scrolling and a view wider
// than 100; for example, view 300, bar 16 and inset 2 give 320. The height shrinks to the view
// only with horizontal scrolling and a view shorter than the pane but taller than 100.
void GuiScrollPane::pack() {
    m_viewPane->setPosition(Vector2(0.0f, 0.0f));
    m_viewPane->pack();
    placeViewPane();
    const Rect2D& view = m_viewPane->rect();
    if (view.isEmpty()) {
        return;
    }
    // The viewport is inset on both sides: the pane adds the inset to the bar's thickness.
    const float margin = barWidth() + 2.0f * inset();
    if (m_verticalScroll && view.width() > 100.0f) {
        setWidth(view.width() + margin);
    }
    if (m_horizontalScroll && view.height() < sizeOf(m_rect, true) && view.height() > 100.0f) {
        setHeight(view.height() + margin);
    }
}

} // namespace Tarrow
