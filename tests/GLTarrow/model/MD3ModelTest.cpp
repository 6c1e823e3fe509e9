// MD3 files read from small generated data, "animation.cfg" and ".skin" text, frame numbers and
// blends, pose sequences and specifications.
#include <GLTarrow/model/MD3Model.h>
#include <GLTarrow/model/MD3PoseSequence.h>
#include <GLTarrow/model/ModelHit.h>

#include "MD3Fixture.h"

#include <ScopedCommonLog.h>
#include <TemporaryDirectory.h>
#include <VectorExpectations.h>

#include <Tarrow/core/Any.h>
#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/core/TextInput.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace Tarrow {
namespace {

using TarrowTest::MD3Fixture;

bool loadPart(MD3Part& part, const std::string& bytes) {
    BinaryInput input(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()), ENDIAN_LITTLE, "test.md3");
    return part.load(input, "lower");
}

using TarrowTest::expectNear;

MD3Fixture twoFrames() {
    MD3Fixture f;
    MD3Fixture::Frame frame;
    MD3Fixture::Tag torso;
    torso.name = "tag_torso";
    torso.origin = {30, 0, 0};
    frame.tags = {torso};
    f.frames = {frame, frame};
    f.surfaces = {MD3Fixture::square("l_legs", 1.0f, 0, 0, 2), MD3Fixture::square("l_feet", 0.5f, 0, -1, 2)};
    return f;
}

TEST(MD3PartTest, AxesUnitsTagsAndChainedSurfaces) {
    MD3Fixture f = twoFrames();
    f.surfaces[0].vertices[1][0] = {64, 0, 0, 0};
    // A tag repeated within a frame keeps its last record.
    MD3Fixture::Tag again;
    again.name = "tag_torso";
    again.origin = {0, 0, 60};
    f.frames[1].tags.push_back(again);
    f.frames[0].tags.push_back(f.frames[0].tags[0]);
    // The second frame's local origin, file (0, 0, 30), is the engine's (0, 1, 0).
    f.frames[1].localOrigin = {0, 0, 30};
    MD3Part part = *MD3Part::create();
    ASSERT_TRUE(loadPart(part, f.bytes()));
    EXPECT_EQ(part.name, "lower");
    ASSERT_EQ(part.frames.size(), 2);
    ASSERT_EQ(part.surfaces.size(), 2);
    EXPECT_EQ(part.surfaces[0].name, "l_legs");
    EXPECT_EQ(part.surfaces[1].name, "l_feet");
    // File (64, 0, 0) is (0, 0, -1/30); a packed normal of 0 is the file's +z, the engine's +y.
    expectNear(part.surfaces[0].frames[1].vertexArray[0], Vector3(0, 0, -1.0f / 30.0f));
    expectNear(part.surfaces[0].frames[1].normalArray[0], Vector3(0, 1, 0));
    expectNear(part.surfaces[0].frames[0].normalArray[0], Vector3(0, 0, 1));
    expectNear(part.surfaces[1].frames[0].vertexArray[0], Vector3(-0.25f, -1.25f, 0));
    EXPECT_EQ(part.surfaces[1].indexArray.size(), 6);
    // Unit file axes give the identity; the origin (30, 0, 0) is (0, 0, -1).
    const CoordinateFrame* tag = part.frames[0].tags.getPointer("tag_torso");
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->rotation, Matrix3::identity());
    expectNear(tag->translation, Vector3(0, 0, -1));
    expectNear(part.frames[1].tags.get("tag_torso").translation, Vector3(0, 2, 0));
    // Halfway between the two frames, moved by half the second frame's local origin, and the
    // identity for a tag the part lacks.
    expectNear(part.tagFrame(0, 1, 0.5f, "tag_torso").translation, Vector3(0, 1.5f, -0.5f));
    expectNear(part.tagFrame(1, 0, 0.25f, "tag_torso").translation, Vector3(0, 2.25f, -0.25f));
    // A tag that only one of the two frames has holds still too.
    MD3Fixture renamed = twoFrames();
    renamed.frames[1].tags[0].name = "tag_weapon";
    MD3Part partial = *MD3Part::create();
    ASSERT_TRUE(loadPart(partial, renamed.bytes()));
    EXPECT_EQ(partial.tagFrame(0, 1, 0.5f, "tag_torso").translation, Vector3::zero());
    EXPECT_EQ(partial.tagFrame(1, 0, 0.5f, "tag_torso").translation, Vector3::zero());
    EXPECT_EQ(part.tagFrame(0, 1, 0.5f, "tag_head").translation, Vector3::zero());
    EXPECT_EQ(part.tagFrame(0, 7, 0.5f, "tag_torso").translation, Vector3::zero());
    expectNear(part.frames[0].boundsMax, Vector3(64, 64, -64) / 30.0f);
    EXPECT_NEAR(part.frames[0].radius, 3.0f, 1e-5f);
}

