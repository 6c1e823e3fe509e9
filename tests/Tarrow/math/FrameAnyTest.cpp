// The text forms of CoordinateFrame, PhysicsFrame and UprightFrame.
#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/PhysicsFrame.h>
#include <Tarrow/math/UprightFrame.h>

#include "anyReading.h"

#include <gtest/gtest.h>

using namespace Tarrow;
using namespace TarrowTest;

// fromXYZYPRDegrees takes 3 to 6 numbers, with missing trailing angles read as 0. Point3, Vector3,
// Matrix3, Matrix4, PFrame and the table form (in any name case) also read as frames, and empty
// braces give the identity.
TEST(FrameAny, coordinateFrameForms) {
    struct Case {
        const char* text;
        CoordinateFrame expected;
    };
    const Case cases[] = {
        {"CFrame::fromXYZYPRDegrees(1, 2, 3)", CoordinateFrame(Vector3(1, 2, 3))},
        {"CoordinateFrame::fromXYZYPRDegrees(1, 2, 3, 90, 0, 45)",
         CoordinateFrame::fromXYZYPRDegrees(1, 2, 3, 90, 0, 45)},
        {"CFrame::fromXYZYPRDegrees(0, 0, 0, 10, 20)", CoordinateFrame::fromXYZYPRDegrees(0, 0, 0, 10, 20, 0)},
        {"Point3(1, 2, 3)", CoordinateFrame(Vector3(1, 2, 3))},
        {"Vector3::zero()", CoordinateFrame()},
        {"Matrix3::diagonal(1, 1, 1)", CoordinateFrame()},
        {"Matrix4::translation(4, 5, 6)", CoordinateFrame(Vector3(4, 5, 6))},
        {"cframe { translation = Vector3(1, 2, 3); rotation = Matrix3::fromAxisAngle(Vector3(0, 1, 0), 1) }",
         CoordinateFrame(Matrix3::fromAxisAngle(Vector3::unitY(), 1.0f), Vector3(1, 2, 3))},
        {"CoordinateFrame { }", CoordinateFrame()},
        {"CFrame(Matrix3::diagonal(1, -1, -1), Point3(0, 0, 9))",
         CoordinateFrame(Matrix3::diagonal(1, -1, -1), Vector3(0, 0, 9))},
        {"PFrame(Quat(0, 0, 0, 1), Vector3(7, 8, 9))", CoordinateFrame(Vector3(7, 8, 9))},
    };
    // Frames are compared fuzzily because the angles are converted from degrees to radians.
    for (const Case& c : cases) {
        EXPECT_TRUE(readFromText<CoordinateFrame>(c.text).fuzzyEq(c.expected)) << c.text;
    }

    // Two or seven numbers fall outside 3..6, and the method name is case-sensitive. An extra
    // table key is reported as unread, CFrame(...) needs exactly two elements, and the angle form
    // must be an array.
    const ErrorCase errors[] = {
        {"CFrame::fromXYZYPRDegrees(1, 2, 3, 4, 5, 6, 7)",
         contentsOf("CFrame::fromXYZYPRDegrees") + "Size must be between 3 and 6"},
        {"CFrame::fromXYZYPRDegrees(1, 2)", contentsOf("CFrame::fromXYZYPRDegrees") + "Size must be between 3 and 6"},
        {"CFrame::fromxyzyprdegrees(1, 2, 3)",
         contentsOf("CFrame::fromxyzyprdegrees") + "Name must be CFrame::fromXYZYPRDegrees or "
                                                   "CoordinateFrame::fromXYZYPRDegrees"},
        {"CFrame { translation = Vector3(1, 2, 3); scale = 2 }", "Parse error: Unread Any table key \"scale\""},
        {"CFrame(Matrix3::identity())", contentsOf("CFrame") + "Size must be 2"},
        {"CFrame::fromXYZYPRDegrees { x = 1; y = 2; z = 3 }", contentsOf("CFrame::fromXYZYPRDegrees") + "Must have type ARRAY"},
    };
    for (const ErrorCase& c : errors) {
        EXPECT_EQ(readErrorFromText<CoordinateFrame>(c.text), c.message) << c.text;
    }
}

// The writer drops trailing zero angles: yaw only gives 4 elements, pitch 5 and roll 6.
TEST(FrameAny, coordinateFrameWritesTrailingAnglesOnlyWhenNeeded) {
    struct Case {
        CoordinateFrame frame;
        int size;
    };
    const Case cases[] = {
        {CoordinateFrame(Vector3(1, 2, 3)), 3},
        {CoordinateFrame::fromXYZYPRDegrees(1, 2, 3, 30), 4},
        {CoordinateFrame::fromXYZYPRDegrees(1, 2, 3, 0, 20), 5},
        {CoordinateFrame::fromXYZYPRDegrees(1, 2, 3, 0, 0, 90), 6},
        {CoordinateFrame::fromXYZYPRDegrees(-4, 0.5f, 8, 30, -20, 10), 6},
    };
    for (const Case& c : cases) {
        const Any written = c.frame.toAny();
        EXPECT_EQ(written.name(), "CFrame::fromXYZYPRDegrees");
        EXPECT_EQ(written.size(), c.size);
        // Translation must come back exactly; rotation only fuzzily, since it passes through
        // degrees.
        const CoordinateFrame back(written);
        EXPECT_TRUE(back.rotation.fuzzyEq(c.frame.rotation));
        EXPECT_EQ(back.translation, c.frame.translation);
        // Through text as well.
        const CoordinateFrame fromText = readFromText<CoordinateFrame>(written.unparse());
        EXPECT_TRUE(fromText.fuzzyEq(c.frame)) << written.unparse();
    }
    // Roll alone still writes yaw and pitch as zeros.
    const Any rollOnly = CoordinateFrame::fromXYZYPRDegrees(0, 0, 0, 0, 0, 90).toAny();
    EXPECT_EQ(double(rollOnly[3]), 0.0);
    EXPECT_EQ(double(rollOnly[4]), 0.0);
    EXPECT_NEAR(double(rollOnly[5]), 90.0, 1e-4);
}

