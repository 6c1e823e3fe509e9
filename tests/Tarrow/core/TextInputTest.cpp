// The tokenizer: what each setting does to a text, token positions, and the scanner's errors.
#include <Tarrow/core/TextInput.h>

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <locale.h>
#include <random>
#include <string>
#include <vector>

using namespace Tarrow;

namespace {

using Kind = Token::Kind;
using Settings = TextInput::Settings;

// One expected token: its type and kind, its text after scanning, and the line and character where
// it starts. Both positions count from 1, and a tab counts as a single character, as the "line
// offset" row shows with x at character 2.
struct Expected {
    Token::Type type;
    Kind kind;
    std::string text;
    int line;
    int character;
};

// One row of the scan table: a name for failure traces, a function that edits default Settings
// before the input is built, the input text, and every token it must yield, in order, before END.
struct ScanCase {
    const char* name;
    std::function<void(Settings&)> configure;
    std::string input;
    std::vector<Expected> tokens;
};

// Configure function for rows that scan with the default Settings; it leaves them as they are.
void defaults(Settings&) {}

// Collects tokens up to the first END, which is not stored. This needs read to return END at the
// end of the input; endIsReturnedForeverAndStopsAtNul checks that.
std::vector<Token> scanAll(TextInput& input) {
    std::vector<Token> tokens;
    for (Token token = input.read(); token.type() != Token::END; token = input.read()) {
        tokens.push_back(token);
    }
    return tokens;
}

const std::vector<ScanCase>& scanCases() {
    static const std::vector<ScanCase> cases = {
        {"block comment skipped", defaults, "a/*x*/b",
         {{Token::SYMBOL, Kind::SYMBOL, "a", 1, 1}, {Token::SYMBOL, Kind::SYMBOL, "b", 1, 7}}},
        {"block comment as token", [](Settings& s) { s.commentTokens = true; }, "a/*x\ny*/b",
         {{Token::SYMBOL, Kind::SYMBOL, "a", 1, 1},
          {Token::COMMENT, Kind::BLOCK_COMMENT, "x\ny", 1, 2},
          {Token::SYMBOL, Kind::SYMBOL, "b", 2, 4}}},
        {"block comments count every kind of line end", [](Settings& s) { s.commentTokens = true; },
         "a/*x\r\ny\rz\n*/b /* \r\n */c",
         {{Token::SYMBOL, Kind::SYMBOL, "a", 1, 1},
          {Token::COMMENT, Kind::BLOCK_COMMENT, "x\r\ny\rz\n", 1, 2},
          {Token::SYMBOL, Kind::SYMBOL, "b", 4, 3},
          {Token::COMMENT, Kind::BLOCK_COMMENT, " \r\n ", 4, 5},
          {Token::SYMBOL, Kind::SYMBOL, "c", 5, 4}}},
        {"skipped block comments count line ends too", defaults, "/*\r\n\r\n*/ /**/a\r\n/*\n*/b /* open\n",
         {{Token::SYMBOL, Kind::SYMBOL, "a", 3, 8}, {Token::SYMBOL, Kind::SYMBOL, "b", 5, 3}}},
        {"unterminated block comment", [](Settings& s) { s.commentTokens = true; }, "a /* open",
         {{Token::SYMBOL, Kind::SYMBOL, "a", 1, 1}, {Token::COMMENT, Kind::BLOCK_COMMENT, " open", 1, 3}}},
        {"line comment skipped", defaults, "a // c\r\nb",
         {{Token::SYMBOL, Kind::SYMBOL, "a", 1, 1}, {Token::SYMBOL, Kind::SYMBOL, "b", 2, 1}}},
        {"line comment as token, line end kept as newline",
         [](Settings& s) { s.commentTokens = true; s.newlineTokens = true; }, "a // c\nb",
         {{Token::SYMBOL, Kind::SYMBOL, "a", 1, 1},
          {Token::COMMENT, Kind::LINE_COMMENT, " c", 1, 3},
          {Token::NEWLINE, Kind::NEWLINE, "\n", 1, 7},
          {Token::SYMBOL, Kind::SYMBOL, "b", 2, 1}}},
        {"comment characters", [](Settings& s) { s.commentCharacter = '#'; s.commentCharacter2 = ';'; },
         "a # x\nb ; y\nc",
         {{Token::SYMBOL, Kind::SYMBOL, "a", 1, 1},
          {Token::SYMBOL, Kind::SYMBOL, "b", 2, 1},
          {Token::SYMBOL, Kind::SYMBOL, "c", 3, 1}}},
        {"comment characters that otherwise start words or symbols",
         [](Settings& s) { s.commentCharacter = 'c'; s.commentCharacter2 = '('; }, "abc c x\nb ( y\n) 1c",
         {{Token::SYMBOL, Kind::SYMBOL, "abc", 1, 1},
          {Token::SYMBOL, Kind::SYMBOL, "b", 2, 1},
          {Token::SYMBOL, Kind::SYMBOL, ")", 3, 1},
          {Token::NUMBER, Kind::INTEGER, "1", 3, 3}}},
        {"a digit as comment character still starts numbers", [](Settings& s) { s.commentCharacter = '1'; },
         "12 x1",
         {{Token::NUMBER, Kind::INTEGER, "12", 1, 1}, {Token::SYMBOL, Kind::SYMBOL, "x1", 1, 4}}},
        {"second comment character alone starts no comment", [](Settings& s) { s.commentCharacter2 = ';'; },
         "a ; b",
         {{Token::SYMBOL, Kind::SYMBOL, "a", 1, 1},
          {Token::SYMBOL, Kind::SYMBOL, ";", 1, 3},
          {Token::SYMBOL, Kind::SYMBOL, "b", 1, 5}}},
        {"escaped comment character", [](Settings& s) { s.commentCharacter = '#'; }, "\\# x",
         {{Token::SYMBOL, Kind::SYMBOL, "#", 1, 1}, {Token::SYMBOL, Kind::SYMBOL, "x", 1, 4}}},
        {"crlf is one newline token", [](Settings& s) { s.newlineTokens = true; }, "a\r\nb\rc",
         {{Token::SYMBOL, Kind::SYMBOL, "a", 1, 1},
          {Token::NEWLINE, Kind::NEWLINE, "\r\n", 1, 2},
          {Token::SYMBOL, Kind::SYMBOL, "b", 2, 1},
          {Token::NEWLINE, Kind::NEWLINE, "\r", 2, 2},
          {Token::SYMBOL, Kind::SYMBOL, "c", 3, 1}}},
        {"line offset", [](Settings& s) { s.lineOffset = 10; }, "\tx\ny",
         {{Token::SYMBOL, Kind::SYMBOL, "x", 11, 2}, {Token::SYMBOL, Kind::SYMBOL, "y", 12, 1}}},
        {"signs belong to numbers", defaults, "-5 +5 -.5 +.5",
         {{Token::NUMBER, Kind::INTEGER, "-5", 1, 1},
          {Token::NUMBER, Kind::INTEGER, "5", 1, 4},
          {Token::NUMBER, Kind::FLOAT, "-.5", 1, 7},
          {Token::NUMBER, Kind::FLOAT, ".5", 1, 11}}},
        {"signs apart", [](Settings& s) { s.numberSigns = false; }, "-5 +5",
         {{Token::SYMBOL, Kind::SYMBOL, "-", 1, 1},
          {Token::NUMBER, Kind::INTEGER, "5", 1, 2},
          {Token::SYMBOL, Kind::SYMBOL, "+", 1, 4},
          {Token::NUMBER, Kind::INTEGER, "5", 1, 5}}},
        {"hexadecimal", defaults, "0x1Fg 0X1F",
         {{Token::NUMBER, Kind::INTEGER, "0x1F", 1, 1},
          {Token::SYMBOL, Kind::SYMBOL, "g", 1, 5},
          {Token::NUMBER, Kind::INTEGER, "0", 1, 7},
          {Token::SYMBOL, Kind::SYMBOL, "X1F", 1, 8}}},
        {"float forms", defaults, "1.5e-3f 1e5 .5 5. 2E+ 7f",
         {{Token::NUMBER, Kind::FLOAT, "1.5e-3f", 1, 1},
          {Token::NUMBER, Kind::FLOAT, "1e5", 1, 9},
          {Token::NUMBER, Kind::FLOAT, ".5", 1, 13},
          {Token::NUMBER, Kind::FLOAT, "5.", 1, 16},
          {Token::NUMBER, Kind::FLOAT, "2E+", 1, 19},
          {Token::NUMBER, Kind::INTEGER, "7", 1, 23},
          {Token::SYMBOL, Kind::SYMBOL, "f", 1, 24}}},
        {"hash specials", defaults, "1.#INF -1.#IND00 1.#INF00)",
         {{Token::NUMBER, Kind::FLOAT, "1.#INF", 1, 1},
          {Token::NUMBER, Kind::FLOAT, "-1.#IND00", 1, 8},
          {Token::NUMBER, Kind::FLOAT, "1.#INF00", 1, 18},
          {Token::SYMBOL, Kind::SYMBOL, ")", 1, 26}}},
        {"hash special takes at most two groups of zeros", defaults, "1.#INF000000",
         {{Token::NUMBER, Kind::FLOAT, "1.#INF0000", 1, 1}, {Token::NUMBER, Kind::INTEGER, "00", 1, 11}}},
        {"bytes from 128 to 254 are one-byte symbols", defaults, "\x80\xFE" "a",
         {{Token::SYMBOL, Kind::SYMBOL, "\x80", 1, 1},
          {Token::SYMBOL, Kind::SYMBOL, "\xFE", 1, 2},
          {Token::SYMBOL, Kind::SYMBOL, "a", 1, 3}}},
        {"hash special without case", [](Settings& s) { s.caseSensitive = false; }, "1.#inf",
         {{Token::NUMBER, Kind::FLOAT, "1.#INf", 1, 1}}},
        {"nan and inf words", defaults, "nan inf NaN Infinity +inf +info -inf",
         {{Token::NUMBER, Kind::FLOAT, "nan", 1, 1},
          {Token::NUMBER, Kind::FLOAT, "inf", 1, 5},
          {Token::SYMBOL, Kind::SYMBOL, "NaN", 1, 9},
          {Token::SYMBOL, Kind::SYMBOL, "Infinity", 1, 13},
          {Token::NUMBER, Kind::FLOAT, "+inf", 1, 22},
          {Token::SYMBOL, Kind::SYMBOL, "+", 1, 27},
          {Token::SYMBOL, Kind::SYMBOL, "info", 1, 28},
          {Token::NUMBER, Kind::FLOAT, "-inf", 1, 33}}},
        {"booleans are case sensitive by default", defaults, "true True false",
         {{Token::BOOLEAN, Kind::BOOLEAN, "true", 1, 1},
          {Token::SYMBOL, Kind::SYMBOL, "True", 1, 6},
          {Token::BOOLEAN, Kind::BOOLEAN, "false", 1, 11}}},
        {"booleans without case", [](Settings& s) { s.caseSensitive = false; }, "True FALSE",
         {{Token::BOOLEAN, Kind::BOOLEAN, "True", 1, 1}, {Token::BOOLEAN, Kind::BOOLEAN, "FALSE", 1, 6}}},
        {"own boolean words", [](Settings& s) {
             // Clearing both word sets drops the default words, so this row expects "true" to come
             // out as a plain symbol while "yes" and "no" become booleans.
             s.trueWords.clear();
             s.trueWords.insert("yes");
             s.falseWords.clear();
             s.falseWords.insert("no");
         }, "yes no true",
         {{Token::BOOLEAN, Kind::BOOLEAN, "yes", 1, 1},
          {Token::BOOLEAN, Kind::BOOLEAN, "no", 1, 5},
          {Token::SYMBOL, Kind::SYMBOL, "true", 1, 8}}},
        {"single-quoted string", defaults, "'a' \"b\"",
         {{Token::STRING, Kind::SINGLE_QUOTED, "a", 1, 1}, {Token::STRING, Kind::DOUBLE_QUOTED, "b", 1, 5}}},
        {"single quotes as symbols", [](Settings& s) { s.singleQuoteStrings = false; }, "'a'",
         {{Token::SYMBOL, Kind::SYMBOL, "'", 1, 1},
          {Token::SYMBOL, Kind::SYMBOL, "a", 1, 2},
          {Token::SYMBOL, Kind::SYMBOL, "'", 1, 3}}},
        {"escapes", defaults, "\"\\0\\n\\r\\t\\\\\\\"\\'\\q\" x",
         {{Token::STRING, Kind::DOUBLE_QUOTED, std::string("\0\n\r\t\\\"'", 7), 1, 1},
          {Token::SYMBOL, Kind::SYMBOL, "x", 1, 20}}},
        {"escapes off", [](Settings& s) { s.escapeSequences = false; }, "\"a\\n\"",
         {{Token::STRING, Kind::DOUBLE_QUOTED, "a\\n", 1, 1}}},
        {"line ends inside strings", defaults, "\"a\r\nb\" c",
         {{Token::STRING, Kind::DOUBLE_QUOTED, "a\nb", 1, 1}, {Token::SYMBOL, Kind::SYMBOL, "c", 2, 4}}},
        {"unterminated string", defaults, "\"abc",
         {{Token::STRING, Kind::DOUBLE_QUOTED, "abc", 1, 1}}},
        {"operators", defaults, "!= *= && &= << <= >> >= || |= ++ += -- -= -> :: == . .. ... ^ ~= / ? @",
         {{Token::SYMBOL, Kind::SYMBOL, "!=", 1, 1},   {Token::SYMBOL, Kind::SYMBOL, "*=", 1, 4},
          {Token::SYMBOL, Kind::SYMBOL, "&&", 1, 7},   {Token::SYMBOL, Kind::SYMBOL, "&=", 1, 10},
          {Token::SYMBOL, Kind::SYMBOL, "<<", 1, 13},  {Token::SYMBOL, Kind::SYMBOL, "<=", 1, 16},
          {Token::SYMBOL, Kind::SYMBOL, ">>", 1, 19},  {Token::SYMBOL, Kind::SYMBOL, ">=", 1, 22},
          {Token::SYMBOL, Kind::SYMBOL, "||", 1, 25},  {Token::SYMBOL, Kind::SYMBOL, "|=", 1, 28},
          {Token::SYMBOL, Kind::SYMBOL, "++", 1, 31},  {Token::SYMBOL, Kind::SYMBOL, "+=", 1, 34},
          {Token::SYMBOL, Kind::SYMBOL, "--", 1, 37},  {Token::SYMBOL, Kind::SYMBOL, "-=", 1, 40},
          {Token::SYMBOL, Kind::SYMBOL, "->", 1, 43},  {Token::SYMBOL, Kind::SYMBOL, "::", 1, 46},
          {Token::SYMBOL, Kind::SYMBOL, "==", 1, 49},  {Token::SYMBOL, Kind::SYMBOL, ".", 1, 52},
          {Token::SYMBOL, Kind::SYMBOL, "..", 1, 54},  {Token::SYMBOL, Kind::SYMBOL, "...", 1, 57},
          {Token::SYMBOL, Kind::SYMBOL, "^", 1, 61},   {Token::SYMBOL, Kind::SYMBOL, "~=", 1, 63},
          {Token::SYMBOL, Kind::SYMBOL, "/", 1, 66},   {Token::SYMBOL, Kind::SYMBOL, "?", 1, 68},
          {Token::SYMBOL, Kind::SYMBOL, "@", 1, 70}}},
        {"logic symbols off", defaults, "<:: => |- :=",
         {{Token::SYMBOL, Kind::SYMBOL, "<", 1, 1},
          {Token::SYMBOL, Kind::SYMBOL, "::", 1, 2},
          {Token::SYMBOL, Kind::SYMBOL, "=", 1, 5},
          {Token::SYMBOL, Kind::SYMBOL, ">", 1, 6},
          {Token::SYMBOL, Kind::SYMBOL, "|", 1, 8},
          {Token::SYMBOL, Kind::SYMBOL, "-", 1, 9},
          {Token::SYMBOL, Kind::SYMBOL, ":", 1, 11},
          {Token::SYMBOL, Kind::SYMBOL, "=", 1, 12}}},
        {"logic symbols on", [](Settings& s) { s.logicSymbols = true; }, "<:: <: <- => |- := :> ::= ::>",
         {{Token::SYMBOL, Kind::SYMBOL, "<::", 1, 1},
          {Token::SYMBOL, Kind::SYMBOL, "<:", 1, 5},
          {Token::SYMBOL, Kind::SYMBOL, "<-", 1, 8},
          {Token::SYMBOL, Kind::SYMBOL, "=>", 1, 11},
          {Token::SYMBOL, Kind::SYMBOL, "|-", 1, 14},
          {Token::SYMBOL, Kind::SYMBOL, ":=", 1, 17},
          {Token::SYMBOL, Kind::SYMBOL, ":>", 1, 20},
          {Token::SYMBOL, Kind::SYMBOL, "::=", 1, 23},
          {Token::SYMBOL, Kind::SYMBOL, "::>", 1, 27}}},
        {"high bytes are symbols", defaults, " \xE9 ", {{Token::SYMBOL, Kind::SYMBOL, "\xE9", 1, 2}}},
        {"identifiers", defaults, "_a9 b_c",
         {{Token::SYMBOL, Kind::SYMBOL, "_a9", 1, 1}, {Token::SYMBOL, Kind::SYMBOL, "b_c", 1, 5}}},
        {"nul ends the input", defaults, std::string("a\0b", 3), {{Token::SYMBOL, Kind::SYMBOL, "a", 1, 1}}},
    };
    return cases;
}

} // namespace

