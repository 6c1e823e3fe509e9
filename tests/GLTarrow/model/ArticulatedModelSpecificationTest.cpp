// Model specifications and preprocess instructions read from text: defaults, options, the error
// of each bad form, and the equality and hash the model cache keys on.
#include <GLTarrow/model/ArticulatedModel.h>

#include <TemporaryDirectory.h>

#include <Tarrow/core/Any.h>
#include <Tarrow/core/ParseError.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace Tarrow {
namespace {

using Specification = ArticulatedModel::Specification;
using Instruction = ArticulatedModel::Instruction;

/** The message of the ParseError that reading raises, or "" when it raises none. */
template <class Record>
std::string parseError(const std::string& text) {
    // Only ParseError is caught; any other exception passes through to the test and fails it.
    try {
        // The record is built only so that parsing runs; the object itself is thrown away.
        Record record(Any::fromString(text));
    } catch (const ParseError& error) {
        return error.message;
    }
    // An empty result means nothing was raised, so any check that searches it for an expected
    // message fails.
    return "";
}

class ArticulatedModelSpecificationTest : public ::testing::Test {
protected:
    // The fixture writes a one-vertex OBJ file, because reading a specification rejects a filename
    // that does not exist.
    ArticulatedModelSpecificationTest() { file = directory.write("crate.obj", "v 0 0 0\n"); }

    // The given fields are spliced into a table that already sets the filename, so each call needs
    // only the keys under test, and "" gives a table holding only the filename.
    Specification read(const std::string& fields) const {
        return Specification(Any::fromString("ArticulatedModel::Specification { filename = \"" + file + "\"; " +
                                             fields + " }"));
    }