TEST(MD3PartTest, SurfaceBlocksAreReadFromTheirOffsets) {
    // Filler before each block of a surface: a reader that reads on from the block before instead
    // of seeking reads the filler. One triangle, the fewest a surface draws.
    MD3Fixture plain = twoFrames();
    plain.surfaces[1].indices = {0, 2, 1};
    plain.surfaces[1].texCoords[2] = {0.25f, 0.75f};
    plain.surfaces[1].vertices[1][2] = {-3, 5, 7, 9};
    MD3Fixture padded = plain;
    padded.surfacePadding = 20;
    MD3Part expected = *MD3Part::create();
    MD3Part part = *MD3Part::create();
    ASSERT_TRUE(loadPart(expected, plain.bytes()));
    ASSERT_TRUE(loadPart(part, padded.bytes()));
    ASSERT_EQ(part.surfaces.size(), 2);
    const MD3Part::SurfaceData& one = part.surfaces[1];
    ASSERT_EQ(one.indexArray.size(), 3);
    EXPECT_EQ(one.indexArray[1], 2);
    EXPECT_EQ(one.indexArray[2], 1);
    ASSERT_EQ(one.texCoordArray.size(), 4);
    EXPECT_EQ(one.texCoordArray[2], Vector2(0.25f, 0.75f));
    for (int s = 0; s < 2; ++s) {
        for (int f = 0; f < 2; ++f) {
            for (int v = 0; v < 4; ++v) {
                EXPECT_EQ(part.surfaces[s].frames[f].vertexArray[v], expected.surfaces[s].frames[f].vertexArray[v]);
                EXPECT_EQ(part.surfaces[s].frames[f].normalArray[v], expected.surfaces[s].frames[f].normalArray[v]);
            }
        }
    }
    // File (-3, 5, 7) / 64 / 30 is (5, 7, 3) / 1920 in the engine's axes.
    expectNear(one.frames[1].vertexArray[2], Vector3(5, 7, 3) / 1920.0f);

    // A part of one key frame (a head) seeks its vertices as well.
    MD3Fixture single;
    single.frames.assign(1, MD3Fixture::Frame());
    single.surfaces = {MD3Fixture::square("h_head", 0.5f, 0.25f, 0, 1)};
    single.surfacePadding = 20;
    MD3Part head = *MD3Part::create();
    ASSERT_TRUE(loadPart(head, single.bytes()));
    expectNear(head.surfaces[0].frames[0].vertexArray[2], Vector3(0.5f, 0.25f, 0));
}

TEST(MD3PartTest, OtherIdentifiersAndVersionsAreRefused) {
    for (const auto& [ident, version] : {std::pair<std::string, int>{"IDP2", 15}, {"IDP3", 16}, {"", 15}}) {
        MD3Fixture f = twoFrames();
        f.ident = ident;
        f.version = version;
        MD3Part part = *MD3Part::create();
        EXPECT_FALSE(loadPart(part, f.bytes())) << ident << " " << version;
        EXPECT_EQ(part.frames.size(), 0);
        EXPECT_EQ(part.surfaces.size(), 0);
    }
}

