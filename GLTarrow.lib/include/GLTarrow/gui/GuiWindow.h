// The top-level GUI object: a widget that holds controls.
#pragma once

#include <GLTarrow/app/Widget.h>

namespace Tarrow {

/** A widget of the application's widget manager; its controls fire their events through it. */
class GuiWindow : public Widget {
public:
    ~GuiWindow() override = default;

protected:
    GuiWindow() = default;
};

} // namespace Tarrow
