// MD2 parts read from small generated files, and the animation a pose shows as it is simulated.
#include <GLTarrow/model/MD2Model.h>

#include "MD2Fixture.h"

#include <ScopedCommonLog.h>
#include <TemporaryDirectory.h>
#include <VectorExpectations.h>

#include <Tarrow/core/Any.h>
#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/core/ParseError.h>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>

namespace Tarrow {
namespace {

using TarrowTest::MD2Fixture;
using MD2Part = MD2Model::Part;
using Pose = MD2Model::Pose;
using Action = MD2Model::Pose::Action;

std::shared_ptr<MD2Part> partFrom(const std::string& bytes, float scale = 1.0f) {
    BinaryInput input(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()), ENDIAN_LITTLE, "test.md2");
    const std::shared_ptr<MD2Part> part(new MD2Part());
    part->load(input, scale);
    return part;
}

/** 72 frames of the square, frame i lifted by i: every animation up to the end of the downward jump. */
std::shared_ptr<MD2Part> liftedPart() {
    MD2Fixture fixture = MD2Fixture::square();
    fixture.frames.resize(72, fixture.frames[0]);
    for (int i = 0; i < 72; ++i) {
        fixture.frames[size_t(i)].translate[2] = float(i);
    }
    return partFrom(fixture.bytes());
}

using TarrowTest::expectNear;

TEST(MD2PartTest, KeyFramesEnterTheEngineAxesAndUnits) {
    MD2Fixture fixture = MD2Fixture::square();
    fixture.frames[1].scale[0] = 2.0f;
    const auto part = partFrom(fixture.bytes(), 2.0f);
    ASSERT_EQ(part->keyFrames.size(), 2);
    const float unit = 0.07f * 0.55f * 2.0f;
    // File (x, y, z) becomes (-y, z, -x): the file's z is up.
    expectNear(part->keyFrames[0].vertexArray[1], Vector3(0, 0, -unit));
    expectNear(part->keyFrames[0].vertexArray[2], Vector3(-unit, 0, -unit));
    expectNear(part->keyFrames[1].vertexArray[1], Vector3(0, 2 * unit, -2 * unit));
    expectNear(part->keyFrames[1].vertexArray[3], Vector3(-unit, 2 * unit, 0));
    // Normals take the axis change alone; an index past the table reads as its last entry.
    EXPECT_EQ(part->keyFrames[0].normalIndexArray[3], 161);
    expectNear(MD2Model::normalTable()[0], Vector3(0.0f, 0.850651f, 0.525731f));
    EXPECT_EQ(part->skinNames.size(), 1);
    EXPECT_EQ(part->skinNames[0], "players/test/skin.pcx");
}

TEST(MD2PartTest, TrianglesAreReversedAndWeldedPerTextureCoordinate) {
    const auto part = partFrom(MD2Fixture::square().bytes());
    // The last file triangle comes first, every triangle with its corners reversed. Vertex 0 first
    // appears with (0, 16); its use with (0, 0) becomes the copy 4. Vertex 2 is used twice alike.
    const int expected[] = {3, 2, 0, 2, 1, 4};
    ASSERT_EQ(part->indexArray.size(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(part->indexArray[i], expected[i]) << i;
    }
    ASSERT_EQ(part->texCoordArray.size(), 5);
    EXPECT_EQ(part->texCoordArray[0], Vector2(0.0f, 0.5f));
    EXPECT_EQ(part->texCoordArray[4], Vector2(0.0f, 0.0f));
    // The skin's size maps to (1, 1).
    EXPECT_EQ(part->texCoordArray[2], Vector2(1.0f, 1.0f));
    for (const MD2Part::KeyFrame& frame : part->keyFrames) {
        ASSERT_EQ(frame.vertexArray.size(), 5);
        EXPECT_EQ(frame.vertexArray[4], frame.vertexArray[0]);
        EXPECT_EQ(frame.normalIndexArray[4], frame.normalIndexArray[0]);
    }
    // The copy joins its original again in the welded adjacency.
    EXPECT_EQ(part->faceArray.size(), 2);
    EXPECT_LT(part->numWeldedBoundaryEdges, part->numBoundaryEdges);
    EXPECT_EQ(part->numWeldedBoundaryEdges, 4);
    EXPECT_GT(part->mainMemorySize(), size_t(0));
}

TEST(MD2PartTest, GLCommandsAreFansAndStripsUpToTheZeroCount) {
    // The header's count is not what ends the list: the zero count is.
    const MD2Fixture fixture = MD2Fixture::square();
    const auto part = partFrom(fixture.corrupt(MD2Fixture::NUM_GLCOMMANDS, 1000));
    ASSERT_EQ(part->glCommands.size(), 2);
    EXPECT_EQ(part->glCommands[0].primitive, 6);
    EXPECT_EQ(part->glCommands[0].entries.size(), 4);
    EXPECT_EQ(part->glCommands[0].entries[3].vertexIndex, 3);
    EXPECT_EQ(part->glCommands[0].entries[1].s, 1.0f);
    EXPECT_EQ(part->glCommands[1].primitive, 5);
    EXPECT_EQ(part->glCommands[1].entries.size(), 3);
}

TEST(MD2PartTest, AnimationBoundsCoverTheirFramesAndZeroPastTheFile) {
    // 72 frames, frame i lifted by i: standing up to the end of the downward jump.
    const auto part = liftedPart();
    const float unit = 0.07f * 0.55f;
    const AABox& stand = part->animationBoundingBox[MD2Model::STAND];
    EXPECT_NEAR(stand.low().y, 0.0f, 1e-6f);
    EXPECT_NEAR(stand.high().y, 39 * unit, 1e-5f);
    EXPECT_EQ(part->animationBoundingBox[MD2Model::JUMP], part->animationBoundingBox[MD2Model::JUMP_DOWN]);
    EXPECT_EQ(part->animationBoundingSphere[MD2Model::JUMP].radius,
              part->animationBoundingSphere[MD2Model::JUMP_DOWN].radius);
    // FLIP needs frames 72 to 83.
    EXPECT_EQ(part->animationBoundingBox[MD2Model::FLIP], AABox(Vector3::zero(), Vector3::zero()));
    EXPECT_EQ(part->animationBoundingSphere[MD2Model::FLIP].radius, 0.0f);
    // The smaller sphere: for RUN (frames 40 to 45, far above the origin) the box's.
    const Sphere& run = part->animationBoundingSphere[MD2Model::RUN];
    EXPECT_GT(run.center.y, 40 * unit);
    EXPECT_LT(run.radius, 40 * unit);
    EXPECT_NEAR(part->boundingSphere.radius, (part->keyFrames[71].vertexArray[2]).length(), 1e-5f);
}

TEST(MD2PartTest, BoundsDuringAFadeAlsoCoverTheAnimationFadedFrom) {
    // Frame i lifted by i, so an animation's box spans the heights of its frames.
    const auto part = liftedPart();
    const float unit = 0.07f * 0.55f;
    const struct {
        const char* what;
        int animation;
        double time;
        int previousFrame;
        int lowFrame, highFrame;
    } cases[] = {
        {"playing, its own frames alone", MD2Model::ATTACK, 0.1, 10, 46, 53},
        {"fading from standing (code 0)", MD2Model::ATTACK, -0.05, 10, 0, 53},
        {"fading from standing's last frame", MD2Model::ATTACK, -0.05, 39, 0, 53},
        {"fading from running", MD2Model::ATTACK, -0.05, 40, 40, 53},
        {"fading from a later animation", MD2Model::RUN, -0.05, 50, 40, 53},
        {"fading from a frame past the table", MD2Model::RUN, -0.05, 300, 40, 45},
    };
    for (const auto& c : cases) {
        Pose pose(c.animation, c.time);
        pose.previousFrame = c.previousFrame;
        AABox box;
        Sphere sphere;
        part->getBounds(pose, box, sphere);
        EXPECT_NEAR(box.low().y, float(c.lowFrame) * unit, 1e-5f) << c.what;
        EXPECT_NEAR(box.high().y, float(c.highFrame) * unit, 1e-5f) << c.what;
        for (const Vector3& corner : {box.low(), box.high()}) {
            EXPECT_LE((corner - sphere.center).length(), sphere.radius + 1e-5f) << c.what;
        }
    }
}

TEST(MD2PartTest, AFileWithTooFewVerticesIsLoggedAsCorrupted) {
    TarrowTest::ScopedCommonLog log;
    MD2Fixture fixture = MD2Fixture::square();
    for (MD2Fixture::Frame& frame : fixture.frames) {
        frame.vertices.resize(2);
    }
    const auto part = partFrom(fixture.bytes());
    EXPECT_NE(log.contents().find("Warning: \"test.md2\" is corrupted and is not being loaded."), std::string::npos);
    EXPECT_EQ(part->keyFrames.size(), 2);
    EXPECT_EQ(part->keyFrames[0].vertexArray.size(), 0);
    EXPECT_EQ(part->indexArray.size(), 0);
    EXPECT_TRUE(part->empty());
}

TEST(MD2PartTest, AOneTriangleFileLoads) {
    // Three vertices are the fewest a file may have.
    TarrowTest::ScopedCommonLog log;
    MD2Fixture fixture = MD2Fixture::square();
    fixture.triangles = {{{0, 1, 2}, {0, 1, 2}}};
    for (MD2Fixture::Frame& frame : fixture.frames) {
        frame.vertices.resize(3);
    }
    fixture.glCommands.clear();
    const auto part = partFrom(fixture.bytes());
    EXPECT_EQ(log.contents().find("corrupted"), std::string::npos) << log.contents();
    EXPECT_FALSE(part->empty());
    ASSERT_EQ(part->indexArray.size(), 3);
    EXPECT_EQ(part->indexArray[0], 2);
    EXPECT_EQ(part->indexArray[1], 1);
    EXPECT_EQ(part->indexArray[2], 0);
    ASSERT_EQ(part->keyFrames.size(), 2);
    EXPECT_EQ(part->keyFrames[1].vertexArray.size(), 3);
    EXPECT_EQ(part->faceArray.size(), 1);
    EXPECT_EQ(part->numBoundaryEdges, 3);
}

TEST(MD2PartTest, FramesLargerThanTheirPackedSizeAreSteppedByTheFrameSize) {
    // Padding after each frame but the last: the header's frame size steps from frame to frame, and
    // the last frame needs only its packed bytes.
    MD2Fixture fixture = MD2Fixture::square();
    fixture.framePadding = 12;
    const std::string bytes = fixture.bytes();
    const auto part = partFrom(bytes);
    const auto plain = partFrom(MD2Fixture::square().bytes());
    ASSERT_EQ(part->keyFrames.size(), 2);
    for (int f = 0; f < 2; ++f) {
        ASSERT_EQ(part->keyFrames[f].vertexArray.size(), plain->keyFrames[f].vertexArray.size());
        for (int v = 0; v < part->keyFrames[f].vertexArray.size(); ++v) {
            EXPECT_EQ(part->keyFrames[f].vertexArray[v], plain->keyFrames[f].vertexArray[v]) << f << " " << v;
            EXPECT_EQ(part->keyFrames[f].normalIndexArray[v], plain->keyFrames[f].normalIndexArray[v]) << f << " " << v;
        }
    }
    // The file may end right after the last frame's packed bytes, not one byte before.
    int32_t offsetFrames;
    std::memcpy(&offsetFrames, &bytes[4 * MD2Fixture::OFFSET_FRAMES], 4);
    const int32_t end = offsetFrames + (40 + 4 * 4 + 12) + (40 + 4 * 4);
    for (const int32_t length : {end, end - 1}) {
        std::string cut = bytes.substr(0, size_t(length));
        // No drawing list after the frames.
        std::memcpy(&cut[4 * MD2Fixture::OFFSET_GLCOMMANDS], &length, 4);
        if (length == end) {
            EXPECT_EQ(partFrom(cut)->keyFrames.size(), 2);
        } else {
            EXPECT_THROW(partFrom(cut), ParseError);
        }
    }
}

TEST(MD2PartTest, MalformedFilesRaiseAParseErrorNamingTheFile) {
    const MD2Fixture square = MD2Fixture::square();
    const std::string good = square.bytes();
    MD2Fixture badVertex = square;
    badVertex.triangles[1].vertex[2] = 4;
    MD2Fixture badTexCoord = square;
    badTexCoord.triangles[0].texCoord[1] = 5;
    MD2Fixture badCommand = square;
    badCommand.glCommands[1].vertices[2] = 4;
    MD2Fixture hugeCommand = square;
    hugeCommand.glCommands[0].count = INT_MIN;
    const int32_t frames = 68 + 64 + 20 + 24;
    // Without frames nothing else bounds the vertex count.
    std::string noFramesManyVertices = square.corrupt(MD2Fixture::NUM_FRAMES, 0);
    const int32_t manyVertices = 1 << 30;
    std::memcpy(&noFramesManyVertices[4 * MD2Fixture::NUM_VERTICES], &manyVertices, 4);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"cut in the header", good.substr(0, 40)},
        {"cut in the frames", good.substr(0, size_t(frames) + 20)},
        {"cut in the GL commands", good.substr(0, good.size() - 10)},
        // The last four bytes are the count of a command whose vertices are missing.
        {"cut after a GL command's count", good.substr(0, good.size() - 4 - 36)},
        {"negative vertex count", square.corrupt(MD2Fixture::NUM_VERTICES, -1)},
        {"negative triangle count", square.corrupt(MD2Fixture::NUM_TRIANGLES, -5)},
        {"more vertices than 16-bit indices reach", noFramesManyVertices},
        {"too many triangles", square.corrupt(MD2Fixture::NUM_TRIANGLES, 1000000)},
        {"too many frames", square.corrupt(MD2Fixture::NUM_FRAMES, 10)},
        {"skin names past the end", square.corrupt(MD2Fixture::OFFSET_SKINS, int32_t(good.size()) - 10)},
        {"negative offset", square.corrupt(MD2Fixture::OFFSET_TEXCOORDS, -8)},
        {"frames smaller than their vertices", square.corrupt(MD2Fixture::FRAME_SIZE, 50)},
        {"more vertices than the frames hold", square.corrupt(MD2Fixture::NUM_VERTICES, 5)},
        {"skin width 0", square.corrupt(MD2Fixture::SKIN_WIDTH, 0)},
        {"GL commands outside", square.corrupt(MD2Fixture::OFFSET_GLCOMMANDS, 1 << 30)},
        {"vertex index out of range", badVertex.bytes()},
        {"texture-coordinate index out of range", badTexCoord.bytes()},
        {"GL command vertex out of range", badCommand.bytes()},
        {"GL command count of INT_MIN", hugeCommand.bytes()},
    };
    // The offset of an empty block may point anywhere.
    MD2Fixture noSkins = square;
    noSkins.skins.clear();
    EXPECT_NO_THROW(partFrom(noSkins.corrupt(MD2Fixture::OFFSET_SKINS, 1 << 30)));
    // A block at offset 0 lies inside the file, however odd its bytes.
    EXPECT_NO_THROW(partFrom(square.corrupt(MD2Fixture::OFFSET_TEXCOORDS, 0)));

