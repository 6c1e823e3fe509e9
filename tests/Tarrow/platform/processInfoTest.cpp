// Where the process runs from: the executable's path and the working directory.
#include <Tarrow/platform/processInfo.h>

#include <ScopedProcessState.h>

#include <gtest/gtest.h>

#include <filesystem>

using namespace Tarrow;

TEST(processInfo, executablePathNamesThisTestProgram) {
    const std::filesystem::path path = platform::executablePath();
    EXPECT_TRUE(path.is_absolute()) << path;
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << path;
    // Passes only while the test binary is built under this file name.
    EXPECT_EQ(path.filename(), "TarrowTests");
}

TEST(processInfo, workingDirectoryFollowsChanges) {
    // Declared first so it is destroyed last, after the working directory has been changed below.
    const TarrowTest::ScopedProcessState restored;
    const std::filesystem::path original = std::filesystem::current_path();
    // canonical resolves links in the temporary path, because the working directory the system
    // reports is already resolved; a linked temporary folder would otherwise compare unequal.
    const std::filesystem::path temporary = std::filesystem::canonical(std::filesystem::temp_directory_path());
    EXPECT_EQ(platform::workingDirectory(), original.string());

    std::filesystem::current_path(temporary);
    EXPECT_EQ(platform::workingDirectory(), temporary.string());
}
