// The OpenGL half's exit hook: caches that hold GPU objects empty themselves here, while the
// context still exists, instead of in their static destructors after it has gone.
#pragma once

namespace Tarrow {

using GLCleanupFunction = void (*)();

/** Adds a function for cleanupGLTarrow; one already registered is not added twice. */
void registerGLCleanup(GLCleanupFunction function);

/**
 Runs the registered functions, the latest first, and forgets them. The engine's one-time
 OpenGL initialisation registers it as an exit hook; calling it again does nothing until more
 functions are registered.
*/
void cleanupGLTarrow();

} // namespace Tarrow
