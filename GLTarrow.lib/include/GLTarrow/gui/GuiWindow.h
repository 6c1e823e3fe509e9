// The top-level GUI object: a widget with a rectangle on the OS window, a caption, a look, a theme,
// a close behaviour and one root pane that holds its controls.
#pragma once

#include <GLTarrow/gui/GuiMorph.h>
#include <GLTarrow/gui/GuiText.h>
#include <GLTarrow/gui/GuiTheme.h>
#include <GLTarrow/widget/Widget.h>

#include <memory>

namespace Tarrow {

class GuiControl;
class GuiPane;
class Texture;
class UserInput;
class WidgetManager;

/**
 Draws itself as one 2-D surface (one theme batch), routes mouse and key events to its controls
 (converted into each receiver's parent client coordinates), keeps the key-focus and mouse-over
 controls, is dragged by its title bar, closes through its close button, animates its rectangle,
 and can run itself modally over a frozen image of the screen.
*/
class GuiWindow : public Widget {
public:
    enum CloseAction : int32_t { CLOSE_NONE = 0, CLOSE_FIRE_ONLY = 1, CLOSE_HIDE = 2, CLOSE_REMOVE = 3 };

    enum ModalBackground : int32_t { MODAL_PLAIN = 0, MODAL_DARKEN = 1, MODAL_FADE = 2, MODAL_BRIGHTEN = 3 };

    /** A null theme means the theme loaded last. */
    static std::shared_ptr<GuiWindow> create(const GuiText& caption, const std::shared_ptr<GuiTheme>& theme = nullptr,
                                             const Rect2D& rect = Rect2D::xywh(100, 100, 100, 50),
                                             GuiTheme::WindowStyle style = GuiTheme::WindowStyle::NORMAL,
                                             CloseAction closeAction = CLOSE_NONE);

    ~GuiWindow() override;

    // Widget.
    void render(RenderDevice* renderDevice) const override;
    Rect2D bounds() const override { return m_rect; }
    /** Panels and frameless windows stay at the back. */
    float depth() const override;
    void onPose(Array<std::shared_ptr<Surface>>& posedArray, Array<std::shared_ptr<Surface2D>>& posed2DArray) override;
    void onSimulation(double realTimeStep, double simulationTimeStep, double idealSimulationTimeStep) override;
    bool onEvent(const TEvent& event) override;
    void onUserInput(UserInput* userInput) override;

    virtual void renderBackground(RenderDevice* renderDevice) const;
    /** What the close button does, by the close action. */
    virtual void close();
    /** A press inside the window that hit no control. */
    virtual void onMouseDownOutsideControls(const TEvent& event) { (void)event; }
    /** Inside the rectangle, edges included. */
    virtual bool contains(const Vector2& point) const { return m_rect.contains(point); }
    /** Keeps the top on the screen and derives the client rectangle; stops a morph. */
    virtual void setRect(const Rect2D& r);
    virtual void setCaption(const GuiText& caption) { m_caption = caption; }

    const std::shared_ptr<GuiTheme>& theme() const { return m_theme; }
    GuiPane* pane() const { return m_rootPane; }
    const Rect2D& rect() const { return m_rect; }
    const Rect2D& clientRect() const { return m_clientRect; }
    const GuiText& caption() const { return m_caption; }
    GuiTheme::WindowStyle style() const { return m_style; }
    CloseAction closeAction() const { return m_closeAction; }
    bool visible() const { return m_visible; }
    /** Hiding a window under a manager defocuses it. */
    void setVisible(bool visible);
    bool enabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    /** Focused widget of its manager, enabled, visible, with the mouse visible (refreshed per frame). */
    bool focused() const { return m_focused; }
    bool dragging() const { return m_dragging; }
    bool closeButtonHover() const { return m_closeButtonHover; }

    void moveTo(const Vector2& position);
    void morphTo(const Rect2D& target);
    const GuiMorph& morph() const { return m_morph; }
    /** Grows so the client area holds extent (never shrinks). */
    void increaseBounds(const Vector2& extent);
    /** Shrinks to the root pane's packed contents. */
    void pack();

    GuiControl* keyFocusControl() const { return m_keyFocusControl; }
    GuiControl* mouseOverControl() const { return m_mouseOverControl; }
    void setKeyFocusControl(GuiControl* control);
    void clearKeyFocusControl();
    void changeKeyFocus(GuiControl* oldControl, GuiControl* newControl);

    /** Runs the window modally on the OS window until it is hidden; the application's loop waits. */
    void showModal(OSWindow* osWindow, ModalBackground background = MODAL_FADE);
    void showModal(const std::shared_ptr<Widget>& widget, ModalBackground background = MODAL_FADE);

protected:
    GuiWindow(const GuiText& caption, const std::shared_ptr<GuiTheme>& theme, const Rect2D& rect,
              GuiTheme::WindowStyle style, CloseAction closeAction);

    /** The press path of onEvent: focus, close button, title drag, key focus. */
    bool processMouseButtonDown(const TEvent& event);

private:
    class Modal;

    /** The event converted into the coordinates of the receiver's parent client area. */
    TEvent toControlCoordinates(const TEvent& event, const GuiControl* receiver) const;
    void modalFrame();

    Modal* m_modal = nullptr;
    GuiText m_caption;
    Rect2D m_rect;
    Rect2D m_clientRect;
    bool m_visible = true;
    GuiTheme::WindowStyle m_style;
    CloseAction m_closeAction;
    bool m_closeButtonHover = false;
    std::shared_ptr<GuiTheme> m_theme;
    bool m_dragging = false;
    Vector2 m_dragStart = Vector2(0.0f, 0.0f);
    Rect2D m_dragStartRect;
    GuiControl* m_mouseOverControl = nullptr;
    GuiControl* m_keyFocusControl = nullptr;
    bool m_enabled = true;
    bool m_focused = false;
    bool m_mouseVisible = false;
    GuiMorph m_morph;
    GuiPane* m_rootPane = nullptr;
};

} // namespace Tarrow