// 1.5707964 is π/2 in float. Its quaternion (0, 0, 0.70710677, 0.70710677) is what the second case
// writes, with table keys in any case.
TEST(FrameAny, physicsFrameForms) {
    const PhysicsFrame quarterZ(Quat::fromAxisAngleRotation(Vector3::unitZ(), 1.5707964f), Vector3(1, 2, 3));
    struct Case {
        const char* text;
        PhysicsFrame expected;
    };
    const Case cases[] = {
        {"PFrame { rotation = Quat(0, 0, 0, 1); translation = Vector3(1, 2, 3) }", PhysicsFrame(Quat(), Vector3(1, 2, 3))},
        {"PhysicsFrame { Rotation = Quat(0, 0, 0.70710677, 0.70710677); TRANSLATION = Vector3(1, 2, 3) }", quarterZ},
        {"pframe(Quat(0, 0, 0, 1), Point3(4, 5, 6))", PhysicsFrame(Quat(), Vector3(4, 5, 6))},
        {"PFrame { }", PhysicsFrame()},
        {"Point3(1, 2, 3)", PhysicsFrame(Quat(), Vector3(1, 2, 3))},
        {"CFrame::fromXYZYPRDegrees(1, 2, 3)", PhysicsFrame(Quat(), Vector3(1, 2, 3))},
        {"UprightFrame { translation = Vector3(1, 2, 3); pitch = 0; yaw = 0 }", PhysicsFrame(Quat(), Vector3(1, 2, 3))},
        {"Matrix4::translation(1, 2, 3)", PhysicsFrame(Quat(), Vector3(1, 2, 3))},
    };
    for (const Case& c : cases) {
        const PhysicsFrame read = readFromText<PhysicsFrame>(c.text);
        // Both sides are turned into CoordinateFrames and compared as rotation matrices.
        EXPECT_TRUE(read.toCoordinateFrame().fuzzyEq(c.expected.toCoordinateFrame())) << c.text;
    }
    // The matrix forms come through the largest-diagonal conversion, without normalisation loss.
    const PhysicsFrame fromMatrix = readFromText<PhysicsFrame>("Matrix3::fromAxisAngle(Vector3(0, 0, 1), 1.5707964)");
    EXPECT_TRUE(fromMatrix.toCoordinateFrame().rotation.fuzzyEq(quarterZ.toCoordinateFrame().rotation));
    EXPECT_EQ(fromMatrix.translation, Vector3::zero());

    // For PhysicsFrame an unknown table key is rejected as illegal by name, unlike the unread-key
    // error for CFrame. Nested names are checked as well, so quat fails.
    const ErrorCase errors[] = {
        {"PFrame { rotation = Quat(0, 0, 0, 1); scale = 2 }", contentsOf("PFrame") + "Illegal table key: scale"},
        {"Foo(1, 2, 3)", contentsOf("Foo") + "Unrecognized class name where a PhysicsFrame or equivalent was expected."},
        {"PFrame(Quat(0, 0, 0, 1))", contentsOf("PFrame") + "Size must be 2"},
        {"PFrame { rotation = quat(0, 0, 0, 1) }", contentsOf("quat") + "Name must be Quat"},
    };
    for (const ErrorCase& c : errors) {
        EXPECT_EQ(readErrorFromText<PhysicsFrame>(c.text), c.message) << c.text;
    }
    // Written through the CoordinateFrame form.
    EXPECT_EQ(quarterZ.toAny().name(), "CFrame::fromXYZYPRDegrees");
    EXPECT_EQ(PhysicsFrame(quarterZ.toAny()), quarterZ);
}

// An UprightFrame is written as a table with three keys: translation, pitch and yaw.
TEST(FrameAny, uprightFrameForm) {
    const UprightFrame frame(Vector3(1, -2, 3), 0.25f, 2.5f);
    const Any written = frame.toAny();
    EXPECT_EQ(written.name(), "UprightFrame");
    EXPECT_EQ(written.size(), 3);
    EXPECT_EQ(UprightFrame(written), frame);
    EXPECT_EQ(readFromText<UprightFrame>(written.unparse()), frame);
    // Other keys are not looked at.
    EXPECT_EQ(readFromText<UprightFrame>("UprightFrame { translation = Point3(1, -2, 3); pitch = 0.25; yaw = 2.5; "
                                         "roll = 9 }"),
              frame);

    // A missing yaw fails in the key lookup, and that message has no contents prefix. The name
    // check is case-sensitive, and the array form is rejected.
    EXPECT_EQ(readErrorFromText<UprightFrame>("UprightFrame { translation = Vector3(0, 0, 0); pitch = 0 }"),
              "Key not found in operator[] lookup.");
    EXPECT_EQ(readErrorFromText<UprightFrame>("uprightFrame { translation = Vector3(0, 0, 0); pitch = 0; yaw = 0 }"),
              contentsOf("uprightFrame") + "Name must be UprightFrame");
    EXPECT_EQ(readErrorFromText<UprightFrame>("UprightFrame(1, 2)"), contentsOf("UprightFrame") + "Must have type TABLE");
}
