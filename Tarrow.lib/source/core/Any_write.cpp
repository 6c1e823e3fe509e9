// Writing the Any text format, and its JSON form, through TextOutput.
#include <Tarrow/core/Any.h>

#include "AnyData.h"

#include <Tarrow/core/TextOutput.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace Tarrow {

namespace {

bool isLetter(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(int c) {
    return c >= '0' && c <= '9';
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

 Most numbers in files are whole or short decimals, which have quicker exact routes than the
 general conversion: a decimal of at most six digits that reads back as the value lies within
 half a unit in the last place of it, far closer than the six-digit rounding step, so "%g" gives
 exactly its digits.
*/
size_t generalFormat(double value, char* buffer) {
    const double magnitude = std::fabs(value);
    if (magnitude < 1.0e6 && value == std::trunc(value)) {
        char* p = buffer;
        if (std::signbit(value)) {
            *p++ = '-';
        }
        return size_t(std::to_chars(p, buffer + 32, int32_t(magnitude)).ptr - buffer);
    }
    // "%g" writes values from 1e-4 up to a million without an exponent.
    if (magnitude >= 1.0e-4 && magnitude < 1.0e6) {
        static constexpr double powers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};
        static constexpr uint32_t wholePowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000,
                                                   1000000000};
        for (int k = 1; k <= 10; ++k) {
            const double scaled = magnitude * powers[k];
            if (scaled >= 999999.5) {
                break;
            }
            if (scaled != std::trunc(scaled) || scaled / powers[k] != magnitude) {
                continue;
            }
            // magnitude reads back from the digits of scaled with k of them after the point.
            const uint32_t digits = uint32_t(scaled);
            char* out = buffer;
            if (value < 0) {
                *out++ = '-';
            }
            const uint32_t whole = k <= 9 ? digits / wholePowers[k] : 0;
            const uint32_t fraction = k <= 9 ? digits % wholePowers[k] : digits;
            out = std::to_chars(out, out + 8, whole).ptr;
            *out++ = '.';
            char text[12];
            const int length = int(std::to_chars(text, text + sizeof(text), fraction).ptr - text);
            for (int i = length; i < k; ++i) {
                *out++ = '0';
            }
            std::memcpy(out, text, size_t(length));
            out += length;
            while (out[-1] == '0') {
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
 A key is written bare only when the reader takes it back as one SYMBOL key: besides what
 needsQuotes rejects, "." and the pairs "->" and "::" split into several tokens, and the
 words true, false, nan and inf scan as values. What is left is a letter followed by letters
 and digits.
*/
bool keyNeedsQuotes(const String& key) {
    if (key.empty() || !isLetter(static_cast<unsigned char>(key[0]))) {
        return true;
    }
    for (const char c : key) {
        if (!isLetter(static_cast<unsigned char>(c)) && !isDigit(static_cast<unsigned char>(c))) {
            return true;
        }
    }
    return equalsIgnoringCase(key, "TRUE") || equalsIgnoringCase(key, "FALSE") || key == "nan" || key == "inf";
}

/**
 Writing is bound by fetching the values' data blocks, which lie wherever they were made; asking
 for the next ones while this one is written hides most of the wait.
*/
inline void prefetchData(const void* data) {
    if (data != nullptr) {
        __builtin_prefetch(data);
        __builtin_prefetch(static_cast<const char*>(data) + 64);
    }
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
 pieces go straight into the output's text with the output's line state kept exactly as its own
 calls keep it (indentation at a line's first byte, the column, the quote parity). With wrapping,
 and for the rare pieces holding line ends (comments, include lines, odd names), the output's own
 calls do the work; both paths give the same bytes.
*/
class Any::Writer {
public:
    Writer(TextOutput& output, bool json, bool coerce)
        : m_output(output), m_json(json), m_coerce(coerce),
          m_direct(output.m_settings.wrapMode == TextOutput::Settings::NO_WRAP),
          m_directTrue(m_direct && isPlainPiece(output.m_settings.trueText)),
          m_directFalse(m_direct && isPlainPiece(output.m_settings.falseText)) {}

    void write(const Any& value);

    /** Hands the gathered pieces to the output's text. */
    void flush() {
        if (m_staged > 0) {
            m_output.m_data.append(m_stage, m_staged);
            m_staged = 0;
        }
    }

private:
    /** The output, for calls of its own; they come after everything gathered so far. */
    TextOutput& output() {
        flush();
        return m_output;
    }

    /** Room for size bytes at the end of the gathered pieces, or null (all handed over) for a bigger piece. */
    char* stage(size_t size) {
        if (m_staged + size > stageCapacity) {
            flush();
            if (size > stageCapacity) {
                return nullptr;
            }
        }
        return m_stage + m_staged;
    }

    void put(const char* text, size_t size) {
        char* at = stage(size);
        if (at == nullptr) {
            m_output.m_data.append(text, size);
            return;
        }
        std::memcpy(at, text, size);
        m_staged += size;
    }

    void putSpaces(size_t count) {
        char* at = stage(count);
        if (at == nullptr) {
            m_output.m_data.append(count, ' ');
            return;
        }
        std::memset(at, ' ', count);
        m_staged += count;
    }

    /** A line's first byte comes after its indentation. */
    void indentLine() {
        TextOutput& out = m_output;
        if (out.m_startingNewLine) {
            putSpaces(size_t(out.m_currentIndent));
            out.m_startingNewLine = false;
            out.m_currentColumn = out.m_currentIndent;
        }
    }

    /** No line end, NUL or double quote: appended as it is, it changes only the column. */
    static bool isPlainPiece(const String& text) {
        for (const char c : text) {
            if (c == '\n' || c == '\r' || c == '\0' || c == '"') {
                return false;
            }
        }
        return true;
    }

    /** The type after the placeholder check; shared EMPTY_CONTAINER data may have been filled. */
    static Type typeOf(const Any& value) {
        value.beforeRead();
        return (value.m_type == EMPTY_CONTAINER && value.m_data != nullptr) ? value.m_data->type : value.m_type;
    }

    /** Direct path: a piece without line ends or quotes, then a space when asked (as writeSymbol). */
    void append(const char* text, size_t size, bool space) {
        if (size == 0 && !space) {
            return;
        }
        indentLine();
        put(text, size);
        if (space) {
            put(" ", 1);
        }
        m_output.m_currentColumn += int(size) + (space ? 1 : 0);
    }

    /** A symbol known to hold no line end, NUL or quote (numbers, words, brackets, plain keys). */
    void plainSymbol(const char* text, size_t size) {
        if (m_direct) {
            append(text, size, true);
        } else {
            output().writeSymbol(String(text, size));
        }
    }

    void plainSymbol(char c) {
        if (m_direct) {
            append(&c, 1, true);
        } else {
            output().writeSymbol(c);
        }
    }

    void newline() {
        if (!m_direct) {
            m_output.writeNewline();
            return;
        }
        TextOutput& out = m_output;
        // A line end on an empty line is indented too, as the output's own line end is.
        if (out.m_startingNewLine) {
            putSpaces(size_t(out.m_currentIndent));
        }
        put(out.m_newline.data(), out.m_newline.size());
        out.m_currentColumn = 0;
        out.m_startingNewLine = true;
    }

    void deleteSpace() {
        TextOutput& out = m_output;
        if (out.m_currentColumn <= 0) {
            return;
        }
        if (m_staged > 0) {
            if (m_stage[m_staged - 1] == ' ') {
                --m_staged;
                --out.m_currentColumn;
            }
        } else if (!out.m_data.empty() && out.m_data.back() == ' ') {
            out.m_data.pop_back();
            --out.m_currentColumn;
        }
    }

    /** The name directly followed by the opening bracket. */
    void nameAndOpening(const String& name, char opening) {
        if (m_direct && isPlainPiece(name)) {
            append(name.data(), name.size(), false);
            append(&opening, 1, false);
        } else {
            output().printf("%s%c", name.c_str(), opening);
        }
    }

    void writeString(const String& text);
    void writeBoolean(bool value);
    /** Whether writing the value puts a line end into the text (the table writer then adds a blank line). */
    bool writesLineEnd(const Any& value) const;
    void writeNumber(double value);
    void writeArray(const Any& value);
    void writeTable(const Any& value);
    [[noreturn]] static void cannotCoerce(const char* message) { throw String(message); }

    TextOutput& m_output;
    bool m_json;
    bool m_coerce;
    bool m_direct;
    bool m_directTrue;
    bool m_directFalse;
    /** The entries of the tables being written, outermost first, each table's run sorted by key. */
    std::vector<const AnyTable::Node*> m_entries;
    /** Pieces gathered for the output's text: one append per run instead of one per piece. */
    static constexpr size_t stageCapacity = 16384;
    size_t m_staged = 0;
    char m_stage[stageCapacity];
};

void Any::Writer::writeString(const String& text) {
    if (!m_direct) {
        m_output.writeString(text);
        return;
    }
    // As TextOutput::writeString: escaped between quotes, no space after; every quote byte flips the parity.
    TextOutput& out = m_output;
    indentLine();
    // At most two bytes for each byte of the text, and the quotes.
    const size_t most = 2 * text.size() + 2;
    char* at = stage(most);
    String spill;
    if (at == nullptr) {
        spill.resize(most);
        at = spill.data();
    }
    char* q = at;
    size_t quotes = 2;
    *q++ = '"';
    for (const char c : text) {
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
    }
    *q++ = '"';
    const size_t written = size_t(q - at);
    if (spill.empty()) {
        m_staged += written;
    } else {
        out.m_data.append(spill.data(), written);
    }
    out.m_currentColumn += int(written);
    if (quotes % 2 != 0) {
        out.m_insideDoubleQuotes = !out.m_insideDoubleQuotes;
    }
}

void Any::Writer::writeBoolean(bool value) {
    if (value ? m_directTrue : m_directFalse) {
        const String& text = value ? m_output.m_settings.trueText : m_output.m_settings.falseText;
        append(text.data(), text.size(), true);
    } else {
        output().writeBoolean(value);
    }
}

bool Any::Writer::writesLineEnd(const Any& value) const {
    const Data* data = value.m_data;
    if (data != nullptr && data->hasIncludeLine() && !m_json) {
        return data->includeLine().find('\n') != String::npos;
    }
    if (data != nullptr && data->hasComment() && !m_json) {
        return true;
    }
    switch (typeOf(value)) {
    case TABLE:
        return true;
    case ARRAY: {
        const Array<Any>& elements = value.arrayValue();
        if (elements.size() == 0) {
            return false;
        }
        const Type first = typeOf(elements[0]);
        if (first == ARRAY || first == TABLE) {
            return true;
        }
        for (int i = 0; i < elements.size(); ++i) {
            if (writesLineEnd(elements[size_t(i)])) {
                return true;
            }
        }
        return false;
    }
    default:
        return false;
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
    } else {
        char buffer[64];
        plainSymbol(buffer, generalFormat(value, buffer));
    }
}

void Any::Writer::write(const Any& value) {
    value.beforeRead();
    const Data* data = value.m_data;
    if (data != nullptr && data->hasIncludeLine()) {
        if (!m_json) {
            output().printf("%s", data->includeLine().c_str());
            return;
        }
        if (!m_coerce) {
            cannotCoerce("Could not coerce to JSON");
        }
    }
    if (data != nullptr && data->hasComment()) {
        if (!m_json) {
            output().printf("\n/* %s */\n", commentText(data->comment()).c_str());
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
        writeArray(value);
        break;
    case TABLE:
        writeTable(value);
        break;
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
}

void Any::Writer::writeArray(const Any& value) {
    const Data* data = value.m_data;
    const Array<Any>& elements = value.arrayValue();
    char opening = data->bracket[0];
    char closing = data->bracket[1];
    char separator = data->separator;
    if (m_json) {
        if (!data->name.empty() && !m_coerce) {
            cannotCoerce("Could not coerce to JSON");
        }
        opening = '[';
        closing = ']';
        separator = ',';
    }
    if (!data->name.empty() && !m_json) {
        nameAndOpening(data->name, opening);
    } else {
        plainSymbol(opening);
    }

    const Type first = (elements.size() > 0) ? typeOf(elements[0]) : NIL;
    const bool multiLine = first == ARRAY || first == TABLE;
    if (multiLine) {
        newline();
    }
    m_output.pushIndent();
    constexpr int ahead = 2;
    for (int i = 0; i < std::min(ahead, elements.size()); ++i) {
        prefetchData(elements[size_t(i)].m_data);
    }
    for (int i = 0; i < elements.size(); ++i) {
        if (i + ahead < elements.size()) {
            prefetchData(elements[size_t(i + ahead)].m_data);
        }
        write(elements[size_t(i)]);
        if (i + 1 < elements.size()) {
            deleteSpace();
            plainSymbol(separator);
            if (multiLine) {
                newline();
            }
        }
    }
    m_output.popIndent();
    plainSymbol(closing);
}

void Any::Writer::writeTable(const Any& value) {
    const Data* data = value.m_data;
    const AnyTable& entries = value.tableValue();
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
            output().writeSymbol(data->name);
        }
    }
    plainSymbol(opening);
    newline();
    m_output.pushIndent();

    // This table's entries are gathered at the end of the shared list (nested tables add theirs
    // after them and take them off again), so a whole write sorts without allocating per table.
    const size_t first = m_entries.size();
    for (const auto& node : entries) {
        m_entries.push_back(&node);
    }
    const size_t count = m_entries.size() - first;
    // Byte order, as String's operator<; most keys of a table already differ in their first byte.
    std::sort(m_entries.begin() + std::ptrdiff_t(first), m_entries.end(),
              [](const AnyTable::Node* a, const AnyTable::Node* b) {
                  const String& x = a->key;
                  const String& y = b->key;
                  if (!x.empty() && !y.empty() && x[0] != y[0]) {
                      return static_cast<unsigned char>(x[0]) < static_cast<unsigned char>(y[0]);
                  }
                  return x < y;
              });

    constexpr size_t ahead = 2;
    for (size_t i = 0; i < std::min(ahead, count); ++i) {
        prefetchData(m_entries[first + i]->value.m_data);
    }
    for (size_t i = 0; i < count; ++i) {
        if (i + ahead < count) {
            prefetchData(m_entries[first + i + ahead]->value.m_data);
        }
        const AnyTable::Node& node = *m_entries[first + i];
        node.value.beforeRead();
        if (m_json) {
            writeString(node.key);
            plainSymbol(':');
        } else {
            if (keyNeedsQuotes(node.key)) {
                writeString(node.key);
            } else {
                plainSymbol(node.key.data(), node.key.size());
            }
            plainSymbol('=');
        }
        write(node.value);
        if (!m_json || i + 1 < count) {
            deleteSpace();
            plainSymbol(m_json ? ',' : data->separator);
        }
        if (writesLineEnd(node.value)) {
            newline();
        }
        newline();
    }
    m_entries.resize(first);
    m_output.popIndent();
    plainSymbol(closing);
}

void Any::serialize(TextOutput& output, bool json, bool coerce) const {
    beforeRead();
    Writer writer(output, json, coerce);
    try {
        writer.write(*this);
    } catch (...) {
        // What was written before the failure stays in the output, as it would piece by piece.
        writer.flush();
        throw;
    }
    writer.flush();
}

String Any::unparse(const TextOutput::Settings& settings) const {
    beforeRead();
    TextOutput output(settings);
    serialize(output);
    // As commitString(), the text up to its first NUL, but taken over rather than copied: the
    // output ends here.
    String text = std::move(output.m_data);
    const size_t end = text.find('\0');
    if (end != String::npos) {
        text.resize(end);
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
