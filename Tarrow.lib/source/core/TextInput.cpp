// The scanner of TextInput: construction, settings, and turning bytes into one token at a time.
#include <Tarrow/core/TextInput.h>

#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/fileUtils.h>
#include <Tarrow/core/stringUtils.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <locale.h>

namespace Tarrow {

namespace {

// The C library's classifications depend on the locale; the scanner must not.
inline bool isDigit(int c) { return c >= '0' && c <= '9'; }
inline bool isLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool isIdentifierByte(int c) { return isLetter(c) || isDigit(c) || c == '_'; }
inline bool isHexDigit(int c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
inline bool isWhiteSpace(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline int upper(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

std::string nameForText(const std::string& text) {
    if (text.size() <= 13) {
        return "\"" + text + "\"";
    }
    return "\"" + text.substr(0, 10) + "...\"";
}

double parseDecimal(const std::string& text) {
    double value = 0.0;
    const char* first = text.data();
    const char* last = first + text.size();
    const std::from_chars_result result = std::from_chars(first, last, value);
    if (result.ec == std::errc()) {
        return value;
    }
    if (result.ec == std::errc::result_out_of_range) {
        // Overflow and underflow: let the C library pick infinity, zero or a denormal, in the C locale.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        return strtod_l(text.c_str(), nullptr, cLocale);
    }
    return 0.0;
}

} // namespace

TextInput::Settings::Settings() {
    trueWords.insert("true");
    falseWords.insert("false");
}

TextInput::TextInput(const std::string& filename, const Settings& settings) {
    initialize(settings);
    if (m_settings.sourceName.empty()) {
        m_settings.sourceName = filename;
    }
    std::string zipfile;
    if (FileSystem::inZipfile(filename, zipfile)) {
        m_buffer = readWholeFile(filename);
        return;
    }
    // A missing file is bad input, not a broken contract: report it to the caller.
    const int64_t size = FileSystem::size(filename);
    if (size < 0) {
        throw FileNotFound(filename, "TextInput::TextInput(): file not found: " + filename);
    }
    if (size > int64_t(std::numeric_limits<int>::max())) {
        throw format("TextInput::TextInput(): %s is too large (%lld bytes)", filename.c_str(), (long long)size);
    }
    std::FILE* file = FileSystem::fopen(filename, "rb");
    if (file == nullptr) {
        throw FileNotFound(filename, "TextInput::TextInput(): could not open " + filename);
    }
    m_buffer.resize(size_t(size));
    const size_t count = std::fread(m_buffer.data(), 1, m_buffer.size(), file);
    {
        const std::lock_guard<TMutex> lock(FileSystem::mutex);
        std::fclose(file);
    }
    // A file that shrank after its size was taken ends where the reading ended.
    m_buffer.resize(count);
}

TextInput::TextInput(FS, const std::string& text, const Settings& settings) : m_buffer(text) {
    initialize(settings);
    if (m_settings.sourceName.empty()) {
        m_settings.sourceName = nameForText(text);
    }
}

void TextInput::initialize(const Settings& settings) {
    m_settings = settings;
    m_position = 0;
    m_line = m_settings.lineOffset + 1;
    m_character = 1;
    if (!m_settings.caseSensitive) {
        for (WordSet* words : {&m_settings.trueWords, &m_settings.falseWords}) {
            const Array<std::string> members = words->getMembers();
            words->clear();
            for (int i = 0; i < members.size(); ++i) {
                words->insert(toUpper(members[size_t(i)]));
            }
        }
    }
    collectBooleanWords();
}

void TextInput::collectBooleanWords() {
    m_booleanWords.clear();
    for (const bool value : {true, false}) {
        const Array<std::string> words = (value ? m_settings.trueWords : m_settings.falseWords).getMembers();
        for (int i = 0; i < words.size(); ++i) {
            m_booleanWords.emplace_back(words[size_t(i)], value);
        }
    }
}

void TextInput::pushSettings(const Settings& settings) {
    m_settingsStack.push_back(m_settings);
    m_settings = settings;
    collectBooleanWords();
}

void TextInput::popSettings() {
    if (m_settingsStack.empty()) {
        return;
    }
    m_settings = std::move(m_settingsStack.back());
    m_settingsStack.pop_back();
    collectBooleanWords();
}

int TextInput::eatInputChar() {
    if (m_position >= int(m_buffer.size())) {
        return -1;
    }
    const int c = static_cast<unsigned char>(m_buffer[size_t(m_position)]);
    ++m_position;
    if (c == '\r' || c == '\n') {
        if (c == '\r' && peekInputChar() == '\n') {
            ++m_position;
            ++m_line;
            m_character = 1;
            return '\n';
        }
        ++m_line;
        m_character = 1;
        return c;
    }
    ++m_character;
    return c;
}

// For runs known to hold no line end.
void TextInput::eatBytesOnLine(int count) {
    m_position += count;
    m_character += count;
}

void TextInput::makeSymbol(Token& token, int length) {
    token.m_type = Token::SYMBOL;
    token.m_kind = Token::Kind::SYMBOL;
    token.m_string.assign(m_buffer, size_t(m_position), size_t(length));
    eatBytesOnLine(length);
}

void TextInput::nextToken(Token& token) {
    token.m_type = Token::END;
    token.m_kind = Token::Kind::END;
    token.m_string.clear();
    token.m_boolean = false;

    for (;;) {
        int c = peekInputChar();
        // Spaces and tabs (indentation, mostly) in bulk: they only move along the line.
        if (c == ' ' || c == '\t') {
            const char* const bytes = m_buffer.data();
            const size_t size = m_buffer.size();
            size_t end = size_t(m_position) + 1;
            while (end < size && (bytes[end] == ' ' || bytes[end] == '\t')) {
                ++end;
            }
            eatBytesOnLine(int(end - size_t(m_position)));
            c = peekInputChar();
        }
        while (isWhiteSpace(c)) {
            if (m_settings.newlineTokens && (c == '\r' || c == '\n')) {
                token.m_line = m_line;
                token.m_character = m_character;
                token.m_bytePosition = m_position;
                token.m_type = Token::NEWLINE;
                token.m_kind = Token::Kind::NEWLINE;
                token.m_string = (c == '\r' && peekInputChar(1) == '\n') ? "\r\n" : std::string(1, char(c));
                eatInputChar();
                return;
            }
            eatInputChar();
            c = peekInputChar();
        }

        token.m_line = m_line;
        token.m_character = m_character;
        token.m_bytePosition = m_position;
        if (c == -1) {
            return;
        }
        const int c1 = peekInputChar(1);

        if (isDigit(c)) {
            readNumberBody(token);
            return;
        }
        if (c == '-' && isDigit(c1) && m_settings.numberSigns) {
            token.m_string = "-";
            eatBytesOnLine(1);
            readNumberBody(token);
            return;
        }

        const bool lineCommentPair = m_settings.lineComments && c == '/' && c1 == '/';
        const bool commentByte = m_settings.commentCharacter != '\0' &&
                                 (c == static_cast<unsigned char>(m_settings.commentCharacter) ||
                                  (m_settings.commentCharacter2 != '\0' &&
                                   c == static_cast<unsigned char>(m_settings.commentCharacter2)));
        if (lineCommentPair || commentByte) {
            eatBytesOnLine(lineCommentPair ? 2 : 1);
            const size_t start = size_t(m_position);
            size_t end = start;
            while (end < m_buffer.size() && m_buffer[end] != '\n' && m_buffer[end] != '\r') {
                ++end;
            }
            eatBytesOnLine(int(end - start));
            if (m_settings.commentTokens) {
                token.m_type = Token::COMMENT;
                token.m_kind = Token::Kind::LINE_COMMENT;
                token.m_string.assign(m_buffer, start, end - start);
                return;
            }
            continue;
        }

        if (m_settings.blockComments && c == '/' && c1 == '*') {
            eatBytesOnLine(2);
            std::string text;
            for (;;) {
                const int b = peekInputChar();
                if (b == -1) {
                    break;
                }
                if (b == '*' && peekInputChar(1) == '/') {
                    eatBytesOnLine(2);
                    break;
                }
                // Keep the bytes as they are; the consuming rule only counts the lines.
                const int before = m_position;
                eatInputChar();
                if (m_settings.commentTokens) {
                    text.append(m_buffer, size_t(before), size_t(m_position - before));
                }
            }
            if (m_settings.commentTokens) {
                token.m_type = Token::COMMENT;
                token.m_kind = Token::Kind::BLOCK_COMMENT;
                token.m_string = std::move(text);
                return;
            }
            continue;
        }
        break;
    }

    const int c = peekInputChar();
    const int c1 = peekInputChar(1);
    const int c2 = peekInputChar(2);

    if (c >= 128 && c <= 254) {
        makeSymbol(token, 1);
        return;
    }

    switch (c) {
    case '#': case '$': case '%': case '(': case ')': case ',': case ';':
    case '?': case '@': case '[': case ']': case '{': case '}':
        makeSymbol(token, 1);
        return;

    case '!': case '*': case '/': case '^': case '~':
        makeSymbol(token, c1 == '=' ? 2 : 1);
        return;

    case '&': case '<': case '>': case '|':
        if (c1 == '=' || c1 == c) {
            makeSymbol(token, 2);
        } else if (m_settings.logicSymbols && c == '<' && c1 == '-') {
            makeSymbol(token, 2);
        } else if (m_settings.logicSymbols && c == '<' && c1 == ':') {
            makeSymbol(token, c2 == ':' ? 3 : 2);
        } else if (m_settings.logicSymbols && c == '|' && c1 == '-') {
            makeSymbol(token, 2);
        } else {
            makeSymbol(token, 1);
        }
        return;

    case '+':
    case '-':
        if (c1 == c || c1 == '=' || (c == '-' && c1 == '>')) {
            makeSymbol(token, 2);
            return;
        }
        if (m_settings.numberSigns && (isDigit(c1) || (c1 == '.' && isDigit(c2)))) {
            // A "+" is dropped from the number's text; a "-" stays.
            token.m_string = (c == '-') ? "-" : "";
            eatBytesOnLine(1);
            readNumberBody(token);
            return;
        }
        if (m_settings.numberSigns && m_settings.nanInfWords && c1 == 'i' && c2 == 'n' && peekInputChar(3) == 'f' &&
            !(isLetter(peekInputChar(4)) || peekInputChar(4) == '_')) {
            makeSymbol(token, 4);
            token.m_type = Token::NUMBER;
            token.m_kind = Token::Kind::FLOAT;
            return;
        }
        makeSymbol(token, 1);
        return;

    case '.':
        if (isDigit(c1)) {
            readNumberBody(token);
        } else if (c1 == '.') {
            makeSymbol(token, c2 == '.' ? 3 : 2);
        } else {
            makeSymbol(token, 1);
        }
        return;

    case ':':
        if (c1 == ':') {
            makeSymbol(token, (m_settings.logicSymbols && (c2 == '=' || c2 == '>')) ? 3 : 2);
        } else if (m_settings.logicSymbols && (c1 == '=' || c1 == '>')) {
            makeSymbol(token, 2);
        } else {
            makeSymbol(token, 1);
        }
        return;

    case '=':
        makeSymbol(token, (c1 == '=' || (m_settings.logicSymbols && c1 == '>')) ? 2 : 1);
        return;

    case '\\': {
        const int comment1 = static_cast<unsigned char>(m_settings.commentCharacter);
        const int comment2 = static_cast<unsigned char>(m_settings.commentCharacter2);
        if ((comment1 != 0 && c1 == comment1) || (comment2 != 0 && c1 == comment2)) {
            eatBytesOnLine(1);
            makeSymbol(token, 1);
        } else {
            makeSymbol(token, 1);
        }
        return;
    }

    default:
        break;
    }

    if (isLetter(c) || c == '_') {
        readIdentifier(token);
        return;
    }
    if (c == '"') {
        eatBytesOnLine(1);
        readQuoted(token, c);
        return;
    }
    if (c == static_cast<unsigned char>(m_settings.singleQuote)) {
        if (m_settings.singleQuoteStrings) {
            eatBytesOnLine(1);
            readQuoted(token, c);
        } else {
            makeSymbol(token, 1);
        }
        return;
    }
    if (c == 0) {
        // A NUL ends the input for good: it is never consumed.
        return;
    }
    throw format("Unrecognized token type beginning with character '%c' (ASCII %d)", c, c);
}

void TextInput::readNumberBody(Token& token) {
    token.m_type = Token::NUMBER;
    if (token.m_string != "-") {
        token.m_string.clear();
    }
    token.m_kind = (peekInputChar() == '.') ? Token::Kind::FLOAT : Token::Kind::INTEGER;

    const auto appendRun = [&](auto belongs) {
        const size_t start = size_t(m_position);
        size_t end = start;
        while (end < m_buffer.size() && belongs(static_cast<unsigned char>(m_buffer[end]))) {
            ++end;
        }
        token.m_string.append(m_buffer, start, end - start);
        eatBytesOnLine(int(end - start));
    };

    if (peekInputChar() == '0' && peekInputChar(1) == 'x') {
        token.m_string += "0x";
        eatBytesOnLine(2);
        appendRun(isHexDigit);
        return;
    }

    appendRun(isDigit);
    if (peekInputChar() == '.') {
        token.m_kind = Token::Kind::FLOAT;
        token.m_string += '.';
        eatBytesOnLine(1);
        if (m_settings.hashSpecials && peekInputChar() == '#') {
            readHashSpecial(token);
            return;
        }
        appendRun(isDigit);
    }
    const int e = peekInputChar();
    if (e == 'e' || e == 'E') {
        token.m_kind = Token::Kind::FLOAT;
        token.m_string += char(e);
        eatBytesOnLine(1);
        const int sign = peekInputChar();
        if (sign == '+' || sign == '-') {
            token.m_string += char(sign);
            eatBytesOnLine(1);
        }
        appendRun(isDigit);
    }
    if (token.m_kind == Token::Kind::FLOAT && peekInputChar() == 'f') {
        token.m_string += 'f';
        eatBytesOnLine(1);
    }
}

void TextInput::readHashSpecial(Token& token) {
    eatBytesOnLine(1);
    const auto expect = [&](int wanted) {
        int c = peekInputChar();
        if (!m_settings.caseSensitive) {
            c = upper(c);
        }
        return c == wanted;
    };
    const auto fail = [&]() { throw BadMSVCSpecial(m_settings.sourceName, token.m_line, m_character); };

    if (!expect('I')) {
        fail();
    }
    eatBytesOnLine(1);
    if (!expect('N')) {
        fail();
    }
    eatBytesOnLine(1);
    if (!expect('D') && !expect('F')) {
        fail();
    }
    token.m_string += "#IN";
    token.m_string += char(peekInputChar());
    eatBytesOnLine(1);

    for (int group = 0; group < 2 && peekInputChar() == '0'; ++group) {
        if (peekInputChar(1) != '0') {
            eatBytesOnLine(1);
            fail();
        }
        token.m_string += "00";
        eatBytesOnLine(2);
    }
}

void TextInput::readIdentifier(Token& token) {
    const size_t start = size_t(m_position);
    size_t end = start + 1;
    while (end < m_buffer.size() && isIdentifierByte(static_cast<unsigned char>(m_buffer[end]))) {
        ++end;
    }
    makeSymbol(token, int(end - start));

    // A word of the sets, compared as the upper-case form of the identifier unless case-sensitive.
    const std::string& text = token.m_string;
    for (const auto& [word, value] : m_booleanWords) {
        if (word.size() != text.size()) {
            continue;
        }
        bool matches = true;
        for (size_t i = 0; i < text.size() && matches; ++i) {
            const int c = static_cast<unsigned char>(text[i]);
            matches = (m_settings.caseSensitive ? c : upper(c)) == static_cast<unsigned char>(word[i]);
        }
        if (matches) {
            token.m_type = Token::BOOLEAN;
            token.m_kind = Token::Kind::BOOLEAN;
            token.m_boolean = value;
            break;
        }
    }
    if (m_settings.nanInfWords && (token.m_string == "nan" || token.m_string == "inf")) {
        token.m_type = Token::NUMBER;
        token.m_kind = Token::Kind::FLOAT;
    }
}

void TextInput::readQuoted(Token& token, int delimiter) {
    token.m_type = Token::STRING;
    token.m_kind = (delimiter == static_cast<unsigned char>(m_settings.singleQuote)) ? Token::Kind::SINGLE_QUOTED
                                                                                    : Token::Kind::DOUBLE_QUOTED;
    const int quote = static_cast<unsigned char>(m_settings.singleQuote);
    const int comment1 = static_cast<unsigned char>(m_settings.commentCharacter);
    const int comment2 = static_cast<unsigned char>(m_settings.commentCharacter2);
    for (;;) {
        // Plain bytes in bulk: everything up to the delimiter, a backslash or a line end.
        const size_t start = size_t(m_position);
        size_t end = start;
        while (end < m_buffer.size()) {
            const int b = static_cast<unsigned char>(m_buffer[end]);
            if (b == delimiter || b == '\\' || b == '\r' || b == '\n') {
                break;
            }
            ++end;
        }
        token.m_string.append(m_buffer, start, end - start);
        eatBytesOnLine(int(end - start));

        const int c = eatInputChar();
        if (c == -1 || c == delimiter) {
            return;
        }
        if (c == '\\' && m_settings.escapeSequences) {
            const int e = eatInputChar();
            switch (e) {
            case '0': token.m_string += '\0'; break;
            case 'n': token.m_string += '\n'; break;
            case 'r': token.m_string += '\r'; break;
            case 't': token.m_string += '\t'; break;
            case '"': case '\\': token.m_string += char(e); break;
            default:
                if (e != -1 && (e == quote || (comment1 != 0 && e == comment1) || (comment2 != 0 && e == comment2))) {
                    token.m_string += char(e);
                }
                break;
            }
        } else {
            token.m_string += char(c);
        }
    }
}

double TextInput::parseNumber(const std::string& text) {
    bool special = false;
    for (const char c : text) {
        if (c == '#' || c == 'n' || c == 'N' || c == 'i' || c == 'I') {
            special = true;
            break;
        }
    }
    if (special) {
        const std::string lower = toLower(text);
        if (lower == "-1.#ind00" || lower == "-1.#ind" || lower == "nan") {
            return doubleNaN();
        }
        if (lower == "1.#inf00" || lower == "1.#inf" || lower == "inf" || lower == "+inf") {
            return doubleInf();
        }
        if (lower == "-1.#inf00" || lower == "-1.#inf" || lower == "-inf") {
            return -doubleInf();
        }
    }
    if (text.size() > 2 && text[0] == '0' && text[1] == 'x') {
        // Read into 32 bits, as the C library's "%x" into an unsigned int does.
        uint32_t value = 0;
        for (size_t i = 2; i < text.size() && isHexDigit(static_cast<unsigned char>(text[i])); ++i) {
            const int c = static_cast<unsigned char>(text[i]);
            const uint32_t digit = uint32_t(isDigit(c) ? c - '0' : upper(c) - 'A' + 10);
            value = value * 16u + digit;
        }
        return double(value);
    }
    return parseDecimal(text);
}

} // namespace Tarrow
