// GuiTheme: the style records of the theme text. Every record is a table named after its type;
// required keys raise Any's KeyNotFound, wrong names and kinds a ParseError at the skin's line.
#include <GLTarrow/gui/GuiTheme.h>

#include <GLTarrow/draw/TFont.h>
#include <Tarrow/core/Any.h>
#include <Tarrow/core/Log.h>

namespace Tarrow {

namespace {

// Checks the record's name before its type, then returns the same Any. The return value lets
// callers chain, though every caller here ignores it.
const Any& record(const Any& any, const char* name) {
    any.verifyName(name);
    any.verifyType(Any::TABLE);
    return any;
}

Vector2 vector2(const Any& any) {
    return Vector2(any);
}

Rect2D rect(const Any& any) {
    return Rect2D(any);
}

// Adds the components pairwise. It is used to combine the window's pads.
Vector2 sum(const Vector2& a, const Vector2& b) {
    return Vector2(a.x + b.x, a.y + b.y);
}

// The optional font keys every control record may carry.
void readFonts(const Any& any, GuiTheme::TextStyle& textStyle, GuiTheme::TextStyle& disabledTextStyle) {
    // Only keys that are present overwrite a style. An absent key keeps whatever the caller
    // preset, which GuiTheme::deserialize sets to the theme defaults.
    if (any.containsKey("font")) {
        textStyle.deserialize(any["font"]);
    }
    if (any.containsKey("disabledFont")) {
        disabledTextStyle.deserialize(any["disabledFont"]);
    }
}

} // namespace

void GuiTheme::TextStyle::deserialize(const Any& any) {
    // Every key is optional, and an absent key keeps the style's current value. This lets a record
    // be a partial layer over a copied style. For example, a disabledFont that names only color
    // keeps the default face and size.
    record(any, "TextStyle");
    if (any.containsKey("face")) {
        const Any& face = any["face"];
        // An empty path means the face could not be resolved. In that case the old font is kept
        // and only a warning is logged.
        const String path = face.resolveStringAsFilename(true);
        if (!path.empty()) {
            font = TFont::fromFile(path);
        } else {
            logPrintf("GuiTheme Warning: could not find font %s\n", face.string().c_str());
        }
    }
    if (any.containsKey("size")) {
        size = float(any["size"].number());
    }
    if (any.containsKey("color")) {
        color = Color4(any["color"]);
    }
    if (any.containsKey("outlineColor")) {
        outlineColor = Color4(any["outlineColor"]);
    }
}

void GuiTheme::Fill::deserialize(const Any& any) {
    record(any, "Fill");
    // source, hmode and vmode are all required keys.
    source = rect(any["source"]);
    // Anything but the exact word TILE stretches.
    hmode = any["hmode"].string() == "TILE" ? TILE : STRETCH;
    vmode = any["vmode"].string() == "TILE" ? TILE : STRETCH;
}

void GuiTheme::StretchRectH::deserialize(const Any& any) {
    record(any, "StretchRectH");
    // left and right are fixed rects, while center is a Fill whose modes decide how the middle
    // span is drawn.
    left = rect(any["left"]);
    center.deserialize(any["center"]);
    right = rect(any["right"]);
}

void GuiTheme::StretchRectV::deserialize(const Any& any) {
    record(any, "StretchRectV");
    top = rect(any["top"]);
    center.deserialize(any["center"]);
    bottom = rect(any["bottom"]);
}

void GuiTheme::StretchRectHV::deserialize(const Any& any) {
    record(any, "StretchRectHV");
    // The five parts are each read as their own records. top and bottom carry the corner rects,
    // which TextBox reads through base.top.left.
    top.deserialize(any["top"]);
    centerLeft.deserialize(any["centerLeft"]);
    centerCenter.deserialize(any["centerCenter"]);
    centerRight.deserialize(any["centerRight"]);
    bottom.deserialize(any["bottom"]);
}

void GuiTheme::Pad::deserialize(const Any& any) {
    record(any, "Pad");
    topLeft = vector2(any["topLeft"]);
    bottomRight = vector2(any["bottomRight"]);
}

void GuiTheme::Button::Pair::deserialize(const Any& any) {
    record(any, "Button::Pair");
    down = vector2(any["down"]);
    up = vector2(any["up"]);
}

void GuiTheme::Button::Focus::deserialize(const Any& any) {
    record(any, "Button::Focus");
    focused.deserialize(any["focused"]);
    defocused.deserialize(any["defocused"]);
}

void GuiTheme::Button::deserialize(const Any& any) {
    record(any, "Button");
    // Fonts are read first but only overwrite what the caller preset. The remaining keys are
    // required.
    readFonts(any, textStyle, disabledTextStyle);
    base.deserialize(any["base"]);
    textOffset = vector2(any["textOffset"]);
    enabled.deserialize(any["enabled"]);
    disabled.deserialize(any["disabled"]);
}

void GuiTheme::Checkable::Pair::deserialize(const Any& any) {
    record(any, "Checkable::Pair");
    checked = rect(any["checked"]);
    unchecked = rect(any["unchecked"]);
}

void GuiTheme::Checkable::Focus::deserialize(const Any& any) {
    record(any, "Checkable::Focus");
    focused.deserialize(any["focused"]);
    defocused.deserialize(any["defocused"]);
}

void GuiTheme::Checkable::deserialize(const Any& any) {
    record(any, "Checkable");
    readFonts(any, textStyle, disabledTextStyle);
    enabled.deserialize(any["enabled"]);
    disabled.deserialize(any["disabled"]);
    textOffset = vector2(any["textOffset"]);
}

void GuiTheme::Window::deserialize(const Any& any) {
    record(any, "Window");
    // Window does not use readFonts. Its defocused style is copied from the window's own text
    // style after any font override, so a defocusedFont record only layers changes over that. For
    // example, a font record that sets only color leaves defocusedTextStyle with the new color
    // too, unless defocusedFont overrides it.
    if (any.containsKey("font")) {
        textStyle.deserialize(any["font"]);
    }
    defocusedTextStyle = textStyle;
    if (any.containsKey("defocusedFont")) {
        defocusedTextStyle.deserialize(any["defocusedFont"]);
    }
    base.deserialize(any["base"]);
    borderPad.deserialize(any["borderPad"]);
    borderThickness.deserialize(any["borderThickness"]);
    Pad clientPad;
    // clientPad is local: only its sum with borderThickness is stored. For example, clientPad
    // topLeft (4,20) plus borderThickness topLeft (2,2) gives netClientPad topLeft (6,22).
    clientPad.deserialize(any["clientPad"]);
    netClientPad.topLeft = sum(clientPad.topLeft, borderThickness.topLeft);
    netClientPad.bottomRight = sum(clientPad.bottomRight, borderThickness.bottomRight);
    focused = vector2(any["focused"]);
    defocused = vector2(any["defocused"]);
}

void GuiTheme::WindowButton::deserialize(const Any& any) {
    record(any, "WindowButton");
    // WindowButton has no text styles, so GuiTheme::deserialize reads closeButton with no preset.
    base = rect(any["base"]);
    focusedDown = vector2(any["focusedDown"]);
    focusedUp = vector2(any["focusedUp"]);
    defocused = vector2(any["defocused"]);
    windowDefocused = vector2(any["windowDefocused"]);
}

void GuiTheme::Pane::deserialize(const Any& any) {
    record(any, "Pane");
    readFonts(any, textStyle, disabledTextStyle);
    frame.deserialize(any["frame"]);
    clientPad.deserialize(any["clientPad"]);
}

void GuiTheme::HSlider::Bar::deserialize(const Any& any) {
    record(any, "HSlider::Bar");
    base.deserialize(any["base"]);
    enabled = vector2(any["enabled"]);
    disabled = vector2(any["disabled"]);
}

void GuiTheme::HSlider::Thumb::Focus::deserialize(const Any& any) {
    record(any, "HSlider::Thumb::Focus");
    focused = vector2(any["focused"]);
    defocused = vector2(any["defocused"]);
}

void GuiTheme::HSlider::Thumb::deserialize(const Any& any) {
    record(any, "HSlider::Thumb");
    base = rect(any["base"]);
    enabled.deserialize(any["enabled"]);
    disabled = vector2(any["disabled"]);
}

void GuiTheme::HSlider::deserialize(const Any& any) {
    record(any, "HSlider");
    readFonts(any, textStyle, disabledTextStyle);
    bar.deserialize(any["bar"]);
    thumb.deserialize(any["thumb"]);
}

void GuiTheme::HScrollBar::Focus::deserialize(const Any& any) {
    record(any, "HScrollBar::Focus");
    focused = vector2(any["focused"]);
    defocused = vector2(any["defocused"]);
}

void GuiTheme::HScrollBar::Bar::deserialize(const Any& any) {
    record(any, "HScrollBar::Bar");
    base.deserialize(any["base"]);
}

void GuiTheme::HScrollBar::Thumb::deserialize(const Any& any) {
    record(any, "HScrollBar::Thumb");
    base.deserialize(any["base"]);
    thumbEnabled.deserialize(any["thumbEnabled"]);
}

void GuiTheme::HScrollBar::deserialize(const Any& any) {
    record(any, "HScrollBar");
    leftButton = rect(any["leftButton"]);
    rightButton = rect(any["rightButton"]);
    readFonts(any, textStyle, disabledTextStyle);
    bar.deserialize(any["bar"]);
    thumb.deserialize(any["thumb"]);
    enabled.deserialize(any["enabled"]);
}

void GuiTheme::VScrollBar::Focus::deserialize(const Any& any) {
    record(any, "VScrollBar::Focus");
    focused = vector2(any["focused"]);
    defocused = vector2(any["defocused"]);
}

void GuiTheme::VScrollBar::Bar::deserialize(const Any& any) {
    record(any, "VScrollBar::Bar");
    base.deserialize(any["base"]);
}

void GuiTheme::VScrollBar::Thumb::deserialize(const Any& any) {
    record(any, "VScrollBar::Thumb");
    base.deserialize(any["base"]);
    thumbEnabled.deserialize(any["thumbEnabled"]);
}

void GuiTheme::VScrollBar::deserialize(const Any& any) {
    record(any, "VScrollBar");
    topButton = rect(any["topButton"]);
    bottomButton = rect(any["bottomButton"]);
    readFonts(any, textStyle, disabledTextStyle);
    bar.deserialize(any["bar"]);
    thumb.deserialize(any["thumb"]);
    enabled.deserialize(any["enabled"]);
    // The width is taken from the top button's height, so it must follow the topButton read. A
    // 16-pixel-tall topButton gives a width of 16.
    width = topButton.height();
}

void GuiTheme::TextBox::Focus::deserialize(const Any& any) {
    record(any, "TextBox::Focus");
    focused = vector2(any["focused"]);
    defocused = vector2(any["defocused"]);
}

void GuiTheme::TextBox::deserialize(const Any& any) {
    record(any, "TextBox");
    readFonts(any, textStyle, disabledTextStyle);
    // contentStyle is copied after readFonts, so it inherits this box's own font override.
    // contentFont then layers only the keys it names over that copy.
    contentStyle = textStyle;
    if (any.containsKey("contentFont")) {
        contentStyle.deserialize(any["contentFont"]);
    }
    base.deserialize(any["base"]);
    textPad.deserialize(any["textPad"]);
    enabled.deserialize(any["enabled"]);
    disabled = vector2(any["disabled"]);
    // Half the height of the top-left corner rect of base, so base must be read first. A corner 8
    // pixels tall gives an inset of 4.
    inset = base.top.left.height() / 2.0f;
}

void GuiTheme::Canvas::deserialize(const Any& any) {
    record(any, "Canvas");
    readFonts(any, textStyle, disabledTextStyle);
    base.deserialize(any["base"]);
    pad.deserialize(any["pad"]);
    enabled.deserialize(any["enabled"]);
    disabled = vector2(any["disabled"]);
}

void GuiTheme::DropDownList::Pair::deserialize(const Any& any) {
    record(any, "DropDownList::Pair");
    down = vector2(any["down"]);
    up = vector2(any["up"]);
}

void GuiTheme::DropDownList::Focus::deserialize(const Any& any) {
    // focused is a nested record, while defocused is a single Vector2.
    record(any, "DropDownList::Focus");
    focused.deserialize(any["focused"]);
    defocused = vector2(any["defocused"]);
}

void GuiTheme::DropDownList::deserialize(const Any& any) {
    record(any, "DropDownList");
    readFonts(any, textStyle, disabledTextStyle);
    base.deserialize(any["base"]);
    textPad.deserialize(any["textPad"]);
    enabled.deserialize(any["enabled"]);
    disabled = vector2(any["disabled"]);
}

void GuiTheme::deserialize(const Any& any) {
    // Unlike the control records, the theme's root table has no name check, only a type check.
    any.verifyType(Any::TABLE);
    // The value is discarded. The read only requires that the format key exist.
    any["format"].number();
    m_defaultTextStyle.deserialize(any["font"]);
    // The disabled default starts as a copy of the normal default, and the required disabledFont
    // record layers only its own keys over it.
    m_defaultDisabledTextStyle = m_defaultTextStyle;
    m_defaultDisabledTextStyle.deserialize(any["disabledFont"]);

    // Each control starts from the theme's text styles; its own font keys override them.
    const auto startFrom = [this](TextStyle& textStyle, TextStyle& disabledTextStyle) {
        textStyle = m_defaultTextStyle;
        disabledTextStyle = m_defaultDisabledTextStyle;
    };

    startFrom(m_checkBox.textStyle, m_checkBox.disabledTextStyle);
    m_checkBox.deserialize(any["checkBox"]);
    startFrom(m_radioButton.textStyle, m_radioButton.disabledTextStyle);
    m_radioButton.deserialize(any["radioButton"]);

    // Index 0 is read from button and index 1 from toolButton. The loop bound 2 matches the array
    // length.
    static const char* const buttonKeys[] = {"button", "toolButton"};
    for (int i = 0; i < 2; ++i) {
        startFrom(m_button[i].textStyle, m_button[i].disabledTextStyle);
        m_button[i].deserialize(any[buttonKeys[i]]);
    }
    m_closeButton.deserialize(any["closeButton"]);
    // The key is required. Any value other than exactly osx selects the other window-button style.
    m_osxWindowButtons = any["windowButtonStyle"].string() == "osx";

    // Indices 0 to 4 of m_window follow this key order. The loop bound 5 matches the array length.
    static const char* const windowKeys[] = {"window", "toolWindow", "dialogWindow", "drawer", "menu"};
    for (int i = 0; i < 5; ++i) {
        m_window[i].textStyle = m_defaultTextStyle;
        // Both window styles start from the normal default, not the disabled one.
        // Window::deserialize then recopies defocusedTextStyle from the window's own style.
        m_window[i].defocusedTextStyle = m_defaultTextStyle;
        m_window[i].deserialize(any[windowKeys[i]]);
    }
    // PANEL has no key of its own and takes a full copy of MENU. The copy must come after the
    // loop, which is when MENU has been read.
    m_window[int(WindowStyle::PANEL)] = m_window[int(WindowStyle::MENU)];

    startFrom(m_hSlider.textStyle, m_hSlider.disabledTextStyle);
    m_hSlider.deserialize(any["horizontalSlider"]);
    static const char* const paneKeys[] = {"simplePane", "ornatePane"};
    for (int i = 0; i < 2; ++i) {
        startFrom(m_pane[i].textStyle, m_pane[i].disabledTextStyle);
        m_pane[i].deserialize(any[paneKeys[i]]);
    }
    startFrom(m_textBox.textStyle, m_textBox.disabledTextStyle);
    m_textBox.deserialize(any["textBox"]);
    startFrom(m_dropDownList.textStyle, m_dropDownList.disabledTextStyle);
    m_dropDownList.deserialize(any["dropDownList"]);
    startFrom(m_canvas.textStyle, m_canvas.disabledTextStyle);
    m_canvas.deserialize(any["canvas"]);
    // m_selection is read with no text-style preset.
    m_selection.deserialize(any["selection"]);
    startFrom(m_vScrollBar.textStyle, m_vScrollBar.disabledTextStyle);
    m_vScrollBar.deserialize(any["verticalScrollBar"]);
    startFrom(m_hScrollBar.textStyle, m_hScrollBar.disabledTextStyle);
    m_hScrollBar.deserialize(any["horizontalScrollBar"]);
}

} // namespace Tarrow
