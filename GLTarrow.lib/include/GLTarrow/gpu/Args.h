// The argument record of one shader launch: named uniform values and the macros that pick the
// program variant.
#pragma once

#include <Tarrow/core/Array.h>
#include <Tarrow/core/Table.h>
#include <Tarrow/core/stringUtils.h>

#include <GL/glew.h>

#include <cstdint>

namespace Tarrow {

class CoordinateFrame;
class Color3;
class Color4;
class Matrix3;
class Matrix4;
class Vector2;
class Vector2int16;
class Vector2int32;
class Vector3;
class Vector4;

/**
 Filled by name on the stack by rendering code and handed with a shader to the launch. The macro
 text (macroString) is also the key of the compiled program variant, so macros keep the order of
 their first definition: the same macros set in another order make another variant.
*/
class Args {
public:
    struct MacroArgPair {
        String name;
        String value;
    };

    /** One uniform. Values 1 to 4 live inline; matrices spill the rest into extraValues. */
    class Arg {
    public:
        /** A GLSL uniform type such as GL_FLOAT_VEC3; 0 until set. */
        GLenum type = 0;
        int32_t count = 0;
        /** Each 8-byte slot holds a 32-bit float or integer in its low four bytes, or a bool in its low byte. */
        uint64_t value[4] = {0, 0, 0, 0};
        Array<uint64_t> extraValues;
        bool optional = false;

        float floatValue(int index) const;
        int32_t intValue(int index) const;
        bool boolValue(int index) const;

    private:
        friend class Args;
        uint64_t& slot(int index);
        const uint64_t& slot(int index) const;
        void start(GLenum type, int32_t count, bool optional);
        void setFloat(int index, float value);
        void setInt(int index, int32_t value);
    };

    /** GLSL text placed before the macro definitions; callers append to it directly. */
    String preamble;

    void setUniform(const String& name, bool value, bool optional = false);
    void setUniform(const String& name, int value, bool optional = false);
    void setUniform(const String& name, float value, bool optional = false);
    void setUniform(const String& name, const Vector2& value, bool optional = false);
    void setUniform(const String& name, const Vector2int16& value, bool optional = false);
    void setUniform(const String& name, const Vector2int32& value, bool optional = false);
    void setUniform(const String& name, const Vector3& value, bool optional = false);
    void setUniform(const String& name, const Color3& value, bool optional = false);
    void setUniform(const String& name, const Vector4& value, bool optional = false);
    void setUniform(const String& name, const Color4& value, bool optional = false);
    /** Stored column by column. */
    void setUniform(const String& name, const Matrix3& value, bool optional = false);
    /** Stored column by column. */
    void setUniform(const String& name, const Matrix4& value, bool optional = false);
    /** A mat4x3: the three rotation columns, then the translation. */
    void setUniform(const String& name, const CoordinateFrame& value, bool optional = false);

    /** The uniform of that name; only index -1 is supported. Unset names fail an assertion and give null. */
    const Arg* getArg(const String& name, int index = -1) const;
    const Table<String, Arg>& uniformArgs() const { return m_uniformArgs; }
    /** Drops every uniform (a shader's built-in arguments are rebuilt this way at reload). */
    void clearUniforms() { m_uniformArgs.clear(); }

    /** Replaces the value in place when the name is set already, else appends. */
    void setMacro(const String& name, const String& value);
    void setMacro(const String& name, int value);
    /** Written with six decimals ("%f"). */
    void setMacro(const String& name, float value);
    bool getMacro(const String& name, String& value) const;
    const Array<MacroArgPair>& macroArgs() const { return m_macroArgs; }

    /** The preamble, a newline, then one "#define NAME VALUE" line per macro in order. */
    String macroString() const;

private:
    Arg& startUniform(const String& name, GLenum type, int32_t count, bool optional);

    Array<MacroArgPair> m_macroArgs;
    Table<String, Arg> m_uniformArgs;
};

} // namespace Tarrow
