// Reading tokens through TextInput: look-ahead and push-back order, typed reads, token errors, raw lines.
#include <Tarrow/core/TextInput.h>

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

using namespace Tarrow;

namespace {

// With number signs off, the scanner yields "-" and "+" as symbol tokens of their own; readNumber
// and readInteger then join a sign with the number directly after it.
TextInput::Settings withoutSigns() {
    TextInput::Settings settings;
    settings.numberSigns = false;
    return settings;
}

} // namespace

// peek leaves the token to be read; pushed tokens behave as a stack, so b, pushed last, comes back
// first.
TEST(TextInputRead, peekKeepsTheTokenAndPushedTokensComeBackLastFirst) {
    TextInput input(TextInput::FROM_STRING, "a b c");
    EXPECT_EQ(input.peek().string(), "a");
    EXPECT_EQ(input.peek().string(), "a");
    const Token a = input.read();
    const Token b = input.read();
    EXPECT_EQ(a.string(), "a");
    EXPECT_EQ(b.string(), "b");

    input.push(a);
    input.push(b);
    EXPECT_EQ(input.read().string(), "b");
    EXPECT_EQ(input.read().string(), "a");
    EXPECT_EQ(input.read().string(), "c");
    EXPECT_FALSE(input.hasMore());
    EXPECT_EQ(input.read().type(), Token::END);
}

// Each round pushes t9 down to t0, so t0 is read first. Tokens are two characters plus a space, so
// ti starts at column 1 + 3i, and the columns survive the round trip.
TEST(TextInputRead, manyPushedTokensKeepTheirOrderAndRawReadingStartsAtTheBackOne) {
    TextInput input(TextInput::FROM_STRING, "t0 t1 t2 t3 t4 t5 t6 t7 t8 t9 rest of line\nnext");
    for (int round = 0; round < 3; ++round) {
        std::vector<Token> tokens;
        for (int i = 0; i < 10; ++i) {
            tokens.push_back(input.read());
        }
        // Push back in a different order each round so the queue wraps and grows at every position.
        for (int i = 9; i >= 0; --i) {
            // Alternating between pushing a named token and a temporary covers both ways a token
            // can be pushed.
            if ((i + round) % 2 == 0) {
                input.push(tokens[size_t(i)]);
            } else {
                input.push(Token(tokens[size_t(i)]));
            }
        }
        EXPECT_EQ(input.peek().string(), "t0");
        for (int i = 0; i < 10; ++i) {
            const Token token = input.read();
            EXPECT_EQ(token.string(), "t" + std::to_string(i));
            EXPECT_EQ(token.character(), 1 + 3 * i);
        }
        for (int i = 9; i >= 0; --i) {
            input.push(tokens[size_t(i)]);
        }
    }
    // Raw reading empties the queue and starts at the token at its back (pushed first: t9).
    EXPECT_EQ(input.readUntilNewlineAsString(), "t9 rest of line");
    EXPECT_EQ(input.read().string(), "next");
    EXPECT_FALSE(input.hasMore());
}

// "\x01" forms no token, so peek and hasMore throw a string; the failed scan queues nothing, and
// the raw byte is still there for peekInputChar and readUntilNewlineAsString.
TEST(TextInputRead, aFailedScanQueuesNothing) {
    TextInput input(TextInput::FROM_STRING, "a \x01");
    EXPECT_EQ(input.read().string(), "a");
    EXPECT_THROW(input.peek(), std::string);
    EXPECT_THROW(input.hasMore(), std::string);
    EXPECT_EQ(input.peekInputChar(), 1);
    EXPECT_EQ(input.readUntilNewlineAsString(), "\x01");
}

TEST(TextInputRead, hasMoreIgnoresWhiteSpaceAndSkippedComments) {
    EXPECT_FALSE(TextInput(TextInput::FROM_STRING, "").hasMore());
    // Line comments, block comments, tabs and newlines alone leave nothing to read.
    EXPECT_FALSE(TextInput(TextInput::FROM_STRING, "  \n // c\n /* d */ \t").hasMore());
    TextInput::Settings keepComments;
    keepComments.commentTokens = true;
    // When comments are returned as tokens, a comment does count as more input.
    EXPECT_TRUE(TextInput(TextInput::FROM_STRING, " // c", keepComments).hasMore());
}

