/*
 * Checks Args, which holds shader macros and uniform arguments. Macros render after the preamble
 * into one string, in the order each name was first defined. Each uniform entry records a GL type,
 * a count and its values, and values past the fourth go into extraValues (12 values leave 8
 * there). Each test builds a fresh Args and reads it back through macroString, getMacro and
 * getArg. The contract test installs a throwing failure hook so failed checks surface as
 * exceptions.
 */
#include <GLTarrow/gpu/Args.h>

#include <Tarrow/math/Color3.h>
#include <Tarrow/math/Color4.h>
#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/Matrix3.h>
#include <Tarrow/math/Matrix4.h>
#include <Tarrow/math/Vector2.h>
#include <Tarrow/math/Vector2int16.h>
#include <Tarrow/math/Vector2int32.h>
#include <Tarrow/math/Vector3.h>
#include <Tarrow/math/Vector4.h>

#include "ThrowingFailureHook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace Tarrow {
namespace {

TEST(ArgsTest, macrosKeepFirstDefinitionOrderAndReplaceInPlace) {
    Args args;
    args.preamble = "out vec4 result;";
    args.setMacro("A", 1);
    args.setMacro("B", 2);
    args.setMacro("A", 3);
    args.setMacro("NAME", String("blur"));
    // The preamble comes first and ends with its own newline. A keeps the first slot though it was
    // last set to 3, because a redefinition replaces the value in place instead of appending a new
    // line.
    EXPECT_EQ("out vec4 result;\n#define A 3\n#define B 2\n#define NAME blur\n", args.macroString());

    Args reordered;
    reordered.preamble = args.preamble;
    reordered.setMacro("B", 2);
    reordered.setMacro("A", 3);
    reordered.setMacro("NAME", String("blur"));
    // Same macros and values, only first defined in another order (B before A), and the strings
    // differ: first-definition order is part of the output.
    EXPECT_NE(args.macroString(), reordered.macroString());

    String value;
    EXPECT_TRUE(args.getMacro("A", value));
    EXPECT_EQ("3", value);
    // Lookup is case-sensitive: "a" does not find "A".
    EXPECT_FALSE(args.getMacro("a", value));
    // An Args with no preamble and no macros still yields the newline that ends the preamble, as
    // the expected string in the next test also starts with it.
    EXPECT_EQ("\n", Args().macroString());
}

TEST(ArgsTest, macroValueTexts) {
    const struct {
        int value;
        const char* text;
    } integers[] = {{0, "0"}, {20, "20"}, {-20, "-20"}, {21, "21"}, {-21, "-21"}, {123456, "123456"}};
    Args args;
    for (const auto& c : integers) {
        // Each call replaces the one entry I, so after the loop only 123456 remains, still in I's
        // first slot.
        args.setMacro("I", c.value);
        String text;
        ASSERT_TRUE(args.getMacro("I", text));
        EXPECT_EQ(c.text, text);
    }
    args.setMacro("F", 0.5f);
    args.setMacro("G", -2.25f);
    EXPECT_EQ("\n#define I 123456\n#define F 0.500000\n#define G -2.250000\n", args.macroString());
}

TEST(ArgsTest, uniformValuesAndTheirLayout) {
    Args args;
    args.setUniform("flag", true);
    // The third argument marks the entry optional, which is checked below.
    args.setUniform("offset", Vector2int16(-3, 7), true);
    const Args::Arg* flag = args.getArg("flag");
    EXPECT_EQ(GLenum(GL_BOOL), flag->type);
    EXPECT_EQ(1, flag->count);
    EXPECT_TRUE(flag->boolValue(0));
    const Args::Arg* offset = args.getArg("offset");
    EXPECT_EQ(GLenum(GL_INT_VEC2), offset->type);
    EXPECT_EQ(-3, offset->intValue(0));  // sign-extended into the 32-bit slot
    // The slot holds -3 as a 32-bit two's complement pattern, 0xFFFFFFFD, not as the 16-bit
    // 0xFFFD.
    EXPECT_EQ(0xFFFFFFFDu, uint32_t(offset->value[0]));
    EXPECT_TRUE(offset->optional);

    Matrix3 rotation;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            // Entry [row][column] is 10*row+column, so each value's tens digit is its row and its
            // units digit its column, which makes the column-major order below readable.
            rotation[row][column] = float(10 * row + column);
        }
    }
    CoordinateFrame frame;
    frame.rotation = rotation;
    frame.translation = Vector3(7.0f, 8.0f, 9.0f);
    args.setUniform("frame", frame);
    const Args::Arg* stored = args.getArg("frame");
    // A CoordinateFrame becomes four columns of three rows: the three rotation columns, then the
    // translation. That is 12 floats, 8 of them past the first four.
    EXPECT_EQ(GLenum(GL_FLOAT_MAT4x3), stored->type);
    EXPECT_EQ(12, stored->count);
    EXPECT_EQ(8, stored->extraValues.size());
    // Column 0 of rotation is 0, 10, 20, then columns 1 and 2, and the last three are the
    // translation 7, 8, 9.
    const float columnMajor[] = {0, 10, 20, 1, 11, 21, 2, 12, 22, 7, 8, 9};
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(columnMajor[i], stored->floatValue(i)) << i;
    }

    args.setUniform("matrix", rotation);
    EXPECT_EQ(GLenum(GL_FLOAT_MAT3), args.getArg("matrix")->type);
    // floatValue(1) is row 1 of column 0, rotation[1][0] = 10, so a plain Matrix3 is stored
    // column-major too.
    EXPECT_EQ(10.0f, args.getArg("matrix")->floatValue(1));

    // Setting a name again replaces the whole entry, spilled values included.
    args.setUniform("frame", 2.5f);
    EXPECT_EQ(GLenum(GL_FLOAT), args.getArg("frame")->type);
    EXPECT_EQ(1, args.getArg("frame")->count);
    EXPECT_EQ(0, args.getArg("frame")->extraValues.size());
    EXPECT_EQ(2.5f, args.getArg("frame")->floatValue(0));
}

