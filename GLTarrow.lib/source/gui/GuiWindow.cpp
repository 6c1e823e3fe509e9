// GuiWindow: construction, geometry, drawing, focus, dragging, closing and event routing. The modal
// loop is in GuiWindow_modal.cpp.
#include <GLTarrow/gui/GuiWindow.h>

#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/widget/UserInput.h>
#include <GLTarrow/widget/WidgetManager.h>
#include <GLTarrow/window/OSWindow.h>
#include <Tarrow/core/System.h>

#include <algorithm>
#include <cmath>

namespace Tarrow {

namespace {

// Only these four event kinds carry a mouse position, so they are the only ones
// toControlCoordinates translates; every other event is returned unchanged.
bool isPositioned(TEventType type) {
    return type == TEventType::MOUSE_MOTION || type == TEventType::MOUSE_BUTTON_DOWN ||
           type == TEventType::MOUSE_BUTTON_UP || type == TEventType::MOUSE_BUTTON_CLICK;
}

} // namespace

std::shared_ptr<GuiWindow> GuiWindow::create(const GuiText& caption, const std::shared_ptr<GuiTheme>& theme,
                                             const Rect2D& rect, GuiTheme::WindowStyle style, CloseAction closeAction) {
    // The constructor is reached through here, so each window is held by a shared_ptr from the
    // start, as the sharedThis calls in setVisible, close and the input methods use.
    return std::shared_ptr<GuiWindow>(new GuiWindow(caption, theme, rect, style, closeAction));
}

GuiWindow::GuiWindow(const GuiText& caption, const std::shared_ptr<GuiTheme>& theme, const Rect2D& rect,
                     GuiTheme::WindowStyle style, CloseAction closeAction)
    : m_caption(caption), m_rect(rect), m_clientRect(rect), m_style(style), m_closeAction(closeAction),
      m_theme(theme != nullptr ? theme : GuiTheme::lastThemeLoaded()) {
    // Runs before the root pane is built because the pane's size is read from the client rect that
    // setRect derives.
    setRect(rect);
    // The root pane's coordinates are relative to the client area, so it sits at (0,0) with the
    // client's width and height.
    m_rootPane = new GuiPane(this, GuiText(), Rect2D::xywh(0.0f, 0.0f, m_clientRect.width(), m_clientRect.height()),
                             GuiTheme::PaneStyle::NONE);
}

GuiWindow::~GuiWindow() {
    delete m_rootPane;
}

float GuiWindow::depth() const {
    // PANEL and NONE windows always report depth 1.0; other styles report their stored depth.
    return (m_style == GuiTheme::WindowStyle::PANEL || m_style == GuiTheme::WindowStyle::NONE) ? 1.0f : m_depth;
}

// ---- Geometry ---------------------------------------------------------------------------------------

void GuiWindow::setRect(const Rect2D& r) {
    // Only the top edge is clamped, and the size is kept: a request at y = -20 lands at y = 0. x
    // may still go negative.
    const float y0 = std::max(r.y0(), 0.0f);
    m_rect = Rect2D::xywh(r.x0(), y0, r.width(), r.height());
    // Every setRect call stops a running morph, whether it comes from a move, a drag or pack;
    // onSimulation works around this for the morph's own steps.
    m_morph.stop();
    // NONE has no frame, so the client area is the whole rect. With no theme and a framed style,
    // the client rect keeps its previous value.
    if (m_style == GuiTheme::WindowStyle::NONE) {
        m_clientRect = m_rect;
    } else if (m_theme != nullptr) {
        m_clientRect = m_theme->windowToClientBounds(m_rect, m_style);
    }
}

void GuiWindow::moveTo(const Vector2& position) {
    setRect(Rect2D::xywh(position, m_rect.extent()));
}

void GuiWindow::morphTo(const Rect2D& target) {
    m_dragging = false;
    m_morph.morph(m_rect, target);
}

void GuiWindow::increaseBounds(const Vector2& extent) {
    // The client size from the frame's pads, so that a window shrunk below its frame counts as 0.
    Vector2 frame(0.0f, 0.0f);
    if (m_style != GuiTheme::WindowStyle::NONE && m_theme != nullptr) {
        const GuiTheme::Pad& pad = m_theme->windowStyle(m_style).netClientPad;
        frame = pad.topLeft + pad.bottomRight;
    }
    const float clientWidth = std::max(m_rect.width() - frame.x, 0.0f);
    const float clientHeight = std::max(m_rect.height() - frame.y, 0.0f);
    // This only ever grows the window. Example: pads totalling 10 by 30 on a 100 by 50 rect give a
    // 90 by 20 client; an extent of 120 by 10 needs 120 by 20, so the rect becomes 130 by 50 with
    // its top-left kept.
    if (clientWidth >= extent.x && clientHeight >= extent.y) {
        return;
    }
    const Vector2 client(std::max(clientWidth, extent.x), std::max(clientHeight, extent.y));
    setRect(Rect2D::xywh(m_rect.min(), client + frame));
}

void GuiWindow::pack() {
    // Collapsing to zero size first makes increaseBounds yield exactly the pane's extent plus the
    // frame, rather than the larger of that and the old size.
    setRect(Rect2D::xywh(m_rect.min(), Vector2(0.0f, 0.0f)));
    m_rootPane->pack();
    increaseBounds(m_rootPane->rect().extent());
}

void GuiWindow::setVisible(bool visible) {
    m_visible = visible;
    // Hiding also drops the manager's focus; showing again does not take focus back.
    if (!visible && m_manager != nullptr) {
        m_manager->defocusWidget(sharedThis<GuiWindow>());
    }
}

// ---- Drawing and the frame --------------------------------------------------------------------------

void GuiWindow::render(RenderDevice* renderDevice) const {
    // The frame is drawn in window coordinates, and the pane in client coordinates while the
    // client rect is pushed; the pop must come before endRendering.
    m_theme->beginRendering(renderDevice);
    renderBackground(renderDevice);
    m_theme->pushClientRect(m_clientRect);
    m_rootPane->render(renderDevice, m_theme);
    m_theme->popClientRect();
    m_theme->endRendering();
}

void GuiWindow::renderBackground(RenderDevice*) const {
    if (m_style != GuiTheme::WindowStyle::NONE) {
        // The close button is drawn only when the close action is not CLOSE_NONE.
        m_theme->renderWindow(m_rect, m_focused, m_closeAction != CLOSE_NONE, false, m_closeButtonHover, m_caption,
                              m_style);
    }
}

void GuiWindow::onPose(Array<std::shared_ptr<Surface>>&, Array<std::shared_ptr<Surface2D>>& posed2DArray) {
    // A hidden window is not posed, so it is not drawn.
    if (m_visible) {
        posed2DArray.append(sharedThis<GuiWindow>());
    }
}

void GuiWindow::onSimulation(double, double, double) {
    if (m_morph.active()) {
        // Moved without setRect's stop of the morph that is moving it.
        bool finished = false;
        const Rect2D r = m_morph.rectAt(System::time(), finished);
        // The morph is copied because setRect stops it. It is restored only when unfinished, so
        // after the last step it is left stopped.
        const GuiMorph morph = m_morph;
        setRect(r);
        if (!finished) {
            m_morph = morph;
        }
    }
}

// ---- Focus and closing ------------------------------------------------------------------------------

void GuiWindow::setKeyFocusControl(GuiControl* control) {
    // Null, disabled and hidden controls, and the control that already has focus, are ignored;
    // clearKeyFocusControl is the way to clear focus.
    if (control != nullptr && control->enabled() && control->visible() && control != m_keyFocusControl) {
        changeKeyFocus(m_keyFocusControl, control);
    }
}

void GuiWindow::clearKeyFocusControl() {
    if (m_keyFocusControl != nullptr) {
        // The leaving control is notified while m_keyFocusControl still points to it.
        m_keyFocusControl->fireEvent(TEventType::GUI_KEY_FOCUS);
    }
    m_keyFocusControl = nullptr;
}

void GuiWindow::changeKeyFocus(GuiControl* oldControl, GuiControl* newControl) {
    if (oldControl != nullptr) {
        // The old control is notified before the assignment and the new one after, so each sees
        // itself as the focus holder during its event.
        oldControl->fireEvent(TEventType::GUI_KEY_FOCUS);
    }
    m_keyFocusControl = newControl;
    if (newControl != nullptr) {
        newControl->fireEvent(TEventType::GUI_KEY_FOCUS);
    }
}

void GuiWindow::close() {
    TEvent event;
    event.gui.type = TEventType::GUI_CLOSE;
    // GUI_CLOSE carries the window's address in the control field: receivers compare it, never use it.
    event.gui.control = reinterpret_cast<GuiControl*>(this);
    // HIDE hides before firing. REMOVE fires first, so handlers run while the window is still in
    // its manager.
    switch (m_closeAction) {
    case CLOSE_NONE: break;
    case CLOSE_FIRE_ONLY: fireEvent(event); break;
    case CLOSE_HIDE:
        setVisible(false);
        fireEvent(event);
        break;
    case CLOSE_REMOVE:
        fireEvent(event);
        if (m_manager != nullptr) {
            m_manager->remove(sharedThis<GuiWindow>());
        }
        break;
    }
}

// ---- Input ------------------------------------------------------------------------------------------

void GuiWindow::onUserInput(UserInput* userInput) {
    const OSWindow* osWindow = window();
    // A hidden cursor (hide count above 0) makes the window unfocused, and onEvent then takes
    // nothing at all.
    m_mouseVisible = osWindow == nullptr || osWindow->mouseHideCount() <= 0;
    // Focus is recomputed every frame from the window's enabled and visible state, the manager's
    // focused widget and the cursor, so a stale m_focused lasts at most one frame.
    m_focused = m_enabled && m_visible && m_manager != nullptr && m_manager->focusedWidget().get() == this &&
                m_mouseVisible;
    if (!m_focused) {
        return;
    }
    m_mouseOverControl = nullptr;
    const Vector2 p = userInput->mouseXY();
    if (m_dragging) {
        // The rect follows the mouse's offset from the drag start. Starting at mouse (100,20) with
        // the rect at (50,10), mouse (130,25) moves the rect to (80,15). Hover tests are skipped
        // while dragging.
        setRect(Rect2D::xywh(m_dragStartRect.min() + (p - m_dragStart), m_dragStartRect.extent()));
        return;
    }
    m_closeButtonHover = false;
    if (contains(p)) {
        if (m_closeAction != CLOSE_NONE && m_style != GuiTheme::WindowStyle::PANEL &&
            m_style != GuiTheme::WindowStyle::NONE && m_theme != nullptr) {
            m_closeButtonHover = m_theme->windowToCloseButtonBounds(m_rect, m_style).contains(p);
        }
        // Hover is found in client coordinates, which is why the client origin is subtracted.
        m_rootPane->findControlUnderMouse(p - m_clientRect.min(), m_mouseOverControl);
    }
}

TEvent GuiWindow::toControlCoordinates(const TEvent& event, const GuiControl* receiver) const {
    if (!isPositioned(event.type)) {
        return event;
    }
    // The offset is the client origin plus every ancestor's client origin, but not the receiver's
    // own, so the result is in its parent's client space, where clickRect lives. Example: client
    // at (10,30) and a parent pane client at (5,5) turn mouse (100,100) into (85,65).
    Vector2 offset = m_clientRect.min();
    for (const GuiContainer* c = receiver->parent(); c != nullptr; c = c->parent()) {
        offset += c->clientRect().min();
    }
    // The offset is truncated to whole pixels because event coordinates are integers.
    const int dx = int(offset.x);
    const int dy = int(offset.y);
    TEvent converted = event;
    if (event.type == TEventType::MOUSE_MOTION) {
        converted.motion.x = uint16_t(int(event.motion.x) - dx);
        converted.motion.y = uint16_t(int(event.motion.y) - dy);
    } else {
        converted.button.x = uint16_t(int(event.button.x) - dx);
        converted.button.y = uint16_t(int(event.button.y) - dy);
    }
    return converted;
}

bool GuiWindow::processMouseButtonDown(const TEvent& event) {
    const Vector2 p = event.mousePosition();
    if (!m_focused) {
        if (m_manager != nullptr) {
            // The first click on an unfocused window asks the manager for focus; the second
            // argument is true only for styles other than PANEL and NONE.
            m_manager->setFocusedWidget(sharedThis<GuiWindow>(), m_style != GuiTheme::WindowStyle::PANEL &&
                                                                     m_style != GuiTheme::WindowStyle::NONE);
        }
        m_focused = true;
    }
    // The close button is tested before the title bar, so a click inside both sets of bounds
    // closes the window rather than dragging it.
    if (m_closeAction != CLOSE_NONE && m_theme != nullptr &&
        m_theme->windowToCloseButtonBounds(m_rect, m_style).contains(p)) {
        close();
        return true;
    }
    if (m_theme != nullptr && m_style != GuiTheme::WindowStyle::MENU &&
        m_theme->windowToTitleBounds(m_rect, m_style).contains(p)) {
        // Drag state: onUserInput moves the rect from these saved values, and a MOUSE_BUTTON_UP in
        // onEvent ends the drag.
        m_dragging = true;
        m_keyFocusControl = nullptr;
        m_dragStart = p;
        m_dragStartRect = m_rect;
        return true;
    }
    // Key focus moves to the control under the click, or to none. Focus events fire only when the
    // control changes.
    GuiControl* const previous = m_keyFocusControl;
    m_keyFocusControl = nullptr;
    GuiControl* hit = nullptr;
    m_rootPane->findControlUnderMouse(p - m_clientRect.min(), hit);
    if (hit != previous) {
        changeKeyFocus(previous, hit);
    } else {
        m_keyFocusControl = hit;
    }
    if (m_style == GuiTheme::WindowStyle::NONE) {
        // For NONE windows a click on the client area is not consumed here, though onEvent still
        // offers it to the focused control chain.
        return false;
    }
    if (hit == nullptr) {
        // A click on empty client space goes to onMouseDownOutsideControls.
        onMouseDownOutsideControls(event);
    }
    return true;
}

bool GuiWindow::onEvent(const TEvent& event) {
    // A hidden cursor, a hidden window or a disabled window takes no events.
    if (!m_mouseVisible || !m_visible || !m_enabled) {
        return false;
    }
    if (m_dragging && event.type == TEventType::MOUSE_MOTION) {
        // Drag motion is consumed here; the move itself happens in onUserInput.
        return true;
    }
    bool consumed = false;
    if (event.type == TEventType::MOUSE_BUTTON_DOWN) {
        // A click outside the window drops its focus and returns false so that other widgets can
        // take it.
        if (!contains(event.mousePosition())) {
            if (m_manager != nullptr) {
                m_manager->defocusWidget(sharedThis<GuiWindow>());
            }
            m_focused = false;
            return false;
        }
        consumed = processMouseButtonDown(event);
    } else if (event.type == TEventType::MOUSE_BUTTON_UP && m_dragging) {
        // The release that ends a drag is consumed and reaches no control.
        m_dragging = false;
        return true;
    }
    if (!m_focused) {
        return consumed;
    }

    // The key-focus control first, then its containers up to the root pane.
    for (GuiControl* receiver = m_keyFocusControl; receiver != nullptr; receiver = receiver->parent()) {
        if (!event.isMouseEvent()) {
            if (receiver->onEvent(event)) {
                return true;
            }
            continue;
        }
        const TEvent converted = toControlCoordinates(event, receiver);
        // Motion and release reach every receiver in the chain, so a control keeps getting them
        // after the mouse leaves it. Downs and clicks reach a receiver only inside its clickRect.
        const bool alwaysOffered = event.type == TEventType::MOUSE_MOTION || event.type == TEventType::MOUSE_BUTTON_UP;
        if ((alwaysOffered || receiver->clickRect().contains(converted.mousePosition())) && receiver->onEvent(converted)) {
            return true;
        }
    }
    // Window-level handling of a click counts as consumed, even when no control took it.
    if (consumed) {
        return true;
    }
    // Motion that the focus chain did not take goes to the enabled control under the mouse; the
    // key-focus control is skipped because it was already offered the motion.
    if (event.type == TEventType::MOUSE_MOTION) {
        GuiControl* under = nullptr;
        m_rootPane->findControlUnderMouse(event.mousePosition() - m_clientRect.min(), under);
        if (under != nullptr && under->enabled() && under != m_keyFocusControl) {
            return under->onEvent(toControlCoordinates(event, under));
        }
    }
    return false;
}

} // namespace Tarrow