    TarrowTest::TemporaryDirectory folder;
    for (const auto& c : cases) {
        const std::string path = folder.write("bad.md2", c.bytes);
        const std::shared_ptr<MD2Part> part(new MD2Part());
        try {
            part->load(path, 1.0f);
            ADD_FAILURE() << c.what << ": loaded";
        } catch (const ParseError& error) {
            EXPECT_EQ(error.filename, path) << c.what;
            EXPECT_EQ(error.message.rfind("MD2Model::Part::load(): ", 0), 0u) << c.what << ": " << error.message;
        }
    }
}

TEST(MD2PartTest, FaultsAreReportedAtTheirField) {
    const MD2Fixture square = MD2Fixture::square();
    MD2Fixture noFrames = square;
    noFrames.frames.clear();
    const struct {
        MD2Fixture::Field field;
        int32_t value;
        const char* named;
    } cases[] = {
        {MD2Fixture::FRAME_SIZE, -1, "frame size is -1"},
        {MD2Fixture::NUM_SKINS, -2, "skin count is -2"},
        {MD2Fixture::NUM_VERTICES, -3, "vertex count is -3"},
        {MD2Fixture::NUM_TEXCOORDS, -4, "texture-coordinate count is -4"},
        {MD2Fixture::NUM_TRIANGLES, -5, "triangle count is -5"},
        {MD2Fixture::NUM_FRAMES, -6, "frame count is -6"},
        {MD2Fixture::SKIN_WIDTH, 0, "skin size 0 x 32"},
        {MD2Fixture::NUM_VERTICES, 65537, "65537 vertices"},
    };
    for (const auto& c : cases) {
        // Without frames the vertex count is bounded only by the 16-bit indices.
        const MD2Fixture& base = c.value == 65537 ? noFrames : square;
        try {
            partFrom(base.corrupt(c.field, c.value));
            ADD_FAILURE() << c.named << ": loaded";
        } catch (const ParseError& error) {
            EXPECT_EQ(error.byte, 4 * int64_t(c.field)) << c.named;
            EXPECT_NE(error.message.find(c.named), std::string::npos) << error.message;
        }
    }

    // A block that runs past the end of the file is reported by name at its offset.
    const struct {
        MD2Fixture::Field count, offset;
        const char* named;
    } blocks[] = {
        {MD2Fixture::NUM_SKINS, MD2Fixture::OFFSET_SKINS, "the skin names (1000000 x 64 bytes"},
        {MD2Fixture::NUM_TEXCOORDS, MD2Fixture::OFFSET_TEXCOORDS, "the texture coordinates (1000000 x 4 bytes"},
        {MD2Fixture::NUM_TRIANGLES, MD2Fixture::OFFSET_TRIANGLES, "the triangles (1000000 x 12 bytes"},
    };
    for (const auto& block : blocks) {
        const std::string corrupted = square.corrupt(block.count, 1000000);
        int32_t offset = 0;
        std::memcpy(&offset, &corrupted[4 * block.offset], 4);
        try {
            partFrom(corrupted);
            ADD_FAILURE() << block.named << ": loaded";
        } catch (const ParseError& error) {
            EXPECT_EQ(error.byte, int64_t(offset)) << block.named;
            EXPECT_NE(error.message.find(block.named), std::string::npos) << error.message;
        }
    }

    // A drawing-list vertex out of range is reported at its index: the third entry of the second
    // command, after the first command's count and four entries of 12 bytes.
    MD2Fixture badCommand = square;
    badCommand.glCommands[1].vertices[2] = 4;
    const std::string bytes = badCommand.bytes();
    int32_t offsetGLCommands = 0;
    std::memcpy(&offsetGLCommands, &bytes[4 * MD2Fixture::OFFSET_GLCOMMANDS], 4);
    try {
        partFrom(bytes);
        ADD_FAILURE() << "loaded";
    } catch (const ParseError& error) {
        EXPECT_EQ(error.byte, int64_t(offsetGLCommands) + (4 + 4 * 12) + 4 + 2 * 12 + 8);
        EXPECT_NE(error.message.find("vertex 4 of 4"), std::string::npos) << error.message;
    }
}

