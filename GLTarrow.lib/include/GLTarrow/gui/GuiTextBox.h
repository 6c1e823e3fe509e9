// The toolkit's single-line text editor: a caption, then a field bound to a string it does not own.
#pragma once

#include <GLTarrow/gui/GuiControl.h>
#include <GLTarrow/gui/GuiTheme.h>
#include <GLTarrow/window/TEvent.h>
#include <Tarrow/core/Pointer.h>

#include <string>

namespace Tarrow {

/**
 While it holds the key focus the box edits a private copy of the bound text. IMMEDIATE_UPDATE
 writes the copy back after every change; DELAYED_UPDATE writes it on Return or when the focus
 moves away, and Escape drops the edit. Editing keys repeat on their own clock (0.25 s, then 18 per
 second, at most once per frame), so a held Backspace behaves the same at any OS repeat rate.
*/
class GuiTextBox : public GuiControl {
public:
    enum Update { IMMEDIATE_UPDATE = 0, DELAYED_UPDATE = 1 };

    GuiTextBox(GuiContainer* parent, const GuiText& caption, const Pointer<std::string>& value,
               Update update = DELAYED_UPDATE, GuiTheme::TextBoxStyle style = GuiTheme::TextBoxStyle::NORMAL);

    /** The click rectangle is the field right of the caption: a press on the caption misses the box. */
    void setRect(const Rect2D& r) override;
    /** Also where editing starts and ends, and where held keys repeat: the box follows the frames. */
    void render(RenderDevice* renderDevice, const std::shared_ptr<GuiTheme>& theme) const override;
    bool onEvent(const TEvent& event) override;

    /** Writes the text being edited through the binding (a read-only binding ignores it). */
    virtual void commit();

    Update update() const { return m_update; }
    GuiTheme::TextBoxStyle style() const { return m_style; }
    /** The text being edited (meaningful while editing). */
    const std::string& editText() const { return m_userValue; }
    int cursorPosition() const { return m_cursorPosition; }
    bool editing() const { return m_editing; }
    /** Whether the cursor would be drawn now. */
    bool cursorVisible() const;
    /** The size the field's text is drawn at; negative: the skin's. */
    float textSize() const { return m_textSize; }
    void setTextSize(float size) { m_textSize = size; }

protected:
    Pointer<std::string> m_value;

private:
    /** Loads the bound text into the edit: the edit is open from here on. */
    void startEditing();
    /** Applies the held editing key once. */
    void processRepeatKey();
    /** In IMMEDIATE_UPDATE mode while editing: write the text and fire GUI_CHANGE. */
    void changed();
    void placeCursor(float mouseX);
    void clampCursor();
    /** Starts or ends editing to follow the key focus, and repeats a held key when it is due. */
    void advanceFrame();

    std::string m_userValue;
    int m_cursorPosition = 0;
    bool m_editing = false;
    std::string m_oldValue;
    Update m_update;
    GuiText m_cursor;
    TEvent::KeyboardEvent m_repeatKey{};
    double m_nextRepeatTime = 0.0;
    GuiTheme::TextBoxStyle m_style;
    float m_textSize = -1.0f;
};

} // namespace Tarrow
