// OBJ scanning and MTL libraries: corners and relative indices, groups and materials, number forms,
// line ends, texture-coordinate modes, library commands, and bad input.
#include <Tarrow/core/Any.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/ParseError.h>
#include <Tarrow/core/TextInput.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/formats/ParseOBJ.h>

#include <ScopedCommonLog.h>
#include <TemporaryDirectory.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Tarrow;
using TarrowTest::ScopedCommonLog;
using TarrowTest::TemporaryDirectory;

namespace {

// Parses text as one OBJ file named "model.obj", so every ParseError caught below carries that
// name. basePath is where "mtllib" names are looked up; the tests pass a folder path ending in
// "/". mode picks how a second texture coordinate is read.
std::unique_ptr<ParseOBJ> parse(const std::string& text, const std::string& basePath = "",
                                 OBJOptions::TexCoord1Mode mode = OBJOptions::NONE) {
    auto obj = std::make_unique<ParseOBJ>();
    obj->filename = "model.obj";
    OBJOptions options;
    options.texCoord1Mode = mode;
    // Only text.size() bytes are handed over, so the string's terminating NUL lies outside the
    // parsed range, while NULs inside the text stay in it for the NUL tests.
    obj->parse(text.data(), int64_t(text.size()), basePath, options);
    return obj;
}

// The corners of every face of the only mesh of a group, as (vertex, texCoord, normal).
std::vector<std::vector<int>> corners(const ParseOBJ& obj, const std::string& group) {
    std::vector<std::vector<int>> result;
    const std::shared_ptr<ParseOBJ::Group> g = obj.groupTable.get(group);
    // A group whose faces fall under more than one material fails here, but the loop still gathers
    // the corners of every mesh so the comparison shows them all.
    EXPECT_EQ(g->meshTable.size(), 1u);
    for (const auto& entry : g->meshTable) {
        for (const ParseOBJ::Face& face : entry.value->faceArray) {
            for (int c = 0; c < face.size(); ++c) {
                // Indices come back zero-based, with -1 where the face gave no texture coordinate
                // or normal: "f 1//2" yields {0, -1, 1}.
                result.push_back({face[c].vertex, face[c].texCoord, face[c].normal});
            }
        }
    }
    return result;
}

// Four corners of a unit square, numbered 1 to 4 in the file's one-based indices and 0 to 3 once
// parsed.
const std::string fourVertices = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

TEST(ParseOBJTest, FaceCornerForms) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::vector<int>> corners;
    };
    // Four vertices but three texture coordinates and three normals, so a relative index counts
    // back from a different end for each kind: -3 is vertex 4 − 3 = 1 but texture coordinate and
    // normal 3 − 3 = 0, as the "relative" case expects.
    const std::string data = fourVertices + "vt 0 0\nvt 1 0\nvt 1 1\nvn 0 0 1\nvn 0 1 0\nvn 1 0 0\n";
    // The "relative normals" case has one texture coordinate and two normals: normal -1 resolves
    // to 1 and -2 to 0, while texture coordinate -1 resolves to 0, so each kind is counted against
    // its own array.
    const Case cases[] = {
        {"quad", fourVertices + "f 1 2 3 4\n", {{0, -1, -1}, {1, -1, -1}, {2, -1, -1}, {3, -1, -1}}},
        {"relative", data + "f -3/-3/-3 -2/-2/-2 -1/-1/-1\n", {{1, 0, 0}, {2, 1, 1}, {3, 2, 2}}},
        {"vertex and normal", data + "f 1//2 2//3 3//1", {{0, -1, 1}, {1, -1, 2}, {2, -1, 0}}},
        {"vertex and texture", data + "f 1/1 2/2 3/3\n", {{0, 0, -1}, {1, 1, -1}, {2, 2, -1}}},
        {"vertex and texture, no line end", data + "f 1/1 2/2 3/3", {{0, 0, -1}, {1, 1, -1}, {2, 2, -1}}},
        {"relative normals past fewer texture coordinates",
         fourVertices + "vt 0 0\nvn 0 0 1\nvn 0 1 0\nf 1/1/-1 2/1/-2 3/-1/-1\n",
         {{0, 0, 1}, {1, 0, 0}, {2, 0, 1}}},
        {"comment after", fourVertices + "f 1 2 3 # a comment\n", {{0, -1, -1}, {1, -1, -1}, {2, -1, -1}}},
    };
    for (const Case& c : cases) {
        // Each case is parsed on its own and has no "g" line, so all its faces land in the group
        // "default"; c.what names a failing case.
        EXPECT_EQ(corners(*parse(c.text), "default"), c.corners) << c.what;
    }
}

