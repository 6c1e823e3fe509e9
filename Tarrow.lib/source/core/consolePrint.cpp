// Debugger output in bounded pieces, and the console print with its hook.
#include <Tarrow/core/consolePrint.h>

#include <Tarrow/core/Log.h>
#include <Tarrow/platform/debugOutput.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string_view>

namespace Tarrow {

namespace {

// This is the largest piece handed to the debugger output at once. For example, 2500 bytes go out
// as pieces of 1024, 1024 and 452.
constexpr size_t DEBUG_PIECE = 1024;

// Process-wide and unguarded: the console installs itself once, on the main thread.
ConsolePrintHook s_consolePrintHook = nullptr;

} // namespace

void setConsolePrintHook(ConsolePrintHook hook) {
    s_consolePrintHook = hook;
}

ConsolePrintHook consolePrintHook() {
    return s_consolePrintHook;
}

String debugPrint(const String& text) {
    const std::string_view all(text);
    if (all.empty()) {
        // Empty text still produces one call, with an empty piece.
        platform::writeDebugOutput(all);
        return text;
    }
    for (size_t start = 0; start < all.size(); start += DEBUG_PIECE) {
        platform::writeDebugOutput(all.substr(start, std::min(DEBUG_PIECE, all.size() - start)));
    }
    return text;
}

String debugPrintf(const char* formatText, ...) {
    va_list arguments;
    va_start(arguments, formatText);
    const String text = vformat(formatText, arguments);
    va_end(arguments);
    return debugPrint(text);
}

String consolePrint(const String& text) {
    // The text goes to the common log's file when it has one, then to the hook. The file is
    // flushed only after the hook has seen the text.
    std::FILE* file = Log::common()->getFile();
    if (file != nullptr) {
        std::fwrite(text.data(), 1, text.size(), file);
    }
    if (s_consolePrintHook != nullptr) {
        s_consolePrintHook(text);
    }
    if (file != nullptr) {
        std::fflush(file);
    }
    return text;
}

String consolePrintf(const char* formatText, ...) {
    va_list arguments;
    va_start(arguments, formatText);
    const String text = vformat(formatText, arguments);
    va_end(arguments);
    return consolePrint(text);
}

} // namespace Tarrow
