// The scanner of TextInput: construction, settings, and turning bytes into one token at a time.
#include <Tarrow/core/TextInput.h>

#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/fileUtils.h>
#include <Tarrow/core/stringUtils.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>
#include <locale.h>

namespace Tarrow {

namespace {

// The C library's classifications depend on the locale; the scanner must not.
constexpr bool isDigit(int c) { return c >= '0' && c <= '9'; }
constexpr bool isLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool isIdentifierByte(int c) { return isLetter(c) || isDigit(c) || c == '_'; }
constexpr bool isHexDigit(int c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// Upper-cases ASCII letters only; every other byte, including those from 128 up, comes back
// unchanged.
constexpr int upper(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

/** What a token's first byte says at once; OTHER bytes take the scanner's full sequence of tests. */
enum class ByteClass : uint8_t { OTHER, LETTER, DIGIT, LONE_SYMBOL };

// Built at compile time: letters and '_' start identifiers, digits start numbers, and the thirteen
// listed bytes are finished symbols; everything else, including white space, quotes and every byte
// from 128 up, is OTHER.
constexpr std::array<ByteClass, 256> byteClasses = [] {
    std::array<ByteClass, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        if (isLetter(c) || c == '_') {
            classes[size_t(c)] = ByteClass::LETTER;
        } else if (isDigit(c)) {
            classes[size_t(c)] = ByteClass::DIGIT;
        }
    }
    // Symbols that are never more than their one byte.
    for (const char c : {'#', '$', '%', '(', ')', ',', ';', '?', '@', '[', ']', '{', '}'}) {
        classes[static_cast<unsigned char>(c)] = ByteClass::LONE_SYMBOL;
    }
    return classes;
}();

// Names a text source by its contents: up to 13 bytes are quoted whole, longer text shows its
// first 10 bytes and "...", so a 20-byte text is named by 10 bytes plus the ellipsis.
std::string nameForText(const std::string& text) {
    if (text.size() <= 13) {
        return "\"" + text + "\"";
    }
    return "\"" + text.substr(0, 10) + "...\"";
}

/**
 mantissa * 10^exponent, negated when asked, exactly as from_chars reads the decimal, in the cases
 where that is cheap: a mantissa below 2^53 and a power of ten of at most 22 are both exact doubles,
 so one multiplication or division rounds correctly. False for the rest (and where arithmetic runs
 in wider registers than double), which then take the general way.
*/
bool exactDecimal(uint64_t mantissa, int exponent, bool negative, double& value) {
#if defined(FLT_EVAL_METHOD) && FLT_EVAL_METHOD == 0
    static constexpr double powersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // Zero is exact at any exponent, so even a huge exponent yields a signed zero here.
    if (mantissa == 0) {
        value = negative ? -0.0 : 0.0;
        return true;
    }
    // Every integer up to 2^53 converts to double exactly, and 10^22 is the largest power of ten a
    // double holds exactly; past either bound the single operation could round twice.
    if (mantissa > (uint64_t(1) << 53) || exponent < -22 || exponent > 22) {
        return false;
    }
    const double magnitude = (exponent >= 0) ? double(mantissa) * powersOfTen[exponent]
                                             : double(mantissa) / powersOfTen[-exponent];
    value = negative ? -magnitude : magnitude;
    return true;
#else
    (void)mantissa;
    (void)exponent;
    (void)negative;
    (void)value;
    return false;
#endif
}

/**
 The value of a plain decimal text ("-12", "0.25", "1.5e-3f") through exactDecimal; false for every
 other text, and for mantissas of more than 19 significant digits.
*/
bool parseShortDecimal(const char* p, const char* const end, double& value) {
    // Only a leading '-' is accepted; a '+' makes this fast path fail, leaving the text to the
    // slower ways.
    const bool negative = p < end && *p == '-';
    if (negative) {
        ++p;
    }
    uint64_t mantissa = 0;
    int significantDigits = 0;
    int exponent = 0;
    bool anyDigit = false;
    bool inFraction = false;
    for (; p < end; ++p) {
        const int c = static_cast<unsigned char>(*p);
        if (isDigit(c)) {
            anyDigit = true;
            // Leading zeros do not count toward the 19-digit limit, since they leave the mantissa
            // at 0; 19 digits always fit in 64 bits.
            if (mantissa != 0 || c != '0') {
                if (++significantDigits > 19) {
                    return false;
                }
            }
            mantissa = mantissa * 10u + uint64_t(c - '0');
            // Each fraction digit lowers the power of ten by one: "0.25" gives mantissa 25 and
            // exponent -2.
            exponent -= inFraction ? 1 : 0;
        } else if (c == '.' && !inFraction) {
            inFraction = true;
        } else {
            // A second '.' stops the loop as well, and the text then fails the end test below.
            break;
        }
    }
    if (!anyDigit) {
        return false;
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        const bool negativeExponent = p < end && *p == '-';
        if (p < end && (*p == '-' || *p == '+')) {
            ++p;
        }
        // An 'e' needs at least one digit after its optional sign, so "1e" and "1e+" fail.
        if (p == end || !isDigit(static_cast<unsigned char>(*p))) {
            return false;
        }
        int written = 0;
        for (; p < end && isDigit(static_cast<unsigned char>(*p)); ++p) {
            // Once the written exponent passes 10000 the text is left to the general path;
            // bounding it keeps the int from overflowing.
            if (written > 10000) {
                return false;
            }
            written = written * 10 + (*p - '0');
        }
        exponent += negativeExponent ? -written : written;
    }
    // A trailing 'f' is allowed after any form: "1.5e-3f" gives mantissa 15 and exponent -1 - 3 =
    // -4, that is 15 / 10^4.
    if (p < end && *p == 'f') {
        ++p;
    }
    // Anything left after the number, or an exponent beyond exactDecimal's range, makes the whole
    // parse fail.
    return p == end && exactDecimal(mantissa, exponent, negative, value);
}

/** The index of the first byte from position on that is not a space (size when there is none). */
int skipSpaces(const char* bytes, int position, int size) {
    // The word test runs only on little-endian machines, where the first byte in memory is the
    // lowest byte of the word; other machines use the byte loop alone.
    if constexpr (std::endian::native == std::endian::little) {
        // Eight bytes at a time: indentation comes in runs of spaces.
        constexpr uint64_t spaces = 0x2020202020202020u;
        while (position + 8 <= size) {
            uint64_t word;
            std::memcpy(&word, bytes + position, sizeof word);
            const uint64_t different = word ^ spaces;
            if (different != 0) {
                // The lowest nonzero byte of the XOR marks the first non-space: for "   x" and
                // four more bytes, the three low bytes are zero, countr_zero lies in 24..31, and
                // dividing by 8 gives position + 3.
                return position + std::countr_zero(different) / 8;
            }
            position += 8;
        }
    }
    // Finishes the fewer than eight bytes left at the end, or the whole run on other byte orders.
    while (position < size && bytes[position] == ' ') {
        ++position;
    }
    return position;
}

double parseDecimal(const std::string& text) {
    double value = 0.0;
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars ignores the locale, so a locale with a decimal comma cannot change what a number
    // means.
    const std::from_chars_result result = std::from_chars(first, last, value);
    if (result.ec == std::errc()) {
        return value;
    }
    if (result.ec == std::errc::result_out_of_range) {
        // Overflow and underflow: let the C library pick infinity, zero or a denormal, in the C locale.
        static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
        return strtod_l(text.c_str(), nullptr, cLocale);
    }
    // Any other failure, such as text that is no number at all, yields 0.
    return 0.0;
}

} // namespace

TextInput::Settings::Settings() {
    // The default settings recognise only the lower-case words true and false.
    trueWords.insert("true");
    falseWords.insert("false");
}

TextInput::TextInput(const std::string& filename, const Settings& settings) {
    initialize(settings);
    if (m_settings.sourceName.empty()) {
        m_settings.sourceName = filename;
    }
    std::string zipfile;
    // Files inside a zip archive are read through readWholeFile instead of being opened here.
    if (FileSystem::inZipfile(filename, zipfile)) {
        m_buffer = readWholeFile(filename);
        return;
    }
    // A missing file is bad input, not a broken contract: report it to the caller.
    const int64_t size = FileSystem::size(filename);
    if (size < 0) {
        throw FileNotFound(filename, "TextInput::TextInput(): file not found: " + filename);
    }
    // Positions are ints, so a file must fit in INT_MAX bytes; a larger one is refused with a
    // thrown format string rather than a FileNotFound.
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
        // Only the close holds the file-system lock; the read above runs without it.
        const std::lock_guard<TMutex> lock(FileSystem::mutex);
        std::fclose(file);
    }
    // A file that shrank after its size was taken ends where the reading ended.
    m_buffer.resize(count);
}

// Scans the given text from memory; the FS tag only selects this overload. A source name not set
// in the settings comes from nameForText.
TextInput::TextInput(FS, const std::string& text, const Settings& settings) : m_buffer(text) {
    initialize(settings);
    if (m_settings.sourceName.empty()) {
        m_settings.sourceName = nameForText(text);
    }
}

void TextInput::initialize(const Settings& settings) {
    m_settings = settings;
    m_position = 0;
    // Line numbers are 1-based and shifted by lineOffset: with lineOffset 39 the first line
    // reports as 40.
    m_line = m_settings.lineOffset + 1;
    m_character = 1;
    // For case-insensitive scanning the boolean words are stored upper-cased once, and
    // readIdentifier upper-cases the identifier's bytes to compare with them.
    if (!m_settings.caseSensitive) {
        for (WordSet* words : {&m_settings.trueWords, &m_settings.falseWords}) {
            const Array<std::string> members = words->getMembers();
            words->clear();
            for (int i = 0; i < members.size(); ++i) {
                words->insert(toUpper(members[size_t(i)]));
            }
        }
    }
    deriveFromSettings();
}

void TextInput::deriveFromSettings() {
    // Rebuilt on every settings change: a flat list of words with their values, plus the shortest
    // and longest word length, which let readIdentifier skip most identifiers without comparing.
    m_booleanWords.clear();
    // With no words at all, the minimum stays at the largest size_t and the maximum at 0, so no
    // identifier length passes the filter.
    m_booleanMinLength = std::numeric_limits<size_t>::max();
    m_booleanMaxLength = 0;
    for (const bool value : {true, false}) {
        const Array<std::string> words = (value ? m_settings.trueWords : m_settings.falseWords).getMembers();
        for (int i = 0; i < words.size(); ++i) {
            m_booleanWords.emplace_back(words[size_t(i)], value);
            m_booleanMinLength = std::min(m_booleanMinLength, words[size_t(i)].size());
            m_booleanMaxLength = std::max(m_booleanMaxLength, words[size_t(i)].size());
        }
    }
    const int comment1 = static_cast<unsigned char>(m_settings.commentCharacter);
    const int comment2 = static_cast<unsigned char>(m_settings.commentCharacter2);
    // -2 never equals a byte (0..255) or the end marker -1, so an unset comment character matches
    // nothing in nextToken's quick test; the second character counts only when the first is set.
    m_commentByte1 = (comment1 != 0) ? comment1 : -2;
    m_commentByte2 = (comment1 != 0 && comment2 != 0) ? comment2 : -2;
}

void TextInput::pushSettings(const Settings& settings) {
    // The current settings are saved whole; popSettings restores them and derives the tables
    // again.
    m_settingsStack.push_back(m_settings);
    m_settings = settings;
    deriveFromSettings();
}

void TextInput::popSettings() {
    // Popping with nothing saved leaves the current settings in place.
    if (m_settingsStack.empty()) {
        return;
    }
    m_settings = std::move(m_settingsStack.back());
    m_settingsStack.pop_back();
    deriveFromSettings();
}

// Consumes one byte and keeps line and column current, giving -1 at the end. A carriage return
// followed by a line feed is consumed as one line end and returned as '\n', so the pair advances
// the line once.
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
    // Moves the column by the count without looking at the bytes, so a line end inside the run
    // would leave the line number behind.
    m_position += count;
    m_character += count;
}

