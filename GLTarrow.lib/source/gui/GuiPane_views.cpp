// The pane factories of the editors and views: curve, frame and texture boxes.
#include <GLTarrow/gui/GuiPane.h>

#include <GLTarrow/gui/GuiFrameBox.h>
#include <GLTarrow/gui/GuiFunctionBox.h>
#include <GLTarrow/gui/GuiTextureBox.h>

namespace Tarrow {

// The box keeps its own height and takes a fixed width of 215; it is filed and grows the bounds
// like a placed control, but it is not recorded as the last control.
GuiFunctionBox* GuiPane::addFunctionBox(const GuiText& caption, Spline<float>* spline) {
    GuiFunctionBox* box = new GuiFunctionBox(this, caption, spline);
    box->setRect(Rect2D::xywh(nextPosition(box, true), Vector2(215.0f, box->rect().height())));
    file(box);
    increaseBounds(box->rect().max());
    return box;
}

GuiFrameBox* GuiPane::addFrameBox(const Pointer<CoordinateFrame>& value, bool allowRoll, GuiTheme::TextBoxStyle style) {
    return addControl(new GuiFrameBox(this, value, allowRoll, style), 25.0f);
}

GuiTextureBox* GuiPane::addTextureBox(const GuiText& caption, const std::shared_ptr<Texture>& texture,
                                      bool embeddedMode) {
    // Texture boxes are placed with a default height of 240, taller than the 25 used for the other
    // factories.
    return addControl(new GuiTextureBox(this, caption, texture, embeddedMode), 240.0f);
}

} // namespace Tarrow