// Each row gets fresh Settings and a fresh TextInput over its string. ASSERT_EQ on the count ends
// the whole test at the first row whose count differs, because indexing the expected tokens past
// their end would be out of range.
TEST(TextInput, scansEveryCaseOfTheTable) {
    for (const ScanCase& scanCase : scanCases()) {
        // The row's name is traced here and the token index at 232, so a failure message names
        // both.
        SCOPED_TRACE(scanCase.name);
        Settings settings;
        scanCase.configure(settings);
        TextInput input(TextInput::FROM_STRING, scanCase.input, settings);
        const std::vector<Token> tokens = scanAll(input);
        ASSERT_EQ(tokens.size(), scanCase.tokens.size());
        for (size_t i = 0; i < tokens.size(); ++i) {
            SCOPED_TRACE(i);
            const Expected& expected = scanCase.tokens[i];
            EXPECT_EQ(tokens[i].type(), expected.type);
            EXPECT_EQ(tokens[i].kind(), expected.kind);
            // string() is compared with the scanned text, not the source. String tokens lose their
            // quotes and have escapes replaced, and comment tokens lose their delimiters.
            EXPECT_EQ(tokens[i].string(), expected.text);
            EXPECT_EQ(tokens[i].line(), expected.line);
            EXPECT_EQ(tokens[i].character(), expected.character);
        }
    }
}

