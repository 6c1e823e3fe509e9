// Writing Any text and JSON: the layout, number forms, key quoting, comments, includes, and round trips.
#include <Tarrow/core/Any.h>
#include <Tarrow/core/FileNotFound.h>

#include <TemporaryDirectory.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iomanip>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace Tarrow;
using TarrowTest::TemporaryDirectory;

namespace {

TextOutput::Settings lineFeeds() {
    TextOutput::Settings settings;
    settings.lineEnds = TextOutput::Settings::LF;
    settings.wrapMode = TextOutput::Settings::NO_WRAP;
    return settings;
}

String unparse(const String& text) {
    return Any::fromString(text).unparse(lineFeeds());
}

String json(const Any& value, bool coerce) {
    TextOutput output(lineFeeds());
    value.serialize(output, true, coerce);
    return output.commitString();
}

} // namespace

TEST(AnyWrite, savesTablesMadeInCodeInTheFileLayout) {
    TemporaryDirectory directory;
    Any inner(Any::ARRAY);
    inner.append(1, 2);
    Any table(Any::TABLE);
    table.set("b", inner);
    table.set("a", 1);
    const std::string path = directory / "out/sub/table.any";
    table.save(path);
    EXPECT_EQ(TemporaryDirectory::read(path), "{ \r\n    a = 1; \r\n    b = ( 1, 2 ); \r\n} ");
}

TEST(AnyWrite, writesTheTextLayout) {
    const struct {
        const char* text;
        const char* written;
    } cases[] = {
        {"Vector3(1, 2, 3)", "Vector3(1, 2, 3 ) "},
        {"[1; 2]", "[ 1; 2 ] "},
        {"[1, 2; 3]", "[ 1; 2; 3 ] "},
        {"()", "( ) "},
        {"Name{}", "Name{} "},
        {"({a = 1}, 2)", "( \n    { \n        a = 1; \n    }, \n    2 ) "},
        {"[[1], [2]]", "[ \n    [ 1 ], \n    [ 2 ] ] "},
        {"{ c = 2; a = { b = 1 }; d = (1, 2) }",
         "{ \n    a = { \n        b = 1; \n    }; \n    \n    c = 2; \n    d = ( 1, 2 ); \n} "},
        {"(a = 1, b = 2)", "( \n    a = 1, \n    b = 2, \n) "},
        {"(1234567.5, 0.1, 1e-5, -2, 1e300)", "( 1.23457e+06, 0.1, 1e-05, -2, 1e+300 ) "},
        // Whole numbers keep every digit up to 2^53; what six digits already say exactly stays short.
        {"(123456789, -9007199254740992, 1e6, 1.23457e+06, 9007199254740994)",
         "( 123456789, -9007199254740992, 1e+06, 1.23457e+06, 9.0072e+15 ) "},
        {"(nan, inf, -inf, -1.#IND, 1.#INF00)", "( nan, inf, -inf, nan, inf ) "},
        {"(true, False, nil, None)", "( true, false, NIL, NIL ) "},
        {"(\"tab\\tquote\\\"\", bare)", "( \"tab\\tquote\\\"\", \"bare\") "},
        {"{ a_b = 1; \"a.b\" = 2; \"true\" = 3; \"nan\" = 4; abc9 = 5; \"A->B\" = 6; \"\" = 7 }",
         "{ \n    \"\"= 7; \n    \"A->B\"= 6; \n    \"a.b\"= 2; \n    \"a_b\"= 1; \n    abc9 = 5; \n    \"nan\"= 4; \n"
         "    \"true\"= 3; \n} "},
        {"Foo_Bar { x = 1 }", "Foo_Bar { \n    x = 1; \n} "},
        // A line end anywhere in a value (a later element, a comment) puts a blank line after it.
        {"{ a = (1, {b = 2}); c = 3; d = [1, /* note */ 2]; e = 4 }",
         "{ \n    a = ( 1, { \n            b = 2; \n        } ); \n    \n    c = 3; \n    d = [ 1, \n        /* note */\n"
         "        2 ]; \n    \n    e = 4; \n} "},
    };
    for (const auto& writeCase : cases) {
        SCOPED_TRACE(writeCase.text);
        EXPECT_EQ(unparse(writeCase.text), writeCase.written);
    }
}

