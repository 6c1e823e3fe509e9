// The Any value: conversions, shared data and detaching, placeholders, equality and the checks.
#include <Tarrow/core/Any.h>
#include <Tarrow/core/TextInput.h>

#include <ThrowingFailureHook.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <utility>

using namespace Tarrow;

// A null `const char*` gives NIL, while an empty literal gives a STRING. The 64-bit case uses 2^40
// = 1099511627776, which a double holds exactly, so any narrowing to 32 bits would show.
TEST(Any, constructsEachType) {
    EXPECT_EQ(Any().type(), Any::NIL);
    EXPECT_TRUE(Any(static_cast<const char*>(nullptr)).isNil());
    EXPECT_EQ(Any("").type(), Any::STRING);
    EXPECT_EQ(Any("").string(), "");
    EXPECT_EQ(Any(String("abc")).string(), "abc");
    EXPECT_TRUE(bool(Any(true)));
    EXPECT_EQ(Any(3).number(), 3.0);
    EXPECT_EQ(Any(2.5f).number(), 2.5);
    EXPECT_EQ(Any(5u).number(), 5.0);
    EXPECT_EQ(Any(int64_t(1) << 40).number(), 1099511627776.0);

    // The (Type, name) constructor makes an empty container that keeps its name for later name
    // checks; `fromArray` instead copies each int of the array into a named ARRAY.
    const Any array(Any::ARRAY, "Vector3");
    EXPECT_EQ(array.type(), Any::ARRAY);
    EXPECT_EQ(array.name(), "Vector3");
    EXPECT_EQ(array.size(), 0);
    EXPECT_EQ(Any(Any::TABLE).type(), Any::TABLE);
    EXPECT_EQ(Any(Any::EMPTY_CONTAINER).type(), Any::EMPTY_CONTAINER);

    Array<int> values{1, 2, 3};
    const Any fromArray(values, "Triple");
    EXPECT_EQ(fromArray.name(), "Triple");
    ASSERT_EQ(fromArray.size(), 3);
    EXPECT_EQ(int(fromArray[2]), 3);
}

TEST(Any, convertsNumbersToIntByRoundingHalfUp) {
    const struct {
        double value;
        int expected;
    } cases[] = {{2.5, 3}, {2.4, 2}, {-2.5, -2}, {-2.6, -2}, {0.0, 0}, {1e20, std::numeric_limits<int>::max()}};
    for (const auto& conversion : cases) {
        EXPECT_EQ(int(Any(conversion.value)), conversion.expected) << conversion.value;
    }
    // Converting to float must give the float nearest to 0.1, the same as the literal 0.1f.
    EXPECT_EQ(float(Any(0.1)), 0.1f);
}

// A plain copy shares the data. append, set, setName and resize act on that shared data, so every
// holder sees them; only the non-const operator[] detaches a private copy first.
TEST(Any, copiesShareDataUntilAWritableAccessDetaches) {
    Any a(Any::ARRAY);
    Any b = a;
    b.append(1);
    EXPECT_EQ(a.size(), 1) << "append acts on shared data";

    Any c = a;
    // The writable index access on `c` detaches it before the write, so `a` still reads the 1
    // appended through `b`.
    c[0] = 7;
    EXPECT_EQ(int(a[0]), 1) << "writable index access detaches";
    EXPECT_EQ(int(c[0]), 7);

    Any table(Any::TABLE);
    table.set("k", 1);
    Any copy = table;
    copy.set("j", 2);
    EXPECT_TRUE(table.containsKey("j")) << "set acts on shared data";
    // After this writable key access `copy` has its own data, which is why the setName on the next
    // line leaves `table` unnamed.
    copy["k"] = 5;
    EXPECT_EQ(int(table["k"]), 1) << "writable key access detaches";

    copy.setName("Named");
    EXPECT_EQ(table.name(), "") << "copy was detached before";
    Any shared = table;
    shared.setName("Shared");
    EXPECT_EQ(table.name(), "Shared");

    // resize does not detach either: `a` grows to 3, and the new slots read as NIL.
    Any resized = a;
    resized.resize(3);
    EXPECT_EQ(a.size(), 3);
    EXPECT_TRUE(a[2].isNil());
}

