// Uniform values, textures, images and macros of a shader launch.
#include <GLTarrow/gpu/Args.h>

#include <GLTarrow/gpu/BufferTexture.h>
#include <GLTarrow/gpu/Texture.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/math/Color3.h>
#include <Tarrow/math/Color4.h>
#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/Matrix3.h>
#include <Tarrow/math/Matrix4.h>
#include <Tarrow/math/Vector2.h>
#include <Tarrow/math/Vector2int16.h>
#include <Tarrow/math/Vector2int32.h>
#include <Tarrow/math/Vector3.h>
#include <Tarrow/math/Vector4.h>

#include <cstring>

namespace Tarrow {

namespace {

// Small integer macros (loop counts, switches) are set on every launch: reuse their texts.
const String& smallIntegerText(int value) {
    // Built once, on first use: 41 texts for -20 to 20, indexed by value + 20, so -20 is at 0 and
    // 20 is at 40. Callers must stay in that range.
    static const Array<String> texts = [] {
        Array<String> result;
        for (int i = -20; i <= 20; ++i) {
            result.append(format("%d", i));
        }
        return result;
    }();
    return texts[value + 20];
}

} // namespace

// The first four components are stored inline in value and the rest in extraValues; index 9 maps
// to extraValues[5].
uint64_t& Args::Arg::slot(int index) { return (index < 4) ? value[index] : extraValues[index - 4]; }

const uint64_t& Args::Arg::slot(int index) const { return (index < 4) ? value[index] : extraValues[index - 4]; }

// Resets the arg for a new value: extra slots are emptied, then count - 4 zeros are appended, so a
// Matrix4 with count 16 gets 12 extra slots. Every slot starts at zero.
void Args::Arg::start(GLenum newType, int32_t newCount, bool newOptional) {
    extraValues.resize(0, true);
    type = newType;
    count = newCount;
    optional = newOptional;
    for (uint64_t& bits : value) {
        bits = 0;
    }
    for (int32_t i = 4; i < newCount; ++i) {
        extraValues.append(0);
    }
}

// The float's bit pattern goes into the low 32 bits of the slot; the upper bits stay zero.
void Args::Arg::setFloat(int index, float number) {
    uint64_t bits = 0;
    std::memcpy(&bits, &number, sizeof(number));
    slot(index) = bits;
}

// Copying through uint32_t keeps a negative int from being sign-extended into the upper 32 bits;
// -1 is stored as 0xFFFFFFFF.
void Args::Arg::setInt(int index, int32_t number) {
    uint32_t bits = 0;
    std::memcpy(&bits, &number, sizeof(number));
    slot(index) = bits;
}

// Reads back only the low 32 bits, which is where setFloat put them.
float Args::Arg::floatValue(int index) const {
    const uint32_t bits = uint32_t(slot(index));
    float number = 0.0f;
    std::memcpy(&number, &bits, sizeof(number));
    return number;
}

int32_t Args::Arg::intValue(int index) const {
    const uint32_t bits = uint32_t(slot(index));
    int32_t number = 0;
    std::memcpy(&number, &bits, sizeof(number));
    return number;
}

// Only the low byte is tested; setUniform(bool) writes 1 or 0.
bool Args::Arg::boolValue(int index) const { return (slot(index) & 0xFF) != 0; }

// getCreate returns the existing entry when the name was set before, and start then wipes its old
// values, so setting a name again replaces it.
Args::Arg& Args::startUniform(const String& name, GLenum type, int32_t count, bool optional) {
    Arg& arg = m_uniformArgs.getCreate(name);
    arg.start(type, count, optional);
    return arg;
}

void Args::setUniform(const String& name, bool value, bool optional) {
    startUniform(name, GL_BOOL, 1, optional).slot(0) = value ? 1 : 0;
}

void Args::setUniform(const String& name, int value, bool optional) {
    startUniform(name, GL_INT, 1, optional).setInt(0, value);
}

void Args::setUniform(const String& name, float value, bool optional) {
    startUniform(name, GL_FLOAT, 1, optional).setFloat(0, value);
}

void Args::setUniform(const String& name, const Vector2& value, bool optional) {
    Arg& arg = startUniform(name, GL_FLOAT_VEC2, 2, optional);
    arg.setFloat(0, value.x);
    arg.setFloat(1, value.y);
}

void Args::setUniform(const String& name, const Vector2int16& value, bool optional) {
    Arg& arg = startUniform(name, GL_INT_VEC2, 2, optional);
    arg.setInt(0, value.x);
    arg.setInt(1, value.y);
}

void Args::setUniform(const String& name, const Vector2int32& value, bool optional) {
    Arg& arg = startUniform(name, GL_INT_VEC2, 2, optional);
    arg.setInt(0, value.x);
    arg.setInt(1, value.y);
}

void Args::setUniform(const String& name, const Vector3& value, bool optional) {
    Arg& arg = startUniform(name, GL_FLOAT_VEC3, 3, optional);
    for (int i = 0; i < 3; ++i) {
        arg.setFloat(i, value[i]);
    }
}

void Args::setUniform(const String& name, const Color3& value, bool optional) {
    setUniform(name, Vector3(value.r, value.g, value.b), optional);
}

void Args::setUniform(const String& name, const Vector4& value, bool optional) {
    Arg& arg = startUniform(name, GL_FLOAT_VEC4, 4, optional);
    for (int i = 0; i < 4; ++i) {
        arg.setFloat(i, value[i]);
    }
}

void Args::setUniform(const String& name, const Color4& value, bool optional) {
    setUniform(name, Vector4(value.r, value.g, value.b, value.a), optional);
}

// Values are stored column by column: element (row, column) goes to slot column * 3 + row, so
// value[0][1] lands in slot 3.
void Args::setUniform(const String& name, const Matrix3& value, bool optional) {
    Arg& arg = startUniform(name, GL_FLOAT_MAT3, 9, optional);
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 3; ++row) {
            arg.setFloat(column * 3 + row, value[row][column]);
        }
    }
}

