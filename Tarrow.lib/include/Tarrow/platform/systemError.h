// The calling thread's last system error and the system's words for it, for failure reports.
#pragma once

#include <string>

namespace Tarrow::platform {

/** The code of the last failed system call on this thread (0 when none is recorded). */
int lastSystemError();

/** Sets the thread's last system error, so that a report can put back what it found. */
void setLastSystemError(int code);

/** The system's message for the code; false when the system knows no such code. */
bool systemErrorMessage(int code, std::string& message);

} // namespace Tarrow::platform
