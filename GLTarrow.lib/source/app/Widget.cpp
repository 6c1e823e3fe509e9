// The widget defaults that need the manager.
#include <GLTarrow/app/Widget.h>

#include <GLTarrow/app/WidgetManager.h>

namespace Tarrow {

void Widget::fireEvent(const TEvent& event) {
    if (m_manager != nullptr) {
        m_manager->fireEvent(event);
    }
}

OSWindow* Widget::window() const {
    return m_manager != nullptr ? m_manager->window() : nullptr;
}

} // namespace Tarrow
