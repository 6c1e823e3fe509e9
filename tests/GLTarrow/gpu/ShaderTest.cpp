// Shader sources without a context: specifications from file names, names, the pattern lookup
// through the data-file search, the live list and its reload, and failed loads.
#include <GLTarrow/gpu/GLCaps.h>
#include <GLTarrow/gpu/Shader.h>

#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/System.h>

#include "ScopedCommonLog.h"
#include "ScopedEnvironment.h"
#include "TemporaryDirectory.h"
#include "ThrowingFailureHook.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace Tarrow {
namespace {

using Stage = Shader::Specification::Stage;

/** A temporary application data directory whose "shader" folder the data-file search visits. */
class ShaderFiles : public ::testing::Test {
protected:
    // SetUp points the application data directory at the temporary root, so data-file and pattern
    // searches see only files these tests write. It removes TARROW10DATA from the environment. It
    // fixes the vendor and GLSL version, which choose the version line and vendor macro during
    // preprocessing.
    void SetUp() override {
        environment.set("TARROW_NONINTERACTIVE", "1").set("TARROW10DATA", std::nullopt);
        m_previousAppDataDir = System::appDataDir();
        System::setAppDataDir(root.path() + "/");
        GLCaps::setTestOverrides(GLCaps::MESA, 4.5f);
    }

    // TearDown restores the saved data directory and clears the file cache, so cached entries from
    // this root do not carry into later tests.
    void TearDown() override {
        GLCaps::clearTestOverrides();
        System::setAppDataDir(m_previousAppDataDir);
        FileSystem::clearCache();
    }

    /** Writes a file under the data directory and makes the file system see it. */
    std::string write(const std::string& name, const std::string& text) {
        // The full path from root.write is returned so tests can hand it to fromFiles and compare
        // it with stage names.
        const std::string path = root.write(name, text);
        FileSystem::clearCache();
        return path;
    }

    // A stage counts as present when its specification text is non-empty. Stages without a file
    // keep empty text.
    static int presentStages(const Shader& shader) {
        int count = 0;
        for (const Stage& stage : shader.specification().stages) {
            count += stage.text.empty() ? 0 : 1;
        }
        return count;
    }