// Detaching copies the outer array only. `copy[0]` is an Any that still shares the inner data, and
// append on it does not detach, so `inner`, `outer[0]` and `copy[0]` all grow to 2.
TEST(Any, detachingCopiesOneLevelOnly) {
    Any inner(Any::ARRAY);
    inner.append(1);
    Any outer(Any::ARRAY);
    outer.append(inner);
    Any copy = outer;
    copy[0].append(2);
    EXPECT_EQ(outer[0].size(), 2) << "elements stay shared after the outer detach";
    EXPECT_EQ(inner.size(), 2);
}

// `first` refers into the table's storage; 100 more insertions must not move or invalidate that
// entry, or the write of 2 would miss the table.
TEST(Any, referencesFromWritableAccessStayValidOnUnsharedData) {
    Any table(Any::TABLE);
    Any& first = table["a"];
    first = 1;
    for (int i = 0; i < 100; ++i) {
        table[format("key%d", i)] = i;
    }
    first = 2;
    EXPECT_EQ(int(table["a"]), 2);
}

// Both arguments refer into the array being appended to, so they must be copied before its storage
// grows. There is 1 element, then 40 rounds of 2, giving 81 elements, every one of them "x".
TEST(Any, appendCopiesElementsOfTheSameArray) {
    Any array(Any::ARRAY);
    array.append("x");
    for (int i = 0; i < 40; ++i) {
        array.append(array[0], array[i]);
    }
    EXPECT_EQ(array.size(), 81);
    EXPECT_EQ(array[80].string(), "x");
}

// An EMPTY_CONTAINER passes checks as either ARRAY or TABLE; the first change that implies a kind
// fixes its type.
TEST(Any, emptyContainerServesAsArrayOrTable) {
    const Any empty(Any::EMPTY_CONTAINER);
    EXPECT_EQ(empty.size(), 0);
    EXPECT_NO_THROW(empty.verifyType(Any::ARRAY));
    EXPECT_NO_THROW(empty.verifyType(Any::TABLE));
    // Naming the empty container in a requirement must not trip over its own message.
    EXPECT_NO_THROW(empty.verifyType(Any::TABLE, Any::EMPTY_CONTAINER));
    EXPECT_NO_THROW(empty.verifyType(Any::EMPTY_CONTAINER));
    // A number fails even when EMPTY_CONTAINER is among the accepted types.
    EXPECT_THROW(Any(1.0).verifyType(Any::STRING, Any::EMPTY_CONTAINER), ParseError);
    EXPECT_EQ(empty.table().size(), 0u);
    EXPECT_FALSE(empty.containsKey("k"));
    EXPECT_THROW(empty["k"], Any::KeyNotFound);
    EXPECT_THROW(empty[0], Any::IndexOutOfBounds);

    // Even resizing to zero commits the container to ARRAY.
    Any resized(Any::EMPTY_CONTAINER);
    resized.resize(0);
    EXPECT_EQ(resized.type(), Any::ARRAY);

    // set does not detach, so turning the shared empty container into a TABLE is seen through
    // `sharer` too.
    Any asTable(Any::EMPTY_CONTAINER);
    Any sharer = asTable;
    asTable.set("k", 1);
    EXPECT_EQ(sharer.type(), Any::TABLE) << "filling shared data is seen by every holder";
    EXPECT_EQ(int(sharer["k"]), 1);

    Any keyed(Any::EMPTY_CONTAINER);
    keyed["k"] = true;
    EXPECT_EQ(keyed.type(), Any::TABLE);

    // A failed index access leaves the container undecided; only a successful change fixes its
    // type.
    Any indexed(Any::EMPTY_CONTAINER);
    EXPECT_THROW(indexed[0], Any::IndexOutOfBounds);
    EXPECT_EQ(indexed.type(), Any::EMPTY_CONTAINER);
}

