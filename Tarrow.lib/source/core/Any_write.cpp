// Writing the Any text format, and its JSON form, through TextOutput.
#include <Tarrow/core/Any.h>

#include "AnyData.h"

#include <Tarrow/core/TextOutput.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

namespace Tarrow {

namespace {

constexpr bool isLetter(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr bool isDigit(int c) {
    return c >= '0' && c <= '9';
}

/** Bytes 0-255: letter, digit, or plain (no line end, NUL or double quote). */
enum ByteClass : unsigned char { LETTER = 1, DIGIT = 2, PLAIN = 4 };

constexpr std::array<unsigned char, 256> byteClasses() {
    std::array<unsigned char, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        classes[size_t(c)] = static_cast<unsigned char>((isLetter(c) ? LETTER : 0) | (isDigit(c) ? DIGIT : 0) |
                                                        ((c == '\n' || c == '\r' || c == '\0' || c == '"') ? 0 : PLAIN));
    }
    return classes;
}

constexpr std::array<unsigned char, 256> byteClass = byteClasses();

// Eight bytes at a time: most names and strings hold no byte that needs a second look.
constexpr uint64_t everyByte = 0x0101010101010101u;

inline uint64_t loadWord(const char* at) {
    uint64_t word = 0;
    std::memcpy(&word, at, sizeof(word));
    return word;
}

/** Whether some byte of word is below limit (at most 128); exact for the word as a whole. */
constexpr bool hasByteBelow(uint64_t word, unsigned limit) {
    return ((word - everyByte * limit) & ~word & (everyByte * 0x80)) != 0;
}

/** Line ends, NUL and the double quote are all below '#'. */
constexpr unsigned firstPlainByte = '#';

/** The bytes of a text of up to 8 bytes as one word, filled up with fill. */
inline uint64_t shortWord(const char* text, size_t size, char fill) {
    char bytes[8];
    std::memset(bytes, fill, sizeof(bytes));
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = text[i];
    }
    return loadWord(bytes);
}

/** Whether every byte of word is an ASCII letter or digit. */
constexpr bool allLettersOrDigits(uint64_t word) {
    constexpr uint64_t high = everyByte * 0x80;
    if ((word & high) != 0) {
        return false;
    }
    // With every byte below 0x80, adding (0x80 - n) sets a byte's high bit exactly when it is at
    // least n, and no carry crosses into the next byte.
    const uint64_t lower = word | (everyByte * 0x20);
    const uint64_t letters = (lower + everyByte * (0x80 - 'a')) & ~(lower + everyByte * (0x80 - 'z' - 1));
    const uint64_t digits = (word + everyByte * (0x80 - '0')) & ~(word + everyByte * (0x80 - '9' - 1));
    return ((letters | digits) & high) == high;
}

/** "%g" through the general to_chars path; see generalFormat. */
size_t preciseGeneralFormat(double value, char* buffer) {
    std::to_chars_result result = std::to_chars(buffer, buffer + 32, value, std::chars_format::general, 6);
    // Below a million a whole number has at most six digits, so the short form is already exact.
    const double magnitude = std::fabs(value);
    if (magnitude >= 1.0e6 && magnitude <= 9007199254740992.0 && value == std::trunc(value)) {
        double reread = 0.0;
        std::from_chars(buffer, result.ptr, reread);
        if (reread != value) {
            result = std::to_chars(buffer, buffer + 32, value, std::chars_format::fixed, 0);
        }
    }
    return size_t(result.ptr - buffer);
}

/**
 "%g" in the C locale, whatever locale the program runs in; a whole number up to 2^53 that the six
 digits would change (counts, seeds, sizes) is written with all its digits instead. Every number
 the six digits keep exactly is written as before, so saved files rewrite unchanged. Writes into
 buffer (at least 32 bytes) and returns the length.

 Most numbers in files lie between 1e-4 and a million, where "%g" writes the value rounded to six
 significant digits without an exponent. Scaling by a power of ten (exact up to 10^9) to six whole
 digits is one rounding away from the true product, which is far inside the rounding step unless
 the product lies right next to a half: those, and a rounding up to a seventh digit, take the
 general conversion.
*/
size_t generalFormat(double value, char* buffer) {
    const double magnitude = std::fabs(value);
    if (magnitude < 1.0e6) {
        const int32_t whole = int32_t(magnitude);
        if (double(whole) == magnitude) {
            char* p = buffer;
            if (std::signbit(value)) {
                *p++ = '-';
            }
            return size_t(std::to_chars(p, buffer + 32, whole).ptr - buffer);
        }
    }
    if (magnitude >= 1.0e-4 && magnitude < 1.0e6) {
        static constexpr double powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
        // 10^k for k from -6 to 7.
        static constexpr double bounds[] = {1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0,
                                            1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7};
        // The decimal exponent: from the binary one, floor(e2 log10 2) is the exponent or one
        // below it, which two comparisons settle. Each bound is at or above its power of ten, so
        // this may come out one low just above a power, which the seventh-digit check below sends on.
        uint64_t bits = 0;
        std::memcpy(&bits, &magnitude, sizeof(bits));
        const int binaryExponent = int((bits >> 52) & 0x7FF) - 1023;
        const int estimate = (binaryExponent * 1233) >> 12;
        const int exponent = estimate - 1 + int(magnitude >= bounds[estimate + 6]) + int(magnitude >= bounds[estimate + 7]);
        const int decimals = 5 - exponent;
        const double scaled = magnitude * powers[decimals];
        const uint32_t below = uint32_t(scaled);
        const double fraction = scaled - double(below);
        const uint32_t digits = below + uint32_t(fraction > 0.5);
        if (std::fabs(fraction - 0.5) > 1.0e-6 && digits >= 100000 && digits < 1000000) {
            // The six digits, then the point put in and the zeros at the end taken off.
            static constexpr char pairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                            "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                            "8081828384858687888990919293949596979899";
            char six[16] = {};
            std::memcpy(six, pairs + 2 * (digits / 10000), 2);
            std::memcpy(six + 2, pairs + 2 * (digits / 100 % 100), 2);
            std::memcpy(six + 4, pairs + 2 * (digits % 100), 2);
            char* out = buffer;
            if (value < 0) {
                *out++ = '-';
            }
            // Fixed-size copies (buffer has room past the text), the point written over in place.
            const int wholeDigits = 6 - decimals;
            if (wholeDigits > 0) {
                std::memcpy(out, six, 8);
                std::memcpy(out + wholeDigits + 1, six + wholeDigits, 8);
                out[wholeDigits] = '.';
                out += 7;
            } else {
                std::memcpy(out, "0.000000", 8);
                out += 2 - wholeDigits;
                std::memcpy(out, six, 8);
                out += 6;
            }
            while (out[-1] == '0') {
                --out;
            }
            if (out[-1] == '.') {
                --out;
            }
            return size_t(out - buffer);
        }
    }
    return preciseGeneralFormat(value, buffer);
}

/** ASCII comparison ignoring case against an upper-case word. */
bool equalsIgnoringCase(const String& text, const char* upper) {
    size_t i = 0;
    for (; i < text.size() && upper[i] != '\0'; ++i) {
        const char c = text[i];
        if ((c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c) != upper[i]) {
            return false;
        }
    }
    return i == text.size() && upper[i] == '\0';
}

/**
 Writing is bound by fetching the values' data blocks, which lie wherever they were made; asking
 for the next ones while this one is written hides most of the wait.
*/
inline void prefetchValueData(const void* data) {
    if (data != nullptr) {
        __builtin_prefetch(data);
        __builtin_prefetch(static_cast<const char*>(data) + 64);
    }
}

/**
 The next step down, for a value whose data has arrived: the elements of an array, the buckets of
 a table, the bytes of a long string or name.
*/
inline void prefetchContents(const Any::Data* data) {
    if (data == nullptr) {
        return;
    }
    if (const auto* elements = std::get_if<Array<Any>>(&data->value)) {
        __builtin_prefetch(elements->data());
        __builtin_prefetch(reinterpret_cast<const char*>(elements->data()) + 64);
    } else if (const auto* entries = std::get_if<Any::AnyTable>(&data->value)) {
        entries->prefetchBuckets();
    } else if (const auto* text = std::get_if<String>(&data->value)) {
        __builtin_prefetch(text->data());
    }
    __builtin_prefetch(data->name.data());
}

/** Block comments do not nest: a "*" "/" inside the text would end the comment early. */
String commentText(const String& comment) {
    return stringReplaceAll(comment, "*/", "* /");
}

} // namespace

