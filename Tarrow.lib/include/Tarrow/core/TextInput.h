// The tokenizer under the Any reader and every hand-written text parser of the engine.
#pragma once

#include <Tarrow/core/ParseError.h>
#include <Tarrow/core/Set.h>
#include <Tarrow/core/Token.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Tarrow {

/**
 Splits a whole text, held in memory, into tokens. Settings make one scanner serve C-like
 source, configuration text and line-oriented formats. Tokens are scanned lazily; peek and
 push give parsers look-ahead with push-back, and the typed reads throw TokenException
 subclasses (all ParseErrors) that leave the offending token queued.
*/
class TextInput {
public:
    using WordSet = Set<std::string>;

    class Settings {
    public:
        Settings();

        /** Slash-star starts a comment that runs to the next star-slash; they do not nest. */
        bool blockComments = true;
        /** "//" starts a comment that runs to the end of the line. */
        bool lineComments = true;
        /** A backslash inside a quoted string starts an escape. */
        bool escapeSequences = true;
        /** Starts a comment to the end of the line; NUL for none. */
        char commentCharacter = '\0';
        /** A second such byte; only honoured as a comment start when commentCharacter is set. */
        char commentCharacter2 = '\0';
        /** Comments are returned as COMMENT tokens instead of being skipped. */
        bool commentTokens = false;
        /** Line ends are returned as NEWLINE tokens instead of being skipped as white space. */
        bool newlineTokens = false;
        /** A "-" or "+" directly in front of a number belongs to the number token. */
        bool numberSigns = true;
        bool singleQuoteStrings = true;
        char singleQuote = '\'';
        /** Names the input in error messages; the constructors fill it in when empty. */
        std::string sourceName;
        /** The first line of the input is numbered lineOffset + 1. */
        int lineOffset = 0;
        /** Accepts the hash forms of infinity and NaN that some C libraries print ("1.#INF", "-1.#IND00"). */
        bool hashSpecials = true;
        /** "nan" and "inf" are numbers, and so are "+inf" and "-inf" when numberSigns is on. */
        bool nanInfWords = true;
        /** Recognises "<-", "<:", "<::", "|-", "::=", "::>", ":=", ":>" and "=>". */
        bool logicSymbols = false;
        /** When false, boolean words and the letters of hash specials match in any case. */
        bool caseSensitive = true;
        /** Identifiers scanned as BOOLEAN true; {"true"} by default. */
        WordSet trueWords;
        /** Identifiers scanned as BOOLEAN false; {"false"} by default. */
        WordSet falseWords;
    };

    /** Tag that selects the constructor reading a text instead of a file. */
    enum FS { FROM_STRING };

    /** Base of the token errors; the message starts with "source(line) : ". */
    class TokenException : public ParseError {
    public:
        std::string sourceName;
        TokenException(const std::string& sourceName, int line, int character);
    };

    class WrongSymbol : public TokenException {
    public:
        std::string expected;
        std::string actual;
        WrongSymbol(const std::string& sourceName, int line, int character, const std::string& expected,
                    const std::string& actual);
    };

    class WrongTokenType : public TokenException {
    public:
        Token::Type expected;
        Token::Type actual;
        WrongTokenType(const std::string& sourceName, int line, int character, Token::Type expected,
                       Token::Type actual);
    };

    /** A malformed hash form of infinity or NaN. */
    class BadMSVCSpecial : public TokenException {
    public:
        BadMSVCSpecial(const std::string& sourceName, int line, int character);
    };

    /**
     Reads the whole file (on disk or inside a zip archive); an empty sourceName becomes the path.
     Throws FileNotFound when the file does not exist or cannot be opened.
    */
    explicit TextInput(const std::string& filename, const Settings& settings = Settings());

    /**
     Copies the text. An empty sourceName becomes the text in double quotes, or its first 10 bytes
     and "..." when it is longer than 13 bytes.
    */
    TextInput(FS, const std::string& text, const Settings& settings = Settings());

    void pushSettings(const Settings& settings);
    void popSettings();
    const Settings& settings() const { return m_settings; }

    /** The byte at the read position + offset (0 to 255), or -1 past the end. */
    int peekInputChar(int offset = 0) const {
        const int64_t index = int64_t(m_position) + offset;
        return (index < int64_t(m_buffer.size())) ? static_cast<unsigned char>(m_buffer[size_t(index)]) : -1;
    }

