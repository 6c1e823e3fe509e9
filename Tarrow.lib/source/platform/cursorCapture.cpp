// The process-wide cursor hooks; unguarded, since failed checks are reported on the main thread.
#include <Tarrow/platform/cursorCapture.h>

namespace Tarrow::platform {

namespace {

CursorCaptureHooks s_cursorCaptureHooks;

} // namespace

void setCursorCaptureHooks(const CursorCaptureHooks& hooks) {
    s_cursorCaptureHooks = hooks;
}

CursorCaptureHooks cursorCaptureHooks() {
    return s_cursorCaptureHooks;
}

void releaseCursorCapture() {
    if (s_cursorCaptureHooks.release != nullptr) {
        s_cursorCaptureHooks.release();
    }
}

void restoreCursorCapture() {
    if (s_cursorCaptureHooks.restore != nullptr) {
        s_cursorCaptureHooks.restore();
    }
}

} // namespace Tarrow::platform
