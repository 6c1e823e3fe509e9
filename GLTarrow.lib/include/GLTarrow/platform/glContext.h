// Questions about the OpenGL context that only the window system can answer, and whether the
// engine's context still exists (exit hooks skip their OpenGL calls once it is gone).
#pragma once

namespace Tarrow::platform {

/** Whether the calling thread has a current OpenGL context. */
bool hasCurrentGLContext();

/** Whether the window system offers the entry point that creates versioned (3.x and later) contexts. */
bool hasCreateContextEntryPoint();

/** The window-system extension that provides that entry point, as listed in reports. */
const char* createContextExtensionName();

/**
 Sets how many display refreshes a buffer swap of the current context waits for (0: none). False
 when the window system offers no way to set it.
*/
bool setSwapInterval(int interval);

/**
 True from the creation of the engine's window context until its destruction. Objects released at
 process exit (static textures, buffers, queries) ask this before deleting OpenGL names, because
 after the window is gone there is no context to delete them in.
*/
bool glContextAlive();

/** Set by the window that creates and destroys the context. */
void setGLContextAlive(bool alive);

} // namespace Tarrow::platform
