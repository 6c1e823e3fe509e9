// System's time base, sleeping, machine description and program name.
#include <Tarrow/core/System.h>

#include <Tarrow/platform/processInfo.h>
#include <Tarrow/platform/processorInfo.h>

#include <ScopedProcessState.h>
#include <TestClock.h>

#include <gtest/gtest.h>

#include <filesystem>

using namespace Tarrow;
using TarrowTest::ScopedTestClock;
using TarrowTest::TestClock;

TEST(SystemTime, countsFromTheWallClockReadAtTheBase) {
    TestClock clock(1.0e9, 0);
    ScopedTestClock scoped(clock);
    EXPECT_DOUBLE_EQ(System::time(), 1.0e9);
    clock.advance(2.5);
    EXPECT_DOUBLE_EQ(System::time(), 1.0e9 + 2.5);

    // 2026-12-14 12:00 local time.
    TestClock date(1797249600.0, 0);
    ScopedTestClock dated(date);
    EXPECT_EQ(System::currentDateString(), "2026-12-14");
    date.advance(12 * 3600.0);
    EXPECT_EQ(System::currentDateString(), "2026-12-15");
}

TEST(SystemTime, systemClockMovesForwardAcrossASleep) {
    const double before = System::time();
    System::sleep(0.002);
    const double after = System::time();
    // Ends 60 microseconds early on purpose, and never before that.
    EXPECT_GE(after - before, 0.002 - 0.0001);
}

TEST(SystemSleep, zeroAndNegativeReturnAtOnce) {
    for (double seconds : {0.0, -1.0, 0.00005}) {
        TestClock clock;
        ScopedTestClock scoped(clock);
        System::sleep(seconds);
        EXPECT_TRUE(clock.sleeps.empty()) << seconds;
        EXPECT_EQ(clock.yields, 0) << seconds;
    }
}

TEST(SystemSleep, shortWaitsYieldThenSpin) {
    TestClock clock;
    ScopedTestClock scoped(clock);
    const double start = System::time();
    System::sleep(0.005);
    const double waited = System::time() - start;

    EXPECT_TRUE(clock.sleeps.empty()) << "4.94 ms is below the 7.5 ms sleeping threshold";
    // Yields (0.1 ms each here) take it from 4.94 ms down to 3 ms; spinning does the rest.
    EXPECT_GE(clock.yields, 19);
    EXPECT_LE(clock.yields, 20);
    EXPECT_NEAR(waited, 0.005 - 0.00006, 0.000005);
}

TEST(SystemSleep, longWaitsSleepInHalvesUntil7point5MillisecondsRemain) {
    TestClock clock;
    ScopedTestClock scoped(clock);
    const double start = System::time();
    System::sleep(0.1);
    const double waited = System::time() - start;

    // 99.94 ms: half of it (49), half of the 50.94 left (25), then 12, 6 and 3 while above 7.5 ms.
    EXPECT_EQ(clock.sleeps, (std::vector<int>{49, 25, 12, 6, 3}));
    EXPECT_GT(clock.yields, 0);
    EXPECT_NEAR(waited, 0.1 - 0.00006, 0.000005);
}

TEST(SystemMachine, describesTheMachineAndTheBuild) {
    EXPECT_EQ(System::version(), sizeof(void*) == 8 ? "Tarrow 10.00 beta 1, 64-bit" : "Tarrow 10.00 beta 1, 32-bit");
    EXPECT_EQ(System::numCores(), platform::processorCount());
#if defined(__i386__) || defined(__x86_64__)
    EXPECT_EQ(System::machineEndian(), ENDIAN_LITTLE);
#endif
    EXPECT_EQ(System::cpuArchitecture(),
              std::to_string(System::numCores()) + " - " + platform::processorArchitectureName() + " cores");
    EXPECT_EQ(System::operatingSystem(), platform::operatingSystemDescription());
#if defined(__x86_64__)
    EXPECT_TRUE(System::hasCPUID());
    EXPECT_EQ(System::cpuVendor().size(), 12u);
    // Every x86-64 processor has these.
    EXPECT_TRUE(System::hasMMX());
    EXPECT_TRUE(System::hasSSE());
    EXPECT_TRUE(System::hasSSE2());
    EXPECT_TRUE(System::hasRDTSC());
#endif
    EXPECT_EQ(System::currentProgramFilename(), platform::executablePath());
    const String program = System::currentProgramFilename();
    EXPECT_EQ(System::appDataDir(), program.substr(0, program.rfind('/') + 1));
    // No trailing 'd' on this test program's name: it is kept as it is.
    EXPECT_EQ(System::appName(), "TarrowTests");
}

TEST(SystemMachine, appNameDropsTheDebugSuffixInsideItsProjectFolder) {
    namespace fs = std::filesystem;
    const TarrowTest::ScopedProcessState restored;
    const fs::path root = fs::canonical(fs::temp_directory_path()) / ("appName-" + std::to_string(::getpid()));
    fs::create_directories(root / "Viewer" / "build" / "bin");
    fs::create_directories(root / "elsewhere" / "build");

    struct Case {
        fs::path workingDirectory;
        const char* baseName;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {root / "Viewer" / "build", "viewerd", "viewer"},        // parent folder, any case
        {root / "Viewer" / "build" / "bin", "Viewerd", "Viewer"}, // grandparent folder
        {root / "elsewhere" / "build", "viewerd", "viewerd"},     // not inside the project
        {root / "Viewer" / "build", "viewer", "viewer"},          // no trailing d
        {root / "Viewer" / "build", "d", "d"},                    // too short to drop anything
        {root / "Viewer", "viewerd", "viewerd"},                  // the working folder itself does not count
    };
    for (const Case& c : cases) {
        fs::current_path(c.workingDirectory);
        EXPECT_EQ(System::computeAppName(c.baseName), c.expected) << c.workingDirectory << " " << c.baseName;
    }
    fs::current_path(root.parent_path());
    fs::remove_all(root);
}
