// The widget defaults that need the manager.
#include <GLTarrow/widget/Widget.h>

#include <GLTarrow/widget/WidgetManager.h>

#include <limits>

namespace Tarrow {

// By default a widget claims everything from the origin to infinity on both axes.
Rect2D Widget::bounds() const {
    const float infinity = std::numeric_limits<float>::infinity();
    return Rect2D::xyxy(0.0f, 0.0f, infinity, infinity);
}

void Widget::fireEvent(const TEvent& event) {
    // A widget with no manager drops the event.
    if (m_manager != nullptr) {
        m_manager->fireEvent(event);
    }
}

OSWindow* Widget::window() const {
    // Null while the widget has no manager.
    return m_manager != nullptr ? m_manager->window() : nullptr;
}

} // namespace Tarrow
