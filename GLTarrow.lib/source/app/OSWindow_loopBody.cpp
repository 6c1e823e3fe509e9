// The window's loop-body stack: the frames of an application or of a plain function, run by the
// window's main loop. It lives with TApp, whose run it starts, ends and steps.
#include <GLTarrow/app/TApp.h>
#include <GLTarrow/window/OSWindow.h>

namespace Tarrow {

void OSWindow::pushLoopBody(TApp* app) {
    LoopBody body;
    body.app = app;
    body.isApp = true;
    m_loopBodyStack.append(body);
    app->beginRun();
}

void OSWindow::pushLoopBody(void (*function)(void*), void* userData) {
    LoopBody body;
    body.function = function;
    body.userData = userData;
    m_loopBodyStack.append(body);
}

void OSWindow::popLoopBody() {
    if (m_loopBodyStack.size() == 0) {
        return;
    }
    if (m_loopBodyStack.last().isApp) {
        m_loopBodyStack.last().app->endRun();
    }
    m_loopBodyStack.pop();
}

void OSWindow::executeLoopBody() {
    if (m_loopBodyStack.size() == 0) {
        return;
    }
    // Copied: the body may push or pop loop bodies, which can move the stack's storage.
    const LoopBody body = m_loopBodyStack.last();
    if (body.isApp) {
        body.app->oneFrame();
    } else {
        body.function(body.userData);
    }
}

} // namespace Tarrow