TEST(Any, placeholdersAreAbsentUntilAssigned) {
    Any table = Any::fromString("\n  { a = 1 }");
    Any& entry = table["k"];
    EXPECT_FALSE(table.containsKey("k"));
    EXPECT_EQ(int(table.get("k", 5)), 5);
    try {
        (void)int(entry);
        FAIL() << "expected KeyNotFound";
    } catch (const Any::KeyNotFound& error) {
        EXPECT_EQ(error.key, "k");
        EXPECT_EQ(error.message, "Key \"k\" not found in operator[] lookup.");
        EXPECT_EQ(error.line, 2);
        EXPECT_EQ(error.character, 3);
    }
    // Copying the placeholder throws. So does detaching a shared table that holds one, because the
    // detach copies each entry.
    EXPECT_THROW(Any copy = entry, Any::KeyNotFound);
    EXPECT_THROW(Any shared = table; shared["a"] = 2, Any::KeyNotFound) << "a table holding a placeholder cannot be cloned";

    // Assigning through operator[] turns the placeholder into a real entry.
    table["k"] = 9;
    EXPECT_TRUE(table.containsKey("k"));
    EXPECT_EQ(int(table["k"]), 9);
}

// In the third line, "    { a = 1; list = (1, 2) }", the table's bracket is at character 5 and the
// list's '(' at character 21; each error carries the position of the container it came from.
TEST(Any, missingKeysAndIndicesThrowWithTheirDetails) {
    const String text = "\n\n    { a = 1; list = (1, 2) }";
    // The expected filename comes from a TextInput built the same way, so the test does not depend
    // on the name given to string input.
    const String sourceName = TextInput(TextInput::FROM_STRING, text).filename();
    Any table = Any::fromString(text);
    try {
        (void)std::as_const(table)["b"];
        FAIL();
    } catch (const Any::KeyNotFound& error) {
        EXPECT_EQ(error.key, "b");
        EXPECT_EQ(error.message, "Key not found in operator[] lookup.");
        EXPECT_EQ(error.filename, sourceName);
        EXPECT_EQ(error.line, 3);
        EXPECT_EQ(error.character, 5);
        EXPECT_EQ(error.byte, -1);
    }
    try {
        (void)std::as_const(table)["list"][3];
        FAIL();
    } catch (const Any::IndexOutOfBounds& error) {
        EXPECT_EQ(error.index, 3);
        EXPECT_EQ(error.size, 2);
        EXPECT_EQ(error.filename, sourceName) << "the array's own position, not the table's";
        EXPECT_EQ(error.line, 3);
        EXPECT_EQ(error.character, 21);
    }
    Any array(Any::ARRAY);
    array.append(1, 2);
    // -1 is rejected just as 2 and 3 are; a negative index does not count back from the end.
    for (const int index : {-1, 2, 3}) {
        try {
            (void)array[index];
            FAIL();
        } catch (const Any::IndexOutOfBounds& error) {
            EXPECT_EQ(error.index, index);
            EXPECT_EQ(error.size, 2);
            EXPECT_EQ(error.message, format("Index out of bounds: index = %d, array size = 2", index));
            EXPECT_EQ(error.line, 0) << "made in code: the data's empty source";
        }
    }
    EXPECT_EQ(int(array[1]), 2) << "a failed access changes nothing";
}

// get supplies the default only for a missing key. Calling it on a number is a type error and
// throws ParseError rather than returning 5.
TEST(Any, getCatchesOnlyMissingKeys) {
    const Any table = Any::fromString("{ a = 1 }");
    EXPECT_EQ(int(table.get("a", 5)), 1);
    EXPECT_EQ(int(table.get("b", 5)), 5);
    EXPECT_THROW(Any(3).get("a", 5), ParseError);
}

