// The exception every reader throws for malformed input: where it is, and what is wrong.
#pragma once

#include <cstdint>
#include <string>

namespace Tarrow {

/**
 Bad input, as opposed to a programming error. The position is a line and character, or a byte
 offset for binary formats; a field that was not given is -1 (the file name is then empty).
 Thrown by value, caught by reference; subclasses add their own fields.
*/
class ParseError {
public:
    std::string filename;
    int64_t byte = -1;
    int line = -1;
    int character = -1;
    std::string message;

    ParseError() = default;
    ParseError(const std::string& filename, int line, int character, const std::string& message);
    ParseError(const std::string& filename, int64_t byte, const std::string& message);
    virtual ~ParseError() = default;

    /** The position as the prefix an error report puts before the message: "file:3(7): ". */
    std::string formatFileInfo() const;
};

} // namespace Tarrow