void Args::setUniform(const String& name, const Matrix4& value, bool optional) {
    Arg& arg = startUniform(name, GL_FLOAT_MAT4, 16, optional);
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            arg.setFloat(column * 4 + row, value[row][column]);
        }
    }
}

void Args::setUniform(const String& name, const CoordinateFrame& value, bool optional) {
    // A 4-column, 3-row matrix: the rotation columns fill slots 0 to 8 and the translation column
    // fills slots 9 to 11.
    Arg& arg = startUniform(name, GL_FLOAT_MAT4x3, 12, optional);
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 3; ++row) {
            arg.setFloat(column * 3 + row, value.rotation[row][column]);
        }
    }
    for (int row = 0; row < 3; ++row) {
        arg.setFloat(9 + row, value.translation[row]);
    }
}

// Texture uniforms skip start and hold no numeric slots. The type is the texture's target, or 0
// for null. The buffer texture is cleared so the arg holds one resource.
void Args::setUniform(const String& name, const std::shared_ptr<Texture>& texture, bool optional) {
    Arg& arg = m_uniformArgs.getCreate(name);
    arg.type = texture != nullptr ? texture->openGLTextureTarget() : GLenum(0);
    arg.texture = texture;
    arg.bufferTexture = nullptr;
    arg.optional = optional;
}

void Args::setUniform(const String& name, const std::shared_ptr<BufferTexture>& buffer, bool optional) {
    Arg& arg = m_uniformArgs.getCreate(name);
    arg.type = buffer != nullptr ? buffer->target() : GLenum(0);
    arg.texture = nullptr;
    arg.bufferTexture = buffer;
    arg.optional = optional;
}

