// Any text read from files: loading, the include pragma with its cycles, and names resolved as files.
#include <Tarrow/core/Any.h>
#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/TextInput.h>

#include <ScopedCommonLog.h>
#include <TemporaryDirectory.h>
#include <ZipWriter.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace Tarrow;
using TarrowTest::TemporaryDirectory;

// The file holds a value followed by the word trailing, and load keeps only the first value, so
// the extra text raises nothing.
TEST(AnyLoad, readsTheFirstValueOfAFile) {
    TemporaryDirectory directory;
    const std::string path = directory.write("scene.Scene.any", "// Scene\r\nScene {\r\n  name = \"Sponza\";\r\n} trailing");
    Any scene;
    scene.load(path);
    EXPECT_EQ(scene.name(), "Scene");
    // The line comment before the value becomes its comment, with the slashes and the space after
    // them removed.
    EXPECT_EQ(scene.comment(), "Scene");
    EXPECT_EQ(scene["name"].string(), "Sponza");
    EXPECT_EQ(scene.source().filename, path);
    EXPECT_EQ(scene["name"].source().line, 3);
    // Characters count from 1: in "  name = \"Sponza\";" the opening quote of the string is the
    // tenth character.
    EXPECT_EQ(scene["name"].source().character, 10);
}

TEST(AnyLoad, valuesAndErrorsNameTheFileWithoutDotSegments) {
    // Scene files are found through the search path "." and loaded from the working directory.
    TemporaryDirectory directory;
    const std::string good = directory.write("work/scene/good.any", "{ a = 1 }");
    const std::string broken = directory.write("work/scene/broken.Scene.Any", "{\n  lensRadius = = 0.08;\n}");
    // Restores the previous working directory when the test leaves, even after a failed
    // expectation, so later tests do not run inside the temporary directory.
    struct WorkingDirectory {
        std::filesystem::path previous = std::filesystem::current_path();
        ~WorkingDirectory() { std::filesystem::current_path(previous); }
    } restore;
    std::filesystem::current_path(directory / "work");

    Any value;
    // Both "." segments drop out, so the recorded filename equals the path returned by write, not
    // the spelling passed in.
    value.load("./scene/./good.any");
    EXPECT_EQ(value.source().filename, good);
    EXPECT_EQ(value["a"].source().filename, good);
    // The ".." climbs out of work and back in, and still yields the same name.
    value.load("../work/scene/good.any");
    EXPECT_EQ(value.source().filename, good);
    try {
        Any().load("./scene/broken.Scene.Any");
        ADD_FAILURE() << "expected ParseError";
    } catch (const ParseError& error) {
        EXPECT_EQ(error.filename, broken);
        EXPECT_EQ(error.line, 2);
        // In "  lensRadius = = 0.08;" the first "=" is character 14 and the stray second one is
        // character 16.
        EXPECT_EQ(error.character, 16) << "the stray \"=\"";
    }
}

TEST(AnyLoad, missingFilesAreReportedAsNotFound) {
    TemporaryDirectory directory;
    Any value;
    try {
        value.load(directory / "absent.any");
        FAIL() << "expected FileNotFound";
    } catch (const FileNotFound& error) {
        EXPECT_EQ(error.filename, directory / "absent.any");
    }
    // Opening a missing file with TextInput throws the same exception type as Any::load.
    EXPECT_THROW(TextInput(directory / "absent.txt"), FileNotFound);

    // A drive prefix stays as it is written; with a slash after it, it is a root nothing climbs above.
    const struct {
        const char* given;
        const char* named;
    } drives[] = {{"C:/../scene/absent.any", "C:/scene/absent.any"},
                  {"C:scene/../absent.any", "C:absent.any"},
                  {"D:/a/./b/../absent.any", "D:/a/absent.any"},
                  {"e:../absent.any", "e:../absent.any"}};
    // "C:/../" loses its ".." because nothing is above the root; "C:scene/.." cancels into the
    // drive-relative "C:absent.any"; "e:.." has nothing to cancel against, so it keeps both the
    // lowercase letter and the "..".
    for (const auto& d : drives) {
        try {
            Any().load(d.given);
            ADD_FAILURE() << "expected FileNotFound for " << d.given;
        } catch (const FileNotFound& error) {
            EXPECT_EQ(error.filename, d.named) << d.given;
        }
    }
}

