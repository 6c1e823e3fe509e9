// Command-line splitting: the same rules count and fill, so the count always matches the entries.
#include <Tarrow/core/commandLine.h>

#include <Tarrow/platform/processInfo.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Tarrow {

namespace {

bool isCommandLineSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

int splitCommandLine(char* text, char** argv) {
    int count = 0;
    char* p = text;
    while (true) {
        while (isCommandLineSpace(*p)) {
            ++p;
        }
        if (*p == '\0') {
            break;
        }

        char* start;
        char* end;
        if (*p == '"') {
            start = p + 1;
            if (*start == '\0') {
                // A lone quote at the very end opens nothing.
                break;
            }
            end = start;
            while (*end != '\0' && *end != '"') {
                ++end;
            }
        } else {
            start = p;
            end = p;
            while (*end != '\0' && !isCommandLineSpace(*end)) {
                ++end;
            }
        }

        if (argv != nullptr) {
            argv[count] = start;
        }
        ++count;

        if (*end == '\0') {
            break;
        }
        // The counting pass must leave the text as it found it, so only the filling pass
        // terminates; both continue from the same place.
        const bool textEndsAfterTerminator = (end[1] == '\0');
        if (argv != nullptr) {
            *end = '\0';
        }
        if (textEndsAfterTerminator) {
            break;
        }
        p = end + 1;
    }

    if (argv != nullptr) {
        argv[count] = nullptr;
    }
    return count;
}

int commandLineMain(const char* commandLine, MainFunction entry) {
    const size_t length = std::strlen(commandLine);
    char* copy = static_cast<char*>(std::malloc(length + 1));
    if (copy == nullptr) {
        std::fprintf(stderr, "%s: %s\n", "Fatal Error", "Out of memory - aborting");
        return 0;
    }
    std::memcpy(copy, commandLine, length + 1);

    const int count = splitCommandLine(copy, nullptr);
    char** argv = static_cast<char**>(std::malloc(sizeof(char*) * (size_t(count) + 1)));
    if (argv == nullptr) {
        std::free(copy);
        std::fprintf(stderr, "%s: %s\n", "Fatal Error", "Out of memory - aborting");
        return 0;
    }
    splitCommandLine(copy, argv);

    const int result = entry(count, argv);
    std::free(argv);
    std::free(copy);
    return result;
}

int commandLineMain(MainFunction entry) {
    return commandLineMain(platform::processCommandLine().c_str(), entry);
}

} // namespace Tarrow