TEST(ParseOBJTest, SevenCornersKeepTheirOrderPastTheInlineOnes) {
    std::string text;
    for (int i = 0; i < 7; ++i) {
        text += "v 0 0 0\n";
    }
    const auto obj = parse(text + "f 7 6 5 4 3 2 1\n");
    const std::vector<std::vector<int>> found = corners(*obj, "default");
    ASSERT_EQ(found.size(), 7u);
    for (int i = 0; i < 7; ++i) {
        // Corner i holds the (i+1)-th written index minus one, 7 → 6 first and 1 → 0 last, so all
        // seven corners keep the written order.
        EXPECT_EQ(found[i][0], 6 - i);
    }
}

TEST(ParseOBJTest, FacesAreFiledByGroupAndMaterial) {
    TemporaryDirectory folder;
    folder.write("m.mtl", "newmtl red\nKd 1 0 0\nnewmtl blue\nKd 0 0 1\n");
    // With the folder as base, "mtllib m.mtl" finds the written library. The first face comes
    // before any "mtllib" or "g"; group A gets two red faces; group B gets one face each under red
    // carried over from A, blue, and the unknown "nothing".
    const auto obj = parse(fourVertices + "f 1 2 3\nmtllib m.mtl\ng A\nusemtl red\nf 1 2 3\nf 2 3 4\n"
                                          "g B\nf 1 3 4\nusemtl blue\nf 1 2 4\nusemtl nothing\nf 4 3 2\n",
                           folder.path() + "/");
    // Faces before any group and material: the group "default", the unnamed default material.
    const std::shared_ptr<ParseOBJ::Group> defaultGroup = obj->groupTable.get("default");
    ASSERT_EQ(defaultGroup->meshTable.size(), 1u);
    for (const auto& entry : defaultGroup->meshTable) {
        // The mesh table is keyed by the material itself, so the key tells which material the
        // faces were filed under.
        EXPECT_EQ(entry.key->name, "");
        EXPECT_EQ(entry.key->Ks, Color3(0.8f, 0.8f, 0.8f));
    }

    const std::shared_ptr<ParseMTL::Material> red = obj->materialLibrary.materialTable.get("red");
    const std::shared_ptr<ParseMTL::Material> blue = obj->materialLibrary.materialTable.get("blue");
    // The loaded library holds an entry named "default", and a "usemtl" naming no defined material
    // files its faces under it.
    const std::shared_ptr<ParseMTL::Material> fallback = obj->materialLibrary.materialTable.get("default");
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->Kd, Color3(1, 0, 0));
    EXPECT_EQ(obj->groupTable.get("A")->meshTable.get(red)->faceArray.size(), 2);
    // Group B continues with red, then blue; an undefined name falls back to "default".
    const auto& b = obj->groupTable.get("B")->meshTable;
    EXPECT_EQ(b.size(), 3u);
    EXPECT_EQ(b.get(red)->faceArray.size(), 1);
    EXPECT_EQ(b.get(blue)->faceArray.size(), 1);
    EXPECT_EQ(b.get(fallback)->faceArray.size(), 1);
    // One entry per "mtllib" command.
    EXPECT_EQ(obj->mtlArray.size(), 1);
}