void Args::setImageUniform(const String& name, const std::shared_ptr<Texture>& texture, GLenum access, int mipLevel,
                           bool optional) {
    const GLenum target = texture != nullptr ? texture->openGLTextureTarget() : GLenum(0);
    // Image uniforms keep the mip level in slot 0 and the access mode in slot 1.
    Arg& arg = startUniform(name, imageTypeForTextureTarget(target), 2, optional);
    arg.setInt(0, mipLevel);
    arg.setInt(1, int32_t(access));
    arg.texture = texture;
    arg.bufferTexture = nullptr;
}

void Args::setImageUniform(const String& name, const std::shared_ptr<BufferTexture>& buffer, GLenum access,
                           bool optional) {
    const GLenum samplerType = buffer != nullptr ? buffer->samplerType() : GLenum(0);
    Arg& arg = startUniform(name, imageTypeForSamplerType(samplerType), 2, optional);
    // A buffer image has no mip levels, so the level is 0.
    arg.setInt(0, 0);
    arg.setInt(1, int32_t(access));
    arg.texture = nullptr;
    arg.bufferTexture = buffer;
}

// A null texture gives target 0, which falls to the asserting default case.
GLenum Args::imageTypeForTextureTarget(GLenum target) {
    switch (target) {
    case GL_TEXTURE_1D:
        return GL_IMAGE_1D;
    case GL_TEXTURE_2D:
        return GL_IMAGE_2D;
    case GL_TEXTURE_3D:
        return GL_IMAGE_3D;
    case GL_TEXTURE_BUFFER:
        return GL_IMAGE_BUFFER;
    default:
        alwaysAssert(false, "GL Image type unsupported");
        return 0;
    }
}

GLenum Args::imageTypeForSamplerType(GLenum samplerType) {
    switch (samplerType) {
    case GL_SAMPLER_1D:
        return GL_IMAGE_1D;
    case GL_SAMPLER_2D:
        return GL_IMAGE_2D;
    case GL_SAMPLER_3D:
        return GL_IMAGE_3D;
    case GL_SAMPLER_BUFFER:
        return GL_IMAGE_BUFFER;
    case GL_INT_SAMPLER_BUFFER:
        return GL_INT_IMAGE_BUFFER;
    case GL_UNSIGNED_INT_SAMPLER_BUFFER:
        return GL_UNSIGNED_INT_IMAGE_BUFFER;
    default:
        alwaysAssert(false, "GL Image type unsupported");
        return 0;
    }
}

const Args::Arg* Args::getArg(const String& name, int index) const {
    // Only a negative index is accepted. Asking for a name that was never set asserts.
    alwaysAssert(index < 0, "index >= 0 not supported");
    const Arg* argPointer = m_uniformArgs.getPointer(name);
    alwaysAssert(argPointer != nullptr, format("Did not set the uniform %s", name.c_str()));
    return argPointer;
}

// A linear search keeps macros in first-set order. Setting an existing name replaces its value in
// place, so its #define keeps its position.
void Args::setMacro(const String& name, const String& value) {
    for (MacroArgPair& pair : m_macroArgs) {
        if (pair.name == name) {
            pair.value = value;
            return;
        }
    }
    m_macroArgs.append(MacroArgPair{name, value});
}

void Args::setMacro(const String& name, int value) {
    // Values from -20 to 20 reuse the cached texts instead of formatting a new string.
    setMacro(name, (value >= -20 && value <= 20) ? smallIntegerText(value) : format("%d", value));
}

// %f prints six decimals, so 0.5 becomes "0.500000".
void Args::setMacro(const String& name, float value) { setMacro(name, format("%f", double(value))); }

bool Args::getMacro(const String& name, String& value) const {
    for (const MacroArgPair& pair : m_macroArgs) {
        if (pair.name == name) {
            value = pair.value;
            return true;
        }
    }
    return false;
}

String Args::macroString() const {
    // The preamble comes first, then one line per macro in set order, such as "#define N 4".
    String text = preamble + "\n";
    for (const MacroArgPair& pair : m_macroArgs) {
        text += "#define " + pair.name + " " + pair.value + "\n";
    }
    return text;
}

} // namespace Tarrow
