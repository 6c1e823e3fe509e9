// The argument record of one shader launch: named uniform values, the macros that pick the
// program variant, and what to draw: vertex streams, CPU vertex data, a rectangle or a compute grid.
#pragma once

#include <GLTarrow/gpu/AttributeArray.h>
#include <GLTarrow/gpu/IndexStream.h>
#include <GLTarrow/gpu/PrimitiveType.h>
#include <GLTarrow/gpu/VertexBuffer.h>
#include <Tarrow/core/Array.h>
#include <Tarrow/core/Table.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/math/Rect2D.h>
#include <Tarrow/math/Vector3int32.h>

#include <GL/glew.h>

#include <cstdint>
#include <memory>

namespace Tarrow {

class BufferTexture;
class CoordinateFrame;
class Color3;
class Color4;
class Matrix3;
class Matrix4;
class Texture;
class Vector2;
class Vector2int16;
class Vector2int32;
class Vector3;
class Vector4;

/**
 Filled by name on the stack by rendering code and handed with a shader to the launch. The macro
 text (macroString) is also the key of the compiled program variant, so macros keep the order of
 their first definition: the same macros set in another order make another variant.

 One record draws in one mode: GPU streams (optionally indexed), CPU vertex data drawn in immediate
 mode, a screen rectangle, or a compute grid / indirect command. The setters refuse to mix them
 (a failed check; the value is stored all the same).
*/
class Args {
public:
    /** Vertex data in CPU memory, drawn with client-side arrays; the record does not copy it. */
    struct CPUVertexAttribute {
        const float* pointer = nullptr;
        int32_t numComponents = 0;
        int32_t numElements = 0;
    };

    struct MacroArgPair {
        String name;
        String value;
    };

    /** One uniform. Values 1 to 4 live inline; matrices spill the rest into extraValues. */
    class Arg {
    public:
        /** A GLSL uniform type such as GL_FLOAT_VEC3, a texture's target, or an image type; 0 until set. */
        GLenum type = 0;
        std::shared_ptr<Texture> texture;
        std::shared_ptr<BufferTexture> bufferTexture;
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

    /** A sampler: the texture is bound to a texture unit at launch. Count and values are left as they were. */
    void setUniform(const String& name, const std::shared_ptr<Texture>& texture, bool optional = false);
    /** An image the shader reads or writes (`access`: GL_READ_ONLY, GL_WRITE_ONLY, GL_READ_WRITE) at one mip level. */
    void setImageUniform(const String& name, const std::shared_ptr<Texture>& texture, GLenum access, int mipLevel = 0,
                         bool optional = false);

    /** A buffer sampler (samplerBuffer, isamplerBuffer or usamplerBuffer), bound to a texture unit at launch. */
    void setUniform(const String& name, const std::shared_ptr<BufferTexture>& buffer, bool optional = false);
    /** A buffer image: mip level 0 and the access, with the image type of the buffer's sampler type. */
    void setImageUniform(const String& name, const std::shared_ptr<BufferTexture>& buffer, GLenum access,
                         bool optional = false);

    /** The image type for a texture target or a buffer sampler type; others fail a check and give 0. */
    static GLenum imageTypeForTextureTarget(GLenum target);
    static GLenum imageTypeForSamplerType(GLenum samplerType);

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

    // What to draw. Names of streams are vertex attribute names: "gl_Vertex", "gl_Normal", "gl_Color",
    // "gl_MultiTexCoordN" for the fixed-function arrays, anything else for the program's own attributes.

