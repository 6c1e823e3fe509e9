// The report a failed check leaves behind: its text, and the clipboard copy that goes with it.
// The default handlers that use them are declared with the hooks in debugAssert.h.
#pragma once

#include <Tarrow/core/stringUtils.h>

namespace Tarrow {

/**
 Builds the report of a failed check: the message, the expression, the file and line, and the
 thread's last system error with the system's words for it (nothing when there is none). The
 title gains " - " and the program's file name. Lines end in "\r\n", as the report is also meant
 for the clipboard.
*/
void buildAssertionMessage(const char* expression, const String& message, const char* filename, int lineNumber,
                           String& title, String& report);

/** Best effort: puts the text on the clipboard when the window layer offers one. */
void copyToClipboard(const char* text);

} // namespace Tarrow