TEST(MD3PartTest, MalformedFilesRaiseAParseErrorNamingTheFile) {
    const MD3Fixture f = twoFrames();
    const std::string good = f.bytes();
    const size_t surface = 108 + 2 * 56 + 2 * 112;
    MD3Fixture badIndex = f;
    badIndex.surfaces[1].indices[4] = 4;
    MD3Fixture negativeIndex = f;
    negativeIndex.surfaces[0].indices[0] = -1;
    MD3Fixture fewerFrames = f;
    fewerFrames.surfaces[1].vertices.resize(1);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"cut in the header", good.substr(0, 60)},
        {"cut in the second surface", good.substr(0, good.size() - 20)},
        {"negative frame count", f.corrupt(76, -1)},
        {"too many frames", f.corrupt(76, 1000)},
        {"too many tags", f.corrupt(80, 50)},
        {"too many surfaces", f.corrupt(84, 3)},
        {"frames outside", f.corrupt(92, int32_t(good.size()))},
        {"surfaces outside", f.corrupt(100, -4)},
        {"a surface ending inside its header", f.corrupt(surface + 104, 0)},
        {"a surface ending past the file", f.corrupt(surface + 104, 1 << 30)},
        {"a surface with more triangles than bytes", f.corrupt(surface + 84, 1 << 28)},
        {"a surface with negative vertices", f.corrupt(surface + 80, -3)},
        {"vertices outside", f.corrupt(surface + 100, 1 << 30)},
        {"texture coordinates outside", f.corrupt(surface + 96, 1 << 30)},
        {"a triangle index past the vertices", badIndex.bytes()},
        {"a negative triangle index", negativeIndex.bytes()},
        {"a surface with fewer frames than the file", fewerFrames.bytes()},
    };
    // Empty blocks may point anywhere: no frames, so no tags to read at an offset past the end.
    MD3Fixture noFrames = f;
    noFrames.frames.clear();
    noFrames.surfaces.clear();
    std::string tagsOutside = noFrames.corrupt(96, 1 << 30);
    const int32_t threeTags = 3;
    std::memcpy(&tagsOutside[80], &threeTags, 4);
    MD3Part empty = *MD3Part::create();
    EXPECT_TRUE(loadPart(empty, tagsOutside));
    // Nor do frames without tags.
    MD3Fixture noTags = f;
    for (MD3Fixture::Frame& frame : noTags.frames) {
        frame.tags.clear();
    }
    MD3Part untagged = *MD3Part::create();
    EXPECT_TRUE(loadPart(untagged, noTags.corrupt(96, 1 << 30)));
    EXPECT_EQ(untagged.frames.size(), 2);
    // A block at offset 0 lies inside the file, however odd its bytes.
    MD3Part atZero = *MD3Part::create();
    EXPECT_TRUE(loadPart(atZero, f.corrupt(92, 0)));
    EXPECT_EQ(atZero.frames.size(), 2);

    TarrowTest::TemporaryDirectory folder;
    for (const auto& c : cases) {
        const std::string path = folder.write("lower.md3", c.bytes);
        const auto part = MD3Part::create();
        try {
            part->load(path);
            ADD_FAILURE() << c.what << ": loaded";
        } catch (const ParseError& error) {
            EXPECT_EQ(error.filename, path) << c.what;
            EXPECT_EQ(error.message.rfind("MD3Part::load(): ", 0), 0u) << c.what << ": " << error.message;
        }
    }
    // The error points at the bytes at fault: a short header from its start, bad counts at the counts.
    const struct {
        std::string bytes;
        int64_t byte;
    } positions[] = {{good.substr(0, 60), 0},
                     {f.corrupt(76, -1), 76},
                     {f.corrupt(92, int32_t(good.size())), int64_t(good.size())}};
    for (const auto& p : positions) {
        MD3Part part = *MD3Part::create();
        try {
            loadPart(part, p.bytes);
            ADD_FAILURE() << "loaded";
        } catch (const ParseError& error) {
            EXPECT_EQ(error.byte, p.byte) << error.message;
        }
    }
}

