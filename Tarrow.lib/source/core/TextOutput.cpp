// The text writer: indentation, line-end translation, word wrap and committing to a file.
#include <Tarrow/core/TextOutput.h>

#include <Tarrow/core/FilePath.h>
#include <Tarrow/core/FileSystem.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace Tarrow {

namespace {

/** What the writer keeps about the line being written, as the byte-by-byte path updates it. */
struct LineState {
    // These are references to the writer's own members, so appendRun's updates reach the writer
    // even though LineState is passed by value. indent is a copy, because a run never changes it.
    String& data;
    int& column;
    bool& startingNewLine;
    bool& insideDoubleQuotes;
    int indent;
};

/**
 Appends a run without line ends that needs no wrap (and a space after it when asked) in one piece,
 exactly as appending it byte by byte would; false, with nothing written, when the run holds a
 line end or would need a wrap, which the byte-by-byte path handles.
*/
bool appendRun(LineState line, const TextOutput::Settings& settings, const char* text, size_t size, bool space) {
    // Every byte is checked before anything is written. A CR or LF anywhere sends the whole run to
    // the byte-by-byte path, which must set startingNewLine and reset the column, and no partial
    // output is left behind.
    size_t quotes = 0;
    for (size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            return false;
        }
        quotes += c == '"';
    }
    const size_t total = size + (space ? 1 : 0);
    // This is the same fit test as wordWrapIndentAppend's no-wrap shortcut. Example: at column 70
    // with 80 columns, a 10-byte run fits (70 + 10 = 80), but an 11-byte run is refused.
    if (settings.wrapMode != TextOutput::Settings::NO_WRAP && line.column + int64_t(total) > settings.columns) {
        return false;
    }
    // An empty run with no space writes nothing, not even pending indentation, just as appending
    // zero bytes through indentAppend would.
    if (total == 0) {
        return true;
    }
    // As in indentAppend, pending indentation goes in before the first byte, and the column
    // restarts at the indent.
    if (line.startingNewLine) {
        line.data.append(size_t(line.indent), ' ');
        line.startingNewLine = false;
        line.column = line.indent;
    }
    line.data.append(text, size);
    if (space) {
        line.data.push_back(' ');
    }
    // No CR can reach this point, so every byte counts as one column.
    line.column += int(total);
    // Only the parity of the quote count matters: toggling once per quote an even number of times
    // leaves the state unchanged.
    if (quotes % 2 != 0) {
        line.insideDoubleQuotes = !line.insideDoubleQuotes;
    }
    return true;
}

} // namespace

// The settings go through setOptions, so the line-end string and the indentation are derived
// exactly as they are on later changes.
TextOutput::TextOutput(const String& filename, const Settings& settings) : m_filename(filename) {
    setOptions(settings);
}

TextOutput::TextOutput(const String& filename) : TextOutput(filename, Settings()) {}

TextOutput::TextOutput(const Settings& settings) : TextOutput(String(), settings) {}

TextOutput::TextOutput() : TextOutput(String(), Settings()) {}

void TextOutput::setOptions(const Settings& settings) {
    m_settings = settings;
    // Only CRLF selects "\r\n"; every other lineEnds value writes "\n".
    m_newline = settings.lineEnds == Settings::CRLF ? "\r\n" : "\n";
    recomputeIndent();
}

// Indentation is written only when a byte follows a line end. It therefore uses the indent in
// force at that moment, and the text never ends in bare indentation.
void TextOutput::indentAppend(char c) {
    if (m_startingNewLine) {
        m_data.append(size_t(m_currentIndent), ' ');
        m_startingNewLine = false;
        m_currentColumn = m_currentIndent;
    }
    m_data.push_back(c);
    // A CR takes no column, so CRLF and LF both leave the column at 0 after the LF.
    if (c != '\r') {
        ++m_currentColumn;
    }
    // Each quote byte toggles the state whether or not a backslash precedes it. The wrap code
    // reads this state to decide where a break is allowed.
    if (c == '"') {
        m_insideDoubleQuotes = !m_insideDoubleQuotes;
    }
    if (c == '\n') {
        m_startingNewLine = true;
        m_currentColumn = 0;
    }
}

// The line end goes through indentAppend so that its LF resets the column and marks the next byte
// as starting a line.
void TextOutput::appendNewline() {
    for (char c : m_newline) {
        indentAppend(c);
    }
}

// Each CRLF pair and each lone LF becomes the configured line end, and a lone CR is kept. Example:
// with CRLF ends, "a\nb\r\nc" becomes "a\r\nb\r\nc".
String TextOutput::translateNewlines(const String& text) const {
    String result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            result += m_newline;
            ++i;
        } else if (text[i] == '\n') {
            result += m_newline;
        } else {
            result += text[i];
        }
    }
    return result;
}