TEST(TextInput, recordsBytePositionsAndBooleanValues) {
    TextInput input(TextInput::FROM_STRING, "true\r\n  false");
    const Token first = input.read();
    const Token second = input.read();
    EXPECT_TRUE(first.boolean());
    EXPECT_EQ(first.bytePosition(), 0);
    EXPECT_FALSE(second.boolean());
    EXPECT_EQ(second.bytePosition(), 8);
    EXPECT_EQ(second.line(), 2);
    EXPECT_EQ(second.character(), 3);
}

// A NUL byte ends the token stream although bytes remain, and every read after "a" gives END.
// peekInputChar still sees the raw buffer: offset 0 is the NUL, offset 1 is 'b', and offset 2,
// past the three bytes, gives -1.
TEST(TextInput, endIsReturnedForeverAndStopsAtNul) {
    TextInput input(TextInput::FROM_STRING, std::string("a\0b", 3));
    input.read();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(input.read().type(), Token::END);
    }
    EXPECT_EQ(input.peekInputChar(), 0);
    EXPECT_EQ(input.peekInputChar(1), 'b');
    EXPECT_EQ(input.peekInputChar(2), -1);
}

// Default Settings are case sensitive, so lower-case "1.#inf" is rejected here while the table
// accepts it with caseSensitive off. A hash special followed by other text ("0x") or with an
// unknown word ("IX") is rejected as well.
TEST(TextInput, malformedHashSpecialsAndStrayBytesAreErrors) {
    Settings caseSensitive;
    EXPECT_THROW(TextInput(TextInput::FROM_STRING, "1.#inf", caseSensitive).read(), TextInput::BadMSVCSpecial);
    EXPECT_THROW(TextInput(TextInput::FROM_STRING, "1.#INF0x").read(), TextInput::BadMSVCSpecial);
    EXPECT_THROW(TextInput(TextInput::FROM_STRING, "1.#IX").read(), TextInput::BadMSVCSpecial);

    // The error records the line of the bad special, here 2 after the leading "\n". Its message
    // starts with the source name in parentheses-free form, then the line in parentheses. For a
    // string input the source name is the input itself in quotes; this 6-byte input is short
    // enough to appear whole.
    try {
        TextInput(TextInput::FROM_STRING, "\n 1.#Q", caseSensitive).read();
        FAIL() << "expected BadMSVCSpecial";
    } catch (const TextInput::BadMSVCSpecial& error) {
        EXPECT_EQ(error.line, 2);
        EXPECT_EQ(error.message, "\"\n 1.#Q\"(2) : Incorrect floating-point special (inf or nan) format.");
    }

    // A byte that starts no token is reported by throwing a std::string, not an exception type,
    // naming the byte and its decimal value. Bytes 128 to 254 scan as symbols in the table, but
    // 255 is an error here, as are a control byte and the backtick.
    for (const auto& [byte, code] : std::vector<std::pair<std::string, std::string>>{
             {"\x01", "1"}, {"\xFF", "255"}, {"`", "96"}}) {
        try {
            TextInput(TextInput::FROM_STRING, byte).read();
            FAIL() << "expected a message for byte " << code;
        } catch (const std::string& message) {
            EXPECT_EQ(message, "Unrecognized token type beginning with character '" + byte + "' (ASCII " + code + ")");
        }
    }
}