bool Any::needsQuotes(const String& text) {
    if (text.empty()) {
        return true;
    }
    const int first = static_cast<unsigned char>(text[0]);
    if (!isLetter(first) && first != '_') {
        return true;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const int c = static_cast<unsigned char>(text[i]);
        const int next = (i + 1 < text.size()) ? static_cast<unsigned char>(text[i + 1]) : -1;
        if ((c == '-' && next == '>') || (c == ':' && next == ':')) {
            ++i;
        } else if (!isDigit(c) && !isLetter(c) && c != '.') {
            return true;
        }
    }
    return false;
}

/**
 The writer's walk over a value; one per serialize call.

 Without wrapping (NO_WRAP, as files are saved) nothing a piece does depends on the column, so the
 pieces go straight into a buffer handed to the output's text in runs, with the output's line state
 kept exactly as its own calls keep it (indentation at a line's first byte, the column, the quote
 parity). The column is kept as where the line starts and given to the output only when the
 output's own calls take over or the write ends. With wrapping, and for the rare pieces holding line
 ends (comments, include lines, odd names), the output's own calls do the work; both paths give the
 same bytes.
*/
class Any::Writer {
public:
    Writer(TextOutput& output, bool json, bool coerce)
        : m_output(output), m_json(json), m_coerce(coerce),
          m_direct(output.m_settings.wrapMode == TextOutput::Settings::NO_WRAP),
          m_directTrue(m_direct && isPlainPiece(output.m_settings.trueText)),
          m_directFalse(m_direct && isPlainPiece(output.m_settings.falseText)) {
        takeLineState();
    }