// Names compare case-sensitively, while brackets, separators, table key order and comments are
// ignored. A number written "1" equals "1.0", and a parsed nan equals a parsed nan.
TEST(Any, equalityComparesValuesAndNamesButNotBrackets) {
    const struct {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"A()", "B()", true},
        {"Vector3(1, 2, 3)", "vector3(1, 2, 3)", false},
        {"(1, 2)", "[1; 2]", true},
        {"(1, 2)", "(1, 2, 3)", false},
        {"{a = 1; b = \"x\"}", "(b = \"x\", a = 1)", true},
        {"{a = 1}", "{b = 1}", false},
        {"{a = 1}", "{a = true}", false},
        {"nil", "None", true},
        {"1", "1.0", true},
        {"nan", "nan", true},
        {"nan", "1", false},
        {"\"a\"", "a", true},
        {"\"a\"", "\"A\"", false},
        {"/* c */ 1", "1", true},
        // Table names count as array names do; types never mix.
        {"T{a = 1}", "t{a = 1}", false},
        {"T{a = 1}", "{a = 1}", false},
        {"T(1)", "(1)", false},
        {"{a = 1}", "{a = 1; b = 2}", false},
        {"{a = (1, 2)}", "{a = (1, 3)}", false},
        {"(1, 2)", "(2, 1)", false},
        {"1", "true", false},
        {"\"1\"", "1", false},
        {"true", "false", false},
        {"()", "(1)", false},
        {"nil", "()", false},
    };
    for (const auto& comparison : cases) {
        SCOPED_TRACE(String(comparison.a) + " vs " + comparison.b);
        // Each pair is compared in both orders, so equality must also be symmetric.
        EXPECT_EQ(Any::fromString(comparison.a) == Any::fromString(comparison.b), comparison.equal);
        EXPECT_EQ(Any::fromString(comparison.b) == Any::fromString(comparison.a), comparison.equal);
    }
    // Unlike the parsed nan pairs above, a nan made in code must differ from 0.0.
    EXPECT_NE(Any(std::nan("")), Any(0.0));
}

