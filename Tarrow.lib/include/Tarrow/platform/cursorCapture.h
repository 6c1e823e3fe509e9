// Freeing the mouse from the application's capture while a failure report is shown.
//
// The core cannot reach the window system, so the window layer installs the real release and
// restore functions here; until it does, both calls do nothing.
#pragma once

namespace Tarrow::platform {

/** A pair of functions that free the cursor and put it back as it was. Either may be null. */
struct CursorCaptureHooks {
    void (*release)() = nullptr;
    void (*restore)() = nullptr;
};

/** Installs the window layer's functions; pass {} to go back to doing nothing. */
void setCursorCaptureHooks(const CursorCaptureHooks& hooks);

CursorCaptureHooks cursorCaptureHooks();

/** Shows the cursor, sets the standard arrow and removes clipping, saving what it changed. */
void releaseCursorCapture();

/** Puts back what the last releaseCursorCapture changed. */
void restoreCursorCapture();

} // namespace Tarrow::platform
