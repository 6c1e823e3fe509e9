// The one record in which window, input and GUI events travel: a type code and per-type fields.
#pragma once

#include <Tarrow/math/Vector2.h>

#include <cstdint>

namespace Tarrow {

class GuiControl;

/** Event type codes. Codes 7, 8 and 9 have no producer but are broadcast like MOUSE_MOTION. */
enum class TEventType : uint8_t {
    KEY_DOWN = 2,
    KEY_UP = 3,
    MOUSE_MOTION = 4,
    MOUSE_BUTTON_DOWN = 5,
    MOUSE_BUTTON_UP = 6,
    QUIT = 12,
    VIDEO_RESIZE = 16,
    CHAR_INPUT = 23,
    GUI_DOWN = 24,
    GUI_UP = 25,
    GUI_ACTION = 26,
    GUI_CHANGE = 27,
    GUI_CANCEL = 28,
    GUI_CLOSE = 29,
    GUI_KEY_FOCUS = 30,
    FILE_DROP = 31,
    MOUSE_SCROLL_2D = 32,
    MOUSE_BUTTON_CLICK = 33,
    KEY_REPEAT = 34,
    FOCUS = 35
};

/** Modifier bits of TEvent::KeyboardEvent::mod. */
enum KeyModifier : int32_t {
    KEYMOD_NONE = 0x0000,
    KEYMOD_LSHIFT = 0x0001,
    KEYMOD_RSHIFT = 0x0002,
    KEYMOD_LCTRL = 0x0040,
    KEYMOD_RCTRL = 0x0080,
    KEYMOD_LALT = 0x0100,
    KEYMOD_RALT = 0x0200,
    KEYMOD_SHIFT = KEYMOD_LSHIFT | KEYMOD_RSHIFT,
    KEYMOD_CTRL = KEYMOD_LCTRL | KEYMOD_RCTRL,
    KEYMOD_ALT = KEYMOD_LALT | KEYMOD_RALT
};

/**
 A window, input or GUI event. Every member starts with the same type byte, so `type` is valid
 whichever member was written. Copied by value; it never owns memory. A new event is all zeros.
*/
union TEvent {
    /** KEY_DOWN, KEY_UP, KEY_REPEAT. */
    struct KeyboardEvent {
        TEventType type;
        uint8_t which;     // always 0
        uint8_t state;     // 1 pressed (also for KEY_REPEAT), 0 released
        uint8_t scancode;  // low byte of the platform's key token
        int32_t sym;       // the TKey code
        int32_t mod;       // KeyModifier bits
        uint16_t unicode;  // the platform's key token itself, not a character
    };

    /** MOUSE_MOTION. */
    struct MouseMotionEvent {
        TEventType type;
        uint8_t which;
        uint8_t state;     // buttons held: bit 0 left, bit 1 middle, bit 2 right, bits 3-7 further buttons
        uint16_t x;        // client-area position, origin top left
        uint16_t y;
        int16_t xrel;      // motion since the previous motion event
        int16_t yrel;
    };

    /** MOUSE_BUTTON_DOWN, MOUSE_BUTTON_UP and MOUSE_BUTTON_CLICK. */
    struct MouseButtonEvent {
        TEventType type;
        uint8_t which;
        uint8_t button;    // 0 left, 1 middle, 2 right, 3 and up further buttons
        union {
            uint8_t state;     // 1 pressed, 0 released
            uint8_t numClicks; // MOUSE_BUTTON_CLICK: always 1
        };
        uint16_t x;
        uint16_t y;
    };

    /** MOUSE_SCROLL_2D. */
    struct MouseScrollEvent {
        TEventType type;
        uint8_t which;
        int16_t dx;        // whole scroll steps
        int16_t dy;
    };

    /** VIDEO_RESIZE: the new client size in pixels. */
    struct ResizeEvent {
        TEventType type;
        int32_t w;
        int32_t h;
    };

    /** CHAR_INPUT: a printable character, 32 to 126. */
    struct CharacterEvent {
        TEventType type;
        uint16_t unicode;
    };

    /** FILE_DROP: where the files were dropped; the names are fetched from the window. */
    struct FileDropEvent {
        TEventType type;
        int32_t x;
        int32_t y;
    };

    /** FOCUS. */
    struct FocusEvent {
        TEventType type;
        uint8_t hasFocus;  // 1 gained, 0 lost
    };

    /** GUI_DOWN to GUI_KEY_FOCUS: the control that fired (the GuiWindow for GUI_CLOSE), not owned. */
    struct GuiEvent {
        TEventType type;
        GuiControl* control;
    };

    TEventType type;
    KeyboardEvent key;
    MouseMotionEvent motion;
    MouseButtonEvent button;
    MouseScrollEvent scroll;
    ResizeEvent resize;
    CharacterEvent character;
    FileDropEvent drop;
    FocusEvent focus;
    GuiEvent gui;

    TEvent();

    /** True for mouse motion, button down, up and click, and scrolling. */
    bool isMouseEvent() const;

    /** The cursor position of a motion or button event; (0, 0) for every other type, scrolling included. */
    Vector2 mousePosition() const;
};

} // namespace Tarrow
