// Base of every GUI control: its window, its parent container, its flags, and the GUI events it fires.
#pragma once

#include <GLTarrow/app/TEvent.h>

#include <memory>

namespace Tarrow {

class GuiContainer;
class GuiTheme;
class GuiWindow;
class RenderDevice;

/**
 A control inside a GuiWindow. It refers to its window and parent without owning them; its
 parent pane owns it. Its GUI events travel through the window's widget manager: a container on
 the way up may consume them before they reach the application.
*/
class GuiControl {
public:
    /** A control inside `parent`, in the parent's window. */
    explicit GuiControl(GuiContainer* parent);

    /** A control placed directly in `window` (a window's root pane). */
    explicit GuiControl(GuiWindow* window);

    virtual ~GuiControl() = default;

    GuiControl(const GuiControl&) = delete;
    GuiControl& operator=(const GuiControl&) = delete;

    virtual void setEnabled(bool enabled) { m_enabled = enabled; }

    /** Draws the control through the window's theme. */
    virtual void render(RenderDevice* renderDevice, const std::shared_ptr<GuiTheme>& theme) const = 0;

    /** Returns true when the control consumed the event (already in its own coordinates). */
    virtual bool onEvent(const TEvent& event) {
        (void)event;
        return false;
    }

    bool enabled() const { return m_enabled; }
    bool visible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }

    GuiWindow* window() const { return m_window; }

    /** The containing control; null for a window's root pane. */
    GuiContainer* parent() const { return m_parent; }

    /** The control named in the events this control fires. */
    GuiControl* eventSource() const { return m_eventSource; }

    /** Fires a GUI event naming the event source through the window; nothing without a window. */
    void fireEvent(TEventType type);

protected:
    /** A compound control points the source of its parts at itself. */
    GuiControl* m_eventSource = this;
    bool m_enabled = true;
    GuiWindow* m_window = nullptr;
    GuiContainer* m_parent = nullptr;
    bool m_visible = true;
};

} // namespace Tarrow
