// Blocking questions to the person at the machine: a message and a row of numbered choices.
#pragma once

#include <iosfwd>

namespace Tarrow {

/**
 Shows the message with one button per choice and returns the index chosen, or -1 when nobody
 can be asked. Needs no application window. The form is picked at run time: a dialog window when
 useGui is set and a display is there, the text form on a terminal, and the dialog window again
 when there is no terminal but a display. When TARROW_NONINTERACTIVE is set, or neither a
 display nor a terminal is there, the title and message go to standard error and -1 comes back
 at once, so nothing ever waits for a person who is not there.
*/
int prompt(const char* title, const char* text, const char** choices, int count, bool useGui);

/**
 The text form: prints to output and reads one key per answer from input. At most the first ten
 choices are offered; with fewer than two, any key answers 0. Returns -1 when the input ends
 before a valid choice.
*/
int textPrompt(const char* title, const char* text, const char** choices, int count, std::istream& input,
               std::ostream& output);

} // namespace Tarrow
