// Linked into every test program: the project's data is found wherever the build folder is, the
// common log goes to a temporary directory, a failed engine check fails only the test that made
// it, a test that leaves the process changed (ScopedProcessState.h) fails and is undone, and
// every test starts with empty file caches.
#include "TestProcess.h"

#include "ScopedCommonLog.h"
#include "ScopedProcessState.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <sstream>

namespace TarrowTest {

namespace {

Tarrow::AssertionHook s_engineFailureHook = nullptr;
Tarrow::AssertionHook s_engineAssertionHook = nullptr;

/**
 The data-file search finds the shared data folder only as ../data-files/ and its parents when
 nothing names it, so a build folder outside the checkout would find none: the tests name it.
 Set before anything runs, so death tests' children and started programs inherit it.
*/
const bool s_dataNamed = (setenv("TARROW10DATA", TARROW_DATA_FILES_DIR "/", 1), true);

std::string runningTestName() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    return test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "no test";
}

/** Fails a test that leaves the process otherwise than it found it, and puts things back. */
class ProcessStateGuard : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { m_before = ProcessState::capture(); }

    void OnTestEnd(const ::testing::TestInfo&) override {
        // Still the test's own result: listeners added after the result printer hear of the end first.
        const std::vector<std::string> changed = m_before.differences(ProcessState::capture());
        if (changed.empty()) {
            // Each test starts with what is on disk, not with what earlier tests saw there.
            ProcessState::forgetFiles();
            return;
        }
        std::ostringstream report;
        report << "The test left the process changed (hold a TarrowTest::ScopedProcessState):";
        for (const std::string& line : changed) {
            report << "\n  " << line;
        }
        ADD_FAILURE() << report.str();
        m_before.restore();
    }

private:
    ProcessState m_before;
};

class TestProcess : public ::testing::Environment {
public:
    void SetUp() override {
        m_log = std::make_unique<ScopedCommonLog>();
        s_engineFailureHook = Tarrow::failureHook();
        s_engineAssertionHook = Tarrow::assertionHook();
        Tarrow::setFailureHook(&failTheRunningTest);
        Tarrow::setAssertionHook(&failTheRunningTest);
        // Added here, after the result printer, so that it hears of each test's end before the printer.
        ::testing::UnitTest::GetInstance()->listeners().Append(new ProcessStateGuard());
    }

    void TearDown() override {
        // What runs after the tests (exit hooks, static destructors) fails the engine's own way.
        Tarrow::setFailureHook(s_engineFailureHook);
        Tarrow::setAssertionHook(s_engineAssertionHook);
        m_log.reset();
    }

private:
    std::unique_ptr<ScopedCommonLog> m_log;
};

// Registered before main runs, so that it also covers programs that use gtest's own main.
const bool s_registered = (::testing::AddGlobalTestEnvironment(new TestProcess()), true);

} // namespace

Tarrow::AssertionHook engineFailureHook() {
    return s_engineFailureHook;
}

Tarrow::AssertionHook engineAssertionHook() {
    return s_engineAssertionHook;
}

bool failTheRunningTest(const char* expression, const std::string& message, const char* filename, int lineNumber,
                        bool) {
    ADD_FAILURE_AT(filename, lineNumber) << "Failed engine check in " << runningTestName() << ": " << message
                                         << "\nExpression: " << expression;
    if (std::uncaught_exceptions() > 0) {
        // Already unwinding: another exception would end the program without a word. The
        // report above names the test; the program ends as the engine ends it.
        return true;
    }
    throw EngineCheckFailed(std::string("failed engine check: ") + message + " (" + expression + ")");
}

} // namespace TarrowTest