TEST(TextInputRead, readSignificantSkipsCommentsAndLineEnds) {
    TextInput::Settings settings;
    settings.commentTokens = true;
    settings.newlineTokens = true;
    TextInput input(TextInput::FROM_STRING, "// c\n\n/* d */ x\n// e\ny", settings);
    const Token token = input.readSignificant();
    EXPECT_EQ(token.string(), "x");
    EXPECT_EQ(token.line(), 3);

    // The form that fills a given record does the same.
    Token into = token;
    input.readSignificant(into);
    EXPECT_EQ(into.string(), "y");
    EXPECT_EQ(into.line(), 5);
    input.readSignificant(into);
    EXPECT_EQ(into.type(), Token::END);
}

TEST(TextInputRead, readsNumbersWithSignsApart) {
    // Each sign directly touches its number, so it is joined; "0x10" reads as 16.
    TextInput signs(TextInput::FROM_STRING, "-5 +2.5 0x10", withoutSigns());
    EXPECT_EQ(signs.readNumber(), -5.0);
    EXPECT_EQ(signs.readNumber(), 2.5);
    EXPECT_EQ(signs.readNumber(), 16.0);

    // The space between the sign and the 5 stops the join. The error names the "-" symbol at
    // column 1, and both tokens stay readable afterwards.
    TextInput spaced(TextInput::FROM_STRING, "- 5", withoutSigns());
    try {
        spaced.readNumber();
        FAIL() << "expected WrongTokenType";
    } catch (const TextInput::WrongTokenType& error) {
        EXPECT_EQ(error.expected, Token::NUMBER);
        EXPECT_EQ(error.actual, Token::SYMBOL);
        EXPECT_EQ(error.character, 1);
    }
    EXPECT_EQ(spaced.read().string(), "-");
    EXPECT_EQ(spaced.read().string(), "5");
}

// readInteger refuses 2.5 even though it is a NUMBER, so expected and actual both name NUMBER; the
// token is requeued, and readNumber then gets 2.5.
TEST(TextInputRead, readsIntegersOnly) {
    TextInput input(TextInput::FROM_STRING, "0x10 -7 0x7FFFFFFF 2.5");
    EXPECT_EQ(input.readInteger(), 16);
    EXPECT_EQ(input.readInteger(), -7);
    EXPECT_EQ(input.readInteger(), 2147483647);
    try {
        input.readInteger();
        FAIL() << "expected WrongTokenType";
    } catch (const TextInput::WrongTokenType& error) {
        EXPECT_EQ(error.expected, Token::NUMBER);
        EXPECT_EQ(error.actual, Token::NUMBER);
        EXPECT_NE(error.message.find("Expected token of type Token::NUMBER, found type Token::NUMBER."),
                  std::string::npos);
    }
    EXPECT_EQ(input.readNumber(), 2.5);

    TextInput signs(TextInput::FROM_STRING, "-7 - 1.5", withoutSigns());
    EXPECT_EQ(signs.readInteger(), -7);
    EXPECT_THROW(signs.readInteger(), TextInput::WrongTokenType);

    // A sign directly before a fraction is no integer either; both tokens come back in order.
    TextInput fraction(TextInput::FROM_STRING, "-1.5", withoutSigns());
    try {
        fraction.readInteger();
        FAIL() << "expected WrongTokenType";
    } catch (const TextInput::WrongTokenType& error) {
        EXPECT_EQ(error.actual, Token::SYMBOL);
        EXPECT_EQ(error.character, 1);
    }
    EXPECT_EQ(fraction.read().string(), "-");
    EXPECT_EQ(fraction.readNumber(), 1.5);

    // Only a sign joins the number after it, and only when the scanner leaves signs apart.
    TextInput bracket(TextInput::FROM_STRING, "(5", withoutSigns());
    EXPECT_THROW(bracket.readInteger(), TextInput::WrongTokenType);
    EXPECT_EQ(bracket.read().string(), "(");
    EXPECT_EQ(bracket.readInteger(), 5);
    // With default settings the scanner reads signs together with numbers, so a pushed "-" before
    // a pushed number is not joined, even though their columns touch.
    TextInput joined(TextInput::FROM_STRING, "");
    joined.push(Token(Token::NUMBER, Token::Kind::INTEGER, "5", 1, 2, 1, false));
    joined.push(Token(Token::SYMBOL, Token::Kind::INTEGER, "-", 1, 1, 0, false));
    EXPECT_THROW(joined.readInteger(), TextInput::WrongTokenType);
    EXPECT_EQ(joined.read().string(), "-");
    TextInput bracketNumber(TextInput::FROM_STRING, "(5", withoutSigns());
    EXPECT_THROW(bracketNumber.readNumber(), TextInput::WrongTokenType);
    TextInput joinedNumber(TextInput::FROM_STRING, "");
    joinedNumber.push(Token(Token::NUMBER, Token::Kind::FLOAT, "5.5", 1, 2, 1));
    joinedNumber.push(Token(Token::SYMBOL, Token::Kind::INTEGER, "-", 1, 1, 0));
    EXPECT_THROW(joinedNumber.readNumber(), TextInput::WrongTokenType);
}

