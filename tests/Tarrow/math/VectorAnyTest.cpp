// The text and token forms of the vectors.
#include <Tarrow/core/TextInput.h>
#include <Tarrow/math/Vector2.h>
#include <Tarrow/math/Vector2int16.h>
#include <Tarrow/math/Vector3.h>

#include "anyReading.h"

#include <specialFloats.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Tarrow;
using namespace TarrowTest;

// Each case reads the text and must give exactly this Vector3: table keys may come in any order,
// and a name containing :: is taken as a constant whose contents are ignored.
TEST(VectorAny, vector3ReadsArraysTablesAndNamedConstants) {
    struct Case {
        const char* text;
        Vector3 expected;
    };
    const Case cases[] = {
        {"Vector3(1, 2, 3)", Vector3(1, 2, 3)},
        {"Point3(-1, 0.5, 1e3)", Vector3(-1, 0.5f, 1000)},
        {"Point3 { x = 1; y = 2; z = 3 }", Vector3(1, 2, 3)},
        {"Vector3 { z = 3; x = 1; y = 2 }", Vector3(1, 2, 3)},
        {"Vector3::zero(7)", Vector3::zero()},  // contents of a named constant are not looked at
        {"Point3::zero()", Vector3::zero()},
        {"Vector3(0.1, 0.2, 0.3)", Vector3(0.1f, 0.2f, 0.3f)},  // each number narrowed to float
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readFromText<Vector3>(c.text), c.expected) << c.text;
    }
    // The tokenizer reads inf and nan as numbers, so these names are built in code.
    Any named(Any::ARRAY, "Point3::inf");
    // The appended element is ignored just as the 7 in Vector3::zero(7) is; both the Vector3 and
    // Point3 prefixes name inf and nan, and a TABLE named this way works too.
    named.append("anything");
    EXPECT_EQ(Vector3(named), Vector3(infinity, infinity, infinity));
    EXPECT_EQ(Vector3(Any(Any::ARRAY, "Vector3::inf")), Vector3::inf());
    // NaN never compares equal, so these cases check isNaN instead of using EXPECT_EQ.
    EXPECT_TRUE(Vector3(Any(Any::ARRAY, "Vector3::nan")).isNaN());
    EXPECT_TRUE(Vector3(Any(Any::TABLE, "Point3::nan")).isNaN());
}

TEST(VectorAny, vector3RejectsWrongNamesSizesAndTypes) {
    // The name is checked before the size, so wrong or lower-case names fail on the name even for
    // constants. A bare parenthesised array has no name, so its message lacks the contentsOf
    // prefix. A table of size 3 with w in place of z passes the size check and fails when z is
    // looked up.
    const ErrorCase cases[] = {
        {"vector3(1, 2, 3)", contentsOf("vector3") + "Name must be Vector3 or Point3"},
        {"vector3::zero()", contentsOf("vector3::zero") + "Name must be Vector3 or Point3"},
        {"Vector(1, 2, 3)", contentsOf("Vector") + "Name must be Vector3 or Point3"},
        {"(1, 2, 3)", "Parse error: Name must be Vector3 or Point3"},
        {"Vector3(1, 2)", contentsOf("Vector3") + "Size must be 3"},
        {"Vector3(1, 2, 3, 4)", contentsOf("Vector3") + "Size must be 3"},
        {"Point3 { x = 1; y = 2; z = 3; w = 4 }", contentsOf("Point3") + "Size must be 3"},
        {"Vector3 { x = 1; y = 2; w = 3 }", "Key not found in operator[] lookup."},
        {"Vector3(1, \"two\", 3)", "Parse error: Must have type NUMBER"},
    };
    for (const ErrorCase& c : cases) {
        EXPECT_EQ(readErrorFromText<Vector3>(c.text), c.message) << c.text;
    }
}

