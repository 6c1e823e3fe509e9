// Reading the Any text format: the values texts make, where values stand, comments, and the errors.
#include <Tarrow/core/Any.h>
#include <Tarrow/core/TextInput.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace Tarrow;

namespace {

// Builds an ARRAY with the given name by appending each element in order, to compare against
// parsed values.
Any array(std::initializer_list<Any> elements, const String& name = "") {
    Any value(Any::ARRAY, name);
    for (const Any& element : elements) {
        value.append(element);
    }
    return value;
}

// Builds a TABLE with the given name by setting each key in order, so a repeated key would keep
// its last value.
Any table(std::initializer_list<std::pair<const char*, Any>> entries, const String& name = "") {
    Any value(Any::TABLE, name);
    for (const auto& [key, element] : entries) {
        value.set(key, element);
    }
    return value;
}

} // namespace

TEST(AnyRead, readsValidTexts) {
    const struct {
        const char* text;
        Any expected;
        Any::Type type;
    } cases[] = {
        {"1 2", Any(1), Any::NUMBER},
        {"  -0.25e1f", Any(-2.5), Any::NUMBER},
        {"0x10", Any(16), Any::NUMBER},
        {"1.#INF", Any(HUGE_VAL), Any::NUMBER},
        {"-inf", Any(-HUGE_VAL), Any::NUMBER},
        {"True", Any(true), Any::BOOLEAN},
        {"FALSE", Any(false), Any::BOOLEAN},
        {"Foo", Any("Foo"), Any::STRING},
        {"NONE", Any("NONE"), Any::STRING},
        {"none", Any("none"), Any::STRING},
        {"NaN", Any("NaN"), Any::STRING},
        {"\"a\\tb\"", Any("a\tb"), Any::STRING},
        {"nil", Any(), Any::NIL},
        {"NiL", Any(), Any::NIL},
        {"None", Any(), Any::NIL},
        {"()", Any(Any::EMPTY_CONTAINER), Any::EMPTY_CONTAINER},
        {"{1, 2}", array({1, 2}), Any::ARRAY},
        {"(a = 1)", table({{"a", 1}}), Any::TABLE},
        {"(1; 2, 3,)", array({1, 2, 3}), Any::ARRAY},
        {"{a = 1; a = 2}", table({{"a", 2}}), Any::TABLE},
        {"{a: 1}", table({{"a", 1}}), Any::TABLE},
        {"{\"two words\" = x; \"true\" = y;}", table({{"two words", "x"}, {"true", "y"}}), Any::TABLE},
        {"Vector3(1, 2, 3)", array({1, 2, 3}, "Vector3"), Any::ARRAY},
        {"A :: B /* dropped */ ::C[]", Any(Any::EMPTY_CONTAINER, "A::B::C"), Any::EMPTY_CONTAINER},
        {"{ a = (1, {b = nil}); c = []; d = Color3(0.5) }",
         table({{"a", array({1, table({{"b", Any()}})})},
                {"c", Any(Any::EMPTY_CONTAINER)},
                {"d", array({0.5}, "Color3")}}),
         Any::TABLE},
        {"[\n  1,\n  // c\n  2\n]", array({1, 2}), Any::ARRAY},
    };
    // Among these cases, only the first value of "1 2" is read. A trailing f on a number is
    // accepted, so -0.25e1f is -2.5. nil matches in any case, but None only with that capital, so
    // NONE and none stay strings. NaN is a string while nan is a number. "()" and "[]" give
    // EMPTY_CONTAINER, not an empty array. With a repeated key the later value wins, and "::"
    // joins name parts with the spaces and comments between them removed.
    for (const auto& readCase : cases) {
        SCOPED_TRACE(readCase.text);
        const Any value = Any::fromString(readCase.text);
        EXPECT_EQ(value.type(), readCase.type);
        EXPECT_TRUE(value == readCase.expected);
    }
    // A NaN compares unequal to itself, so nan is checked with isnan instead of as a row of the
    // table.
    EXPECT_TRUE(std::isnan(Any::fromString("nan").number()));
    // An empty call still carries its name.
    EXPECT_EQ(Any::fromString("Name()").name(), "Name");
}