// Values past the int range clamp to INT_MAX or INT_MIN by the sign of the text, hex included,
// both when the sign is read with the number and when it is joined later.
TEST(TextInputRead, integersBeyondTheIntRangeSaturateAndNeverChangeSign) {
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"4294967296", INT_MAX},
        {"99999999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-2147483649", INT_MIN},
        {"-4294967297", INT_MIN},
        {"-99999999999999999999999", INT_MIN},
        {"0x80000000", INT_MAX},
        {"0xFFFFFFFF", INT_MAX},
        {"-2147483647", -2147483647},
        {"0", 0},
    };
    for (const auto& c : cases) {
        // Signs read with the number, and signs the scanner leaves apart.
        TextInput joined(TextInput::FROM_STRING, c.text);
        EXPECT_EQ(joined.readInteger(), c.value) << c.text;
        TextInput apart(TextInput::FROM_STRING, c.text, withoutSigns());
        EXPECT_EQ(apart.readInteger(), c.value) << c.text << " with signs apart";
    }
    // A leading "+" joined with signs apart clamps the same way.
    TextInput plus(TextInput::FROM_STRING, "+2147483648", withoutSigns());
    EXPECT_EQ(plus.readInteger(), INT_MAX);
}

TEST(TextInputRead, typedReadErrorsNameTypesAndPositionAndRequeueTheToken) {
    TextInput::Settings named;
    named.sourceName = "a.txt";

    TextInput comma(TextInput::FROM_STRING, "\n\n  ,", named);
    try {
        comma.readSymbol(")");
        FAIL() << "expected WrongSymbol";
    } catch (const TextInput::WrongSymbol& error) {
        EXPECT_EQ(error.message, "a.txt(3) : Expected symbol ')', found symbol ','.");
        EXPECT_EQ(error.expected, ")");
        EXPECT_EQ(error.actual, ",");
        EXPECT_EQ(error.filename, "a.txt");
        EXPECT_EQ(error.sourceName, "a.txt");
        EXPECT_EQ(error.line, 3);
        EXPECT_EQ(error.character, 3);
        EXPECT_EQ(error.byte, -1);
    }
    // The wrong symbol was requeued, so an unconstrained readSymbol returns it.
    EXPECT_EQ(comma.readSymbol(), ",");

    const struct {
        const char* input;
        std::function<void(TextInput&)> read;
        const char* message;
    } cases[] = {
        {"\"s\"", [](TextInput& in) { in.readSymbol(); },
         "a.txt(1) : Expected token of type Token::SYMBOL, found type Token::STRING."},
        {"x", [](TextInput& in) { in.readString(); },
         "a.txt(1) : Expected token of type Token::STRING, found type Token::SYMBOL."},
        {"true", [](TextInput& in) { in.readNumber(); },
         "a.txt(1) : Expected token of type Token::NUMBER, found type ?."},
        {"", [](TextInput& in) { in.readNewlineToken(); },
         "a.txt(1) : Expected token of type Token::NEWLINE, found type Token::END."},
        {"/* c */", [](TextInput& in) { in.readSymbol("x"); },
         "a.txt(1) : Expected token of type Token::SYMBOL, found type Token::END."},
    };
    for (const auto& readCase : cases) {
        SCOPED_TRACE(readCase.input);
        TextInput input(TextInput::FROM_STRING, readCase.input, named);
        // The token peeked before the failed read must come back unchanged afterwards, which shows
        // that every failure requeues it.
        const Token before = input.peek();
        try {
            readCase.read(input);
            FAIL() << "expected WrongTokenType";
        } catch (const TextInput::TokenException& error) {
            EXPECT_EQ(error.message, readCase.message);
        }
        EXPECT_EQ(input.read().string(), before.string());
    }
}