TEST(AnyWrite, needsQuotesAcceptsQualifiedNamesAndArrows) {
    const struct {
        const char* text;
        bool quoted;
    } cases[] = {
        {"CFrame::fromXYZYPRDegrees", false}, {"a->b", false}, {"x.y9", false},
        {"a:b", true}, {"", true}, {"9a", true}, {"a b", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Any::needsQuotes(c.text), c.quoted) << c.text;
    }
}

TEST(AnyWrite, writesCommentsAsBlockCommentsBeforeTheirValues) {
    EXPECT_EQ(unparse("{ /* hello */ a = 1; b = // see */ here\n 2 }"),
              "{ \n    a = \n    /* hello */\n    1; \n    \n    b = \n    /* see * / here */\n    2; \n    \n} ");
    EXPECT_EQ(unparse("// top\n(1)"), "\n/* top */\n( 1 ) ");
}

TEST(AnyWrite, writesIncludedValuesAsTheirPragma) {
    TemporaryDirectory directory;
    directory.write("parts/value.any", "{ big = (1, 2, 3) }");
    const std::string main = directory.write("main.any", "{\n  a = // shared\n  #include(\"parts/value.any\");\n  b = 1 }");
    Any value;
    value.load(main);
    EXPECT_EQ(value.unparse(lineFeeds()),
              "{ \n    a = \n    /* shared */\n    #include(\"parts/value.any\"); \n    \n    b = 1; \n} ");

    // Assigning over the included value makes every holder of its data write the contents instead.
    Any included = value["a"];
    value["a"] = 5;
    EXPECT_EQ(included.unparse(lineFeeds()), "\n/* shared */\n{ \n    big = ( 1, 2, 3 ); \n} ");
}

TEST(AnyWrite, writesJson) {
    const Any value = Any::fromString("( a = inf; b = -inf; c = (1, [2]); d = nil; e = \"s\"; f = {} )");
    EXPECT_EQ(json(value, true),
              "{ \n    \"a\": 1e10000, \n    \"b\": -1e10000, \n    \"c\": [ 1, [ 2 ] ], \n    \"d\": null, \n"
              "    \"e\": \"s\", \n    \"f\": [ ] \n} ");
    EXPECT_EQ(json(Any::fromString("(nan, Vector3(1), /* c */ 2)"), true), "[ null, [ 1 ], 2 ] ");

    const struct {
        const char* text;
        const char* message;
    } failures[] = {
        {"nan", "There is no way to represent NaN in JSON"},
        {"Vector3(1)", "Could not coerce to JSON"},
        {"Table{a = 1}", "Could not coerce to JSON"},
        {"/* c */ 1", "Could not coerce to JSON"},
        {"()", "Cannot strictly convert the ambiguous Any empty container to JSON"},
    };
    for (const auto& failure : failures) {
        try {
            json(Any::fromString(failure.text), false);
            ADD_FAILURE() << failure.text;
        } catch (const std::string& message) {
            EXPECT_EQ(message, failure.message);
        }
    }
}

TEST(AnyWrite, readsBackWhatItWrites) {
    const char* texts[] = {
        "Scene {\n"
        "  name = \"Sponza\";\n"
        "  // The lens\n"
        "  camera = Camera { frame = CFrame::fromXYZYPRDegrees(1, 2.5, -3, 90, 0, 0); depthOfField = "
        "DepthOfFieldSettings { enabled = true; lensRadius = 0.015; model = ARTIST } };\n"
        "  entities = [ { a = 1 }, (), Any(), \"quoted \\\"text\\\"\\n\", nil, -0.5e-3, 0x10 ];\n"
        "  \"odd key\" = { \"a.b\" = 1; a_b = 2; \"TRUE\" = 3; \"inf\" = 4 };\n"
        "  special = (inf, -inf, 1e10);\n"
        "  Foo_Bar = Foo_Bar { x = 1 };\n"
        "}",
        "[ [1, 2], [3, (4; 5)], { k = [] } ]",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const Any original = Any::fromString(text);
        for (const bool crlf : {false, true}) {
            TextOutput::Settings settings = lineFeeds();
            settings.lineEnds = crlf ? TextOutput::Settings::CRLF : TextOutput::Settings::LF;
            const String written = original.unparse(settings);
            const Any reread = Any::fromString(written);
            EXPECT_TRUE(reread == original) << written;
            EXPECT_EQ(reread.unparse(settings), written) << "writing is stable";
        }
    }
    EXPECT_TRUE(std::isnan(Any::fromString(Any(std::nan("")).unparse()).number()));
}

