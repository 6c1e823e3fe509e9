// 3DS chunk reading: axis change, meshes and face groups, materials and maps, keyframer nodes,
// and damaged chunk trees.
#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/formats/Parse3DS.h>

#include <ScopedCommonLog.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

using namespace Tarrow;

namespace {

// Copies the value's bytes in the host's byte order; every field of the test files below is built
// with it.
template <class T>
std::string bytesOf(T value) {
    std::string bytes(sizeof(T), '\0');
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}
std::string u8(uint8_t v) { return bytesOf(v); }
std::string u16(uint16_t v) { return bytesOf(v); }
std::string i32(int32_t v) { return bytesOf(v); }
std::string f32(float v) { return bytesOf(v); }
// Strings in the format end with a NUL byte, which this appends.
std::string text(const std::string& s) { return s + std::string(1, '\0'); }
std::string vec(float x, float y, float z) { return f32(x) + f32(y) + f32(z); }

// A chunk: id, length (header included), then its own data and sub-chunks.
std::string chunk(uint16_t id, const std::string& body) {
    // The length field counts the 2-byte id and the 4-byte length as well as the body, hence + 6;
    // an empty chunk has length 6.
    return u16(id) + i32(int32_t(body.size() + 6)) + body;
}

// Wraps the scene in a main chunk holding an editor chunk, the nesting the parser requires; a file
// that starts with another chunk is "Not a 3DS file!".
std::string file(const std::string& scene) { return chunk(Parse3DS::MAIN3DS, chunk(Parse3DS::EDIT3DS, scene)); }

Parse3DS parse3DS(const std::string& data) {
    // The input is given big-endian order and the name "scene.3ds", which every ParseError it
    // raises must carry.
    BinaryInput input(reinterpret_cast<const uint8_t*>(data.data()), int64_t(data.size()), ENDIAN_BIG, "scene.3ds");
    Parse3DS parser;
    parser.parse(input);
    // Whatever order parse reads in, the input must come back with the order the caller gave it.
    EXPECT_EQ(input.endian(), ENDIAN_BIG);
    return parser;
}

// A named object is its NUL-ended name followed by one mesh chunk holding the given sub-chunks.
std::string object(const std::string& name, const std::string& meshChunks) {
    return chunk(Parse3DS::NAMEDOBJECT, text(name) + chunk(Parse3DS::TRIMESH, meshChunks));
}

// Three vertices, the second and third not finite, so each test also meets the fallback to the
// origin.
std::string triangleVertices() {
    return chunk(Parse3DS::TRIVERTS, u16(3) + vec(1, 2, 3) + vec(NAN, 0, 0) + vec(0, INFINITY, 1));
}

// A key header: a 32-bit frame number and 16-bit flags, both 0, so no extra floats come before the
// key's value.
std::string keyHeader() { return i32(0) + u16(0); }

// Track layout: 16-bit flags, eight zero bytes, a 32-bit key count, then the keys. The count is
// passed apart from the keys so a test can claim more keys than follow.
std::string track(uint16_t id, const std::string& keys, uint32_t count) {
    return chunk(id, u16(0) + std::string(8, '\0') + bytesOf(count) + keys);
}

// File axes (x, y, z) become engine axes (-x, z, y), so (1, 2, 3) reads as (-1, 3, 2), and v
// becomes 1 - v, so (0.25, 0.75) reads as (0.25, 0.25). Each face is 3 indices plus a flag word,
// kept in file order. The face-material chunks inside the face chunk list their faces; the
// smoothing chunk between them and the unknown 0x4165 chunk are skipped. With no keyframer the
// transform stays the identity.
TEST(Parse3DSTest, MeshesAreReadInEngineAxes) {
    const std::string faces = chunk(Parse3DS::TRIFACES, u16(2) + u16(0) + u16(1) + u16(2) + u16(0) + u16(2) + u16(1) +
                                                            u16(0) + u16(0) +
                                                            chunk(Parse3DS::TRIFACEMAT, text("red") + u16(1) + u16(1)) +
                                                            chunk(Parse3DS::TRISMOOTH, std::string(8, '\0')) +
                                                            chunk(Parse3DS::TRIFACEMAT, text("blue") + u16(1) + u16(0)));
    // Three coordinate pairs for three vertices; only the first pair is checked.
    const std::string uv = chunk(Parse3DS::TRIUV, u16(3) + f32(0.25f) + f32(0.75f) + f32(0) + f32(0) + f32(1) + f32(1));
    const std::string unknown = chunk(0x4165, "junk");
    const Parse3DS parser = parse3DS(file(object("box", triangleVertices() + faces + uv + unknown)));

    ASSERT_EQ(parser.objectArray.size(), 1);
    const Parse3DS::Object& box = parser.objectArray[0];
    EXPECT_EQ(box.name, "box");
    ASSERT_EQ(box.vertexArray.size(), 3);
    EXPECT_EQ(box.vertexArray[0], Vector3(-1, 3, 2));
    // Positions that are not finite are moved to the origin.
    EXPECT_EQ(box.vertexArray[1], Vector3(0, 0, 0));
    EXPECT_EQ(box.vertexArray[2], Vector3(0, 0, 0));
    ASSERT_EQ(box.texCoordArray.size(), 3);
    EXPECT_EQ(box.texCoordArray[0], Vector2(0.25f, 0.25f));
    EXPECT_EQ(box.indexArray, (Array<int32_t>{0, 1, 2, 2, 1, 0}));
    ASSERT_EQ(box.faceMatArray.size(), 2);
    EXPECT_EQ(box.faceMatArray[0].materialName, "red");
    EXPECT_EQ(box.faceMatArray[0].faceIndexArray, (Array<int32_t>{1}));
    EXPECT_EQ(box.faceMatArray[1].materialName, "blue");
    EXPECT_EQ(box.keyframeMatrix, Matrix4::identity());
}

// A TRIUV list is kept only while its count equals the vertex count; 2 pairs for 3 vertices are
// dropped and the vertices stay.
TEST(Parse3DSTest, TextureCoordinatesOfAnotherCountAreDropped) {
    const std::string uv = chunk(Parse3DS::TRIUV, u16(2) + f32(0) + f32(0) + f32(1) + f32(1));
    const Parse3DS parser = parse3DS(file(object("box", triangleVertices() + uv)));
    EXPECT_EQ(parser.objectArray[0].texCoordArray.size(), 0);
    EXPECT_EQ(parser.objectArray[0].vertexArray.size(), 3);

    // A later vertex list, in the same mesh or in another mesh of the object, decides the count the
    // coordinates must match; dropping them is logged as the mismatch above is.
    const std::string oneVertex = chunk(Parse3DS::TRIVERTS, u16(1) + vec(1, 2, 3));
    const std::string oneUV = chunk(Parse3DS::TRIUV, u16(1) + f32(0.5f) + f32(0.5f));
    // Each case gives how many coordinates survive: a later vertex list of 3 or of 0 drops the
    // single pair, while a later list of the same count, 1, keeps it.
    const struct {
        const char* what;
        std::string body;
        int coordinates;
    } cases[] = {
        {"a longer list after", chunk(Parse3DS::TRIMESH, oneVertex + oneUV + triangleVertices()), 0},
        {"a longer list in a second mesh",
         chunk(Parse3DS::TRIMESH, oneVertex + oneUV) + chunk(Parse3DS::TRIMESH, triangleVertices()), 0},
        {"an empty list after", chunk(Parse3DS::TRIMESH, oneVertex + oneUV + chunk(Parse3DS::TRIVERTS, u16(0))), 0},
        {"a list of the same count after", chunk(Parse3DS::TRIMESH, oneVertex + oneUV + oneVertex), 1},
        {"no coordinates", chunk(Parse3DS::TRIMESH, triangleVertices()), 0},
    };
    for (const auto& c : cases) {
        // A new log for each case, so the warning count covers that parse alone.
        TarrowTest::ScopedCommonLog log;
        const Parse3DS later = parse3DS(file(chunk(Parse3DS::NAMEDOBJECT, text("o") + c.body)));
        ASSERT_EQ(later.objectArray.size(), 1) << c.what;
        EXPECT_EQ(later.objectArray[0].texCoordArray.size(), c.coordinates) << c.what;
        // A warning is expected only where a pair was read and then dropped; the case with no
        // TRIUV chunk ends with no coordinates but has nothing to warn about.
        const bool dropped = c.coordinates == 0 && c.body.find(oneUV) != std::string::npos;
        EXPECT_EQ(log.count("WARNING: encountered bad number of vertices in TRIUV chunk."), dropped ? 1 : 0) << c.what;
    }
}

// Colours and percentages sit in sub-chunks of each material property. The unknown 0xA999 chunk is
// skipped, and an empty two-sided chunk is enough to set twoSided.
TEST(Parse3DSTest, MaterialsColoursPercentagesAndMaps) {
    // The diffuse chunk holds both a 24-bit and a float colour. The expected diffuse is the 24-bit
    // one, with bytes scaled by about 1/255, so 128 gives about 0.502 and the float 0.5 is not
    // used.
    const std::string colour24 = chunk(Parse3DS::MATDIFFUSE, chunk(Parse3DS::COLOR24, u8(255) + u8(128) + u8(0)) +
                                                                 chunk(Parse3DS::COLORF, vec(0.5f, 0.5f, 0.5f)));
    const std::string colourF = chunk(Parse3DS::MATSPECULAR, chunk(Parse3DS::COLORF, vec(0.1f, 0.2f, 0.3f)));
    // As a whole-number percentage, 60 gives 0.6.
    const std::string shininess = chunk(Parse3DS::MATSHININESS, chunk(Parse3DS::PERCENTI, u16(60)));
    const std::string strength = chunk(Parse3DS::MATSHINSTRENGTH, chunk(Parse3DS::PERCENTI, u16(300)));
    const std::string transparency = chunk(Parse3DS::MATTRANSPARENCY, chunk(Parse3DS::PERCENTF, f32(0.25f)));
    const std::string map = chunk(Parse3DS::MATTEXMAP, chunk(Parse3DS::PERCENTI, u16(300)) +
                                                           chunk(Parse3DS::MAPFILENAME, text("WOOD.GIF")) +
                                                           chunk(Parse3DS::MAPUSCALE, f32(2.0f)) +
                                                           chunk(Parse3DS::MAPVSCALE, f32(3.0f)) +
                                                           chunk(Parse3DS::MAPUOFFSET, f32(0.25f)) +
                                                           chunk(Parse3DS::MAPVOFFSET, f32(-0.5f)) +
                                                           chunk(Parse3DS::MAPTILING, u16(7)));
    const std::string bump = chunk(Parse3DS::MATBUMPMAP, chunk(Parse3DS::PERCENTI, u16(75)));
    const std::string first = chunk(Parse3DS::MATENTRY, chunk(Parse3DS::MATNAME, text("wood")) + colour24 + colourF +
                                                            shininess + strength + transparency + map + bump +
                                                            chunk(Parse3DS::MATTWOSIDED, "") + chunk(0xA999, "x"));
    const std::string second = chunk(Parse3DS::MATENTRY, chunk(Parse3DS::MATNAME, text("wood")));
    const Parse3DS parser = parse3DS(file(first + second));

    ASSERT_EQ(parser.materialArray.size(), 2);
    const Parse3DS::Material& wood = parser.materialArray[0];
    EXPECT_EQ(wood.diffuse, Color3(1.0f, 128.0f * 0.003921569f, 0.0f));
    EXPECT_EQ(wood.specular, Color3(0.1f, 0.2f, 0.3f));
    EXPECT_FLOAT_EQ(wood.shininess, 0.6f);
    // Outside a map a percentage is the whole 16-bit value.
    EXPECT_FLOAT_EQ(wood.shininessStrength, 3.0f);
    EXPECT_EQ(wood.transparency, 0.25f);
    EXPECT_TRUE(wood.twoSided);
    EXPECT_EQ(wood.texture1.filename, "WOOD.GIF");
    // A map's percentage is its first byte only: 300 is 0x012C.
    EXPECT_FLOAT_EQ(wood.texture1.percent, 0.44f);
    EXPECT_EQ(wood.texture1.uScale, 2.0f);
    EXPECT_EQ(wood.texture1.vScale, 3.0f);
    EXPECT_EQ(wood.texture1.uOffset, 0.25f);
    EXPECT_EQ(wood.texture1.vOffset, -0.5f);
    EXPECT_EQ(wood.texture1.tiling, 7);
    EXPECT_FLOAT_EQ(wood.bumpMap.percent, 0.75f);
    // No chunk names a second texture, so its percent keeps the default 1.
    EXPECT_EQ(wood.texture2.percent, 1.0f);
    // Defaults of a material that only names itself; the later one takes the name.
    EXPECT_EQ(parser.materialArray[1].diffuse, Color3(1, 1, 1));
    EXPECT_EQ(parser.materialArray[1].shininess, 0.8f);
    EXPECT_EQ(parser.materialNameToIndex.get("wood"), 1);
}

// A node header: NUL-ended name, two 16-bit zeros, then the parent id, which the test reads back
// as nodeParent 5.
std::string node(const std::string& name, const std::string& tracks) {
    return chunk(Parse3DS::OBJECTNODE,
                 chunk(Parse3DS::NODEHDR, text(name) + u16(0) + u16(0) + u16(5)) + tracks);
}

// Nodes match objects by name. The first "a" takes the node, and the third object, also "a", keeps
// the identity. "$$$DUMMY" and "nobody" match no object and add none, leaving three. Of the two
// position keys only the last, (0, 0, 2), shows in the result. The KEYFRAMES chunk's second
// number, 100, becomes endFrame, and a NODEID chunk after the tracks sets nodeID to 4.
TEST(Parse3DSTest, KeyframerNodesSetTheirObjectsTransform) {
    const std::string objects = object("a", triangleVertices()) + object("b", "") + object("a", "");
    const std::string positions = keyHeader() + vec(9, 9, 9) + keyHeader() + vec(0, 0, 2);
    const std::string pivot = chunk(Parse3DS::PIVOT, vec(1, 0, 0));
    const std::string keyframer =
        chunk(Parse3DS::KEYF3DS,
              chunk(Parse3DS::KEYFRAMES, i32(0) + i32(100)) +
                  node("a", pivot + track(Parse3DS::POSTRACK, positions, 2) + chunk(Parse3DS::NODEID, u16(4))) +
                  node("b", track(Parse3DS::ROTTRACK, keyHeader() + f32(float(M_PI) / 2) + vec(0, 0, 0), 1) +
                                track(Parse3DS::SCLTRACK, keyHeader() + vec(2, 3, 4), 1)) +
                  node("$$$DUMMY", track(Parse3DS::POSTRACK, keyHeader() + vec(5, 5, 5), 1)) +
                  node("nobody", track(Parse3DS::POSTRACK, keyHeader() + vec(5, 5, 5), 1)));
    const Parse3DS parser = parse3DS(chunk(Parse3DS::MAIN3DS, chunk(Parse3DS::EDIT3DS, objects) + keyframer));

    ASSERT_EQ(parser.objectArray.size(), 3);
    EXPECT_EQ(parser.endFrame, 100);
    // The first object of the name takes the node: pivot (1, 0, 0) plus position (0, 0, 2) in file axes.
    const Matrix4& a = parser.objectArray[0].keyframeMatrix;
    // The sum (1, 0, 2) in file axes becomes (-1, 2, 0) in engine axes.
    EXPECT_EQ(a.column(3), Vector4(-1, 2, 0, 1));
    EXPECT_EQ(a.upper3x3(), Matrix3::identity());
    EXPECT_EQ(parser.objectArray[0].nodeID, 4);
    EXPECT_EQ(parser.objectArray[0].nodeParent, 5);
    EXPECT_EQ(parser.objectArray[2].keyframeMatrix, Matrix4::identity());

    // A zero axis turns about y; the scale (2, 3, 4) in file axes scales the columns by (2, 4, 3).
    const Matrix4& b = parser.objectArray[1].keyframeMatrix;
    const Matrix3 quarterTurn = Matrix3::fromAxisAngle(Vector3(0, 1, 0), float(M_PI) / 2);
    for (int row = 0; row < 3; ++row) {
        EXPECT_NEAR(b[row].x, quarterTurn[row].x * 2, 1e-6f);
        EXPECT_NEAR(b[row].y, quarterTurn[row].y * 4, 1e-6f);
        EXPECT_NEAR(b[row].z, quarterTurn[row].z * 3, 1e-6f);
    }
    EXPECT_EQ(b.column(3), Vector4(0, 0, 0, 1));
}

TEST(Parse3DSTest, KeyHeadersSkipOneFloatPerFlagBit) {
    // Flag bits 0x01 to 0x10 each announce one float (tension, continuity, ...) before the key's value.
    const std::string objects = object("a", "") + object("b", "");
    // 0x1F sets all five flag bits, so five floats are skipped before the value.
    const std::string allFive = i32(3) + u16(0x1F) + f32(7) + f32(7) + f32(7) + f32(7) + f32(7);
    // 0x12 sets bits 0x10 and 0x02, so two floats are skipped.
    const std::string twoOfThem = i32(3) + u16(0x12) + f32(7) + f32(7);
    const std::string keyframer = chunk(
        Parse3DS::KEYF3DS,
        node("a", track(Parse3DS::POSTRACK, allFive + vec(1, 2, 3) + twoOfThem + vec(4, 5, 6), 2)) +
            node("b", track(Parse3DS::ROTTRACK, allFive + f32(float(M_PI)) + vec(0, 0, 1), 1) +
                          track(Parse3DS::SCLTRACK, twoOfThem + vec(2, 2, 2), 1)));
    const Parse3DS parser = parse3DS(chunk(Parse3DS::MAIN3DS, chunk(Parse3DS::EDIT3DS, objects) + keyframer));
    // The last of a's two keys, (4, 5, 6), gives (-4, 6, 5) in engine axes; skipping the wrong
    // number of flag floats would shift every value read after it.
    EXPECT_EQ(parser.objectArray[0].keyframeMatrix.column(3), Vector4(-4, 6, 5, 1));
    // A half turn about file z, which is engine y, scaled by 2.
    const Matrix4& b = parser.objectArray[1].keyframeMatrix;
    // A half turn about y sends x to -x and z to -z, so with the scale 2 the diagonal is (-2, 2,
    // -2).
    EXPECT_NEAR(b[0].x, -2.0f, 1e-5f);
    EXPECT_NEAR(b[1].y, 2.0f, 1e-5f);
    EXPECT_NEAR(b[2].z, -2.0f, 1e-5f);
}

// A rotation, scale, pivot or position that is not finite, or a pivot plus position that
// overflows, is left out on its own; the node's other finite parts still apply.
TEST(Parse3DSTest, KeysThatAreNotFiniteFallBackToIdentity) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::string objects = object("a", "") + object("b", "") + object("c", "") + object("d", "");
    const std::string keyframer = chunk(
        Parse3DS::KEYF3DS,
        // A NaN axis, a position at infinity: no rotation and no move; the good keys still count.
        node("a", track(Parse3DS::ROTTRACK, keyHeader() + f32(1) + vec(nan, 0, 1), 1) +
                      track(Parse3DS::POSTRACK, keyHeader() + vec(inf, 0, 0), 1) +
                      track(Parse3DS::SCLTRACK, keyHeader() + vec(2, 2, 2), 1)) +
            // A NaN angle, a NaN scale and a pivot at infinity; the position stays.
            node("b", track(Parse3DS::ROTTRACK, keyHeader() + f32(nan) + vec(0, 0, 1), 1) +
                          track(Parse3DS::SCLTRACK, keyHeader() + vec(nan, 1, 1), 1) +
                          chunk(Parse3DS::PIVOT, vec(0, -inf, 0)) +
                          track(Parse3DS::POSTRACK, keyHeader() + vec(0, 0, 3), 1)) +
            // An axis too long to normalise; a pivot and a position each finite whose sum is not.
            node("c", track(Parse3DS::ROTTRACK, keyHeader() + f32(1) + vec(3e38f, 3e38f, 0), 1) +
                          chunk(Parse3DS::PIVOT, vec(0, 0, 3e38f)) +
                          track(Parse3DS::POSTRACK, keyHeader() + vec(0, 0, 3e38f), 1)) +
            node("d", track(Parse3DS::ROTTRACK, keyHeader() + f32(float(M_PI)) + vec(0, 0, 1), 1) +
                          track(Parse3DS::POSTRACK, keyHeader() + vec(0, 0, 3), 1)));
    const Parse3DS parser = parse3DS(chunk(Parse3DS::MAIN3DS, chunk(Parse3DS::EDIT3DS, objects) + keyframer));

