// Panes: the placement rule, rows, packing, hit testing, drawing, and the factories of the simple controls.
#include <GLTarrow/gui/GuiPane.h>

#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gui/GuiButton.h>
#include <GLTarrow/gui/GuiCheckBox.h>
#include <GLTarrow/gui/GuiDropDownList.h>
#include <GLTarrow/gui/GuiLabel.h>
#include <GLTarrow/gui/GuiNumberBox.h>
#include <GLTarrow/gui/GuiRadioButton.h>
#include <GLTarrow/gui/GuiScrollPane.h>
#include <GLTarrow/gui/GuiTabPane.h>
#include <GLTarrow/gui/GuiTextBox.h>
#include <GLTarrow/gui/GuiWindow.h>

#include <algorithm>
#include <cmath>

namespace Tarrow {

namespace {

// This is the width given to a placed control when no new-child width is set, and it also caps a
// label's width when the label has no wider text.
constexpr float defaultChildWidth = 215.0f;

// Both -1 and NaN mean "not set", so for any new-child size left unset the placement code falls
// back to its default.
bool isSet(float value) {
    return value != -1.0f && !std::isnan(value);
}

} // namespace

// Calling setRect here computes the client rect from the theme; with no theme yet, the client rect
// equals the whole rect.
GuiPane::GuiPane(GuiWindow* window, const GuiText& caption, const Rect2D& rect, GuiTheme::PaneStyle style)
    : GuiContainer(window, caption), m_style(style) {
    setRect(rect);
}

GuiPane::GuiPane(GuiContainer* parent, const GuiText& caption, const Rect2D& rect, GuiTheme::PaneStyle style)
    : GuiContainer(parent, caption), m_style(style) {
    setRect(rect);
}

// The pane deletes every child held in its three lists, so a child filed here must not be deleted
// elsewhere.
GuiPane::~GuiPane() {
    for (int i = 0; i < m_containers.size(); ++i) {
        delete m_containers[i];
    }
    for (int i = 0; i < m_controls.size(); ++i) {
        delete m_controls[i];
    }
    for (int i = 0; i < m_labels.size(); ++i) {
        delete m_labels[i];
    }
}

// The theme derives the client area from the caption, so a caption change has to recompute the
// client rect through setRect.
void GuiPane::setCaption(const GuiText& caption) {
    GuiControl::setCaption(caption);
    setRect(m_rect);
}

// The client rect is the theme's inner area for this rect, caption and style; children are placed,
// hit tested and drawn relative to its corner.
void GuiPane::setRect(const Rect2D& r) {
    m_rect = r;
    const std::shared_ptr<GuiTheme> currentTheme = theme();
    m_clientRect = currentTheme != nullptr ? currentTheme->paneToClientBounds(r, m_caption, m_style) : r;
}

// The point arrives in the parent's coordinates and is shifted by the client corner before it goes
// to the children. Containers are asked first and plain controls second, each with the same
// out-parameter.
void GuiPane::findControlUnderMouse(const Vector2& point, GuiControl*& control) {
    if (!m_visible || !m_enabled || !m_clientRect.contains(point)) {
        return;
    }
    const Vector2 inside = point - m_clientRect.min();
    for (int i = 0; i < m_containers.size(); ++i) {
        m_containers[i]->findControlUnderMouse(inside, control);
    }
    for (int i = 0; i < m_controls.size(); ++i) {
        m_controls[i]->findControlUnderMouse(inside, control);
    }
}

// The morph advances even when the pane is hidden, so an animation still reaches its target rect
// while invisible.
void GuiPane::render(RenderDevice* renderDevice, const std::shared_ptr<GuiTheme>& theme) const {
    if (m_morph.active()) {
        // Drawing advances the animation: the pane's rectangle is state of the layout, not of the look.
        m_morph.update(const_cast<GuiPane&>(*this));
    }
    if (!m_visible) {
        return;
    }
    theme->renderPane(m_rect, m_caption, m_style);
    renderChildren(renderDevice, theme);
}

// Labels draw first, then controls, then containers, so containers land on top. When the current
// clip is empty or has no area, nothing is drawn, but the push and pop of the client rect still
// pair up.
void GuiPane::renderChildren(RenderDevice* renderDevice, const std::shared_ptr<GuiTheme>& theme) const {
    theme->pushClientRect(m_clientRect);
    const Rect2D clip = renderDevice->clip2D();
    if (!clip.isEmpty() && clip.width() > 0.0f && clip.height() > 0.0f) {
        for (int i = 0; i < m_labels.size(); ++i) {
            m_labels[i]->render(renderDevice, theme);
        }
        for (int i = 0; i < m_controls.size(); ++i) {
            m_controls[i]->render(renderDevice, theme);
        }
        for (int i = 0; i < m_containers.size(); ++i) {
            m_containers[i]->render(renderDevice, theme);
        }
    }
    theme->popClientRect();
}

// The animation starts from the current rect and advances only as render is called.
void GuiPane::morphTo(const Rect2D& target) {
    m_morph.morph(m_rect, target);
}

// With vertical layout off, the following controls go to the right of the last one; clearing the
// last control makes the first control of the row start a fresh line below everything.
void GuiPane::beginRow() {
    m_verticalLayout = 0;
    m_lastControl = nullptr;
}

// Only the next placement reads this: the control after the row starts a new line below the lowest
// child.
void GuiPane::endRow() {
    m_verticalLayout = 1;
}

// These values persist for every later placement until they are changed again; passing -1 or NaN
// puts a default back in force.
void GuiPane::setNewChildSize(float width, float height, float captionWidth, float captionHeight) {
    m_newChildWidth = width;
    m_newChildHeight = height;
    m_newChildCaptionWidth = captionWidth;
    m_newChildCaptionHeight = captionHeight;
}

// The extent is the largest right and bottom edge over all non-empty children, in client
// coordinates, starting from 0. For example, children ending at (120,50) and (80,90) give
// (120,90).
Vector2 GuiPane::contentsExtent() const {
    Vector2 extent(0.0f, 0.0f);
    const auto grow = [&](const GuiControl* c) {
        if (!c->rect().isEmpty()) {
            extent.x = std::max(extent.x, c->rect().x1());
            extent.y = std::max(extent.y, c->rect().y1());
        }
    };
    for (int i = 0; i < m_controls.size(); ++i) {
        grow(m_controls[i]);
    }
    for (int i = 0; i < m_containers.size(); ++i) {
        grow(m_containers[i]);
    }
    for (int i = 0; i < m_labels.size(); ++i) {
        grow(m_labels[i]);
    }
    return extent;
}

// The pane first shrinks to its frame alone, which is the rect size minus the client size. Child
// panes are packed before the contents are measured, so their packed sizes count, and then the
// bounds grow to fit.
void GuiPane::pack() {
    setSize(Vector2(m_rect.width() - m_clientRect.width(), m_rect.height() - m_clientRect.height()));
    for (int i = 0; i < m_containers.size(); ++i) {
        if (GuiPane* pane = dynamic_cast<GuiPane*>(m_containers[i])) {
            pane->pack();
        }
    }
    increaseBounds(contentsExtent());
}

// On a new row, the next control goes to x = 4, below the lowest child and never above y = 4;
// otherwise it sits to the right of the last control at the same top. For example, after
// (4,4)-(219,29) the next control in the row starts at (219,4). When the tool test is on, a
// tool-style control stays in the row even under vertical layout.
Vector2 GuiPane::nextPosition(const GuiControl* control, bool withToolTest) const {
    const bool newRow = withToolTest ? (m_verticalLayout != 0 && !control->toolStyle()) : m_verticalLayout != 0;
    if (newRow || m_lastControl == nullptr) {
        return Vector2(4.0f, std::max(contentsExtent().y, 4.0f));
    }
    return Vector2(m_lastControl->rect().x1(), m_lastControl->rect().y0());
}

// Containers and other controls go in separate lists, which hit testing and drawing visit in their
// own fixed order.
void GuiPane::file(GuiControl* control) {
    if (GuiContainer* container = dynamic_cast<GuiContainer*>(control)) {
        m_containers.append(container);
    } else {
        m_controls.append(control);
    }
}

// The position is taken before anything about the control changes. The width falls back to 215 and
// the height to the caller's default. A caption width or height is forced only on a control that
// already has a nonzero one, so captionless controls stay captionless. The new control becomes the
// one a row continues from.
void GuiPane::placeControl(GuiControl* control, float defaultHeight) {
    const Vector2 position = nextPosition(control, true);
    control->setParent(this);
    const float width = isSet(m_newChildWidth) ? m_newChildWidth : defaultChildWidth;
    const float height = isSet(m_newChildHeight) ? m_newChildHeight : defaultHeight;
    control->setRect(Rect2D::xywh(position, Vector2(width, height)));
    if (isSet(m_newChildCaptionWidth) && control->captionWidth() != 0.0f) {
        control->setCaptionWidth(m_newChildCaptionWidth);
    }
    if (isSet(m_newChildCaptionHeight) && control->captionHeight() != 0.0f) {
        control->setCaptionHeight(m_newChildCaptionHeight);
    }
    increaseBounds(control->rect().max());
    file(control);
    m_lastControl = control;
}

// With no theme this gives zero, so the minimum sizes applied by the callers take over.
Vector2 GuiPane::minButtonSize(const GuiText& caption, GuiTheme::ButtonStyle style) const {
    const std::shared_ptr<GuiTheme> currentTheme = theme();
    return currentTheme != nullptr ? currentTheme->minButtonSize(caption, style) : Vector2(0.0f, 0.0f);
}

// A normal button ends up at least 80 by 25 and grows to the theme's minimum, so a caption needing
// 120 wide gives 120 by 25. Other styles are at least 50 wide and always 25 high.
GuiButton* GuiPane::addButton(const GuiText& caption, const Callback& callback, GuiTheme::ButtonStyle style) {
    GuiButton* button = addControl(new GuiButton(this, caption, callback, style), 25.0f);
    const Vector2 m = minButtonSize(caption, style);
    if (style == GuiTheme::ButtonStyle::NORMAL) {
        button->setSize(std::max(80.0f, m.x), std::max(25.0f, m.y));
    } else {
        button->setSize(std::max(m.x, 50.0f), 25.0f);
    }
    return button;
}

// The raw pointer is wrapped in a Pointer, and the box is placed with a default height of 25.
GuiNumberBox<float>* GuiPane::addNumberBox(const GuiText& caption, float* value, const GuiText& units,
                                           GuiTheme::SliderScale scale, float min, float max, float roundIncrement,
                                           GuiTheme::TextBoxStyle style) {
    return addControl(new GuiNumberBox<float>(this, caption, Pointer<float>(value), units, scale, min, max,
                                              roundIncrement, style),
                      25.0f);
}

GuiNumberBox<float>* GuiPane::addNumberBox(const GuiText& caption, const Pointer<float>& value, const GuiText& units,
                                           GuiTheme::SliderScale scale, float min, float max, float roundIncrement,
                                           GuiTheme::TextBoxStyle style) {
    return addControl(new GuiNumberBox<float>(this, caption, value, units, scale, min, max, roundIncrement, style),
                      25.0f);
}

GuiNumberBox<int>* GuiPane::addNumberBox(const GuiText& caption, const Pointer<int>& value, const GuiText& units,
                                         GuiTheme::SliderScale scale, int min, int max, int roundIncrement,
                                         GuiTheme::TextBoxStyle style) {
    return addControl(new GuiNumberBox<int>(this, caption, value, units, scale, min, max, roundIncrement, style),
                      25.0f);
}

// A tool-style check box is sized like a tool button, at least 50 by 25; any other style is sized
// like a normal button, at least 80 by 25.
GuiCheckBox* GuiPane::addCheckBox(const GuiText& caption, const Pointer<bool>& value, GuiTheme::CheckBoxStyle style) {
    GuiCheckBox* box = addControl(new GuiCheckBox(this, caption, value, style), 25.0f);
    if (style == GuiTheme::CheckBoxStyle::TOOL) {
        box->setSize(std::max(minButtonSize(caption, GuiTheme::ButtonStyle::TOOL).x, 50.0f), 25.0f);
    } else {
        const Vector2 m = minButtonSize(caption, GuiTheme::ButtonStyle::NORMAL);
        box->setSize(std::max(80.0f, m.x), std::max(25.0f, m.y));
    }
    return box;
}

// In this overload, only the button and tool styles are resized, so any other style keeps the size
// it was placed with.
GuiRadioButton* GuiPane::addRadioButton(const GuiText& caption, int id, const Pointer<int>& value,
                                        GuiTheme::RadioButtonStyle style) {
    GuiRadioButton* button = addControl(new GuiRadioButton(this, caption, id, value, style), 25.0f);
    if (style == GuiTheme::RadioButtonStyle::BUTTON) {
        button->setSize(std::max(minButtonSize(caption, GuiTheme::ButtonStyle::NORMAL).x, 80.0f), 25.0f);
    } else if (style == GuiTheme::RadioButtonStyle::TOOL) {
        button->setSize(std::max(minButtonSize(caption, GuiTheme::ButtonStyle::TOOL).x, 50.0f), 25.0f);
    }
    return button;
}

// In this overload, every style is resized; a style other than button or tool takes exactly the
// caption's normal-button minimum width and a height of 25.
GuiRadioButton* GuiPane::addRadioButton(const GuiText& caption, int id, int* value, GuiTheme::RadioButtonStyle style) {
    GuiRadioButton* button = addControl(new GuiRadioButton(this, caption, id, Pointer<int>(value), style), 25.0f);
    if (style == GuiTheme::RadioButtonStyle::TOOL) {
        button->setSize(std::max(minButtonSize(caption, GuiTheme::ButtonStyle::TOOL).x, 50.0f), 25.0f);
    } else {
        const Vector2 m = minButtonSize(caption, GuiTheme::ButtonStyle::NORMAL);
        if (style == GuiTheme::RadioButtonStyle::BUTTON) {
            button->setSize(std::max(80.0f, m.x), std::max(25.0f, m.y));
        } else {
            button->setSize(m.x, 25.0f);
        }
    }
    return button;
}

// Labels skip the control placement: the width is at least the text width, otherwise the default
// width capped by the client width, and the height is at least 25. A label is not recorded as the
// last control, so a row continues from the control before it.
GuiLabel* GuiPane::addLabel(const GuiText& caption, TFont::HorizontalAnchor xAlign, TFont::VerticalAnchor yAlign) {
    GuiLabel* label = new GuiLabel(this, caption, xAlign, yAlign);
    const std::shared_ptr<GuiTheme> currentTheme = theme();
    const Vector2 text = currentTheme != nullptr ? currentTheme->textBounds(caption) : Vector2(0.0f, 0.0f);
    const float clientWidth = m_clientRect.isEmpty() ? 0.0f : m_clientRect.width();
    const float width = std::max(text.x, std::min(defaultChildWidth, clientWidth));
    const float height = std::max(text.y, 25.0f);
    label->setRect(Rect2D::xywh(nextPosition(label, false), Vector2(width, height)));
    m_labels.append(label);
    return label;
}

// The theme's frame around an empty client area is measured so the new pane's client area, not its
// border, starts at the next position. The width leaves x on each side of this client width
// (client 300 and x 4 give 292), and the height is the frame alone until children enlarge it.
GuiPane* GuiPane::addPane(const GuiText& caption, GuiTheme::PaneStyle style) {
    const std::shared_ptr<GuiTheme> currentTheme = theme();
    const Rect2D zero = Rect2D::xyxy(0.0f, 0.0f, 0.0f, 0.0f);
    const Rect2D frame = currentTheme != nullptr ? currentTheme->clientToPaneBounds(zero, caption, style) : zero;
    const Vector2 position = nextPosition(nullptr, false);
    const float x = position.x - frame.x0();
    const float y = position.y - frame.y0();
    const float clientWidth = m_clientRect.isEmpty() ? 0.0f : m_clientRect.width();
    const float width = std::max(clientWidth - 2.0f * x, 0.0f);
    GuiPane* pane = new GuiPane(this, caption, Rect2D::xywh(x, y, width, frame.height()), style);
    m_containers.append(pane);
    increaseBounds(pane->rect().max());
    return pane;
}

// The list receives an empty pointer for its string items, since the items come only as GuiText.
GuiDropDownList* GuiPane::addDropDownList(const GuiText& caption, const Array<GuiText>& items,
                                          const Pointer<int>& index, const Callback& callback) {
    GuiDropDownList* list =
        addControl(new GuiDropDownList(this, caption, index, items, Pointer<Array<std::string>>(), callback), 25.0f);
    return list;
}

// Each string is converted to GuiText and the call forwards to the GuiText overload.
GuiDropDownList* GuiPane::addDropDownList(const GuiText& caption, const Array<std::string>& items,
                                          const Pointer<int>& index, const Callback& callback) {
    Array<GuiText> texts;
    for (int i = 0; i < items.size(); ++i) {
        texts.append(GuiText(items[i]));
    }
    return addDropDownList(caption, texts, index, callback);
}

// The integer update mode is cast straight to GuiTextBox::Update.
GuiTextBox* GuiPane::addTextBox(const GuiText& caption, const Pointer<std::string>& value, int update,
                                GuiTheme::TextBoxStyle style) {
    return addControl(new GuiTextBox(this, caption, value, GuiTextBox::Update(update), style), 25.0f);
}

// The scroll pane keeps the size its constructor gave it and is only shifted to the next position.
// It is not recorded as the last control.
GuiScrollPane* GuiPane::addScrollPane(bool verticalScroll, bool horizontalScroll, int style) {
    GuiScrollPane* pane = new GuiScrollPane(this, verticalScroll, horizontalScroll, style);
    pane->moveBy(nextPosition(pane, false));
    m_containers.append(pane);
    increaseBounds(pane->rect().max());
    return pane;
}

// Unlike the scroll pane, the tab pane becomes the last control, so a row can continue to its
// right.
GuiTabPane* GuiPane::addTabPane(const Pointer<int>& index) {
    GuiTabPane* pane = new GuiTabPane(this, index);
    pane->moveBy(nextPosition(pane, false));
    m_containers.append(pane);
    increaseBounds(pane->rect().max());
    m_lastControl = pane;
    return pane;
}

// The control keeps its own size and is only moved; it is not recorded as the last control, so a
// row continues from the one before it.
GuiControl* GuiPane::addCustom(GuiControl* control) {
    control->setPosition(nextPosition(control, true));
    control->setParent(this);
    file(control);
    increaseBounds(control->rect().max());
    return control;
}

} // namespace Tarrow