/** 25 animation lines: row i starts at 10 i with 5 frames, except the rows the tests look at. */
std::string animationLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i == 0) {
            text += "5 5 5 15\n";
        } else if (i == 6) {
            text += "90 10 0 10\n";
        } else if (i == 7) {
            text += "0 30 0 25 // attack\n";
        } else if (i == 8) {
            text += "100 10 10 20\n";
        } else if (i == 13) {
            text += "153 8 8 20\n";
        } else if (i == 12) {
            text += "120 5 0 0\n";
        } else {
            text += std::to_string(10 * i) + " 5 5 15\n";
        }
    }
    return text;
}

void parseConfig(const std::string& text, MD3Model::AnimationEntry rows[MD3Model::NUM_ANIMATIONS]) {
    TextInput::Settings settings;
    settings.newlineTokens = true;
    TextInput input(TextInput::FROM_STRING, text, settings);
    MD3Model::parseAnimationConfig(input, rows);
}

TEST(MD3AnimationConfigTest, KeywordsCommentsAndTheLegRowShift) {
    MD3Model::AnimationEntry rows[MD3Model::NUM_ANIMATIONS];
    parseConfig("// a player\nsex m\nheadoffset 0 0 0\n\n/* block\ncomment */\n0.0 1 2 3\nfootsteps boot\n" +
                    animationLines(25) + "1 2 3 4\n",
                rows);
    EXPECT_EQ(rows[0].firstFrame, 5.0f);
    EXPECT_EQ(rows[0].numFrames, 5.0f);
    EXPECT_EQ(rows[1].firstFrame, 10.0f);
    EXPECT_EQ(rows[8].firstFrame, 100.0f);
    EXPECT_EQ(rows[8].loopingFrames, 10.0f);
    EXPECT_EQ(rows[8].framesPerSecond, 20.0f);
    EXPECT_EQ(rows[12].firstFrame, 120.0f);
    // Rows 6 and 13 start at 90 and 153: every leg row drops by 63.
    EXPECT_EQ(rows[13].firstFrame, 90.0f);
    EXPECT_EQ(rows[24].firstFrame, 240.0f - 63.0f);

    MD3Model::AnimationEntry short24[MD3Model::NUM_ANIMATIONS];
    parseConfig(animationLines(24), short24);
    EXPECT_EQ(short24[13].firstFrame, 153.0f);
    EXPECT_EQ(short24[24].numFrames, 0.0f);
    EXPECT_EQ(short24[24].firstFrame, 0.0f);
}

TEST(MD3AnimationConfigTest, ShortLinesAndStrayBytesAreParseErrors) {
    for (const char* text : {"0 1 2\n", "0 1 2 x\n", "0 1\n", "1 2 3 \x01\n"}) {
        MD3Model::AnimationEntry rows[MD3Model::NUM_ANIMATIONS];
        EXPECT_THROW(parseConfig(text, rows), ParseError) << text;
    }
    // The tokenizer says nothing of where the stray byte stands: the error claims no line or column.
    MD3Model::AnimationEntry rows[MD3Model::NUM_ANIMATIONS];
    try {
        parseConfig("1 2 3 \x01\n", rows);
        ADD_FAILURE() << "a stray byte was accepted";
    } catch (const ParseError& error) {
        EXPECT_EQ(error.line, -1);
        EXPECT_EQ(error.character, -1);
        EXPECT_EQ(error.message.rfind("MD3Model::loadAnimationConfig(): ", 0), 0u) << error.message;
    }
}

