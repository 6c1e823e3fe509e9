// A private Xvfb for test processes started without a display.
#include "VirtualDisplay.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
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
    const pid_t pid = fork();
    if (pid < 0) {
        return false;
    }
    if (pid == 0) {
        close(pipeFds[0]);
        const std::string fd = std::to_string(pipeFds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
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
