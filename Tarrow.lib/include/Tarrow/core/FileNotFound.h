// The exception for a file that should be there and is not.
#pragma once

#include <string>

namespace Tarrow {

/** Thrown by value; carries the name looked for and a report for the person reading it. */
class FileNotFound {
public:
    FileNotFound(const std::string& filename, const std::string& message) : filename(filename), message(message) {}
    virtual ~FileNotFound() = default;
    FileNotFound(const FileNotFound&) = default;
    FileNotFound& operator=(const FileNotFound&) = default;

    std::string filename;
    std::string message;
};

} // namespace Tarrow
