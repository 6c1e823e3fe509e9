// A GPU program written as up to six GLSL stages, found by file pattern or given by name: its
// specification, loading and preprocessing, the list of live shaders that a reload walks, and
// the prompt shown when a shader fails.
#pragma once

#include <GLTarrow/gpu/Args.h>
#include <GLTarrow/gpu/ShaderPreprocessor.h>

#include <Tarrow/core/Array.h>
#include <Tarrow/core/ReferenceCountedObject.h>
#include <Tarrow/core/Table.h>
#include <Tarrow/core/stringUtils.h>

#include <GL/glew.h>

#include <array>
#include <cstdint>
#include <memory>

namespace Tarrow {

class RenderDevice;
class TextInput;

/**
 Reads and preprocesses its stage sources when created and at every reload, and compiles one
 program per distinct macro text of the launches. Effects keep theirs in function-local statics;
 the live list holds only weak pointers, so a pattern lookup shares a shader that is still alive
 and the reload key reaches every live shader. Main thread only.
*/
class Shader : public ReferenceCountedObject {
public:
    enum StageIndex {
        VERTEX = 0,
        TESSELLATION_CONTROL = 1,
        TESSELLATION_EVALUATION = 2,
        GEOMETRY = 3,
        PIXEL = 4,
        COMPUTE = 5,
        STAGE_COUNT = 6
    };

    using StageSource = ShaderPreprocessor::StageSource;

    /** What a launch does, chosen from the shader and its Args. */
    enum DomainType {
        /** The GPU streams with the index stream. */
        INDEXED = 0,
        /** The GPU streams (or no streams and an explicit count) in order, instanced. */
        SEQUENTIAL = 1,
        DRAW_INDIRECT = 2,
        /** CPU-side vertex data in immediate mode. */
        CPU_ATTRIBUTES = 3,
        COMPUTE_GRID = 4,
        COMPUTE_INDIRECT = 5,
        /** The Args rectangle as one textured quad. */
        RECTANGLE = 6,
        INVALID = 7
    };

    class ShaderProgram;

    /** The six stage sources, each a file name or inline GLSL; empty text means the stage is absent. */
    class Specification {
    public:
        struct Stage {
            enum Kind { FILE_NAME = 0, CODE = 1 };
            int kind = FILE_NAME;
            String text;
            bool operator==(const Stage& other) const = default;
        };

        std::array<Stage, STAGE_COUNT> stages;

        Specification() = default;

        /**
         Each non-empty name goes to the stage its extension selects (compared in lower case),
         whatever its position; a later name for a stage replaces an earlier one. A name of four
         bytes or fewer, or with no shader extension, fails an assertion.
        */
        explicit Specification(const Array<String>& fileNames);

        /** Makes the stage inline GLSL; chainable, e.g. Specification().setCode(VERTEX, v).setCode(PIXEL, p). */
        Specification& setCode(StageIndex stage, const String& code);

        bool operator==(const Specification& other) const = default;
    };

    /**
     The shader of every file matching the pattern ("Film_expose.*") along the data-file search,
     also inside a folder named after the pattern's prefix ("Film/Film_expose.*"); files without
     a shader extension (backups, notes) are ignored. A live shader of an equal specification is
     shared. A pattern that matches nothing fails an assertion.
    */
    static std::shared_ptr<Shader> fromPattern(const String& pattern);

    /** Always a new shader; each non-empty name goes to the stage its extension selects. */
    static std::shared_ptr<Shader> fromFiles(const String& file0, const String& file1 = String(),
                                             const String& file2 = String(), const String& file3 = String(),
                                             const String& file4 = String());

    /** The first live shader of an equal specification, else a new one. */
    static std::shared_ptr<Shader> findOrCreate(const Specification& specification);

    /**
     Loads the shader and adds it to the live list. A missing stage file raises FileNotFound and
     registers nothing. A stage that fails to preprocess shows the failure prompt; after "Debug"
     (the answer of non-interactive runs) the shader comes back unusable.
    */
    static std::shared_ptr<Shader> create(const Specification& specification);

    /** Reloads every live shader once and drops the entries of shaders that have died. */
    static void reloadAll();

