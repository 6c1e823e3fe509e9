// How every test program treats the engine's failed checks: the test that made one fails with its
// message and the program goes on with the next test (TestProcess.cpp installs the hook).
#pragma once

#include <Tarrow/core/debugAssert.h>

#include <stdexcept>
#include <string>

namespace TarrowTest {

/**
 Thrown out of a failed engine check to end the test that made it; the test has already been
 marked failed with the check's message, so code that swallows this cannot hide the check.
*/
struct EngineCheckFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/** The hooks the engine starts with, before the test program put its own in their place. */
Tarrow::AssertionHook engineFailureHook();
Tarrow::AssertionHook engineAssertionHook();

/** The hook a test program puts in both places: fails the running test and throws EngineCheckFailed. */
bool failTheRunningTest(const char* expression, const std::string& message, const char* filename, int lineNumber,
                        bool useGuiPrompt);

} // namespace TarrowTest
