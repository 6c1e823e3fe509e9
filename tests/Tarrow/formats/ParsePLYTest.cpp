// Binary PLY reading: value types, face and strip lists, both byte orders, and damaged files.
#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/formats/ParsePLY.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace Tarrow;

namespace {

// Binary data in the byte order of the file being written.
class Body {
public:
    // Collects bytes for a PLY body; put copies a value's bytes as they sit in memory, reverses
    // them when m_bigEndian is set, and returns *this so puts chain.
    explicit Body(bool bigEndian = false) : m_bigEndian(bigEndian) {}

    template <class T>
    Body& put(T value) {
        char bytes[sizeof(T)];
        std::memcpy(bytes, &value, sizeof(T));
        if (m_bigEndian) {
            std::reverse(bytes, bytes + sizeof(T));
        }
        m_bytes.append(bytes, sizeof(T));
        return *this;
    }

    const std::string& bytes() const { return m_bytes; }

private:
    bool m_bigEndian;
    std::string m_bytes;
};

// Announces binary little- or big-endian data, version 1.0, then the given element and property
// lines, then end_header.
std::string header(const std::string& elements, bool bigEndian = false) {
    return std::string("ply\nformat binary_") + (bigEndian ? "big" : "little") + "_endian 1.0\n" + elements +
           "end_header\n";
}

ParsePLY parsePLY(const std::string& file) {
    // The input is opened little-endian whatever the file says; the header's format line decides
    // how the body is read, and "mesh.ply" is the name each ParseError must carry.
    BinaryInput input(reinterpret_cast<const uint8_t*>(file.data()), int64_t(file.size()), ENDIAN_LITTLE, "mesh.ply");
    ParsePLY ply;
    ply.parse(input);
    return ply;
}

std::vector<int32_t> triangles(const ParsePLY& ply) {
    Array<int32_t> indices;
    // appendTriangles adds three indices per triangle; the copy into std::vector lets EXPECT_EQ
    // compare with a brace list.
    ply.appendTriangles(indices);
    return std::vector<int32_t>(indices.begin(), indices.end());
}

// Four vertices of three floats, 12 bytes each.
const std::string xyz = "element vertex 4\nproperty float x\nproperty float y\nproperty float z\n";

Body fourVertexBody(bool bigEndian = false) {
    Body body(bigEndian);
    for (int v = 0; v < 4; ++v) {
        // Vertex v is (v, 2v, -v), so vertex 3 is (3, 6, -3); 48 bytes for all four.
        body.put(float(v)).put(float(v) * 2.0f).put(-float(v));
    }
    return body;
}

TEST(ParsePLYTest, TriangleAndQuadBecomeFanTriangles) {
    Body body = fourVertexBody();
    body.put(uint8_t(3)).put(int32_t(0)).put(int32_t(1)).put(int32_t(2));
    body.put(uint8_t(0));   // an empty face is read and adds nothing
    body.put(uint8_t(4)).put(int32_t(0)).put(int32_t(1)).put(int32_t(2)).put(int32_t(3));
    const ParsePLY ply =
        parsePLY(header(xyz + "element face 3\nproperty list uchar int vertex_indices\n") + body.bytes());

    EXPECT_EQ(ply.numVertices, 4);
    // The empty face still counts toward numFaces.
    EXPECT_EQ(ply.numFaces, 3);
    ASSERT_EQ(ply.vertexData.size(), 12);
    EXPECT_EQ(ply.vertexData[9], 3.0f);
    EXPECT_EQ(ply.vertexData[10], 6.0f);
    EXPECT_EQ(ply.vertexData[11], -3.0f);
    // The triangle passes as is; the quad 0 1 2 3 fans from its first corner into (0, 1, 2) and
    // (0, 2, 3).
    EXPECT_EQ(triangles(ply), (std::vector<int32_t>{0, 1, 2, 0, 1, 2, 0, 2, 3}));
}

TEST(ParsePLYTest, OtherFacePropertiesOnEitherSideOfTheIndexListAreSkipped) {
    for (const bool colourFirst : {true, false}) {
        SCOPED_TRACE(colourFirst ? "colour first" : "colour last");
        Body body = fourVertexBody();
        const auto colour = [&body] {
            // Twelve bytes the parser must step over by type: three uchar, a ushort, a short, and
            // a uchar count of 2 with two ushort entries.
            body.put(uint8_t(10)).put(uint8_t(20)).put(uint8_t(30)).put(uint16_t(7)).put(int16_t(-7));
            body.put(uint8_t(2)).put(uint16_t(1)).put(uint16_t(2));
        };
        if (colourFirst) {
            colour();
        }
        body.put(uint8_t(3)).put(uint16_t(3)).put(uint16_t(2)).put(uint16_t(1));
        if (!colourFirst) {
            colour();
        }
        const std::string colourLines = "property uchar red\nproperty uchar green\nproperty uchar blue\n"
                                        "property ushort flags\nproperty short level\n"
                                        "property list uchar ushort edges\n";
        const std::string indexLine = "property list uchar ushort vertex_index\n";
        const std::string faceLines =
            "element face 1\n" + (colourFirst ? colourLines + indexLine : indexLine + colourLines);
        // In either order the triangle is 3, 2, 1, which holds only if the skipped sizes match the
        // header.
        EXPECT_EQ(triangles(parsePLY(header(xyz + faceLines) + body.bytes())), (std::vector<int32_t>{3, 2, 1}));
    }
}

TEST(ParsePLYTest, CommentsMayStandAnywhereInTheHeader) {
    Body body = fourVertexBody();
    body.put(uint8_t(3)).put(int32_t(0)).put(int32_t(1)).put(int32_t(2));
    const std::string text = "ply\nformat binary_little_endian 1.0\ncomment one\ncomment two\n"
                             "element vertex 4\nproperty float x\ncomment between properties\n"
                             "property float y\nproperty float z\nelement face 1\n"
                             "property list uchar int vertex_indices\ncomment last\nend_header\n";
    const ParsePLY ply = parsePLY(text + body.bytes());
    // Comment lines add no property: only x, y and z are listed.
    EXPECT_EQ(ply.vertexProperty.size(), 3);
    EXPECT_EQ(ply.vertexProperty[2].name, "z");
    EXPECT_EQ(triangles(ply).size(), 3u);
}

TEST(ParsePLYTest, EveryValueTypeReadsAsAFloat) {
    Body body;
    body.put(int8_t(-1)).put(uint8_t(255)).put(int16_t(-300)).put(uint16_t(65535)).put(int32_t(-70000));
    // One value per scalar type, then a uchar count of 2 with two char entries for the vertex's
    // list, then an empty face list.
    body.put(uint32_t(4000000000u)).put(1.5f).put(-2.25).put(uint8_t(2)).put(int8_t(7)).put(int8_t(8));
    body.put(uint8_t(0));
    const std::string vertex = "element vertex 1\nproperty char a\nproperty uchar b\nproperty short c\n"
                               "property ushort d\nproperty int e\nproperty uint f\nproperty float g\n"
                               "property double h\nproperty list uchar char ignored\n";
    const ParsePLY ply = parsePLY(header(vertex + "element face 1\nproperty list uchar int vertex_index\n") + body.bytes());
    // Each scalar becomes a float in vertexData, 4000000000 as 4e9f, and the list property adds a
    // 0.
    const std::vector<float> expected = {-1.0f, 255.0f, -300.0f, 65535.0f, -70000.0f, 4e9f, 1.5f, -2.25f, 0.0f};
    ASSERT_EQ(ply.vertexData.size(), int(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(ply.vertexData[i], expected[i]) << "property " << i;
    }
    EXPECT_EQ(ply.vertexProperty[8].type, ParsePLY::LIST);
    EXPECT_EQ(ply.vertexProperty[8].listElementType, ParsePLY::CHAR);
}

TEST(ParsePLYTest, StripsRestartAtMinusOne) {
    struct Case {
        std::vector<int32_t> strip;
        std::vector<int32_t> triangles;
    };
    // The second triangle of a strip swaps its first two corners, (2, 1, 3) after (0, 1, 2), and
    // the third does not, (2, 3, 0); -1 starts a new strip, and fewer than three corners make no
    // triangle.
    const Case cases[] = {
        {{0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
        {{0, 1, 2, 3, 0}, {0, 1, 2, 2, 1, 3, 2, 3, 0}},
        {{0, 1, 2, -1, 1, 2, 3}, {0, 1, 2, 1, 2, 3}},
        // A restart at the start or twice in a row must never make a corner of -1.
        {{-1, 0, 1, 2}, {0, 1, 2}},
        {{0, -1, 1, 2, 3}, {1, 2, 3}},
        {{0, 1}, {}},
    };
    for (const Case& c : cases) {
        Body body = fourVertexBody();
        // The count is an int, as "list int int" declares.
        body.put(int32_t(c.strip.size()));
        for (int32_t index : c.strip) {
            body.put(index);
        }
        const ParsePLY ply =
            parsePLY(header(xyz + "element tristrips 1\nproperty list int int vertex_indices\n") + body.bytes());
        EXPECT_EQ(ply.numTriStrips, 1);
        EXPECT_EQ(triangles(ply), c.triangles) << "strip of " << c.strip.size();
    }
}

TEST(ParsePLYTest, BigEndianTwinReadsTheSameAndTheInputKeepsItsOrder) {
    const auto file = [](bool bigEndian) {
        Body body = fourVertexBody(bigEndian);
        body.put(uint8_t(3)).put(int32_t(3)).put(int32_t(1)).put(int32_t(0));
        return header(xyz + "element face 1\nproperty list uchar int vertex_indices\n", bigEndian) + body.bytes();
    };
    const std::string big = file(true);
    BinaryInput input(reinterpret_cast<const uint8_t*>(big.data()), int64_t(big.size()), ENDIAN_LITTLE, "big.ply");
    ParsePLY bigPly;
    bigPly.parse(input);
    // After reading a big-endian file the input reports little-endian again, as it was opened.
    EXPECT_EQ(input.endian(), ENDIAN_LITTLE);

    const ParsePLY littlePly = parsePLY(file(false));
    EXPECT_EQ(bigPly.vertexData, littlePly.vertexData);
    EXPECT_EQ(triangles(bigPly), triangles(littlePly));
}

TEST(ParsePLYTest, AUcharCountAbove127IsUnsigned) {
    Body body = fourVertexBody();
    // Read as uchar this is 200 corners; as char the same byte is -56, as the damaged-file case
    // shows.
    body.put(uint8_t(200));
    for (int i = 0; i < 200; ++i) {
        body.put(int32_t(i % 4));
    }
    const ParsePLY ply = parsePLY(header(xyz + "element face 1\nproperty list uchar int vertex_indices\n") + body.bytes());
    ASSERT_EQ(ply.faceArray.size(), 1);
    EXPECT_EQ(ply.faceArray[0].size(), 200);
    // Corner 199 holds 199 % 4 = 3.
    EXPECT_EQ(ply.faceArray[0][199], 3);
}

TEST(ParsePLYTest, DamagedFilesAreParseErrorsNamingTheFile) {
    Body oneFace = fourVertexBody();
    oneFace.put(uint8_t(3)).put(int32_t(0)).put(int32_t(1)).put(int32_t(2));
    const std::string faceLine = "element face 1\nproperty list uchar int vertex_indices\n";
    Body twoHundredCorners = fourVertexBody();
    twoHundredCorners.put(uint8_t(200));
    for (int i = 0; i < 200; ++i) {
        twoHundredCorners.put(int32_t(i % 4));
    }
    struct Case {
        const char* what;
        std::string file;
        std::string message;
    };
    // The count cases declare more than the bytes after end_header hold: 2000000000 floats need
    // 8e9 bytes with four present, 100000 faces need at least one count byte each with 13 present,
    // and a list of 1000000 ints needs 4000000 bytes with none.
    const Case cases[] = {
        {"first line", "plx\n", "Bad PLY header: \"plx\""},
        {"ascii", "ply\nformat ascii 1.0\nend_header\n", "ASCII PLY format is not supported in this release."},
        {"format", "ply\nformat binary 2.0\n", "Unsupported PLY format: format binary 2.0"},
        {"vertices only", header(xyz) + fourVertexBody().bytes(),
         "No vertex_index or vertex_indices property on faces in this PLY file"},
        {"two vertex elements", header(xyz + xyz), "Already defined vertex."},
        {"faces first", header(faceLine + xyz), "This implementation only supports faces and tristrips following vertices."},
        {"two face elements", header(xyz + faceLine + faceLine), "Already defined faces."},
        {"type word", header("element vertex 1\nproperty float32 x\n"), "Illegal type specifier: float32"},
        {"list without a name", header(xyz + "element face 1\nproperty list uchar int\n"),
         "Malformed PLY property line: property list uchar int"},
        {"other element", header(xyz + "element edge 2\n"), "Unsupported PLY2 header command: element edge 2"},
        {"index not a list", header(xyz + "element face 1\nproperty int vertex_index\n") + fourVertexBody().bytes(),
         "The vertex_index property of PLY faces is not a list"},
        {"no end_header", "ply\nformat binary_little_endian 1.0\nelement vertex 1\n",
         "The PLY header ends without an end_header line"},
        {"negative count", header("element vertex -5\nproperty float x\n"), "Bad PLY element count: element vertex -5"},
        {"huge vertex count", header("element vertex 2000000000\nproperty float x\n" + faceLine) + "abcd",
         "The PLY file declares 2000000000 vertices, more than its data holds"},
        {"huge face count", header(xyz + "element face 100000\nproperty list uchar int vertex_indices\n") +
                                oneFace.bytes(),
         "The PLY file declares 100000 faces, more than its data holds"},
        {"huge list", header(xyz + "element face 1\nproperty list int int vertex_indices\n") + fourVertexBody().bytes() +
                          Body().put(int32_t(1000000)).bytes(),
         "Bad PLY list length 1000000 for property \"vertex_indices\""},
        {"index past the vertices", header(xyz + faceLine) + fourVertexBody().bytes() +
                                        Body().put(uint8_t(3)).put(int32_t(0)).put(int32_t(4)).put(int32_t(1)).bytes(),
         "PLY face index 4 is outside the 4 vertices"},
        {"negative face index", header(xyz + faceLine) + fourVertexBody().bytes() +
                                    Body().put(uint8_t(3)).put(int32_t(-1)).put(int32_t(2)).put(int32_t(1)).bytes(),
         "PLY face index -1 is outside the 4 vertices"},
        // A char count is signed: the byte 200 is -56, though 200 indices follow.
        {"char count above 127", header(xyz + "element face 1\nproperty list char int vertex_indices\n") +
                                     twoHundredCorners.bytes(),
         "Bad PLY list length -56 for property \"vertex_indices\""},
        {"float index NaN", header(xyz + "element face 1\nproperty list uchar float vertex_indices\n") +
                                fourVertexBody().bytes() +
                                Body().put(uint8_t(3)).put(0.0f).put(std::nanf("")).put(1.0f).bytes(),
         "PLY face index is not a number in the range of int"},
    };
    // Each case must throw a ParseError with its exact message and the name "mesh.ply".
    for (const Case& c : cases) {
        try {
            parsePLY(c.file);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const ParseError& error) {
            EXPECT_EQ(error.message, c.message) << c.what;
            EXPECT_EQ(error.filename, "mesh.ply") << c.what;
        }
    }
}

TEST(ParsePLYTest, TruncatedDataFailsInsideTheFile) {
    Body body = fourVertexBody();
    body.put(uint8_t(3)).put(int32_t(0)).put(int32_t(1)).put(int32_t(2));
    // Header, then 48 bytes of vertices and 13 of face.
    const std::string whole = header(xyz + "element face 1\nproperty list uchar int vertex_indices\n") + body.bytes();
    // Every cut through the data is refused; none reads past the end.
    for (size_t cut = whole.size() - body.bytes().size(); cut < whole.size(); ++cut) {
        // The cuts run from the first body byte to one short of the end, 61 prefixes, each lacking
        // at least one byte the header promises.
        EXPECT_ANY_THROW(parsePLY(whole.substr(0, cut))) << "cut at " << cut;
    }
}

} // namespace
