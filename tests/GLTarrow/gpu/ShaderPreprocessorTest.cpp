/*
 * Exercises the GLSL stage preprocessor through its public calls and checks exact output text.
 * `preprocessStage` rewrites a `StageSource` in place and fills its code, chosen version line and
 * preamble, while the static `processForPragmas` is tested on its own. Most tests drive a table of
 * cases under `SCOPED_TRACE`, so a failure names its case. One preprocessor instance keeps its
 * file-index tables across calls, and the include tests depend on that. Index 0 is the inserted
 * code, each stage gets the next free index, and each newly seen included file gets the next one
 * after that.
 */
#include <GLTarrow/gpu/ShaderPreprocessor.h>

#include <Tarrow/core/FileNotFound.h>
#include <Tarrow/core/TextInput.h>

#include "TemporaryDirectory.h"
#include "ThrowingFailureHook.h"

#include <gtest/gtest.h>

namespace Tarrow {
namespace {

using VendorKind = ShaderPreprocessor::VendorKind;

// The exact declarations the preamble must end with, just before its closing marker comment. The
// preamble is compared by string equality, so the order, spacing and final newline all matter.
const char* const builtInUniforms =
    "uniform mat4x3 tarrow_WorldToObjectMatrix; uniform mat4x3 tarrow_ObjectToWorldMatrix; uniform mat4 "
    "tarrow_ProjectionMatrix; uniform mat3 tarrow_WorldToObjectNormalMatrix; uniform mat3 "
    "tarrow_ObjectToWorldNormalMatrix; uniform mat3 tarrow_ObjectToCameraNormalMatrix; uniform mat4x3 "
    "tarrow_ObjectToCameraMatrix; uniform mat3 tarrow_CameraToObjectNormalMatrix; uniform mat4x3 "
    "tarrow_WorldToCameraMatrix; uniform mat4x3 tarrow_CameraToWorldMatrix; uniform bool tarrow_InvertY; uniform "
    "mat4 tarrow_ModelViewProjectionMatrix; uniform mat3 tarrow_WorldToCameraNormalMatrix;\n";

// The stage after preprocessing, with its code, versionLine and preamble, plus the success flag
// and the error text the call wrote.
struct Result {
    bool success;
    ShaderPreprocessor::StageSource stage;
    String errorLog;
};

// Runs preprocessing on a caller-owned preprocessor, so the file indices it assigned in earlier
// calls stay in force. The directory is the one that quoted includes are resolved against.
Result preprocess(ShaderPreprocessor& preprocessor, const String& directory, const String& name, const String& code) {
    Result result;
    result.stage.name = name;
    result.stage.code = code;
    result.success = preprocessor.preprocessStage(directory, result.stage, result.errorLog);
    return result;
}

// Makes a fresh preprocessor for each call, so file numbering starts over. The stage name "s.pix"
// is what error lines begin with, as in "s.pix(2): ...".
Result preprocess(const String& code, float glslVersion = 4.2f) {
    ShaderPreprocessor preprocessor({glslVersion, VendorKind::OTHER});
    return preprocess(preprocessor, "", "s.pix", code);
}

TEST(ShaderPreprocessorTest, inlinePragmasGolden) {
    const struct {
        const char* what;
        const char* code;
        float glslVersion;
        bool success;
        const char* expectedCode;
        const char* expectedVersion;
        const char* expectedErrors;
    } cases[] = {
        {"no #version", "void main() {}\n", 4.2f, true, "#line 0 1\nvoid main() {}\n\n", "#version 120\n", ""},
        {"150 or 330 on GLSL 4.20", "#version 150 compatibility or 330 compatibility\nvoid main(){}\n", 4.2f, true,
         "#line 1 1\n\nvoid main(){}\n\n", "#version 330 compatibility \n", ""},
        {"150 or 330 on GLSL 1.50", "#version 150 compatibility or 330 compatibility\nvoid main(){}\n", 1.5f, true,
         "#line 0 1\n\nvoid main(){}\n\n", "#version 150 compatibility \n", ""},
        {"420 on GLSL 4.20", "#version 420\nx\n", 4.2f, true, "#line 1 1\n\nx\n\n", "#version 420 \n", ""},
        {"330 or 150 on GLSL 4.20", "#version 330 or 150\nx\n", 4.2f, true, "#line 1 1\n\nx\n\n", "#version 330 \n", ""},
        {"330 or 150 on GLSL 1.50", "#version 330 or 150\nx\n", 1.5f, true, "#line 0 1\n\nx\n\n", "#version 150 \n", ""},
        {"include inside a block comment and after text stays", "/*\n#include \"none.glsl\"\n*/\nx #include \"none\"\n",
         4.2f, true, "#line 0 1\n/*\n#include \"none.glsl\"\n*/\nx #include \"none\"\n\n", "#version 120\n", ""},
        {"#foreach with tuples", "#foreach (a, b) in (1, 2), (3, 4)\nv$(a)=$(b);\n#endforeach\nend\n", 4.2f, true,
         "#line 0 1\n\n#line 1 1\nv1=2;\n#line 1 1\nv3=4;\n\nend\n\n", "#version 120\n", ""},
        {"#foreach over one bare variable, values joined", "x\n  #foreach k in (a . b), (c)\n[$(k)]\n  #endforeach\n",
         4.2f, true, "#line 0 1\nx\n  \n#line 2 1\n[a.b]\n  #line 2 1\n[c]\n  \n\n", "#version 120\n", ""},
        {"nested #foreach takes outer values first",
         "#foreach o in (1), (2)\n#foreach i in (x)\n$(o)$(i)\n#endforeach\n#endforeach\n", 4.2f, true,
         "#line 0 1\n\n#line 1 1\n\n#line 2 1\n1x\n\n#line 1 1\n\n#line 2 1\n2x\n\n\n\n", "#version 120\n", ""},
        {"#foreach without #endforeach", "a\n#foreach x in (1)\nbody\n", 4.2f, false, nullptr, nullptr,
         "s.pix(2): No matching #endforeach found.\n"},
        {"#expect with a description on line 1", "#expect FOO \"the foo\"\nrest\n", 4.2f, true,
         "#line 0 1\n#line -1 1\n#ifndef FOO\n#error Expected FOO argument, the foo\n#endif\n#line 1 1\nrest\n\n",
         "#version 120\n", ""},
        {"#expect without a description", "a\n#expect BAR\n", 4.2f, true,
         "#line 0 1\na\n#line 0 1\n#ifndef BAR\n#error Expected BAR argument\n#endif\n#line 2 1\n\n", "#version 120\n",
         ""},
        {"malformed #expect", "a\n#expectation X\n", 4.2f, false, nullptr, nullptr,
         "s.pix(2): Malformed expect pragma. Use #expect SYMBOL_NAME \"optional description\"\n"},
        {"#version 330: each #line names the line right after it",
         "#version 330\n#expect FOO\n#foreach v in (a)\n$(v)\n#endforeach\n", 4.2f, true,
         "#line 1 1\n\n#line 1 1\n#ifndef FOO\n#error Expected FOO argument\n#endif\n#line 3 1\n\n#line 4 1\na\n\n\n",
         "#version 330 \n", ""},
        {"150 or 330 on GLSL 1.50 keeps the older numbering", "#version 150 or 330\n#foreach v in (a)\n$(v)\n#endforeach\n",
         1.5f, true, "#line 0 1\n\n\n#line 2 1\na\n\n\n", "#version 150 \n", ""},
    };
    // Cases that expect failure have null expected code, so only the flag and the error log are
    // compared for them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Result result = preprocess(c.code, c.glslVersion);
        EXPECT_EQ(c.success, result.success);
        EXPECT_EQ(c.expectedErrors, result.errorLog);
        if (c.expectedCode != nullptr) {
            EXPECT_EQ(c.expectedCode, result.stage.code);
            EXPECT_EQ(c.expectedVersion, result.stage.versionLine);
        }
    }
}

// The hook turns a failed internal check into a thrown `FailedCheck`. Here 440 is rejected even
// when the context reports 4.4, and 330 is rejected on a 1.50 context.
TEST(ShaderPreprocessorTest, unknownOrTooNewVersionFailsTheAssertion) {
    TarrowTest::ThrowingFailureHook hook;
    for (const float glslVersion : {4.4f, 4.2f}) {
        EXPECT_THROW(preprocess("#version 440\nx\n", glslVersion), TarrowTest::FailedCheck);
    }
    EXPECT_THROW(preprocess("#version 330\nx\n", 1.5f), TarrowTest::FailedCheck);
}

TEST(ShaderPreprocessorTest, preambleByVendor) {
    // `TARROW_LINUX` is always expected, and `TARROW_64BIT` only when pointers are 8 bytes wide.
    // Any vendor define comes before both, and `VendorKind::OTHER` adds none.
    const String platform = String("#define TARROW_LINUX\n") + (sizeof(void*) == 8 ? "#define TARROW_64BIT\n" : "");
    const String tail = String(builtInUniforms) + "// End of Tarrow::Shader inserted code\n";
    const struct {
        VendorKind vendor;
        String expected;
    } cases[] = {
        {VendorKind::MESA, "#define TARROW_MESA\n" + platform + tail},
        {VendorKind::NVIDIA, "#define TARROW_NVIDIA\n" + platform + tail},
        {VendorKind::ATI, "#define TARROW_ATI\n" + platform + tail},
        {VendorKind::OTHER, platform + tail},
    };
    for (const auto& c : cases) {
        // The same one-line body is used for every vendor, so only the vendor can change the
        // preamble.
        ShaderPreprocessor preprocessor({3.3f, c.vendor});
        EXPECT_EQ(c.expected, preprocess(preprocessor, "", "s.pix", "x\n").stage.preamble);
    }
#if defined(__x86_64__)
    // On x86-64 this confirms that the expected text really carries the 64-bit define, so the
    // table cannot pass against a 32-bit expectation by accident.
    EXPECT_NE(String::npos, platform.find("TARROW_64BIT"));
#endif
}

TEST(ShaderPreprocessorTest, includesKeepLinesAndResolveAgainstTheStageDirectory) {
    TarrowTest::TemporaryDirectory directory;
    // The file has no final newline, yet the expected output below still puts a newline after "y".
    directory.write("inc.glsl", "x\ny");
    directory.write("sub/b.glsl", "b1\n#include \"c.glsl\"\n");
    directory.write("c.glsl", "c1\n");
    ShaderPreprocessor preprocessor({4.2f, VendorKind::OTHER});

    const Result flat = preprocess(preprocessor, directory.path(), directory / "a.pix", "#include \"inc.glsl\"\nafter\n");
    EXPECT_TRUE(flat.success) << flat.errorLog;
    EXPECT_EQ("#line 0 1\n#line 0 2\nx\ny\n#line 0 1\n\nafter\n\n", flat.stage.code);
    EXPECT_EQ(directory / "inc.glsl", preprocessor.fileIndexToName().get(2));

    // A relative name inside an included file from another folder still resolves against the stage's folder.
    const Result nested =
        preprocess(preprocessor, directory.path(), directory / "a.pix", "#include \"sub/b.glsl\"\nmain\n");
    EXPECT_TRUE(nested.success) << nested.errorLog;
    EXPECT_EQ("#line 0 1\n#line 0 3\nb1\n#line 0 4\nc1\n#line 1 3\n\n#line 0 1\n\nmain\n\n", nested.stage.code);
    EXPECT_EQ(directory / "sub/b.glsl", preprocessor.fileIndexToName().get(3));
    EXPECT_EQ(directory / "c.glsl", preprocessor.fileIndexToName().get(4));
    // The preamble's code is file 0 in the name table, so compiler messages against index 0 can be
    // told apart from real files.
    EXPECT_EQ(0, preprocessor.fileNameToIndex().get(ShaderPreprocessor::insertedCodeName));

    // An absolute name is used as it stands, whatever the stage's folder.
    const Result absolute = preprocess(preprocessor, directory / "sub", directory / "sub/a.pix",
                                       "#include \"" + (directory / "inc.glsl") + "\"\n");
    // This stage is new and gets index 5. inc.glsl was seen before, so it keeps index 2 instead of
    // getting a new one.
    EXPECT_TRUE(absolute.success) << absolute.errorLog;
    EXPECT_EQ("#line 0 5\n#line 0 2\nx\ny\n#line 0 5\n\n\n", absolute.stage.code);
}

TEST(ShaderPreprocessorTest, includeFailures) {
    TarrowTest::TemporaryDirectory directory;
    directory.write("self.glsl", "s\n#include \"self.glsl\"\n");
    directory.write("ping.glsl", "#include \"pong.glsl\"\n");
    directory.write("pong.glsl", "#include \"ping.glsl\"\n");
    const String stage = directory / "a.pix";

    // A missing file is reported once, however often it is included; the other includes still expand.
    directory.write("ok.glsl", "ok\n");
    // Each of the following preprocess calls reuses this one preprocessor.
    ShaderPreprocessor preprocessor({4.2f, VendorKind::OTHER});
    const Result missing =
        preprocess(preprocessor, directory.path(), stage, "#include \"gone.glsl\"\n#include \"gone.glsl\"\n#include \"ok.glsl\"\n");
    EXPECT_FALSE(missing.success);
    EXPECT_EQ(stage + "(1): #included file " + (directory / "gone.glsl") + " not found.\n", missing.errorLog);
    EXPECT_NE(String::npos, missing.stage.code.find("ok\n"));

    // Checks both a file that includes itself and a two-file cycle. Each must fail with "include
    // cycle" in the log instead of recursing without end.
    for (const char* cycle : {"#include \"self.glsl\"\n", "#include \"ping.glsl\"\n"}) {
        const Result result = preprocess(preprocessor, directory.path(), stage, cycle);
        EXPECT_FALSE(result.success);
        EXPECT_NE(String::npos, result.errorLog.find("include cycle")) << result.errorLog;
    }

    // An angle-bracket include on a preprocessor built without a data lookup throws instead of
    // logging an error.
    EXPECT_THROW(preprocess(preprocessor, directory.path(), stage, "#include <noSuchData.glsl>\n"), FileNotFound);
    // The second constructor argument maps an angle-bracket name to a path. Here "b.glsl" becomes
    // "<dir>/sub/b.glsl".
    ShaderPreprocessor withData({4.2f, VendorKind::OTHER},
                                [&](const String& name) { return directory / ("sub/" + name); });
    // Writing the file after the preprocessor is built still works, because the lookup and the
    // read only happen inside the preprocess call.
    directory.write("sub/b.glsl", "b\n");
    const Result data = preprocess(withData, directory.path(), stage, "#include <b.glsl>\n");
    EXPECT_TRUE(data.success) << data.errorLog;
    EXPECT_EQ("#line 0 1\n#line 0 2\nb\n#line 0 1\n\n\n", data.stage.code);
    EXPECT_EQ(directory / "sub/b.glsl", withData.fileIndexToName().get(2));
}

TEST(ShaderPreprocessorTest, forPragmas) {
    // A macro value may carry a trailing line comment. "4 // count" must still parse as the bound
    // 4, as the first case shows.
    const ShaderPreprocessor::MacroLookup macros = [](const String& name, String& value) {
        if (name == "N") {
            value = "4 // count";
            return true;
        }
        if (name == "WORD") {
            value = "four";
            return true;
        }
        return false;
    };
    // Maps file index 1 to "s.pix" so that errors read "s.pix(2): ...".
    Table<int, String> files;
    files.set(1, "s.pix");
    String fourCopies;
    for (int i = 0; i < 4; ++i) {
        fourCopies += format("#line 1 1\nx%d\n", i);
    }
    const struct {
        const char* what;
        const char* code;
        bool success;
        String expected;
        const char* errors;
    } cases[] = {
        {"end from a macro", "#line 0 1\n#for (int i = 0; i < N; ++i)\nx$(i)\n#endfor\nend\n", true,
         "#line 0 1\n\n" + fourCopies + "\nend\n", ""},
        {"end macro not set", "#line 0 1\n#for (int i = 0; i < M; ++i)\nx$(i)\n#endfor\nend\n", true,
         "#line 0 1\n\n\n#error Ill-formed FOR pragma, unable to parse endValue (M) into integer literal\n\nend\n", ""},
        {"start not an integer", "#line 0 1\n#for (int i = WORD; i < 1; ++i)\nx$(i)\n#endfor\n", true,
         "#line 0 1\n\n\n#error Ill-formed FOR pragma, unable to parse initializer (WORD) into integer literal\n"
         "#line 1 1\nx0\n\n",
         ""},
        {"hexadecimal bounds", "#line 0 1\n#for (int i = 0x0; i < 0x4; ++i)\nx$(i)\n#endfor\nend\n", true,
         "#line 0 1\n\n" + fourCopies + "\nend\n", ""},
        {"end past int", "#line 0 1\n#for (int i = 0; i < 99999999999; ++i)\nx$(i)\n#endfor\nend\n", true,
         "#line 0 1\n\n\n#error Ill-formed FOR pragma, unable to parse endValue (99999999999) into integer literal\n\nend\n",
         ""},
        {"empty range drops the body", "#line 0 1\n#for (int i = 3; i < 3; ++i)\nx$(i)\n#endfor\nend\n", true,
         "#line 0 1\n\n\nend\n", ""},
        {"no #endfor", "#line 0 1\na\n#for (int i = 0; i < 2; ++i)\nx\n", false, "", "s.pix(2): No matching #endfor found.\n"},
    };
    // The last argument is the stage's GLSL version number, 120 here, and it selects the #line
    // rule.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        String code = c.code;
        String errorLog;
        EXPECT_EQ(c.success, ShaderPreprocessor::processForPragmas(code, macros, files, errorLog, 120));
        EXPECT_EQ(c.errors, errorLog);
        if (c.success) {
            EXPECT_EQ(c.expected, code);
        }
    }
    // A stage of GLSL 3.30 or later arrives with its directives counted the newer way and keeps them so.
    String newer = "#line 1 1\n#for (int i = 0; i < 2; ++i)\nx$(i)\n#endfor\n";
    String newerLog;
    EXPECT_TRUE(ShaderPreprocessor::processForPragmas(newer, macros, files, newerLog, 330));
    EXPECT_EQ("#line 1 1\n\n#line 2 1\nx0\n#line 2 1\nx1\n\n", newer);

    String wrongVariable = "#line 0 1\n#for (int i = 0; j < 2; ++i)\nx\n#endfor\n";
    String errorLog;
    // A condition that tests a different variable than the one declared throws a `TokenException`
    // from the tokenizer instead of writing to the log.
    EXPECT_THROW(ShaderPreprocessor::processForPragmas(wrongVariable, macros, files, errorLog, 120), TextInput::TokenException);
}

} // namespace
} // namespace Tarrow
