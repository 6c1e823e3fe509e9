// Control construction, captions, rectangles, focus and GUI event firing.
#include <GLTarrow/gui/GuiControl.h>

#include <GLTarrow/gui/GuiContainer.h>
#include <GLTarrow/gui/GuiWindow.h>

namespace Tarrow {

// The window is taken from the parent at construction. A null parent leaves the control with no
// window, so theme(), focus, mouse-over and event firing all fall back to their no-window cases.
GuiControl::GuiControl(GuiContainer* parent, const GuiText& caption)
    : m_window(parent != nullptr ? parent->window() : nullptr), m_parent(parent) {
    initializeCaption(caption);
}

// Places the control directly in a window with no parent container; m_parent is not set here.
GuiControl::GuiControl(GuiWindow* window, const GuiText& caption) : m_window(window) {
    initializeCaption(caption);
}

void GuiControl::initializeCaption(const GuiText& caption) {
    // The base version on purpose: the derived control is not built yet.
    GuiControl::setCaption(caption);
}

// A non-empty caption takes the default caption size, and an empty one takes zero width and
// height. Each setter below re-runs setRect on the current rectangle, so a setRect that derives
// its click area from the caption width sees the new value.
void GuiControl::setCaption(const GuiText& caption) {
    m_caption = caption;
    if (!m_caption.text().empty()) {
        setCaptionWidth(defaultCaptionWidth());
        setCaptionHeight(defaultCaptionHeight());
    } else {
        setCaptionWidth(0.0f);
        setCaptionHeight(0.0f);
    }
}

void GuiControl::setCaptionWidth(float width) {
    m_captionWidth = width;
    setRect(m_rect);
}

void GuiControl::setCaptionHeight(float height) {
    m_captionHeight = height;
    setRect(m_rect);
}

// The base click area is the rectangle itself; the drop-down list overrides this to widen it.
void GuiControl::setRect(const Rect2D& r) {
    m_rect = r;
    m_clickRect = r;
}

// This sets control only on a hit and leaves it unchanged otherwise, so a caller can carry an
// earlier result through the search. Hidden or disabled controls never match.
void GuiControl::findControlUnderMouse(const Vector2& point, GuiControl*& control) {
    // A caption drawn past the rectangle is still part of what the user clicks.
    if (m_visible && m_enabled && (m_rect.contains(point) || m_clickRect.contains(point))) {
        control = this;
    }
}

// Returns null when the control has no window.
std::shared_ptr<GuiTheme> GuiControl::theme() const {
    return m_window != nullptr ? m_window->theme() : nullptr;
}

void GuiControl::setPosition(const Vector2& position) {
    setRect(Rect2D::xywh(position, m_rect.extent()));
}

void GuiControl::moveBy(const Vector2& delta) {
    // An empty rectangle has no corner to move from, so the delta itself becomes the new corner.
    // For example, an empty rectangle moved by (5, 3) lands at (5, 3).
    setRect(Rect2D::xywh(m_rect.isEmpty() ? delta : m_rect.min() + delta, m_rect.extent()));
}

void GuiControl::moveRightOf(const GuiControl* other) {
    // Lines up the top edges and puts this control's left edge on other's right edge. other is
    // dereferenced, so it must not be null.
    setPosition(Vector2(other->rect().x1(), other->rect().y0()));
}

void GuiControl::setSize(const Vector2& size) {
    // An empty rectangle starts from the origin, so sizing a new control places it at (0, 0).
    const Vector2 corner = m_rect.isEmpty() ? Vector2(0.0f, 0.0f) : m_rect.min();
    setRect(Rect2D::xywh(corner, size));
}

void GuiControl::setWidth(float width) {
    setSize(Vector2(width, m_rect.height()));
}

void GuiControl::setHeight(float height) {
    setSize(Vector2(m_rect.width(), height));
}

bool GuiControl::focused() const {
    // Both conditions are needed: this control holds the window's key focus, and the window itself
    // is focused.
    return m_window != nullptr && m_window->keyFocusControl() == this && m_window->focused();
}

bool GuiControl::mouseOver() const {
    return m_window != nullptr && m_window->mouseOverControl() == this;
}

void GuiControl::setFocused(bool focused) {
    if (m_window == nullptr) {
        return;
    }
    // Clearing touches the window only when this control holds the focus, so it never takes focus
    // from another control.
    if (focused) {
        m_window->setKeyFocusControl(this);
    } else if (m_window->keyFocusControl() == this) {
        m_window->clearKeyFocusControl();
    }
}

void GuiControl::fireEvent(TEventType type) {
    if (m_window == nullptr) {
        return;
    }
    TEvent event;
    event.gui.type = type;
    // m_eventSource may name another control; the frame box's text field, for instance, names the
    // frame box.
    event.gui.control = m_eventSource;
    m_window->fireEvent(event);
}

Vector2 GuiControl::toGWindowCoords(const Vector2& point) const {
    // Adds this control's corner, each container's rect() corner up the parent chain, then the
    // window's corner. Example: point (2, 3), control at (10, 0), parent at (5, 5) and window at
    // (100, 50) give (117, 58).
    Vector2 result = point + m_rect.min();
    for (const GuiContainer* c = m_parent; c != nullptr; c = c->parent()) {
        result += c->rect().min();
    }
    if (m_window != nullptr) {
        result += m_window->rect().min();
    }
    return result;
}

} // namespace Tarrow