// The token's text is the next length bytes as written; the caller has already decided that they
// form the symbol.
void TextInput::makeSymbol(Token& token, int length) {
    token.m_type = Token::SYMBOL;
    token.m_kind = Token::Kind::SYMBOL;
    token.m_string.assign(m_buffer.data() + m_position, size_t(length));
    eatBytesOnLine(length);
}

void TextInput::eatBlockCommentBody(std::string* text) {
    // Everything up to "*/" (or the end) is the comment; its line ends are counted as eatInputChar does.
    const char* const bytes = m_buffer.data();
    const int size = int(m_buffer.size());
    int end = m_position;
    // An unterminated comment runs to the end of the input, and then no closing pair is eaten.
    while (end < size && !(bytes[end] == '*' && end + 1 < size && bytes[end + 1] == '/')) {
        ++end;
    }
    if (text != nullptr) {
        text->assign(bytes + m_position, size_t(end - m_position));
    }
    int line = m_line;
    int character = m_character;
    // Line and column are tracked in locals and stored once, after the scan.
    for (int i = m_position; i < end; ++i) {
        const char b = bytes[i];
        if (b == '\n' || b == '\r') {
            // A carriage return and line feed pair is one line end; the pair never straddles "*/".
            if (b == '\r' && i + 1 < end && bytes[i + 1] == '\n') {
                ++i;
            }
            ++line;
            character = 1;
        } else {
            ++character;
        }
    }
    m_position = end;
    m_line = line;
    m_character = character;
    if (end < size) {
        eatBytesOnLine(2);
    }
}