void TextOutput::wordWrapIndentAppend(const String& text) {
    // Text that fits from the current column, or any text when wrapping is off, is appended with
    // no break checks. The test ignores line ends inside the text.
    if (m_settings.wrapMode == Settings::NO_WRAP || m_currentColumn + int64_t(text.size()) <= m_settings.columns) {
        for (char c : text) {
            indentAppend(c);
        }
        return;
    }

    // Breaking starts once the column reaches columns minus the indent. For example, with 80
    // columns and an indent of 4, breaking starts at column 76.
    const int limit = m_settings.columns - m_currentIndent;
    for (size_t i = 0; i < text.size(); ++i) {
        // A CRLF pair is appended as one step so the break test never runs between its two bytes.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            indentAppend('\r');
            indentAppend('\n');
            ++i;
        } else {
            indentAppend(text[i]);
        }
        if (m_currentColumn < limit) {
            continue;
        }

        // Look back over this line's bytes after the indentation for a space to break at.
        bool breakAllowed = m_settings.wrapInsideQuotes || !m_insideDoubleQuotes;
        // The scan covers only the current line's bytes after its indentation, counting back from
        // the last byte written.
        int remaining = m_currentColumn - m_currentIndent;
        int64_t position = int64_t(m_data.size()) - 1;
        bool found = false;
        // Going backwards, each quote flips breakAllowed, so spaces inside a quoted stretch are
        // passed over when wrapInsideQuotes is off. The starting state is the current
        // m_insideDoubleQuotes, because the scan begins at the end of the line.
        while (remaining > 0 && position >= 0) {
            const char c = m_data[size_t(position)];
            if (c == ' ' && breakAllowed) {
                found = true;
                break;
            }
            if (c == '"' && !m_settings.wrapInsideQuotes) {
                breakAllowed = !breakAllowed;
            }
            --position;
            --remaining;
        }

        // With no usable space, HARD_WRAP moves the last byte onto a new line. Every other mode
        // lets the line run past the limit.
        if (!found) {
            if (m_settings.wrapMode == Settings::HARD_WRAP && !m_data.empty()) {
                const char last = m_data.back();
                m_data.pop_back();
                // The toggle is undone on removal because indentAppend toggles it again when the
                // byte is re-added.
                if (last == '"') {
                    m_insideDoubleQuotes = !m_insideDoubleQuotes;
                }
                appendNewline();
                indentAppend(last);
            }
            continue;
        }

        // The run of spaces ending at the break goes too.
        int64_t firstSpace = position;
        // Spaces just before the break are removed with it, so "foo  bar" cut before "bar" keeps
        // "foo". The check remaining > 1 stops the scan at the line's indentation.
        while (remaining > 1 && firstSpace > 0 && m_data[size_t(firstSpace - 1)] == ' ') {
            --firstSpace;
            --remaining;
        }

        // If the break is the byte just written, the line is cut before its spaces. The spaces
        // that follow in the text are then skipped, so the new line does not start with them.
        if (position == int64_t(m_data.size()) - 1) {
            m_data.resize(size_t(firstSpace));
            appendNewline();
            while (i + 1 < text.size() && text[i + 1] == ' ') {
                ++i;
            }
        } else {
            // The last word moves to the new line with the indentation.
            const String moved = m_data.substr(size_t(position) + 1);
            for (char c : moved) {
                // Quotes in the moved word are toggled back here, because indentAppend toggles
                // them again as they are re-added.
                if (c == '"') {
                    m_insideDoubleQuotes = !m_insideDoubleQuotes;
                }
            }
            m_data.resize(size_t(firstSpace));
            appendNewline();
            for (char c : moved) {
                indentAppend(c);
            }
        }
    }
}

void TextOutput::printf(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    vprintf(format, arguments);
    va_end(arguments);
}

void TextOutput::vprintf(const char* format, va_list arguments) {
    // Most pieces are short: formatted on the stack, they cost no allocation.
    char buffer[256];
    // The copy is needed because vsnprintf consumes its list, and the original arguments are still
    // needed by vformat when the result does not fit.
    va_list measuring;
    va_copy(measuring, arguments);
    const int size = std::vsnprintf(buffer, sizeof(buffer), format, measuring);
    va_end(measuring);
    // One LineState serves both paths; its references track the members as they change.
    const LineState line{m_data, m_currentColumn, m_startingNewLine, m_insideDoubleQuotes, m_currentIndent};
    // A negative result, meaning a formatting error, also takes the vformat path.
    if (size >= 0 && size_t(size) < sizeof(buffer)) {
        // appendRun refuses any text containing a line end, so skipping translateNewlines on its
        // path changes nothing.
        if (!appendRun(line, m_settings, buffer, size_t(size), false)) {
            const String text(buffer, size_t(size));
            wordWrapIndentAppend(m_settings.translateNewlines ? translateNewlines(text) : text);
        }
        return;
    }
    const String text = vformat(format, arguments);
    if (!appendRun(line, m_settings, text.data(), text.size(), false)) {
        wordWrapIndentAppend(m_settings.translateNewlines ? translateNewlines(text) : text);
    }
}

void TextOutput::writeNewline() {
    appendNewline();
}