TEST(MD2PartTest, MainMemorySizeCountsEachArrayAtItsRecordSize) {
    const auto part = partFrom(MD2Fixture::square().bytes());
    ASSERT_EQ(part->keyFrames.size(), 2);
    size_t commands = 0;
    for (const MD2Part::GLCommand& command : part->glCommands) {
        commands += 48 + 12 * size_t(command.entries.size());
    }
    size_t adjacencyLists = 0;
    for (const MeshAlg::VertexAdjacency& vertex : part->vertexAdjacencyArray) {
        adjacencyLists += 4 * size_t(vertex.edgeIndex.size() + vertex.faceIndex.size());
    }
    // Two triangles over five vertices (four and a copy, which keeps them from sharing an edge), two frames.
    ASSERT_EQ(part->faceArray.size(), 2);
    ASSERT_EQ(part->edgeArray.size(), 6);
    ASSERT_EQ(part->vertexAdjacencyArray.size(), 5);
    ASSERT_EQ(part->texCoordArray.size(), 5);
    ASSERT_EQ(part->indexArray.size(), 6);
    const size_t expected = 112 + 16 * 6 + commands + 40 * 5 + adjacencyLists + 24 * 2 + 8 * 5 + 4 * 6 + 2 * (80 + 13 * 5);
    EXPECT_EQ(part->mainMemorySize(), expected);
    // The welded arrays and the skin names are not counted.
    part->weldedEdgeArray.clear();
    part->skinNames.clear();
    EXPECT_EQ(part->mainMemorySize(), expected);
}

