// Token reading for parsers: look-ahead with push-back, typed reads and the token errors.
#include <Tarrow/core/TextInput.h>

#include <Tarrow/core/stringUtils.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tarrow {

Token::Token(Type type, Kind kind, const std::string& text, int line, int character, int64_t bytePosition,
             bool booleanValue)
    : m_string(text), m_bytePosition(bytePosition), m_line(line), m_character(character), m_type(type), m_kind(kind),
      m_boolean(booleanValue) {}

// Returns 0.0 for any token that is not a NUMBER; otherwise it uses the stored value when one is
// known and reparses the token text on every call when not.
double Token::number() const {
    if (m_type != NUMBER) {
        return 0.0;
    }
    return m_numberKnown ? m_number : TextInput::parseNumber(m_string);
}

const char* Token::typeName(Type type) {
    switch (type) {
    case STRING: return "Token::STRING";
    case SYMBOL: return "Token::SYMBOL";
    case NUMBER: return "Token::NUMBER";
    case NEWLINE: return "Token::NEWLINE";
    case END: return "Token::END";
    default: return "?";
    }
}

// The base message is only the "source(line) : " prefix, and each subclass appends its own
// sentence to it.
TextInput::TokenException::TokenException(const std::string& sourceName, int line, int character)
    : ParseError(sourceName, line, character, format("%s(%d) : ", sourceName.c_str(), line)), sourceName(sourceName) {}

TextInput::WrongSymbol::WrongSymbol(const std::string& sourceName, int line, int character,
                                    const std::string& expected, const std::string& actual)
    : TokenException(sourceName, line, character), expected(expected), actual(actual) {
    message += format("Expected symbol '%s', found symbol '%s'.", expected.c_str(), actual.c_str());
}

TextInput::WrongTokenType::WrongTokenType(const std::string& sourceName, int line, int character,
                                          Token::Type expected, Token::Type actual)
    : TokenException(sourceName, line, character), expected(expected), actual(actual) {
    message += format("Expected token of type %s, found type %s.", Token::typeName(expected), Token::typeName(actual));
}

TextInput::BadMSVCSpecial::BadMSVCSpecial(const std::string& sourceName, int line, int character)
    : TokenException(sourceName, line, character) {
    message += "Incorrect floating-point special (inf or nan) format.";
}

// The queue is a ring buffer whose indices wrap by masking with size - 1, so its size must stay a
// power of two. It starts at 4 and only doubles.
Token& TextInput::queuePushFront() {
    if (m_queueCount == m_queue.size()) {
        // When full, the tokens are copied into a buffer twice as large, in front-to-back order
        // from index 0, so the head can restart at 0.
        std::vector<Token> grown(std::max<size_t>(4, m_queue.size() * 2));
        for (size_t i = 0; i < m_queueCount; ++i) {
            grown[i] = std::move(m_queue[(m_queueHead + i) & (m_queue.size() - 1)]);
        }
        m_queue = std::move(grown);
        m_queueHead = 0;
    }
    // The head steps back one slot with wraparound: with size 4 and head 0, (0 + 3) & 3 gives 3.
    // The caller assigns the returned slot, which is now the front.
    m_queueHead = (m_queueHead + m_queue.size() - 1) & (m_queue.size() - 1);
    ++m_queueCount;
    return m_queue[m_queueHead];
}

// Scans one token into the head slot only when nothing is queued. The token stays queued, so the
// next read or peek sees it again.
Token& TextInput::queueScanFront() {
    if (m_queueCount == 0) {
        if (m_queue.empty()) {
            m_queue.resize(4);
        }
        // The token is queued only once scanned: a scan that throws leaves the queue empty.
        nextToken(m_queue[m_queueHead]);
        m_queueCount = 1;
    }
    return m_queue[m_queueHead];
}

// Returns a copy. The token stays at the front for the next read.
Token TextInput::peek() {
    return queueScanFront();
}

Token TextInput::read() {
    Token token;
    read(token);
    return token;
}

void TextInput::push(const Token& token) {
    queuePushFront() = token;
}

void TextInput::push(Token&& token) {
    queuePushFront() = std::move(token);
}

// May scan a token, so it can throw the same errors as a read.
bool TextInput::hasMore() {
    return queueScanFront().type() != Token::END;
}

Token TextInput::readSignificant() {
    Token token;
    readSignificant(token);
    return token;
}

