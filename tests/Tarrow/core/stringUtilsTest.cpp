// The string helpers and format at the edges of its stack and heap buffers.
#include <Tarrow/core/stringUtils.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using namespace Tarrow;

// Each length is checked for exact size and content, so a result cut short or padded where format
// changes buffers fails; the second half compares a mix of conversions against snprintf.
TEST(format, matchesTheCLibraryOnEitherSideOfEachBuffer) {
    // 160 characters plus the terminator fill the stack buffer exactly; 161 take the heap.
    for (int length : {0, 1, 159, 160, 161, 162, 5000, 999998, 999999, 1000000, 2000000}) {
        const std::string expected = std::string(size_t(length), 'x');
        const std::string text = format("%s", expected.c_str());
        // A size mismatch ends the test here, before EXPECT_EQ would print two strings of up to
        // two million characters.
        ASSERT_EQ(text.size(), size_t(length));
        EXPECT_EQ(text, expected) << "length " << length;
    }
    // The expected text, "-12| 3.14|ab  |ff|%", is 19 characters, well inside 64.
    char reference[64];
    std::snprintf(reference, sizeof(reference), "%d|%5.2f|%-4s|%x|%%", -12, 3.14159, "ab", 255u);
    EXPECT_EQ(format("%d|%5.2f|%-4s|%x|%%", -12, 3.14159, "ab", 255u), reference);
}

// The 300-character head takes the result past the 160-character stack buffer; the number and the
// tail formatted after it must still appear intact.
TEST(format, longTextKeepsEveryArgument) {
    const std::string head(300, 'h');
    EXPECT_EQ(format("%s-%d-%s", head.c_str(), 42, "tail"), head + "-42-tail");
}

// Each actual value is computed while the table is built; the name labels a failing row.
TEST(stringUtils, predicatesAndTransformations) {
    struct Case {
        const char* name;
        bool actual;
        bool expected;
    };
    // An empty prefix or suffix matches, and one longer than the text does not. An identifier must
    // not be empty; a leading digit, a dash or a byte above 0x7F such as 0xE9 makes it invalid,
    // while a leading underscore or letter with later digits is accepted.
    const std::vector<Case> predicates = {
        {"empty prefix", beginsWith("abc", ""), true},
        {"prefix", beginsWith("abc", "ab"), true},
        {"whole text as prefix", beginsWith("abc", "abc"), true},
        {"longer prefix", beginsWith("ab", "abc"), false},
        {"other prefix", beginsWith("abc", "b"), false},
        {"empty suffix", endsWith("", ""), true},
        {"suffix", endsWith("abc", "bc"), true},
        {"longer suffix", endsWith("bc", "abc"), false},
        {"other suffix", endsWith("abc", "ab"), false},
        {"empty identifier", isValidIdentifier(""), false},
        {"underscore identifier", isValidIdentifier("_x9"), true},
        {"letter identifier", isValidIdentifier("Camera2"), true},
        {"leading digit", isValidIdentifier("9x"), false},
        {"dash", isValidIdentifier("a-b"), false},
        {"high byte", isValidIdentifier("a\xe9"), false},
    };
    for (const Case& c : predicates) {
        EXPECT_EQ(c.actual, c.expected) << c.name;
    }

    struct TextCase {
        const char* name;
        std::string actual;
        std::string expected;
    };
    // Replacement scans left to right without overlap, so "aaaa" with "aa" makes two matches.
    // Inserted text is not searched again, so "a" to "aa" runs once per original "a". An empty
    // search string leaves the text unchanged. Case changes touch the ASCII letters and leave
    // bytes 0xC9 and 0xE9 alone. Trimming removes space, \t, \r, \n, \v and \f at both ends but
    // keeps 0xA0 and 0x85.
    const std::vector<TextCase> texts = {
        {"replace without overlap", stringReplaceAll("aaaa", "aa", "b"), "bb"},
        {"replace with empty search", stringReplaceAll("abc", "", "x"), "abc"},
        {"replace by nothing", stringReplaceAll("abcab", "ab", ""), "c"},
        {"replacement is not searched again", stringReplaceAll("aXa", "a", "aa"), "aaXaa"},
        {"replace with a short tail", stringReplaceAll("abcabca", "abc", "-"), "--a"},
        {"replace in empty text", stringReplaceAll("", "a", "b"), ""},
        {"join none", stringJoin(Array<String>(), ","), ""},
        {"join one", stringJoin(Array<String>{"only"}, ", "), "only"},
        {"join three", stringJoin(Array<String>{"a", "", "c"}, ", "), "a, , c"},
        {"lower", toLower("MiXeD 123 \xc9\xe9"), "mixed 123 \xc9\xe9"},
        {"upper", toUpper("MiXeD 123 \xc9\xe9"), "MIXED 123 \xc9\xe9"},
        {"trim all white space", trimWhitespace(" \t\r\n\v\f "), ""},
        {"trim both ends", trimWhitespace(" a b "), "a b"},
        {"trim nothing", trimWhitespace("ab"), "ab"},
        {"high bytes are not white space", trimWhitespace("\xa0x\x85"), "\xa0x\x85"},
        {"trim one character", trimWhitespace("\tq\n"), "q"},
    };
    for (const TextCase& c : texts) {
        EXPECT_EQ(c.actual, c.expected) << c.name;
    }
}