void TextInput::nextToken(Token& token) {
    // Every field is reset first, so a call at the end of input leaves an END token with empty
    // text.
    token.m_type = Token::END;
    token.m_kind = Token::Kind::END;
    token.m_string.clear();
    token.m_boolean = false;
    token.m_numberKnown = false;

    const char* const bytes = m_buffer.data();
    const int size = int(m_buffer.size());
    for (;;) {
        // White space, kept in locals while it lasts: most of a text between tokens is indentation.
        int position = m_position;
        int line = m_line;
        int character = m_character;
        int c = -1;
        while (position < size) {
            c = static_cast<unsigned char>(bytes[position]);
            if (c > ' ') {
                // Every white space byte is at most a space: most tokens start right here.
                break;
            }
            if (c == ' ') {
                // A run of spaces is passed in one call; the column grows by the run's length,
                // four spaces adding 4.
                const int end = skipSpaces(bytes, position + 1, size);
                character += end - position;
                position = end;
            } else if (c == '\t' || c == '\v' || c == '\f') {
                ++position;
                ++character;
            } else if ((c == '\n' || c == '\r') && !m_settings.newlineTokens) {
                ++position;
                // A "\r\n" pair is one line end here, as in eatInputChar, so the line grows by one
                // for the pair.
                if (c == '\r' && position < size && bytes[position] == '\n') {
                    ++position;
                }
                ++line;
                character = 1;
            } else {
                break;
            }
            // Reset after each consumed byte, so leaving the loop because the input ran out shows
            // as c == -1.
            c = -1;
        }
        // Written back once, so the token records where its first byte sits.
        m_position = position;
        m_line = line;
        m_character = character;
        token.m_line = line;
        token.m_character = character;
        token.m_bytePosition = position;

        if (c == '\r' || c == '\n') {
            // Only reached with newlineTokens on.
            token.m_type = Token::NEWLINE;
            token.m_kind = Token::Kind::NEWLINE;
            // A "\r\n" pair becomes one two-byte NEWLINE token; eatInputChar then consumes both
            // bytes.
            if (c == '\r' && peekInputChar(1) == '\n') {
                token.m_string.assign("\r\n", 2);
            } else {
                token.m_string.assign(1, char(c));
            }
            eatInputChar();
            return;
        }
        if (c == -1) {
            return;
        }
        // The usual first bytes, when they start no comment, go straight to their token.
        if (c != m_commentByte1 && c != m_commentByte2) {
            switch (byteClasses[c]) {
            case ByteClass::LETTER:
                readIdentifier(token);
                return;
            case ByteClass::DIGIT:
                readNumberBody(token);
                return;
            case ByteClass::LONE_SYMBOL:
                token.m_type = Token::SYMBOL;
                token.m_kind = Token::Kind::SYMBOL;
                token.m_string.push_back(char(c));
                eatBytesOnLine(1);
                return;
            default:
                break;
            }
        }
        const int c1 = peekInputChar(1);

        // A digit reaches here only when it is a comment character; it is still read as a number,
        // because this test comes before the comment tests.
        if (isDigit(c)) {
            readNumberBody(token);
            return;
        }
        // A '-' right before a digit is a signed number when numberSigns is on; as this precedes
        // the comment tests, a '-' comment character followed by a digit still starts a number.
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
            // The comment's text leaves out its opening one or two bytes and the line end, which
            // stays for the white space loop or a NEWLINE token.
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
            // A skipped comment goes back to skipping white space, so one call may pass many
            // comments before its token.
            continue;
        }

        if (m_settings.blockComments && c == '/' && c1 == '*') {
            eatBytesOnLine(2);
            if (m_settings.commentTokens) {
                token.m_type = Token::COMMENT;
                token.m_kind = Token::Kind::BLOCK_COMMENT;
                eatBlockCommentBody(&token.m_string);
                return;
            }
            // Unlike a line comment, a block comment may cross lines; eatBlockCommentBody counts
            // them.
            eatBlockCommentBody(nullptr);
            continue;
        }
        break;
    }

    const int c = peekInputChar();
    const int c1 = peekInputChar(1);
    const int c2 = peekInputChar(2);

    // Each byte from 128 to 254 is a one-byte symbol, so multi-byte UTF-8 text comes out byte by
    // byte; 255 is outside the range and goes on to the tests below.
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
        // With a following '=' these form two-byte operators such as "!=", "*=" and "~=".
        makeSymbol(token, c1 == '=' ? 2 : 1);
        return;

    case '&': case '<': case '>': case '|':
        // Doubled or followed by '=': "&&", "<<", ">=", "|=". With logicSymbols, "<-", "<:", "<::"
        // and "|-" are symbols as well.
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
        // "++", "--", "+=", "-=" and "->" win over a sign, so "--5" gives the symbol "--" and then
        // 5.
        if (c1 == c || c1 == '=' || (c == '-' && c1 == '>')) {
            makeSymbol(token, 2);
            return;
        }
        // A '-' directly before a digit was taken earlier, so this branch serves '+' before a
        // digit and either sign before a '.' and digit, as in "-.5", which readNumberBody starts
        // at the '.'.
        if (m_settings.numberSigns && (isDigit(c1) || (c1 == '.' && isDigit(c2)))) {
            // A "+" is dropped from the number's text; a "-" stays.
            token.m_string = (c == '-') ? "-" : "";
            eatBytesOnLine(1);
            readNumberBody(token);
            return;
        }
        // "+inf" and "-inf" become four-byte FLOAT numbers when no letter or '_' follows; a
        // following digit does not stop the match.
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
        // ".5" is a number, ".." and "..." are symbols, and a lone '.' is one byte.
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
            // "::" alone, or with logicSymbols the three-byte "::=" and "::>"; logicSymbols also
            // makes ":=" and ":>" two-byte symbols.
            makeSymbol(token, (m_settings.logicSymbols && (c2 == '=' || c2 == '>')) ? 3 : 2);
        } else if (m_settings.logicSymbols && (c1 == '=' || c1 == '>')) {
            makeSymbol(token, 2);
        } else {
            makeSymbol(token, 1);
        }
        return;

    case '=':
        // "==" always, "=>" only with logicSymbols.
        makeSymbol(token, (c1 == '=' || (m_settings.logicSymbols && c1 == '>')) ? 2 : 1);
        return;

    case '\\': {
        const int comment1 = static_cast<unsigned char>(m_settings.commentCharacter);
        const int comment2 = static_cast<unsigned char>(m_settings.commentCharacter2);
        // A backslash before a comment character is dropped and the comment character becomes a
        // one-byte symbol instead of starting a comment; any other backslash is its own symbol.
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
    // The double quote always starts a string; the string settings apply only to the single quote.
    if (c == '"') {
        eatBytesOnLine(1);
        readQuoted(token, c);
        return;
    }
    // With singleQuoteStrings off the quote is a one-byte symbol; a singleQuote of '"' never gets
    // here, since the test above takes it first.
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
    // Every other byte, for example a backtick that is not the single quote, or another control
    // byte, throws the formatted message as a string.
    throw format("Unrecognized token type beginning with character '%c' (ASCII %d)", c, c);
}

