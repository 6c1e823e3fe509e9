// Child-event climbing through nested containers.
#include <GLTarrow/gui/GuiContainer.h>

namespace Tarrow {

bool GuiContainer::onChildControlEvent(const TEvent& event) {
    return m_parent != nullptr && m_parent->onChildControlEvent(event);
}

} // namespace Tarrow