TEST(AnyWrite, unwrappedWritingMatchesTheWrappingPathByteForByte) {
    // Without wrapping the writer appends its pieces itself; with a line too wide to wrap, every
    // piece goes through TextOutput's own calls. The bytes, and the line state the output is
    // left in, must be the same.
    Any odd(Any::TABLE, "Odd\"Name");
    odd.set("x", Any(Any::ARRAY, "Two\nLines"));
    odd.set("y", Any(Any::EMPTY_CONTAINER, "Named"));
    odd.set("quote", "one \" quote");
    Any tabbed(Any::ARRAY, "Tab\tName", "[]", ';');
    tabbed.append(true, false, Any());
    odd.set("z", tabbed);
    const Any values[] = {
        Any::fromString("Scene { name = \"A \\\"quoted\\\" line\\twith\\\\escapes\\r\\n\"; visible = true; off = false; "
                        "n = nil; e = (); f = Name[]; v = Vector3(1, -0, 2.5); big = 12345678; small = -1e-7; "
                        "t = [ {a = 1}, (2; 3), Inner { b = \"\" } ]; \"odd key\" = 1; // note */ here\n c = 4 }"),
        odd,
        Any::fromString("{ a = [1, 2.5, \"x\"]; b = { c = true }; d = Vector3(1, 2, 3) }"),
        Any(std::nan("")),
        Any(-std::numeric_limits<double>::infinity()),
        Any(-0.0),
        Any(999999.0),
        Any(1000000.0),
        Any(0.1),
    };
    for (const Any& value : values) {
        // Strict JSON fails part way through most values: what was written up to the failure must match too.
        for (const int mode : {0, 1, 2}) {
            const bool json = mode > 0;
            for (const bool crlf : {false, true}) {
                TextOutput::Settings direct;
                direct.wrapMode = TextOutput::Settings::NO_WRAP;
                direct.lineEnds = crlf ? TextOutput::Settings::CRLF : TextOutput::Settings::LF;
                direct.indentSpaces = 3;
                direct.trueText = crlf ? "yes\n" : "yes";
                direct.falseText = "\"no";
                TextOutput::Settings wrapping = direct;
                wrapping.wrapMode = TextOutput::Settings::SOFT_WRAP;
                wrapping.columns = 1 << 30;

                TextOutput a(direct);
                TextOutput b(wrapping);
                // Written mid-line and indented, then continued after: the writer takes up and
                // leaves the line where the output's own calls would.
                for (TextOutput* output : {&a, &b}) {
                    output->pushIndent();
                    output->writeSymbol("start");
                    try {
                        value.serialize(*output, json, mode == 1);
                    } catch (const std::string&) {
                    }
                    // Where the words after it wrap depends on the column the value left.
                    TextOutput::Settings narrow = direct;
                    narrow.wrapMode = TextOutput::Settings::SOFT_WRAP;
                    narrow.columns = 12;
                    output->setOptions(narrow);
                    output->deleteSpace();
                    output->writeSymbol("end");
                    output->printf("after the value \"comes a line\" that wraps");
                    output->writeNewline();
                    output->writeNewline();
                    output->printf("and \"a new line\" that wraps too");
                }
                EXPECT_EQ(a.commitString(), b.commitString()) << "mode " << mode << ", crlf " << crlf;
            }
        }
    }
}

TEST(AnyWrite, writesNumbersAsPrintfGeneralFormatDoes) {
    // Short decimals and whole numbers take quicker routes than other numbers; every route must
    // give "%g"'s text (whole numbers of a million and more aside, which keep all their digits).
    std::vector<double> values = {0.1, -0.125, 12.5, 0.04, 1e-4, 0.0001234565, 9.9999e-5, 999999.4, 999999.5,
                                  999999.25, 123456.5, 0.999999, 0.9999995, 1.0000005, 2.5e-5, 1e-7, -0.0,
                                  1e300, 5e-324, 2.2250738585072014e-308, 0.30000000000000004, 1.0 / 3.0};
    for (int i = 1; i < 4000; ++i) {
        values.push_back(1000.0 / i);
        values.push_back(i * 0.03125);
        values.push_back(-i / 1000.0);
        values.push_back(i * 1.1e-4);
        values.push_back(std::nextafter(i / 100.0, 0.0));
        values.push_back(std::nextafter(i / 100.0, 1e9));
        values.push_back((i + 0.5) * 1e-6);
    }
    // Six digits from 1e-4 up to a million come from one scaling; the values on either side of a
    // rounding half, and those that round up to a seventh digit, must not.
    std::mt19937_64 random(56);
    for (int i = 0; i < 20000; ++i) {
        const double whole = double(random() % 1000000) + 0.5;
        const double scale = std::pow(10.0, int(random() % 10) - 9);
        values.push_back(std::nextafter(whole * scale, (i % 2 == 0) ? 0.0 : 1e9));
        uint64_t bits = (random() & ((uint64_t(1) << 52) - 1)) | (uint64_t(1010 + random() % 33) << 52);
        double spread = 0.0;
        std::memcpy(&spread, &bits, sizeof(spread));
        values.push_back(i % 3 == 0 ? -spread : spread);
    }
    for (const double value : values) {
        char expected[64];
        std::snprintf(expected, sizeof(expected), "%g ", value);
        EXPECT_EQ(Any(value).unparse(lineFeeds()), expected) << std::setprecision(17) << value;
    }
}