void TextInput::readNumberBody(Token& token) {
    token.m_type = Token::NUMBER;
    // A caller leaves "-" in the text for a negative number; any other text is discarded.
    const bool negative = token.m_string.size() == 1 && token.m_string[0] == '-';
    if (!negative) {
        token.m_string.clear();
    }
    // The text is the bytes scanned, as written (only a hash special spells its letters anew).
    const char* const bytes = m_buffer.data();
    const int size = int(m_buffer.size());
    const int start = m_position;
    int end = start;
    // Past the end this reads -1, so lookahead needs no bounds checks.
    const auto at = [&](int index) { return index < size ? static_cast<unsigned char>(bytes[index]) : -1; };
    const auto finish = [&]() {
        token.m_string.append(bytes + start, size_t(end - start));
        eatBytesOnLine(end - start);
    };
    // A decimal's value is gathered on the way, for Token::number: the digits (all of them, up to
    // 19, leading zeros included) and the power of ten.
    uint64_t mantissa = 0;
    const auto digitRun = [&]() {
        const int first = end;
        while (end < size && isDigit(static_cast<unsigned char>(bytes[end]))) {
            // The mantissa may wrap after 19 digits; digitCount guards its use at the end.
            mantissa = mantissa * 10u + uint64_t(bytes[end] - '0');
            ++end;
        }
        return end - first;
    };

    token.m_kind = (at(end) == '.') ? Token::Kind::FLOAT : Token::Kind::INTEGER;
    // Only a lower-case "0x" starts hex; the digits are kept as text and no value is worked out,
    // so m_numberKnown stays false.
    if (at(end) == '0' && at(end + 1) == 'x') {
        end += 2;
        while (end < size && isHexDigit(static_cast<unsigned char>(bytes[end]))) {
            ++end;
        }
        finish();
        return;
    }

    int digitCount = digitRun();
    int exponent = 0;
    if (at(end) == '.') {
        token.m_kind = Token::Kind::FLOAT;
        ++end;
        // Text such as "1.#INF": the "1." is stored as it stands and readHashSpecial appends the
        // rest.
        if (m_settings.hashSpecials && at(end) == '#') {
            finish();
            readHashSpecial(token);
            return;
        }
        const int fractionDigits = digitRun();
        digitCount += fractionDigits;
        // "3.25" so far gives mantissa 325, digitCount 3 and exponent -2.
        exponent = -fractionDigits;
    }
    bool exponentComplete = true;
    const int e = at(end);
    if (e == 'e' || e == 'E') {
        token.m_kind = Token::Kind::FLOAT;
        ++end;
        const bool negativeExponent = at(end) == '-';
        if (at(end) == '+' || at(end) == '-') {
            ++end;
        }
        int written = 0;
        const int first = end;
        while (end < size && isDigit(static_cast<unsigned char>(bytes[end]))) {
            // At most six exponent digits are summed, which keeps the int in range;
            // exponentComplete then accepts only one to five digits, so "1e" and "1e123456" are
            // left without a value.
            if (end - first < 6) {
                written = written * 10 + (bytes[end] - '0');
            }
            ++end;
        }
        exponentComplete = end > first && end - first < 6;
        exponent += negativeExponent ? -written : written;
    }
    // A trailing 'f' belongs to a float's text only; in "1f" the 'f' is left to start an
    // identifier.
    if (token.m_kind == Token::Kind::FLOAT && at(end) == 'f') {
        ++end;
    }
    finish();
    // For "-1.5e-3": mantissa 15, exponent -1 then -4, so m_number is -0.0015, as from_chars would
    // give; more than 19 digits, an incomplete exponent or a case exactDecimal refuses leave
    // m_numberKnown false.
    token.m_numberKnown = digitCount > 0 && digitCount <= 19 && exponentComplete &&
                          exactDecimal(mantissa, exponent, negative, token.m_number);
}