TEST(TextInputRead, tokenErrorsCopyEveryField) {
    const TextInput::WrongSymbol original("f", 4, 5, "a", "b");
    const TextInput::WrongSymbol copy = original;
    EXPECT_EQ(copy.message, original.message);
    EXPECT_EQ(copy.expected, "a");
    EXPECT_EQ(copy.actual, "b");
    EXPECT_EQ(copy.line, 4);
    EXPECT_EQ(copy.character, 5);
    const ParseError& base = copy;
    // formatFileInfo renders the copied file, line and column as "f:4(5): ".
    EXPECT_EQ(base.formatFileInfo(), "f:4(5): ");
}

TEST(TextInputRead, readsRawTextToTheLineEnd) {
    // Raw reading starts at the peeked token, so the leading spaces are dropped and the "\r\n" is
    // not returned. After a read, raw text keeps the space, quotes and comments as written.
    TextInput input(TextInput::FROM_STRING, "  abc def\r\nnext \"q\" /*x*/\nlast // tail");
    EXPECT_EQ(input.peek().string(), "abc");
    EXPECT_EQ(input.readUntilNewlineAsString(), "abc def");
    EXPECT_EQ(input.read().string(), "next");
    EXPECT_EQ(input.readUntilNewlineAsString(), " \"q\" /*x*/");
    EXPECT_EQ(input.read().string(), "last");
    EXPECT_EQ(input.readUntilNewlineAsString(), " // tail");
    // At the end of input, a delimiter read returns an empty string.
    EXPECT_EQ(input.readUntilDelimiterAsString('a', 'b'), "");
    EXPECT_FALSE(input.hasMore());

    TextInput delimited(TextInput::FROM_STRING, "key=value;rest");
    // Reading stops before the first of the two delimiters and leaves it as the next token.
    EXPECT_EQ(delimited.readUntilDelimiterAsString('=', ';'), "key");
    EXPECT_EQ(delimited.read().string(), "=");
    EXPECT_EQ(delimited.readUntilDelimiterAsString(';', ';'), "value");

    // Raw reading goes back to the peeked token's line and column, and counts on from there.
    TextInput placed(TextInput::FROM_STRING, "\n   key=value;rest");
    EXPECT_EQ(placed.peek().character(), 4);
    EXPECT_EQ(placed.readUntilDelimiterAsString('=', ';'), "key");
    const Token equals = placed.read();
    EXPECT_EQ(equals.string(), "=");
    EXPECT_EQ(equals.line(), 2);
    EXPECT_EQ(equals.character(), 7);
    EXPECT_EQ(placed.readUntilDelimiterAsString(';', ';'), "value");
    EXPECT_EQ(placed.read().character(), 13);
}