TEST(ParseOBJTest, NumberFormsLineEndsAndIgnoredCommands) {
    // The line ends are "\r\n", "\n\r" and lone "\n"; the "o", "s" and "vp" lines add no vertex,
    // so only the three "v" lines count.
    const auto obj = parse("# comment\r\nv 1.5e-3 -2 .5\n\rv 1.5E-3 0 0\r\n\no x\ns 1\nvp 1 2\n"
                           "v +0.12345678901 1e+2 -3.25e1\nvn 0 0 1\n");
    ASSERT_EQ(obj->vertexArray.size(), 3);
    EXPECT_FLOAT_EQ(obj->vertexArray[0].x, 0.0015f);
    EXPECT_EQ(obj->vertexArray[0].y, -2.0f);
    EXPECT_EQ(obj->vertexArray[0].z, 0.5f);
    // An upper-case E is not an exponent: it ends the number, and the other values read as 0.
    EXPECT_EQ(obj->vertexArray[1], Vector3(1.5f, 0, 0));
    // Plus signs on mantissa and exponent are read: 1e+2 is 100 and -3.25e1 is -32.5, and the long
    // mantissa must round to the same float as the literal.
    EXPECT_EQ(obj->vertexArray[2], Vector3(0.12345678901f, 100.0f, -32.5f));
    EXPECT_EQ(obj->normalArray.size(), 1);

    // A zero mantissa is zero whatever the exponent, never 0 times infinity.
    const auto zeros = parse("v 0e999 -0.0e99 .000e-999\nv 00e40 1e-999 0\n");
    ASSERT_EQ(zeros->vertexArray.size(), 2);
    EXPECT_EQ(zeros->vertexArray[0], Vector3(0, 0, 0));
    EXPECT_EQ(zeros->vertexArray[1], Vector3(0, 0, 0));

    // Exponents of more than one digit.
    const auto wide = parse("v 2.5e12 1e-20 -7e+05\n");
    ASSERT_EQ(wide->vertexArray.size(), 1);
    EXPECT_FLOAT_EQ(wide->vertexArray[0].x, 2.5e12f);
    EXPECT_FLOAT_EQ(wide->vertexArray[0].y, 1e-20f);
    EXPECT_FLOAT_EQ(wide->vertexArray[0].z, -7e5f);
}

TEST(ParseOBJTest, AFileThatEndsInsideALineIsReadUpToItsLastByte) {
    // The text in a buffer of exactly its own size, as a file is read: nothing past the end may be
    // looked at, not even a terminating NUL.
    const auto parseExactly = [](const std::string& text) {
        auto obj = std::make_unique<ParseOBJ>();
        obj->filename = "model.obj";
        // The buffer has exactly text.size() bytes, so any read past the last byte leaves the
        // allocation.
        const std::unique_ptr<char[]> bytes(new char[text.size()]);
        std::memcpy(bytes.get(), text.data(), text.size());
        obj->parse(bytes.get(), int64_t(text.size()), "", OBJOptions());
        return obj;
    };
    // Each text stops mid-line with no line end; "v 1" gives only x, which is all that is checked.
    for (const char* text : {"v 1", "v 1 ", "v 1 2\t", "v 1 2 3"}) {
        SCOPED_TRACE(text);
        const auto obj = parseExactly(text);
        ASSERT_EQ(obj->vertexArray.size(), 1);
        EXPECT_EQ(obj->vertexArray[0].x, 1.0f);
    }
    // The group name and the final face both sit on lines with no line end after the face.
    const auto named = parseExactly("v 0 0 0\nv 1 0 0\nv 0 1 0\ng last\nf 1 2 3");
    ASSERT_TRUE(named->groupTable.containsKey("last"));
    EXPECT_EQ(corners(*named, "last"), (std::vector<std::vector<int>>{{0, -1, -1}, {1, -1, -1}, {2, -1, -1}}));
}

