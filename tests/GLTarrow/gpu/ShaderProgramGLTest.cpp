// Shader programs compiled by the driver: texture units, array elements, uniforms the compiler
// removed, attributes, one program per macro text, and failing compiles.
#include <GLTarrow/gpu/Shader.h>

#include <Tarrow/core/FileSystem.h>

#include "ScopedCommonLog.h"
#include "TemporaryDirectory.h"

#include <DeviceInspection.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Tarrow {
namespace {

using ShaderProgram = Shader::ShaderProgram;
using Uniform = ShaderProgram::UniformDeclaration;

// A vertex stage shared by the tests that only vary the pixel stage. It uses the compatibility
// profile so that `gl_Vertex` exists.
const char* const PASS_VERTEX = "#version 330 compatibility\nvoid main() { gl_Position = gl_Vertex; }\n";

using TarrowTest::shaderFromCode;

// A failed build fails the current test with the driver's log, but it still returns null, so
// callers must `ASSERT` before using the result.
std::shared_ptr<ShaderProgram> programFor(Shader& shader, const Args& args = Args()) {
    String log;
    std::shared_ptr<ShaderProgram> program = shader.programForArgs(args, log);
    EXPECT_TRUE(program) << log;
    return program;
}

// Uniform declarations are keyed by name, with array elements stored as "w[0]" and so on. Returns
// null when no key matches.
const Uniform* uniform(const ShaderProgram& program, const String& name) {
    return program.uniforms().getPointer(name);
}

// Each test gets a `ScopedCommonLog` whose `contents()` the message tests read back.
class ShaderProgramGLTest : public ::testing::Test {
protected:
    TarrowTest::ScopedCommonLog log;
};

TEST_F(ShaderProgramGLTest, usedSamplersGetUnitsAndAnUnusedOneIsInactive) {
    const std::shared_ptr<Shader> shader = shaderFromCode(PASS_VERTEX,
                                                          "#version 330 compatibility\n"
                                                          "uniform sampler2D a;\n"
                                                          "uniform sampler2D b;\n"
                                                          "uniform sampler2D unused;\n"
                                                          "uniform vec3 tint;\n"
                                                          "void main() {\n"
                                                          "    gl_FragColor = texture(a, vec2(0.5)) + texture(b, vec2(0.5)) + vec4(tint, 0.0);\n"
                                                          "}\n");
    const std::shared_ptr<ShaderProgram> program = programFor(*shader);
    ASSERT_TRUE(program);
    ASSERT_NE(program->glProgram(), 0u);

    const Uniform* a = uniform(*program, "a");
    const Uniform* b = uniform(*program, "b");
    ASSERT_TRUE(a && b);
    EXPECT_FALSE(a->inactive);
    EXPECT_FALSE(b->inactive);
    EXPECT_EQ(a->type, GLenum(GL_SAMPLER_2D));
    EXPECT_GE(a->location, 0);
    // The two sampled textures get units 0 and 1 in either order. The test does not fix which
    // sampler gets which unit.
    EXPECT_EQ(std::min(a->unit, b->unit), 0);
    EXPECT_EQ(std::max(a->unit, b->unit), 1);

    // A uniform the compiler dropped is still declared from the source with its type, but with
    // location -1 and no unit.
    const Uniform* unused = uniform(*program, "unused");
    ASSERT_TRUE(unused) << "a uniform the compiler removed is still declared";
    EXPECT_TRUE(unused->inactive);
    EXPECT_EQ(unused->location, -1);
    EXPECT_EQ(unused->unit, -1);
    EXPECT_EQ(unused->type, GLenum(GL_SAMPLER_2D));

    const Uniform* tint = uniform(*program, "tint");
    ASSERT_TRUE(tint);
    EXPECT_FALSE(tint->inactive);
    EXPECT_EQ(tint->type, GLenum(GL_FLOAT_VEC3));
    // A non-sampler uniform gets no texture unit.
    EXPECT_EQ(tint->unit, -1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ShaderProgramGLTest, arraysGetOneDeclarationPerElement) {
    const std::shared_ptr<Shader> shader = shaderFromCode(PASS_VERTEX,
                                                          "#version 330 compatibility\n"
                                                          "uniform vec4 w[3];\n"
                                                          "uniform float k[N];\n"
                                                          "void main() { gl_FragColor = w[0] + w[1] + w[2]; }\n");
    Args args;
    args.setMacro("N", 4);
    const std::shared_ptr<ShaderProgram> program = programFor(*shader, args);
    ASSERT_TRUE(program);
    // An array gets one entry per element and no entry for the whole array.
    EXPECT_FALSE(uniform(*program, "w")) << "no declaration for the whole array";
    for (int i = 0; i < 3; ++i) {
        const Uniform* element = uniform(*program, format("w[%d]", i));
        ASSERT_TRUE(element) << i;
        EXPECT_EQ(element->name, format("w[%d]", i));
        EXPECT_EQ(element->elementIndex, i);
        EXPECT_EQ(element->arraySize, 1);
        EXPECT_EQ(element->type, GLenum(GL_FLOAT_VEC4));
        EXPECT_FALSE(element->inactive);
        EXPECT_GE(element->location, 0);
    }
    // The size of k comes from the macro N=4 at build time. The array is unused, so all four
    // elements are inactive and keep the bare name "k" while being keyed by index. There is no
    // fifth element.
    for (int i = 0; i < 4; ++i) {
        const Uniform* element = uniform(*program, format("k[%d]", i));
        ASSERT_TRUE(element) << i;
        EXPECT_TRUE(element->inactive);
        EXPECT_EQ(element->name, "k");
        EXPECT_EQ(element->elementIndex, i);
        EXPECT_EQ(element->type, GLenum(GL_FLOAT));
    }
    EXPECT_FALSE(uniform(*program, "k[4]"));
}

TEST_F(ShaderProgramGLTest, arrayBoundsTheScansCannotSizeDoNotStopTheProgram) {
    // Macro and expression bounds are valid GLSL; the vertex stage is scanned for attributes too.
    const std::shared_ptr<Shader> shader = shaderFromCode("#version 330 compatibility\n"
                                                          "uniform float weights[TAPS];\n"
                                                          "uniform vec4 offsets[TAPS + 1];\n"
                                                          "in vec4 position;\n"
                                                          "void main() {\n"
                                                          "    float sum = 0.0;\n"
                                                          "    for (int i = 0; i < TAPS; ++i) { sum += weights[i]; }\n"
                                                          "    gl_Position = position * sum + offsets[TAPS];\n"
                                                          "}\n",
                                                          "#version 330 compatibility\n"
                                                          "uniform vec4 spare[2 * TAPS];\n"
                                                          "void main() { gl_FragColor = vec4(1.0); }\n");
    Args args;
    args.setMacro("TAPS", 2);
    const std::shared_ptr<ShaderProgram> program = programFor(*shader, args);
    ASSERT_TRUE(program);
    for (int i = 0; i < 2; ++i) {
        const Uniform* weight = uniform(*program, format("weights[%d]", i));
        ASSERT_TRUE(weight) << i;
        EXPECT_FALSE(weight->inactive);
    }
    ASSERT_TRUE(uniform(*program, "offsets[2]"));
    EXPECT_FALSE(uniform(*program, "offsets[2]")->inactive);
    // `2 * TAPS` is not sized element by element, so the unused array appears once under its bare
    // name and is marked inactive.
    ASSERT_TRUE(uniform(*program, "spare")) << "an unsized removed array is still declared";
    EXPECT_TRUE(uniform(*program, "spare")->inactive);
    const ShaderProgram::AttributeDeclaration* position = program->attributes().getPointer("position");
    ASSERT_TRUE(position);
    EXPECT_GE(position->location, 0);
}

TEST_F(ShaderProgramGLTest, attributesFromTheDriverAndFromTheSource) {
    const std::shared_ptr<Shader> shader = shaderFromCode("#version 330 compatibility\n"
                                                          "in vec4 position;\n"
                                                          "in vec3 removed;\n"
                                                          "void main() { gl_Position = position; }\n",
                                                          "#version 330 compatibility\n"
                                                          "void main() { gl_FragColor = vec4(1.0); }\n");
    const std::shared_ptr<ShaderProgram> program = programFor(*shader);
    ASSERT_TRUE(program);
    const ShaderProgram::AttributeDeclaration* position = program->attributes().getPointer("position");
    ASSERT_TRUE(position);
    EXPECT_GE(position->location, 0);
    EXPECT_EQ(position->type, GLenum(GL_FLOAT_VEC4));
    // An input the compiler removed is still listed, with location -1, and its type and size come
    // from the source.
    const ShaderProgram::AttributeDeclaration* removed = program->attributes().getPointer("removed");
    ASSERT_TRUE(removed);
    EXPECT_EQ(removed->location, -1);
    EXPECT_EQ(removed->type, GLenum(GL_FLOAT_VEC3));
    EXPECT_EQ(removed->arraySize, 1);
}

TEST_F(ShaderProgramGLTest, builtInUniformsComeFromThePreamble) {
    const std::shared_ptr<Shader> shader =
        shaderFromCode("#version 330 compatibility\n"
                       "void main() { gl_Position = vec4(tarrow_ObjectToWorldMatrix * gl_Vertex, 1.0); }\n",
                       "#version 330 compatibility\n"
                       "void main() { gl_FragColor = tarrow_InvertY ? vec4(1.0) : vec4(0.0); }\n");
    const std::shared_ptr<ShaderProgram> program = programFor(*shader);
    ASSERT_TRUE(program);
    const Uniform* frame = uniform(*program, "tarrow_ObjectToWorldMatrix");
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->type, GLenum(GL_FLOAT_MAT4x3));
    EXPECT_FALSE(frame->inactive);
    ASSERT_TRUE(uniform(*program, "tarrow_InvertY"));
    EXPECT_EQ(uniform(*program, "tarrow_InvertY")->type, GLenum(GL_BOOL));
    // Unlike a uniform the user declared, a built-in the compiler dropped gets no declaration at
    // all.
    EXPECT_FALSE(uniform(*program, "tarrow_ProjectionMatrix")) << "unused built-ins are left out";
}

TEST_F(ShaderProgramGLTest, sameMacrosShareAProgram) {
    const std::shared_ptr<Shader> shader = shaderFromCode(PASS_VERTEX,
                                                          "#version 330 compatibility\n"
                                                          "#ifndef LEVEL\n#define LEVEL 1.0\n#endif\n"
                                                          "void main() { gl_FragColor = vec4(LEVEL); }\n");
    // Programs are cached by macro text, so two empty `Args` objects must return the same program.
    // A changed `LEVEL` value gets a different program, and that one is also reused.
    Args plain;
    Args sameAgain;
    Args level;
    level.setMacro("LEVEL", 0.5f);
    const std::shared_ptr<ShaderProgram> first = programFor(*shader, plain);
    EXPECT_EQ(programFor(*shader, sameAgain), first);
    const std::shared_ptr<ShaderProgram> second = programFor(*shader, level);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(programFor(*shader, level), second);

    // After a reload, the same arguments build a new program.
    shader->reload();
    EXPECT_NE(programFor(*shader, plain), first) << "a reload empties the program cache";
}

TEST_F(ShaderProgramGLTest, failingCompileNamesTheFileAndCompilesAgain) {
    TarrowTest::TemporaryDirectory directory;
    // Without a version line the stage is GLSL 1.20, whose #line numbers the next line as the one
    // after the directive's; a wrong return type is one of the errors Mesa reports with its file.
    directory.write("common.glsl", "vec4 shade() {\n    return vec4(1.0);\n    return 1;\n}\n");
    const std::string pixel = directory.write("Broken.pix", "#include \"common.glsl\"\n"
                                                            "void main() { gl_FragColor = shade(); }\n");
    const std::string vertex = directory.write("Broken.vrt", "void main() { gl_Position = gl_Vertex; }\n");
    // The cache is cleared so that `fromFiles` reads the files just written.
    FileSystem::clearCache();
    const std::shared_ptr<Shader> shader = Shader::fromFiles(vertex, pixel);
    ASSERT_TRUE(shader->usable());

    // This runs twice so that a failed build is reported again on the second request, with the
    // same file and line.
    for (int attempt = 0; attempt < 2; ++attempt) {
        String log;
        EXPECT_FALSE(shader->programForArgs(Args(), log));
        // The compiler's line 3 of the included file is reported against that file.
        EXPECT_NE(log.find(directory / "common.glsl" + ":3("), String::npos) << log;
        // The log handed back ends with a carriage return and line feed.
        EXPECT_TRUE(endsWith(log, "\r\n")) << log;
    }

    // The fix is picked up only after the file cache is cleared and the shader is reloaded.
    directory.write("common.glsl", "vec4 shade() {\n    return vec4(1.0);\n}\n");
    FileSystem::clearCache();
    shader->reload();
    const std::shared_ptr<ShaderProgram> program = programFor(*shader);
    ASSERT_TRUE(program);
    EXPECT_TRUE(program->valid());
}

/** The lines the log gained since `before`, with an empty entry for each empty line. */
std::vector<std::string> logLinesAfter(const std::string& before, const std::string& now) {
    // Everything before the snapshot must be unchanged. Only the new tail is split into lines.
    EXPECT_EQ(now.compare(0, before.size(), before), 0) << "the log only grows";
    std::vector<std::string> lines;
    std::string line;
    // Splits at '\n' and drops every '\r', so "a\r\n\nb" gives {"a", ""}. Text after the last
    // newline is not returned.
    for (size_t i = before.size(); i < now.size(); ++i) {
        if (now[i] == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (now[i] != '\r') {
            line += now[i];
        }
    }
    return lines;
}

TEST_F(ShaderProgramGLTest, programsLeaveTheirMessagesInTheLogAndNoEmptyLine) {
    // A reload (F5) compiles every program again: one that compiles cleanly has nothing to say.
    const std::shared_ptr<Shader> clean =
        shaderFromCode(PASS_VERTEX, "#version 330 compatibility\nvoid main() { gl_FragColor = vec4(1.0); }\n");
    std::string before = log.contents();
    ASSERT_TRUE(programFor(*clean));
    clean->reload();
    ASSERT_TRUE(programFor(*clean));
    // Building, reloading and rebuilding a clean shader must add nothing at all to the log.
    EXPECT_EQ(logLinesAfter(before, log.contents()), std::vector<std::string>()) << log.contents();

    // A failing one leaves its messages, each on a line of its own, the last ended once.
    const std::shared_ptr<Shader> broken =
        shaderFromCode(PASS_VERTEX, "#version 330 compatibility\nvoid main() { gl_FragColor = 1; }\n");
    before = log.contents();
    String message;
    ASSERT_FALSE(broken->programForArgs(Args(), message));
    const std::vector<std::string> lines = logLinesAfter(before, log.contents());
    ASSERT_FALSE(lines.empty());
    // Only the message's first line, cut at its first '\r', has to appear in the log.
    EXPECT_NE(log.contents().find(message.substr(0, message.find('\r'))), std::string::npos);
    for (const std::string& line : lines) {
        // An empty entry would mean a doubled line ending or an extra blank line in the log.
        EXPECT_FALSE(line.empty()) << log.contents();
    }
}

TEST_F(ShaderProgramGLTest, syntaxErrorsNameTheirFileAndLineForEitherLineRule) {
    // GLSL before 3.30 numbers the line after "#line N" as N + 1, 3.30 and later as N: with either
    // version the message must name the line of the file that holds the error.
    const struct {
        const char* what;
        const char* versionLine;
        bool errorInIncludedFile;
    } cases[] = {
        {"GLSL 1.20, included file", "", true},
        {"GLSL 1.20, stage file after an include and a #for", "", false},
        {"GLSL 3.30, included file", "#version 330 compatibility\n", true},
        {"GLSL 3.30, stage file after an include and a #for", "#version 330 compatibility\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TarrowTest::TemporaryDirectory directory;
        const String broken = "    float broken = ;\n";
        directory.write("common.glsl", "float one() {\n    return 1.0;\n" + (c.errorInIncludedFile ? broken : "") + "}\n");
        const String pixel = String(c.versionLine) + "#include \"common.glsl\"\n" + "uniform float v[2];\n" +
                             "void main() {\n" + "    float sum = one();\n" + "#for (int i = 0; i < 2; ++i)\n" +
                             "    sum += v[$(i)];\n" + "#endfor\n" + (c.errorInIncludedFile ? "" : broken) +
                             "    gl_FragColor = vec4(sum);\n" + "}\n";
        const std::string pixelPath = directory.write("Broken.pix", pixel);
        const std::string vertexPath = directory.write("Broken.vrt", String(c.versionLine) + "void main() { gl_Position = gl_Vertex; }\n");
        FileSystem::clearCache();
        const std::shared_ptr<Shader> shader = Shader::fromFiles(vertexPath, pixelPath);
        ASSERT_TRUE(shader->usable());

        String log;
        EXPECT_FALSE(shader->programForArgs(Args(), log));
        const String expected = c.errorInIncludedFile ? directory / "common.glsl" + ":3(" :
                                                        String(pixelPath) + format(":%d(", c.versionLine[0] ? 9 : 8);
        EXPECT_NE(log.find(expected), String::npos) << "expected " << expected << " in\n" << log;
    }
}

TEST_F(ShaderProgramGLTest, forBlocksExpandWithTheLaunchMacros) {
    const std::shared_ptr<Shader> shader = shaderFromCode(PASS_VERTEX,
                                                          "#version 330 compatibility\n"
                                                          "uniform float v[4];\n"
                                                          "void main() {\n"
                                                          "    float sum = 0.0;\n"
                                                          "#for (int i = 0; i < COUNT; ++i)\n"
                                                          "    sum += v[$(i)];\n"
                                                          "#endfor\n"
                                                          "    gl_FragColor = vec4(sum);\n"
                                                          "}\n");
    Args two;
    // `COUNT` is 2, so the expanded loop reads only v[0] and v[1].
    two.setMacro("COUNT", 2);
    const std::shared_ptr<ShaderProgram> program = programFor(*shader, two);
    ASSERT_TRUE(program);
    // Only the elements the expanded loop reads stay in the program; the scan fills in the rest.
    EXPECT_FALSE(uniform(*program, "v[0]")->inactive);
    EXPECT_FALSE(uniform(*program, "v[1]")->inactive);
    // v[3] is never read, but it still comes from scanning the declared size of 4.
    ASSERT_TRUE(uniform(*program, "v[3]"));

    String log;
    // With no macros the #for bound is not an integer. The preprocessor's #error line then fails
    // the compile, and its text reaches the log.
    EXPECT_FALSE(shader->programForArgs(Args(), log)) << "without COUNT the bound is no integer";
    EXPECT_NE(log.find("unable to parse endValue (COUNT)"), String::npos) << log;
}

} // namespace
} // namespace Tarrow
