// A private Xvfb for test processes started without a display.
#include "VirtualDisplay.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TarrowTest {

namespace {

pid_t s_serverPid = 0;
pid_t s_ownerPid = 0;

void stopServer() {
    // Death tests fork; only the process that started the server may stop it.
    if (s_serverPid > 0 && getpid() == s_ownerPid) {
        kill(s_serverPid, SIGTERM);
        waitpid(s_serverPid, nullptr, 0);
        s_serverPid = 0;
    }
}

} // namespace

bool ensureDisplay() {
    const char* display = std::getenv("DISPLAY");
    if (display != nullptr && display[0] != '\0') {
        return true;
    }

    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return false;
    }
    const pid_t testPid = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        return false;
    }
    if (pid == 0) {
        close(pipeFds[0]);
        // A test process that dies without running its exit handlers (a sanitizer stop, a crash) must
        // not leave the server behind, nor the server hold the test's output open: whoever reads that
        // output through a pipe would wait for its end forever.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != testPid) {
            _exit(127);
        }
        const int devNull = open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            dup2(devNull, STDIN_FILENO);
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
            if (devNull > STDERR_FILENO) {
                close(devNull);
            }
        }
        const std::string fd = std::to_string(pipeFds[1]);
        // Without -noreset the server starts over whenever its last client leaves, refusing whoever
        // connects in that moment.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);

    // Xvfb writes the display number it chose once it accepts connections.
    std::string number;
    char c;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') {
        number += c;
    }
    close(pipeFds[0]);
    if (number.empty()) {
        waitpid(pid, nullptr, 0);
        return false;
    }

    s_serverPid = pid;
    s_ownerPid = getpid();
    std::atexit(stopServer);
    setenv("DISPLAY", (":" + number).c_str(), 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    return true;
}

} // namespace TarrowTest