TEST(Any, typeChecksThrowParseErrorsAtTheValue) {
    const Any value = Any::fromString("\n\n   Projection(1, 2)");
    const struct {
        std::function<void()> check;
        const char* message;
    } cases[] = {
        {[&] { value.verifySize(3); }, "Parse error while reading the contents of Projection: Size must be 3"},
        {[&] { value.verifySize(3, 4); },
         "Parse error while reading the contents of Projection: Size must be between 3 and 4"},
        {[&] { value.verifyType(Any::TABLE); }, "Parse error while reading the contents of Projection: Must have type TABLE"},
        {[&] { value.verifyType(Any::NUMBER, Any::STRING); },
         "Parse error while reading the contents of Projection: Must have type NUMBER or STRING"},
        {[&] { value.verifyName("projection"); }, "Parse error while reading the contents of Projection: Name must be projection"},
        {[&] { value.verifyName("A", "B"); }, "Parse error while reading the contents of Projection: Name must be A or B"},
        {[&] { value.verifyName("A", "B", "C"); },
         "Parse error while reading the contents of Projection: Name must be A, B, or C"},
        {[&] { value.verifyNameBeginsWith("Proj_"); },
         "Parse error while reading the contents of Projection: Name must begin with Proj_"},
        {[&] { value.verifyNameBeginsWith("A", "B", "C"); },
         "Parse error while reading the contents of Projection: Name must be A, B, or C"},
        {[&] { value.verifyNameBeginsWith("A", "B", "C", "D", "E", "F", "G"); },
         "Parse error while reading the contents of Projection: Name must be A, B, C, or D, or E, or F, or G"},
        {[&] { value.verify(false); }, "Parse error while reading the contents of Projection"},
        {[&] { (void)value.string(); }, "Parse error while reading the contents of Projection: Must have type STRING"},
    };
    // ADD_FAILURE rather than FAIL, so one check that does not throw still lets the remaining
    // cases run.
    for (const auto& check : cases) {
        try {
            check.check();
            ADD_FAILURE() << "expected: " << check.message;
        } catch (const ParseError& error) {
            EXPECT_EQ(error.message, check.message);
            EXPECT_EQ(error.line, 3);
            EXPECT_EQ(error.character, 14) << "a container's position is its opening bracket";
        }
    }
    // Each alternative passes, and each range end.
    const std::function<void()> passing[] = {
        [&] { value.verifySize(2); },
        [&] { value.verifySize(1, 3); },
        [&] { value.verifySize(2, 5); },
        [&] { value.verifySize(0, 2); },
        [&] { value.verifyType(Any::ARRAY); },
        [&] { value.verifyType(Any::NUMBER, Any::ARRAY); },
        [&] { value.verifyType(Any::ARRAY, Any::NUMBER); },
        [&] { value.verifyName("Projection"); },
        [&] { value.verifyName("A", "Projection"); },
        [&] { value.verifyName("A", "B", "Projection"); },
        [&] { value.verifyName("Projection", "B", "C"); },
        [&] { value.verifyNameBeginsWith("Proj"); },
        [&] { value.verifyNameBeginsWith("A", "B", "Proj"); },
        [&] { value.verifyNameBeginsWith("Projection", "B", "C"); },
        [&] { value.verifyNameBeginsWith("A", "B", "C", "D", "E", "F", "Pro"); },
    };
    for (const auto& check : passing) {
        EXPECT_NO_THROW(check());
    }
    // The verify checks compare names byte for byte and sizes inclusively, while nameEquals and
    // nameBeginsWith below ignore ASCII letter case, and an empty prefix always matches.
    EXPECT_THROW(value.verifySize(0, 1), ParseError);
    EXPECT_THROW(value.verifySize(1), ParseError);
    EXPECT_THROW(value.verifyNameBeginsWith("proj"), ParseError) << "exact bytes";
    EXPECT_THROW(value.verifyName("A", "B", "projection"), ParseError) << "exact bytes";
    EXPECT_TRUE(value.nameEquals("PROJECTION"));
    EXPECT_FALSE(value.nameEquals("Projections"));
    EXPECT_FALSE(value.nameEquals("Projectio"));
    EXPECT_TRUE(value.nameBeginsWith("pROJ"));
    EXPECT_TRUE(value.nameBeginsWith(""));
    EXPECT_FALSE(value.nameBeginsWith("Projections"));
    EXPECT_FALSE(value.nameBeginsWith("Prox"));
    // Only the letters A to Z ignore case: '[' and '{', '@' and '`' differ by the same bit.
    const Any odd(Any::ARRAY, "Ab[@_1");
    EXPECT_TRUE(odd.nameBeginsWith("aB[@_1"));
    EXPECT_FALSE(odd.nameBeginsWith("ab{"));
    EXPECT_FALSE(odd.nameBeginsWith("AB[`"));
    // Name comparisons on a non-container throw ParseError instead of returning false.
    EXPECT_THROW(Any(2).nameEquals("x"), ParseError) << "only containers have names to compare";

    // A value made in code has no source, so the message takes the plain "Parse error: " prefix,
    // with line -1 and an empty filename.
    try {
        Any(1).verify(false, "x");
        FAIL();
    } catch (const ParseError& error) {
        EXPECT_EQ(error.message, "Parse error: x");
        EXPECT_EQ(error.line, -1);
        EXPECT_EQ(error.filename, "");
    }
    try {
        // The empty container has no name, so its message also takes the plain prefix.
        Any(Any::EMPTY_CONTAINER).verifySize(2, 4);
        FAIL();
    } catch (const ParseError& error) {
        EXPECT_EQ(error.message, "Parse error: Size must be between 2 and 4");
    }
}

TEST(Any, typeNamesAreThoseOfTheTextFormat) {
    const struct {
        Any::Type type;
        const char* name;
    } cases[] = {{Any::NIL, "NIL"},         {Any::BOOLEAN, "BOOLEAN"}, {Any::NUMBER, "NUMBER"},
                 {Any::STRING, "STRING"},   {Any::ARRAY, "ARRAY"},     {Any::TABLE, "TABLE"}};
    for (const auto& c : cases) {
        EXPECT_STREQ(Any::typeToString(c.type), c.name);
    }
}

