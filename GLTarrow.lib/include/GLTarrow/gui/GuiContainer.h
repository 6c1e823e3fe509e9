// A control with a client area that holds child controls, grows to fit them, and sees their GUI
// events before they leave the GUI.
#pragma once

#include <GLTarrow/gui/GuiControl.h>

namespace Tarrow {

class GuiContainer : public GuiControl {
public:
    explicit GuiContainer(GuiContainer* parent, const GuiText& caption = GuiText());
    explicit GuiContainer(GuiWindow* window, const GuiText& caption = GuiText());

    /** Rectangle, click rectangle and client rectangle all become r. */
    void setRect(const Rect2D& r) override;

    /**
     Grows (never shrinks) so that the client area reaches extent (client coordinates), keeping the
     corner, and passes the new maximum corner to the parent, or to the window for a root pane. A
     scroll pane's content may outgrow it, so the growth stops below one.
    */
    virtual void increaseBounds(const Vector2& extent);

    /**
     Offered the GUI_DOWN to GUI_CANCEL events of the controls inside it. Returns true when it
     consumed the event; the base passes it on to its own parent and answers false at the top.
    */
    virtual bool onChildControlEvent(const TEvent& event);

    /** The area that holds the children, in the same coordinates as rect(). */
    const Rect2D& clientRect() const { return m_clientRect; }

    /** True for containers whose content may be larger than they are (scroll panes): growth stops there. */
    virtual bool letsContentOutgrow() const { return false; }

protected:
    Rect2D m_clientRect = Rect2D::xyxy(0.0f, 0.0f, 0.0f, 0.0f);
};

} // namespace Tarrow
