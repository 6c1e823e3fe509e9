// The prompt's terminal on Linux: isatty and termios for reading one key without Return or echo.
#include <Tarrow/platform/promptBackend.h>

#include <cerrno>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace Tarrow::platform {

bool hasTerminal() {
    return isatty(STDIN_FILENO) == 1;
}

int readTerminalKey() {
    termios saved{};
    const bool isTerminal = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (isTerminal) {
        termios raw = saved;
        raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    unsigned char key = 0;
    ssize_t count;
    do {
        count = read(STDIN_FILENO, &key, 1);
    } while (count < 0 && errno == EINTR);
    if (isTerminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    }
    return count == 1 ? int(key) : -1;
}

} // namespace Tarrow::platform
