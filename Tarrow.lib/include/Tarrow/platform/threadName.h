// Naming the calling thread so debuggers, profilers and the system's process list show it.
#pragma once

#include <string>

namespace Tarrow::platform {

/**
 Gives the calling thread a name. The system keeps at most 15 characters; a longer name is cut,
 never refused.
*/
void setCurrentThreadName(const std::string& name);

/** The calling thread's name as the system holds it (empty when it cannot be read). */
std::string currentThreadName();

} // namespace Tarrow::platform