    TarrowTest::TemporaryDirectory root;
    TarrowTest::ScopedEnvironment environment;
    TarrowTest::ScopedCommonLog log;

private:
    // Saved in SetUp and restored in TearDown, so tests that follow see the data directory they
    // had before.
    std::string m_previousAppDataDir;
};

// Building a Specification from file names marks every stage FILE_NAME. Each name goes to the
// stage its extension selects, with extensions matched regardless of case and several extensions
// per stage. Every other stage is left with empty text.
TEST(ShaderSpecification, fileNamesGoToTheStageOfTheirExtension) {
    struct Case {
        Array<String> names;
        Shader::StageIndex stage;
        String expected;
    };
    const Case cases[] = {
        {{"a/x.vrt"}, Shader::VERTEX, "a/x.vrt"},
        {{"x.vtx"}, Shader::VERTEX, "x.vtx"},
        {{"x.ctl"}, Shader::TESSELLATION_CONTROL, "x.ctl"},
        {{"x.hul"}, Shader::TESSELLATION_CONTROL, "x.hul"},
        {{"x.evl"}, Shader::TESSELLATION_EVALUATION, "x.evl"},
        {{"x.dom"}, Shader::TESSELLATION_EVALUATION, "x.dom"},
        {{"x.geo"}, Shader::GEOMETRY, "x.geo"},
        {{"x.frg"}, Shader::PIXEL, "x.frg"},
        {{"X.PIX"}, Shader::PIXEL, "X.PIX"},
        {{"x.glc"}, Shader::COMPUTE, "x.glc"},
        {{"x.glsl"}, Shader::COMPUTE, "x.glsl"},
        // The later of two names for one stage wins; empty names are passed over.
        {{"X.vrt", "", "X.vtx"}, Shader::VERTEX, "X.vtx"},
        {{"X.vtx", "X.vrt"}, Shader::VERTEX, "X.vrt"},
    };
    for (const Case& c : cases) {
        const Shader::Specification specification(c.names);
        for (int i = 0; i < Shader::STAGE_COUNT; ++i) {
            const Stage& stage = specification.stages[size_t(i)];
            // Even stages that got no file keep kind FILE_NAME, and presentStages depends on their
            // text being empty.
            EXPECT_EQ(stage.kind, Stage::FILE_NAME);
            EXPECT_EQ(stage.text, i == c.stage ? c.expected : String()) << c.expected << " stage " << i;
        }
    }
}

TEST(ShaderSpecification, refusesShortNamesAndUnknownExtensions) {
    TarrowTest::ThrowingFailureHook throwing;
    // "x.px" and "a.pi" have short extensions, and "notes.txt" has an unknown one.
    // "shader.pix.bak" is refused because only its final extension counts. The message repeats the
    // name after a newline.
    for (const char* name : {"x.px", "a.pi", "notes.txt", "shader.pix.bak"}) {
        try {
            Shader::Specification specification(Array<String>{name});
            ADD_FAILURE() << name << " was accepted";
        } catch (const TarrowTest::FailedCheck& failure) {
            EXPECT_EQ(failure.message, std::string("Invalid filename given to Shader::Specification():\n") + name);
        }
    }
}

// Equality compares kind and text stage by stage. Argument order does not matter, because both
// lists sort into the same stages, but letter case in a name does.
TEST(ShaderSpecification, equalWhenEveryKindAndTextMatch) {
    const Shader::Specification files(Array<String>{"a.vrt", "a.pix"});
    EXPECT_EQ(files, Shader::Specification(Array<String>{"a.pix", "a.vrt"}));
    EXPECT_NE(files, Shader::Specification(Array<String>{"a.vrt", "A.pix"}));
    // setCode returns the specification, which allows the call to be chained on a temporary.
    Shader::Specification code = Shader::Specification().setCode(Shader::VERTEX, "a.vrt");
    code.stages[Shader::PIXEL] = Stage{Stage::FILE_NAME, "a.pix"};
    EXPECT_NE(files, code) << "inline code equal to a file name is still code";
}

// stageName gives display names for indices 0 to 5, and "Invalid Stage" for both 6 and -1.
TEST(ShaderStages, displayNames) {
    const char* const names[] = {"Vertex", "Tesselation Control", "Tesselation Evaluation",
                                 "Geometry", "Pixel", "Compute"};
    for (int i = 0; i < Shader::STAGE_COUNT; ++i) {
        EXPECT_EQ(Shader::stageName(i), names[i]);
    }
    EXPECT_EQ(Shader::stageName(6), "Invalid Stage");
    EXPECT_EQ(Shader::stageName(-1), "Invalid Stage");
}

TEST_F(ShaderFiles, namesFollowTheFilesOfTheStages) {
    write("A.vrt", "void main() {}\n");
    write("B.pix", "void main() {}\n");
    write("C.pix", "void main() {}\n");
    write("Film_expose.vrt", "void main() {}\n");
    write("Film_expose.pix", "void main() {}\n");
    EXPECT_EQ(Shader::fromFiles(root / "A.vrt", root / "B.pix")->name(), "A.vrt, etc.");
    EXPECT_EQ(Shader::fromFiles(root / "C.pix")->name(), "C.*");
    EXPECT_EQ(Shader::fromFiles(root / "Film_expose.pix", root / "Film_expose.vrt")->name(), "Film_expose.*");

    Shader::Specification mixed(Array<String>{root / "C.pix"});
    mixed.setCode(Shader::COMPUTE, "void main() {}\n");
    EXPECT_EQ(Shader::create(mixed)->name(), "C.pix, etc.");
    EXPECT_EQ(Shader::create(Shader::Specification().setCode(Shader::PIXEL, "void main() {}\n"))->name(), "???");
}

// fromPattern searches the data directory's shader folder and loads only files whose final
// extension selects a stage. So "Film_expose.pix.bak" and "Film_expose.txt" are passed over, and
// two stages are present.
TEST_F(ShaderFiles, patternFindsEveryStageFileAndIgnoresBackups) {
    write("shader/Film_expose.vrt", "// vertex\n");
    write("shader/Film_expose.pix", "// pixel\n");
    write("shader/Film_expose.pix.bak", "// old pixel\n");
    write("shader/Film_expose.txt", "notes\n");
    const std::shared_ptr<Shader> shader = Shader::fromPattern("Film_expose.*");
    ASSERT_TRUE(shader);
    EXPECT_EQ(shader->name(), "Film_expose.*");
    EXPECT_EQ(presentStages(*shader), 2);
    EXPECT_TRUE(endsWith(shader->specification().stages[Shader::VERTEX].text, "shader/Film_expose.vrt"));
    EXPECT_TRUE(endsWith(shader->specification().stages[Shader::PIXEL].text, "shader/Film_expose.pix"));
    // A complete load has one stage source per stage, including stages without a file. The source
    // code holds the file's text.
    ASSERT_EQ(shader->stageSources().size(), Shader::STAGE_COUNT);
    EXPECT_NE(shader->stageSources()[int(Shader::PIXEL)].code.find("// pixel\n"), String::npos);
    EXPECT_TRUE(shader->usable());
}

// The part of the pattern before the underscore also names a subfolder of shader to search. Within
// that folder, "MarloDoF_composite.pix" is not matched by this pattern.
TEST_F(ShaderFiles, patternAlsoLooksInTheFolderNamedByItsPrefix) {
    write("shader/MarloDoF/MarloDoF_blur.vrt", "// blur vertex\n");
    write("shader/MarloDoF/MarloDoF_blur.pix", "// blur pixel\n");
    write("shader/MarloDoF/MarloDoF_composite.pix", "// another pass\n");
    const std::shared_ptr<Shader> shader = Shader::fromPattern("MarloDoF_blur.*");
    ASSERT_TRUE(shader);
    EXPECT_EQ(shader->name(), "MarloDoF_blur.*");
    EXPECT_EQ(presentStages(*shader), 2);
    EXPECT_TRUE(endsWith(shader->specification().stages[Shader::PIXEL].text, "MarloDoF/MarloDoF_blur.pix"));
}

// Other_pass.pix gives the search a file that none of the patterns match. The three messages cover
// three cases: no match and no underscore, a leading underscore, and an underscore that still
// finds nothing.
TEST_F(ShaderFiles, patternThatMatchesNothingFails) {
    write("shader/Other_pass.pix", "\n");
    TarrowTest::ThrowingFailureHook throwing;
    struct Case {
        const char* pattern;
        const char* message;
    };
    const Case cases[] = {
        {"nothing.*", "LANCH_SHADER pattern doesn't match any files and doesn't contain an underscore."},
        {"_nothing.*", "LAUNCH_SHADER pattern must not begin with an underscore, since that implies an empty "
                       "directory name."},
        {"Nothing_here.*", "LAUNCH_SHADER pattern doesn't match any files."},
    };
    for (const Case& c : cases) {
        try {
            Shader::fromPattern(c.pattern);
            ADD_FAILURE() << c.pattern << " was found";
        } catch (const TarrowTest::FailedCheck& failure) {
            EXPECT_EQ(failure.message, c.message);
        }
    }
}

// fromPattern hands back the same shader for a pattern while it is still held. fromFiles makes a
// new shader on every call and shares with neither earlier calls nor the pattern shader.
TEST_F(ShaderFiles, samePatternSharesTheLiveShaderAndFilesNeverDo) {
    write("shader/Same_pass.pix", "// pixel\n");
    std::shared_ptr<Shader> first = Shader::fromPattern("Same_pass.*");
    EXPECT_EQ(Shader::fromPattern("Same_pass.*"), first);

    std::weak_ptr<Shader> released = first;
    first.reset();
    EXPECT_TRUE(released.expired());
    // The count includes the expired entry. The size growing by one then shows the lookup added a
    // new shader rather than reviving or replacing the dead one.
    const int entries = Shader::liveShaders().size();
    const std::shared_ptr<Shader> second = Shader::fromPattern("Same_pass.*");
    ASSERT_TRUE(second);
    EXPECT_EQ(Shader::liveShaders().size(), entries + 1) << "a dead shader is never handed out again";

    const std::string file = root / "shader/Same_pass.pix";
    const std::shared_ptr<Shader> a = Shader::fromFiles(file);
    const std::shared_ptr<Shader> b = Shader::fromFiles(file);
    EXPECT_NE(a, b);
    EXPECT_NE(a, second);
}

// A missing stage file throws FileNotFound carrying that path, unlike the preprocessing errors
// below. The failed shader is not added to the live list.
TEST_F(ShaderFiles, missingStageFileRaisesAndRegistersNothing) {
    write("Half.vrt", "// vertex\n");
    const int entries = Shader::liveShaders().size();
    try {
        Shader::fromFiles(root / "Half.vrt", root / "Half.pix");
        ADD_FAILURE() << "a missing file was loaded";
    } catch (const FileNotFound& missing) {
        EXPECT_EQ(missing.filename, root / "Half.pix");
    }
    EXPECT_EQ(Shader::liveShaders().size(), entries);
}

TEST_F(ShaderFiles, reloadAllReloadsTheLiveAndDropsTheDead) {
    // The first reloadAll drops dead entries left by earlier tests, so "before" counts only live
    // shaders.
    Shader::reloadAll();
    const int before = Shader::liveShaders().size();
    const std::string a = write("A.pix", "// a 1\n");
    const std::string b = write("B.pix", "// b 1\n");
    const std::string c = write("C.pix", "// c 1\n");
    const std::shared_ptr<Shader> first = Shader::fromFiles(a);
    std::shared_ptr<Shader> middle = Shader::fromFiles(b);
    const std::shared_ptr<Shader> last = Shader::fromFiles(c);
    middle.reset();

    write("A.pix", "// a 2\n");
    write("C.pix", "// c 2\n");
    // This reloadAll rereads A.pix and C.pix for the two shaders still held. It also drops the
    // entry of the released middle shader, hence before + 2 and no expired entries.
    Shader::reloadAll();

    EXPECT_EQ(Shader::liveShaders().size(), before + 2);
    for (const std::weak_ptr<Shader>& entry : Shader::liveShaders()) {
        EXPECT_FALSE(entry.expired());
    }
    EXPECT_NE(first->stageSources()[int(Shader::PIXEL)].code.find("// a 2\n"), String::npos);
    EXPECT_NE(last->stageSources()[int(Shader::PIXEL)].code.find("// c 2\n"), String::npos);
    EXPECT_EQ(first->stageSources().size(), Shader::STAGE_COUNT);
}

TEST_F(ShaderFiles, reloadKeepsEveryFileIndex) {
    write("common.glsl", "// shared\n");
    write("other.glsl", "// other\n");
    const std::string pixel = write("Indexed.pix", "#include \"common.glsl\"\nvoid main() {}\n");
    const std::shared_ptr<Shader> shader = Shader::fromFiles(pixel);
    const String firstCode = shader->stageSources()[int(Shader::PIXEL)].code;
    const int commonIndex = [&] {
        for (const auto& entry : shader->fileIndexToName()) {
            if (endsWith(entry.value, "/common.glsl")) {
                return entry.key;
            }
        }
        return -1;
    }();
    // Requiring an index above zero rules out both the not-found result of -1 and index 0, which
    // names no included file.
    ASSERT_GT(commonIndex, 0);

    // A file included before the one that was there keeps the old numbering intact.
    write("Indexed.pix", "#include \"other.glsl\"\n#include \"common.glsl\"\nvoid main() {}\n");
    // With other.glsl now included ahead of it, common.glsl must keep its earlier index rather
    // than being renumbered in include order.
    shader->reload();
    EXPECT_TRUE(endsWith(shader->fileIndexToName().get(commonIndex), "/common.glsl"));
    EXPECT_NE(shader->stageSources()[int(Shader::PIXEL)].code.find(format("#line 0 %d\n// shared", commonIndex)),
              String::npos)
        << shader->stageSources()[int(Shader::PIXEL)].code;
    EXPECT_NE(firstCode.find(format("#line 0 %d\n// shared", commonIndex)), String::npos);
}

// The #version line offers alternatives joined by "or". With GLSL 4.5 the 330 one is chosen, and
// with 1.5 the 150 one. The chosen line keeps a trailing space. The preamble starts with the
// vendor macro, then TARROW_LINUX. "#include <...>" finds files in the shader folder.
TEST_F(ShaderFiles, stagesArePreprocessedForTheDriver) {
    write("shader/Common.glsl", "// from the data directory\n");
    const std::string pixel =
        write("Versioned.pix", "#version 150 compatibility or 330 compatibility\n#include <Common.glsl>\n");
    struct Case {
        GLCaps::Vendor vendor;
        float glslVersion;
        const char* versionLine;
        const char* vendorMacro;
    };
    const Case cases[] = {
        {GLCaps::MESA, 4.5f, "#version 330 compatibility \n", "#define TARROW_MESA\n"},
        {GLCaps::NVIDIA, 1.5f, "#version 150 compatibility \n", "#define TARROW_NVIDIA\n"},
    };
    for (const Case& c : cases) {
        GLCaps::setTestOverrides(c.vendor, c.glslVersion);
        const std::shared_ptr<Shader> shader = Shader::fromFiles(pixel);
        const Shader::StageSource& stage = shader->stageSources()[int(Shader::PIXEL)];
        EXPECT_EQ(stage.versionLine, c.versionLine);
        EXPECT_TRUE(beginsWith(stage.preamble, String(c.vendorMacro) + "#define TARROW_LINUX\n")) << stage.preamble;
        EXPECT_NE(stage.code.find("// from the data directory\n"), String::npos);
        EXPECT_EQ(stage.name, pixel);
    }
}

// A compute stage makes isCompute true, whether it comes from a .glc file or inline code. Inline
// code has no file, so its stage source is named after the stage, as in "<:Pixel:>".
TEST_F(ShaderFiles, computeStageMakesAComputeShader) {
    const std::string compute = write("Grid.glc", "void main() {}\n");
    EXPECT_TRUE(Shader::fromFiles(compute)->isCompute());
    EXPECT_TRUE(Shader::create(Shader::Specification().setCode(Shader::COMPUTE, "void main() {}\n"))->isCompute());
    const std::shared_ptr<Shader> pixel = Shader::create(Shader::Specification().setCode(Shader::PIXEL, "x\n"));
    EXPECT_FALSE(pixel->isCompute());
    EXPECT_EQ(pixel->stageSources()[int(Shader::PIXEL)].name, "<:Pixel:>");
}

TEST_F(ShaderFiles, failedLoadPromptsAndLeavesAnUnusableShader) {
    struct Case {
        const char* file;
        const char* text;
        const char* message;
    };
    // Each case fails during preprocessing: an include that is absent, a file that includes itself
    // past the depth limit, and an unclosed #foreach.
    const Case cases[] = {
        {"Missing.pix", "#include \"absent.glsl\"\n", "#included file "},
        {"Cycle.pix", "#include \"Cycle.pix\"\n", "nested deeper than 32 levels"},
        {"Loop.pix", "#foreach a in (1)\nx\n", "No matching #endforeach found."},
    };
    for (const Case& c : cases) {
        const std::string vertex = write("Fine.vrt", "void main() {}\n");
        const std::string pixel = write(c.file, c.text);
        ::testing::internal::CaptureStderr();
        const std::shared_ptr<Shader> shader = Shader::fromFiles(vertex, pixel);
        const std::string output = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(shader) << c.file;
        EXPECT_FALSE(shader->usable()) << c.file;
        // The vertex stage loads, and the load stops at the pixel stage. So sources exist only for
        // the stages numbered below PIXEL.
        EXPECT_EQ(shader->stageSources().size(), Shader::PIXEL) << "the load stops at the failing stage";
        EXPECT_NE(output.find("Shader Compilation Failed"), std::string::npos) << output;
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
        EXPECT_NE(output.find(c.file), std::string::npos) << output;
        // Unlike a missing stage file, a preprocessing failure still returns a shader and
        // registers it, so a later reload can recover it.
        EXPECT_EQ(Shader::liveShaders().last().lock(), shader) << "a shader that failed still joins the list";

        // Once the file is mended, a reload makes it usable.
        write(c.file, "void main() {}\n");
        // reload rereads the mended file and fills every stage source, which makes the same shader
        // object usable without creating a new one.
        shader->reload();
        EXPECT_TRUE(shader->usable());
        EXPECT_EQ(shader->stageSources().size(), Shader::STAGE_COUNT);
    }
}

} // namespace
} // namespace Tarrow
