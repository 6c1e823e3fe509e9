// The launch side of a shader: the built-in "tarrow_" uniforms from the device's matrices, the
// type-checked binding of every uniform the program declares, the choice of what to draw, and the
// binding of vertex streams by attribute name.
#include <GLTarrow/gpu/Shader.h>

#include <GLTarrow/gpu/AttributeArray.h>
#include <GLTarrow/gpu/BufferTexture.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gpu/glEnumNames.h>

#include <Tarrow/core/Set.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/image/ImageFormat.h>
#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/Matrix3.h>
#include <Tarrow/math/Matrix4.h>
#include <Tarrow/math/Vector4.h>

namespace Tarrow {

namespace {

// Made before main by the static initialisers, as every launch compares against them.
const String OBJECT_TO_WORLD_MATRIX = "tarrow_ObjectToWorldMatrix";
const String PROJECTION_MATRIX = "tarrow_ProjectionMatrix";
const String MODEL_VIEW_PROJECTION_MATRIX = "tarrow_ModelViewProjectionMatrix";
const String CAMERA_TO_WORLD_MATRIX = "tarrow_CameraToWorldMatrix";
const String OBJECT_TO_WORLD_NORMAL_MATRIX = "tarrow_ObjectToWorldNormalMatrix";
const String OBJECT_TO_CAMERA_MATRIX = "tarrow_ObjectToCameraMatrix";
const String OBJECT_TO_CAMERA_NORMAL_MATRIX = "tarrow_ObjectToCameraNormalMatrix";
const String CAMERA_TO_OBJECT_NORMAL_MATRIX = "tarrow_CameraToObjectNormalMatrix";
const String WORLD_TO_OBJECT_NORMAL_MATRIX = "tarrow_WorldToObjectNormalMatrix";
const String WORLD_TO_OBJECT_MATRIX = "tarrow_WorldToObjectMatrix";
const String WORLD_TO_CAMERA_MATRIX = "tarrow_WorldToCameraMatrix";
const String WORLD_TO_CAMERA_NORMAL_MATRIX = "tarrow_WorldToCameraNormalMatrix";
const String INVERT_Y = "tarrow_InvertY";
// A uniform named with this prefix followed by a texture argument's name receives that texture's
// size: "tarrow_sz2D_colorMap" with a 640 by 480 texture gets (640, 480, 1/640, 1/480).
const String SIZE_PREFIX = "tarrow_sz2D_";

// True only for a uniform that the program has and the driver reported active, so built-in values
// are stored only for uniforms the program uses.
bool declaresActive(const Shader::ShaderProgram& program, const String& name) {
    const Shader::ShaderProgram::UniformDeclaration* declaration = program.uniforms().getPointer(name);
    return declaration != nullptr && !declaration->inactive;
}

// A matrix that is singular within the 1e-6 tolerance gives the zero matrix in place of an
// inverse.
Matrix3 inverseOrZero(const Matrix3& matrix) {
    Matrix3 result;
    if (!matrix.inverse(result, 1e-6f)) {
        result = Matrix3::zero();
    }
    return result;
}

} // namespace

// Collapses sampler types onto their texture target, so bindUniformArg's check treats
// GL_SAMPLER_2D, GL_INT_SAMPLER_2D, the shadow form and an argument typed GL_TEXTURE_2D as one
// type. Any other enum, such as GL_FLOAT or an image type, is returned unchanged and must match
// exactly.
GLenum Shader::canonicalType(GLenum type) {
    switch (type) {
    case GL_SAMPLER_1D:
    case GL_INT_SAMPLER_1D:
    case GL_UNSIGNED_INT_SAMPLER_1D:
        return GL_TEXTURE_1D;
    case GL_SAMPLER_2D:
    case GL_SAMPLER_2D_SHADOW:
    case GL_INT_SAMPLER_2D:
    case GL_UNSIGNED_INT_SAMPLER_2D:
        return GL_TEXTURE_2D;
    case GL_SAMPLER_3D:
    case GL_INT_SAMPLER_3D:
    case GL_UNSIGNED_INT_SAMPLER_3D:
        return GL_TEXTURE_3D;
    case GL_SAMPLER_CUBE:
    case GL_INT_SAMPLER_CUBE:
    case GL_UNSIGNED_INT_SAMPLER_CUBE:
        return GL_TEXTURE_CUBE_MAP;
    case GL_SAMPLER_2D_RECT:
    case GL_SAMPLER_2D_RECT_SHADOW:
        return GL_TEXTURE_RECTANGLE;
    case GL_SAMPLER_BUFFER:
    case GL_INT_SAMPLER_BUFFER:
    case GL_UNSIGNED_INT_SAMPLER_BUFFER:
        return GL_TEXTURE_BUFFER;
    default:
        return type;
    }
}

// The only "tarrow_" attribute names that bindStreamArgs accepts; the set is built once, on first
// use.
bool Shader::isBuiltinAttributeName(const String& name) {
    static const Set<String> names = [] {
        Set<String> result;
        for (const char* text : {"tarrow_Vertex", "tarrow_Normal", "tarrow_Color", "tarrow_TexCoord0",
                                 "tarrow_TexCoord1", "tarrow_PackedTangent", "tarrow_BoneWeights", "tarrow_BoneIndices"}) {
            result.insert(text);
        }
        return result;
    }();
    return names.contains(name);
}

// Chooses the launch's kind by precedence. For a compute shader an indirect buffer beats a grid.
// Otherwise the order is indirect buffer, then stream arguments (indexed when there is a GPU index
// stream), then CPU attribute arrays, then a rectangle, then a plain index count. INVALID means
// none of these applies.
Shader::DomainType Shader::domainType(const Args& args) const {
    if (m_isCompute) {
        if (args.hasIndirectBuffer()) {
            return COMPUTE_INDIRECT;
        }
        return args.hasComputeGrid() ? COMPUTE_GRID : INVALID;
    }
    if (args.hasIndirectBuffer()) {
        return DRAW_INDIRECT;
    }
    if (args.hasStreamArgs()) {
        return args.hasGPUIndexStream() ? INDEXED : SEQUENTIAL;
    }
    if (args.usesCPUAttributeArrays()) {
        return CPU_ATTRIBUTES;
    }
    if (args.hasRect()) {
        return RECTANGLE;
    }
    return args.numIndices() > 0 ? SEQUENTIAL : INVALID;
}

// Finds the program for these arguments and reports a failure when none comes back. Otherwise it
// makes the program current and binds uniforms: user arguments first, then the built-in values
// just computed into m_builtinArgs.
std::shared_ptr<Shader::ShaderProgram> Shader::bindForLaunch(const Args& args, RenderDevice* device) {
    String log;
    std::shared_ptr<ShaderProgram> program = programForArgs(args, log);
    if (!program) {
        reportFailure(1, args, log, program);
    }
    if (program) {
        glUseProgram(program->glProgram());
        setBuiltinUniforms(*program, device, args);
        // The two passes split names by the "tarrow_" prefix, so a user argument never sets a
        // built-in uniform.
        bindUniformArgs(*program, args, false);
        bindUniformArgs(*program, m_builtinArgs, true);
    }
    return program;
}

// Derives every built-in transform from the device's object-to-world, camera-to-world and
// projection matrices. World-to-camera is the inverse of camera-to-world, and object-to-camera
// composes it with object-to-world.
void Shader::setBuiltinUniforms(const ShaderProgram& program, RenderDevice* device, const Args& args) {
    const CoordinateFrame& objectToWorld = device->objectToWorldMatrix();
    const CoordinateFrame& cameraToWorld = device->cameraToWorldMatrix();
    const CoordinateFrame worldToCamera = cameraToWorld.inverse();
    const CoordinateFrame objectToCamera = worldToCamera * objectToWorld;
    // The normal matrices are built from the rotation parts only.
    const Matrix3 objectToCameraNormal = worldToCamera.rotation * objectToWorld.rotation;

    // A generic lambda, so each value keeps its own type when passed to setUniform; values land in
    // the member m_builtinArgs, which stays on the Shader between launches.
    const auto set = [&](const String& name, const auto& value) {
        if (declaresActive(program, name)) {
            m_builtinArgs.setUniform(name, value);
        }
    };
    set(OBJECT_TO_WORLD_MATRIX, objectToWorld);
    set(PROJECTION_MATRIX, device->projectionMatrix());
    set(MODEL_VIEW_PROJECTION_MATRIX, device->projectionMatrix() * objectToCamera.toMatrix4());
    set(CAMERA_TO_WORLD_MATRIX, cameraToWorld);
    set(OBJECT_TO_WORLD_NORMAL_MATRIX, objectToWorld.rotation);
    set(OBJECT_TO_CAMERA_MATRIX, objectToCamera);
    set(OBJECT_TO_CAMERA_NORMAL_MATRIX, objectToCameraNormal);
    set(CAMERA_TO_OBJECT_NORMAL_MATRIX, inverseOrZero(objectToCameraNormal));
    set(WORLD_TO_OBJECT_NORMAL_MATRIX, objectToWorld.rotation.transpose());
    set(WORLD_TO_OBJECT_MATRIX, objectToWorld.inverse());
    set(WORLD_TO_CAMERA_MATRIX, worldToCamera);
    set(WORLD_TO_CAMERA_NORMAL_MATRIX, worldToCamera.rotation);
    set(INVERT_Y, device->invertY());

    for (const auto& entry : program.uniforms()) {
        const ShaderProgram::UniformDeclaration& declaration = entry.value;
        // Only active uniforms with the size prefix are filled. The rest of the name selects the
        // texture argument, which is looked up at element -1.
        if (declaration.inactive || !beginsWith(declaration.name, SIZE_PREFIX)) {
            continue;
        }
        const String textureName = declaration.name.substr(SIZE_PREFIX.size());
        const Args::Arg* arg = args.getArg(textureName, -1);
        // An argument without a texture has no size; the shader then sees zeros rather than stale values.
        Vector4 size(0.0f, 0.0f, 0.0f, 0.0f);
        if (arg != nullptr && arg->texture) {
            const float width = float(arg->texture->width());
            const float height = float(arg->texture->height());
            // Width and height come first, followed by their reciprocals.
            size = Vector4(width, height, 1.0f / width, 1.0f / height);
        }
        m_builtinArgs.setUniform(declaration.name, size);
    }
}

// Binds every active declaration of this pass for which args has a matching argument; a
// declaration with no argument keeps whatever value the GL program already holds.
void Shader::bindUniformArgs(const ShaderProgram& program, const Args& args, bool builtinPass) {
    for (const auto& entry : program.uniforms()) {
        const ShaderProgram::UniformDeclaration& declaration = entry.value;
        // Names starting with "_noset_" are skipped in both passes.
        if (declaration.inactive || beginsWith(declaration.name, "_noset_") ||
            beginsWith(declaration.name, "tarrow_") != builtinPass) {
            continue;
        }
        // An elementIndex of -1 looks up a whole uniform, while an array element made by
        // enumerateUniforms looks up its own index.
        const Args::Arg* arg = args.getArg(declaration.name, declaration.elementIndex);
        if (arg != nullptr) {
            ShaderProgram::bindUniformArg(*arg, declaration);
        }
    }
}

// Type-checks the argument against the declaration, then issues the glUniform call for the
// declared type, reading components through the argument's float, int and bool accessors.
void Shader::ShaderProgram::bindUniformArg(const Args::Arg& arg, const ShaderProgram::UniformDeclaration& declaration) {
    if (canonicalType(declaration.type) != canonicalType(arg.type)) {
        alwaysAssert(false, format("Mismatching types for uniform arg %s. Program requires %s, tried to bind %s.  "
                                   "Note that Textures passed as Images must use setImageUniform.",
                                   declaration.name.c_str(), GLenumToString(declaration.type),
                                   GLenumToString(arg.type)));
        return;
    }
    const GLint location = declaration.location;
    const GLint unit = declaration.unit;
    const auto f = [&](int i) { return arg.floatValue(i); };
    const auto n = [&](int i) { return arg.intValue(i); };
    // Booleans are sent as the integers 1 and 0.
    const auto b = [&](int i) { return GLint(arg.boolValue(i) ? 1 : 0); };
    // Matrices are uploaded from the argument's first count float values, untransposed; a mat4x3
    // reads 12 of them.
    const auto floats = [&](int count) {
        Array<float> values;
        values.resize(size_t(count));
        for (int i = 0; i < count; ++i) {
            values[i] = f(i);
        }
        return values;
    };

    switch (declaration.type) {
    case GL_FLOAT:
        glUniform1f(location, f(0));
        break;
    case GL_INT:
        glUniform1i(location, n(0));
        break;
    case GL_UNSIGNED_INT:
        glUniform1ui(location, GLuint(n(0)));
        break;
    case GL_FLOAT_VEC2:
        glUniform2f(location, f(0), f(1));
        break;
    case GL_FLOAT_VEC3:
        glUniform3f(location, f(0), f(1), f(2));
        break;
    case GL_FLOAT_VEC4:
        glUniform4f(location, f(0), f(1), f(2), f(3));
        break;
    case GL_INT_VEC2:
        glUniform2i(location, n(0), n(1));
        break;
    case GL_INT_VEC3:
        glUniform3i(location, n(0), n(1), n(2));
        break;
    case GL_INT_VEC4:
        glUniform4i(location, n(0), n(1), n(2), n(3));
        break;
    case GL_BOOL:
        glUniform1i(location, b(0));
        break;
    case GL_BOOL_VEC2:
        glUniform2i(location, b(0), b(1));
        break;
    case GL_BOOL_VEC3:
        glUniform3i(location, b(0), b(1), b(2));
        break;
    case GL_BOOL_VEC4:
        glUniform4i(location, b(0), b(1), b(2), b(3));
        break;
    case GL_FLOAT_MAT2:
        glUniformMatrix2fv(location, 1, GL_FALSE, floats(4).data());
        break;
    case GL_FLOAT_MAT3:
        glUniformMatrix3fv(location, 1, GL_FALSE, floats(9).data());
        break;
    case GL_FLOAT_MAT4:
        glUniformMatrix4fv(location, 1, GL_FALSE, floats(16).data());
        break;
    case GL_FLOAT_MAT4x3:
        glUniformMatrix4x3fv(location, 1, GL_FALSE, floats(12).data());
        break;
    case GL_SAMPLER_1D:
    case GL_SAMPLER_2D:
    case GL_SAMPLER_3D:
    case GL_SAMPLER_CUBE:
    case GL_SAMPLER_1D_SHADOW:
    case GL_SAMPLER_2D_SHADOW:
    case GL_SAMPLER_2D_RECT:
    case GL_INT_SAMPLER_1D:
    case GL_INT_SAMPLER_2D:
    case GL_INT_SAMPLER_3D:
    case GL_INT_SAMPLER_CUBE:
    case GL_UNSIGNED_INT_SAMPLER_1D:
    case GL_UNSIGNED_INT_SAMPLER_2D:
    case GL_UNSIGNED_INT_SAMPLER_3D:
    case GL_UNSIGNED_INT_SAMPLER_CUBE:
        // The uniform receives the unit chosen in enumerateUniforms, and the texture is bound on
        // that unit under its own target.
        glUniform1i(location, unit);
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(arg.texture->openGLTextureTarget(), arg.texture->openGLID());
        break;
    case GL_IMAGE_1D:
    case GL_IMAGE_2D:
    case GL_IMAGE_3D:
        glUniform1i(location, unit);
        // The argument's first two int values give the mip level and the access mode; the format
        // comes from the texture.
        glBindImageTexture(GLuint(unit), arg.texture->openGLID(), n(0), GL_FALSE, 0, GLenum(n(1)),
                           arg.texture->format()->openGLFormat);
        break;
    case GL_SAMPLER_BUFFER:
    case GL_INT_SAMPLER_BUFFER:
    case GL_UNSIGNED_INT_SAMPLER_BUFFER:
        glUniform1i(location, unit);
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_BUFFER, arg.bufferTexture->openGLID());
        break;
    case GL_IMAGE_BUFFER:
    case GL_INT_IMAGE_BUFFER:
    case GL_UNSIGNED_INT_IMAGE_BUFFER:
        glUniform1i(location, unit);
        // Buffer images always use level 0; the second int value still gives the access mode.
        glBindImageTexture(GLuint(unit), arg.bufferTexture->openGLID(), 0, GL_FALSE, 0, GLenum(n(1)),
                           arg.bufferTexture->format()->openGLFormat);
        break;
    default:
        alwaysAssert(false, format("Unsupported argument type: %s", GLenumToString(declaration.type)));
        break;
    }
}