TEST(MD3SkinTest, SkinLines) {
    const auto entries = MD3Model::Skin::parseSkinText(
        "tag_head,\r\n  h_head , models/players/x/Head.TGA  \nnocomma\nh_visor,nodraw\nh_head,face.png\n,lonely.png\n");
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0].surface, "h_head ");
    EXPECT_EQ(entries[0].texture, "Head.TGA");
    EXPECT_EQ(entries[1].surface, "h_visor");
    EXPECT_EQ(entries[1].texture, "nodraw");
    EXPECT_EQ(entries[2].texture, "face.png");
    EXPECT_EQ(entries[3].surface, "");
}

TEST(MD3SkinTest, PathsFromTheGameRoot) {
    // The texture as written, kept for the lookup from the folder above "models/" when it names
    // folders and cannot leave that root.
    const struct {
        const char* line;
        const char* texture;
        const char* pathFromRoot;
    } cases[] = {
        {"h_head,models/players/other/Skin.TGA", "Skin.TGA", "models/players/other/Skin.TGA"},
        {"h_head, models\\players\\other\\skin.tga ", "skin.tga", "models/players/other/skin.tga"},
        {"h_head,skin.tga", "skin.tga", ""},
        {"h_head,../other/skin.tga", "skin.tga", ""},
        {"h_head,models/../../skin.tga", "skin.tga", ""},
        {"h_head,models/players/..", "..", ""},
        {"h_head,/models/skin.tga", "skin.tga", ""},
        {"h_head,c:models/skin.tga", "skin.tga", ""},
    };
    for (const auto& c : cases) {
        const auto lines = MD3Model::Skin::parseSkinText(c.line);
        ASSERT_EQ(lines.size(), 1) << c.line;
        EXPECT_EQ(lines[0].texture, c.texture) << c.line;
        EXPECT_EQ(lines[0].pathFromRoot, c.pathFromRoot) << c.line;
    }
}

/** A model folder with three square parts and 25 animation lines. */
class MD3ModelFolderTest : public ::testing::Test {
protected:
    void SetUp() override { writeModel(folder.path() + "/runner"); }

    void writeModel(const std::string& directory, int lowerVersion = 15) {
        MD3Fixture lower = twoFrames();
        lower.version = lowerVersion;
        MD3Fixture upper;
        MD3Fixture::Frame frame;
        MD3Fixture::Tag head;
        head.name = "tag_head";
        head.origin = {0, 0, 30};
        frame.tags = {head};
        upper.frames.assign(3, frame);
        upper.surfaces = {MD3Fixture::square("u_torso", 1.0f, 0, 0, 3)};
        MD3Fixture headPart;
        headPart.frames.assign(1, MD3Fixture::Frame());
        headPart.surfaces = {MD3Fixture::square("h_head", 0.5f, 0, 0, 1)};
        folder.write(directory.substr(folder.path().size() + 1) + "/lower.md3", lower.bytes());
        // Written in another letter case, as model folders often are.
        folder.write(directory.substr(folder.path().size() + 1) + "/Upper.MD3", upper.bytes());
        folder.write(directory.substr(folder.path().size() + 1) + "/head.md3", headPart.bytes());
        folder.write(directory.substr(folder.path().size() + 1) + "/animation.cfg", animationLines(25));
        FileSystem::clearCache(folder.path());
    }

    std::shared_ptr<MD3Model> load(const std::string& name = "") {
        MD3Model::Specification s;
        s.directory = folder.path() + "/runner";
        return MD3Model::create(s, name);
    }

    TarrowTest::TemporaryDirectory folder;
};

