// Input events built by hand, as the window would deliver them.
#pragma once

#include <GLTarrow/window/TEvent.h>
#include <Tarrow/math/Vector2.h>

#include <cstdint>

namespace TarrowTest {

inline Tarrow::TEvent keyEvent(Tarrow::TEventType type, int sym) {
    Tarrow::TEvent event;
    event.key.type = type;
    event.key.sym = sym;
    return event;
}

/** A left-button press (MOUSE_BUTTON_DOWN) or release (MOUSE_BUTTON_UP) at a point of the window. */
inline Tarrow::TEvent buttonEvent(Tarrow::TEventType type, const Tarrow::Vector2& at) {
    Tarrow::TEvent event;
    event.button.type = type;
    event.button.state = type == Tarrow::TEventType::MOUSE_BUTTON_DOWN ? 1 : 0;
    event.button.x = uint16_t(at.x);
    event.button.y = uint16_t(at.y);
    return event;
}

} // namespace TarrowTest