// Every value setter with distinct values in every slot, over an entry that held a matrix: the type,
// the count, each value in its slot and the spilled values beyond the fourth.
TEST(ArgsTest, everyValueSetterStoresItsValuesInOrder) {
    Matrix4 matrix;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            matrix[row][column] = float(10 * row + column);
        }
    }
    struct Case {
        const char* what;
        std::function<void(Args&)> set;
        GLenum type;
        std::vector<double> values;
        bool integers;
    };
    // Expected values are in slot order. Matrices are listed column by column, and the Matrix3
    // case is the upper-left 3x3 of matrix.
    const Case cases[] = {
        {"false", [](Args& a) { a.setUniform("u", false); }, GL_BOOL, {0}, true},
        {"true", [](Args& a) { a.setUniform("u", true); }, GL_BOOL, {1}, true},
        {"int", [](Args& a) { a.setUniform("u", -7); }, GL_INT, {-7}, true},
        {"float", [](Args& a) { a.setUniform("u", 0.375f); }, GL_FLOAT, {0.375}, false},
        {"Vector2", [](Args& a) { a.setUniform("u", Vector2(1.5f, -2.5f)); }, GL_FLOAT_VEC2, {1.5, -2.5}, false},
        {"Vector2int16", [](Args& a) { a.setUniform("u", Vector2int16(-3, 7)); }, GL_INT_VEC2, {-3, 7}, true},
        {"Vector2int32", [](Args& a) { a.setUniform("u", Vector2int32(-40000, 70000)); }, GL_INT_VEC2, {-40000, 70000}, true},
        {"Vector3", [](Args& a) { a.setUniform("u", Vector3(1, 2, 3)); }, GL_FLOAT_VEC3, {1, 2, 3}, false},
        {"Color3", [](Args& a) { a.setUniform("u", Color3(0.25f, 0.5f, 0.75f)); }, GL_FLOAT_VEC3, {0.25, 0.5, 0.75}, false},
        {"Vector4", [](Args& a) { a.setUniform("u", Vector4(4, 3, 2, 1)); }, GL_FLOAT_VEC4, {4, 3, 2, 1}, false},
        {"Color4", [](Args& a) { a.setUniform("u", Color4(0.125f, 0.25f, 0.5f, 1.0f)); }, GL_FLOAT_VEC4,
         {0.125, 0.25, 0.5, 1.0}, false},
        // Column by column.
        {"Matrix4", [&](Args& a) { a.setUniform("u", matrix); }, GL_FLOAT_MAT4,
         {0, 10, 20, 30, 1, 11, 21, 31, 2, 12, 22, 32, 3, 13, 23, 33}, false},
        {"Matrix3", [&](Args& a) { a.setUniform("u", matrix.upper3x3()); }, GL_FLOAT_MAT3,
         {0, 10, 20, 1, 11, 21, 2, 12, 22}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Args args;
        // The entry first holds a 16-value matrix, 12 of them spilled, so every setter is checked
        // for replacing the entry whole.
        args.setUniform("u", matrix);
        c.set(args);
        const Args::Arg* arg = args.getArg("u");
        EXPECT_EQ(arg->type, c.type);
        const int count = int(c.values.size());
        ASSERT_EQ(arg->count, count);
        // Only counts above four spill: Matrix4 leaves 12 extra, Matrix3 leaves 5, any scalar or
        // vector leaves none.
        EXPECT_EQ(arg->extraValues.size(), std::max(0, count - 4)) << "the matrix's other values are dropped";
        for (int i = 0; i < count; ++i) {
            // Bools and integer vectors are read as int32 and the rest as float. The Vector2int32
            // values lie beyond 16 bits, so the full 32-bit value must be kept.
            if (c.integers) {
                EXPECT_EQ(arg->intValue(i), int32_t(c.values[size_t(i)])) << "value " << i;
            } else {
                EXPECT_EQ(arg->floatValue(i), float(c.values[size_t(i)])) << "value " << i;
            }
        }
    }
}

TEST(ArgsTest, getArgContract) {
    // While hook lives, a failed check throws FailedCheck instead of ending the test.
    TarrowTest::ThrowingFailureHook hook;
    Args args;
    args.setUniform("set", 1);
    EXPECT_THROW(args.getArg("unset"), TarrowTest::FailedCheck);
    // A name that is set is still rejected when the second argument is 0.
    EXPECT_THROW(args.getArg("set", 0), TarrowTest::FailedCheck);
    // After clearUniforms the entry is gone, and getArg fails as it does for a name never set.
    args.clearUniforms();
    EXPECT_THROW(args.getArg("set"), TarrowTest::FailedCheck);
}

} // namespace
} // namespace Tarrow
