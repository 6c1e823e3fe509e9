// Checks for broken contracts: alwaysAssert stays in every build, debugAssert only in debug builds.
//
// A failed check frees the cursor, hands the report to a process-wide hook and ends the process
// with exit code -1 when the hook returns true. Tests may install a hook that throws instead.
#pragma once

#include <string>

namespace Tarrow {

/**
 Receives a failed check: the condition's text, the message, the source file and line, and
 whether a graphical prompt may be used. Returning true ends the process with exit(-1);
 returning false lets the check site go on.
*/
using AssertionHook = bool (*)(const char* expression, const std::string& message, const char* filename,
                               int lineNumber, bool useGuiPrompt);

/** The hook for alwaysAssert. Initially defaultFailureHandler; null makes failed checks do nothing. */
AssertionHook failureHook();
void setFailureHook(AssertionHook hook);

/** The hook for debugAssert. Initially defaultAssertionHandler. */
AssertionHook assertionHook();
void setAssertionHook(AssertionHook hook);

/**
 Writes a "Critical Error" report to the common log, the clipboard and the debugger output, shows
 it in a prompt titled "Error" and returns true, so the process ends with -1 whatever the answer.
*/
bool defaultFailureHandler(const char* expression, const std::string& message, const char* filename,
                           int lineNumber, bool useGuiPrompt);

/**
 Reports like defaultFailureHandler, titled "Assertion Failure", and offers "Debug", "Ignore" and
 "Exit": true (the process ends) for "Debug" or when nobody could be asked, false for "Ignore",
 and "Exit" ends the process at once with -1.
*/
bool defaultAssertionHandler(const char* expression, const std::string& message, const char* filename,
                             int lineNumber, bool useGuiPrompt);

namespace detail {

inline std::string assertionMessage() {
    return {};
}
inline std::string assertionMessage(const char* message) {
    return message != nullptr ? std::string(message) : std::string();
}
inline std::string assertionMessage(const std::string& message) {
    return message;
}

/** Releases the cursor, calls the hook (ending the process when it says so) and restores the cursor. */
void reportFailedCheck(AssertionHook hook, const char* expression, const std::string& message, const char* filename,
                       int lineNumber);

} // namespace detail

} // namespace Tarrow

/** alwaysAssert(condition) or alwaysAssert(condition, message); the message is a text or a String. */
#define alwaysAssert(condition, ...)                                                                              \
    do {                                                                                                          \
        if (!(condition)) [[unlikely]] {                                                                          \
            ::Tarrow::detail::reportFailedCheck(::Tarrow::failureHook(), #condition,                              \
                                                ::Tarrow::detail::assertionMessage(__VA_ARGS__), __FILE__,        \
                                                __LINE__);                                                        \
        }                                                                                                         \
    } while (false)

#ifdef NDEBUG
/** Not evaluated in optimised builds: the condition must have no side effects. */
#    define debugAssert(condition, ...)                                                                           \
        do {                                                                                                      \
        } while (false)
#else
#    define debugAssert(condition, ...)                                                                           \
        do {                                                                                                      \
            if (!(condition)) [[unlikely]] {                                                                      \
                ::Tarrow::detail::reportFailedCheck(::Tarrow::assertionHook(), #condition,                        \
                                                    ::Tarrow::detail::assertionMessage(__VA_ARGS__), __FILE__,    \
                                                    __LINE__);                                                    \
            }                                                                                                     \
        } while (false)
#endif