// Pushes the token back before throwing, so a caller that catches the error can read the same
// token again. This never returns, and the typed readers below rely on that.
void TextInput::throwWrongType(const Token& token, Token::Type expected) {
    push(token);
    throw WrongTokenType(m_settings.sourceName, token.line(), token.character(), expected, token.type());
}

namespace {

// Out-of-range values saturate, as Any's integer conversion does: a value never changes sign.
int truncateToInt(double value) {
    const double truncated = std::trunc(value);
    // For example, 3e9 saturates to the int maximum, while -2.7 truncates toward zero to -2.
    if (truncated >= double(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    if (truncated <= double(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    return int(truncated);
}

} // namespace

// With numberSigns off, a sign arrives as a separate symbol. It is accepted only when a number
// starts at the very next character: "-3" gives -3, but "- 3" is rejected.
double TextInput::readNumber() {
    Token first = read();
    if (first.type() == Token::NUMBER) {
        return first.number();
    }
    if (!m_settings.numberSigns && first.type() == Token::SYMBOL && (first.string() == "-" || first.string() == "+")) {
        Token second = read();
        if (second.type() == Token::NUMBER && second.character() == first.character() + 1) {
            return (first.string() == "-") ? -second.number() : second.number();
        }
        // The second token is pushed first, and throwWrongType then pushes the first in front of
        // it, so the queue gives them back in their original order.
        push(second);
    }
    throwWrongType(first, Token::NUMBER);
}

// Accepts only INTEGER-kind numbers, with the same sign-joining rule as readNumber. The result is
// saturated to the int range.
int TextInput::readInteger() {
    Token first = read();
    if (first.type() == Token::NUMBER && first.kind() == Token::Kind::INTEGER) {
        return truncateToInt(first.number());
    }
    if (!m_settings.numberSigns && first.type() == Token::SYMBOL && (first.string() == "-" || first.string() == "+")) {
        Token second = read();
        if (second.type() == Token::NUMBER && second.kind() == Token::Kind::INTEGER &&
            second.character() == first.character() + 1) {
            const double value = second.number();
            return truncateToInt((first.string() == "-") ? -value : value);
        }
        push(second);
    }
    throwWrongType(first, Token::NUMBER);
}

Token TextInput::readStringToken() {
    Token token = read();
    if (token.type() != Token::STRING) {
        throwWrongType(token, Token::STRING);
    }
    return token;
}

std::string TextInput::readString() {
    return readStringToken().m_string;
}

void TextInput::readSymbolToken(Token& token) {
    read(token);
    if (token.type() != Token::SYMBOL) {
        throwWrongType(token, Token::SYMBOL);
    }
}

Token TextInput::readSymbolToken() {
    Token token;
    readSymbolToken(token);
    return token;
}

std::string TextInput::readSymbol() {
    return readSymbolToken().m_string;
}

// On a mismatch the symbol is pushed back before WrongSymbol is thrown.
void TextInput::readSymbol(const std::string& expected) {
    Token token = readSymbolToken();
    if (token.string() != expected) {
        push(token);
        throw WrongSymbol(m_settings.sourceName, token.line(), token.character(), expected, token.string());
    }
}

Token TextInput::readNewlineToken() {
    Token token = read();
    if (token.type() != Token::NEWLINE) {
        throwWrongType(token, Token::NEWLINE);
    }
    return token;
}

std::string TextInput::readUntilDelimiterAsString(char delimiter1, char delimiter2) {
    // Queued tokens were already scanned past, so they are discarded and the position is rewound.
    if (m_queueCount != 0) {
        // Unscan what was looked at: raw reading starts where the queued tokens began.
        const Token& back = queueBack();
        m_position = int(back.bytePosition());
        m_line = back.line();
        m_character = back.character();
        m_queueCount = 0;
    }
    const size_t start = size_t(m_position);
    size_t end = start;
    // Stops at either delimiter or at the end of the buffer. The delimiter itself is not consumed,
    // so it is left for the next read.
    while (end < m_buffer.size() && m_buffer[end] != delimiter1 && m_buffer[end] != delimiter2) {
        ++end;
    }
    eatBytesOnLine(int(end - start));
    return m_buffer.substr(start, end - start);
}

// Either CR or LF ends the text, and the line break itself is left unread.
std::string TextInput::readUntilNewlineAsString() {
    return readUntilDelimiterAsString('\r', '\n');
}

} // namespace Tarrow
