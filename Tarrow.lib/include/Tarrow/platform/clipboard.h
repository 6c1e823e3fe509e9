// Putting text on the clipboard, for the failure report.
//
// Owning the clipboard on this system means serving other programs' requests from an event
// loop, which only the window layer has; it installs its function here. Until it does, copying
// does nothing and says so.
#pragma once

#include <string>

namespace Tarrow::platform {

/** Puts the text on the clipboard as plain text; returns whether the clipboard took it. */
using ClipboardTextFunction = bool (*)(const std::string& text);

/** Installs the window layer's function; null goes back to doing nothing. */
void setClipboardHook(ClipboardTextFunction function);

/** The installed function, or null. */
ClipboardTextFunction clipboardHook();

/** Best effort: true when the installed function took the text, false when there is none or it failed. */
bool copyTextToClipboard(const std::string& text);

} // namespace Tarrow::platform