// parseNumber takes the whole text of a number token. A trailing f is ignored, an exponent with no
// digits ("2E+") adds nothing, and "0x" with no digits is 0. Hex keeps only the low 32 bits, so
// "0x123456789" gives 0x23456789 while "0xffffffff" keeps all 32. Decimals that overflow give
// ±HUGE_VAL, and hash specials are read without regard to case ("1.#inf00").
TEST(TextInput, parsesNumberTexts) {
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"42", 42.0},          {"-7", -7.0},       {"1.5f", 1.5},        {"1.5e-3f", 1.5e-3}, {"2E+", 2.0},
        {".5", 0.5},           {"5.", 5.0},        {"0x1F", 31.0},       {"0xffffffff", 4294967295.0},
        {"0x123456789", double(0x23456789u)},      {"1e400", HUGE_VAL},  {"-1e400", -HUGE_VAL},
        {"inf", HUGE_VAL},     {"+inf", HUGE_VAL}, {"1.#INF", HUGE_VAL}, {"1.#inf00", HUGE_VAL},
        {"-1.#INF", -HUGE_VAL}, {"-inf", -HUGE_VAL}, {"0x", 0.0},
    };
    for (const auto& numberCase : cases) {
        SCOPED_TRACE(numberCase.text);
        EXPECT_EQ(TextInput::parseNumber(numberCase.text), numberCase.value);
    }
    // NaN compares unequal to itself, so these texts are checked with isnan instead of EXPECT_EQ.
    for (const char* text : {"nan", "NAN", "-1.#IND", "-1.#IND00"}) {
        EXPECT_TRUE(std::isnan(TextInput::parseNumber(text))) << text;
    }
    // number() of a token of type SYMBOL is 0.0 even when its text reads as a number.
    EXPECT_EQ(Token(Token::SYMBOL, Kind::SYMBOL, "12", 1, 1, 0).number(), 0.0);
}

