// The text forms of Matrix3 and Matrix4, with their different letter-case rules.
#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/Matrix3.h>
#include <Tarrow/math/Matrix4.h>

#include "anyReading.h"

#include <gtest/gtest.h>

using namespace Tarrow;
using namespace TarrowTest;

// Each case reads the text as a Matrix3 and demands exact equality with the built value. The axis
// (0, 0, 2) must therefore give the same floats as Vector3::unitZ().
TEST(MatrixAny, matrix3Forms) {
    struct Case {
        const char* text;
        Matrix3 expected;
    };
    // Only the part after "::" ignores letter case; the leading type name must be written exactly
    // "Matrix3" (see the "matrix3" error below). Identity also accepts and drops any arguments,
    // and the axis may be given without normalising.
    const Case cases[] = {
        {"Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9)", Matrix3(1, 2, 3, 4, 5, 6, 7, 8, 9)},
        {"Matrix3::diagonal(1, 2, 3)", Matrix3::diagonal(1, 2, 3)},
        {"Matrix3::DIAGONAL(1, 2, 3)", Matrix3::diagonal(1, 2, 3)},  // named forms ignore case
        {"Matrix3::identity()", Matrix3::identity()},
        {"Matrix3::Identity(\"ignored\", 5)", Matrix3::identity()},
        {"Matrix3::fromAxisAngle(Vector3(0, 0, 2), 0.5)", Matrix3::fromAxisAngle(Vector3::unitZ(), 0.5f)},
        {"Matrix3::fromaxisangle(Vector3(1, 1, 0), -1)", Matrix3::fromAxisAngle(Vector3(1, 1, 0), -1.0f)},
    };
    for (const Case& c : cases) {
        // Streaming c.text makes a failing case name its input.
        EXPECT_EQ(readFromText<Matrix3>(c.text), c.expected) << c.text;
    }

    // Each message is contentsOf(name) followed by the reason, where name is the token the reader
    // objected to. For a bad nested axis that token is the inner "Vector", not the outer call. A
    // brace form with named fields is rejected because a Matrix3 must be an ARRAY.
    const ErrorCase errors[] = {
        {"Matrix3(1, 2, 3, 4, 5, 6, 7, 8)", contentsOf("Matrix3") + "Size must be 9"},
        {"matrix3(1, 0, 0, 0, 1, 0, 0, 0, 1)", contentsOf("matrix3") + "Name must begin with Matrix3"},
        {"Matrix3 { a = 1 }", contentsOf("Matrix3") + "Must have type ARRAY"},
        {"Matrix3::diagonal(1, 2)", contentsOf("Matrix3::diagonal") + "Size must be 3"},
        {"Matrix3::fromAxisAngle(Vector3(1, 0, 0))", contentsOf("Matrix3::fromAxisAngle") + "Size must be 2"},
        {"Matrix3::fromAxisAngle(Vector(1, 0, 0), 1)", contentsOf("Vector") + "Name must be Vector3 or Point3"},
    };
    for (const ErrorCase& c : errors) {
        // readErrorFromText yields the reported message, so the whole text, prefix included, must
        // match.
        EXPECT_EQ(readErrorFromText<Matrix3>(c.text), c.message) << c.text;
    }
}

// Unlike Matrix3, the named forms here keep their letter case (see "Matrix4::Scale" below). The
// CFrame and CoordinateFrame spellings also read as a Matrix4.
TEST(MatrixAny, matrix4Forms) {
    struct Case {
        const char* text;
        Matrix4 expected;
    };
    // "scale(2)" is uniform and leaves the w diagonal at 1. fromXYZYPRDegrees takes the position
    // first and then yaw, so (0, 0, 0, 90) is a pure 90-degree yaw. "identity(7)" drops its
    // argument.
    const Case cases[] = {
        {"Matrix4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)",
         Matrix4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)},
        {"Matrix4::scale(2)", Matrix4::diagonal(2, 2, 2, 1)},
        {"Matrix4::scale(2, 3, 4)", Matrix4::diagonal(2, 3, 4, 1)},
        {"Matrix4::rollDegrees(30)", Matrix4::rollDegrees(30)},
        {"Matrix4::yawDegrees(-45)", Matrix4::yawDegrees(-45)},
        {"Matrix4::pitchDegrees(90)", Matrix4::pitchDegrees(90)},
        {"Matrix4::translation(1, 2, 3)", Matrix4::translation(1, 2, 3)},
        {"Matrix4::diagonal(1, 2, 3, 4)", Matrix4::diagonal(1, 2, 3, 4)},
        {"Matrix4::identity(7)", Matrix4::identity()},
        {"CFrame::fromXYZYPRDegrees(1, 2, 3)", Matrix4::translation(1, 2, 3)},
        {"CoordinateFrame::fromXYZYPRDegrees(0, 0, 0, 90)", Matrix4::yawDegrees(90)},
        {"CFrame(Matrix3::identity(), Vector3(4, 5, 6))", Matrix4::translation(4, 5, 6)},
    };
    for (const Case& c : cases) {
        // fuzzyEq allows for values reached by different routes, such as a frame built from yaw
        // degrees against Matrix4::yawDegrees(90).
        EXPECT_TRUE(readFromText<Matrix4>(c.text).fuzzyEq(c.expected)) << c.text;
    }

    // scale accepts one or three arguments and translation needs three, each with its own message.
    // Lower-case "matrix4" is told the three accepted names. "Scale" and "Matrix4x" both fall
    // through to "Expected Matrix4 constructor".
    const ErrorCase errors[] = {
        {"Matrix4::scale(1, 2)", contentsOf("Matrix4::scale") + "Matrix4::scale() takes either 1 or 3 arguments"},
        {"Matrix4::Scale(1)", contentsOf("Matrix4::Scale") + "Expected Matrix4 constructor"},
        {"Matrix4::translation(1, 2)", contentsOf("Matrix4::translation") + "Matrix4::translation() requires 3 arguments"},
        {"Matrix4(1, 2, 3)", contentsOf("Matrix4") + "Size must be 16"},
        {"Matrix4::yawDegrees(1, 2)", contentsOf("Matrix4::yawDegrees") + "Size must be 1"},
        {"Matrix4::diagonal(1, 2, 3)", contentsOf("Matrix4::diagonal") + "Size must be 4"},
        {"matrix4(1)", contentsOf("matrix4") + "Name must be Matrix4, CFrame, or CoordinateFrame"},
        {"CFrame { translation = Vector3(1, 2, 3) }", contentsOf("CFrame") + "Must have type ARRAY"},
        {"Matrix4x(1)", contentsOf("Matrix4x") + "Expected Matrix4 constructor"},
    };
    for (const ErrorCase& c : errors) {
        // As above, the full message including the contentsOf prefix is compared.
        EXPECT_EQ(readErrorFromText<Matrix4>(c.text), c.message) << c.text;
    }
}
