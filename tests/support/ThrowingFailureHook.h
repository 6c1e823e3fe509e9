// Turns failed always-assertions into exceptions for one scope, so that tests can check
// contracts with EXPECT_THROW instead of slow death tests.
#pragma once

#include <Tarrow/core/debugAssert.h>

#include <stdexcept>
#include <string>

namespace TarrowTest {

/** What a failed check reported. */
struct FailedCheck : std::runtime_error {
    FailedCheck(std::string expressionText, const std::string& messageText)
        : std::runtime_error(messageText), expression(std::move(expressionText)), message(messageText) {}
    std::string expression;
    std::string message;
};

/** Installs a failure hook that throws FailedCheck; the previous hook comes back at scope end. */
class ThrowingFailureHook {
public:
    ThrowingFailureHook() : m_previous(Tarrow::failureHook()) { Tarrow::setFailureHook(&throwFailedCheck); }
    ~ThrowingFailureHook() { Tarrow::setFailureHook(m_previous); }
    ThrowingFailureHook(const ThrowingFailureHook&) = delete;
    ThrowingFailureHook& operator=(const ThrowingFailureHook&) = delete;

private:
    static bool throwFailedCheck(const char* expression, const std::string& message, const char*, int, bool) {
        throw FailedCheck(expression, message);
    }

    Tarrow::AssertionHook m_previous;
};

} // namespace TarrowTest
