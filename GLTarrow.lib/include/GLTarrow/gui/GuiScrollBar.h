// A vertical or horizontal scroll bar that edits a scroll offset in pixels it does not own.
#pragma once

#include <GLTarrow/gui/GuiControl.h>
#include <Tarrow/core/Pointer.h>

namespace Tarrow {

/**
 The offset runs from 0 to extent × scale, where scale = max(content / extent, 1) − 1 is how many
 extents the thumb can travel (0 when everything fits). A press on an end button moves the offset
 by 1 % of the extent, and holding it scrolls 3 % per frame while the mouse stays on the button; a
 press on the bar centres the thumb there; the thumb drags. Events name the event source given.
*/
class GuiScrollBar : public GuiControl {
public:
    enum State { NONE = 0, UP_PRESSED = 1, DOWN_PRESSED = 2, UP_OUTSIDE = 3, DOWN_OUTSIDE = 4, DRAGGING = 5 };

    GuiScrollBar(GuiContainer* parent, const Pointer<float>& offset, float contentLength, float extent, bool vertical,
                 GuiControl* eventSource);

    /** Scrolls while an end button is held, then draws. */
    void render(RenderDevice* renderDevice, const std::shared_ptr<GuiTheme>& theme) const override;
    bool onEvent(const TEvent& event) override;

    /** One step of holding an end button (3 % of the extent); no event. */
    void autoScroll();

    float extent() const { return m_extent; }
    void setExtent(float extent) { m_extent = extent; }
    float contentLength() const { return m_contentLength; }
    void setContentLength(float length) { m_contentLength = length; }
    bool vertical() const { return m_vertical; }
    State state() const { return m_state; }
    float offset() const { return m_offset.getValue(); }
    /** How many extents the thumb can travel. */
    float scale() const;
    /** offset / extent, 0 … scale. */
    float position() const;

private:
    /** Geometry in the parent's client coordinates. */
    struct Layout {
        Rect2D upButton;
        Rect2D downButton;
        Rect2D bar;
        Rect2D thumb;
    };
    Layout layout() const;
    /** The mouse coordinate along the bar. */
    float along(const Vector2& point) const { return m_vertical ? point.y : point.x; }
    /** Length of the bar along the scrolling direction. */
    float barLength(const Rect2D& bar) const;
    /** Writes clamp(k, 0, scale) × extent; a NaN k counts as 0. */
    void setPositionClamped(float k);

    Pointer<float> m_offset;
    float m_extent;
    float m_contentLength;
    State m_state = NONE;
    bool m_vertical;
    float m_dragStartPosition = 0.0f;
    Vector2 m_dragStartMouse = Vector2(0.0f, 0.0f);
};

} // namespace Tarrow