    /** Writes value and hands everything to the output, also when writing fails part way. */
    void writeAll(const Any& value);

    /** Whether the output's own calls wrote anything: pieces written here hold no NUL byte. */
    bool usedOutputCalls() const { return m_usedOutputCalls; }

private:
    /** No line end, NUL or double quote: appended as it is, it changes only the column. */
    static bool isPlainPiece(const String& text) {
        const size_t size = text.size();
        bool maybe = false;
        if (size >= 8) {
            for (size_t i = 0; i + 8 <= size; i += 8) {
                maybe |= hasByteBelow(loadWord(text.data() + i), firstPlainByte);
            }
            maybe |= hasByteBelow(loadWord(text.data() + size - 8), firstPlainByte);
        } else {
            maybe = hasByteBelow(shortWord(text.data(), size, 'A'), firstPlainByte);
        }
        if (!maybe) {
            return true;
        }
        for (const char c : text) {
            if ((byteClass[static_cast<unsigned char>(c)] & PLAIN) == 0) {
                return false;
            }
        }
        return true;
    }

    /**
     A key is written bare only when the reader takes it back as one SYMBOL key: besides what
     needsQuotes rejects, "." and the pairs "->" and "::" split into several tokens, and the
     words true, false, nan and inf scan as values. What is left is a letter followed by letters
     and digits.
    */
    static bool keyNeedsQuotes(const String& key) {
        const size_t size = key.size();
        if (size == 0 || (byteClass[static_cast<unsigned char>(key[0])] & LETTER) == 0) {
            return true;
        }
        bool plain = true;
        if (size >= 8) {
            for (size_t i = 0; i + 8 <= size; i += 8) {
                plain = plain && allLettersOrDigits(loadWord(key.data() + i));
            }
            plain = plain && allLettersOrDigits(loadWord(key.data() + size - 8));
        } else {
            plain = allLettersOrDigits(shortWord(key.data(), size, 'a'));
        }
        if (!plain) {
            return true;
        }
        return (size == 3 && (key == "nan" || key == "inf")) ||
               ((size == 4 || size == 5) && (equalsIgnoringCase(key, "TRUE") || equalsIgnoringCase(key, "FALSE")));
    }

    /** The type after the placeholder check; shared EMPTY_CONTAINER data may have been filled. */
    static Type typeOf(const Any& value) {
        value.beforeRead();
        return (value.m_type == EMPTY_CONTAINER && value.m_data != nullptr) ? value.m_data->type : value.m_type;
    }

    static const Array<Any>& elementsOf(const Data* data) { return *std::get_if<Array<Any>>(&data->value); }
    static const AnyTable& entriesOf(const Data* data) { return *std::get_if<AnyTable>(&data->value); }

    // ---- The direct path's text --------------------------------------------------------------

    /** Where the next byte goes in the whole text. */
    [[gnu::always_inline]] size_t position() const { return m_output.m_data.size() + size_t(m_cursor - m_stage); }

    /** Hands the gathered pieces to the output's text. */
    void flush() {
        if (m_cursor != m_stage) {
            m_output.m_data.append(m_stage, size_t(m_cursor - m_stage));
            m_cursor = m_stage;
        }
    }

