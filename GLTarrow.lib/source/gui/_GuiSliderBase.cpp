// Slider dragging and drawing, shared by every value type.
#include <GLTarrow/gui/_GuiSliderBase.h>

#include <GLTarrow/gui/GuiTheme.h>

namespace Tarrow {

_GuiSliderBase::_GuiSliderBase(GuiContainer* parent, const GuiText& caption, bool horizontal)
    : GuiControl(parent, caption), m_horizontal(horizontal) {}

void _GuiSliderBase::render(RenderDevice*, const std::shared_ptr<GuiTheme>& theme) const {
    // Only horizontal sliders are drawn here; for vertical ones this draws nothing.
    if (m_visible && m_horizontal) {
        theme->renderHorizontalSlider(m_rect, floatValue(), m_enabled, focused() || mouseOver(), m_caption,
                                      m_captionWidth);
    }
}

bool _GuiSliderBase::onEvent(const TEvent& event) {
    if (!m_visible) {
        return false;
    }
    const std::shared_ptr<GuiTheme> t = theme();
    if (event.type == TEventType::MOUSE_BUTTON_DOWN) {
        if (t == nullptr) {
            return false;
        }
        // Positions are in the same space as m_rect, since GuiWindow hands controls events in
        // their parent's client coordinates.
        const Vector2 mouse = event.mousePosition();
        const float p = floatValue();
        const Rect2D thumb = t->horizontalSliderToThumbBounds(m_rect, p, m_captionWidth);
        const Rect2D track = t->horizontalSliderToTrackBounds(m_rect, m_captionWidth);
        // Pressing the thumb starts a drag without changing the value; pressing elsewhere on the
        // track jumps straight to that point.
        if (thumb.contains(mouse)) {
            m_inDrag = true;
            m_dragStart = mouse;
            m_dragStartValue = p;
            fireEvent(TEventType::GUI_DOWN);
            fireEvent(TEventType::GUI_CHANGE);
            return true;
        }
        if (track.contains(mouse)) {
            // The value is the fraction along the track: with the track at x0 = 100 and width 200,
            // a press at x = 150 gives 0.25 before clamping.
            setFloatValue(clampPosition((mouse.x - track.x0()) / track.width()));
            m_inDrag = false;
            fireEvent(TEventType::GUI_CHANGE);
            fireEvent(TEventType::GUI_ACTION);
            return true;
        }
        return false;
    }
    if (event.type == TEventType::MOUSE_MOTION && m_inDrag) {
        const float trackWidth = t != nullptr ? t->horizontalSliderToTrackBounds(m_rect, m_captionWidth).width() : 0.0f;
        const Vector2 mouse = event.mousePosition();
        // The value moves by the mouse's displacement over the track width from the value at the
        // press: from 0.4, 50 pixels on a 200-pixel track gives 0.65.
        setFloatValue(clampPosition((mouse.x - m_dragStart.x) / trackWidth + m_dragStartValue));
        fireEvent(TEventType::GUI_CHANGE);
        return true;
    }
    if (event.type == TEventType::MOUSE_BUTTON_UP && m_inDrag) {
        m_inDrag = false;
        fireEvent(TEventType::GUI_UP);
        // ACTION fires on release after a drag, and on a track press, but never on each drag step.
        fireEvent(TEventType::GUI_ACTION);
        return true;
    }
    return false;
}

} // namespace Tarrow