TEST(AnyRead, rejectsInvalidTextsAtTheirPosition) {
    // The text is 2000 open brackets. The error comes at character 1001, so the thousand brackets
    // before it nest without complaint.
    String deep(2000, '(');
    const struct {
        String text;
        const char* message;
        int line;
        int character;
    } cases[] = {
        {"(1 2)", "Expected a comma or close paren", 1, 4},
        {"(1", "Expected a comma or close paren", 1, 3},
        {"{1 = 2}", "Expected a name", 1, 2},
        {"{a 1}", "Expected a comma or close paren", 1, 4},
        {"(a = 1,\n b 2)", "Expected = or :", 2, 4},
        {"", "File ended without a properly formed Any", 1, 1},
        {"(1, ", "File ended without a properly formed Any", 1, 5},
        {"#foo", "Expected 'include' pragma after '#'", 1, 2},
        // A stray symbol where a value belongs is itself the fault; a name that begins with a
        // word and never reaches its bracket fails where the bracket should be.
        {"(1, ]", "Expected symbol while parsing Any", 1, 5},
        {"{\n  lensRadius = = 0.08;\n}", "Expected symbol while parsing Any", 2, 16},
        {"{ a = == ; }", "Expected symbol while parsing Any", 1, 7},
        {"a::b", "Expected symbol while parsing Any", 1, 5},
        {"{ f = Foo::Bar 3 }", "Expected symbol while parsing Any", 1, 16},
        {"(Foo /* c */ (1))", "Expected a comma or close paren", 1, 14},
        {deep, "Containers nested too deeply", 1, 1001},
    };
    // Positions count characters from 1 and point at the token that broke the rule, or one past
    // the end when the text runs out: "(1 2)" fails at the 2 in column 4, and "(1" at column 3.
    // After "a = 1" in a container, a bare "b 2" fails with "Expected = or :" at the 2. A comment
    // between Foo and its bracket leaves Foo a plain string, so the "(" at 14 is where a comma was
    // wanted, while "Foo::Bar 3" fails at the 3 in column 16.
    for (const auto& errorCase : cases) {
        SCOPED_TRACE(errorCase.text.substr(0, 20));
        try {
            Any::fromString(errorCase.text);
            ADD_FAILURE() << "expected: " << errorCase.message;
        } catch (const ParseError& error) {
            EXPECT_EQ(error.message, errorCase.message);
            EXPECT_EQ(error.line, errorCase.line);
            EXPECT_EQ(error.character, errorCase.character);
            // Errors from text read out of a string report no byte offset, only line and
            // character.
            EXPECT_EQ(error.byte, -1);
            // The filename is whatever name TextInput gives that same string, so the check does
            // not depend on its form.
            EXPECT_EQ(error.filename, TextInput(TextInput::FROM_STRING, errorCase.text).filename());
        }
    }
    // Errors raised by TextInput itself reach the caller with their own types rather than as
    // ParseError.
    EXPECT_THROW(Any::fromString("#include x"), TextInput::WrongSymbol);
    EXPECT_THROW(Any::fromString("#include(x)"), TextInput::WrongTokenType);
    EXPECT_THROW(Any::fromString("(1.#X)"), TextInput::BadMSVCSpecial);
    EXPECT_THROW(Any::fromString("(\x01)"), std::string);
}

TEST(AnyRead, recordsSourcePositions) {
    const Any value = Any::fromString("{\n  a = (1,\n    x);\n  b = nil }");
    EXPECT_EQ(value.source().line, 1);
    EXPECT_EQ(value.source().character, 1);
    EXPECT_EQ(value.source().filename, TextInput(TextInput::FROM_STRING, "{\n  a = (1,\n    x);\n  b = nil }").filename());
    const Any& a = value["a"];
    EXPECT_EQ(a.source().line, 2);
    EXPECT_EQ(a.source().character, 7);
    EXPECT_EQ(a[1].source().line, 3);
    EXPECT_EQ(a[1].source().character, 5);
    EXPECT_EQ(value["b"].source().line, 4);
    EXPECT_EQ(value["b"].source().character, 7);
}

