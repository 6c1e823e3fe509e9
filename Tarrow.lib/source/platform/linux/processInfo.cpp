// Process start-up facts on Linux, read from /proc/self; no other system is handled here.
#include <Tarrow/platform/processInfo.h>

#include <fstream>
#include <iterator>

namespace Tarrow::platform {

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

} // namespace Tarrow::platform
