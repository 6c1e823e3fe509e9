// Display names of key codes.
#include <GLTarrow/window/TKey.h>

#include <cctype>
#include <cstdio>

namespace Tarrow {

namespace {

// Names of consecutive code ranges; a null entry falls through to the hexadecimal form.
const char* const s_keypadNames[] = {"Keypad .", "Keypad \\", "Keypad *", "Keypad -", "Keypad +", "Keypad Enter", "Keypad ="};
// Each table is read by offset from its first code, so the codes from TKey::UP onward must follow
// this order with no gaps.
const char* const s_navigationNames[] = {"Up", "Down", "Right", "Left", "Ins", "Home", "End", "Pg Up", "Pg Dn"};
const char* const s_modifierNames[] = {"Num Lock", "Caps Lock", "Scrl Lock", "R Shift", "L Shift", "R Ctrl", "L Ctrl",
                                       "R Alt", "L Alt", "R Meta", "L Meta", "L Win", "R Win", "Alt Gr"};
const char* const s_systemNames[] = {"Help", "Print", "Sys Req", "Break"};
const char* const s_mouseNames[] = {"L Mouse", "Mid Mouse", "R Mouse", "MWheel Up", "MWheel Dn"};
const char* const s_controllerNames[] = {"A Button",     "B Button",       "X Button",       "Y Button",
                                         "Lt Bumper",    "Rt Bumper",      "Back Button",    "Start Button",
                                         "Lt Stick Press", "Rt Stick Press", "DPad Up",      "DPad Rt",
                                         "DPad Dn",      "DPad Lt",        "Guide Button"};

// A run of count consecutive codes starting at first, with one name per code.
struct NamedRange {
    int32_t first;
    const char* const* names;
    int32_t count;
};

// Takes the count from the array's size, so adding a name to a table widens its range.
template <size_t N>
constexpr NamedRange namedRange(int32_t first, const char* const (&names)[N]) {
    return NamedRange{first, names, static_cast<int32_t>(N)};
}

// Searched after the fixed names, keypad digits and function keys; the first range containing the
// code wins.
const NamedRange s_namedRanges[] = {
    namedRange(TKey::KEYPAD_PERIOD, s_keypadNames), namedRange(TKey::UP, s_navigationNames),
    namedRange(TKey::NUM_LOCK, s_modifierNames),    namedRange(TKey::HELP, s_systemNames),
    namedRange(TKey::LEFT_MOUSE, s_mouseNames),     namedRange(TKey::CONTROLLER_A, s_controllerNames),
};

} // namespace

std::string TKey::toString() const {
    switch (m_code) {
    case BACKSPACE: return "Bksp";
    case TAB: return "Tab";
    case CLEAR: return "Clear";
    case RETURN: return "Enter";
    case PAUSE: return "Pause";
    case ESCAPE: return "Esc";
    case SPACE: return "Spc";
    case DELETE: return "Del";
    default: break;
    }

    // Printable keys show themselves; '%', the upper-case letters and "{|}~" have no name of their own.
    if ((m_code >= 33 && m_code <= 36) || (m_code >= 38 && m_code <= 64) || (m_code >= 91 && m_code <= 122)) {
        // Letters are shown in upper case: 'a' (97) gives "A". Digits and punctuation pass through
        // unchanged.
        return std::string(1, static_cast<char>(std::toupper(m_code)));
    }
    if (m_code >= KEYPAD_0 && m_code <= KEYPAD_9) {
        // KEYPAD_0 + 7 gives "Keypad 7". This relies on the ten keypad digit codes being
        // consecutive.
        return "Keypad " + std::to_string(m_code - KEYPAD_0);
    }
    if (m_code >= F1 && m_code <= F15) {
        // Counts from one: F1 + 11 gives "F12".
        return "F" + std::to_string(m_code - F1 + 1);
    }
    for (const NamedRange& range : s_namedRanges) {
        if (m_code >= range.first && m_code < range.first + range.count) {
            // For example, LEFT_MOUSE + 2 gives "R Mouse".
            return range.names[m_code - range.first];
        }
    }

    char text[32];
    // Anything that matched nothing prints its code in lower-case hexadecimal: a code of 300 gives
    // "Key 0x12c". Thirty-two bytes leave room for any unsigned value.
    std::snprintf(text, sizeof(text), "Key 0x%x", static_cast<unsigned int>(m_code));
    return text;
}

} // namespace Tarrow