    /** Everything to the output, with its line state as its own calls would have left it. */
    void giveLineState() {
        flush();
        m_output.m_currentColumn = int(int64_t(m_output.m_data.size()) - m_lineStart);
        m_output.m_startingNewLine = m_startingNewLine;
    }

    /** The output's line state, after its own calls (or before the first piece). */
    void takeLineState() {
        m_lineStart = int64_t(m_output.m_data.size()) - m_output.m_currentColumn;
        m_startingNewLine = m_output.m_startingNewLine;
        m_indent = m_output.m_currentIndent;
    }

    /** Runs one of the output's own calls; they come after everything gathered so far. */
    template <class Call>
    void delegate(Call&& call) {
        giveLineState();
        m_usedOutputCalls = true;
        call(m_output);
        takeLineState();
    }

    /** Room for size bytes at the cursor (size at most the stage's capacity). */
    [[gnu::always_inline]] char* room(size_t size) {
        if (size_t(m_stageEnd - m_cursor) < size) {
            flush();
        }
        return m_cursor;
    }

    /**
     Up to smallPiece bytes without a call: two fixed-size copies that overlap in the middle, as
     memcpy does inside, for the short names, keys and words most pieces are.
    */
    [[gnu::always_inline]] static void copySmall(char* to, const char* from, size_t size) {
        if (size >= 16) {
            std::memcpy(to, from, 16);
            std::memcpy(to + size - 16, from + size - 16, 16);
        } else if (size >= 8) {
            std::memcpy(to, from, 8);
            std::memcpy(to + size - 8, from + size - 8, 8);
        } else if (size >= 4) {
            std::memcpy(to, from, 4);
            std::memcpy(to + size - 4, from + size - 4, 4);
        } else if (size >= 2) {
            std::memcpy(to, from, 2);
            std::memcpy(to + size - 2, from + size - 2, 2);
        } else if (size == 1) {
            *to = *from;
        }
    }

    /** Bytes of any length. */
    void put(const char* text, size_t size) {
        if (size > stageCapacity) {
            flush();
            m_output.m_data.append(text, size);
            return;
        }
        char* at = room(size);
        std::memcpy(at, text, size);
        m_cursor = at + size;
    }

    [[gnu::always_inline]] void putSpaces(size_t count) {
        if (count <= sizeof(s_spaces)) {
            char* at = room(sizeof(s_spaces));
            std::memcpy(at, s_spaces, sizeof(s_spaces));
            m_cursor = at + count;
        } else {
            flush();
            m_output.m_data.append(count, ' ');
        }
    }

    /** A line's first byte comes after its indentation. */
    [[gnu::always_inline]] void indentLine() {
        if (m_startingNewLine) {
            putSpaces(size_t(m_indent));
            m_startingNewLine = false;
        }
    }

    /** A piece without line ends, NUL or quotes, then a space when asked (as writeSymbol). */
    [[gnu::always_inline]] void append(const char* text, size_t size, bool space) {
        if (size == 0 && !space) {
            return;
        }
        indentLine();
        if (size <= smallPiece) {
            char* at = room(smallPiece + 1);
            std::memcpy(at, text, size);
            at[size] = ' ';
            m_cursor = at + size + (space ? 1 : 0);
        } else {
            put(text, size);
            if (space) {
                put(" ", 1);
            }
        }
    }

    /** A symbol known to hold no line end, NUL or quote (numbers, words, plain keys). */
    [[gnu::always_inline]] void plainSymbol(const char* text, size_t size) {
        if (m_direct) {
            append(text, size, true);
        } else {
            delegate([&](TextOutput& out) { out.writeSymbol(String(text, size)); });
        }
    }

    /** A bracket or separator, then a space. */
    [[gnu::always_inline]] void plainSymbol(char c) {
        if (m_direct) {
            indentLine();
            char* at = room(2);
            at[0] = c;
            at[1] = ' ';
            m_cursor = at + 2;
        } else {
            delegate([&](TextOutput& out) { out.writeSymbol(c); });
        }
    }

    [[gnu::always_inline]] void newline() {
        if (!m_direct) {
            delegate([](TextOutput& out) { out.writeNewline(); });
            return;
        }
        // A line end on an empty line is indented too, as the output's own line end is.
        if (m_startingNewLine) {
            putSpaces(size_t(m_indent));
        }
        const String& ending = m_output.m_newline;
        char* at = room(2);
        at[0] = ending[0];
        at[1] = ending.size() > 1 ? ending[1] : '\0';
        m_cursor = at + ending.size();
        m_lineStart = int64_t(position());
        m_startingNewLine = true;
    }