// Results are compared byte for byte with memcmp, because EXPECT_EQ would count 0.0 and -0.0 as
// equal. The reference is strtod_l under a "C" locale, so '.' is the decimal point whatever the
// process locale is. The locale is made once and kept for the whole run.
TEST(TextInput, readsDecimalTextsToTheSameDoubleAsTheCLibrary) {
    // Short decimals take quicker ways than long ones; every text must still give strtod's double.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    // The fixed seed makes the 30000 random texts the same on every run, so any failing text can
    // be reproduced.
    std::mt19937 random(56);
    const auto digits = [&](int count) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            text += char('0' + random() % 10);
        }
        return text;
    };
    // Hand-picked edge texts come first. They cover signed zeros, 2^53 and the next integer (which
    // no double holds exactly), powers of ten on either side of the exactly representable range,
    // 0.1, and digit strings longer than 19 digits.
    std::vector<std::string> texts = {"0", "-0", "0.0", "-0.0e5", "9007199254740992", "9007199254740993",
                                      "1e22", "1e23", "1e-22", "1e-23", "4.35", "0.1", "-.5e1f",
                                      "1234567890123456789", "12345678901234567890", "0.000000000000000000001"};
    // Each random text is built in this order: an optional minus, 0 to 20 digits, and in two cases
    // out of three a point with 0 to 11 digits. Next, one case in three adds an exponent of 0 to
    // 39 with an optional sign, and one in five a trailing f.
    for (int i = 0; i < 30000; ++i) {
        std::string text = (random() % 2 != 0) ? "-" : "";
        text += digits(int(random() % 21));
        if (random() % 3 != 0) {
            text += "." + digits(int(random() % 12));
        }
        // A text with no digit so far ("", "-", "." or "-.") gets a 7 before any exponent is
        // added, so "-." becomes "-.7" and never "-.e5".
        if (text.find_first_of("0123456789") == std::string::npos) {
            text += "7";
        }
        if (random() % 3 == 0) {
            text += (random() % 2 != 0) ? "e" : "E";
            text += (random() % 3 == 0) ? "-" : (random() % 2 != 0) ? "+" : "";
            text += std::to_string(random() % 40);
        }
        if (random() % 5 == 0) {
            text += "f";
        }
        texts.push_back(text);
    }
    for (const std::string& text : texts) {
        // strtod_l stops at a trailing "f", so the reference value ignores it just as parseNumber
        // must.
        const double expected = strtod_l(text.c_str(), nullptr, cLocale);
        const double value = TextInput::parseNumber(text);
        EXPECT_EQ(std::memcmp(&value, &expected, sizeof value), 0) << text << " gave " << value;

        // The scanner works a number's value out while reading it; it must be the value of its text.
        // ("12f" is the number 12 and the symbol "f".)
        TextInput input(TextInput::FROM_STRING, text + " " + text);
        // The text is scanned twice, separated by a space, so a number that follows another number
        // is checked as well. Each NUMBER token's value must match strtod of that token's own
        // text. Non-number tokens are skipped, such as the "f" split off an integer, or a leading
        // "-" if the scanner splits it off.
        for (Token token = input.read(); token.type() != Token::END; token = input.read()) {
            if (token.type() != Token::NUMBER) {
                continue;
            }
            const double scanned = token.number();
            const double ofText = strtod_l(token.string().c_str(), nullptr, cLocale);
            EXPECT_EQ(std::memcmp(&scanned, &ofText, sizeof scanned), 0) << token.string() << " gave " << scanned;
        }
    }

    // One token record reused for every read, as parsers do: numbers of every form after ones worked out early.
    TextInput mixed(TextInput::FROM_STRING, "1.5 0x10 2.5 1e400 3 1.#INF 4 -inf 5 12345678901234567890 6 nan");
    // Passing the same Token to read(token) each time checks that no value from one read carries
    // into the next. Small integers alternate with hex, overflow, hash-special, signed-infinity
    // and 20-digit forms. The eleven listed values match the first eleven tokens; the twelfth,
    // nan, is checked with isnan.
    Token token;
    for (const double value :
         {1.5, 16.0, 2.5, HUGE_VAL, 3.0, HUGE_VAL, 4.0, -HUGE_VAL, 5.0, 12345678901234567890.0, 6.0}) {
        mixed.read(token);
        EXPECT_EQ(token.number(), value) << token.string();
    }
    mixed.read(token);
    EXPECT_TRUE(std::isnan(token.number()));
}

