// The report of a failed check and the default handlers that show it.
#include <Tarrow/core/failureReport.h>

#include <Tarrow/core/debugAssert.h>
#include <Tarrow/platform/clipboard.h>
#include <Tarrow/platform/debugOutput.h>
#include <Tarrow/platform/processInfo.h>

#include <ScopedCommonLog.h>
#include <ScopedEnvironment.h>
#include <ScopedProcessState.h>
#include <TestProcess.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace Tarrow;

namespace {

// File name of the running executable, which report titles append after " - ".
std::string programName() {
    return std::filesystem::path(platform::executablePath()).filename().string();
}

// Copies made by the clipboard hook and the debug sink when they run in this process.
std::string s_clipboard;
std::string s_debugOutput;

bool takeClipboard(const std::string& text) {
    s_clipboard = text;
    return true;
}

void takeDebugOutput(std::string_view text) {
    s_debugOutput += text;
}

// A forked child's copies reach the parent only through files.
std::string s_clipboardFile;
std::string s_debugOutputFile;

// Opens the file in append mode on each call, so successive writes accumulate. Binary mode keeps
// the report's \r\n exactly as given.
void appendToFile(const std::string& path, std::string_view text) {
    std::ofstream(path, std::ios::binary | std::ios::app).write(text.data(), std::streamsize(text.size()));
}

bool clipboardToFile(const std::string& text) {
    appendToFile(s_clipboardFile, text);
    return true;
}

void debugOutputToFile(std::string_view text) {
    appendToFile(s_debugOutputFile, text);
}

// Reads the whole file as raw bytes.
std::string fileContents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// Each case sets errno before the report is built. Zero leaves out the Last Error part, a known
// code adds its system text, and an unknown code adds a fixed message. The code is printed as
// eight hex digits, so ENOENT appears as 0x00000002. The title always gains " - " and the program
// name.
TEST(buildAssertionMessage, reportsMessageExpressionPlaceAndLastError) {
    struct Case {
        int error;
        std::string lastErrorPart;
    };
    const Case cases[] = {
        {0, ""},
        {ENOENT, "Last Error (0x00000002): No such file or directory\r\n\r\n"},
        {0x7ABCDEF, "Last Error (0x07ABCDEF): Last error code does not exist.\r\n\r\n"},
    };
    for (const Case& c : cases) {
        String title = "Critical Error";
        String report;
        errno = c.error;
        buildAssertionMessage("x > 0", "x was -1", "source/Thing.cpp", 42, title, report);
        EXPECT_EQ(title, "Critical Error - " + programName());
        EXPECT_EQ(report, "x was -1\r\n\r\nExpression: x > 0\r\nsource/Thing.cpp:42\r\n\r\n" + c.lastErrorPart)
            << c.error;
    }
}

TEST(defaultAssertionHandler, reportsEverywhereAndStopsWhenNobodyCanAnswer) {
    // TARROW_NONINTERACTIVE leaves the prompt with nobody to answer it. The scoped environment and
    // log undo themselves when the test ends.
    TarrowTest::ScopedEnvironment environment;
    environment.set("TARROW_NONINTERACTIVE", "1");
    TarrowTest::ScopedCommonLog log;
    platform::setClipboardHook(&takeClipboard);
    platform::setDebugOutputSink(&takeDebugOutput);
    s_clipboard.clear();
    s_debugOutput.clear();

    // The prompt is written to standard error, which is captured here so the test can check that
    // it holds the titled report.
    testing::internal::CaptureStderr();
    errno = EACCES;
    const bool stop = defaultAssertionHandler("ready", "not ready", "a.cpp", 9, false);
    // errno is read right after the handler returns, to show that it comes out of the handler
    // unchanged.
    const int errorAfter = errno;
    const std::string prompted = testing::internal::GetCapturedStderr();
    platform::setClipboardHook(nullptr);
    platform::setDebugOutputSink(nullptr);

    const std::string report =
        "not ready\r\n\r\nExpression: ready\r\na.cpp:9\r\n\r\nLast Error (0x0000000D): Permission denied\r\n\r\n";
    EXPECT_TRUE(stop) << "a prompt nobody answers counts as Debug";
    EXPECT_EQ(errorAfter, EACCES);
    // The clipboard gets the report as it is, the debugger gets it between two newlines, and the
    // log gets it under a starred separator and an Assertion Failure title.
    EXPECT_EQ(s_clipboard, report);
    EXPECT_EQ(s_debugOutput, "\n" + report + "\n");
    EXPECT_TRUE(log.contents().ends_with("\n**************************\n\nAssertion Failure - " + programName() +
                                         "\n" + report));
    EXPECT_NE(prompted.find("Assertion Failure - " + programName() + "\n" + report), std::string::npos) << prompted;
}

TEST(defaultFailureHandlerDeathTest, failedCheckIsLoggedAndEndsTheProcessWithoutWaiting) {
    // Fork here, so the child writes into this test's log file.
    GTEST_FLAG_SET(death_test_style, "fast");
    TarrowTest::ScopedCommonLog log;
    // The engine's own hook, which the test program replaced with one that fails the test.
    ASSERT_EQ(TarrowTest::engineFailureHook(), &defaultFailureHandler);
    EXPECT_EQ(TarrowTest::engineAssertionHook(), &defaultAssertionHandler);
    // Puts the process hooks back when the test ends, because the failure hook is replaced on the
    // next line.
    const TarrowTest::ScopedProcessState restored;
    setFailureHook(&defaultFailureHandler);

    s_clipboardFile = log.path() + ".clipboard";
    s_debugOutputFile = log.path() + ".debug";
    // Removes files left by earlier runs, so they hold only what the child writes.
    std::filesystem::remove(s_clipboardFile);
    std::filesystem::remove(s_debugOutputFile);

    // 41, so that the check answer == 42 below fails.
    const int answer = 41;
    // The last argument is matched against the child's standard error: the notice names the log
    // file and ends with the assertion's message.
    EXPECT_EXIT(
        {
            // Even with a terminal at hand, nothing may wait for a person here.
            setenv("TARROW_NONINTERACTIVE", "1", 1);
            platform::setClipboardHook(&clipboardToFile);
            platform::setDebugOutputSink(&debugOutputToFile);
            errno = 0;
            alwaysAssert(answer == 42, format("answer is %d", answer));
        },
        ::testing::ExitedWithCode(255),
        "Error\nAn internal error has occured in this program and it will now close.  The specific error is "
        "below. More information has been saved in \"" +
            log.path() + "\".\n\nanswer is 41");

    const std::string text = log.contents();
    // Finds the start of the block the child appended to the log: the separator, then the Critical
    // Error title with the program name.
    const size_t start = text.find("\n**************************\n\nCritical Error - " + programName() + "\n");
    ASSERT_NE(start, std::string::npos) << text;
    EXPECT_NE(text.find("answer is 41\r\n\r\nExpression: answer == 42\r\n", start), std::string::npos) << text;
    EXPECT_NE(text.find("failureReportTest.cpp:", start), std::string::npos);

    // The clipboard and the debugger get the whole report the log holds after its title line.
    const std::string report = text.substr(text.find('\n', start + 30) + 1);
    // The report begins right after the title line, with the assertion's message.
    EXPECT_TRUE(report.starts_with("answer is 41\r\n")) << report;
    // The clipboard file holds the report alone; the debugger file holds it between newlines, as
    // in the interactive handler test.
    EXPECT_EQ(fileContents(s_clipboardFile), report);
    EXPECT_EQ(fileContents(s_debugOutputFile), "\n" + report + "\n");
    // Deletes the copies so that the next run starts without them.
    std::filesystem::remove(s_clipboardFile);
    std::filesystem::remove(s_debugOutputFile);
}