    // Node a keeps only its scale of 2; node b keeps only its position (0, 0, 3), which is (0, 3,
    // 0) in engine axes.
    const Matrix4& a = parser.objectArray[0].keyframeMatrix;
    EXPECT_EQ(a.upper3x3(), Matrix3::identity() * 2.0f);
    EXPECT_EQ(a.column(3), Vector4(0, 0, 0, 1));
    const Matrix4& b = parser.objectArray[1].keyframeMatrix;
    EXPECT_EQ(b.upper3x3(), Matrix3::identity());
    EXPECT_EQ(b.column(3), Vector4(0, 3, 0, 1));
    // For c, the axis's squared length, about 1.8e77, is beyond float range, and the pivot plus
    // position, 6e38, is above the float maximum of about 3.4e38, so nothing applies.
    EXPECT_EQ(parser.objectArray[2].keyframeMatrix, Matrix4::identity());
    // An ordinary node next to them keeps its key.
    const Matrix4& d = parser.objectArray[3].keyframeMatrix;
    // A half turn about engine y puts -1 in d's first diagonal entry.
    EXPECT_NEAR(d[0].x, -1.0f, 1e-5f);
    EXPECT_EQ(d.column(3), Vector4(0, 3, 0, 1));
}

// FILEVERSION sits in the main chunk and MESHVERSION in the editor chunk; each is a 16-bit number.
TEST(Parse3DSTest, MeshVersionAndMeshMatrix) {
    const std::string matrix = chunk(Parse3DS::TRIMATRIX, vec(1, 2, 3) + vec(4, 5, 6) + vec(7, 8, 9) + vec(10, 11, 12));
    const Parse3DS parser =
        parse3DS(chunk(Parse3DS::MAIN3DS, chunk(Parse3DS::FILEVERSION, u16(3)) +
                                           chunk(Parse3DS::EDIT3DS, chunk(Parse3DS::MESHVERSION, u16(4)) +
                                                                        object("m", matrix))));
    EXPECT_EQ(parser.fileVersion, 3);
    EXPECT_EQ(parser.meshVersion, 4);
    // Read row by row, the first three file vectors become the first three columns unchanged. The
    // fourth, (10, 11, 12), becomes the translation (-10, 12, 11) in engine axes.
    EXPECT_EQ(parser.objectArray[0].meshMatrix,
              Matrix4(1, 4, 7, -10, 2, 5, 8, 12, 3, 6, 9, 11, 0, 0, 0, 1));
}

