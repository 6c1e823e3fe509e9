// The two output channels beside the log: debugger output, and the console print that reaches
// both the log and the on-screen console.
#pragma once

#include <Tarrow/core/stringUtils.h>

namespace Tarrow {

/** Receives every console print; the on-screen console installs itself here. */
using ConsolePrintHook = void (*)(const String& text);

void setConsolePrintHook(ConsolePrintHook hook);
ConsolePrintHook consolePrintHook();

/**
 Sends the text to the debugger output, in pieces of at most 1024 characters (the channel's
 limit for one write); an empty text is still one write. Returns the text.
*/
String debugPrint(const String& text);
String debugPrintf(const char* formatText, ...) __attribute__((format(printf, 1, 2)));

/**
 Writes the text to the common log, hands it to the console hook when one is set, then flushes
 the log. Nothing goes to standard output. Returns the text.
*/
String consolePrint(const String& text);
String consolePrintf(const char* formatText, ...) __attribute__((format(printf, 1, 2)));

} // namespace Tarrow