void TextInput::readHashSpecial(Token& token) {
    // Eats the '#'; each expect looks at the current byte, upper-cased first when scanning is
    // case-insensitive.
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
    // Either letter is accepted here, giving "1.#IND" or "1.#INF".
    if (!expect('D') && !expect('F')) {
        fail();
    }
    // "#IN" is written upper-case whatever the input used, while the last letter keeps the input's
    // case.
    token.m_string += "#IN";
    token.m_string += char(peekInputChar());
    eatBytesOnLine(1);

    // Up to two "00" groups are taken, "1.#INF00" giving one, and a third stays in the input; a
    // '0' not followed by another '0' throws, reporting the column just past it.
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
    const char* const bytes = m_buffer.data();
    const int size = int(m_buffer.size());
    const int start = m_position;
    int end = start + 1;
    // The caller checked the first byte; the rest may be ASCII letters, digits or '_'.
    while (end < size && isIdentifierByte(static_cast<unsigned char>(bytes[end]))) {
        ++end;
    }
    const size_t length = size_t(end - start);
    token.m_type = Token::SYMBOL;
    token.m_kind = Token::Kind::SYMBOL;
    token.m_string.assign(bytes + start, length);
    eatBytesOnLine(int(length));

    // A word of the sets, compared as the upper-case form of the identifier unless case-sensitive.
    if (length >= m_booleanMinLength && length <= m_booleanMaxLength) {
        const char* const text = bytes + start;
        for (const auto& [word, value] : m_booleanWords) {
            if (word.size() != length) {
                continue;
            }
            bool matches = true;
            for (size_t i = 0; i < length && matches; ++i) {
                const int c = static_cast<unsigned char>(text[i]);
                // Case-insensitive settings hold upper-case words, so upper(c) is compared and
                // "True" matches "TRUE".
                matches = (m_settings.caseSensitive ? c : upper(c)) == static_cast<unsigned char>(word[i]);
            }
            if (matches) {
                token.m_type = Token::BOOLEAN;
                token.m_kind = Token::Kind::BOOLEAN;
                token.m_boolean = value;
                break;
            }
        }
    }
    // Only the lower-case spellings "nan" and "inf" become FLOAT numbers; their text keeps the
    // letters.
    if (length == 3 && m_settings.nanInfWords) {
        const char* const text = bytes + start;
        if ((text[0] == 'n' && text[1] == 'a' && text[2] == 'n') ||
            (text[0] == 'i' && text[1] == 'n' && text[2] == 'f')) {
            token.m_type = Token::NUMBER;
            token.m_kind = Token::Kind::FLOAT;
        }
    }
}