struct FrameCase {
    const char* what;
    int animation;
    double time;
    int previousFrame;
    int kf0;
    int kf1;
    float alpha;
};

TEST(MD2ModelAnimationTest, FrameNumbersOfPoses) {
    const double down = 5.0 / 7.0;
    const FrameCase cases[] = {
        {"a new pose", MD2Model::STAND, 0.0, 0, 0, 1, 0.0f},
        {"standing, half a frame in", MD2Model::STAND, 0.5 / 9.0, 0, 0, 1, 0.5f},
        {"standing wraps to its first frame", MD2Model::STAND, 39.5 / 9.0, 0, 39, 0, 0.5f},
        {"a fade's start shows the previous frame", MD2Model::RUN, -0.125, 12, 12, 40, 0.0f},
        {"halfway through a fade", MD2Model::RUN, -0.0625, 12, 12, 40, 0.5f},
        {"a previous frame past the table fades from the start", MD2Model::RUN, -0.0625, 197, 40, 40, 0.5f},
        {"backwards fades to the last frame", -MD2Model::RUN, -0.0625, 12, 12, 45, 0.5f},
        {"backwards at 0 shows the wrap point", -MD2Model::RUN, 0.0, 0, 40, 41, 0.0f},
        {"backwards a frame later", -MD2Model::RUN, 0.1, 0, 45, 40, 0.0f},
        {"a one-shot holds its last frame", MD2Model::ATTACK, 5.0, 0, 53, 53, 0.0f},
        {"a one-shot backwards past its start holds its first", -MD2Model::ATTACK, 5.0, 0, 46, 46, 0.0f},
        {"half a frame past its start it holds its first unblended", -MD2Model::ATTACK, 0.75, 0, 46, 46, 0.0f},
        {"a code outside the table stands", 99, 0.0, 0, 0, 1, 0.0f},
        {"jump: rising", MD2Model::JUMP, 0.3, 0, 68, 69, 0.9f},
        {"jump: hanging", MD2Model::JUMP, down + 0.02, 0, 66, 67, 0.0f},
        {"jump: falling", MD2Model::JUMP, 1.1 * down + 0.3, 0, 68, 69, 0.1f},
        {"jump: the next cycle rises again", MD2Model::JUMP, 1.5 + 0.3, 0, 68, 69, 0.9f},
        {"a huge time still gives frames in range", MD2Model::STAND, 1e30, 0, -1, -1, -1.0f},
    };
    for (const FrameCase& c : cases) {
        Pose pose;
        pose.animation = c.animation;
        pose.time = c.time;
        pose.previousFrame = c.previousFrame;
        int kf0 = -2, kf1 = -2;
        float alpha = -2;
        MD2Model::computeFrameNumbers(pose, kf0, kf1, alpha);
        if (c.kf0 < 0) {
            EXPECT_TRUE(kf0 >= 0 && kf0 <= 39 && kf1 >= 0 && kf1 <= 39) << c.what;
            EXPECT_TRUE(alpha >= 0.0f && alpha < 1.0f) << c.what;
            continue;
        }
        EXPECT_EQ(kf0, c.kf0) << c.what;
        EXPECT_EQ(kf1, c.kf1) << c.what;
        EXPECT_NEAR(alpha, c.alpha, 5e-3f) << c.what;
    }
    EXPECT_NEAR(MD2Model::animationLength(MD2Model::JUMP), 1.5, 1e-6);
    EXPECT_NEAR(MD2Model::animationLength(MD2Model::RUN), 0.6, 1e-6);
    EXPECT_NEAR(MD2Model::animationLength(MD2Model::JUMP_DOWN), down, 1e-6);
}

