// Debugger output: unbuffered writes to standard error, or the installed sink.
#include <Tarrow/platform/debugOutput.h>

#include <atomic>
#include <cstdio>

namespace Tarrow::platform {

namespace {

std::atomic<DebugOutputSink> s_sink{nullptr};

} // namespace

void writeDebugOutput(std::string_view text) {
    const DebugOutputSink sink = s_sink.load();
    if (sink != nullptr) {
        sink(text);
        return;
    }
    if (!text.empty()) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    }
}

void setDebugOutputSink(DebugOutputSink sink) {
    s_sink.store(sink);
}

DebugOutputSink debugOutputSink() {
    return s_sink.load();
}

} // namespace Tarrow::platform