TEST_F(MD3ModelFolderTest, FrameNumbersOfLoopingAndHeldAnimations) {
    const auto model = load();
    EXPECT_EQ(model->name(), "runner");
    ASSERT_NE(model->part(1), nullptr);
    EXPECT_EQ(model->part(1)->frames.size(), 3);
    const struct {
        int code;
        double time;
        float frame;
    } cases[] = {
        {MD3Model::UPPER_ATTACK, 0.6, 14.5f},  {MD3Model::UPPER_ATTACK, 1.2, 29.0f},
        {MD3Model::UPPER_ATTACK, 50.0, 29.0f}, {MD3Model::UPPER_ATTACK2, 0.3, 105.4f},
        {MD3Model::UPPER_ATTACK2, 0.5, 100.0f}, {MD3Model::UPPER_ATTACK2, 0.75, 104.5f},
        // Row 13 loops all its 8 frames at 20 per second (from frame 90 after the leg-row shift): at
        // the end of its 0.4 s the loop is back at its first frame, and a quarter of the way on.
        {MD3Model::LOWER_WALKCR, double(8.0f * (1.0f / 20.0f)), 90.0f}, {MD3Model::LOWER_WALKCR, 0.5, 91.75f},
        // A rate of 0, a negative time and NaN show the first frame.
        {MD3Model::UPPER_STAND2, 3.0, 120.0f}, {MD3Model::UPPER_ATTACK2, -0.05, 100.0f},
        {MD3Model::UPPER_ATTACK2, std::nan(""), 100.0f},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(model->frameNumber(c.code, c.time), c.frame, 1e-3f) << c.code << " at " << c.time;
    }
    EXPECT_TRUE(std::isfinite(model->frameNumber(MD3Model::UPPER_ATTACK2, 1e30)));
    EXPECT_TRUE(std::isfinite(model->frameNumber(MD3Model::UPPER_ATTACK2, INFINITY)));

    // A change of animation blends from the frame reached to the new first frame over 1/8 s.
    MD3Model::Pose pose;
    pose.animation[1] = pose.previousAnimation[1] = MD3Model::UPPER_ATTACK2;
    model->simulatePose(pose, 0.3);
    pose.animation[1] = MD3Model::UPPER_ATTACK;
    model->simulatePose(pose, 0.1);
    EXPECT_EQ(pose.previousFrame[1], 106);
    EXPECT_EQ(pose.time[1], -0.125);
    model->simulatePose(pose, 0.0625);
    int kf0, kf1;
    float alpha;
    model->computeFrameNumbers(pose, 1, kf0, kf1, alpha);
    EXPECT_EQ(kf0, 106);
    EXPECT_EQ(kf1, 0);
    EXPECT_FLOAT_EQ(alpha, 0.5f);
    model->simulatePose(pose, 0.0625);
    model->computeFrameNumbers(pose, 1, kf0, kf1, alpha);
    EXPECT_EQ(kf0, 0);
    EXPECT_EQ(alpha, 0.0f);
    // A NaN step changes nothing; the head never animates.
    model->simulatePose(pose, std::nan(""));
    EXPECT_EQ(pose.time[1], 0.0);
    model->computeFrameNumbers(pose, 2, kf0, kf1, alpha);
    EXPECT_EQ(kf0 + kf1, 0);
    // A blend heads for the new animation's own first frame (the first death starts at 5), and for
    // frame 0 when the code names no animation.
    const struct {
        int code;
        int firstFrame;
    } blends[] = {{MD3Model::UPPER_ATTACK2, 100}, {MD3Model::BOTH_DEATH1, 5}, {-1, 0}, {MD3Model::NUM_ANIMATIONS, 0}};
    for (const auto& b : blends) {
        MD3Model::Pose blending;
        blending.animation[1] = MD3Model::Animation(b.code);
        blending.time[1] = -0.125;
        model->computeFrameNumbers(blending, 1, kf0, kf1, alpha);
        EXPECT_EQ(kf1, b.firstFrame) << b.code;
    }

    // The configuration asks for frame 105 of a torso with 3 key frames: the last one is used, for
    // the ray test as for posing. The torso hangs 1 m behind the legs ("tag_torso" at file x 30);
    // the ray starts between the two.
    MD3Model::Pose far;
    far.animation[1] = far.previousAnimation[1] = MD3Model::UPPER_ATTACK2;
    far.time[1] = 0.3;
    model->computeFrameNumbers(far, 1, kf0, kf1, alpha);
    EXPECT_EQ(kf0, 105);
    ModelHit hit;
    float distance = 100.0f;
    EXPECT_TRUE(model->intersect(Ray(Vector3(0.1f, 0.1f, -0.5f), Vector3(0, 0, -1)), CoordinateFrame(), far, distance,
                                 hit, nullptr));
    EXPECT_EQ(hit.meshName, "u_torso");
    EXPECT_NEAR(distance, 0.5f, 1e-5f);
    // The ray starts inside the torso's 3 m bounding sphere: a reach shorter than the way out of the
    // sphere still finds the triangle within it.
    distance = 0.75f;
    EXPECT_TRUE(model->intersect(Ray(Vector3(0.1f, 0.1f, -0.5f), Vector3(0, 0, -1)), CoordinateFrame(), far, distance,
                                 hit, nullptr));
    EXPECT_NEAR(distance, 0.5f, 1e-5f);

    // A default pose: legs walking from time 0, torso standing.
    const MD3Model::Pose fresh;
    EXPECT_EQ(fresh.animation[0], MD3Model::LOWER_WALK);
    EXPECT_EQ(fresh.animation[1], MD3Model::UPPER_STAND);
}

