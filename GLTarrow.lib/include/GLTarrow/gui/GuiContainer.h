// A control that holds child controls and sees their GUI events before they leave the GUI.
#pragma once

#include <GLTarrow/gui/GuiControl.h>

namespace Tarrow {

class GuiContainer : public GuiControl {
public:
    explicit GuiContainer(GuiContainer* parent) : GuiControl(parent) {}
    explicit GuiContainer(GuiWindow* window) : GuiControl(window) {}

    /**
     Offered the GUI_DOWN to GUI_CANCEL events of the controls inside it. Returns true when it
     consumed the event; the base passes it on to its own parent and answers false at the top.
    */
    virtual bool onChildControlEvent(const TEvent& event);
};

} // namespace Tarrow