TEST(AnyLoad, textInputReadsFilesAndZipMembers) {
    TemporaryDirectory directory;
    const std::string path = directory.write("model.obj", "v 1 2\r\nf 3");
    TextInput input(path);
    EXPECT_EQ(input.filename(), path);
    EXPECT_EQ(input.readSymbol(), "v");
    // The two readNumber calls consume 1 and 2, so the next token is f.
    input.readNumber();
    input.readNumber();
    const Token f = input.read();
    EXPECT_EQ(f.line(), 2);
    EXPECT_EQ(f.bytePosition(), 7);

    // The archive holds an explicit directory entry plus one member, and the path below reaches
    // the member by treating data.zip as a folder.
    TarrowTest::writeZip(directory / "data.zip", {{"shaders/", ""}, {"shaders/x.any", "(1, 2)"}});
    Any zipped;
    zipped.load(directory / "data.zip/shaders/x.any");
    EXPECT_EQ(zipped.size(), 2);
}

TEST(AnyLoad, includesReadAnotherFileRelativeToTheIncludingOne) {
    TemporaryDirectory directory;
    directory.write("parts/number.any", "42");
    // This include names number.any without the parts prefix, so it resolves only if the lookup
    // starts from the folder of table.any rather than that of main.any.
    directory.write("parts/table.any", "{ inner = #include(\"number.any\") }");
    const std::string main = directory.write("main.any", "{\n  a = /* the answer */ #include(\"parts/number.any\");\n  b = #include(\"parts/table.any\") }");

    Any value;
    value.load(main);
    EXPECT_EQ(int(value["a"]), 42);
    EXPECT_EQ(int(value["b"]["inner"]), 42) << "nested includes resolve against the included file";
    // The comment written before the #include attaches to the included value.
    EXPECT_EQ(value["a"].comment(), "the answer");
    EXPECT_EQ(value["a"].source().filename, directory / "parts/number.any" + " [included from " + main + ":2(25)]");
    // Lines are counted within the included file, not within main.any.
    EXPECT_EQ(value["a"].source().line, 1);
}

TEST(AnyLoad, includeErrorsNameTheFile) {
    // The data-file search logs the include it cannot find.
    TarrowTest::ScopedCommonLog log;
    TemporaryDirectory directory;
    const std::string a = directory.write("a.any", "(1, #include(\"b.any\"))");
    const std::string b = directory.write("b.any", "\n  #include(\"a.any\")");
    const std::string self = directory.write("self.any", "#include(\"self.any\")");
    const std::string missing = directory.write("missing.any", "#include(\"nowhere.any\")");
    // A chain of distinct files deeper than any real data.
    for (int i = 0; i < 40; ++i) {
        directory.write(format("chain%d.any", i), format("#include(\"chain%d.any\")", i + 1));
    }
    directory.write("chain40.any", "1");

    try {
        Any value;
        value.load(a);
        FAIL() << "expected ParseError";
    } catch (const ParseError& error) {
        EXPECT_NE(error.message.find("Include cycle"), std::string::npos) << error.message;
        // The message names a, the file that was already open when b tried to include it again.
        EXPECT_NE(error.message.find(a), std::string::npos) << error.message;
        EXPECT_EQ(error.filename, b);
        EXPECT_EQ(error.line, 2);
        EXPECT_EQ(error.character, 4);
    }

    try {
        Any().load(self);
        FAIL() << "expected ParseError";
    } catch (const ParseError& error) {
        EXPECT_EQ(error.filename, self);
    }

    try {
        Any value;
        value.load(directory / "chain0.any");
        FAIL() << "expected ParseError";
    } catch (const ParseError& error) {
        EXPECT_EQ(error.message, "Includes nested too deeply");
    }

    // An include that names a file that does not exist surfaces as FileNotFound, not as a
    // ParseError.
    EXPECT_THROW(Any().load(missing), FileNotFound);

    Any afterFailure;
    // chain39 was among the files open when the chain0 load failed; loading it again now needs
    // only chain39 and chain40.
    afterFailure.load(directory / "chain39.any");
    EXPECT_EQ(int(afterFailure), 1) << "a failed include leaves nothing behind on the include stack";
}

TEST(AnyLoad, resolvesStringsAsFileNames) {
    // The data-file search logs what it builds and what it misses.
    TarrowTest::ScopedCommonLog log;
    TemporaryDirectory directory;
    directory.write("textures/brick.png", "");
    const std::string path = directory.write("textures/material.any", "{ a = \"brick.png\"; b = \"<white>\"; c = \"gone.png\" }");
    Any material;
    material.load(path);
    // A relative string resolves against the folder of the file it was read from, here textures.
    EXPECT_EQ(material["a"].resolveStringAsFilename(), directory / "textures/brick.png");
    // A name in angle brackets comes back unchanged.
    EXPECT_EQ(material["b"].resolveStringAsFilename(), "<white>");
    // With false, a name that matches no file comes back as written; with true, the same name
    // throws.
    EXPECT_EQ(material["c"].resolveStringAsFilename(false), "gone.png");
    EXPECT_THROW(material["c"].resolveStringAsFilename(true), FileNotFound);
    // Resolving a value that is not a string raises a ParseError.
    EXPECT_THROW(Any(3).resolveStringAsFilename(), ParseError);
}