TEST_F(MD3ModelFolderTest, AWrongVersionLeavesThePartEmptyAndTheRestUnloaded) {
    TarrowTest::ScopedCommonLog log;
    writeModel(folder.path() + "/runner", 16);
    const auto model = load("named");
    EXPECT_EQ(model->name(), "named");
    ASSERT_NE(model->part(0), nullptr);
    EXPECT_EQ(model->part(0)->frames.size(), 0);
    EXPECT_EQ(model->part(1), nullptr);
    EXPECT_EQ(model->part(2), nullptr);
    EXPECT_NE(log.contents().find("lower.md3\" is not an MD3 file of version 15"), std::string::npos);
    Array<std::shared_ptr<Surface>> surfaces;
    model->pose(surfaces, CoordinateFrame(), CoordinateFrame(), MD3Model::Pose());
    EXPECT_EQ(surfaces.size(), 0);
    float distance = 100.0f;
    ModelHit hit;
    EXPECT_FALSE(model->intersect(Ray(Vector3(0, 0, 5), Vector3(0, 0, -1)), CoordinateFrame(), MD3Model::Pose(),
                                  distance, hit, nullptr));

    // A malformed part is logged with its reason in the same way.
    folder.write("runner/lower.md3", twoFrames().corrupt(84, 9));
    FileSystem::clearCache(folder.path());
    const auto damaged = load();
    // What was read of it before the fault is dropped, as for a wrong version.
    ASSERT_NE(damaged->part(0), nullptr);
    EXPECT_EQ(damaged->part(0)->frames.size(), 0);
    EXPECT_EQ(damaged->part(1), nullptr);
    EXPECT_NE(log.contents().find("MD3Part::load(): the surface header"), std::string::npos) << log.contents();
}

TEST_F(MD3ModelFolderTest, SpecificationsAndNames) {
    const MD3Model::Specification s(
        Any::fromString("MD3Model::Specification { Directory = \"" + folder.path() + "/runner\"; DefaultSkin = MD3Model::Skin({}, {}); }"));
    EXPECT_EQ(s.directory, folder.path() + "/runner");
    ASSERT_NE(s.defaultSkin, nullptr);
    EXPECT_EQ(s.defaultSkin->partSkin.size(), 2);
    try {
        MD3Model::Specification(Any::fromString("MD3Model::Specification { scale = 2; }"));
        ADD_FAILURE() << "an illegal key was accepted";
    } catch (const ParseError& error) {
        EXPECT_NE(error.message.find("Illegal key: scale"), std::string::npos) << error.message;
    }
    // A directory written with a trailing separator names nothing.
    MD3Model::Specification trailing;
    trailing.directory = folder.path() + "/runner/";
    EXPECT_EQ(MD3Model::create(trailing)->name(), "");
}