TEST(MD2ModelAnimationTest, TheActionStateMachine) {
    const auto step = [](Pose pose, double dt, const Action& action) {
        pose.onSimulation(dt, action);
        return pose;
    };
    Action none;
    Action crouch;
    crouch.crouching = true;

    // An attack that has run its 0.7 s returns to standing, fading from its last frame.
    Pose attack(MD2Model::ATTACK, 0.65);
    Pose after = step(attack, 0.1, none);
    EXPECT_EQ(after.animation, MD2Model::STAND);
    EXPECT_EQ(after.previousFrame, 53);
    EXPECT_EQ(after.time, -0.125);

    // Pain during any pain, crouched pain included, changes nothing; pain during standing starts it.
    Action pain2;
    pain2.pain2 = true;
    for (const int hurting : {MD2Model::PAIN_A, MD2Model::PAIN_B, MD2Model::PAIN_C, MD2Model::CROUCH_PAIN}) {
        after = step(Pose(hurting, 0.1), 0.1, pain2);
        EXPECT_EQ(after.animation, hurting);
        EXPECT_NEAR(after.time, 0.2, 1e-12) << hurting;
    }
    EXPECT_EQ(step(Pose(MD2Model::STAND, 0.0), 0.1, pain2).animation, MD2Model::PAIN_B);

    // A death while crouching is the crouched death, and nothing moves it afterwards.
    Action death2 = crouch;
    death2.death2 = true;
    after = step(Pose(MD2Model::CROUCH_STAND, 1.0), 0.1, death2);
    EXPECT_EQ(after.animation, MD2Model::CROUCH_DEATH);
    Action everything;
    everything.movingForward = everything.attack = everything.jump = everything.pain1 = everything.death1 = true;
    EXPECT_EQ(step(after, 0.1, everything).animation, MD2Model::CROUCH_DEATH);

    // Without an action, running and crouched walking both stop to STAND (the crouch map needs crouching).
    EXPECT_EQ(step(Pose(MD2Model::RUN, 0.2), 0.1, none).animation, MD2Model::STAND);
    EXPECT_EQ(step(Pose(MD2Model::CROUCH_WALK, 0.2), 0.1, none).animation, MD2Model::STAND);
    Action forward = crouch;
    forward.movingForward = true;
    EXPECT_EQ(step(Pose(MD2Model::STAND, 0.2), 0.1, forward).animation, MD2Model::CROUCH_WALK);
    Action backward;
    backward.movingBackward = true;
    EXPECT_EQ(step(Pose(MD2Model::STAND, 0.2), 0.1, backward).animation, -MD2Model::RUN);

    // A jump during a jump goes on; it ends in STAND after 1.5 s.
    Action jump;
    jump.jump = true;
    after = step(Pose(MD2Model::JUMP, 0.5), 0.1, jump);
    EXPECT_EQ(after.animation, MD2Model::JUMP);
    EXPECT_NEAR(after.time, 0.6, 1e-12);
    EXPECT_EQ(step(Pose(MD2Model::JUMP, 1.45), 0.1, none).animation, MD2Model::STAND);

    // A one-shot ends the moment its time reaches its length, not a step later.
    for (const int oneShot : {int(MD2Model::ATTACK), int(MD2Model::JUMP)}) {
        const double length = MD2Model::animationLength(oneShot);
        EXPECT_EQ(step(Pose(oneShot, length), 0.0, none).animation, MD2Model::STAND) << oneShot;
        EXPECT_EQ(step(Pose(oneShot, std::nextafter(length, 0.0)), 0.0, none).animation, oneShot) << oneShot;
    }

    // A NaN step leaves the time alone.
    after = step(Pose(MD2Model::STAND, 0.25), std::nan(""), none);
    EXPECT_EQ(after.time, 0.25);
    EXPECT_EQ(after.animation, MD2Model::STAND);
}

