// Position prefixes for parse errors.
#include <Tarrow/core/ParseError.h>

#include <Tarrow/core/stringUtils.h>

namespace Tarrow {

ParseError::ParseError(const std::string& filename, int line, int character, const std::string& message)
    : filename(filename), line(line), character(character), message(message) {}

// For byte positions. formatFileInfo prints the byte only while line is -1.
ParseError::ParseError(const std::string& filename, int64_t byte, const std::string& message)
    : filename(filename), byte(byte), message(message) {}

std::string ParseError::formatFileInfo() const {
    if (line == -1) {
        if (byte != -1) {
            return format("%s:(%lld): ", filename.c_str(), static_cast<long long>(byte));
        }
        return filename.empty() ? std::string() : filename + ": ";
    }
    if (character == -1) {
        return format("%s:%d: ", filename.c_str(), line);
    }
    return format("%s:%d(%d): ", filename.c_str(), line, character);
}

} // namespace Tarrow
