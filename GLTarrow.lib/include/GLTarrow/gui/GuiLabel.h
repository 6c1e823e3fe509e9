// A line (or a wrapped block) of styled text in a pane.
#pragma once

#include <GLTarrow/draw/TFont.h>
#include <GLTarrow/gui/GuiControl.h>

namespace Tarrow {

/** The caption is the text; it wraps at the rectangle's width. Labels take no events. */
class GuiLabel : public GuiControl {
public:
    GuiLabel(GuiContainer* parent, const GuiText& text, TFont::HorizontalAnchor xAlign = TFont::ANCHOR_LEFT,
             TFont::VerticalAnchor yAlign = TFont::ANCHOR_MIDDLE);

    void render(RenderDevice* renderDevice, const std::shared_ptr<GuiTheme>& theme) const override;

    TFont::HorizontalAnchor xAlign() const { return m_xAlign; }
    TFont::VerticalAnchor yAlign() const { return m_yAlign; }
    void setXAlign(TFont::HorizontalAnchor xAlign) { m_xAlign = xAlign; }
    void setYAlign(TFont::VerticalAnchor yAlign) { m_yAlign = yAlign; }

private:
    TFont::HorizontalAnchor m_xAlign;
    TFont::VerticalAnchor m_yAlign;
};

} // namespace Tarrow
