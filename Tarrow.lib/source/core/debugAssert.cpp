// The assertion hooks and the report path shared by both kinds of check.
#include <Tarrow/core/debugAssert.h>

#include <Tarrow/platform/cursorCapture.h>

#include <cstdlib>

namespace Tarrow {

namespace {

// Set at load and never guarded: checks are expected to fail on the main thread.
AssertionHook s_failureHook = &defaultFailureHandler;
AssertionHook s_assertionHook = &defaultAssertionHandler;

// Restores the cursor even when a hook throws.
struct CursorRestorer {
    CursorRestorer() { platform::releaseCursorCapture(); }
    ~CursorRestorer() { platform::restoreCursorCapture(); }
    CursorRestorer(const CursorRestorer&) = delete;
    CursorRestorer& operator=(const CursorRestorer&) = delete;
};

} // namespace

AssertionHook failureHook() {
    return s_failureHook;
}

void setFailureHook(AssertionHook hook) {
    s_failureHook = hook;
}

AssertionHook assertionHook() {
    return s_assertionHook;
}

void setAssertionHook(AssertionHook hook) {
    s_assertionHook = hook;
}

namespace detail {

void reportFailedCheck(AssertionHook hook, const char* expression, const std::string& message, const char* filename,
                       int lineNumber) {
    CursorRestorer cursor;
    if (hook != nullptr && hook(expression, message, filename, lineNumber, true)) {
        std::exit(-1);
    }
}

} // namespace detail

} // namespace Tarrow