    /**
     Scans one token from the read position into token, bypassing the queue. Throws a plain
     std::string for a byte that starts no token and BadMSVCSpecial for a malformed hash special.
    */
    void nextToken(Token& token);

    /** The next token; it stays queued. */
    Token peek();
    Token read();
    void read(Token& token) {
        if (m_queueCount == 0) {
            nextToken(token);
        } else {
            token = std::move(queueFront());
            queuePopFront();
        }
    }
    /** Puts the token at the front of the queue, so it is read next. */
    void push(const Token& token);
    void push(Token&& token);
    bool hasMore();
    /** Reads until a token is neither a COMMENT nor a NEWLINE. */
    Token readSignificant();
    /** As readSignificant(), into the caller's token record (which keeps its text buffer). */
    void readSignificant(Token& token) {
        do {
            read(token);
        } while (token.type() == Token::COMMENT || token.type() == Token::NEWLINE);
    }

    /**
     A NUMBER's value. With numberSigns off, also a "-" or "+" symbol directly followed by a
     number, which is how the scanner leaves signs then.
    */
    double readNumber();
    /**
     As readNumber, for INTEGER numbers only; truncated toward zero. A value beyond the int range
     (a hexadecimal one above 0x7FFFFFFF too) saturates at the nearer end, as Any's conversion does.
    */
    int readInteger();
    std::string readString();
    Token readStringToken();
    std::string readSymbol();
    Token readSymbolToken();
    void readSymbolToken(Token& token);
    /** The next token must be the SYMBOL with exactly this text. */
    void readSymbol(const std::string& expected);
    Token readNewlineToken();

    /**
     Raw bytes from the read position (or from the start of the queued tokens) up to, not
     including, either delimiter or the end; no escapes, comments or white space interpreted.
    */
    std::string readUntilDelimiterAsString(char delimiter1, char delimiter2);
    std::string readUntilNewlineAsString();

    const std::string& filename() const { return m_settings.sourceName; }

    /** The value of a NUMBER token's text, read in the C locale. */
    static double parseNumber(const std::string& text);

private:
    void initialize(const Settings& settings);
    /** Refills what the scanner keeps derived from m_settings: the boolean words and comment bytes. */
    void deriveFromSettings();
    int eatInputChar();
    void eatBytesOnLine(int count);
    /** Consumes a block comment after its opening pair, through its closing pair; keeps its text when asked. */
    void eatBlockCommentBody(std::string* text);
    void readNumberBody(Token& token);
    void readHashSpecial(Token& token);
    void readIdentifier(Token& token);
    void readQuoted(Token& token, int delimiter);
    void makeSymbol(Token& token, int length);
    [[noreturn]] void throwWrongType(const Token& token, Token::Type expected);

    bool queueEmpty() const { return m_queueCount == 0; }
    Token& queueFront() { return m_queue[m_queueHead]; }
    Token& queueBack() { return m_queue[(m_queueHead + m_queueCount - 1) & (m_queue.size() - 1)]; }
    /** A free slot at the front of the queue, which becomes its front. */
    Token& queuePushFront();
    /** The front of the queue, scanned into it first when the queue is empty. */
    Token& queueScanFront();
    void queuePopFront() {
        m_queueHead = (m_queueHead + 1) & (m_queue.size() - 1);
        --m_queueCount;
    }

    std::vector<Settings> m_settingsStack;
    /**
     The scanned tokens not yet read: a ring of m_queueCount tokens from m_queueHead, its size a
     power of two. Parsers push back and read again all the time, so the slots (and the text
     buffers of their tokens) are kept rather than allocated per token.
    */
    std::vector<Token> m_queue;
    size_t m_queueHead = 0;
    size_t m_queueCount = 0;
    std::string m_buffer;
    int m_position = 0;
    int m_line = 1;
    int m_character = 1;
    Settings m_settings;
    /**
     The settings' boolean words with their values, true words first: a few words compared by
     length and bytes cost less per identifier than hashing it into the two sets.
    */
    std::vector<std::pair<std::string, bool>> m_booleanWords;
    /** The lengths of the shortest and longest boolean word. */
    size_t m_booleanMinLength = 0;
    size_t m_booleanMaxLength = 0;
    /**
     The bytes (0 to 255) that start a line comment on their own, or -2 for none: the scanner tests
     every token's first byte against them.
    */
    int m_commentByte1 = -2;
    int m_commentByte2 = -2;
};

} // namespace Tarrow
