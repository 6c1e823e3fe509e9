// Input events built by hand, as the window would deliver them.
#pragma once

#include <GLTarrow/window/TEvent.h>

namespace TarrowTest {

inline Tarrow::TEvent keyEvent(Tarrow::TEventType type, int sym) {
    Tarrow::TEvent event;
    event.key.type = type;
    event.key.sym = sym;
    return event;
}

} // namespace TarrowTest
