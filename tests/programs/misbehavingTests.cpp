// A test program whose tests misbehave, to show what every test program does about it. Some fail
// engine checks the ways code under test does: in the test body, inside code that swallows every
// exception, in a debug-only check, while an exception unwinds, and after the tests. Others leave
// the process changed, or lean on a file listing an earlier test made. One looks for the tree's
// data from wherever it runs. The test-program tests run it.
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/Log.h>
#include <Tarrow/core/System.h>
#include <Tarrow/core/debugAssert.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

TEST(Checks, aFailedCheckInTheTestBody) {
    const int sum = 1 + 1;
    alwaysAssert(sum == 3, "arithmetic is broken");
    std::printf("went on after the check\n");
}

TEST(Checks, aFailedCheckThatTheCodeSwallows) {
    try {
        alwaysAssert(false, "a swallowed check");
    } catch (...) {
    }
    std::printf("went on after the swallowed check\n");
}

#ifndef NDEBUG
TEST(Checks, aFailedDebugCheck) {
    debugAssert(false, "a debug-only check");
}
#endif

TEST(Checks, aTestAfterThem) {
    std::printf("the last test ran\n");
}

TEST(Unwinding, aFailedCheckWhileAnExceptionUnwinds) {
    struct ChecksWhenDestroyed {
        ~ChecksWhenDestroyed() { alwaysAssert(false, "a check during unwinding"); }
    };
    try {
        ChecksWhenDestroyed checks;
        throw 1;
    } catch (int) {
    }
    std::printf("went on after the unwinding\n");
}

namespace {

std::string s_startDataFolder;
std::string s_startWorkingDirectory;

} // namespace

TEST(Leaks, aTestThatChangesTheProcessAndKeepsItSo) {
    s_startDataFolder = Tarrow::System::appDataDir();
    s_startWorkingDirectory = std::filesystem::current_path().string();
    Tarrow::System::setAppDataDir("/");
    std::filesystem::current_path("/");
    setenv("MISBEHAVING_TEST_VARIABLE", "left behind", 1);
}

TEST(Leaks, theNextTestFindsTheProcessAsItWas) {
    EXPECT_EQ(Tarrow::System::appDataDir(), s_startDataFolder);
    EXPECT_EQ(std::filesystem::current_path().string(), s_startWorkingDirectory);
    EXPECT_EQ(std::getenv("MISBEHAVING_TEST_VARIABLE"), nullptr);
    std::printf("the process was as it was\n");
}

namespace {

const std::string s_newFolder = std::filesystem::temp_directory_path().string() + "/misbehaving-tests-new-folder";

} // namespace

TEST(Listings, aTestThatListsTheTemporaryFolder) {
    std::filesystem::remove_all(s_newFolder);
    EXPECT_FALSE(Tarrow::FileSystem::exists(s_newFolder));
}

// Made outside the engine's file system, as tests make their folders: only an empty cache sees it
// before the listing of its parent expires.
TEST(Listings, theNextTestSeesAFolderItMakes) {
    std::filesystem::create_directory(s_newFolder);
    EXPECT_TRUE(Tarrow::FileSystem::exists(s_newFolder));
    std::filesystem::remove_all(s_newFolder);
}

namespace {

void failAtExit() {
    alwaysAssert(false, "a check at exit");
}

} // namespace

// Logs while it runs (into the test program's own log) and leaves a check to fail once the tests
// are over, where the engine's own handling is back.
TEST(AtExit, aTestThatLeavesACheckForTheEnd) {
    Tarrow::logPrintf("written during a test\n");
    std::atexit(&failAtExit);
}

// The tree's data, wherever the program runs and whatever TARROW10DATA said before it started.
TEST(Data, theTreesDataIsFound) {
    EXPECT_EQ(Tarrow::System::findDataFile("Sponza.Scene.Any"), TARROW_DATA_FILES_DIR "/scene/Sponza.Scene.Any");
}