TEST(AnyRead, numbersKeepTheirPositionThroughCopiesAndAfterTheInputIsGone) {
    Any number;
    Any copy;
    String name;
    {
        // The text and the Any read from it go out of scope at the closing brace, and number and
        // copy must keep their positions without them.
        const String text = "{\n  flag = true;\n  list = (nil,\n      -2.5) }";
        name = TextInput(TextInput::FROM_STRING, text).filename();
        const Any value = Any::fromString(text);
        number = value["list"][1];
        copy = number;
    }
    // The copy is taken before either is asked for its position, then both are asked.
    EXPECT_EQ(number.source().filename, name);
    EXPECT_EQ(number.source().line, 4);
    EXPECT_EQ(number.source().character, 7);
    // A copy made after the position was first read must report the same place.
    const Any later = number;
    for (const Any* value : {static_cast<const Any*>(&copy), &later}) {
        EXPECT_EQ(value->source().filename, name);
        EXPECT_EQ(value->source().line, 4);
        EXPECT_EQ(value->source().character, 7);
    }
    // A failed check on a number, boolean or nil names where it stood.
    const Any value = Any::fromString("{\n  flag = true;\n  list = (nil,\n      -2.5) }");
    const auto failsAt = [&](const Any& checked, int line, int character) {
        try {
            checked.verifyType(Any::STRING);
            ADD_FAILURE() << "no error";
        } catch (const ParseError& error) {
            EXPECT_EQ(error.filename, name);
            EXPECT_EQ(error.line, line);
            EXPECT_EQ(error.character, character);
        }
    };
    // true in "  flag = true;" starts at character 10, and nil in "  list = (nil," at character
    // 11, right after the bracket.
    failsAt(value["flag"], 2, 10);
    failsAt(value["list"][0], 3, 11);
    failsAt(value["list"][1], 4, 7);
    // Made in code: no position.
    EXPECT_EQ(Any(1.5).source().line, 0);
    EXPECT_EQ(Any(1.5).source().filename, "");
}

TEST(AnyRead, keepsCommentsWithTheValuesTheyPrecede) {
    const Any value = Any::fromString(
        "// top\n"
        "// second\n\n"
        "{\n"
        "  /* before key */ a /* dropped */ = /* after */ 1 /* dropped too */;\n"
        "  b = 2 // dropped as well\n"
        "  ; // c's\n"
        "  c = 3\n"
        "}");
    // Consecutive line comments before the top value are joined with a newline, and the blank line
    // before the brace does not separate them from the value.
    EXPECT_EQ(value.comment(), "top\nsecond");
    // Comments before the key and between "=" and the value both attach, joined by a newline;
    // comments between the key and "=", or after the value, are dropped.
    EXPECT_EQ(value["a"].comment(), "before key\nafter");
    EXPECT_EQ(value["b"].comment(), "");
    // A comment after the ";" that ends b belongs to c, the next entry, not to b.
    EXPECT_EQ(value["c"].comment(), "c's");

    const Any element = Any::fromString("( /* one */ 1, /* two */\n 2 )");
    EXPECT_EQ(element[0].comment(), "one");
    // A comment after a comma attaches to the next element, even across a line break.
    EXPECT_EQ(element[1].comment(), "two");
}

TEST(AnyRead, deserializeReadsEmbeddedTextAndStopsAfterTheValue) {
    // The caller reads the leading symbol itself before handing the rest of the input to
    // deserialize.
    TextInput input(TextInput::FROM_STRING, "skin { a = 1 } 42 tail");
    EXPECT_EQ(input.readSymbol(), "skin");
    Any value;
    // Reads only the table and leaves 42 unread in the input.
    value.deserialize(input);
    EXPECT_EQ(int(value["a"]), 1);
    EXPECT_EQ(input.readNumber(), 42.0);
    Any number;
    number.deserialize(input);
    // The bare word tail reads as a string and exhausts the input.
    EXPECT_EQ(number.string(), "tail");
    EXPECT_FALSE(input.hasMore());
}

TEST(AnyRead, aFailedReadLeavesTheContainersAsFarAsTheyWereFilled) {
    Any value;
    // The read fails at y inside Vector3, and the outer array keeps the 1 and the [2, 3] it had
    // already taken.
    EXPECT_THROW(value.parse("(1, [2, 3], Vector3(4, x y), 5)"), ParseError);
    EXPECT_EQ(value, array({1, array({2, 3})})) << "the element that failed is dropped";

    EXPECT_THROW(value.parse("{a = (1, 2), b = {c = (3, (4 5))}}"), ParseError);
    // The failure at 5, deep inside b, drops b entirely and keeps a.
    EXPECT_EQ(value, table({{"a", array({1, 2})}}));

    Any deep;
    EXPECT_THROW(deep.parse("((((1, 2), (3,"), ParseError);
    // The input ends while four arrays are still open, and the outer value is already an ARRAY,
    // though empty.
    EXPECT_EQ(deep, Any(Any::ARRAY)) << "the outer array holds none of the elements still being read";
}

TEST(AnyRead, parseReplacesThePreviousValue) {
    Any value = Any::fromString("(1, 2)");
    Any copy = value;
    value.parse("\"text\"");
    EXPECT_EQ(value.string(), "text");
    EXPECT_EQ(copy.size(), 2) << "other holders keep the old data";
}
