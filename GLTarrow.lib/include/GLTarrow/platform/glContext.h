// Questions about the OpenGL context that only the window system can answer.
#pragma once

namespace Tarrow::platform {

/** Whether the calling thread has a current OpenGL context. */
bool hasCurrentGLContext();

/** Whether the window system offers the entry point that creates versioned (3.x and later) contexts. */
bool hasCreateContextEntryPoint();

/** The window-system extension that provides that entry point, as listed in reports. */
const char* createContextExtensionName();

} // namespace Tarrow::platform