TEST(AnyWrite, writesTableKeysInByteOrder) {
    // Bytes compare unsigned; a key that is the start of another comes first, also past 16 bytes
    // and with zero bytes in it; a big table and a big array read back as they were.
    std::vector<String> keys = {"a", "b", "B", "_x", "a b", String("a\0", 2), String("a\0b", 3), "\xC3\xA9t\xC3\xA9",
                                "\x7F", "ab", "a\xC3", "a\x80z", "entityWithAVeryLongSharedPrefix", "entityWithAVeryLongSharedPrefix2",
                                "entityWithAVeryLongSharedPrefiy", "entityWithAVeryLongSharedPrefix\xFF"};
    for (int i = 0; i < 150; ++i) {
        keys.push_back(format("entity%06d", (i * 7919) % 1000));
        keys.push_back(format("sameFirstSixteen%d", (i * 31) % 200));
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    Any table(Any::TABLE);
    Any list(Any::ARRAY);
    for (size_t i = 0; i < keys.size(); ++i) {
        table.set(keys[i], int(i));
        list.append(int(i) * 0.5);
    }
    table.set("~list", list);

    std::vector<int> order;
    const String text = table.unparse(lineFeeds());
    // A bare key is followed by " = ", a quoted one by "= ".
    for (size_t at = text.find("= "); at != String::npos; at = text.find("= ", at + 2)) {
        if (text.compare(at + 2, 1, "(") != 0) {
            order.push_back(std::atoi(text.c_str() + at + 2));
        }
    }
    ASSERT_EQ(order.size(), keys.size());
    for (size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(order[i], int(i)) << "position " << i;
    }
    EXPECT_EQ(Any::fromString(text), table);
}

TEST(AnyWrite, aBigContainerWhoseFirstElementsAreLongOnlyGuessesItsRoom) {
    // The writer makes room for a big container's text at the rate of its first elements; here
    // they are long strings and the rest short numbers, so the rate overshoots a thousandfold.
    Any list(Any::ARRAY);
    const String longText(size_t(64) << 10, 'x');
    for (int i = 0; i < 16; ++i) {
        list.append(longText);
    }
    for (int i = 0; i < 200000; ++i) {
        list.append(i % 10);
    }
    const String text = list.unparse(lineFeeds());
    EXPECT_EQ(Any::fromString(text), list);
    EXPECT_LT(text.capacity(), 2 * text.size() + (size_t(64) << 20));
}

TEST(AnyWrite, writesNumbersInTheCLocaleWhateverTheProgramsLocale) {
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    bool switched = false;
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "ru_RU.UTF-8"}) {
        if (std::setlocale(LC_ALL, name) != nullptr) {
            switched = true;
            break;
        }
    }
    if (!switched) {
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    const String written = Any::fromString("(0.5, 1.25e-7)").unparse(lineFeeds());
    const double reread = Any::fromString("2.5").number();
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(written, "( 0.5, 1.25e-07 ) ");
    EXPECT_EQ(reread, 2.5);
}

TEST(AnyWrite, refusesToWriteUnreadPlaceholdersAndReportsUnwritableFiles) {
    TemporaryDirectory directory;
    Any table = Any::fromString("{ a = { b = 1 } }");
    table["a"]["missing"];
    const std::string path = directory / "never.any";
    EXPECT_THROW(table.save(path), Any::KeyNotFound);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_THROW(table.unparse(), Any::KeyNotFound);

    directory.write("file", "");
    EXPECT_THROW(Any(1).save(directory / "file/inside.any"), std::string);
}