TEST(MD2ModelAnimationTest, PoseTimesAreKeptInRange) {
    EXPECT_EQ(Pose(MD2Model::STAND, 250000.0).time, 50000.0);
    EXPECT_EQ(Pose(MD2Model::STAND, 200000.0).time, 100000.0);
    EXPECT_EQ(Pose(MD2Model::STAND, 99.0).time, 99.0);
    EXPECT_EQ(Pose(MD2Model::STAND, INFINITY).time, 0.0);
}

TEST(MD2ModelAnimationTest, ComputeFrameBlendsKeyFramesAndFallsBackToFrameZero) {
    const auto part = partFrom(MD2Fixture::square().bytes());
    const float lift = 0.07f * 0.55f * 2.0f;
    MeshAlg::Geometry geometry;
    part->computeFrame(Pose(MD2Model::STAND, 0.5 / 9.0), geometry, false);
    ASSERT_EQ(geometry.vertexArray.size(), 5);
    EXPECT_NEAR(geometry.vertexArray[1].y, lift / 2, 1e-4f);
    expectNear(geometry.normalArray[0], MD2Model::normalTable()[0]);
    // RUN needs frames 40 to 45: the part has two, so frame 0 shows.
    part->computeFrame(Pose(MD2Model::RUN, 0.05), geometry, true);
    EXPECT_EQ(geometry.vertexArray[1].y, 0.0f);
    expectNear(geometry.normalArray[0], -MD2Model::normalTable()[0]);

    const std::shared_ptr<MD2Part> empty(new MD2Part());
    empty->computeFrame(Pose(), geometry, false);
    EXPECT_EQ(geometry.vertexArray.size(), 0);
}

