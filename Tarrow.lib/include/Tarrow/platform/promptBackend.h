// What the prompt can reach on this machine: a person at a terminal, a display for a small dialog
// window of our own, or nobody (tests, services), in which case nothing may wait for an answer.
#pragma once

#include <string>
#include <vector>

namespace Tarrow::platform {

/** True when the environment variable TARROW_NONINTERACTIVE is set to anything but "" or "0". */
bool nonInteractiveSetting();

/** True when standard input is a terminal a person can type on. */
bool hasTerminal();

/**
 Reads one key from the terminal as soon as it is pressed, without echo; the terminal's mode is
 restored before returning. Returns the key's byte, or -1 at the end of the input.
*/
int readTerminalKey();

/** Where one button of the dialog sits, in dialog units. */
struct PromptButtonPlacement {
    int x;
    int width;
};

/**
 The dialog's row of buttons for that many choices: equal widths of (338 - 2 * count) / count,
 the first at x 2, each next one 2 units after the previous one.
*/
std::vector<PromptButtonPlacement> promptButtonPlacements(int count);

/**
 Shows the dialog window: the title as its caption, the text in a fixed-pitch font and one button
 per choice. Return, Space, the mouse and the digit keys 0-9 choose; Tab and the arrows move the
 focus, which starts on the first button. The close box and Escape do not answer, and buttons
 past the tenth do nothing. Blocks until a choice is made; returns its index, or -1 when no
 display can be opened.
*/
int windowPrompt(const std::string& title, const std::string& text, const std::vector<std::string>& choices);

} // namespace Tarrow::platform