TEST(MD3AnimationConfigTest, AnimationNamesAndCodes) {
    const struct {
        int code;
        const char* name;
    } cases[] = {{MD3Model::BOTH_DEATH1, "BOTH_DEATH1"}, {MD3Model::UPPER_GESTURE, "UPPER_GESTURE"},
                 {MD3Model::LOWER_TURN, "LOWER_TURN"}};
    for (const auto& c : cases) {
        EXPECT_STREQ(MD3Model::animationName(c.code), c.name);
        EXPECT_EQ(MD3Model::animationFromName(c.name), c.code);
    }
    // Codes outside the table have no name, and names are matched in their exact case.
    EXPECT_STREQ(MD3Model::animationName(MD3Model::NUM_ANIMATIONS), "");
    EXPECT_STREQ(MD3Model::animationName(-1), "");
    EXPECT_EQ(MD3Model::animationFromName("lower_turn"), -1);
}

TEST(MD3PoseSequenceTest, EntriesInForceAtATime) {
    const MD3::PoseSequence sequence(
        Any::fromString("MD3::PoseSequence { poses = (\"LOWER_RUN\", \"UPPER_ATTACK\", \"BOTH_DEATH2\", \"NOT_A_POSE\"); "
                        "times = (0, 2, 5, 7, 9); }"));
    ASSERT_EQ(sequence.poses.size(), 4);
    EXPECT_EQ(sequence.poses[3], MD3Model::BOTH_DEATH1);
    const auto at = [&](float time) {
        MD3Model::Pose pose;
        pose.animation[0] = MD3Model::LOWER_IDLE;
        pose.animation[1] = MD3Model::UPPER_STAND2;
        sequence.getPose(time, pose);
        return std::pair<int, int>(pose.animation[0], pose.animation[1]);
    };
    EXPECT_EQ(at(-1.0f), std::make_pair(int(MD3Model::LOWER_IDLE), int(MD3Model::UPPER_STAND2)));
    EXPECT_EQ(at(std::nanf("")), std::make_pair(int(MD3Model::LOWER_IDLE), int(MD3Model::UPPER_STAND2)));
    EXPECT_EQ(at(1.0f), std::make_pair(int(MD3Model::LOWER_RUN), int(MD3Model::UPPER_STAND2)));
    EXPECT_EQ(at(3.0f), std::make_pair(int(MD3Model::LOWER_RUN), int(MD3Model::UPPER_ATTACK)));
    EXPECT_EQ(at(5.0f), std::make_pair(int(MD3Model::BOTH_DEATH2), int(MD3Model::BOTH_DEATH2)));
    // The fifth time has no pose: the fourth entry stays in force.
    EXPECT_EQ(at(100.0f), std::make_pair(int(MD3Model::BOTH_DEATH1), int(MD3Model::BOTH_DEATH1)));

    EXPECT_EQ(MD3::PoseSequence(Any::fromString("Other { poses = (\"LOWER_RUN\"); }")).poses.size(), 0);
    // A list in place of the table says nothing either, and is no error.
    const MD3::PoseSequence list(Any::fromString("MD3::PoseSequence(\"LOWER_RUN\", 2)"));
    EXPECT_EQ(list.poses.size(), 0);
    EXPECT_EQ(list.times.size(), 0);
    EXPECT_THROW(MD3::PoseSequence(Any::fromString("MD3::PoseSequence { speed = 2; }")), ParseError);
}

} // namespace
} // namespace Tarrow
