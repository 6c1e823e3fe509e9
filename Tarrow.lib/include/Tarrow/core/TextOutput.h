// A text built in memory with indentation, word wrap and a chosen line-end style, then written to
// a file or handed over as a string. Nothing reaches the disk before commit().
#pragma once

#include <Tarrow/core/stringUtils.h>

#include <algorithm>
#include <cstdarg>

namespace Tarrow {

class TextOutput {
public:
    class Settings {
    public:
        enum WrapMode {
            NO_WRAP = 0,
            /** Wrap at spaces; a word longer than the line stays whole. */
            SOFT_WRAP = 1,
            /** Wrap at spaces, and break a word where there is none. */
            HARD_WRAP = 2,
        };
        enum LineEnds { CRLF = 0, LF = 1 };

        WrapMode wrapMode = SOFT_WRAP;
        /** Whether a line may be broken between double quotes. */
        bool wrapInsideQuotes = false;
        /** Line width in bytes. */
        int columns = 80;
        int indentSpaces = 4;
        LineEnds lineEnds = CRLF;
        /** Rewrite the line ends of printf text in the chosen style. */
        bool translateNewlines = true;
        String trueText = "true";
        String falseText = "false";
    };

    /** A writer that commit() writes to filename. */
    TextOutput(const String& filename, const Settings& settings);
    TextOutput(const String& filename);
    /** A writer for commitString() only. */
    explicit TextOutput(const Settings& settings);
    TextOutput();

    void setOptions(const Settings& settings);
    const Settings& options() const { return m_settings; }

    /** One indentation level more or less; a negative level indents by nothing. */
    void pushIndent() {
        ++m_indentLevel;
        recomputeIndent();
    }
    void popIndent() {
        --m_indentLevel;
        recomputeIndent();
    }

    /** Formats like printf, translates line ends and appends with word wrap. */
    void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void vprintf(const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));

    /** Appends the line end, never wrapped. */
    void writeNewline();

    /** The text escaped (\0 \t \n \r \\ \") between double quotes, never broken unless wrapInsideQuotes. */
    void writeString(const String& text);

    /** trueText or falseText, then a space. */
    void writeBoolean(bool value);
    /** "%g " */
    void writeNumber(double value);
    /** "%d " */
    void writeNumber(int value);
    /** The text and a space; nothing for an empty text. */
    void writeSymbol(const String& text);
    void writeSymbol(char c);
    /** writeSymbol of each non-empty text in order. */
    void writeSymbols(const String& a, const String& b = String(), const String& c = String(),
                      const String& d = String(), const String& e = String(),
                      const String& f = String());

    /** Removes a space just written on the current line; returns whether there was one. */
    bool deleteSpace();

    /**
     Writes the text to the file, creating its folder when missing. Throws a String naming the
     file when it cannot be opened, written or closed, so that a save never fails unnoticed. The
     text stays, so committing again writes it again.
    */
    void commit(bool flush = true);

    /** The text up to its first NUL byte. */
    String commitString() const;
    void commitString(String& out) const;

    const String& filename() const { return m_filename; }

private:
    // Any's writer appends its many small pieces straight to the text when nothing can wrap.
    friend class Any;

    /** The indentation of the level, capped below the line width. */
    void recomputeIndent() {
        const int wanted = m_indentLevel * m_settings.indentSpaces;
        m_currentIndent = wanted > 0 ? std::max(0, std::min(wanted, m_settings.columns - 1)) : 0;
    }
    void indentAppend(char c);
    void appendNewline();
    void wordWrapIndentAppend(const String& text);
    String translateNewlines(const String& text) const;

    bool m_startingNewLine = true;
    /** Bytes on the current line, indentation included. */
    int m_currentColumn = 0;
    bool m_insideDoubleQuotes = false;
    String m_filename;
    String m_data;
    Settings m_settings;
    int m_indentLevel = 0;
    int m_currentIndent = 0;
    String m_newline;
};

} // namespace Tarrow