TEST(ParseOBJTest, TextThatIsNotEightBitIsRefusedNamingTheFile) {
    // Each text is fourVertices plus a face, widened to two bytes a character: after a mark FF FE
    // in little-endian order, after FE FF in big-endian order, or with no mark in little-endian
    // order.
    std::string utf16le("\xFF\xFE", 2);
    std::string utf16be("\xFE\xFF", 2);
    std::string bare;
    for (const char c : fourVertices + "f 1 2 3\n") {
        utf16le += std::string(1, c) + std::string(1, '\0');
        utf16be += std::string(1, '\0') + std::string(1, c);
        bare += std::string(1, c) + std::string(1, '\0');
    }
    // byte is the offset the error reports: 0 when a mark opens the file, else the first NUL.
    // fourVertices is 32 bytes and "# x" three more, so the NUL in the comment sits at 35; in the
    // unmarked and lone-mark texts it is the second byte, offset 1.
    const struct {
        const char* what;
        std::string text;
        int64_t byte;
        std::string message;
    } cases[] = {
        {"UTF-16 LE", utf16le, 0, "The OBJ file is UTF-16 text; only 8-bit text (ASCII or UTF-8) is read"},
        {"UTF-16 BE", utf16be, 0, "The OBJ file is UTF-16 text; only 8-bit text (ASCII or UTF-8) is read"},
        {"UTF-16 without a mark", bare, 1, "The OBJ file holds a NUL byte: it is not text (UTF-16 or binary data)"},
        {"a NUL in a comment", fourVertices + "# x" + std::string(1, '\0') + "\n", 35,
         "The OBJ file holds a NUL byte: it is not text (UTF-16 or binary data)"},
        {"a lone mark byte", std::string("\xFF", 1) + std::string(1, '\0'), 1,
         "The OBJ file holds a NUL byte: it is not text (UTF-16 or binary data)"},
    };
    for (const auto& c : cases) {
        try {
            parse(c.text);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const ParseError& error) {
            EXPECT_EQ(error.filename, "model.obj") << c.what;
            EXPECT_EQ(error.byte, c.byte) << c.what;
            EXPECT_EQ(error.message, c.message) << c.what;
        }
    }
    // A file ending in one mark byte is text like any other.
    EXPECT_EQ(parse(fourVertices + "\xFF")->vertexArray.size(), 4);
}

TEST(ParseOBJTest, LinesCountEachKindOfLineEndOnce) {
    // The bad face sits on line 6: "\r\n" and "\n\r" are one line end each, "\n\n" two.
    try {
        parse("v 0 0 0\r\nv 0 0 0\n\rv 0 0 0\n\n# c\nf 1 2 9\n");
        ADD_FAILURE() << "no error";
    } catch (const ParseError& error) {
        EXPECT_EQ(error.line, 6);
        EXPECT_EQ(error.filename, "model.obj");
        EXPECT_EQ(error.message, "Face refers to vertex 9, but 3 are defined");
    }
}

TEST(ParseOBJTest, SecondTextureCoordinateModes) {
    // In this mode the third component packs both coordinates: the expected pair matches 8196
    // split as 2 × 4096 + 4, each part divided by 2048, while the first two components stay
    // texCoord0.
    const auto packed = parse("vt 0.25 0.5 8196\n", "", OBJOptions::UNPACK_FROM_TEXCOORD0_Z);
    ASSERT_EQ(packed->texCoord1Array.size(), 1);
    EXPECT_EQ(packed->texCoord1Array[0], Vector2(2.0f / 2048, 4.0f / 2048));
    EXPECT_EQ(packed->texCoord0Array[0], Vector2(0.25f, 0.5f));

    // Here the third and fourth components become texCoord1 unchanged.
    const auto zw = parse("vt 0.25 0.5 0.1 0.2\n", "", OBJOptions::TEXCOORD0_ZW);
    ASSERT_EQ(zw->texCoord1Array.size(), 1);
    EXPECT_EQ(zw->texCoord1Array[0], Vector2(0.1f, 0.2f));
    // In the default mode NONE the extra components are dropped and texCoord1Array stays empty.
    EXPECT_EQ(parse("vt 0.25 0.5 0.1 0.2\n")->texCoord1Array.size(), 0);
}

