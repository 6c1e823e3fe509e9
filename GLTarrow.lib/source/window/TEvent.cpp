// Queries on events.
#include <GLTarrow/window/TEvent.h>

#include <cstring>

namespace Tarrow {

TEvent::TEvent() {
    // Zero every byte, not just the first member, so copies and comparisons see no stale padding.
    std::memset(static_cast<void*>(this), 0, sizeof(TEvent));
}

bool TEvent::isMouseEvent() const {
    switch (type) {
    case TEventType::MOUSE_MOTION:
    case TEventType::MOUSE_BUTTON_DOWN:
    case TEventType::MOUSE_BUTTON_UP:
    case TEventType::MOUSE_SCROLL_2D:
    case TEventType::MOUSE_BUTTON_CLICK:
        return true;
    default:
        return false;
    }
}

Vector2 TEvent::mousePosition() const {
    switch (type) {
    case TEventType::MOUSE_MOTION:
        return Vector2(float(motion.x), float(motion.y));
    case TEventType::MOUSE_BUTTON_DOWN:
    case TEventType::MOUSE_BUTTON_UP:
    case TEventType::MOUSE_BUTTON_CLICK:
        return Vector2(float(button.x), float(button.y));
    default:
        return Vector2::zero();
    }
}

} // namespace Tarrow
