// The assertion hooks and the report path shared by both kinds of check.
#include <Tarrow/core/debugAssert.h>

#include <Tarrow/platform/cursorCapture.h>

#include <cstdio>
#include <cstdlib>

namespace Tarrow {

namespace {

// Set at load and never guarded: checks are expected to fail on the main thread.
AssertionHook s_failureHook = &defaultFailureHandler;
AssertionHook s_assertionHook = &defaultAssertionHandler;

void writeReport(const char* title, const char* expression, const std::string& message, const char* filename,
                 int lineNumber) {
    std::fprintf(stderr, "\n**************************\n\n%s\n%s\n\nExpression: %s\n%s:%d\n", title, message.c_str(),
                 expression, filename, lineNumber);
    std::fflush(stderr);
}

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

bool defaultFailureHandler(const char* expression, const std::string& message, const char* filename, int lineNumber,
                           bool /*useGuiPrompt*/) {
    writeReport("Critical Error", expression, message, filename, lineNumber);
    return true;
}

bool defaultAssertionHandler(const char* expression, const std::string& message, const char* filename,
                             int lineNumber, bool /*useGuiPrompt*/) {
    writeReport("Assertion Failure", expression, message, filename, lineNumber);
    return true;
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