TEST(MD2ModelAnimationTest, TheFixedFrameTable) {
    // first, last, frames per second, loops: the key frames every MD2 character is authored with.
    const MD2Model::AnimationTableEntry expected[MD2Model::NUM_ANIMATIONS] = {
        {0, 39, 9, true},     {40, 45, 10, true},   {46, 53, 10, false},  {54, 57, 7, false},   {58, 61, 7, false},
        {62, 65, 7, false},   {66, 71, 7, false},   {72, 83, 7, false},   {84, 94, 7, false},   {95, 111, 10, false},
        {112, 122, 7, false}, {123, 134, 6, false}, {135, 153, 10, true}, {154, 159, 7, true},  {160, 168, 10, false},
        {169, 172, 7, false}, {173, 177, 5, false}, {178, 183, 7, false}, {184, 189, 7, false}, {190, 197, 7, false},
        {0, 0, 0, false}};
    for (int code = 0; code < MD2Model::NUM_ANIMATIONS; ++code) {
        const MD2Model::AnimationTableEntry& row = MD2Model::animationTable(code);
        EXPECT_EQ(row.first, expected[code].first) << code;
        EXPECT_EQ(row.last, expected[code].last) << code;
        EXPECT_EQ(row.rate, expected[code].rate) << code;
        EXPECT_EQ(row.loops, expected[code].loops) << code;
        if (code == MD2Model::JUMP) {
            continue;
        }
        // A new pose shows the first frame; a backwards one starts from its last.
        int kf0, kf1;
        float alpha;
        MD2Model::computeFrameNumbers(Pose(code, 0.0), kf0, kf1, alpha);
        EXPECT_EQ(kf0, expected[code].first) << code;
        Pose backwards(-code, -0.125);
        backwards.previousFrame = 5;
        MD2Model::computeFrameNumbers(backwards, kf0, kf1, alpha);
        EXPECT_EQ(kf1, code == 0 ? expected[code].first : expected[code].last) << code;
    }
}

