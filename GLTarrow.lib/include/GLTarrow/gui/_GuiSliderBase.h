// The dragging logic every slider shares, on a position normalised to 0..1.
#pragma once

#include <GLTarrow/gui/GuiControl.h>
#include <Tarrow/math/Vector2.h>

namespace Tarrow {

/**
 A press on the thumb starts a drag (GUI_DOWN, GUI_CHANGE); motion moves the value by the mouse's
 horizontal travel over the track (GUI_CHANGE); the release ends it (GUI_UP, GUI_ACTION). A press
 on the track beside the thumb jumps the value there (GUI_CHANGE, GUI_ACTION) instead of paging.
 Only horizontal sliders draw.
*/
class _GuiSliderBase : public GuiControl {
public:
    _GuiSliderBase(GuiContainer* parent, const GuiText& caption, bool horizontal);

    void render(RenderDevice* renderDevice, const std::shared_ptr<GuiTheme>& theme) const override;
    bool onEvent(const TEvent& event) override;

    /** The bound value as a position along the travel. */
    virtual float floatValue() const = 0;
    virtual void setFloatValue(float position) = 0;

    bool horizontal() const { return m_horizontal; }
    bool inDrag() const { return m_inDrag; }

    /** p inside (0, 1), 1 at or above 1, and 0 otherwise (not-a-number included). */
    static float clampPosition(float p) { return p > 0.0f && p < 1.0f ? p : (p >= 1.0f ? 1.0f : 0.0f); }

protected:
    bool m_horizontal;
    bool m_inDrag = false;
    float m_dragStartValue = 0.0f;
    Vector2 m_dragStart = Vector2(0.0f, 0.0f);
};

} // namespace Tarrow