TEST(VectorAny, vector2AndVector2int16) {
    EXPECT_EQ(readFromText<Vector2>("Vector2(1, 2)"), Vector2(1, 2));
    EXPECT_EQ(readFromText<Vector2>("Point2 { y = 4; x = 3 }"), Vector2(3, 4));
    // Numbers are rounded to the nearest whole value, so 1.5 gives 2 and 2.4 gives 2.
    EXPECT_EQ(readFromText<Vector2int16>("Vector2int16(1.5, 2.4)"), Vector2int16(2, 2));
    // 40000 is outside int16 and comes back as 40000 - 65536 = -25536; -2.5 rounds half up to -2.
    EXPECT_EQ(readFromText<Vector2int16>("Point2int16(40000, -2.5)"), Vector2int16(-25536, -2));
    // Negative whole numbers stay what they are (half-up rounding, not truncation of n + 0.5).
    EXPECT_EQ(readFromText<Vector2int16>("Vector2int16 { x = 7; y = -8 }"), Vector2int16(7, -8));
    // Half-up rounding also reaches below zero: -2.6 becomes -3 and -0.4 becomes 0.
    EXPECT_EQ(readFromText<Vector2int16>("Vector2int16(-2.6, -0.4)"), Vector2int16(-3, 0));

    // Vector2 has no named constants, so Vector2::zero() fails on its name; a one-key table fails
    // the size check instead.
    const ErrorCase vector2Cases[] = {
        {"Vector2::zero()", contentsOf("Vector2::zero") + "Name must be Vector2 or Point2"},  // no constants
        {"Vector2(1, 2, 3)", contentsOf("Vector2") + "Size must be 2"},
        {"Vector2 { x = 1 }", contentsOf("Vector2") + "Size must be 2"},
        {"Vector3(1, 2)", contentsOf("Vector3") + "Name must be Vector2 or Point2"},
    };
    for (const ErrorCase& c : vector2Cases) {
        EXPECT_EQ(readErrorFromText<Vector2>(c.text), c.message) << c.text;
    }
    // Vector2int16 accepts only its own two names, not the Vector2 ones.
    EXPECT_EQ(readErrorFromText<Vector2int16>("Vector2(1, 2)"),
              contentsOf("Vector2") + "Name must be Vector2int16 or Point2int16");
    EXPECT_EQ(readErrorFromText<Vector2int16>("Vector2int16(1)"), contentsOf("Vector2int16") + "Size must be 2");
}

// The default name is Vector3 and another can be passed in; the tiny 1e-7 component checks that
// even small values come back exactly equal.
TEST(VectorAny, writtenFormsReadBack) {
    const Vector3 v(1.25f, -3.5f, 1e-7f);
    EXPECT_EQ(v.toAny().name(), "Vector3");
    EXPECT_EQ(v.toAny().size(), 3);
    EXPECT_EQ(Vector3(v.toAny()), v);
    EXPECT_EQ(v.toAny("Point3").name(), "Point3");
    EXPECT_EQ(Vector3(v.toAny("Point3")), v);
    EXPECT_EQ(Vector2(Vector2(0.5f, -2).toAny()), Vector2(0.5f, -2));
    EXPECT_EQ(Vector2(0.5f, -2).toAny().name(), "Vector2");
    EXPECT_EQ(Vector2int16(Vector2int16(-300, 12).toAny()), Vector2int16(-300, 12));
    // Converting into an Any goes through the value's own form.
    Any any;
    any = v;
    EXPECT_EQ(any, v.toAny());
}

TEST(VectorAny, vector3TokenForm) {
    // The first group uses commas and an explicit plus sign with an exponent. The second group
    // separates with a semicolon, so reading it must fail.
    TextInput input(TextInput::FROM_STRING, "(1, -2.5, +3e2) (4; 5, 6)");
    Vector3 v;
    v.deserialize(input);
    EXPECT_EQ(v, Vector3(1, -2.5f, 300));
    EXPECT_THROW(v.deserialize(input), TextInput::WrongSymbol);

    // x is not a number token, so reading it fails with a type error rather than a symbol error.
    TextInput wrongType(TextInput::FROM_STRING, "(1, x, 3)");
    EXPECT_THROW(v.deserialize(wrongType), TextInput::WrongTokenType);
}
