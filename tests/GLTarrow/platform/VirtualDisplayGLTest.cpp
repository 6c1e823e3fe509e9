// The private X server the tests start for themselves goes away with a test process that dies
// abruptly, and never keeps that process's output open.
#include "../../support/VirtualDisplay.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

TEST(VirtualDisplayGLTest, theServerDiesWithATestKilledBeforeItsExitHandlersRun) {
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    const pid_t test = fork();
    ASSERT_GE(test, 0);
    if (test == 0) {
        // A test process whose output a runner reads through a pipe, killed without clean-up.
        close(output[0]);
        dup2(output[1], STDOUT_FILENO);
        dup2(output[1], STDERR_FILENO);
        unsetenv("DISPLAY");
        if (!TarrowTest::ensureDisplay()) {
            _exit(2);
        }
        const std::string display = std::getenv("DISPLAY");
        if (write(output[1], display.data(), display.size()) < 0) {
            _exit(3);
        }
        raise(SIGKILL);
    }
    close(output[1]);

    // The runner sees the end of the output soon after the test died.
    std::string said;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        pollfd readable{output[0], POLLIN, 0};
        if (poll(&readable, 1, 200) > 0) {
            char buffer[256];
            const ssize_t n = read(output[0], buffer, sizeof(buffer));
            ended = n <= 0;
            said.append(buffer, n > 0 ? size_t(n) : 0);
        }
    }
    close(output[0]);
    int status = 0;
    ASSERT_EQ(waitpid(test, &status, 0), test);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the test process could not start its server";
    EXPECT_TRUE(ended) << "something still holds the dead test's output open";

    // And the server it started shuts down: its lock file goes.
    ASSERT_FALSE(said.size() < 2 || said[0] != ':') << said;
    const std::filesystem::path lock = "/tmp/.X" + said.substr(1) + "-lock";
    for (int i = 0; i < 100 && std::filesystem::exists(lock); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_FALSE(std::filesystem::exists(lock)) << "the server of display " << said << " is still running";
}

} // namespace
