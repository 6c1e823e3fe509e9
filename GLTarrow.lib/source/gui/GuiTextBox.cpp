// The text box: editing keys with their own repeat clock, the blinking cursor, mouse placement of
// the cursor, clipboard paste and cut, and the two ways of writing the edit back.
#include <GLTarrow/gui/GuiTextBox.h>

#include <GLTarrow/draw/TFont.h>
#include <GLTarrow/gui/GuiWindow.h>
#include <GLTarrow/window/OSWindow.h>
#include <GLTarrow/window/TKey.h>
#include <Tarrow/core/System.h>

#include <algorithm>
#include <cmath>

namespace Tarrow {

namespace {

constexpr double initialRepeatDelay = 0.25;
constexpr double repeatInterval = 1.0 / 18.0;
constexpr double blinkRate = 3.0;

bool isRepeatingKey(int32_t sym) {
    switch (sym) {
    case TKey::BACKSPACE:
    case TKey::DELETE:
    case TKey::RIGHT:
    case TKey::LEFT:
    case TKey::HOME:
    case TKey::END:
        return true;
    default:
        return false;
    }
}

// One blink clock for every text box, started by the first one drawn.
double blinkStartTime() {
    static const double start = System::time();
    return start;
}

} // namespace

GuiTextBox::GuiTextBox(GuiContainer* parent, const GuiText& caption, const Pointer<std::string>& value,
                       Update update, GuiTheme::TextBoxStyle style)
    : GuiControl(parent, caption), m_value(value), m_update(update), m_cursor("|"), m_style(style) {}

void GuiTextBox::setRect(const Rect2D& r) {
    m_rect = r;
    const std::shared_ptr<GuiTheme> t = theme();
    m_clickRect = t != nullptr ? t->textBoxToClickBounds(r, m_captionWidth) : r;
}

void GuiTextBox::commit() {
    m_value.setValue(m_userValue);
}

void GuiTextBox::changed() {
    if (m_editing && m_update == IMMEDIATE_UPDATE) {
        m_oldValue = m_userValue;
        commit();
        fireEvent(TEventType::GUI_CHANGE);
    }
}

void GuiTextBox::clampCursor() {
    m_cursorPosition = std::clamp(m_cursorPosition, 0, int(m_userValue.size()));
}

void GuiTextBox::processRepeatKey() {
    const int length = int(m_userValue.size());
    switch (m_repeatKey.sym) {
    case TKey::BACKSPACE:
        if (m_cursorPosition > 0) {
            m_userValue.erase(size_t(m_cursorPosition - 1), 1);
            --m_cursorPosition;
        }
        break;
    case TKey::DELETE:
        if (m_cursorPosition < length) {
            m_userValue.erase(size_t(m_cursorPosition), 1);
        }
        break;
    case TKey::RIGHT:
        if (m_cursorPosition < length) {
            ++m_cursorPosition;
        }
        break;
    case TKey::LEFT:
        if (m_cursorPosition > 0) {
            --m_cursorPosition;
        }
        break;
    case TKey::HOME:
        m_cursorPosition = 0;
        break;
    case TKey::END:
        m_cursorPosition = length;
        break;
    default:
        break;
    }
}

void GuiTextBox::startEditing() {
    m_userValue = m_value.getValue();
    m_oldValue = m_userValue;
    clampCursor();
    m_editing = true;
}

bool GuiTextBox::onEvent(const TEvent& event) {
    if (!m_visible) {
        return false;
    }
    // Input can arrive between gaining the focus and the next render, which is where editing
    // starts: it must act on the bound text, never on what an earlier (perhaps cancelled) edit left.
    if (!m_editing && focused() &&
        (event.type == TEventType::KEY_DOWN || event.type == TEventType::KEY_REPEAT ||
         event.type == TEventType::CHAR_INPUT || event.type == TEventType::MOUSE_BUTTON_UP)) {
        startEditing();
    }
    switch (event.type) {
    case TEventType::KEY_DOWN:
    case TEventType::KEY_REPEAT: {
        const int32_t sym = event.key.sym;
        const bool control = (event.key.mod & KEYMOD_CTRL) != 0;
        const bool shift = (event.key.mod & KEYMOD_SHIFT) != 0;
        if (sym == TKey::TAB || sym == TKey::RETURN) {
            setFocused(false);
            if (sym == TKey::RETURN) {
                // Text that matches the bound value has nothing to write; writing it anyway would let
                // a number box store the rounded number it shows in place of the value itself.
                if (m_userValue != m_value.getValue()) {
                    m_oldValue = m_userValue;
                    commit();
                }
                fireEvent(TEventType::GUI_ACTION);
            }
            return true;
        }
        if (sym == TKey::ESCAPE) {
            m_editing = false;
            fireEvent(TEventType::GUI_CANCEL);
            setFocused(false);
            return true;
        }
        if (isRepeatingKey(sym)) {
            m_repeatKey = event.key;
            m_nextRepeatTime = System::time() + initialRepeatDelay;
            processRepeatKey();
            changed();
            return true;
        }
        if ((control && (sym == 'v' || sym == 'y')) || (shift && sym == TKey::INSERT)) {
            m_userValue = OSWindow::getClipboardText();
            clampCursor();
            changed();
            return true;
        }
        if (control && sym == 'k') {
            clampCursor();
            OSWindow::setClipboardText(m_userValue.substr(size_t(m_cursorPosition)));
            m_userValue.erase(size_t(m_cursorPosition));
            changed();
            return true;
        }
        // The characters themselves arrive as CHAR_INPUT.
        return sym >= 32 && sym <= 122;
    }
    case TEventType::KEY_UP:
        if (m_repeatKey.sym != 0 && event.key.sym == m_repeatKey.sym) {
            m_repeatKey.sym = 0;
            return true;
        }
        return false;
    case TEventType::CHAR_INPUT: {
        const uint16_t c = event.character.unicode;
        // Only characters the fonts can show: never a different one cut down to its low byte.
        if (c < 32 || c > 126) {
            return false;
        }
        clampCursor();
        m_userValue.insert(size_t(m_cursorPosition), 1, char(c));
        ++m_cursorPosition;
        changed();
        return false;
    }
    case TEventType::MOUSE_BUTTON_UP:
        placeCursor(event.mousePosition().x);
        return false;
    default:
        return false;
    }
}

void GuiTextBox::placeCursor(float mouseX) {
    const std::shared_ptr<GuiTheme> t = theme();
    const int length = int(m_userValue.size());
    if (t == nullptr || length < 2) {
        return;
    }
    const GuiTheme::TextStyle& style = t->defaultTextStyle();
    if (style.font == nullptr) {
        return;
    }
    clampCursor();
    // A prefix is as wide as the sum of its characters' advances, so running sums measure every
    // prefix in one pass; measuring each prefix anew made a click in a long text quadratic.
    const float size = m_textSize >= 0.0f ? m_textSize : style.size;
    const auto advance = [&](int index) { return style.font->bounds(String(1, m_userValue[size_t(index)]), size).x; };
    float beforeCursor = 0.0f;
    for (int i = 0; i < m_cursorPosition; ++i) {
        beforeCursor += advance(i);
    }
    const GuiTheme::Pad& pad = t->textBoxStyle().textPad;
    const float inner = m_clickRect.width() - (pad.topLeft.x + pad.bottomRight.x);
    const float scroll = std::max(0.0f, beforeCursor - inner);
    const float x = mouseX - (m_rect.x0() + m_captionWidth) + scroll - pad.topLeft.x;
    float prefix = 0.0f;
    for (int i = 1; i < length; ++i) {
        prefix += advance(i - 1);
        if (x < prefix) {
            m_cursorPosition = i - 1;
            return;
        }
    }
    m_cursorPosition = length;
}

void GuiTextBox::advanceFrame() {
    const bool isFocused = focused();
    if (m_editing && isFocused) {
        const std::string current = m_value.getValue();
        if (current != m_oldValue) {
            // Someone else changed the value while we edit it.
            m_userValue = current;
            m_oldValue = current;
            clampCursor();
        }
    } else if (m_editing) {
        if (m_update == DELAYED_UPDATE && m_userValue != m_oldValue) {
            m_oldValue = m_userValue;
            commit();
            fireEvent(TEventType::GUI_CHANGE);
        }
        m_editing = false;
    } else if (isFocused) {
        startEditing();
    }

    if (m_repeatKey.sym != 0 && System::time() > m_nextRepeatTime) {
        processRepeatKey();
        changed();
        m_nextRepeatTime = System::time() + repeatInterval;
    }
}

bool GuiTextBox::cursorVisible() const {
    const double now = System::time();
    if (m_repeatKey.sym != 0 || now < m_nextRepeatTime + 1.0 / 3.0) {
        return true;
    }
    return (int64_t(std::floor((now - blinkStartTime()) * blinkRate)) & 1) != 0;
}

void GuiTextBox::render(RenderDevice*, const std::shared_ptr<GuiTheme>& theme) const {
    if (!m_visible) {
        return;
    }
    blinkStartTime();
    // Drawing is where a box notices the focus coming and going: it follows the frames.
    const_cast<GuiTextBox*>(this)->advanceFrame();
    const GuiText text(m_editing ? m_userValue : m_value.getValue(), nullptr, m_textSize);
    theme->renderTextBox(m_rect, m_enabled, focused(), m_caption, m_captionWidth, text,
                         cursorVisible() ? m_cursor : GuiText(), m_cursorPosition, m_style);
}

} // namespace Tarrow
