// Key codes shared by the keyboard, the mouse buttons and the game-controller buttons, with
// their display names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace Tarrow {

/**
 One key code. Printable keys use their ASCII code (letters always lower case); the named keys,
 mouse buttons and controller buttons follow at 256 and above. Codes 297-299, 314 and 320-323 are
 unassigned; the highest code is 343, so per-key tables hold CODE_COUNT entries.
*/
class TKey {
public:
    enum Value : int32_t {
        UNKNOWN = 0,
        BACKSPACE = 8,
        TAB = 9,
        CLEAR = 12,
        RETURN = 13,
        PAUSE = 19,
        ESCAPE = 27,
        SPACE = 32,
        DELETE = 127,

        KEYPAD_0 = 256,
        KEYPAD_1 = 257,
        KEYPAD_2 = 258,
        KEYPAD_3 = 259,
        KEYPAD_4 = 260,
        KEYPAD_5 = 261,
        KEYPAD_6 = 262,
        KEYPAD_7 = 263,
        KEYPAD_8 = 264,
        KEYPAD_9 = 265,
        KEYPAD_PERIOD = 266,
        KEYPAD_DIVIDE = 267,
        KEYPAD_MULTIPLY = 268,
        KEYPAD_MINUS = 269,
        KEYPAD_PLUS = 270,
        KEYPAD_ENTER = 271,
        KEYPAD_EQUALS = 272,

        UP = 273,
        DOWN = 274,
        RIGHT = 275,
        LEFT = 276,
        INSERT = 277,
        HOME = 278,
        END = 279,
        PAGE_UP = 280,
        PAGE_DOWN = 281,

        F1 = 282,
        F2 = 283,
        F3 = 284,
        F4 = 285,
        F5 = 286,
        F6 = 287,
        F7 = 288,
        F8 = 289,
        F9 = 290,
        F10 = 291,
        F11 = 292,
        F12 = 293,
        F13 = 294,
        F14 = 295,
        F15 = 296,

        NUM_LOCK = 300,
        CAPS_LOCK = 301,
        SCROLL_LOCK = 302,
        RIGHT_SHIFT = 303,
        LEFT_SHIFT = 304,
        RIGHT_CTRL = 305,
        LEFT_CTRL = 306,
        RIGHT_ALT = 307,
        LEFT_ALT = 308,
        RIGHT_META = 309,
        LEFT_META = 310,
        LEFT_WIN = 311,
        RIGHT_WIN = 312,
        ALT_GR = 313,

        HELP = 315,
        PRINT = 316,
        SYS_REQ = 317,
        BREAK = 318,
        MENU = 319,

        // Mouse button b is LEFT_MOUSE + b.
        LEFT_MOUSE = 324,
        MIDDLE_MOUSE = 325,
        RIGHT_MOUSE = 326,
        MOUSE_WHEEL_UP = 327,
        MOUSE_WHEEL_DOWN = 328,

        // Controller button i is CONTROLLER_A + i.
        CONTROLLER_A = 329,
        CONTROLLER_B = 330,
        CONTROLLER_X = 331,
        CONTROLLER_Y = 332,
        CONTROLLER_LEFT_BUMPER = 333,
        CONTROLLER_RIGHT_BUMPER = 334,
        CONTROLLER_BACK = 335,
        CONTROLLER_START = 336,
        CONTROLLER_LEFT_STICK_PRESS = 337,
        CONTROLLER_RIGHT_STICK_PRESS = 338,
        CONTROLLER_DPAD_UP = 339,
        CONTROLLER_DPAD_RIGHT = 340,
        CONTROLLER_DPAD_DOWN = 341,
        CONTROLLER_DPAD_LEFT = 342,
        CONTROLLER_GUIDE = 343,

        LAST = 343
    };

    /** Entries of a table indexed by key code (0 to LAST). */
    static constexpr int CODE_COUNT = LAST + 1;

    constexpr TKey() = default;
    constexpr TKey(int32_t code) : m_code(code) {}

    // Comparison goes through the code, so a key compares with another key or with a plain code.
    constexpr operator int32_t() const { return m_code; }
    constexpr int32_t code() const { return m_code; }

    /** The display name ("Esc", "A", "Keypad 0", "F10", "L Mouse"); "Key 0x..." for codes without one. */
    std::string toString() const;

    /** A key hashes to its code, so TKey can key a hash table. */
    size_t hashCode() const { return static_cast<size_t>(static_cast<uint32_t>(m_code)); }

private:
    int32_t m_code = 0;
};

} // namespace Tarrow

template <>
struct std::hash<Tarrow::TKey> {
    size_t operator()(const Tarrow::TKey& key) const { return key.hashCode(); }
};
