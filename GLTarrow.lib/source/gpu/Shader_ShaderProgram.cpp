// One compiled and linked program of a shader: compiling the stages with the launch's macros,
// linking, the uniform and attribute tables (from the driver and from a scan of the source), the
// GLSL type names, and the rewriting of driver messages into file names.
#include <GLTarrow/gpu/Shader.h>

#include <GLTarrow/gpu/GLCaps.h>
#include <GLTarrow/platform/glContext.h>

#include <Tarrow/core/Log.h>
#include <Tarrow/core/TextInput.h>
#include <Tarrow/core/debugAssert.h>

#include <utility>
#include <vector>

namespace Tarrow {

namespace {

struct TypeName {
    const char* name;
    GLenum type;
};

// Searched in this order; the "float2"-style names are aliases some shaders use.
const TypeName GLSL_TYPES[] = {
    {"float", GL_FLOAT},
    {"vec2", GL_FLOAT_VEC2},
    {"float2", GL_FLOAT_VEC2},
    {"vec3", GL_FLOAT_VEC3},
    {"float3", GL_FLOAT_VEC3},
    {"vec4", GL_FLOAT_VEC4},
    {"float4", GL_FLOAT_VEC4},
    {"int", GL_INT},
    {"ivec2", GL_INT_VEC2},
    {"int2", GL_INT_VEC2},
    {"ivec3", GL_INT_VEC3},
    {"int3", GL_INT_VEC3},
    {"ivec4", GL_INT_VEC4},
    {"int4", GL_INT_VEC4},
    {"unsigned int", GL_UNSIGNED_INT},
    {"uint", GL_UNSIGNED_INT},
    {"uint2", GL_UNSIGNED_INT_VEC2},
    {"uvec2", GL_UNSIGNED_INT_VEC2},
    {"uint3", GL_UNSIGNED_INT_VEC3},
    {"uvec3", GL_UNSIGNED_INT_VEC3},
    {"uint4", GL_UNSIGNED_INT_VEC4},
    {"uvec4", GL_UNSIGNED_INT_VEC4},
    {"bool", GL_BOOL},
    {"bvec2", GL_BOOL_VEC2},
    {"bool2", GL_BOOL_VEC2},
    {"bvec3", GL_BOOL_VEC3},
    {"bool3", GL_BOOL_VEC3},
    {"bvec4", GL_BOOL_VEC4},
    {"bool4", GL_BOOL_VEC4},
    {"mat2", GL_FLOAT_MAT2},
    {"mat3", GL_FLOAT_MAT3},
    {"mat4", GL_FLOAT_MAT4},
    {"mat4x3", GL_FLOAT_MAT4x3},
    {"mat4x2", GL_FLOAT_MAT4x2},
    {"mat3x4", GL_FLOAT_MAT3x4},
    {"mat3x2", GL_FLOAT_MAT3x2},
    {"mat2x4", GL_FLOAT_MAT2x4},
    {"mat2x3", GL_FLOAT_MAT2x3},
    {"sampler1D", GL_SAMPLER_1D},
    {"isampler1D", GL_INT_SAMPLER_1D},
    {"usampler1D", GL_UNSIGNED_INT_SAMPLER_1D},
    {"sampler2D", GL_SAMPLER_2D},
    {"isampler2D", GL_INT_SAMPLER_2D},
    {"usampler2D", GL_UNSIGNED_INT_SAMPLER_2D},
    {"sampler3D", GL_SAMPLER_3D},
    {"isampler3D", GL_INT_SAMPLER_3D},
    {"usampler3D", GL_UNSIGNED_INT_SAMPLER_3D},
    {"samplerCube", GL_SAMPLER_CUBE},
    {"isamplerCube", GL_INT_SAMPLER_CUBE},
    {"usamplerCube", GL_UNSIGNED_INT_SAMPLER_CUBE},
    {"sampler2DRect", GL_SAMPLER_2D_RECT},
    {"usampler2DRect", GL_UNSIGNED_INT_SAMPLER_2D_RECT},
    {"sampler2DShadow", GL_SAMPLER_2D_SHADOW},
    {"sampler2DRectShadow", GL_SAMPLER_2D_RECT_SHADOW},
    {"image2D", GL_IMAGE_2D},
    {"uimage2D", GL_UNSIGNED_INT_IMAGE_2D},
    {"iimage2D", GL_INT_IMAGE_2D},
    {"image3D", GL_IMAGE_3D},
    {"uimage3D", GL_UNSIGNED_INT_IMAGE_3D},
    {"iimage3D", GL_INT_IMAGE_3D},
    {"image1D", GL_IMAGE_1D},
    {"uimage1D", GL_UNSIGNED_INT_IMAGE_1D},
    {"iimage1D", GL_INT_IMAGE_1D},
    {"image2DRect", GL_IMAGE_2D_RECT},
    {"uimage2DRect", GL_UNSIGNED_INT_IMAGE_2D_RECT},
    {"iimage2DRect", GL_INT_IMAGE_2D_RECT},
    {"atomic_uint", GL_UNSIGNED_INT_ATOMIC_COUNTER},
    {"uimageBuffer", GL_UNSIGNED_INT_IMAGE_BUFFER},
    {"imageBuffer", GL_IMAGE_BUFFER},
    {"iimageBuffer", GL_INT_IMAGE_BUFFER},
};

/** Reads tokens through the next ";" or to the end of the text, which a declaration in a skipped #if region may reach. */
void skipThroughSemicolon(TextInput& input) {
    // Consumes tokens up to and including the first ";" symbol, leaving the input at the next
    // declaration; with no ";" left it consumes everything and the caller's hasMore loop ends.
    while (input.hasMore()) {
        const Token token = input.read();
        if (token.type() == Token::SYMBOL && token.string() == ";") {
            return;
        }
    }
}

// Used where a line starts no uniform or attribute declaration; it drops the rest of that line,
// including tokens the type parse left unread.
void skipRestOfLine(TextInput& input) { input.readUntilNewlineAsString(); }

// Peeks without consuming, so a caller can test for "[" before deciding to read an array bound.
bool nextIsSymbol(TextInput& input, const char* text) {
    const Token token = input.peek();
    return token.type() == Token::SYMBOL && token.string() == text;
}

/**
 Reads an array bound from "[" through the matching "]" or to the end of the text. Returns true
 with the bound's token when exactly one token stands between the brackets; a bound written as an
 expression (N + 1, 2 * K) is valid GLSL that the scan cannot size, and is passed over.
*/
bool readArrayBound(TextInput& input, Token& bound) {
    // Expects the input to stand on "["; callers check that with nextIsSymbol first.
    input.readSymbol("[");
    int tokens = 0;
    while (input.hasMore()) {
        const Token token = input.read();
        if (token.type() == Token::SYMBOL && token.string() == "]") {
            break;
        }
        // Only the first token is kept; later ones only raise the count. For "[8]" the count is 1
        // and the bound is 8; for "[N + 1]" the count is 3 and the result false; for "[]" the
        // count is 0 and the result false.
        if (++tokens == 1) {
            bound = token;
        }
    }
    return tokens == 1;
}

// Reads a shader's or a program's info log; GL_INFO_LOG_LENGTH counts the terminating NUL, so a
// buffer of that length holds the whole message.
String readInfoLog(GLuint object, bool isProgram) {
    GLint length = 0;
    if (isProgram) {
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    } else {
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    }
    // At least one byte, so data() points at a NUL and a log of length 0 yields an empty String.
    std::vector<char> buffer(size_t(std::max(length, 1)), '\0');
    if (length > 0) {
        if (isProgram) {
            glGetProgramInfoLog(object, length, nullptr, buffer.data());
        } else {
            glGetShaderInfoLog(object, length, nullptr, buffer.data());
        }
    }
    return String(buffer.data());
}

} // namespace

// Maps the stage index used by m_stageShaders and compileStages to the GL shader-object enum; an
// index outside the six stages fails the assertion.
GLenum Shader::ShaderProgram::glShaderType(int stage) {
    switch (stage) {
    case VERTEX:
        return GL_VERTEX_SHADER;
    case TESSELLATION_CONTROL:
        return GL_TESS_CONTROL_SHADER;
    case TESSELLATION_EVALUATION:
        return GL_TESS_EVALUATION_SHADER;
    case GEOMETRY:
        return GL_GEOMETRY_SHADER;
    case PIXEL:
        return GL_FRAGMENT_SHADER;
    case COMPUTE:
        return GL_COMPUTE_SHADER;
    default:
        alwaysAssert(false, format("Invalid shader type %d given to glShaderType", stage));
        return GLenum(-1);
    }
}

// Linear search in table order. A result of 0 means "not a known type", which parseDeclarationType
// and both source scans test for. "unsigned int" only matches once parseDeclarationType has joined
// the two words.
GLenum Shader::ShaderProgram::glslTypeFromName(const String& name) {
    for (const TypeName& entry : GLSL_TYPES) {
        if (name == entry.name) {
            return entry.type;
        }
    }
    return 0;
}

// The types that take a texture unit in enumerateUniforms. GL_SAMPLER_BUFFER and its int and
// unsigned forms count as samplers here, so buffer textures draw from the same unit counter as
// ordinary textures.
bool Shader::ShaderProgram::isSamplerType(GLenum type) {
    switch (type) {
    case GL_SAMPLER_1D:
    case GL_SAMPLER_2D:
    case GL_SAMPLER_3D:
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_1D_SHADOW:
    case GL_SAMPLER_2D_SHADOW:
    case GL_SAMPLER_2D_RECT:
    case GL_SAMPLER_2D_RECT_SHADOW:
    case GL_SAMPLER_BUFFER:
    case GL_INT_SAMPLER_1D:
    case GL_INT_SAMPLER_2D:
    case GL_INT_SAMPLER_3D:
    case GL_INT_SAMPLER_CUBE:
    case GL_INT_SAMPLER_BUFFER:
    case GL_UNSIGNED_INT_SAMPLER_1D:
    case GL_UNSIGNED_INT_SAMPLER_2D:
    case GL_UNSIGNED_INT_SAMPLER_3D:
    case GL_UNSIGNED_INT_SAMPLER_CUBE:
    case GL_UNSIGNED_INT_SAMPLER_BUFFER:
        return true;
    default:
        return false;
    }
}

// Treats each image family as one contiguous run of enum values, from its 1D value to its buffer
// value, as the GL headers number them; the float, int and unsigned families are three separate
// runs.
bool Shader::ShaderProgram::isImageType(GLenum type) {
    return (type >= GL_IMAGE_1D && type <= GL_IMAGE_BUFFER) || (type >= GL_INT_IMAGE_1D && type <= GL_INT_IMAGE_BUFFER) ||
           (type >= GL_UNSIGNED_INT_IMAGE_1D && type <= GL_UNSIGNED_INT_IMAGE_BUFFER);
}

// Words that may come before the type word in a declaration; parseDeclarationType skips them. The
// lambda builds the set once, on the first call.
bool Shader::ShaderProgram::isQualifier(const String& word) {
    static const Set<String> qualifiers = [] {
        Set<String> words;
        for (const char* text : {"const",    "in",        "out",      "attribute", "uniform",       "varying",
                                 "buffer",   "shared",    "centroid", "sample",    "patch",         "noperspective",
                                 "flat",     "smooth",    "precise",  "invariant", "lowp",          "mediump",
                                 "highp",    "coherent",  "volatile", "restrict",  "readonly",      "writeonly"}) {
            words.insert(text);
        }
        return words;
    }();
    // "layout" is not in the set, because its parenthesised group needs a skip of its own.
    return qualifiers.contains(word);
}

// Splits the driver log into lines, ends each with "\r\n", and replaces a leading integer file
// index with that file's name so messages point at source files.
void Shader::ShaderProgram::rewriteInfoLog(const String& log, String& output, const Table<int, String>& fileIndexToName) {
    // Text after an embedded NUL is ignored; with no NUL, find returns npos and the whole string
    // is used.
    const size_t end = std::min(log.size(), log.find('\0'));
    size_t start = 0;
    while (start < end) {
        size_t lineEnd = start;
        while (lineEnd < end && log[lineEnd] != '\n' && log[lineEnd] != '\r') {
            ++lineEnd;
        }
        String line = log.substr(start, lineEnd - start);
        start = lineEnd;
        // A "\r\n" pair counts as one break, and a lone "\r" or "\n" counts as one; each further
        // break gives a line of its own.
        if (start < end && log[start] == '\r' && start + 1 < end && log[start + 1] == '\n') {
            start += 2;
        } else if (start < end) {
            ++start;
        }

        // Drops the 7-character "ERROR: " prefix so the file index becomes the first token.
        if (beginsWith(line, "ERROR: ")) {
            line = line.substr(7);
        }
        bool named = false;
        try {
            TextInput input(TextInput::FROM_STRING, line);
            const Token first = input.read();
            // Example: "ERROR: 2:17: 'n' undeclared", with index 2 mapped to "blur.pix", becomes
            // "blur.pix:17: 'n' undeclared". The index token's text is cut at its byte position
            // and the name is put in its place.
            if (first.type() == Token::NUMBER && first.kind() == Token::Kind::INTEGER) {
                // A number that is no file index (a driver's error count) keeps the line as written.
                if (const String* name = fileIndexToName.getPointer(int(first.number()))) {
                    line = *name + line.substr(size_t(first.bytePosition()) + first.string().size());
                    named = true;
                }
            }
        } catch (const TextInput::TokenException&) {
            // A line the tokenizer cannot read starts with no file index.
        }
        // Lines without a file name get a ": " prefix; rewritten lines are kept as they are.
        output += named ? line : ": " + line;
        output += "\r\n";
    }
}

// Reads a declaration's qualifiers and type word and returns its GL type, or 0 if the next token
// is not a symbol or the type word is not in GLSL_TYPES. isUniform becomes true when any skipped
// qualifier was "uniform". Example: "layout(binding = 1) uniform highp sampler2D tex;" skips the
// layout group, "uniform" and "highp", returns GL_SAMPLER_2D and leaves the input on "tex".
GLenum Shader::ShaderProgram::parseDeclarationType(TextInput& input, bool& isUniform) {
    isUniform = false;
    if (input.peek().type() != Token::SYMBOL) {
        return 0;
    }
    while (true) {
        const Token token = input.peek();
        if (token.type() == Token::SYMBOL && isQualifier(token.string())) {
            input.read();
            isUniform = isUniform || token.string() == "uniform";
        } else if (token.type() == Token::SYMBOL && token.string() == "layout") {
            input.readSymbol("layout");
            input.readSymbol("(");
            // Consumes up to the first ")", so the group's contents are never read as qualifiers.
            while (input.hasMore()) {
                const Token inside = input.read();
                if (inside.type() == Token::SYMBOL && inside.string() == ")") {
                    break;
                }
            }
        } else {
            break;
        }
    }
    String typeName = input.readSymbol();
    // "unsigned" is extended word by word as long as the joined text is still a known type.
    // "unsigned int" yields GL_UNSIGNED_INT, while "unsigned" followed by a name stops at
    // "unsigned" alone and returns 0.
    if (typeName == "unsigned") {
        // Built by appending: GCC 12 at -O3 reports a false -Wrestrict overlap for the chained
        // `typeName + " " + word` it inlines here.
        while (input.peek().type() == Token::SYMBOL) {
            String longer = typeName;
            longer.append(1, ' ').append(input.peek().string());
            if (glslTypeFromName(longer) == 0) {
                break;
            }
            input.read();
            typeName = std::move(longer);
        }
    }
    return glslTypeFromName(typeName);
}

// Builds the program object and runs the whole compile, link and table pipeline once; the returned
// program may be invalid, with the driver's and preprocessor's messages in its log.
std::shared_ptr<Shader::ShaderProgram> Shader::ShaderProgram::create(const Array<StageSource>& stageSources,
                                                                     const String& macroText, const Args& args,
                                                                     const Table<int, String>& fileIndexToName) {
    std::shared_ptr<ShaderProgram> program(new ShaderProgram());
    program->init(stageSources, macroText, args, fileIndexToName);
    return program;
}

// Skips zero handles, so only GL objects that were created are deleted.
Shader::ShaderProgram::~ShaderProgram() {
    // Shaders kept in function-local statics die at process exit, after the context has gone.
    if (!platform::glContextAlive()) {
        return;
    }
    for (const GLuint shader : m_stageShaders) {
        if (shader != 0) {
            glDeleteShader(shader);
        }
    }
    if (m_glProgram != 0) {
        glDeleteProgram(m_glProgram);
    }
}

// Runs compile, link, driver enumeration and source scans in that order, each only while m_valid
// still holds; a failed step skips all later steps and keeps its messages in m_log.
void Shader::ShaderProgram::init(const Array<StageSource>& stageSources, const String& macroText, const Args& args,
                                 const Table<int, String>& fileIndexToName) {
    m_valid = true;
    if (!GLCaps::supports_GL_ARB_shader_objects()) {
        m_log = "This graphics card does not support GL_ARB_shader_objects.";
        m_valid = false;
        return;
    }

    compileStages(stageSources, macroText, args, fileIndexToName);
    if (m_valid) {
        link();
    }
    if (m_valid) {
        // The driver's active uniforms go in first. The source scan then only adds names the
        // driver left out, because it never overwrites an existing entry.
        enumerateUniforms();
        for (const StageSource& stage : stageSources) {
            addUniformsFromCode(stage.code, args);
        }
    }
    if (m_valid) {
        enumerateAttributes();
        if (!stageSources.empty()) {
            // Only the first stage source is scanned for attributes.
            addAttributesFromVertexCode(stageSources[0].code);
        }
    }
    // Every program compiles again after a reload: those that compiled cleanly have nothing to say,
    // and a driver's messages end in their own line break, so the log gets no empty lines.
    size_t end = m_log.size();
    // Trailing line breaks are trimmed before printing, and a log made only of breaks prints
    // nothing.
    while (end > 0 && (m_log[end - 1] == '\n' || m_log[end - 1] == '\r')) {
        --end;
    }
    if (end > 0) {
        logPrintf("%s\n", m_log.substr(0, end).c_str());
    }
}

// Stage i compiles as glShaderType(i), so stageSources must be ordered by stage index; sources
// beyond STAGE_COUNT are ignored.
void Shader::ShaderProgram::compileStages(const Array<StageSource>& stageSources, const String& macroText,
                                          const Args& args, const Table<int, String>& fileIndexToName) {
    // Adapts Args::getMacro to the preprocessor's lookup; the lambda holds a reference to args,
    // which outlives the loop.
    const ShaderPreprocessor::MacroLookup macros = [&args](const String& name, String& value) {
        return args.getMacro(name, value);
    };
    for (int i = 0; i < STAGE_COUNT && i < stageSources.size(); ++i) {
        const StageSource& stage = stageSources[i];
        // An empty stage gets handle 0, which link and the destructor skip.
        if (stage.code.empty()) {
            m_stageShaders[i] = 0;
            continue;
        }
        String code = stage.code;
        // processForPragmas rewrites the code in place and reports into m_log. On failure this
        // stage is not compiled, but the loop goes on so the other stages' messages still reach
        // the log.
        if (!ShaderPreprocessor::processForPragmas(code, macros, fileIndexToName, m_log, stage.glslVersion)) {
            m_valid = false;
            continue;
        }
        // The version line goes first because GLSL allows nothing but comments and white space
        // before #version; the macros and the preamble come before the processed code so that code
        // can use them.
        const String text = stage.versionLine + macroText + stage.preamble + code;

        m_stageShaders[i] = glCreateShader(glShaderType(i));
        const GLchar* source = text.c_str();
        // An explicit length is passed, so the driver reads exactly text.size() bytes.
        const GLint length = GLint(text.size());
        glShaderSource(m_stageShaders[i], 1, &source, &length);
        glCompileShader(m_stageShaders[i]);

        GLint status = 0;
        glGetShaderiv(m_stageShaders[i], GL_COMPILE_STATUS, &status);
        // Every stage's log is kept, with its file indices rewritten, whether or not the stage
        // compiled.
        rewriteInfoLog(readInfoLog(m_stageShaders[i], false), m_log, fileIndexToName);
        m_valid = m_valid && status == GL_TRUE;
    }
}

// Attaches every nonzero stage shader to a new program and links it; the link log is appended
// without rewriting its file indices.
void Shader::ShaderProgram::link() {
    m_glProgram = glCreateProgram();
    for (const GLuint shader : m_stageShaders) {
        if (shader != 0) {
            glAttachShader(m_glProgram, shader);
        }
    }
    glLinkProgram(m_glProgram);
    GLint status = 0;
    glGetProgramiv(m_glProgram, GL_LINK_STATUS, &status);
    m_log += readInfoLog(m_glProgram, true);
    m_valid = m_valid && status == GL_TRUE;
}

// Fills m_uniforms from the driver's active uniforms. Samplers and images get units numbered from
// 0 in the driver's enumeration order, with one counter for each kind: a sampler2D, an image2D and
// a samplerCube, in that order, get units 0, 0 and 1.
void Shader::ShaderProgram::enumerateUniforms() {
    GLint bufferSize = 0;
    GLint count = 0;
    glGetProgramiv(m_glProgram, GL_ACTIVE_UNIFORM_MAX_LENGTH, &bufferSize);
    glGetProgramiv(m_glProgram, GL_ACTIVE_UNIFORMS, &count);
    // GL_ACTIVE_UNIFORM_MAX_LENGTH includes the NUL; the floor of 1 keeps buffer[0] valid when the
    // program has no uniforms.
    std::vector<GLchar> buffer(size_t(std::max(bufferSize, 1)), '\0');
    int lastTextureUnit = -1;
    int lastImageUnit = -1;

    for (GLint k = 0; k < count; ++k) {
        buffer[0] = '\0';
        glGetActiveUniformName(m_glProgram, GLuint(k), GLsizei(buffer.size()), nullptr, buffer.data());
        const String name(buffer.data());
        const GLuint index = GLuint(k);
        GLint type = 0;
        GLint size = 0;
        glGetActiveUniformsiv(m_glProgram, 1, &index, GL_UNIFORM_TYPE, &type);
        glGetActiveUniformsiv(m_glProgram, 1, &index, GL_UNIFORM_SIZE, &size);

        UniformDeclaration& declaration = m_uniforms.getCreate(name);
        declaration.name = name;
        declaration.location = glGetUniformLocation(m_glProgram, name.c_str());
        declaration.type = uint32_t(type);
        declaration.arraySize = size;
        declaration.elementIndex = -1;
        // Names starting with "gl_" are GLSL built-ins, and location -1 leaves nothing to set.
        // Both kinds stay in the table as inactive and get no unit.
        declaration.inactive = declaration.location == -1 || (name.size() >= 4 && beginsWith(name, "gl_"));
        if (declaration.inactive) {
            continue;
        }
        // Sampler and image types are tested before size, so an array of them still takes a single
        // unit, whatever its size.
        if (isSamplerType(GLenum(type))) {
            declaration.unit = ++lastTextureUnit;
        } else if (isImageType(GLenum(type))) {
            declaration.unit = ++lastImageUnit;
        } else if (size == 1) {
            declaration.unit = -1;
        } else {
            // A plain array: one declaration per element, as launches set elements one by one.
            m_uniforms.remove(name);
            String base = name;
            if (endsWith(base, "]")) {
                base = base.substr(0, base.rfind('['));
            }
            for (int j = 0; j < size; ++j) {
                const String elementName = format("%s[%d]", base.c_str(), j);
                UniformDeclaration& element = m_uniforms.getCreate(elementName);
                element.name = elementName;
                element.location = glGetUniformLocation(m_glProgram, elementName.c_str());
                // An element with no location is marked inactive on its own, without affecting the
                // others.
                element.inactive = element.location == -1;
                element.elementIndex = j;
                element.type = uint32_t(type);
                element.unit = -1;
                element.arraySize = 1;
            }
        }
    }
}

// Fills m_attributes from the driver's active vertex inputs, keyed by name, with the location that
// glGetAttribLocation returns.
void Shader::ShaderProgram::enumerateAttributes() {
    GLint bufferSize = 0;
    GLint count = 0;
    glGetProgramiv(m_glProgram, GL_ACTIVE_ATTRIBUTE_MAX_LENGTH, &bufferSize);
    glGetProgramiv(m_glProgram, GL_ACTIVE_ATTRIBUTES, &count);
    std::vector<GLchar> buffer(size_t(std::max(bufferSize, 1)), '\0');
    for (GLint k = 0; k < count; ++k) {
        GLint size = 0;
        GLenum type = 0;
        buffer[0] = '\0';
        glGetActiveAttrib(m_glProgram, GLuint(k), GLsizei(buffer.size()), nullptr, &size, &type, buffer.data());
        const String name(buffer.data());
        const GLint location = glGetAttribLocation(m_glProgram, name.c_str());
        if (location != -1 || !name.empty()) {
            AttributeDeclaration& declaration = m_attributes.getCreate(name);
            declaration.location = location;
            declaration.type = type;
            declaration.arraySize = size;
            declaration.name = name;
        }
    }
}

// Adds uniforms that the source declares but the driver's list lacks, so every declared name has
// an entry; each added entry is inactive, with location -1.
void Shader::ShaderProgram::addUniformsFromCode(const String& code, const Args& args) {
    const ShaderPreprocessor::MacroLookup macros = [&args](const String& name, String& value) {
        return args.getMacro(name, value);
    };
    TextInput input(TextInput::FROM_STRING, code);
    while (input.hasMore()) {
        if (input.peek().type() != Token::SYMBOL) {
            skipRestOfLine(input);
            continue;
        }
        bool isUniform = false;
        const GLenum type = parseDeclarationType(input, isUniform);
        // A line whose declaration type is unknown, or that has no "uniform" qualifier, is skipped
        // to its end.
        if (type == 0 || !isUniform) {
            skipRestOfLine(input);
            continue;
        }
        const String name = input.readSymbol();
        if (!isValidIdentifier(name)) {
            continue;
        }
        int size = -1;
        Token bound;
        // The bound is resolved through the launch's macros. For example, "uniform vec4
        // lights[COUNT];" with COUNT set to 3 adds keys "lights[0]" to "lights[2]" with element
        // indices 0 to 2. A bound that cannot be resolved leaves one entry under the plain name.
        if (nextIsSymbol(input, "[") && readArrayBound(input, bound)) {
            int value = 0;
            if (ShaderPreprocessor::resolveLoopBound(bound.string(), macros, value)) {
                size = value;
            }
        }
        skipThroughSemicolon(input);

        const auto addInactive = [&](const String& key, int elementIndex) {
            bool created = false;
            // getCreate reports whether the key is new; an existing entry, such as one the driver
            // reported, is left exactly as it was.
            UniformDeclaration& declaration = m_uniforms.getCreate(key, created);
            if (created) {
                declaration.inactive = true;
                declaration.location = -1;
                declaration.name = name;
                declaration.elementIndex = elementIndex;
                declaration.type = uint32_t(type);
                declaration.unit = -1;
                declaration.arraySize = 1;
            }
        };
        if (size < 0) {
            addInactive(name, -1);
        } else {
            for (int i = 0; i < size; ++i) {
                addInactive(format("%s[%d]", name.c_str(), i), i);
            }
        }
    }
}

// Adds attributes that the vertex source declares but the driver did not report, with location -1,
// which bindStreamArgs accepts as declared but never binds.
void Shader::ShaderProgram::addAttributesFromVertexCode(const String& code) {
    TextInput input(TextInput::FROM_STRING, code);
    while (input.hasMore()) {
        if (input.peek().type() != Token::SYMBOL) {
            skipRestOfLine(input);
            continue;
        }
        bool isUniform = false;
        const GLenum type = parseDeclarationType(input, isUniform);
        if (type == 0) {
            skipRestOfLine(input);
            continue;
        }
        const String name = input.readSymbol();
        int size = 1;
        Token bound;
        // Only an integer literal sets the size; a symbolic bound such as "[N]" leaves it at 1.
        if (nextIsSymbol(input, "[") && readArrayBound(input, bound) && bound.kind() == Token::Kind::INTEGER) {
            size = int(bound.number());
        }
        skipThroughSemicolon(input);
        // Invalid names are dropped only after the declaration has been skipped, so scanning
        // resumes at the next one.
        if (isValidIdentifier(name)) {
            bool created = false;
            AttributeDeclaration& declaration = m_attributes.getCreate(name, created);
            if (created) {
                declaration.location = -1;
                declaration.name = name;
                declaration.arraySize = size;
                declaration.type = type;
            }
        }
    }
}

} // namespace Tarrow
