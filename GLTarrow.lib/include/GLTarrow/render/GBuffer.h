// The G-buffer: screen-sized textures for the stored surface fields (normals, positions,
// reflectances, screen-space motion, depth), bound together in one framebuffer, and the GLSL
// declarations through which shaders write and read each field under its own name.
#pragma once

#include <GLTarrow/gpu/Framebuffer.h>
#include <Tarrow/core/ReferenceCountedObject.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/math/Rect2D.h>
#include <Tarrow/math/Vector2int16.h>

#include <GL/glew.h>

#include <cstdint>
#include <memory>

namespace Tarrow {

class Args;
class Camera;
class ImageFormat;
class RenderDevice;
class Texture;

/**
 The application keeps one, sets its specification and size every frame (both cheap when nothing
 changed), prepares it with the frame's camera and then runs the G-buffer pass; effects take the
 textures of the fields they read. Stored values are encoded: a stored s means s * scale + bias.
 Render thread only.
*/
class GBuffer : public ReferenceCountedObject {
public:
    /** The values are indices into the specification's tables; the names are also GLSL identifiers. */
    enum Field : int32_t {
        WS_NORMAL = 0,
        CS_NORMAL,
        WS_FACE_NORMAL,
        CS_FACE_NORMAL,
        WS_POSITION,
        CS_POSITION,
        LAMBERTIAN,
        GLOSSY,
        TRANSMISSIVE,
        EMISSIVE,
        CS_POSITION_CHANGE,
        SS_POSITION_CHANGE,
        CS_Z,
        DEPTH,
        TS_NORMAL,
        SVO_POSITION
    };
    static constexpr int FIELD_COUNT = 16;

    /** "WS_NORMAL" ... "SVO_POSITION"; null for a value outside the enumeration. */
    static const char* fieldName(Field field);

    /** How a field's values are stored: the shader writes (value - bias) / scale. */
    struct Encoding {
        float scale = 1.0f;
        float bias = 0.0f;

        constexpr Encoding() = default;
        constexpr Encoding(float scale, float bias) : scale(scale), bias(bias) {}
        bool operator==(const Encoding& other) const = default;
    };

    class Specification {
    public:
        /** Indexed by Field; null leaves the field out. All null by default. */
        const ImageFormat* format[FIELD_COUNT] = {};
        /** Indexed by Field; unit vectors default to (2, -1), screen-space motion to (64, -32), the rest (1, 0). */
        Encoding encoding[FIELD_COUNT];
        /** Carried and compared with the rest; nothing reads it. */
        bool reserved = false;

        Specification();
        virtual ~Specification() = default;
        Specification(const Specification&) = default;
        Specification& operator=(const Specification&) = default;

        /** Format pointers by identity, encodings by value. */
        bool operator==(const Specification& other) const;
        bool operator!=(const Specification& other) const { return !(*this == other); }

        static Encoding defaultEncoding(Field field);
    };

    /** The application names its own "GBuffer"; textures are named "<name>/<field>". */
    static std::shared_ptr<GBuffer> create(const Specification& specification, const String& name = "GBuffer");

    ~GBuffer() override = default;

    GBuffer(const GBuffer&) = delete;
    GBuffer& operator=(const GBuffer&) = delete;

    /** Applies a specification that differs from the current one: attachments are dropped and the next resize remakes them. */
    void setSpecification(const Specification& specification);
    const Specification& specification() const { return m_specification; }

    /**
     Makes the field textures (or renderbuffers, for formats that cannot be textures) at this size,
     or resizes those there are. Nothing happens when the framebuffer already has this size.
    */
    virtual void resize(int width, int height);

    /** Clears every attachment (colour to zero) and records the frame's camera, time offsets and guard bands. */
    void prepare(RenderDevice* rd, const std::shared_ptr<Camera>& camera, float timeOffset,
                 float velocityStartTimeOffset, const Vector2int16& depthGuardBandThickness,
                 const Vector2int16& colorGuardBandThickness);

    /** Null when the field is not stored or lives in a renderbuffer. */
    std::shared_ptr<Texture> texture(Field field) const;

    /** The region that must receive colour: the buffer less the part of the depth guard band beyond the colour one. */
    Rect2D colorRect() const;
    /** (0, 0) to the framebuffer's size. */
    Rect2D bounds() const;

    const String& name() const { return m_name; }
    std::shared_ptr<Camera> camera() const { return m_camera; }
    std::shared_ptr<Framebuffer> framebuffer() const { return m_framebuffer; }
    float timeOffset() const { return m_timeOffset; }
    float velocityStartTimeOffset() const { return m_velocityStartTimeOffset; }
    const Vector2int16& depthGuardBandThickness() const { return m_depthGuardBandThickness; }
    const Vector2int16& colorGuardBandThickness() const { return m_colorGuardBandThickness; }
    /** 0 for a field that is not stored. */
    GLenum attachmentPoint(Field field) const { return m_attachmentPoint[field]; }
    /** Textures exist for the current specification. */
    bool allocated() const { return m_allocated; }
    /** No field but DEPTH is stored. */
    bool depthOnly() const { return m_depthOnly; }
    int width() const;
    int height() const;

    /** GLSL for shaders that write the fields: each stored field as a macro naming its gl_FragData slot, and its uniform. */
    String writeDeclarations() const { return m_writeDeclarations; }
    /** GLSL for shaders that read the fields: a macro per stored field and its decoding uniform. */
    const String& readDeclarations() const { return m_readDeclarations; }

    /** The optional "<FIELD>_writeScaleBias" uniform of every stored field but DEPTH. */
    void setShaderArgsWrite(Args& args) const;

    /**
     For effects that read one field: "<FIELD>_buffer" as the texture and, except for DEPTH,
     "<FIELD>_readScaleBias" as (scale, bias); both optional. Nothing for a null texture.
    */
    static void bindReadArgs(Args& args, Field field, const std::shared_ptr<Texture>& texture,
                             const Encoding& encoding);
    /** "<FIELD>_writeScaleBias" = (1 / scale, -bias / scale), optional. */
    static void bindWriteScaleBias(Args& args, Field field, const Encoding& encoding);

protected:
    GBuffer(const String& name, const Specification& specification);

private:
    void applySpecification(const Specification& specification);
    String fieldObjectName(Field field) const;

    String m_name;
    Specification m_specification;
    std::shared_ptr<Camera> m_camera;
    float m_timeOffset = 0.0f;
    float m_velocityStartTimeOffset = 0.0f;
    std::shared_ptr<Framebuffer> m_framebuffer;
    GLenum m_attachmentPoint[FIELD_COUNT] = {};
    String m_readDeclarations;
    String m_writeDeclarations;
    bool m_allocated = false;
    bool m_depthOnly = true;
    Vector2int16 m_depthGuardBandThickness;
    Vector2int16 m_colorGuardBandThickness;
};

} // namespace Tarrow