    /** As TextOutput::deleteSpace: a space ending the line so far goes. */
    [[gnu::always_inline]] void deleteSpace() {
        if (int64_t(position()) - m_lineStart <= 0) {
            return;
        }
        if (m_cursor != m_stage) {
            if (m_cursor[-1] == ' ') {
                --m_cursor;
            }
        } else if (!m_output.m_data.empty() && m_output.m_data.back() == ' ') {
            m_output.m_data.pop_back();
        }
    }

    /** A value's separator: the space after the value gives way to it. */
    [[gnu::always_inline]] void separator(char c) {
        if (m_direct) {
            deleteSpace();
            plainSymbol(c);
        } else {
            delegate([&](TextOutput& out) {
                out.deleteSpace();
                out.writeSymbol(c);
            });
        }
    }

    void pushIndent() {
        m_output.pushIndent();
        m_indent = m_output.m_currentIndent;
    }

    void popIndent() {
        m_output.popIndent();
        m_indent = m_output.m_currentIndent;
    }

    /** The name directly followed by the opening bracket. */
    void nameAndOpening(const String& name, char opening) {
        if (m_direct && isPlainPiece(name)) {
            append(name.data(), name.size(), false);
            indentLine();
            *room(1) = opening;
            ++m_cursor;
        } else {
            delegate([&](TextOutput& out) { out.printf("%s%c", name.c_str(), opening); });
        }
    }

    /**
     A container of many elements: once the first few are written, the text is made room for at the
     rate they took (a little over), so it is not copied again and again while it grows. Room never
     written costs nothing but address space. The first elements may be far bigger than the rest
     (a few long strings, then many numbers), so the guess never takes more than the larger of
     twice the room held and maxGuessedRoom, and a refusal only leaves the text to grow as it
     would have.
    */
    void expectMore(size_t start, size_t done, size_t total) {
        String& text = m_output.m_data;
        const double perElement = double(position() - start) / double(done);
        double expected = double(position()) + perElement * double(total - done) * 1.125 + 4096.0;
        expected = std::min(expected, std::max(2.0 * double(text.capacity()), double(maxGuessedRoom)));
        if (expected > double(text.capacity()) && expected < double(text.max_size()) / 2) {
            try {
                text.reserve(size_t(expected));
            } catch (const std::bad_alloc&) {
            } catch (const std::length_error&) {
            }
        }
    }

    static constexpr size_t maxGuessedRoom = size_t(64) << 20;

    void writeString(const String& text);
    void writeBoolean(bool value);
    void writeNumber(double value);
    /** Whether writing the value put a line end into the text (the table writer then adds a blank line). */
    bool write(const Any& value);
    bool writeArray(const Any& value);
    void writeTable(const Any& value);
    [[noreturn]] static void cannotCoerce(const char* message) { throw String(message); }

    TextOutput& m_output;
    bool m_json;
    bool m_coerce;
    bool m_direct;
    bool m_directTrue;
    bool m_directFalse;
    bool m_usedOutputCalls = false;

    /**
     A table entry on its way to be written in key order. The key's first 16 bytes are copied in
     (most keys fit), so sorting reads this list rather than nodes spread over the heap.
    */
    struct Entry {
        /** Key bytes 0-7 and 8-15, big-endian, zero past the end: ordered as the bytes are. */
        uint64_t prefix[2];
        const AnyTable::Node* node;
        /** The value's data, asked for a few entries ahead of writing. */
        const Data* data;

        explicit Entry(const AnyTable::Node& entry) : node(&entry), data(entry.value.m_data) {
            char bytes[16] = {};
            copySmall(bytes, entry.key.data(), std::min<size_t>(entry.key.size(), 16));
            prefix[0] = bigEndian(reinterpret_cast<const unsigned char*>(bytes));
            prefix[1] = bigEndian(reinterpret_cast<const unsigned char*>(bytes + 8));
        }

        static uint64_t bigEndian(const unsigned char* bytes) {
            uint64_t value = 0;
            for (int i = 0; i < 8; ++i) {
                value = (value << 8) | bytes[i];
            }
            return value;
        }