    /** The weak pointers of every shader made so far, dead ones included until the next reloadAll. */
    static const Array<std::weak_ptr<Shader>>& liveShaders();

    /** "Vertex", "Tesselation Control", ..., "Invalid Stage" for any other index. */
    static String stageName(int index);

    /** The file names of the shader extensions, in stage order ("vrt", "vtx", ..., "glsl"). */
    static const Array<String>& extensions();

    /** "Film_expose.*" when every file shares one base name, else the first file and ", etc.". */
    const String& name() const { return m_name; }

    const Specification& specification() const { return m_specification; }

    /** Empties the program cache and the stage sources and loads again; file indices are kept. */
    void reload();

    /**
     False after a load that stopped at a failure the user chose to pass over: the stage sources
     are incomplete, so launches do nothing but log that they were skipped.
    */
    bool usable() const { return m_usable; }

    bool isCompute() const { return m_isCompute; }

    /** One record per stage in stage order after a complete load; fewer after a failed one. */
    const Array<StageSource>& stageSources() const { return m_stageSources; }

    /** File indices of the #line directives, as the compiler's messages carry them. */
    const Table<int, String>& fileIndexToName() const { return m_preprocessor.fileIndexToName(); }

    /**
     Shows "Shader Compilation Failed" with the message and "Reload", "Debug", "Exit". kind 0 is a
     load failure (Reload loads again), kind 1 a program failure (Reload loads again and builds
     program for args anew). "Debug", and no answer at all, leave things as they are; "Exit" ends
     the process with -1.
    */
    void reportFailure(int kind, const Args& args, const String& message, std::shared_ptr<ShaderProgram>& program);

    /**
     The linked program for the macro text of args, compiled on first use and cached until the
     next reload. Null with the compiler's and linker's messages in log when it fails; a failed
     program is not cached, so the next launch with the same macros compiles again.
    */
    std::shared_ptr<ShaderProgram> programForArgs(const Args& args, String& log);

    /**
     Fetches or compiles the program for args, makes it current and binds the built-in "tarrow_"
     uniforms and every other active uniform from args ("_noset_" ones excepted). When there is
     no program the failure prompt is shown; null after "Debug".
    */
    std::shared_ptr<ShaderProgram> bindForLaunch(const Args& args, RenderDevice* device);

    DomainType domainType(const Args& args) const;

    /**
     Binds the streams of args by name: "gl_Vertex", "gl_Normal", "gl_Color" and
     "gl_MultiTexCoordN" to the fixed-function arrays, every other name to the program's attribute.
    */
    void bindStreamArgs(const ShaderProgram& program, const Args& args, RenderDevice* device);

    /** The texture target a sampler type samples; every other type is its own. */
    static GLenum canonicalType(GLenum type);

    /** "tarrow_Vertex", "tarrow_Normal", ...: streams a program may leave out without complaint. */
    static bool isBuiltinAttributeName(const String& name);

    /** The built-in uniforms of the latest launch. */
    const Args& builtinArgs() const { return m_builtinArgs; }

    ~Shader() override;

private:
    explicit Shader(const Specification& specification);

    void load();
    std::shared_ptr<ShaderProgram> reloadAndRetry(const Args& args);
    void setBuiltinUniforms(const ShaderProgram& program, RenderDevice* device, const Args& args);
    static void bindUniformArgs(const ShaderProgram& program, const Args& args, bool builtinPass);

    Array<StageSource> m_stageSources;
    /** Keyed by Args::macroString; only programs that compiled and linked. */
    Table<String, std::shared_ptr<ShaderProgram>> m_programCache;
    String m_name = "???";
    Specification m_specification;
    /** The built-in "tarrow_" uniforms of the latest launch. */
    Args m_builtinArgs;
    bool m_isCompute = false;
    bool m_usable = false;
    /** Owns the file table, which only grows, so indices survive reloads. */
    ShaderPreprocessor m_preprocessor;
};

/**
 One linked GL program of a shader for one macro text, with a declaration for every uniform and
 vertex attribute it uses. Uniforms the compiler removed (Mesa drops every unused one) still get
 inactive declarations from a scan of the source, so launches may set them without harm.
*/
class Shader::ShaderProgram : public ReferenceCountedObject {
public:
    struct UniformDeclaration {
        /** -1 when the driver gives none. */
        int32_t location = -1;
        /** The element name ("w[2]") for driver-reported array elements; the base name for scanned ones. */
        String name;
        /** A GL type such as GL_FLOAT_VEC3 or GL_SAMPLER_2D. */
        uint32_t type = 0;
        /** The driver's array size; 1 for plain uniforms and for element declarations. */
        int32_t arraySize = 1;
        /** The element's index for element declarations, -1 otherwise. */
        int32_t elementIndex = -1;
        /** Texture unit of a sampler, image unit of an image, -1 otherwise. */
        int32_t unit = -1;
        /** Not bound at launch: no location, a "gl_" name, or only found in the source. */
        bool inactive = false;
    };

