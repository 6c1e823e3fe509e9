// One token of a text scanned by TextInput, with the position of its first byte.
#pragma once

#include <cstdint>
#include <string>

namespace Tarrow {

class TextInput;

/**
 A scanned token. The codes of Type and Kind are stable: parsers compare them and error messages
 print them. Quotes and comment markers are not part of the text.
*/
class Token {
public:
    enum Type { STRING = 0, SYMBOL = 2, NUMBER = 3, BOOLEAN = 5, COMMENT = 6, NEWLINE = 8, END = 9 };

    /** A finer classification; the codes equal the type codes where the two coincide. */
    enum class Kind {
        DOUBLE_QUOTED = 0,
        SINGLE_QUOTED = 1,
        SYMBOL = 2,
        FLOAT = 3,
        INTEGER = 4,
        BOOLEAN = 5,
        LINE_COMMENT = 6,
        BLOCK_COMMENT = 7,
        NEWLINE = 8,
        END = 9
    };

    /** END with empty text at line 0, character 0. */
    Token() = default;
    Token(Type type, Kind kind, const std::string& text, int line, int character, int64_t bytePosition,
          bool booleanValue = false);

    const std::string& string() const { return m_string; }
    Type type() const { return m_type; }
    Kind kind() const { return m_kind; }
    bool boolean() const { return m_boolean; }
    int line() const { return m_line; }
    /** 1-based column of the first byte, counted in bytes (a tab is one). */
    int character() const { return m_character; }
    int64_t bytePosition() const { return m_bytePosition; }

    /** The value of a NUMBER token (TextInput::parseNumber of its text); 0 for every other type. */
    double number() const;

    /** The name a type has in token error messages: "Token::STRING", ..., and "?" where there is none. */
    static const char* typeName(Type type);

private:
    friend class TextInput;

    std::string m_string;
    int64_t m_bytePosition = 0;
    /** A NUMBER's value when the scanner worked it out while reading the digits (m_numberKnown). */
    double m_number = 0.0;
    int m_line = 0;
    int m_character = 0;
    Type m_type = END;
    Kind m_kind = Kind::END;
    bool m_boolean = false;
    bool m_numberKnown = false;
};

} // namespace Tarrow
