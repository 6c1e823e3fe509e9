// Process start-up facts on Linux, read from /proc/self; no other system is handled here.
#include <Tarrow/platform/processInfo.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <vector>

#include <unistd.h>

namespace Tarrow::platform {

// The file holds each argument followed by a NUL; arguments are joined with spaces, and empty ones
// or those with whitespace are quoted, so a\0b c\0 gives a "b c", the trailing NUL ending the loop
// without an extra argument.
std::string processCommandLine() {
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());

    std::string line;
    size_t start = 0;
    while (start < raw.size()) {
        size_t end = raw.find('\0', start);
        if (end == std::string::npos) {
            end = raw.size();
        }
        const std::string argument = raw.substr(start, end - start);
        if (!line.empty()) {
            line += ' ';
        }
        if (argument.empty() || argument.find_first_of(" \t\n\v\f\r") != std::string::npos) {
            line += '"' + argument + '"';
        } else {
            line += argument;
        }
        start = end + 1;
    }
    return line;
}

std::string executablePath() {
    // readlink does not terminate and does not say whether it truncated: grow until it fits.
    std::vector<char> buffer(1024);
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return {};
        }
        // A length equal to the buffer size may be a truncated path, so the buffer doubles and the
        // read repeats.
        if (size_t(length) < buffer.size()) {
            return std::string(buffer.data(), size_t(length));
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string workingDirectory() {
    std::vector<char> buffer(1024);
    for (;;) {
        if (getcwd(buffer.data(), buffer.size()) != nullptr) {
            return std::string(buffer.data());
        }
        // Only a too-small buffer is retried; the doubling here has no upper bound.
        if (errno != ERANGE) {
            return {};
        }
        buffer.resize(buffer.size() * 2);
    }
}

} // namespace Tarrow::platform