        /**
         Byte order, as String's operator<. Different prefixes decide: where they first differ, both
         keys have that byte or the one that ends there is a prefix of the other. Equal prefixes
         (a key past 16 bytes, or zero bytes in a key) take the full comparison.
        */
        friend bool operator<(const Entry& a, const Entry& b) {
            if (a.prefix[0] != b.prefix[0]) {
                return a.prefix[0] < b.prefix[0];
            }
            if (a.prefix[1] != b.prefix[1]) {
                return a.prefix[1] < b.prefix[1];
            }
            return a.node->key < b.node->key;
        }
    };

    /** The entries of the tables being written, outermost first, each table's run sorted by key. */
    std::vector<Entry> m_entries;

    // The direct path's line state; see giveLineState.
    /** Where the current line starts in the whole text (the column is the distance from there). */
    int64_t m_lineStart = 0;
    bool m_startingNewLine = true;
    int m_indent = 0;

    static constexpr char s_spaces[64] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                          ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                          ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                          ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                          ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    /** A container of this many elements and four times more makes room for the rest of its text; see expectMore. */
    static constexpr int expectAfter = 16;
    /** Pieces shorter than this are copied with room for a whole one, then the cursor moves on. */
    static constexpr size_t smallPiece = 32;
    /** Pieces gathered for the output's text: one append per run instead of one per piece. */
    static constexpr size_t stageCapacity = 16384;
    char m_stage[stageCapacity];
    char* m_cursor = m_stage;
    char* const m_stageEnd = m_stage + stageCapacity;
};

namespace {

/** One byte of a string's text as TextOutput::writeString escapes it; quotes counts the quote bytes. */
char* escape(char c, char* q, size_t& quotes) {
    switch (c) {
    case '\0': *q++ = '\\'; *q++ = '0'; break;
    case '\t': *q++ = '\\'; *q++ = 't'; break;
    case '\n': *q++ = '\\'; *q++ = 'n'; break;
    case '\r': *q++ = '\\'; *q++ = 'r'; break;
    case '\\': *q++ = '\\'; *q++ = '\\'; break;
    case '"':
        *q++ = '\\';
        *q++ = '"';
        ++quotes;
        break;
    default: *q++ = c; break;
    }
    return q;
}

} // namespace

void Any::Writer::writeString(const String& text) {
    if (!m_direct) {
        delegate([&](TextOutput& out) { out.writeString(text); });
        return;
    }
    // As TextOutput::writeString: escaped between quotes, no space after; every quote byte flips the parity.
    indentLine();
    // At most two bytes for each byte of the text, and the quotes.
    const size_t most = 2 * text.size() + 2;
    String spill;
    char* at = nullptr;
    if (most <= stageCapacity) {
        at = room(most);
    } else {
        spill.resize(most);
        at = spill.data();
    }
    char* q = at;
    size_t quotes = 2;
    *q++ = '"';
    const char* from = text.data();
    const char* const end = from + text.size();
    for (; end - from >= 8; from += 8) {
        const uint64_t word = loadWord(from);
        if (!hasByteBelow(word, firstPlainByte) && !hasByteBelow(word ^ (everyByte * '\\'), 1)) {
            std::memcpy(q, &word, sizeof(word));
            q += 8;
            continue;
        }
        for (int i = 0; i < 8; ++i) {
            q = escape(from[i], q, quotes);
        }
    }
    for (; from != end; ++from) {
        q = escape(*from, q, quotes);
    }
    *q++ = '"';
    if (spill.empty()) {
        m_cursor = q;
    } else {
        put(spill.data(), size_t(q - at));
    }
    if (quotes % 2 != 0) {
        m_output.m_insideDoubleQuotes = !m_output.m_insideDoubleQuotes;
    }
}

void Any::Writer::writeBoolean(bool value) {
    if (value ? m_directTrue : m_directFalse) {
        const String& text = value ? m_output.m_settings.trueText : m_output.m_settings.falseText;
        append(text.data(), text.size(), true);
    } else {
        delegate([&](TextOutput& out) { out.writeBoolean(value); });
    }
}

void Any::Writer::writeNumber(double value) {
    if (std::isnan(value)) {
        if (m_json) {
            if (!m_coerce) {
                cannotCoerce("There is no way to represent NaN in JSON");
            }
            plainSymbol("null", 4);
        } else {
            plainSymbol("nan", 3);
        }
    } else if (std::isinf(value)) {
        if (m_json) {
            plainSymbol(value > 0 ? "1e10000" : "-1e10000", value > 0 ? 7 : 8);
        } else {
            plainSymbol(value > 0 ? "inf" : "-inf", value > 0 ? 3 : 4);
        }
    } else if (m_direct) {
        indentLine();
        char* at = room(40);
        const size_t size = generalFormat(value, at);
        at[size] = ' ';
        m_cursor = at + size + 1;
    } else {
        char buffer[64];
        plainSymbol(buffer, generalFormat(value, buffer));
    }
}