TEST(ParseOBJTest, BadInputIsAParseErrorWithTheLine) {
    struct Case {
        const char* what;
        std::string text;
        int line;
        std::string message;
    };
    // Messages quote the index as written: -5 against four vertices would reach 4 − 5 = -1, before
    // the first, and 0 is refused since indices start at 1. An index too large for any integer
    // still ends in the out-of-range message.
    const Case cases[] = {
        {"blank group", "g   \nf 1 2 3\n", 2, "Expected a group or file name on this line"},
        {"index 0", fourVertices + "f 0 1 2\n", 5, "Face refers to vertex 0, but 4 are defined"},
        {"relative before the start", fourVertices + "f -5 1 2\n", 5, "Face refers to vertex -5, but 4 are defined"},
        {"missing texture coordinate", fourVertices + "f 1/1 2/1 3/1\n", 5,
         "Face refers to texture coordinate 1, but 0 are defined"},
        {"missing normal", fourVertices + "f 1//1 2//1 3//1\n", 5, "Face refers to normal 1, but 0 are defined"},
        {"huge index", fourVertices + "f 1 2 99999999999999999999999\n", 5,
         "Face refers to vertex 4503599627370496, but 4 are defined"},
        {"comma", fourVertices + "f 1,2,3\n", 5, "Unexpected character ',' in a face"},
        {"decimal index", fourVertices + "f 1.5 2 3\n", 5, "Unexpected character '.' in a face"},
        {"control byte", fourVertices + "f 1 \x01 3\n", 5, "Unexpected byte 0x01 in a face"},
    };
    for (const Case& c : cases) {
        try {
            parse(c.text);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const ParseError& error) {
            EXPECT_EQ(error.message, c.message) << c.what;
            EXPECT_EQ(error.line, c.line) << c.what;
        }
    }
}

TEST(ParseOBJTest, TextsTooLargeToScanAreRefused) {
    ParseOBJ obj;
    const char text[] = "v 0 0 0\n";
    // Both lengths are at least 2^31 while the array holds nine bytes, so the refusal must come
    // from the length alone.
    for (const int64_t length : {int64_t(1) << 31, int64_t(0xFFFFFFFFLL)}) {
        EXPECT_THROW(obj.parse(text, length, "", OBJOptions()), ParseError);
    }
}

// Parses one library with its own tokenizer.
ParseMTL parseMTL(const std::string& text) {
    // The library text goes through TextInput, not the OBJ scanner; "base/" becomes each
    // material's basePath.
    TextInput input(TextInput::FROM_STRING, text);
    ParseMTL mtl;
    mtl.parse(input, "base/");
    return mtl;
}

