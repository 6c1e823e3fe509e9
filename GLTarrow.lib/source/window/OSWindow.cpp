// What every window shares: the event queue, counted capture and hiding, the main loop and the
// process-wide current window. The loop-body stack, which runs applications, is in app/.
#include <GLTarrow/window/OSWindow.h>

#include <Tarrow/core/System.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/image/Image.h>
#include <Tarrow/image/ImageFormat.h>

namespace Tarrow {

namespace {

OSWindow* s_currentWindow = nullptr;

/**
 Steps a nesting count; `act` runs with true when the count rises from zero (or below) to one and
 with false when it falls back, before the new count is stored. A negative count acts like zero.
*/
template <class Act>
void changeCount(int& count, int delta, Act act) {
    const int oldCount = count;
    const int newCount = oldCount + delta;
    if (oldCount > 0 && newCount <= 0) {
        act(false);
    } else if (oldCount <= 0 && newCount > 0) {
        act(true);
    }
    count = newCount;
}

} // namespace

OSWindow::Settings::Settings() : defaultIconFilename(System::findDataFile("Tarrow-64.png", false)) {}

const ImageFormat* OSWindow::Settings::colorFormat() const {
    switch (rgbBits) {
    case 5: return alphaBits != 0 ? ImageFormat::RGB5A1() : ImageFormat::RGB5();
    case 8: return alphaBits > 0 ? ImageFormat::RGBA8() : ImageFormat::RGB8();
    case 10: return alphaBits > 0 ? ImageFormat::RGB10A2() : ImageFormat::RGB10();
    case 16: return alphaBits > 0 ? ImageFormat::RGBA16() : ImageFormat::RGB16();
    default: return ImageFormat::RGB8();
    }
}

OSWindow::~OSWindow() {
    if (s_currentWindow == this) {
        s_currentWindow = nullptr;
    }
}

void OSWindow::getOSEvents(Queue<TEvent>& events) {
    (void)events;
}

void OSWindow::fireEvent(const TEvent& event) {
    m_eventQueue.pushBack(event);
}

void OSWindow::setIcon(const String& filename) {
    setIconImage(Image::fromFile(filename));
}

void OSWindow::setIconImage(const std::shared_ptr<Image>& src) {
    (void)src;
}

bool OSWindow::pollEvent(TEvent& event) {
    getOSEvents(m_eventQueue);
    if (m_eventQueue.empty()) {
        return false;
    }
    event = m_eventQueue.popFront();
    return true;
}

void OSWindow::incInputCaptureCount() {
    changeCount(m_inputCaptureCount, +1, [this](bool captured) { setInputCapture(captured); });
}

void OSWindow::decInputCaptureCount() {
    changeCount(m_inputCaptureCount, -1, [this](bool captured) { setInputCapture(captured); });
}

void OSWindow::incMouseHideCount() {
    changeCount(m_mouseHideCount, +1, [this](bool hidden) { setMouseVisible(!hidden); });
}

void OSWindow::decMouseHideCount() {
    changeCount(m_mouseHideCount, -1, [this](bool hidden) { setMouseVisible(!hidden); });
}

void OSWindow::runMainLoop() {
    alwaysAssert(requiresMainLoop() == false,
                 "This OSWindow implementation failed to overwrite runMainLoop even though it requires a main loop.");
    while (m_loopBodyStack.size() > 0) {
        executeLoopBody();
    }
}

OSWindow* OSWindow::current() {
    return s_currentWindow;
}

void OSWindow::setCurrent(OSWindow* window) {
    if (window != s_currentWindow) {
        if (window != nullptr) {
            window->makeCurrent();
        }
        s_currentWindow = window;
    }
}

String OSWindow::getClipboardText() {
    return s_currentWindow != nullptr ? s_currentWindow->readClipboardText() : String();
}

void OSWindow::setClipboardText(const String& text) {
    if (s_currentWindow != nullptr) {
        s_currentWindow->writeClipboardText(text);
    }
}

} // namespace Tarrow
