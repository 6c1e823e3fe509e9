// A control that flips a bool it does not own: a box with a caption, or a button that stays down.
#pragma once

#include <GLTarrow/gui/GuiControl.h>
#include <GLTarrow/gui/GuiTheme.h>
#include <Tarrow/core/Pointer.h>

namespace Tarrow {

/** A press flips the bound value and fires GUI_ACTION. In NORMAL style the drawn box and its caption react to clicks. */
class GuiCheckBox : public GuiControl {
public:
    GuiCheckBox(GuiContainer* parent, const GuiText& caption, const Pointer<bool>& value,
                GuiTheme::CheckBoxStyle style = GuiTheme::CheckBoxStyle::NORMAL);

    void setRect(const Rect2D& r) override;
    bool toolStyle() const override { return m_style == GuiTheme::CheckBoxStyle::TOOL; }
    void render(RenderDevice* renderDevice, const std::shared_ptr<GuiTheme>& theme) const override;
    bool onEvent(const TEvent& event) override;

    GuiTheme::CheckBoxStyle style() const { return m_style; }
    bool value() const { return m_value.getValue(); }

private:
    Pointer<bool> m_value;
    GuiTheme::CheckBoxStyle m_style;
};

} // namespace Tarrow
