// A push button that runs an action when pressed.
#pragma once

#include <GLTarrow/gui/GuiControl.h>
#include <GLTarrow/gui/GuiTheme.h>

namespace Tarrow {

/**
 The action runs on the press; GUI_DOWN follows it, GUI_UP comes with the release and GUI_ACTION
 only when the release is still over the button.
*/
class GuiButton : public GuiControl {
public:
    GuiButton(GuiContainer* parent, const GuiText& caption, const Callback& callback = Callback(),
              GuiTheme::ButtonStyle style = GuiTheme::ButtonStyle::NORMAL);

    bool toolStyle() const override { return m_style == GuiTheme::ButtonStyle::TOOL; }
    void render(RenderDevice* renderDevice, const std::shared_ptr<GuiTheme>& theme) const override;
    bool onEvent(const TEvent& event) override;

    GuiTheme::ButtonStyle style() const { return m_style; }
    /** Between a press on the button and the next release. */
    bool down() const { return m_down; }

private:
    bool m_down = false;
    Callback m_callback;
    GuiTheme::ButtonStyle m_style;
};

} // namespace Tarrow