// Each case must raise a ParseError with its exact message; messages name a chunk by its id in
// lowercase hexadecimal.
TEST(Parse3DSTest, DamagedChunkTreesAreParseErrors) {
    // A hundred editor chunks around a vertex chunk go past the 64-level nesting limit.
    std::string deep = chunk(Parse3DS::TRIVERTS, u16(0));
    for (int i = 0; i < 100; ++i) {
        deep = chunk(Parse3DS::EDIT3DS, deep);
    }
    std::string deepKeys = "";
    for (int i = 0; i < 100; ++i) {
        // A hundred KEYFRAMES chunks, each holding its two frame numbers before the next, nest
        // just as deep.
        deepKeys = chunk(Parse3DS::KEYFRAMES, i32(0) + i32(100) + deepKeys);
    }
    std::string shortLength = chunk(Parse3DS::EDIT3DS, "");
    // Byte 2 is the first byte of the length field; the length written as 6 then reads as 3, below
    // the 6-byte header.
    shortLength[2] = 3;
    struct Case {
        const char* what;
        std::string data;
        std::string message;
    };
    // In "past the parent" an editor header claims 100 bytes inside a 12-byte main chunk. In "main
    // past the file" a 6-byte file claims 1000. In "truncated header" 3 bytes are left where a
    // 6-byte header is due. The vertex, face and key cases claim 500, 65535 and 4000000000 entries
    // with little or no data after them.
    const Case cases[] = {
        {"other first chunk", chunk(Parse3DS::EDIT3DS, ""), "Not a 3DS file!"},
        {"empty file", "", "Not a 3DS file!"},
        {"length below the header", chunk(Parse3DS::MAIN3DS, shortLength),
         "Chunk 0x3d3d has a length of 3 bytes, shorter than its header"},
        {"past the parent", chunk(Parse3DS::MAIN3DS, chunk(Parse3DS::EDIT3DS, "").substr(0, 2) + i32(100)),
         "Chunk 0x3d3d reaches past the end of the chunk that holds it"},
        {"main past the file", chunk(Parse3DS::MAIN3DS, "").substr(0, 2) + i32(1000),
         "Chunk 0x4d4d reaches past the end of the chunk that holds it"},
        {"truncated header", chunk(Parse3DS::MAIN3DS, "abc"), "Truncated 3DS chunk header"},
        {"too many vertices", file(object("o", chunk(Parse3DS::TRIVERTS, u16(500) + vec(1, 2, 3)))),
         "Chunk 0x4110 is too short for its data"},
        {"too many faces", file(object("o", chunk(Parse3DS::TRIFACES, u16(65535)))),
         "Chunk 0x4120 is too short for its data"},
        {"too many keys", chunk(Parse3DS::MAIN3DS, node("o", track(Parse3DS::POSTRACK, "", 4000000000u))),
         "Chunk 0xb020 is too short for its data"},
        {"self nesting", chunk(Parse3DS::MAIN3DS, deep), "3DS chunks nest deeper than 64 levels"},
        {"self nesting key frames", chunk(Parse3DS::MAIN3DS, deepKeys), "3DS chunks nest deeper than 64 levels"},
        // Their count missing at the very end of the file.
        {"vertices without a count", file(object("o", chunk(Parse3DS::TRIVERTS, ""))),
         "Chunk 0x4110 is too short for its data"},
        {"faces without a count", file(object("o", chunk(Parse3DS::TRIFACES, ""))),
         "Chunk 0x4120 is too short for its data"},
    };
    for (const Case& c : cases) {
        try {
            parse3DS(c.data);
            // Reaching this line means parse returned without throwing.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const ParseError& error) {
            EXPECT_EQ(error.message, c.message) << c.what;
            EXPECT_EQ(error.filename, "scene.3ds") << c.what;
        }
    }

    // Key-frame nodes nest like any other chunk: each level counts once towards the limit.
    std::string nodes;
    // Sixty nested nodes plus the main chunk make 61 levels, within 64; if each node counted twice
    // the total would be 121 and the parse would throw.
    for (int i = 0; i < 60; ++i) {
        nodes = chunk(Parse3DS::OBJECTNODE, nodes);
    }
    EXPECT_NO_THROW(parse3DS(chunk(Parse3DS::MAIN3DS, nodes)));
}

// Every proper prefix of a valid file, down to the empty one, must throw ParseError rather than
// succeed; the whole file itself is not among the cuts.
TEST(Parse3DSTest, EveryTruncationFailsCleanly) {
    const std::string whole =
        file(object("box", triangleVertices() + chunk(Parse3DS::TRIFACES, u16(1) + u16(0) + u16(1) + u16(2) + u16(0))) +
             chunk(Parse3DS::MATENTRY, chunk(Parse3DS::MATNAME, text("m"))));
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        EXPECT_THROW(parse3DS(whole.substr(0, cut)), ParseError) << "cut at " << cut;
    }
}

} // namespace