// The text is written as a quoted literal with NUL, tab, CR, LF, backslash and quote escaped. For
// example, a"b is written as "a\"b".
void TextOutput::writeString(const String& text) {
    String escaped;
    escaped.reserve(text.size() + 2);
    escaped.push_back('"');
    for (char c : text) {
        switch (c) {
        case '\0': escaped += "\\0"; break;
        case '\t': escaped += "\\t"; break;
        case '\n': escaped += "\\n"; break;
        case '\r': escaped += "\\r"; break;
        case '\\': escaped += "\\\\"; break;
        case '"': escaped += "\\\""; break;
        default: escaped += c; break;
        }
    }

    // Unless wrapInsideQuotes is set, wrapping is switched off for the literal so it is never
    // broken; the mode is restored at the end.
    const Settings::WrapMode savedMode = m_settings.wrapMode;
    if (!m_settings.wrapInsideQuotes) {
        m_settings.wrapMode = Settings::NO_WRAP;
    }
    escaped.push_back('"');
    // No line end is left in the escaped text, so only a wrap takes the byte-by-byte path.
    if (!appendRun({m_data, m_currentColumn, m_startingNewLine, m_insideDoubleQuotes, m_currentIndent}, m_settings,
                   escaped.data(), escaped.size(), false)) {
        wordWrapIndentAppend(m_settings.translateNewlines ? translateNewlines(escaped) : escaped);
    }
    m_settings.wrapMode = savedMode;
}

void TextOutput::writeBoolean(bool value) {
    // The trailing space separates tokens; deleteSpace can take it back.
    printf("%s ", value ? m_settings.trueText.c_str() : m_settings.falseText.c_str());
}

void TextOutput::writeNumber(double value) {
    // %g gives six significant digits, so 3.14159265 is written as 3.14159.
    printf("%g ", value);
}

void TextOutput::writeNumber(int value) {
    printf("%d ", value);
}

void TextOutput::writeSymbol(const String& text) {
    if (!text.empty()) {
        // As printf("%s ") would: the text up to a NUL, then a space.
        const size_t size = std::strlen(text.c_str());
        if (!appendRun({m_data, m_currentColumn, m_startingNewLine, m_insideDoubleQuotes, m_currentIndent}, m_settings,
                       text.data(), size, true)) {
            const String piece = text.substr(0, size) + ' ';
            wordWrapIndentAppend(m_settings.translateNewlines ? translateNewlines(piece) : piece);
        }
    }
}

void TextOutput::writeSymbol(char c) {
    // The piece holds the character and a space. appendRun receives size 1 with space set, which
    // writes those same two bytes.
    const char piece[2] = {c, ' '};
    if (!appendRun({m_data, m_currentColumn, m_startingNewLine, m_insideDoubleQuotes, m_currentIndent}, m_settings,
                   piece, 1, true)) {
        const String text(piece, 2);
        wordWrapIndentAppend(m_settings.translateNewlines ? translateNewlines(text) : text);
    }
}

void TextOutput::writeSymbols(const String& a, const String& b, const String& c, const String& d,
                              const String& e, const String& f) {
    // Each string goes through writeSymbol, so an empty one adds nothing, not even a space.
    for (const String* text : {&a, &b, &c, &d, &e, &f}) {
        writeSymbol(*text);
    }
}

// One trailing space is removed only when the column is past 0. The return value tells callers
// whether anything was removed.
bool TextOutput::deleteSpace() {
    if (m_currentColumn > 0 && !m_data.empty() && m_data.back() == ' ') {
        m_data.pop_back();
        --m_currentColumn;
        return true;
    }
    return false;
}

// Any missing parent folder is created first. The whole buffer is then written in binary mode so
// line ends stay exactly as built, and the buffer is kept afterwards.
void TextOutput::commit(bool flush) {
    const String directory = filenamePath(m_filename);
    // Asked case-sensitively, as the file is opened with the name as given.
    if (!directory.empty() && !FileSystem::exists(directory, false, true)) {
        FileSystem::createDirectory(directory);
    }

    std::FILE* file = FileSystem::fopen(m_filename, "wb");
    if (file == nullptr) {
        throw "TextOutput::commit(): could not open \"" + m_filename + "\" for writing";
    }
    // Failures from write, flush and close are all combined into one flag. The close result
    // matters because buffered data can fail only when the file is closed.
    bool written = std::fwrite(m_data.data(), 1, m_data.size(), file) == m_data.size();
    if (flush && std::fflush(file) != 0) {
        written = false;
    }
    std::lock_guard<TMutex> lock(FileSystem::mutex);
    if (std::fclose(file) != 0) {
        written = false;
    }
    if (!written) {
        throw "TextOutput::commit(): could not write all of \"" + m_filename + "\"";
    }
}

String TextOutput::commitString() const {
    // The result stops at the first NUL, as a C string would. With no NUL, find returns npos and
    // substr takes everything.
    return m_data.substr(0, m_data.find('\0'));
}

void TextOutput::commitString(String& out) const {
    out = commitString();
}

} // namespace Tarrow