void TextInput::readQuoted(Token& token, int delimiter) {
    token.m_type = Token::STRING;
    // The kind follows the delimiter: the configured single quote gives SINGLE_QUOTED, anything
    // else DOUBLE_QUOTED.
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
            // Line ends stop the bulk copy so that eatInputChar counts them; they still go into
            // the string, a "\r\n" pair as one '\n'.
            if (b == delimiter || b == '\\' || b == '\r' || b == '\n') {
                break;
            }
            ++end;
        }
        token.m_string.append(m_buffer, start, end - start);
        eatBytesOnLine(int(end - start));

        const int c = eatInputChar();
        // An unclosed string ends quietly at the end of the input.
        if (c == -1 || c == delimiter) {
            return;
        }
        if (c == '\\' && m_settings.escapeSequences) {
            const int e = eatInputChar();
            switch (e) {
            // Recognised escapes are \0, \n, \r, \t, \" and \\; an escaped single quote or comment
            // character stands for itself, and any other escaped byte is dropped along with its
            // backslash.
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
            // Without escapeSequences the backslash is kept as a plain byte, as are the line ends
            // eatInputChar returns.
            token.m_string += char(c);
        }
    }
}

double TextInput::parseNumber(const std::string& text) {
    double value = 0.0;
    // The fast path covers plain decimals; the special spellings, hex and everything else follow.
    if (parseShortDecimal(text.data(), text.data() + text.size(), value)) {
        return value;
    }
    bool special = false;
    for (const char c : text) {
        // A cheap scan for the bytes the special spellings contain, so ordinary numbers skip the
        // lower-casing.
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
        // "+inf" is the four-byte token the scanner makes from a sign and "inf".
        if (lower == "1.#inf00" || lower == "1.#inf" || lower == "inf" || lower == "+inf") {
            return doubleInf();
        }
        if (lower == "-1.#inf00" || lower == "-1.#inf" || lower == "-inf") {
            return -doubleInf();
        }
    }
    // Only a lower-case "0x" with at least one more byte; reading stops at the first byte that is
    // not a hex digit.
    if (text.size() > 2 && text[0] == '0' && text[1] == 'x') {
        // Read into 32 bits, as the C library's "%x" into an unsigned int does.
        uint32_t value = 0;
        for (size_t i = 2; i < text.size() && isHexDigit(static_cast<unsigned char>(text[i])); ++i) {
            const int c = static_cast<unsigned char>(text[i]);
            const uint32_t digit = uint32_t(isDigit(c) ? c - '0' : upper(c) - 'A' + 10);
            // Wraps modulo 2^32, so "0x1FFFFFFFF" reads as 4294967295.
            value = value * 16u + digit;
        }
        return double(value);
    }
    // Everything else goes to from_chars, with the C library taking over for values out of range.
    return parseDecimal(text);
}

} // namespace Tarrow
