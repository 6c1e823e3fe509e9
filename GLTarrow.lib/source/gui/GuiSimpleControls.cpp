// Labels, buttons, check boxes and radio buttons: their events and how they ask the theme to draw them.
#include <GLTarrow/gui/GuiButton.h>
#include <GLTarrow/gui/GuiCheckBox.h>
#include <GLTarrow/gui/GuiLabel.h>
#include <GLTarrow/gui/GuiRadioButton.h>

#include <GLTarrow/gui/GuiTheme.h>
#include <GLTarrow/gui/GuiWindow.h>

namespace Tarrow {

namespace {

// Drawn highlighted: the key focus of a focused window, or under the mouse.
bool highlighted(const GuiControl& control) {
    // Either condition alone is enough, so a control that has the focus stays highlighted while
    // the mouse is elsewhere.
    return control.focused() || control.mouseOver();
}

} // namespace

GuiLabel::GuiLabel(GuiContainer* parent, const GuiText& text, TFont::HorizontalAnchor xAlign,
                   TFont::VerticalAnchor yAlign)
    : GuiControl(parent, text), m_xAlign(xAlign), m_yAlign(yAlign) {}

// A hidden label draws nothing; otherwise its rect, caption, both alignments and enabled state go
// to the theme unchanged.
void GuiLabel::render(RenderDevice*, const std::shared_ptr<GuiTheme>& theme) const {
    if (m_visible) {
        theme->renderLabel(m_rect, m_caption, m_xAlign, m_yAlign, m_enabled, true);
    }
}

// The callback runs at the moment of the press, not on release.
GuiButton::GuiButton(GuiContainer* parent, const GuiText& caption, const Callback& callback,
                     GuiTheme::ButtonStyle style)
    : GuiControl(parent, caption), m_callback(callback), m_style(style) {}

void GuiButton::render(RenderDevice*, const std::shared_ptr<GuiTheme>& theme) const {
    if (m_visible) {
        // The pressed look needs both a press on this button and the mouse still over it, so
        // dragging off shows it raised and dragging back shows it pressed again.
        theme->renderButton(m_rect, m_enabled, highlighted(*this), m_down && mouseOver(), m_caption, m_style);
    }
}

// The order on a press is: run the callback, then fire GUI_DOWN. Both press and release are
// reported as handled.
bool GuiButton::onEvent(const TEvent& event) {
    if (!m_visible) {
        return false;
    }
    if (event.type == TEventType::MOUSE_BUTTON_DOWN) {
        m_down = true;
        m_callback.execute();
        fireEvent(TEventType::GUI_DOWN);
        return true;
    }
    // GUI_UP fires for every release this control receives, but GUI_ACTION only follows a press on
    // this button and a release inside m_rect; pressing, dragging out and releasing gives GUI_UP
    // alone.
    if (event.type == TEventType::MOUSE_BUTTON_UP) {
        fireEvent(TEventType::GUI_UP);
        if (m_down && m_rect.contains(event.mousePosition())) {
            fireEvent(TEventType::GUI_ACTION);
        }
        // Cleared after the check, so a later release without a new press never fires GUI_ACTION.
        m_down = false;
        return true;
    }
    return false;
}

// The box keeps no copy of its state: every render and every toggle goes through the bound
// pointer.
GuiCheckBox::GuiCheckBox(GuiContainer* parent, const GuiText& caption, const Pointer<bool>& value,
                         GuiTheme::CheckBoxStyle style)
    : GuiControl(parent, caption), m_value(value), m_style(style) {}

// The click bounds equal the rect unless the style is NORMAL, a theme is present and the rect is
// not empty; then the theme computes them from the rect and the caption.
void GuiCheckBox::setRect(const Rect2D& r) {
    m_rect = r;
    m_clickRect = r;
    const std::shared_ptr<GuiTheme> theme = this->theme();
    if (m_style == GuiTheme::CheckBoxStyle::NORMAL && theme != nullptr && !r.isEmpty()) {
        m_clickRect = theme->checkBoxToClickBounds(r, m_caption);
    }
}

void GuiCheckBox::render(RenderDevice*, const std::shared_ptr<GuiTheme>& theme) const {
    if (!m_visible) {
        return;
    }
    // Any other style draws as a button whose pressed look shows the checked value; TOOL maps to
    // the tool button style and every other style to the normal one.
    if (m_style == GuiTheme::CheckBoxStyle::NORMAL) {
        theme->renderCheckBox(m_rect, m_enabled, highlighted(*this), m_value.getValue(), m_caption);
    } else {
        theme->renderButton(m_rect, m_enabled, highlighted(*this), m_value.getValue(), m_caption,
                            m_style == GuiTheme::CheckBoxStyle::TOOL ? GuiTheme::ButtonStyle::TOOL
                                                                     : GuiTheme::ButtonStyle::NORMAL);
    }
}

// Each press flips the bound value and fires GUI_ACTION; releases are not handled.
bool GuiCheckBox::onEvent(const TEvent& event) {
    if (!m_visible || event.type != TEventType::MOUSE_BUTTON_DOWN) {
        return false;
    }
    m_value.setValue(!m_value.getValue());
    fireEvent(TEventType::GUI_ACTION);
    return true;
}

// Several radio buttons can share one bound int; each writes its own id into it when pressed.
GuiRadioButton::GuiRadioButton(GuiContainer* parent, const GuiText& caption, int id, const Pointer<int>& value,
                               GuiTheme::RadioButtonStyle style)
    : GuiControl(parent, caption), m_value(value), m_id(id), m_style(style) {}

void GuiRadioButton::setRect(const Rect2D& r) {
    m_rect = r;
    m_clickRect = r;
    const std::shared_ptr<GuiTheme> theme = this->theme();
    if (m_style == GuiTheme::RadioButtonStyle::NORMAL && theme != nullptr && !r.isEmpty()) {
        m_clickRect = theme->radioButtonToClickBounds(r, m_caption);
    }
}

void GuiRadioButton::render(RenderDevice*, const std::shared_ptr<GuiTheme>& theme) const {
    if (!m_visible) {
        return;
    }
    if (m_style == GuiTheme::RadioButtonStyle::NORMAL) {
        theme->renderRadioButton(m_rect, m_enabled, highlighted(*this), selected(), m_caption);
    } else {
        theme->renderButton(m_rect, m_enabled, highlighted(*this), selected(), m_caption,
                            m_style == GuiTheme::RadioButtonStyle::TOOL ? GuiTheme::ButtonStyle::TOOL
                                                                        : GuiTheme::ButtonStyle::NORMAL);
    }
}

// A press is always consumed, but GUI_ACTION fires only on a real change: with the value at 2,
// pressing the button with id 2 does nothing, while the button with id 3 sets 3 and fires.
bool GuiRadioButton::onEvent(const TEvent& event) {
    if (!m_visible || event.type != TEventType::MOUSE_BUTTON_DOWN) {
        return false;
    }
    if (m_value.getValue() != m_id) {
        m_value.setValue(m_id);
        fireEvent(TEventType::GUI_ACTION);
    }
    return true;
}

} // namespace Tarrow
