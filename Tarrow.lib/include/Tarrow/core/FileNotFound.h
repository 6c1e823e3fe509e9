// The exception for a file that should be there and is not.
#pragma once

#include <Tarrow/core/stringUtils.h>

namespace Tarrow {

/** Thrown by value; carries the name looked for and a report for the person reading it. */
class FileNotFound {
public:
    FileNotFound(const String& filename, const String& message) : filename(filename), message(message) {}
    virtual ~FileNotFound() = default;
    FileNotFound(const FileNotFound&) = default;
    FileNotFound& operator=(const FileNotFound&) = default;

    String filename;
    String message;
};

} // namespace Tarrow