bool Any::Writer::write(const Any& value) {
    value.beforeRead();
    const Data* data = value.m_data;
    bool commented = false;
    if (data != nullptr && data->hasIncludeLine()) {
        if (!m_json) {
            const String& line = data->includeLine();
            delegate([&](TextOutput& out) { out.printf("%s", line.c_str()); });
            return line.find('\n') != String::npos;
        }
        if (!m_coerce) {
            cannotCoerce("Could not coerce to JSON");
        }
    }
    if (data != nullptr && data->hasComment()) {
        if (!m_json) {
            const String text = commentText(data->comment());
            delegate([&](TextOutput& out) { out.printf("\n/* %s */\n", text.c_str()); });
            commented = true;
        } else if (!m_coerce) {
            cannotCoerce("Could not coerce to JSON");
        }
    }

    switch (typeOf(value)) {
    case NIL:
        if (m_json) {
            plainSymbol("null", 4);
        } else {
            plainSymbol("NIL", 3);
        }
        break;
    case BOOLEAN:
        writeBoolean(value.m_simpleValue.b);
        break;
    case NUMBER:
        writeNumber(value.m_simpleValue.n);
        break;
    case STRING:
        writeString(std::get<String>(data->value));
        break;
    case ARRAY:
        return writeArray(value) || commented;
    case TABLE:
        writeTable(value);
        return true;
    case EMPTY_CONTAINER:
        if (m_json) {
            if (!m_coerce) {
                cannotCoerce("Cannot strictly convert the ambiguous Any empty container to JSON");
            }
            plainSymbol('[');
            plainSymbol(']');
        } else {
            if (!data->name.empty()) {
                nameAndOpening(data->name, data->bracket[0]);
            } else {
                plainSymbol(data->bracket[0]);
            }
            plainSymbol(data->bracket[1]);
        }
        break;
    }
    return commented;
}

bool Any::Writer::writeArray(const Any& value) {
    const Data* data = value.m_data;
    const Array<Any>& elements = elementsOf(data);
    char opening = data->bracket[0];
    char closing = data->bracket[1];
    char separatorByte = data->separator;
    if (m_json) {
        if (!data->name.empty() && !m_coerce) {
            cannotCoerce("Could not coerce to JSON");
        }
        opening = '[';
        closing = ']';
        separatorByte = ',';
    }
    if (!data->name.empty() && !m_json) {
        nameAndOpening(data->name, opening);
    } else {
        plainSymbol(opening);
    }

    const int count = elements.size();
    const Type first = (count > 0) ? typeOf(elements[0]) : NIL;
    const bool multiLine = first == ARRAY || first == TABLE;
    bool lineEnd = multiLine;
    if (multiLine) {
        newline();
    }
    pushIndent();
    const size_t start = position();
    constexpr int ahead = 2;
    for (int i = 0; i < std::min(ahead, count); ++i) {
        prefetchValueData(elements[size_t(i)].m_data);
    }
    for (int i = 0; i < count; ++i) {
        if (i + ahead < count) {
            prefetchValueData(elements[size_t(i + ahead)].m_data);
        }
        if (i + 1 < count) {
            prefetchContents(elements[size_t(i + 1)].m_data);
        }
        if (i == expectAfter && count >= 4 * expectAfter) {
            expectMore(start, size_t(i), size_t(count));
        }
        const Any& element = elements[size_t(i)];
        element.beforeRead();
        if (m_direct && element.m_type == NUMBER && element.m_data == nullptr &&
            std::isfinite(element.m_simpleValue.n)) {
            // Most elements are plain numbers: the number, and the separator in place of its space.
            indentLine();
            char* at = room(48);
            const size_t size = generalFormat(element.m_simpleValue.n, at);
            if (i + 1 < count) {
                at[size] = separatorByte;
                at[size + 1] = ' ';
                m_cursor = at + size + 2;
                if (multiLine) {
                    newline();
                }
            } else {
                at[size] = ' ';
                m_cursor = at + size + 1;
            }
            continue;
        }
        lineEnd = write(element) || lineEnd;
        if (i + 1 < count) {
            separator(separatorByte);
            if (multiLine) {
                newline();
            }
        }
    }
    popIndent();
    plainSymbol(closing);
    return lineEnd;
}