// n delimiters give n + 1 pieces, and empty pieces are kept, so empty text gives one empty piece
// and "," gives two. The last row holds a NUL byte: splitting stops there, so the ",c" after it
// never appears.
TEST(stringSplit, alwaysGivesAtLeastOnePiece) {
    struct Case {
        std::string text;
        Array<String> pieces;
    };
    const std::vector<Case> cases = {
        {"", {""}},
        {"a,,b", {"a", "", "b"}},
        {"a,b,", {"a", "b", ""}},
        {",", {"", ""}},
        {"no delimiter", {"no delimiter"}},
        {std::string("a,b\0,c", 6), {"a", "b"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stringSplit(c.text, ','), c.pieces) << c.text;
    }
}

// Qualified with Tarrow:: because, with using namespace Tarrow, an unqualified call could clash
// with a global stricmp from the C library. A text that equals another up to its own end sorts
// first, as "ABC" before "abcd" and "" before "a".
TEST(stricmp, comparesWithoutCase) {
    EXPECT_EQ(Tarrow::stricmp("Data-Files", "data-FILES"), 0);
    EXPECT_LT(Tarrow::stricmp("abc", "ABD"), 0);
    EXPECT_GT(Tarrow::stricmp("abcd", "ABC"), 0);
    EXPECT_LT(Tarrow::stricmp("", "a"), 0);
}

// Quiet NaNs of either sign count as NaN; the infinities, zero and the largest double do not.
TEST(isNaN, recognisesEveryNaNAndNoInfinity) {
    EXPECT_TRUE(std::isinf(floatInf()) && floatInf() > 0);
    EXPECT_TRUE(std::isinf(doubleInf()) && doubleInf() > 0);
    EXPECT_FALSE(isNaN(floatInf()));
    EXPECT_FALSE(isNaN(-doubleInf()));
    EXPECT_FALSE(isNaN(0.0f));
    EXPECT_FALSE(isNaN(std::numeric_limits<double>::max()));
    EXPECT_TRUE(isNaN(floatNaN()));
    EXPECT_TRUE(isNaN(doubleNaN()));
    EXPECT_TRUE(isNaN(-floatNaN()));
    EXPECT_TRUE(isNaN(-doubleNaN()));

    // A signalling NaN with the smallest payload, both signs.
    for (uint32_t bits : {0x7F800001u, 0xFF800001u}) {
        float value;
        // memcpy copies the bit pattern into the float without a pointer cast, which keeps the
        // reinterpretation defined.
        std::memcpy(&value, &bits, sizeof(value));
        EXPECT_TRUE(isNaN(value)) << std::hex << bits;
    }
    for (uint64_t bits : {0x7FF0000000000001ull, 0xFFF0000000000001ull}) {
        double value;
        std::memcpy(&value, &bits, sizeof(value));
        EXPECT_TRUE(isNaN(value)) << std::hex << bits;
    }
}
