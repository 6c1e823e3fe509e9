// The driver-independent parts of shader programs: GLSL type names, sampler and image types,
// declaration types and the rewriting of driver messages into file names.
#include <GLTarrow/gpu/Shader.h>

#include <Tarrow/core/TextInput.h>

#include "ThrowingFailureHook.h"

#include <gtest/gtest.h>

namespace Tarrow {
namespace {

using ShaderProgram = Shader::ShaderProgram;

// Each case pairs a spelling with the enum glslTypeFromName must return, and zero marks a rejected
// name. Both "vec3" and "float3" give GL_FLOAT_VEC3, and "unsigned int" and "uint" give the same
// type. A different letter case such as "Vec3" returns zero, and so does the empty name.
TEST(ShaderProgramTypes, glslTypeNames) {
    struct Case {
        const char* name;
        GLenum type;
    };
    // The zero cases show the lookup is narrower than GLSL itself: buffer, array, multisample and
    // cube-shadow samplers, signed rectangle samplers and doubles all return zero.
    const Case cases[] = {
        {"float", GL_FLOAT},
        {"vec3", GL_FLOAT_VEC3},
        {"float3", GL_FLOAT_VEC3},
        {"int4", GL_INT_VEC4},
        {"unsigned int", GL_UNSIGNED_INT},
        {"uint", GL_UNSIGNED_INT},
        {"uint2", GL_UNSIGNED_INT_VEC2},
        {"bool3", GL_BOOL_VEC3},
        {"mat4x3", GL_FLOAT_MAT4x3},
        {"mat2x3", GL_FLOAT_MAT2x3},
        {"samplerCube", GL_SAMPLER_CUBE},
        {"usampler2DRect", GL_UNSIGNED_INT_SAMPLER_2D_RECT},
        {"sampler2DRectShadow", GL_SAMPLER_2D_RECT_SHADOW},
        {"iimage1D", GL_INT_IMAGE_1D},
        {"uimage3D", GL_UNSIGNED_INT_IMAGE_3D},
        {"iimage2DRect", GL_INT_IMAGE_2D_RECT},
        {"atomic_uint", GL_UNSIGNED_INT_ATOMIC_COUNTER},
        {"imageBuffer", GL_IMAGE_BUFFER},
        // Not in the list: buffer, array and multisample samplers, signed rectangle samplers, doubles.
        {"samplerBuffer", 0},
        {"sampler2DArray", 0},
        {"sampler2DMS", 0},
        {"isampler2DRect", 0},
        {"samplerCubeShadow", 0},
        {"double", 0},
        {"Vec3", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        // Streaming the name into the assertion tells which case failed, since the loop alone
        // reports only two numbers.
        EXPECT_EQ(ShaderProgram::glslTypeFromName(c.name), c.type) << c.name;
    }
}

// The first two loops prove the sampler and image sets share none of the listed enums. The third
// shows array, multisample and cube-shadow forms, a vector and an atomic counter fall into neither
// set.
TEST(ShaderProgramTypes, samplerAndImageSets) {
    for (GLenum type : {GL_SAMPLER_1D, GL_SAMPLER_2D_SHADOW, GL_SAMPLER_2D_RECT_SHADOW, GL_SAMPLER_BUFFER,
                        GL_INT_SAMPLER_CUBE, GL_UNSIGNED_INT_SAMPLER_BUFFER}) {
        EXPECT_TRUE(ShaderProgram::isSamplerType(type)) << type;
        EXPECT_FALSE(ShaderProgram::isImageType(type)) << type;
    }
    for (GLenum type : {GL_IMAGE_1D, GL_IMAGE_CUBE, GL_IMAGE_BUFFER, GL_INT_IMAGE_2D_RECT, GL_UNSIGNED_INT_IMAGE_BUFFER}) {
        EXPECT_TRUE(ShaderProgram::isImageType(type)) << type;
        EXPECT_FALSE(ShaderProgram::isSamplerType(type)) << type;
    }
    for (GLenum type : {GL_SAMPLER_2D_ARRAY, GL_SAMPLER_2D_MULTISAMPLE, GL_SAMPLER_CUBE_SHADOW, GL_IMAGE_2D_ARRAY,
                        GL_INT_IMAGE_2D_MULTISAMPLE, GL_FLOAT_VEC4, GL_UNSIGNED_INT_ATOMIC_COUNTER}) {
        EXPECT_FALSE(ShaderProgram::isSamplerType(type)) << type;
        EXPECT_FALSE(ShaderProgram::isImageType(type)) << type;
    }
}

TEST(ShaderProgramTypes, stageShaderTypes) {
    // The array is indexed by stage number, so its order must match Shader's stage numbering:
    // vertex 0 through compute 5.
    const GLenum expected[] = {GL_VERTEX_SHADER,   GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER,
                               GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER,     GL_COMPUTE_SHADER};
    for (int stage = 0; stage < Shader::STAGE_COUNT; ++stage) {
        EXPECT_EQ(ShaderProgram::glShaderType(stage), expected[stage]);
    }
    // While the hook is in scope, a failed check throws FailedCheck, so the test can catch the
    // rejection of index 6 and compare its message.
    TarrowTest::ThrowingFailureHook throwing;
    try {
        ShaderProgram::glShaderType(6);
        ADD_FAILURE() << "stage 6 was accepted";
    } catch (const TarrowTest::FailedCheck& failure) {
        EXPECT_EQ(failure.message, "Invalid shader type 6 given to glShaderType");
    }
}

// parseDeclarationType consumes qualifiers, layout blocks and the type word, sets isUniform, and
// returns the type enum. It leaves the declared name as the next token, and the test checks all
// three results.
TEST(ShaderProgramTypes, declarationTypes) {
    struct Case {
        const char* text;
        GLenum type;
        bool isUniform;
        /** The token left for the caller: the declared name. */
        const char* next;
    };
    const Case cases[] = {
        {"uniform float x;", GL_FLOAT, true, "x"},
        {"const highp uniform unsigned int n;", GL_UNSIGNED_INT, true, "n"},
        {"layout(location = 0, binding = 2) uniform sampler2D s;", GL_SAMPLER_2D, true, "s"},
        {"layout(location = 1) in vec4 position;", GL_FLOAT_VEC4, false, "position"},
        {"flat out int4 id;", GL_INT_VEC4, false, "id"},
        {"unsigned int count;", GL_UNSIGNED_INT, false, "count"},
        {"uniform Block { float a; };", 0, true, "{"},
        {"void main() {}", 0, false, "main"},
    };
    for (const Case& c : cases) {
        TextInput input(TextInput::FROM_STRING, c.text);
        // Starting isUniform at the opposite of the expected value proves the parser writes the
        // flag in every case instead of leaving it alone.
        bool isUniform = !c.isUniform;
        EXPECT_EQ(ShaderProgram::parseDeclarationType(input, isUniform), c.type) << c.text;
        EXPECT_EQ(isUniform, c.isUniform) << c.text;
        // An unknown type still consumes its word. "uniform Block {" leaves "{", and "void main()"
        // leaves "main", even though both return zero.
        EXPECT_EQ(input.read().string(), c.next) << c.text;
    }
    // A number where the type should be returns zero, and it clears isUniform even though the flag
    // was true beforehand.
    TextInput number(TextInput::FROM_STRING, "5 x;");
    bool isUniform = true;
    EXPECT_EQ(ShaderProgram::parseDeclarationType(number, isUniform), GLenum(0));
    EXPECT_FALSE(isUniform);
}

TEST(ShaderProgramLog, driverLinesNameTheirFiles) {
    // Only indices 0 and 3 have names here, so any other leading number stays as plain text, like
    // the 7 in "7 compilation errors".
    Table<int, String> files;
    files.set(0, "Tarrow Inserted Code");
    files.set(3, "/data/shader/Film_expose.pix");
    struct Case {
        const char* log;
        const char* rewritten;
    };
    // rewriteInfoLog puts the mapped name in place of a leading known index and drops an "ERROR: "
    // word before it. Lines with no known index get a ": " prefix. CR, LF and CRLF each end a
    // line, and every output line ends in CRLF. An empty log appends nothing.
    const Case cases[] = {
        {"0(12) : error C1008: undefined variable", "Tarrow Inserted Code(12) : error C1008: undefined variable\r\n"},
        {"ERROR: 3:41: 'x' : undeclared", "/data/shader/Film_expose.pix:41: 'x' : undeclared\r\n"},
        {"3:7(12): error: syntax error\n0:1(1): warning: extension\n",
         "/data/shader/Film_expose.pix:7(12): error: syntax error\r\nTarrow Inserted Code:1(1): warning: extension\r\n"},
        {"warning: unused\r\nnote\rlast", ": warning: unused\r\n: note\r\n: last\r\n"},
        {"first\n\nthird", ": first\r\n: \r\n: third\r\n"},
        // A number that is no file index, a float, and a line the tokenizer cannot read.
        {"7 compilation errors", ": 7 compilation errors\r\n"},
        {"3.5: odd", ": 3.5: odd\r\n"},
        {"'unterminated", ": 'unterminated\r\n"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // Output starts as "kept|" so the expectation shows the call appends to output rather than
        // replacing it.
        String output = "kept|";
        ShaderProgram::rewriteInfoLog(c.log, output, files);
        EXPECT_EQ(output, String("kept|") + c.rewritten) << c.log;
    }
    String output;
    // The explicit length of 14 keeps the zero byte and the text after it inside the String, so
    // the expectation can show that text never reaches output.
    ShaderProgram::rewriteInfoLog(String("3:2: a\0ignored", 14), output, files);
    EXPECT_EQ(output, "/data/shader/Film_expose.pix:2: a\r\n") << "the log ends at its first zero byte";
}

} // namespace
} // namespace Tarrow
