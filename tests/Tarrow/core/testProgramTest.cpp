// What every test program does with a test that fails an engine check or leaves the process
// changed, seen from outside by running a program whose tests do so (tests/programs/).
#include <TemporaryDirectory.h>

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct MisbehavingRun {
    int exitCode = -1;
    std::string output;
};

/**
 Runs the misbehaving tests the filter picks in the folder (the working directory when empty), with
 the settings before them, and gathers their standard output and error.
*/
MisbehavingRun runMisbehavingTests(const std::string& filter, const std::string& folder = "",
                                   const std::string& settings = "") {
    // The sanitizer's leak check would count what a program ending inside a test still holds. The
    // program runs all its tests the filter picks, in order, however this one is run (a ctest shard).
    const char* sanitizer = std::getenv("ASAN_OPTIONS");
    const std::string command = (folder.empty() ? "" : "cd '" + folder + "' && ") +
                                "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX " + settings + " ASAN_OPTIONS='" +
                                std::string(sanitizer != nullptr ? sanitizer : "") + ":detect_leaks=0' '" MISBEHAVING_TESTS
                                "' --gtest_filter='" + filter +
                                "' --gtest_brief=0 --gtest_shuffle=0 --gtest_repeat=1 2>&1";
    MisbehavingRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot start " << MISBEHAVING_TESTS;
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

// A failed check fails the test that made it, with the check's message, and the program goes on
// with the next test, instead of ending with no test named.
TEST(testProgram, aFailedCheckFailsThatTestWithItsMessageAndTheOthersRun) {
    const MisbehavingRun run = runMisbehavingTests("Checks.*");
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
TEST(testProgram, aFailedCheckDuringUnwindingEndsTheProgramNamingTheTest) {
    const MisbehavingRun run = runMisbehavingTests("Unwinding.*");
    EXPECT_EQ(run.exitCode, 255) << run.output;
    EXPECT_TRUE(reportHolds(run.output, "Failed engine check in Unwinding.aFailedCheckWhileAnExceptionUnwinds: a "
                                        "check during unwinding"))
        << run.output;
    EXPECT_FALSE(reportHolds(run.output, "went on after the unwinding")) << run.output;
}

// A test that leaves the process changed fails, naming what it changed, and the next test finds the
// process as it was; a listing one test made never hides a folder from the next.
TEST(testProgram, aTestThatLeavesTheProcessChangedFailsAndTheNextFindsItAsItWas) {
    const MisbehavingRun run = runMisbehavingTests("Leaks.*:Listings.*");
    const std::string& out = run.output;
    EXPECT_EQ(run.exitCode, 1) << out;
    EXPECT_TRUE(reportHolds(out, "[  FAILED  ] Leaks.aTestThatChangesTheProcessAndKeepsItSo (")) << out;
    EXPECT_TRUE(reportHolds(out, "The test left the process changed")) << out;
    EXPECT_TRUE(reportHolds(out, "  the data folder (System::appDataDir) was \"")) << out;
    EXPECT_TRUE(reportHolds(out, "  the working directory was \"")) << out;
    EXPECT_TRUE(reportHolds(out, "  the environment variable MISBEHAVING_TEST_VARIABLE was unset, is \"left behind\""))
        << out;

    EXPECT_TRUE(reportHolds(out, "[       OK ] Leaks.theNextTestFindsTheProcessAsItWas (")) << out;
    EXPECT_TRUE(reportHolds(out, "[       OK ] Listings.aTestThatListsTheTemporaryFolder (")) << out;
    EXPECT_TRUE(reportHolds(out, "[       OK ] Listings.theNextTestSeesAFolderItMakes (")) << out;
}

// What a test logs goes to the program's own temporary log; once the tests are over, a failed check
// is handled the engine's way again: reported in the log of the working directory, and the program
// ends with -1.
TEST(testProgram, aFailedCheckAfterTheTestsEndsTheProgramTheEnginesWay) {
    const TarrowTest::TemporaryDirectory folder;
    const MisbehavingRun run = runMisbehavingTests("AtExit.*", folder.path(), "TARROW_NONINTERACTIVE=1");
    EXPECT_EQ(run.exitCode, 255) << run.output;
    EXPECT_TRUE(reportHolds(run.output, "[       OK ] AtExit.aTestThatLeavesACheckForTheEnd (")) << run.output;
    const std::string log = TarrowTest::TemporaryDirectory::read(folder / "log.txt");
    EXPECT_TRUE(reportHolds(log, "a check at exit")) << log;
    EXPECT_FALSE(reportHolds(log, "written during a test")) << log;
}

// Run from a folder with no data folder above it and a data folder named elsewhere, a test program
// still finds the tree's data.
TEST(testProgram, findsTheTreesDataFromAnyFolder) {
    const TarrowTest::TemporaryDirectory folder;
    const MisbehavingRun run = runMisbehavingTests("Data.*", folder.path(), "TARROW10DATA=/nowhere/");
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_TRUE(reportHolds(run.output, "[       OK ] Data.theTreesDataIsFound (")) << run.output;
}