    struct AttributeDeclaration {
        /** -1 for attributes the compiler removed and for OpenGL's own ("gl_Vertex"). */
        int32_t location = -1;
        uint32_t type = 0;
        int32_t arraySize = 1;
        String name;
    };

    /**
     Compiles every stage (versionLine, macroText, preamble, then the code with its #for blocks
     expanded for args), links and reads the declarations. Never throws for a compile or link
     error: see valid() and log(). A tokenizer error in a declaration propagates.
    */
    static std::shared_ptr<ShaderProgram> create(const Array<StageSource>& stageSources, const String& macroText,
                                                 const Args& args, const Table<int, String>& fileIndexToName);

    /** Deletes the GL objects when a context is current (none is at process exit). */
    ~ShaderProgram() override;

    bool valid() const { return m_valid; }
    /** Every preprocessor, compiler and linker message of this program. */
    const String& log() const { return m_log; }
    GLuint glProgram() const { return m_glProgram; }
    GLuint glShader(int stage) const { return m_stageShaders[stage]; }
    const Table<String, UniformDeclaration>& uniforms() const { return m_uniforms; }
    const Table<String, AttributeDeclaration>& attributes() const { return m_attributes; }

    /** GL_VERTEX_SHADER ... GL_COMPUTE_SHADER by stage index; other indices fail an assertion. */
    static GLenum glShaderType(int stage);

    /** The GL type of a GLSL type name ("vec3", its alias "float3", "unsigned int"); 0 for any other. */
    static GLenum glslTypeFromName(const String& name);

    /** The non-array, non-multisample samplers, buffer samplers included. */
    static bool isSamplerType(GLenum type);

    /** The non-array, non-multisample images of the float, int and unsigned families. */
    static bool isImageType(GLenum type);

    /** Sends one launch argument to its declaration, after checking that the types agree. */
    static void bindUniformArg(const Args::Arg& arg, const UniformDeclaration& declaration);

    /** A GLSL storage, interpolation, precision or memory qualifier word. */
    static bool isQualifier(const String& word);

    /**
     Appends a driver log line by line, each ending in "\r\n": a leading "ERROR: " goes; a line
     that begins with a file index of the table starts with that file's name instead; every other
     line gets ": " in front.
    */
    static void rewriteInfoLog(const String& log, String& output, const Table<int, String>& fileIndexToName);

    /**
     Reads the qualifiers and the type of a declaration; sets isUniform when "uniform" is among
     them. 0 when the next token is no symbol or the type is not a known GLSL type.
    */
    static GLenum parseDeclarationType(TextInput& input, bool& isUniform);

private:
    ShaderProgram() = default;

    void init(const Array<StageSource>& stageSources, const String& macroText, const Args& args,
              const Table<int, String>& fileIndexToName);
    void compileStages(const Array<StageSource>& stageSources, const String& macroText, const Args& args,
                       const Table<int, String>& fileIndexToName);
    void link();
    void enumerateUniforms();
    void enumerateAttributes();
    void addUniformsFromCode(const String& code, const Args& args);
    void addAttributesFromVertexCode(const String& code);

    GLuint m_stageShaders[STAGE_COUNT] = {0, 0, 0, 0, 0, 0};
    Table<String, UniformDeclaration> m_uniforms;
    Table<String, AttributeDeclaration> m_attributes;
    GLuint m_glProgram = 0;
    bool m_valid = false;
    String m_log;
};

} // namespace Tarrow
