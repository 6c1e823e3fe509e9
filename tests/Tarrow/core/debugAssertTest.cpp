// Always-assertions: the report handed to the hook, the cursor hooks around it, and the exit code.
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/platform/cursorCapture.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Tarrow;

namespace {

// Copy of the arguments the failure hook last received, kept so the test can inspect them after
// alwaysAssert returns.
struct Report {
    std::string expression;
    std::string message;
    std::string file;
    int line = 0;
    bool useGuiPrompt = false;
};

// Order of calls to the failure hook and the two cursor hooks. It is shared by every test of the
// fixture and cleared in SetUp.
std::vector<std::string> s_events;
Report s_lastReport;
// Value recordingHook returns. It is set to true only in the death test, where that makes the
// failed assertion end the process.
bool s_hookResult = false;

// Failure hook that logs its call in s_events, keeps its arguments and answers with s_hookResult.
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

// Saves the failure hook and cursor hooks, installs recording cursor hooks, and puts both back in
// TearDown so that no test leaks its hooks into the next.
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
    // The expected line is that of the alwaysAssert call just below, which the macro must report
    // as the place of failure.
    const int line = __LINE__ + 1;
    alwaysAssert(value == 4, format("value was %d", value));

    EXPECT_EQ(s_events, (std::vector<std::string>{"release", "hook", "restore"}));
    EXPECT_EQ(s_lastReport.expression, "value == 4");
    EXPECT_EQ(s_lastReport.message, "value was 3");
    EXPECT_TRUE(endsWith(s_lastReport.file, "debugAssertTest.cpp"));
    EXPECT_EQ(s_lastReport.line, line);
    // alwaysAssert asks the hook for the GUI prompt.
    EXPECT_TRUE(s_lastReport.useGuiPrompt);
}

TEST_F(AlwaysAssert, passingCheckCallsNothingAndEvaluatesOnce) {
    setFailureHook(&recordingHook);
    int evaluations = 0;
    // The condition has a side effect, which proves the macro evaluates it exactly once; a passing
    // check calls neither the failure hook nor the cursor hooks.
    alwaysAssert(++evaluations == 1, "first");
    alwaysAssert(evaluations == 1);
    EXPECT_EQ(evaluations, 1);
    EXPECT_TRUE(s_events.empty());
}

// Even without a failure hook, the cursor is still released and then restored around the failure.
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
    // The hook throws; the exception leaves alwaysAssert, and the cursor is still restored, so the
    // restore does not depend on the hook returning.
    setFailureHook([](const char*, const std::string&, const char*, int, bool) -> bool { throw 7; });
    EXPECT_THROW(alwaysAssert(false, "x"), int);
    EXPECT_EQ(s_events, (std::vector<std::string>{"release", "restore"}));
}

using AlwaysAssertDeathTest = AlwaysAssert;

TEST_F(AlwaysAssertDeathTest, hookReturningTrueEndsTheProcessWithMinusOne) {
    // Threadsafe style runs the death test in a freshly started copy of the test binary.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    setFailureHook(&recordingHook);
    s_hookResult = true;
    // The exit code -1 reaches the parent as 255, because only the low eight bits of the exit
    // status survive.
    EXPECT_EXIT(alwaysAssert(false, "end"), ::testing::ExitedWithCode(255), "");
}

TEST(debugAssert, isCompiledOnlyIntoDebugBuilds) {
    int evaluations = 0;
    // Under NDEBUG the expression is not evaluated at all, so the increment never runs.
    debugAssert(++evaluations > 0, "counted");
#ifdef NDEBUG
    EXPECT_EQ(evaluations, 0);
#else
    EXPECT_EQ(evaluations, 1);
#endif
}
