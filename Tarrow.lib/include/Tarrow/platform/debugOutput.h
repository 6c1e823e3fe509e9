// The debugger channel: where debugPrint's text ends up.
//
// There is no debugger console on this system, so the text goes to standard error unless a
// sink is installed (tests install one to see exactly what arrives, in which pieces).
#pragma once

#include <string_view>

namespace Tarrow::platform {

/** Receives one piece of debugger output as it was written. */
using DebugOutputSink = void (*)(std::string_view text);

/** Writes one piece to the current sink, unchanged (an empty piece too). */
void writeDebugOutput(std::string_view text);

/** Installs a sink; null goes back to standard error. */
void setDebugOutputSink(DebugOutputSink sink);

/** The installed sink, or null when the text goes to standard error. */
DebugOutputSink debugOutputSink();

} // namespace Tarrow::platform
