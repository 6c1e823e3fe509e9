// A whole program through its normal exit under the sanitizers: one that leaves through exit()
// with its application alive runs the framework's exit hook after the statics made since its
// registration are gone, and must neither touch them nor fail.
#include <TemporaryDirectory.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

TEST(TAppExitGLTest, aProgramLeavingThroughExitWithItsApplicationAliveEndsCleanly) {
    // What the program writes (its log, the sanitizers' reports) stays in the temporary folder.
    TarrowTest::TemporaryDirectory folder;
    const std::string errors = folder / "stderr.txt";

    // The driver's own allocations at unload are no concern of this test (see GLTestMain.cpp);
    // everything else the sanitizers find ends the program with a failure status.
    std::vector<std::string> environment = {"TARROW_NONINTERACTIVE=1"};
    std::string sanitizerOptions = "ASAN_OPTIONS=detect_leaks=0";
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string text = *variable;
        if (text.rfind("ASAN_OPTIONS=", 0) == 0) {
            sanitizerOptions = text + ":detect_leaks=0";
        } else if (text.rfind("TARROW_NONINTERACTIVE=", 0) != 0) {
            environment.push_back(text);
        }
    }
    environment.push_back(sanitizerOptions);
    std::vector<char*> envp;
    for (std::string& text : environment) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.path().c_str());
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char program[] = "exitWithAppAlive";
    char* argv[] = {program, nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, EXIT_WITH_APP_ALIVE, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0) << "cannot start " << EXIT_WITH_APP_ALIVE;

    int status = 0;
    bool exited = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!exited && std::chrono::steady_clock::now() < deadline) {
        exited = waitpid(child, &status, WNOHANG) == child;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!exited) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "the program did not end";
    }
    const std::string said = TarrowTest::TemporaryDirectory::read(errors);
    ASSERT_TRUE(WIFEXITED(status)) << said;
    EXPECT_EQ(WEXITSTATUS(status), 0) << said;
    EXPECT_EQ(said.find("runtime error"), std::string::npos) << said;
    EXPECT_EQ(said.find("AddressSanitizer"), std::string::npos) << said;
}

} // namespace
