// The clipboard hook: holds the window layer's function; no clipboard access of its own.
#include <Tarrow/platform/clipboard.h>

#include <atomic>

namespace Tarrow::platform {

namespace {

std::atomic<ClipboardTextFunction> s_hook{nullptr};

} // namespace

void setClipboardHook(ClipboardTextFunction function) {
    s_hook.store(function);
}

ClipboardTextFunction clipboardHook() {
    return s_hook.load();
}

bool copyTextToClipboard(const std::string& text) {
    const ClipboardTextFunction function = s_hook.load();
    return function != nullptr && function(text);
}

} // namespace Tarrow::platform