    /** Keeps a copy that shares the array's buffer. */
    void setAttributeArray(const String& name, const AttributeArray& stream);
    void setIndexStream(const IndexStream& indices);
    /**
     Vertex data drawn in immediate mode: "gl_Vertex" is required, "gl_Normal" (3 components) and
     "gl_TexCoord" are used when present. The memory must outlive the launch.
    */
    void setCPUAttribute(const String& name, const float* pointer, int numComponents, int numElements);
    /** Indices into the CPU attributes; the memory must outlive the launch. */
    void setCPUIndexArray(const uint32_t* indices, int count);
    /** Fills the rectangle (pixels, y down) instead of drawing vertices; a depth of -1 keeps the default. */
    void setRect(const Rect2D& rect, float depth = -1.0f);
    /** The vertex count when nothing else gives one (no streams, no CPU data). */
    void setNumIndices(int count) { m_numIndices = count; }
    void setNumInstances(int count) { m_numInstances = count; }
    /** Work groups of a compute launch in x, y and z; the grid counts only when all three are above 0. */
    void setComputeGridDim(const Vector3int32& groups) { m_computeGridDim = groups; }
    /** Draw or dispatch parameters read by the GPU from `buffer` at `byteOffset`. */
    void setIndirectBuffer(const std::shared_ptr<VertexBuffer>& buffer, int64_t byteOffset = 0);
    /** TRIANGLES unless set; GL_PATCHES and the other OpenGL modes may be passed as casts. */
    void setPrimitiveType(PrimitiveType type) { m_primitiveType = type; }
    /** Vertices per patch when the primitive type is GL_PATCHES. */
    void setPatchVertices(int count) { m_patchVertices = count; }

    bool usesCPUAttributeArrays() const { return !m_cpuAttributes.empty() || m_cpuIndexArray != nullptr; }
    bool hasComputeGrid() const { return m_computeGridDim.x > 0 && m_computeGridDim.y > 0 && m_computeGridDim.z > 0; }
    bool hasIndirectBuffer() const { return m_indirectBuffer != nullptr; }
    bool hasStreamArgs() const { return !m_streamArgs.empty(); }
    bool hasGPUIndexStream() const { return m_indexStream.valid(); }
    /** True as soon as one corner of the rectangle holds two numbers. */
    bool hasRect() const { return !m_rect.isEmpty(); }

    /**
     Vertices or indices to draw: the CPU index count or the shortest CPU attribute; else the GPU
     index count; else the explicit count without streams (-1 unless set); else the shortest stream.
     Refused (0) for rectangles, compute grids and indirect launches.
    */
    int numIndices() const;

    /** Draws the CPU attributes with client-side arrays. Called by the launch. */
    void renderImmediate() const;

    const Table<String, AttributeArray>& streamArgs() const { return m_streamArgs; }
    const IndexStream& indexStream() const { return m_indexStream; }
    const Table<String, CPUVertexAttribute>& cpuAttributes() const { return m_cpuAttributes; }
    const uint32_t* cpuIndexArray() const { return m_cpuIndexArray; }
    int cpuIndexCount() const { return m_cpuIndexCount; }
    int numInstances() const { return m_numInstances; }
    const Rect2D& rect() const { return m_rect; }
    float rectDepth() const { return m_rectDepth; }
    const Vector3int32& computeGridDim() const { return m_computeGridDim; }
    const std::shared_ptr<VertexBuffer>& indirectBuffer() const { return m_indirectBuffer; }
    int64_t indirectOffset() const { return m_indirectOffset; }
    int patchVertices() const { return m_patchVertices; }
    PrimitiveType primitiveType() const { return m_primitiveType; }

private:
    Arg& startUniform(const String& name, GLenum type, int32_t count, bool optional);

    Array<MacroArgPair> m_macroArgs;
    Table<String, Arg> m_uniformArgs;
    Table<String, AttributeArray> m_streamArgs;
    Table<String, CPUVertexAttribute> m_cpuAttributes;
    int32_t m_numInstances = 1;
    int32_t m_numIndices = -1;
    IndexStream m_indexStream;
    const uint32_t* m_cpuIndexArray = nullptr;
    int32_t m_cpuIndexCount = 0;
    int64_t m_indirectOffset = 0;
    std::shared_ptr<VertexBuffer> m_indirectBuffer;
    Rect2D m_rect;
    float m_rectDepth = -1.0f;
    PrimitiveType m_primitiveType = PrimitiveType::TRIANGLES;
    Vector3int32 m_computeGridDim;
    int32_t m_patchVertices = 3;
};

} // namespace Tarrow
