// Base of every GUI control: its window, its parent container, its rectangle and caption, its flags,
// and the GUI events it fires.
#pragma once

#include <GLTarrow/gui/GuiText.h>
#include <GLTarrow/window/TEvent.h>
#include <Tarrow/math/Rect2D.h>
#include <Tarrow/math/Vector2.h>

#include <memory>

namespace Tarrow {

class GuiContainer;
class GuiTheme;
class GuiWindow;
class RenderDevice;

/**
 A control inside a GuiWindow. It refers to its window and parent without owning them; its
 parent pane owns it. Its rectangle is in the parent's client coordinates (the root pane's in the
 window's client coordinates). Its GUI events travel through the window's widget manager: a
 container on the way up may consume them before they reach the application.
*/
class GuiControl {
public:
    /** What buttons and menus run: an owned, cloneable action, possibly none. */
    class CallbackInterface {
    public:
        virtual ~CallbackInterface() = default;
        virtual void execute() = 0;
        virtual CallbackInterface* clone() const = 0;
    };

    /** A member function of an object the callback does not own. */
    template <class Class>
    class MethodCallback : public CallbackInterface {
    public:
        MethodCallback(Class* object, void (Class::*method)()) : m_object(object), m_method(method) {}
        void execute() override { (m_object->*m_method)(); }
        CallbackInterface* clone() const override { return new MethodCallback(m_object, m_method); }

    private:
        Class* m_object;
        void (Class::*m_method)();
    };

    /** Copyable: each copy owns a clone of the action. Executing an empty callback does nothing. */
    class Callback {
    public:
        Callback() = default;
        /** Takes ownership of the action. */
        explicit Callback(CallbackInterface* action) : m_action(action) {}
        template <class Class>
        Callback(Class* object, void (Class::*method)()) : m_action(new MethodCallback<Class>(object, method)) {}
        Callback(const Callback& other) : m_action(other.m_action != nullptr ? other.m_action->clone() : nullptr) {}
        Callback& operator=(const Callback& other) {
            if (this != &other) {
                CallbackInterface* copy = other.m_action != nullptr ? other.m_action->clone() : nullptr;
                delete m_action;
                m_action = copy;
            }
            return *this;
        }
        virtual ~Callback() { delete m_action; }

        virtual void execute() {
            if (m_action != nullptr) {
                m_action->execute();
            }
        }

    private:
        CallbackInterface* m_action = nullptr;
    };

    /** A control inside `parent`, in the parent's window. */
    explicit GuiControl(GuiContainer* parent, const GuiText& caption = GuiText());

    /** A control placed directly in `window` (a window's root pane). */
    explicit GuiControl(GuiWindow* window, const GuiText& caption = GuiText());

    virtual ~GuiControl() = default;

    GuiControl(const GuiControl&) = delete;
    GuiControl& operator=(const GuiControl&) = delete;

    /** Copies the caption; a caption with text gets the default caption size, one without gets 0. */
    virtual void setCaption(const GuiText& caption);
    virtual void setEnabled(bool enabled) { m_enabled = enabled; }
    /** Store the size, then lay the control out again through setRect. */
    virtual void setCaptionWidth(float width);
    virtual void setCaptionHeight(float height);
    /** Rectangle and click rectangle both become r. */
    virtual void setRect(const Rect2D& r);
    /** Sets control to this one when point (parent client coordinates) lies in the rectangle, edges included. */
    virtual void findControlUnderMouse(const Vector2& point, GuiControl*& control);
    /** Tool-style controls continue the row of the previous control. */
    virtual bool toolStyle() const { return false; }
    virtual float defaultCaptionHeight() const { return 20.0f; }
    virtual float defaultCaptionWidth() const { return 80.0f; }

    /** Draws the control through the window's theme. */
    virtual void render(RenderDevice* renderDevice, const std::shared_ptr<GuiTheme>& theme) const = 0;

    /** Returns true when the control consumed the event (already in its parent's client coordinates). */
    virtual bool onEvent(const TEvent& event) {
        (void)event;
        return false;
    }

    const Rect2D& rect() const { return m_rect; }
    const Rect2D& clickRect() const { return m_clickRect; }
    const GuiText& caption() const { return m_caption; }
    float captionWidth() const { return m_captionWidth; }
    float captionHeight() const { return m_captionHeight; }
    bool enabled() const { return m_enabled; }
    bool visible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }

    GuiWindow* window() const { return m_window; }
    /** The window's theme; null without a window. */
    std::shared_ptr<GuiTheme> theme() const;

    /** The containing control; null for a window's root pane. */
    GuiContainer* parent() const { return m_parent; }
    /** Hands the control to another container (the pane's factories do). */
    void setParent(GuiContainer* parent) { m_parent = parent; }

    /** The control named in the events this control fires. */
    GuiControl* eventSource() const { return m_eventSource; }

    // Moves and sizes; each builds the new rectangle from its corners and goes through setRect.
    void setPosition(const Vector2& position);
    void setPosition(float x, float y) { setPosition(Vector2(x, y)); }
    void moveBy(const Vector2& delta);
    void moveBy(float dx, float dy) { moveBy(Vector2(dx, dy)); }
    /** To the right of the other control, tops aligned. */
    void moveRightOf(const GuiControl* other);
    void setSize(const Vector2& size);
    void setSize(float width, float height) { setSize(Vector2(width, height)); }
    void setWidth(float width);
    void setHeight(float height);

    /** The control holds its window's key focus and the window is focused. */
    bool focused() const;
    /** The control is its window's mouse-over control. */
    bool mouseOver() const;
    /** True takes the window's key focus; false gives it up when this control holds it. */
    void setFocused(bool focused);

    /** Fires a GUI event naming the event source through the window; nothing without a window. */
    void fireEvent(TEventType type);

    /** A point relative to the control's corner in OS-window coordinates (ancestors' client insets not added). */
    Vector2 toGWindowCoords(const Vector2& point) const;

protected:
    /** A compound control points the source of its parts at itself. */
    GuiControl* m_eventSource = this;
    bool m_enabled = true;
    GuiWindow* m_window = nullptr;
    GuiContainer* m_parent = nullptr;
    Rect2D m_rect = Rect2D::xyxy(0.0f, 0.0f, 0.0f, 0.0f);
    Rect2D m_clickRect;
    GuiText m_caption;
    float m_captionWidth = 0.0f;
    float m_captionHeight = 0.0f;
    bool m_visible = true;

private:
    void initializeCaption(const GuiText& caption);
};

} // namespace Tarrow
