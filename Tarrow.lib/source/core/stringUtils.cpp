// The byte-string helpers and printf-style formatting into a String.
#include <Tarrow/core/stringUtils.h>

#include <Tarrow/core/System.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

namespace Tarrow {

namespace {

// Texts of up to this many bytes, terminator included, are formatted on the stack.
constexpr size_t stackBufferSize = 161;
// Longer texts below this size share one fixed-size heap buffer shape.
constexpr size_t heapBufferLimit = 1000000;

// Independent of the process locale, unlike isalpha; isValidIdentifier relies on this.
bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// Exactly the white space of the "C" locale; bytes of 128 and above never count.
bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The "C" locale's lower case: only ASCII letters change, whatever locale the process set.
int asciiLower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
}

// Owns a block from System::malloc and returns it to System::free when the scope ends, including
// when an exception leaves vformat. Copying is deleted so the block is freed only once. data may
// be null, and vformat checks for that.
struct SystemBlock {
    explicit SystemBlock(size_t bytes) : data(static_cast<char*>(System::malloc(bytes))) {}
    ~SystemBlock() { System::free(data); }
    SystemBlock(const SystemBlock&) = delete;
    SystemBlock& operator=(const SystemBlock&) = delete;
    char* data;
};

} // namespace

// Runs vsnprintf twice. The first run has no buffer and only measures the length; the second
// writes into a stack or heap buffer. Each run gets its own va_copy, because a va_list cannot be
// read again once used. A format error gives an empty string.
String vformat(const char* formatText, va_list arguments) {
    va_list measuring;
    va_copy(measuring, arguments);
    const int measured = std::vsnprintf(nullptr, 0, formatText, measuring);
    va_end(measuring);
    if (measured < 0) {
        return String();
    }
    // needed counts the terminator, so a 160-character text needs 161 bytes and still fits on the
    // stack.
    const size_t needed = size_t(measured) + 1;

    va_list formatting;
    va_copy(formatting, arguments);
    String result;
    if (needed <= stackBufferSize) {
        char buffer[stackBufferSize];
        std::vsnprintf(buffer, sizeof(buffer), formatText, formatting);
        result.assign(buffer, size_t(measured));
    } else {
        // For example, a 500-byte text gets a 1000001-byte block, while a text needing 2000000
        // bytes gets exactly 2000000.
        const size_t blockSize = needed < heapBufferLimit ? heapBufferLimit + 1 : needed;
        SystemBlock block(blockSize);
        // If the allocation failed, the result stays empty.
        if (block.data != nullptr) {
            std::vsnprintf(block.data, blockSize, formatText, formatting);
            block.data[blockSize - 1] = '\0';
            result.assign(block.data, size_t(measured));
        }
    }
    va_end(formatting);
    return result;
}

String format(const char* formatText, ...) {
    va_list arguments;
    va_start(arguments, formatText);
    String result = vformat(formatText, arguments);
    va_end(arguments);
    return result;
}

bool beginsWith(const String& text, const String& prefix) {
    // The size test comes first so compare never starts past the end. An empty prefix always
    // matches.
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const String& text, const String& suffix) {
    // The size test keeps text.size() - suffix.size() from wrapping below zero.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isValidIdentifier(const String& text) {
    // The first character must be a letter or underscore, and later ones may also be digits. So
    // "_a1" passes, while "1a" and "" fail.
    if (text.empty() || !(isAsciiLetter(text[0]) || text[0] == '_')) {
        return false;
    }
    for (char c : text) {
        if (!(isAsciiLetter(c) || isAsciiDigit(c) || c == '_')) {
            return false;
        }
    }
    return true;
}

String stringReplaceAll(const String& text, const String& search, const String& replacement) {
    // An empty search would match at every position, so the text is returned unchanged.
    if (search.empty()) {
        return text;
    }
    String result;
    size_t position = 0;
    // Replaced text is never scanned again, because position jumps past each match. For example,
    // "aaa" with "aa" replaced by "b" gives "ba".
    while (position + search.size() <= text.size()) {
        const size_t found = text.find(search, position);
        if (found == String::npos) {
            break;
        }
        result.append(text, position, found - position);
        result += replacement;
        position = found + search.size();
    }
    if (position < text.size()) {
        result.append(text, position, String::npos);
    }
    return result;
}

String stringJoin(const Array<String>& elements, const String& separator) {
    String result;
    for (int i = 0; i < elements.size(); ++i) {
        if (i > 0) {
            result += separator;
        }
        result += elements[i];
    }
    return result;
}

Array<String> stringSplit(const String& text, char delimiter) {
    Array<String> pieces;
    // Scans through c_str up to the first NUL. Every delimiter ends a piece, so "a,,b" gives "a",
    // "", "b", and an empty text gives one empty piece.
    const char* start = text.c_str();
    const char* p = start;
    for (; *p != '\0'; ++p) {
        if (*p == delimiter) {
            pieces.append(String(start, p));
            start = p + 1;
        }
    }
    pieces.append(String(start, p));
    return pieces;
}

String toLower(const String& text) {
    String result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') {
            c = char(c - 'A' + 'a');
        }
    }
    return result;
}

String toUpper(const String& text) {
    String result(text);
    for (char& c : result) {
        if (c >= 'a' && c <= 'z') {
            c = char(c - 'a' + 'A');
        }
    }
    return result;
}

String trimWhitespace(const String& text) {
    // An empty or all-blank text returns below before last is computed, so text.size() - 1 never
    // wraps.
    size_t first = 0;
    while (first < text.size() && isWhiteSpace(text[first])) {
        ++first;
    }
    if (first == text.size()) {
        return String();
    }
    size_t last = text.size() - 1;
    while (last > first && isWhiteSpace(text[last])) {
        --last;
    }
    return text.substr(first, last - first + 1);
}

int stricmp(const char* a, const char* b) {
    const auto* left = reinterpret_cast<const unsigned char*>(a);
    const auto* right = reinterpret_cast<const unsigned char*>(b);
    // Compares bytes as unsigned, so bytes above 127 sort after ASCII. The loop stops at the end
    // of a or at the first difference; the end of b shows up as a difference through its NUL. For
    // example, "abc" against "ABD" gives 'c' - 'd', which is -1.
    while (*left != '\0' && asciiLower(*left) == asciiLower(*right)) {
        ++left;
        ++right;
    }
    return asciiLower(*left) - asciiLower(*right);
}

float floatInf() {
    return std::numeric_limits<float>::infinity();
}

double doubleInf() {
    return std::numeric_limits<double>::infinity();
}

float floatNaN() {
    return std::numeric_limits<float>::quiet_NaN();
}

double doubleNaN() {
    return std::numeric_limits<double>::quiet_NaN();
}

// Tests the bit pattern, with the sign ignored: NaN means all exponent bits set and a nonzero
// mantissa. Infinity, exactly 0x7F800000, is not NaN.
bool isNaN(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return (bits & 0x7FFFFFFFu) > 0x7F800000u;
}

// The same test for the double layout.
bool isNaN(double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return (bits & 0x7FFFFFFFFFFFFFFFull) > 0x7FF0000000000000ull;
}

} // namespace Tarrow