// A string input is named by its text in double quotes when the text is at most 13 bytes. A longer
// text keeps its first 10 bytes followed by "...". A sourceName in the Settings replaces that name
// entirely.
TEST(TextInput, namesStringInputsByTheirStart) {
    EXPECT_EQ(TextInput(TextInput::FROM_STRING, "1234567890123").filename(), "\"1234567890123\"");
    EXPECT_EQ(TextInput(TextInput::FROM_STRING, "12345678901234").filename(), "\"1234567890...\"");
    Settings named;
    named.sourceName = "given";
    EXPECT_EQ(TextInput(TextInput::FROM_STRING, "x", named).filename(), "given");
}

// pushSettings applies from the next read, and popSettings restores the settings that were in
// force before the push. The two "-5" texts are identical and scan differently only because of the
// settings in force.
TEST(TextInput, settingsStackSwitchesScanningMidStream) {
    TextInput input(TextInput::FROM_STRING, "a -5 -5");
    EXPECT_EQ(input.read().string(), "a");
    Settings noSigns;
    noSigns.numberSigns = false;
    input.pushSettings(noSigns);
    EXPECT_EQ(input.read().string(), "-");
    EXPECT_EQ(input.read().string(), "5");
    input.popSettings();
    EXPECT_EQ(input.read().string(), "-5");

    // The boolean words follow the settings in force.
    TextInput words(TextInput::FROM_STRING, "true yes true yes");
    // Under the defaults "true" is a boolean. With the pushed set "yes" is, and "true" becomes a
    // symbol, because clear removed the default word. After the pop "yes" is a symbol again.
    EXPECT_EQ(words.read().type(), Token::BOOLEAN);
    Settings yes;
    yes.trueWords.clear();
    yes.trueWords.insert("yes");
    words.pushSettings(yes);
    EXPECT_EQ(words.read().type(), Token::BOOLEAN);
    EXPECT_EQ(words.read().type(), Token::SYMBOL);
    words.popSettings();
    EXPECT_EQ(words.read().type(), Token::SYMBOL);

    // So do the comment characters.
    TextInput comments(TextInput::FROM_STRING, "x # y\nw # z");
    Settings hash;
    hash.commentCharacter = '#';
    // The comment character is pushed before the first read, so "# y" and "# z"'s line would be
    // skipped. Here the pop comes after "w", so the second "#" is read under the defaults,
    // scanning as a symbol followed by "z".
    comments.pushSettings(hash);
    EXPECT_EQ(comments.read().string(), "x");
    EXPECT_EQ(comments.read().string(), "w");
    comments.popSettings();
    EXPECT_EQ(comments.read().string(), "#");
    EXPECT_EQ(comments.read().string(), "z");
}