    // The directory is declared before the file path and lives for the whole test, so the file
    // stays on disk while specifications refer to it.
    TarrowTest::TemporaryDirectory directory;
    std::string file;
};

TEST_F(ArticulatedModelSpecificationTest, aBareFileNameGivesTheDefaults) {
    // A bare string, with no table around it, is read as the filename, and every other field keeps
    // its default.
    const Specification specification{Any(file)};
    EXPECT_EQ(specification.filename, file);
    EXPECT_FALSE(specification.stripMaterials || specification.stripLightMaps || specification.stripLightMapCoords);
    EXPECT_EQ(specification.meshMergeCriterion, ArticulatedModel::OPAQUE);
    EXPECT_EQ(specification.scale, 1.0f);
    EXPECT_TRUE(specification.cachable);
    EXPECT_EQ(specification.objOptions.texCoord1Mode, OBJOptions::NONE);
    EXPECT_EQ(specification.heightfieldOptions.textureScale, Vector2(1, 1));
    EXPECT_FALSE(specification.heightfieldOptions.generateBackfaces);
    EXPECT_EQ(specification.colladaOptions.transmissiveChoice, ColladaOptions::MINIMIZE_TRANSMISSIVES);
    EXPECT_EQ(specification.cleanGeometrySettings.maxNormalWeldAngleDegrees, 0.13962634f);
    EXPECT_EQ(specification.cleanGeometrySettings.maxSmoothAngleDegrees, 1.134464f);
    // A table that names only the filename must equal the bare-string form and hash the same, or
    // the two would become separate cache entries.
    EXPECT_TRUE(specification == read(""));
    EXPECT_EQ(specification.hashCode(), read("").hashCode());
}

TEST_F(ArticulatedModelSpecificationTest, tableKeysAndOptions) {
    // The Collada options are read from the key spelled "ColladaOptions", while the other option
    // tables use lower-case keys.
    const Specification specification =
        read("stripMaterials = true; meshMergeCriterion = \"NEVER\"; scale = 0.5; cachable = false; "
             "cleanGeometrySettings = { maxSmoothAngleDegrees = 90; forceComputeNormals = true }; "
             "objOptions = OBJOptions { texCoord1Mode = \"TEXCOORD0_ZW\"; other = 1 }; "
             "heightfieldOptions = HeightfieldOptions { textureScale = Vector2(4, 2); generateBackfaces = true }; "
             "ColladaOptions = ColladaOptions { transmissiveChoice = \"inverted\" }; "
             "preprocess = ( scale(2); setTwoSided(all(), true) )");
    EXPECT_TRUE(specification.stripMaterials);
    EXPECT_EQ(specification.meshMergeCriterion, ArticulatedModel::NEVER);
    EXPECT_EQ(specification.scale, 0.5f);
    EXPECT_FALSE(specification.cachable);
    // 90 degrees is read as pi / 2 radians, which is 1.5707964 as a float.
    EXPECT_EQ(specification.cleanGeometrySettings.maxSmoothAngleDegrees, 1.5707964f);
    EXPECT_TRUE(specification.cleanGeometrySettings.forceComputeNormals);
    // A key left out of the cleanGeometrySettings table keeps its default, even when other keys in
    // that table are set.
    EXPECT_EQ(specification.cleanGeometrySettings.maxNormalWeldAngleDegrees, 0.13962634f);
    EXPECT_EQ(specification.objOptions.texCoord1Mode, OBJOptions::TEXCOORD0_ZW);
    EXPECT_EQ(specification.heightfieldOptions.textureScale, Vector2(4, 2));
    EXPECT_TRUE(specification.heightfieldOptions.generateBackfaces);
    EXPECT_EQ(specification.colladaOptions.transmissiveChoice, ColladaOptions::INVERTED);
    ASSERT_EQ(specification.preprocess.size(), 2);
    // Preprocess instructions are kept in the order they were written, so the second one is the
    // setTwoSided call.
    EXPECT_EQ(specification.preprocess[1].type, Instruction::SET_TWO_SIDED);

    // A lower-case "never" raises no error but leaves the default OPAQUE, so the mesh merge
    // criterion is case sensitive and silently ignores a name it does not match.
    EXPECT_EQ(read("meshMergeCriterion = \"never\"").meshMergeCriterion, ArticulatedModel::OPAQUE);
    const struct {
        const char* text;
        ColladaOptions::TransmissiveChoice value;
    } choices[] = {{"normal", ColladaOptions::NORMAL},
                   {"inverted", ColladaOptions::INVERTED},
                   {"minimizetransmissives", ColladaOptions::MINIMIZE_TRANSMISSIVES},
                   {"maximizetransmissives", ColladaOptions::MAXIMIZE_TRANSMISSIVES}};
    for (const auto& choice : choices) {
        const ColladaOptions options(Any::fromString(std::string("ColladaOptions { transmissiveChoice = \"") +
                                                     choice.text + "\" }"));
        EXPECT_EQ(options.transmissiveChoice, choice.value) << choice.text;
    }
    // Writing the default angles changes their last bit for one of them.
    EXPECT_EQ(read("cleanGeometrySettings = { maxNormalWeldAngleDegrees = 8 }").cleanGeometrySettings
                  .maxNormalWeldAngleDegrees,
              0.13962635f);
    // Writing 65 gives the stored default bit for bit, so the two specifications compare equal.
    EXPECT_TRUE(read("cleanGeometrySettings = { maxSmoothAngleDegrees = 65 }") == read(""));
    // Writing 8 differs from the default in the last bit, and equality compares the floats
    // exactly, so this pair is unequal.
    EXPECT_FALSE(read("cleanGeometrySettings = { maxNormalWeldAngleDegrees = 8 }") == read(""));
}

TEST_F(ArticulatedModelSpecificationTest, errorsNameWhatIsWrong) {
    // The prefix leaves the table open, so every case that uses it ends with its own closing
    // brace.
    const std::string prefix = "ArticulatedModel::Specification { filename = \"" + file + "\"; ";
    const struct {
        std::string text;
        const char* expected;
    } cases[] = {
        {"ArticulatedModel::Specification { scale = 2 }", "Expected a filename field in ArticulatedModel::Specification"},
        {"{ filename = 3 }", "Must have type"},
        {"\"" + directory / "missing.obj" + "\"", "missing.obj"},
        {prefix + "scael = 2 }", "Unread Any table key \"scael\""},
        {prefix + "cleanGeometrySettings = { weld = 1 } }", "Unread Any table key \"weld\""},
        {prefix + "objOptions = { texCoord1Mode = \"NONE\" } }", "Name must be OBJOptions"},
        {prefix + "objOptions = OBJOptions { texCoord1Mode = \"ZW\" } }", "Unexpected value for texCoord3DMode"},
        {prefix + "ColladaOptions = ColladaOptions { transmissiveChoice = \"Normal\" } }",
         "Unexpected value for transmissiveChoice"},
        {prefix + "preprocess = scale(2) }", "Must have type"},
        {prefix + "heightfieldOptions = HeightfieldOptions(Vector2(4, 2)) }", "Must have type"},
        {prefix + "ColladaOptions = ColladaOptions(\"inverted\") }", "Must have type"},
        {prefix + "heightfieldOptions = ColladaOptions { textureScale = Vector2(4, 2) } }",
         "Name must be HeightfieldOptions"},
        {prefix + "ColladaOptions = HeightfieldOptions { transmissiveChoice = \"inverted\" } }",
         "Name must be ColladaOptions"},
    };
    // Each expected text only has to appear somewhere in the message; a case that raises nothing
    // returns "", so the search fails and the test reports it.
    for (const auto& c : cases) {
        const std::string message = parseError<Specification>(c.text);
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.text << ": " << message;
    }
}

TEST_F(ArticulatedModelSpecificationTest, equalityAndHash) {
    // Scales 1.0, 1.004 and 1.01 truncate to 100, 100 and 101 hundredths.
    const Specification one = read("scale = 1.0");
    const Specification close = read("scale = 1.004");
    const Specification apart = read("scale = 1.01");
    // Equality compares the scale exactly, while the hash only sees hundredths, so equal hashes do
    // not imply equal specifications.
    EXPECT_FALSE(one == close);
    EXPECT_EQ(one.hashCode(), close.hashCode()) << "both truncate to 100 hundredths";
    EXPECT_NE(one.hashCode(), apart.hashCode());

    // Scales whose hundredths no unsigned integer holds still hash, consistently with equality.
    Specification positiveZero = one;
    positiveZero.scale = 0.0f;
    Specification negativeZero = one;
    negativeZero.scale = -0.0f;
    // +0 and -0 compare equal as floats, so they must hash alike to keep the hash consistent with
    // equality.
    EXPECT_TRUE(positiveZero == negativeZero);
    EXPECT_EQ(positiveZero.hashCode(), negativeZero.hashCode());
    Specification negative = one;
    negative.scale = -2.0f;
    Specification notANumber = one;
    notANumber.scale = std::numeric_limits<float>::quiet_NaN();
    Specification otherNaN = one;
    otherNaN.scale = -std::numeric_limits<float>::quiet_NaN();
    // NaNs of either sign must hash alike.
    EXPECT_EQ(notANumber.hashCode(), otherNaN.hashCode());
    // A negative scale and a scale of 1e30 must still give hashes that differ from the scale of 1.
    EXPECT_NE(negative.hashCode(), one.hashCode());
    Specification huge = one;
    huge.scale = 1e30f;
    EXPECT_NE(huge.hashCode(), one.hashCode());

    // A non-default transmissive choice is part of equality.
    EXPECT_FALSE(read("ColladaOptions = ColladaOptions { transmissiveChoice = \"normal\" }") == one);
    // Instructions are compared by their arguments too, so two texcoord scales that differ make
    // the specifications unequal.
    EXPECT_FALSE(read("preprocess = (offsetAndScaleTexCoord1(all(), Vector2(0, 0), Vector2(1, 1)))") ==
                 read("preprocess = (offsetAndScaleTexCoord1(all(), Vector2(0, 0), Vector2(2, 2)))"));
    EXPECT_TRUE(read("preprocess = (mergeAll(\"ALWAYS\", 7))") == read("preprocess = (mergeAll(\"ALWAYS\", 7))"));
    // Without an identifier the arguments after the first still count.
    EXPECT_FALSE(read("preprocess = (mergeAll(\"ALWAYS\", 7))") == read("preprocess = (mergeAll(\"ALWAYS\", 8))"));
}

// Each row lists the instruction type, the part and mesh identifier names it reads, and its first
// non-identifier argument; "" means the field is left empty, or for arg that it is nil.
TEST(ArticulatedModelInstructionTest, callsAndTheirArguments) {
    const struct {
        const char* text;
        Instruction::Type type;
        const char* part;
        const char* mesh;
        const char* arg;
    } cases[] = {
        {"scale(2)", Instruction::SCALE, "", "", "2"},
        {"moveCenterToOrigin()", Instruction::MOVE_CENTER_TO_ORIGIN, "", "", ""},
        {"setCFrame(root(), CFrame())", Instruction::SET_CFRAME, "root()", "", "CFrame()"},
        {"transformGeometry(\"arm\", Matrix4::scale(2))", Instruction::TRANSFORM_GEOMETRY, "arm", "", "Matrix4::scale(2)"},
        {"setTwoSided(all(), true)", Instruction::SET_TWO_SIDED, "", "all()", "true"},
        {"setTwoSided(\"all()\", true)", Instruction::SET_TWO_SIDED, "", "all()", "true"},
        {"removeMesh(root())", Instruction::REMOVE_MESH, "", "root()", ""},
        {"setMaterial(all(), Color3(1, 0, 0), false)", Instruction::SET_MATERIAL, "", "all()", "Color3(1, 0, 0)"},
        {"mergeAll(\"ALWAYS\", 7)", Instruction::MERGE_ALL, "", "", "\"ALWAYS\""},
        {"mergeAll(\"always\")", Instruction::MERGE_ALL, "", "", "\"always\""},
        {"add(\"x\")", Instruction::ADD, "none()", "none()", "\"x\""},
        {"add(\"p\", \"x\")", Instruction::ADD, "p", "none()", "\"x\""},
        {"renameMesh(\"a\", \"b\")", Instruction::RENAME_MESH, "", "a", "\"b\""},
        {"copyTexCoord0ToTexCoord1(all())", Instruction::COPY_TEXCOORD0_TO_TEXCOORD1, "all()", "", ""},
        {"offsetAndScaleTexCoord1(all(), Vector2(0, 0), Vector2(1, 1))", Instruction::OFFSET_AND_SCALE_TEXCOORD1,
         "all()", "", "Vector2(0, 0)"},
    };
    for (const auto& c : cases) {
        const Instruction instruction{Any::fromString(c.text)};
        EXPECT_EQ(instruction.type, c.type) << c.text;
        EXPECT_EQ(instruction.part.name, c.part) << c.text;
        EXPECT_EQ(instruction.mesh.name, c.mesh) << c.text;
        // An empty arg column means the instruction carries a nil argument; otherwise the argument
        // must equal the same text parsed on its own.
        EXPECT_TRUE(*c.arg == '\0' ? instruction.arg.isNil() : instruction.arg == Any::fromString(c.arg)) << c.text;
    }

    const struct {
        const char* text;
        const char* expected;
    } errors[] = {
        {"scale()", "Size must be 1"},
        {"Scale(2)", "Unknown instruction: \"Scale\""},
        {"removeMesh(5)", "Expected a name, integer ID, root(), or all()"},
        {"removeMesh(everything())", "Illegal function call: everything"},
        {"removeMesh(all(1))", "Size must be 0"},
        {"setMaterial(all(), 1, 2, 3)", "Size must be between 2 and 3"},
        {"add(\"p\", \"x\", 3)", "Size must be 1"},
        {"mergeAll()", "Index out of bounds"},
        {"mergeAll(3)", "Must have type"},
        {"{ scale = 2 }", "Must have type"},
    };
    // The message stays empty when nothing is thrown, so the substring check fails and reports the
    // text that was wrongly accepted.
    for (const auto& error : errors) {
        std::string message;
        try {
            Instruction instruction{Any::fromString(error.text)};
        } catch (const ParseError& parseError) {
            message = parseError.message;
        }
        EXPECT_NE(message.find(error.expected), std::string::npos) << error.text << ": " << message;
    }
}

TEST(ArticulatedModelPoseTest, anEmptyContainerIsAnEmptyTableAndOtherValuesAreRefused) {
    // Empty parentheses, brackets, braces and an empty named call are each accepted as an empty
    // table.
    for (const char* text : {"()", "[]", "{}", "PoseSplines()"}) {
        ArticulatedModel::PoseSplineTable table;
        ASSERT_NO_THROW(table = ArticulatedModel::PoseSplineTable(Any::fromString(text))) << text;
        EXPECT_EQ(table.size(), 0) << text;
        ArticulatedModel::Pose pose;
        // Evaluating an empty table writes no frames into the pose.
        table.evaluate(1.0f, pose);
        EXPECT_EQ(pose.frameTable.size(), 0) << text;
    }
    // A number, a string, or an array that holds a value is refused.
    for (const char* text : {"3", "\"arm\"", "(Point3(1, 2, 3))"}) {
        EXPECT_THROW(ArticulatedModel::PoseSplineTable(Any::fromString(text)), ParseError) << text;
    }
}

TEST(ArticulatedModelPoseTest, splinesWriteTheirPartsAndAnimationsWrap) {
    // The arm moves linearly from x = 0 at time 0 to x = 2 at time 2, the leg has no control
    // points, and the hand has a single point at z = 4.
    ArticulatedModel::PoseSplineTable table(Any::fromString(
        "{ arm = PFrameSpline { control = (Vector3(0, 0, 0), Vector3(2, 0, 0)); time = (0, 2); "
        "interpolationMode = \"LINEAR\"; extrapolationMode = \"CLAMP\" }; leg = PFrameSpline { control = (); time = () }; "
        "hand = PFrameSpline { control = (Vector3(0, 0, 4)); time = (0) } }"));
    ArticulatedModel::Pose pose;
    // A default-constructed pose casts shadows, is visible to paths from the eye, and scatters
    // physically for paths from sources.
    const ExpressiveLightScatteringProperties& scattering = pose.expressiveLightScatteringProperties;
    EXPECT_TRUE(scattering.castsShadows && scattering.visibleForPathsFromEye);
    EXPECT_EQ(scattering.behaviorForPathsFromSource, ExpressiveLightScatteringProperties::PHYSICAL);
    // The leg's frame is set beforehand, so the test can show that its empty spline leaves it
    // alone.
    pose.frameTable.set("leg", PhysicsFrame(Quat(), Vector3(0, 7, 0)));
    table.evaluate(1.0f, pose);
    // Halfway through the arm's linear segment, at time 1, x is 1.
    EXPECT_EQ(pose.frameTable.get("arm").translation, Vector3(1, 0, 0));
    EXPECT_EQ(pose.frameTable.get("leg").translation, Vector3(0, 7, 0)) << "an empty spline writes nothing";
    EXPECT_EQ(pose.frameTable.get("hand").translation, Vector3(0, 0, 4)) << "one control point holds at all times";

    ArticulatedModel::Animation animation;
    animation.duration = 2.0;
    animation.poseSpline = table;
    // 5 s wraps to 1 s in the 2 s cycle, and the arm spline gives x = 1 there.
    animation.getCurrentPose(5.0, pose);
    EXPECT_EQ(pose.frameTable.get("arm").translation, Vector3(1, 0, 0)) << "5 s into a 2 s cycle is 1 s";
    // -0.5 s wraps to -0.5 s, since the remainder keeps the dividend's sign; the clamping spline
    // then gives its first point, x = 0.
    animation.getCurrentPose(-0.5, pose);
    EXPECT_EQ(pose.frameTable.get("arm").translation, Vector3(0, 0, 0)) << "the sign is kept; the spline clamps";

    animation.duration = 0.0;
    // At 1.5 s the linear arm would give x = 1.5, so the x = 0 result shows the spline was
    // evaluated at time 0.
    animation.getCurrentPose(1.5, pose);
    EXPECT_EQ(pose.frameTable.get("arm").translation, Vector3(0, 0, 0)) << "no cycle: its start";

    // The spline is copied by value, so editing it leaves the table unchanged.
    PhysicsFrameSpline spline = table.get("arm");
    spline.control[1].rotation = Quat(0, 1, 0, 0);
    spline.control[1].translation = Vector3(2, -3, 5);
    spline.scaleControlPoints(2.0f);
    // Scaling the control points doubles each translation but keeps rotations and times as they
    // were.
    EXPECT_EQ(spline.control[1].translation, Vector3(4, -6, 10));
    EXPECT_EQ(spline.control[1].rotation, Quat(0, 1, 0, 0));
    EXPECT_EQ(spline.time[1], 2.0f);
}

} // namespace
} // namespace Tarrow
