// An editor of a coordinate frame as one line of text: the position and the yaw, pitch and roll
// in degrees, with the angle symbols printed over the field's caption.
#pragma once

#include <GLTarrow/gui/GuiContainer.h>
#include <GLTarrow/gui/GuiTheme.h>
#include <Tarrow/core/Array.h>
#include <Tarrow/core/Pointer.h>
#include <Tarrow/math/CoordinateFrame.h>

#include <string>

namespace Tarrow {

class GuiLabel;
class GuiTextBox;

/**
 The text box commits on Return or when the key focus leaves; the text is then parsed back into
 the frame. Text that does not parse leaves the frame as it was. The text box's events name the
 frame box.
*/
class GuiFrameBox : public GuiContainer {
public:
    GuiFrameBox(GuiContainer* parent, const Pointer<CoordinateFrame>& value, bool allowRoll,
                GuiTheme::TextBoxStyle style = GuiTheme::TextBoxStyle::NORMAL);
    ~GuiFrameBox() override;

    /** Passed to the text box only. */
    void setEnabled(bool enabled) override;
    void setRect(const Rect2D& r) override;
    /** Only the text box can be the answer. */
    void findControlUnderMouse(const Vector2& point, GuiControl*& control) override;
    void render(RenderDevice* renderDevice, const std::shared_ptr<GuiTheme>& theme) const override;

    /**
     "(x, y, z), yaw°, pitch°" with each number at least five characters wide and one decimal, and
     ", roll°" when roll is allowed and not zero. The degree sign is the Latin-1 byte 0xBA.
    */
    std::string frameText() const;

    /**
     Reads "(x, y, z), yaw [°][, pitch [°][, roll [°]]]" (missing angles are 0) or
     "CFrame::fromXYZYPRDegrees(x, y, z, yaw, pitch[, roll]" and writes the frame; a roll counts
     only when allowed. Text that does not parse is ignored.
    */
    void setFrameText(const std::string& text);

    GuiTextBox* textBox() const { return m_textBox; }
    bool allowRoll() const { return m_allowRoll; }

private:
    Pointer<CoordinateFrame> m_value;
    /** Per angle its symbol and the letter of its axis. */
    Array<GuiLabel*> m_labels;
    GuiTextBox* m_textBox = nullptr;
    bool m_allowRoll;
};

} // namespace Tarrow
