// Lets failed always-assertions go on for one scope, as a hook that answers "ignore" does, and
// counts them: code after a failed check must still stay inside its memory.
#pragma once

#include <Tarrow/core/debugAssert.h>

#include <string>

namespace TarrowTest {

/** Installs a failure hook that returns false; the previous hook comes back at scope end. */
class ContinuingFailureHook {
public:
    ContinuingFailureHook() : m_previous(Tarrow::failureHook()) {
        s_failures = 0;
        s_lastMessage.clear();
        Tarrow::setFailureHook(&goOn);
    }
    ~ContinuingFailureHook() { Tarrow::setFailureHook(m_previous); }
    ContinuingFailureHook(const ContinuingFailureHook&) = delete;
    ContinuingFailureHook& operator=(const ContinuingFailureHook&) = delete;

    /** Failed checks since the hook was installed. */
    int failures() const { return s_failures; }
    const std::string& lastMessage() const { return s_lastMessage; }

private:
    static bool goOn(const char*, const std::string& message, const char*, int, bool) {
        ++s_failures;
        s_lastMessage = message;
        return false;
    }

    static inline int s_failures = 0;
    static inline std::string s_lastMessage;
    Tarrow::AssertionHook m_previous;
};

} // namespace TarrowTest
