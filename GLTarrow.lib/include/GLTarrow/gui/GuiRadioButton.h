// One choice of a group: several radio buttons bound to the same int, each with its own id.
#pragma once

#include <GLTarrow/gui/GuiControl.h>
#include <GLTarrow/gui/GuiTheme.h>
#include <Tarrow/core/Pointer.h>

namespace Tarrow {

/** Selected while the bound value equals the id; a press selects it and fires GUI_ACTION once. */
class GuiRadioButton : public GuiControl {
public:
    GuiRadioButton(GuiContainer* parent, const GuiText& caption, int id, const Pointer<int>& value,
                   GuiTheme::RadioButtonStyle style = GuiTheme::RadioButtonStyle::NORMAL);

    void setRect(const Rect2D& r) override;
    bool toolStyle() const override { return m_style == GuiTheme::RadioButtonStyle::TOOL; }
    void render(RenderDevice* renderDevice, const std::shared_ptr<GuiTheme>& theme) const override;
    bool onEvent(const TEvent& event) override;

    int id() const { return m_id; }
    bool selected() const { return m_value.getValue() == m_id; }
    GuiTheme::RadioButtonStyle style() const { return m_style; }

private:
    Pointer<int> m_value;
    int m_id;
    GuiTheme::RadioButtonStyle m_style;
};

} // namespace Tarrow
