// What the operating system tells a process about its own start.
//
// The platform layer: every service the engine needs from the operating system sits behind a
// small interface in Tarrow/platform/ (namespace Tarrow::platform), implemented once per system
// under source/platform/<system>/. Nothing outside the platform folders includes system headers.
#pragma once

#include <string>

namespace Tarrow::platform {

/**
 The process's command line as one text. The system hands over arguments already split, so
 they are joined with blanks, and an argument that holds white space (or is empty) is wrapped
 in double quotes so that splitCommandLine gives it back whole.
*/
std::string processCommandLine();

/** The running executable's full path, or an empty text when the system does not say. */
std::string executablePath();

/** The process's working directory, or an empty text when it cannot be read (removed, say). */
std::string workingDirectory();

} // namespace Tarrow::platform