// Binds each stream argument either to a fixed GL built-in array or to a generic attribute at the
// location found in the program. Nothing is done when the arguments use CPU attribute arrays.
void Shader::bindStreamArgs(const ShaderProgram& program, const Args& args, RenderDevice* device) {
    if (args.usesCPUAttributeArrays()) {
        return;
    }
    bool usedGeneric = false;
    bool usedGLBuiltin = false;
    for (const auto& entry : args.streamArgs()) {
        const String& name = entry.key;
        const AttributeArray& stream = entry.value;
        if (beginsWith(name, "gl_")) {
            usedGLBuiltin = true;
            if (name == "gl_Vertex") {
                device->setVertexArray(stream);
            } else if (name == "gl_Normal") {
                device->setNormalArray(stream);
            } else if (name == "gl_Color") {
                device->setColorArray(stream);
            } else if (beginsWith(name, "gl_MultiTexCoord")) {
                // The character after the 16 characters of "gl_MultiTexCoord" is the unit:
                // "gl_MultiTexCoord3" sets unit 3, and a name with no digit there sets unit 0.
                const char digit = name.size() > 16 ? name[16] : '\0';
                device->setTexCoordArray(digit >= '0' && digit <= '9' ? digit - '0' : 0, stream);
            } else {
                alwaysAssert(false, format("Built-in %s unsupported.\n", name.c_str()));
            }
        } else {
            const bool builtin = beginsWith(name, "tarrow_");
            alwaysAssert(!builtin || isBuiltinAttributeName(name),
                         format("There is no built-in Tarrow attribute named %s.\n", name.c_str()));
            const ShaderProgram::AttributeDeclaration* declaration = program.attributes().getPointer(name);
            if (declaration == nullptr) {
                // A built-in attribute the program does not read is passed over without a word.
                alwaysAssert(builtin, format("Tried to assign attribute to %s, not used in the shader.\n", name.c_str()));
            } else {
                usedGeneric = true;
                // Location -1: the compiler removed the attribute; only the source still declares it.
                if (declaration->location >= 0) {
                    device->setVertexAttribArray(unsigned(declaration->location), stream);
                }
            }
        }
        // Checked after each stream, so mixing the two kinds fails as soon as both have been seen.
        alwaysAssert(!(usedGeneric && usedGLBuiltin),
                     "Cannot use GL builtin vertex attributes and generic attributes in the same shader.\n");
    }
    // For patch primitives, the number of vertices per patch is set before drawing.
    if (GLenum(args.primitiveType()) == GL_PATCHES) {
        glPatchParameteri(GL_PATCH_VERTICES, args.patchVertices());
    }
}

} // namespace Tarrow