TEST(ParseMTLTest, CommandsAndDefaults) {
    const ParseMTL mtl = parseMTL("# library\nnewmtl plain\n\nnewmtl shiny\nmap_Ks spec.png\nNs 90\nillum 3\n"
                                  "map_Kd /tex/a.png\nd halo 0.5\nbump -mm 0.1 2 h.png\nnewmtl gain\n"
                                  "map_bump -bm 0.5 normal.png\nKs 0.1 0.2 0.3\nTf 0.5 0.5 0.5\nKe 1 1 1\n"
                                  "map_d mask.png\nNi 1.5\nTr 0.25\nunknown 1 2\nkd 0 0 0\n"
                                  "newmtl black\nKs 0 0 0\nmap_Ks s.png\nbump plain.png\nmap_Ka \\amb\\a.png\n"
                                  "Ka 0.2 0.3 0.4\nmap_Ke glow.png\nlightmap lit.png\nmap_D cut.png\n"
                                  "/*\nnewmtl open\n*/\n");
    const std::shared_ptr<ParseMTL::Material> plain = mtl.materialTable.get("plain");
    EXPECT_EQ(plain->Ks, Color3(0.8f, 0.8f, 0.8f));
    EXPECT_EQ(plain->Kd, Color3(1, 1, 1));
    // Defaults of a material no command touched: Ks grey 0.8, Kd white, Ns 10.
    EXPECT_EQ(plain->Ns, 10.0f);
    EXPECT_EQ(plain->basePath, "base/");

    const std::shared_ptr<ParseMTL::Material> shiny = mtl.materialTable.get("shiny");
    EXPECT_EQ(shiny->Ks, Color3(1, 1, 1));
    EXPECT_EQ(shiny->map_Ks, "spec.png");
    EXPECT_EQ(shiny->Ns, 90.0f);
    EXPECT_EQ(shiny->illum, 3);
    // A leading slash is dropped from a texture name.
    EXPECT_EQ(shiny->map_Kd, "tex/a.png");
    // "d halo 0.5" keeps the value after the word.
    EXPECT_EQ(shiny->d, 0.5f);
    EXPECT_FLOAT_EQ(shiny->bumpBias, 0.1f);
    EXPECT_EQ(shiny->bumpGain, 2.0f);
    EXPECT_EQ(shiny->map_bump, "h.png");

    const std::shared_ptr<ParseMTL::Material> gain = mtl.materialTable.get("gain");
    // "-bm 0.5" sets the gain alone, and the file name after it is the map.
    EXPECT_EQ(gain->bumpGain, 0.5f);
    EXPECT_EQ(gain->map_bump, "normal.png");
    EXPECT_EQ(gain->Ks, Color3(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(gain->Tf, Color3(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(gain->Ke, Color3(1, 1, 1));
    EXPECT_EQ(gain->map_d, "mask.png");
    EXPECT_EQ(gain->Ni, 1.5f);
    EXPECT_EQ(gain->Tr, 0.25f);
    // Commands are case-sensitive: "kd" is not "Kd".
    EXPECT_EQ(gain->Kd, Color3(1, 1, 1));
    // The library also holds an unnamed material under the key "default".
    EXPECT_EQ(mtl.materialTable.get("default")->name, "");

    // A specular map whitens only a specular colour never given; a bump map may come without options.
    const std::shared_ptr<ParseMTL::Material> black = mtl.materialTable.get("black");
    EXPECT_EQ(black->Ks, Color3(0, 0, 0));
    EXPECT_EQ(black->map_bump, "plain.png");
    EXPECT_EQ(black->bumpGain, 1.0f);
    // A leading backslash goes like a slash; the library knows no block comments.
    EXPECT_EQ(black->map_Ka, "amb\\a.png");
    EXPECT_EQ(black->Ka, Color3(0.2f, 0.3f, 0.4f));
    EXPECT_EQ(black->Ke, Color3(0, 0, 0));
    EXPECT_EQ(black->map_Ke, "glow.png");
    EXPECT_EQ(black->lightmap, "lit.png");
    // "map_D" sets map_d.
    EXPECT_EQ(black->map_d, "cut.png");
    EXPECT_TRUE(mtl.materialTable.containsKey("open"));
}

TEST(ParseMTLTest, TheEndOfTheLibraryClosesItsLastMaterial) {
    // Without a later "newmtl", only the end of the text gives the last material its usual specular.
    const ParseMTL mtl = parseMTL("newmtl first\nKs 0 0 0\nnewmtl last\nKd 0 1 0\n");
    // Ks 0 given before the next "newmtl" survives, so closing a material fills only a specular
    // never given.
    EXPECT_EQ(mtl.materialTable.get("first")->Ks, Color3(0, 0, 0));
    EXPECT_EQ(mtl.materialTable.get("last")->Ks, Color3(0.8f, 0.8f, 0.8f));
    // A text ending on the "newmtl" line, with no line end, still closes that material.
    EXPECT_EQ(parseMTL("newmtl only").materialTable.get("only")->Ks, Color3(0.8f, 0.8f, 0.8f));
}

TEST(ParseMTLTest, ACommandBeforeAnyMaterialIsLoggedAndIgnored) {
    ScopedCommonLog log;
    const ParseMTL mtl = parseMTL("Kd 0 0 0\nnewmtl m\n");
    EXPECT_NE(log.contents().find("Warning: encountered command with null material\n"), std::string::npos);
    // The stray Kd had no material to go to, so m keeps its default white.
    EXPECT_EQ(mtl.materialTable.get("m")->Kd, Color3(1, 1, 1));
}

TEST(ParseMTLTest, OnlyTheLastLibraryRemains) {
    TemporaryDirectory folder;
    folder.write("a.mtl", "newmtl first\n");
    folder.write("sub/b.mtl", "newmtl second\nmap_Kd t.png\n");
    // Both names resolve against basePath; the second library lies in a subfolder.
    const auto obj = parse("mtllib a.mtl\nmtllib sub/b.mtl\n", folder.path() + "/");
    // Both names are kept even though only the second library's materials remain.
    EXPECT_EQ(obj->mtlArray.size(), 2);
    EXPECT_FALSE(obj->materialLibrary.materialTable.containsKey("first"));
    const std::shared_ptr<ParseMTL::Material> second = obj->materialLibrary.materialTable.get("second");
    ASSERT_NE(second, nullptr);
    // Texture names stay relative to the library that names them.
    EXPECT_EQ(second->basePath, folder.path() + "/sub/");
    EXPECT_TRUE(obj->materialLibrary.materialTable.containsKey("default"));
}

TEST(ParseMTLTest, ANumberWhereNoneStandsIsATokenizerError) {
    // The first throws on a word where a colour number stands, the second on a number where a
    // command stands.
    EXPECT_THROW(parseMTL("newmtl m\nKd red 0 0\n"), ParseError);
    EXPECT_THROW(parseMTL("newmtl m\n42\n"), ParseError);
    // Bytes the tokenizer refuses with a bare message still come back as a ParseError.
    EXPECT_THROW(parseMTL("newmtl m\n`\n"), ParseError);
}

} // namespace

namespace {

TEST(OBJOptionsTest, ReadsItsModeByNameAndRefusesOthers) {
    // The unknown field "other" is passed over; the mode is read from its quoted name.
    EXPECT_EQ(OBJOptions(Any::fromString("OBJOptions{ texCoord1Mode = \"TEXCOORD0_ZW\"; other = 3; }")).texCoord1Mode,
              OBJOptions::TEXCOORD0_ZW);
    EXPECT_EQ(OBJOptions(Any::fromString("OBJOptions{}")).texCoord1Mode, OBJOptions::NONE);
    const OBJOptions packed(Any::fromString("OBJOptions{ texCoord1Mode = \"UNPACK_FROM_TEXCOORD0_Z\"; }"));
    EXPECT_EQ(packed.texCoord1Mode, OBJOptions::UNPACK_FROM_TEXCOORD0_Z);
    // Written to Any and read back, the options compare equal as a whole.
    EXPECT_EQ(OBJOptions(packed.toAny()), packed);
    // Every mode, the default one included, is written by name and read back as itself.
    for (OBJOptions::TexCoord1Mode mode :
         {OBJOptions::NONE, OBJOptions::UNPACK_FROM_TEXCOORD0_Z, OBJOptions::TEXCOORD0_ZW}) {
        OBJOptions options;
        options.texCoord1Mode = mode;
        EXPECT_EQ(OBJOptions(options.toAny()).texCoord1Mode, mode) << options.toAny().unparse();
    }

    // Returns the ParseError's message, or "no error" when construction succeeds.
    const auto message = [](const std::string& text) {
        try {
            (void)OBJOptions(Any::fromString(text));
        } catch (const ParseError& error) {
            return error.message;
        }
        return std::string("no error");
    };
    // Matched by suffix since the message may carry text before it; the first fails on the missing
    // name, the second on lower-case "none", which matches no mode.
    EXPECT_TRUE(endsWith(message("{ texCoord1Mode = \"NONE\"; }"), "Name must be OBJOptions"));
    EXPECT_TRUE(endsWith(message("OBJOptions{ texCoord1Mode = \"none\"; }"), "Unexpected value for texCoord3DMode"));
}

} // namespace