TEST(MD2ModelAnimationTest, ComputeFrameInterpolatesEveryCoordinate) {
    // Frame 1 is moved and stretched on every file axis, and frame 0 is away from the origin, so a
    // blend that mixes up its ends or its axes lands elsewhere.
    MD2Fixture fixture = MD2Fixture::square();
    fixture.frames[0].translate[0] = 3.0f;
    fixture.frames[0].translate[1] = -2.0f;
    fixture.frames[0].translate[2] = 1.0f;
    fixture.frames[1].scale[0] = 2.0f;
    fixture.frames[1].scale[1] = 3.0f;
    fixture.frames[1].translate[0] = -1.0f;
    fixture.frames[1].translate[1] = 4.0f;
    const auto part = partFrom(fixture.bytes());
    MeshAlg::Geometry geometry;
    part->computeFrame(Pose(MD2Model::STAND, 0.25 / 9.0), geometry, false);
    ASSERT_EQ(geometry.vertexArray.size(), 5);
    const float unit = 0.07f * 0.55f;
    // File vertex 2 is (1, 1, 0): (4, -1, 1) in frame 0 and (1, 7, 2) in frame 1; a quarter of the way
    // is (3.25, 1, 1.25), which the engine sees as (-1, 1.25, -3.25).
    expectNear(geometry.vertexArray[2], Vector3(-1.0f, 1.25f, -3.25f) * unit);
    for (int i = 0; i < 5; ++i) {
        const Vector3& a = part->keyFrames[0].vertexArray[i];
        const Vector3& b = part->keyFrames[1].vertexArray[i];
        expectNear(geometry.vertexArray[i], a * 0.75f + b * 0.25f);
    }
}

TEST(MD2ModelAnimationTest, AFramePastTheLastKeyFrameShowsFrameZero) {
    // 39 key frames for STAND's 40: a blend that needs frame 39 shows frame 0 instead, whichever end
    // of the blend it is.
    MD2Fixture fixture = MD2Fixture::square();
    fixture.frames.resize(39, fixture.frames[0]);
    for (int i = 0; i < 39; ++i) {
        fixture.frames[size_t(i)].translate[0] = float(i + 1);
    }
    const auto part = partFrom(fixture.bytes());
    ASSERT_EQ(part->keyFrames.size(), 39);
    MeshAlg::Geometry geometry;
    for (const double frame : {38.5, 39.5}) {
        part->computeFrame(Pose(MD2Model::STAND, frame / 9.0), geometry, false);
        ASSERT_EQ(geometry.vertexArray.size(), 5);
        expectNear(geometry.vertexArray[1], part->keyFrames[0].vertexArray[1]);
    }
}

TEST(MD2ModelSpecificationTest, TableKeysInAnyCaseAndUnknownKeys) {
    const MD2Model::Specification s(
        Any::fromString("MD2Model::Specification { NegateNormals = true; SCALE = 2.5; }"));
    EXPECT_TRUE(s.negateNormals);
    EXPECT_EQ(s.scale, 2.5f);
    EXPECT_TRUE(s.filename.empty());
    EXPECT_TRUE(s.weaponFilename.empty());
    try {
        MD2Model::Specification(Any::fromString("MD2Model::Specification { scalee = 2; }"));
        ADD_FAILURE() << "an unknown key was accepted";
    } catch (const ParseError& error) {
        EXPECT_NE(error.message.find("Unknown key: scalee"), std::string::npos) << error.message;
    }
    EXPECT_THROW(MD2Model::Specification(Any::fromString("MD3Model::Specification { scale = 2; }")), ParseError);
}

} // namespace
} // namespace Tarrow
