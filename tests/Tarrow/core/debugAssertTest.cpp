// Always-assertions: the report handed to the hook, the cursor hooks around it, the exit code,
// and what a failed check does in a test program.
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/platform/cursorCapture.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Tarrow;

namespace {

struct Report {
    std::string expression;
    std::string message;
    std::string file;
    int line = 0;
    bool useGuiPrompt = false;
};

std::vector<std::string> s_events;
Report s_lastReport;
bool s_hookResult = false;

bool recordingHook(const char* expression, const std::string& message, const char* file, int line, bool gui) {
    s_events.push_back("hook");
    s_lastReport = {expression, message, file, line, gui};
    return s_hookResult;
}

void recordRelease() {
    s_events.push_back("release");
}

void recordRestore() {
    s_events.push_back("restore");
}

class AlwaysAssert : public ::testing::Test {
protected:
    void SetUp() override {
        s_events.clear();
        s_lastReport = {};
        s_hookResult = false;
        m_previousHook = failureHook();
        m_previousCursorHooks = platform::cursorCaptureHooks();
        platform::setCursorCaptureHooks({&recordRelease, &recordRestore});
    }
    void TearDown() override {
        setFailureHook(m_previousHook);
        platform::setCursorCaptureHooks(m_previousCursorHooks);
    }

private:
    AssertionHook m_previousHook = nullptr;
    platform::CursorCaptureHooks m_previousCursorHooks;
};

} // namespace

TEST_F(AlwaysAssert, handsTheReportToTheHookBetweenCursorReleaseAndRestore) {
    setFailureHook(&recordingHook);
    const int value = 3;
    const int line = __LINE__ + 1;
    alwaysAssert(value == 4, format("value was %d", value));

    EXPECT_EQ(s_events, (std::vector<std::string>{"release", "hook", "restore"}));
    EXPECT_EQ(s_lastReport.expression, "value == 4");
    EXPECT_EQ(s_lastReport.message, "value was 3");
    EXPECT_TRUE(endsWith(s_lastReport.file, "debugAssertTest.cpp"));
    EXPECT_EQ(s_lastReport.line, line);
    EXPECT_TRUE(s_lastReport.useGuiPrompt);
}

TEST_F(AlwaysAssert, passingCheckCallsNothingAndEvaluatesOnce) {
    setFailureHook(&recordingHook);
    int evaluations = 0;
    alwaysAssert(++evaluations == 1, "first");
    alwaysAssert(evaluations == 1);
    EXPECT_EQ(evaluations, 1);
    EXPECT_TRUE(s_events.empty());
}

TEST_F(AlwaysAssert, nullHookOnlyFreesAndRestoresTheCursor) {
    setFailureHook(nullptr);
    alwaysAssert(false, "ignored");
    EXPECT_EQ(s_events, (std::vector<std::string>{"release", "restore"}));
}

TEST_F(AlwaysAssert, messageMayBeOmittedOrText) {
    setFailureHook(&recordingHook);
    alwaysAssert(1 > 2);
    EXPECT_EQ(s_lastReport.expression, "1 > 2");
    EXPECT_EQ(s_lastReport.message, "");
    alwaysAssert(1 > 2, "plain text");
    EXPECT_EQ(s_lastReport.message, "plain text");
}

TEST_F(AlwaysAssert, throwingHookStillRestoresTheCursor) {
    setFailureHook([](const char*, const std::string&, const char*, int, bool) -> bool { throw 7; });
    EXPECT_THROW(alwaysAssert(false, "x"), int);
    EXPECT_EQ(s_events, (std::vector<std::string>{"release", "restore"}));
}

using AlwaysAssertDeathTest = AlwaysAssert;

TEST_F(AlwaysAssertDeathTest, hookReturningTrueEndsTheProcessWithMinusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setFailureHook(&recordingHook);
    s_hookResult = true;
    EXPECT_EXIT(alwaysAssert(false, "end"), ::testing::ExitedWithCode(255), "");
}

TEST(debugAssert, isCompiledOnlyIntoDebugBuilds) {
    int evaluations = 0;
    debugAssert(++evaluations > 0, "counted");
#ifdef NDEBUG
    EXPECT_EQ(evaluations, 0);
#else
    EXPECT_EQ(evaluations, 1);
#endif
}

namespace {

struct FailedChecksRun {
    int exitCode = -1;
    std::string output;
};

/** Runs the test program with the filter and gathers its standard output and error. */
FailedChecksRun runFailedChecksInTests(const std::string& filter) {
    // The sanitizer's leak check would count what a program ending inside a test still holds.
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string command = "ASAN_OPTIONS='" + std::string(sanitizer != nullptr ? sanitizer : "") +
                                ":detect_leaks=0' '" FAILED_CHECKS_IN_TESTS "' --gtest_filter='" + filter + "' 2>&1";
    FailedChecksRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot start " << FAILED_CHECKS_IN_TESTS;
        return run;
    }
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) {
        run.output.append(buffer, n);
    }
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

bool reportHolds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace

// In a test program a failed check fails the test that made it, with the check's message, and the
// program goes on with the next test, instead of ending with no test named.
TEST(failedCheckInATestProgram, failsThatTestWithItsMessageAndTheOthersRun) {
    const FailedChecksRun run = runFailedChecksInTests("Checks.*");
    const std::string& out = run.output;
    EXPECT_EQ(run.exitCode, 1) << "failed tests, not an ended program\n" << out;

    EXPECT_TRUE(reportHolds(out, "[  FAILED  ] Checks.aFailedCheckInTheTestBody (")) << out;
    EXPECT_TRUE(reportHolds(out, "Failed engine check in Checks.aFailedCheckInTheTestBody: arithmetic is broken\n"
                           "Expression: sum == 3"))
        << out;
    EXPECT_FALSE(reportHolds(out, "went on after the check")) << "the test ends at its check\n" << out;

    EXPECT_TRUE(reportHolds(out, "[  FAILED  ] Checks.aFailedCheckThatTheCodeSwallows (")) << out;
    EXPECT_TRUE(reportHolds(out, "a swallowed check")) << out;
    EXPECT_TRUE(reportHolds(out, "went on after the swallowed check")) << out;

#ifndef NDEBUG
    EXPECT_TRUE(reportHolds(out, "[  FAILED  ] Checks.aFailedDebugCheck (")) << out;
    EXPECT_TRUE(reportHolds(out, "a debug-only check")) << out;
#endif

    EXPECT_TRUE(reportHolds(out, "[       OK ] Checks.aTestAfterThem (")) << out;
    EXPECT_TRUE(reportHolds(out, "the last test ran")) << out;
}

// A check that fails while an exception unwinds cannot throw: the program ends as the engine ends
// it, but the report still names the test and the check.
TEST(failedCheckInATestProgram, duringUnwindingEndsTheProgramNamingTheTest) {
    const FailedChecksRun run = runFailedChecksInTests("Unwinding.*");
    EXPECT_EQ(run.exitCode, 255) << run.output;
    EXPECT_TRUE(reportHolds(run.output, "Failed engine check in Unwinding.aFailedCheckWhileAnExceptionUnwinds: a check "
                                  "during unwinding"))
        << run.output;
    EXPECT_FALSE(reportHolds(run.output, "went on after the unwinding")) << run.output;
}