// set on an existing key replaces its value and keeps the size at 2. resize to a smaller size
// drops the tail; growing again keeps the survivors and pads with NIL.
TEST(Any, changesReplaceEntriesAndKeepTheRest) {
    Any table = Any::fromString("{ a = 1; b = 2 }");
    table.set("a", "one");
    EXPECT_EQ(table.size(), 2);
    EXPECT_EQ(table["a"].string(), "one");
    EXPECT_EQ(int(table["b"]), 2);

    Any array(Any::ARRAY);
    array.append(1, 2, 3);
    array.append("four");
    ASSERT_EQ(array.size(), 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(int(array[i]), i + 1);
    }
    EXPECT_EQ(array[3].string(), "four");
    array.resize(2);
    ASSERT_EQ(array.size(), 2);
    EXPECT_EQ(int(array[0]), 1);
    EXPECT_EQ(int(array[1]), 2);
    array.resize(5);
    EXPECT_EQ(int(array[1]), 2);
    EXPECT_TRUE(array[4].isNil());
}

// A writable access on shared data detaches a private copy that still reads and writes as the
// value did: its name, comment, position, brackets and separator come along.
TEST(Any, aDetachedCopyKeepsWhatWasReadWithTheValue) {
    const String text = "\n  /* three */ Named[1; 2; 3]";
    const Any original = Any::fromString(text);
    Any copy = original;
    copy[0] = 10;
    EXPECT_EQ(int(original[0]), 1);
    EXPECT_EQ(copy.name(), "Named");
    EXPECT_EQ(copy.comment(), "three");
    EXPECT_EQ(copy.source().filename, TextInput(TextInput::FROM_STRING, text).filename());
    EXPECT_EQ(copy.source().line, 2);
    EXPECT_EQ(copy.source().character, 20);
    const String written = copy.unparse();
    EXPECT_NE(written.find("/* three */"), String::npos) << written;
    EXPECT_NE(written.find("Named[10; 2; 3 ] "), String::npos) << written;

    Any table = Any::fromString("\n\n Box{ k = \"v\" }");
    Any tableCopy = table;
    tableCopy["k"] = "w";
    EXPECT_EQ(table["k"].string(), "v");
    EXPECT_EQ(tableCopy.name(), "Box");
    EXPECT_EQ(tableCopy.source().line, 3);
    EXPECT_EQ(tableCopy.source().character, 5);
}

// getArray replaces the array's earlier contents: the 9.0 is gone, and exactly the three parsed
// values remain.
TEST(Any, readsFloatArrays) {
    Array<float> values{9.0f};
    Any::fromString("(1, 2.5, -3)").getArray(values);
    ASSERT_EQ(values.size(), 3);
    EXPECT_EQ(values[0], 1.0f);
    EXPECT_EQ(values[1], 2.5f);
    EXPECT_EQ(values[2], -3.0f);
}

// With the hook held for the whole test, a failing assertion surfaces as a FailedCheck, so its
// message can be compared.
TEST(Any, contractViolationsFailTheirAssertions) {
    TarrowTest::ThrowingFailureHook hook;
    const struct {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[] { Any value(Any::NUMBER); }, "Can only create ARRAY or TABLE from Type enum."},
        {[] { Any value(Any::ARRAY, "", "<>"); }, "illegal brackets: <>"},
        {[] { Any value(Any::TABLE, "", "", '|'); }, "illegal separator: |"},
        {[] {
             Any value;
             value = Any::STRING;
         },
         "Can only assign NIL, TABLE, or ARRAY Type enum."},
        {[] { Any(Any::ARRAY).resize(-1); }, "Cannot resize less than 0."},
        {[] { Any::typeToString(Any::EMPTY_CONTAINER); }, "Illegal Any::Type"},
    };
    for (const auto& violation : cases) {
        try {
            violation.call();
            ADD_FAILURE() << "expected: " << violation.message;
        } catch (const TarrowTest::FailedCheck& failure) {
            EXPECT_EQ(failure.message, violation.message);
        }
    }
    // Assigning the TABLE and NIL enums is allowed and changes the type in place.
    Any value;
    value = Any::TABLE;
    EXPECT_EQ(value.type(), Any::TABLE);
    value = Any::NIL;
    EXPECT_TRUE(value.isNil());
}