void Any::Writer::writeTable(const Any& value) {
    const Data* data = value.m_data;
    const AnyTable& entries = entriesOf(data);
    char opening = data->bracket[0];
    char closing = data->bracket[1];
    if (m_json) {
        if (!data->name.empty() && !m_coerce) {
            cannotCoerce("Could not coerce to JSON");
        }
        opening = '{';
        closing = '}';
    }
    if (!data->name.empty() && !m_json) {
        // Bare even where a key would need quotes: the reader takes no quoted name before a bracket.
        if (m_direct && isPlainPiece(data->name)) {
            append(data->name.data(), data->name.size(), true);
        } else {
            delegate([&](TextOutput& out) { out.writeSymbol(data->name); });
        }
    }
    plainSymbol(opening);
    newline();
    pushIndent();

    // This table's entries are gathered at the end of the shared list (nested tables add theirs
    // after them and take them off again), so a whole write sorts without allocating per table.
    const size_t first = m_entries.size();
    entries.forEachNode([this](const AnyTable::Node& node) { m_entries.emplace_back(node); });
    const size_t count = m_entries.size() - first;
    std::sort(m_entries.begin() + std::ptrdiff_t(first), m_entries.end());

    const size_t start = position();
    constexpr size_t ahead = 4;
    for (size_t i = 0; i < std::min(ahead, count); ++i) {
        __builtin_prefetch(m_entries[first + i].node);
        prefetchValueData(m_entries[first + i].data);
    }
    for (size_t i = 0; i < count; ++i) {
        if (i + ahead < count) {
            __builtin_prefetch(m_entries[first + i + ahead].node);
            prefetchValueData(m_entries[first + i + ahead].data);
        }
        if (i + ahead / 2 < count) {
            prefetchContents(m_entries[first + i + ahead / 2].data);
        }
        if (i == size_t(expectAfter) && count >= size_t(4 * expectAfter)) {
            expectMore(start, i, count);
        }
        const AnyTable::Node& node = *m_entries[first + i].node;
        node.value.beforeRead();
        if (m_json) {
            writeString(node.key);
            plainSymbol(':');
        } else if (keyNeedsQuotes(node.key)) {
            writeString(node.key);
            plainSymbol('=');
        } else if (m_direct && node.key.size() <= smallPiece) {
            // "key = " in one piece, as the key and "=" written as symbols.
            indentLine();
            const size_t size = node.key.size();
            char* at = room(smallPiece + 3);
            copySmall(at, node.key.data(), size);
            at[size] = ' ';
            at[size + 1] = '=';
            at[size + 2] = ' ';
            m_cursor = at + size + 3;
        } else {
            plainSymbol(node.key.data(), node.key.size());
            plainSymbol('=');
        }
        const bool lineEnd = write(node.value);
        if (!m_json || i + 1 < count) {
            separator(m_json ? ',' : data->separator);
        }
        if (lineEnd) {
            newline();
        }
        newline();
    }
    m_entries.erase(m_entries.begin() + std::ptrdiff_t(first), m_entries.end());
    popIndent();
    plainSymbol(closing);
}

void Any::Writer::writeAll(const Any& value) {
    try {
        write(value);
    } catch (...) {
        // What was written before the failure stays in the output, as it would piece by piece.
        giveLineState();
        throw;
    }
    giveLineState();
}

void Any::serialize(TextOutput& output, bool json, bool coerce) const {
    beforeRead();
    Writer(output, json, coerce).writeAll(*this);
}

String Any::unparse(const TextOutput::Settings& settings) const {
    beforeRead();
    TextOutput output(settings);
    Writer writer(output, false, false);
    writer.writeAll(*this);
    // As commitString(), the text up to its first NUL, but taken over rather than copied: the
    // output ends here.
    String text = std::move(output.m_data);
    if (writer.usedOutputCalls()) {
        const size_t end = text.find('\0');
        if (end != String::npos) {
            text.resize(end);
        }
    }
    return text;
}

void Any::save(const String& filename) const {
    beforeRead();
    TextOutput::Settings settings;
    settings.wrapMode = TextOutput::Settings::NO_WRAP;
    TextOutput output(filename, settings);
    serialize(output);
    output.commit(true);
}

} // namespace Tarrow
