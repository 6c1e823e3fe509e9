// Control construction and GUI event firing.
#include <GLTarrow/gui/GuiControl.h>

#include <GLTarrow/gui/GuiContainer.h>
#include <GLTarrow/gui/GuiWindow.h>

namespace Tarrow {

GuiControl::GuiControl(GuiContainer* parent)
    : m_window(parent != nullptr ? parent->window() : nullptr), m_parent(parent) {}

GuiControl::GuiControl(GuiWindow* window) : m_window(window) {}

void GuiControl::fireEvent(TEventType type) {
    if (m_window == nullptr) {
        return;
    }
    TEvent event;
    event.gui.type = type;
    event.gui.control = m_eventSource;
    m_window->fireEvent(event);
}

} // namespace Tarrow
