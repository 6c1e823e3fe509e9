// G-buffer: applying a specification (attachment points and GLSL declarations), making and
// resizing the field textures, per-frame clearing, and the shader arguments of stored fields.
#include <GLTarrow/render/GBuffer.h>

#include <GLTarrow/gpu/Args.h>
#include <GLTarrow/gpu/GLCaps.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/Renderbuffer.h>
#include <GLTarrow/gpu/Texture.h>
#include <Tarrow/image/ImageFormat.h>
#include <Tarrow/math/Color4.h>
#include <Tarrow/math/Vector2.h>

namespace Tarrow {

namespace {

// Indexed by Field value, so the order must match the Field enumeration. The trailing null lies
// past the last field, and fieldName never returns it.
const char* const fieldNames[GBuffer::FIELD_COUNT + 1] = {
    "WS_NORMAL", "CS_NORMAL",          "WS_FACE_NORMAL",     "CS_FACE_NORMAL", "WS_POSITION", "CS_POSITION",
    "LAMBERTIAN", "GLOSSY",            "TRANSMISSIVE",       "EMISSIVE",       "CS_POSITION_CHANGE",
    "SS_POSITION_CHANGE", "CS_Z",      "DEPTH",              "TS_NORMAL",      "SVO_POSITION", nullptr};

/** Uniform names built once, so binding arguments every frame formats no strings. */
struct UniformNames {
    // One string per field for each role, indexed like fieldNames.
    String writeScaleBias[GBuffer::FIELD_COUNT];
    String readScaleBias[GBuffer::FIELD_COUNT];
    String buffer[GBuffer::FIELD_COUNT];

    UniformNames() {
        for (int f = 0; f < GBuffer::FIELD_COUNT; ++f) {
            const String name = fieldNames[f];
            writeScaleBias[f] = name + "_writeScaleBias";
            readScaleBias[f] = name + "_readScaleBias";
            buffer[f] = name + "_buffer";
        }
    }
};

// Built on the first call as a function-local static and kept for the rest of the program.
const UniformNames& uniformNames() {
    static const UniformNames names;
    return names;
}

bool validField(int field) {
    return field >= 0 && field < GBuffer::FIELD_COUNT;
}

// The inverse of the read mapping value = stored * scale + bias, which gives stored = value /
// scale - bias / scale. For normals (2, -1) this yields (0.5, 0.5), taking -1 to 0 and 1 to 1.
Vector2 writeScaleBias(const GBuffer::Encoding& encoding) {
    return Vector2(1.0f / encoding.scale, -encoding.bias / encoding.scale);
}

} // namespace

const char* GBuffer::fieldName(Field field) {
    return validField(field) ? fieldNames[field] : nullptr;
}

// Normals span -1..1, so scale 2 and bias -1 map a stored 0..1 onto that range. SS_POSITION_CHANGE
// gets 64 and -32, covering -32..32. Every other field is stored as it is.
GBuffer::Encoding GBuffer::Specification::defaultEncoding(Field field) {
    switch (field) {
    case WS_NORMAL:
    case CS_NORMAL:
    case WS_FACE_NORMAL:
    case CS_FACE_NORMAL:
    case TS_NORMAL:
        return Encoding(2.0f, -1.0f);
    case SS_POSITION_CHANGE:
        return Encoding(64.0f, -32.0f);
    default:
        return Encoding(1.0f, 0.0f);
    }
}

// Every field gets its default encoding; the formats are not touched here.
GBuffer::Specification::Specification() {
    for (int f = 0; f < FIELD_COUNT; ++f) {
        encoding[f] = defaultEncoding(Field(f));
    }
}

// Formats are compared by pointer, along with the encodings and reserved. Two specifications with
// the same formats but different encodings differ, so setSpecification rebuilds.
bool GBuffer::Specification::operator==(const Specification& other) const {
    for (int f = 0; f < FIELD_COUNT; ++f) {
        if (format[f] != other.format[f] || !(encoding[f] == other.encoding[f])) {
            return false;
        }
    }
    return reserved == other.reserved;
}

std::shared_ptr<GBuffer> GBuffer::create(const Specification& specification, const String& name) {
    return std::shared_ptr<GBuffer>(new GBuffer(name, specification));
}

GBuffer::GBuffer(const String& name, const Specification& specification)
    : m_name(name), m_framebuffer(Framebuffer::create(name)) {
    applySpecification(specification);
}

// Skips the rebuild when nothing changed, because applySpecification empties the framebuffer and
// drops every field texture until they are allocated again.
void GBuffer::setSpecification(const Specification& specification) {
    if (specification != m_specification) {
        applySpecification(specification);
    }
}

// Rebuilds everything derived from the specification: the attachment points, the GLSL read and
// write declarations and the depth-only flag. It also empties the framebuffer and marks it
// unallocated, so the next resize call that passes its size check allocates fresh attachments.
void GBuffer::applySpecification(const Specification& specification) {
    m_specification = specification;
    m_readDeclarations = "\n";
    m_writeDeclarations = "\n";
    m_depthOnly = true;
    m_allocated = false;
    m_framebuffer->clear();

    // Colour points go out in field order, to stored non-depth fields only. Storing just WS_NORMAL
    // and LAMBERTIAN gives them COLOR_ATTACHMENT0 and COLOR_ATTACHMENT1.
    int colorIndex = 0;
    for (int f = 0; f < FIELD_COUNT; ++f) {
        // Every point starts at 0: a DEPTH format with neither depth nor stencil bits must not keep
        // the point of an earlier specification, where resize would then attach a texture.
        m_attachmentPoint[f] = 0;
        const ImageFormat* fieldFormat = specification.format[f];
        if (fieldFormat == nullptr) {
            continue;
        }
        const char* name = fieldNames[f];
        if (f == DEPTH) {
            // The depth and stencil bits choose the point: both bits give the combined point, and
            // either one alone gives its own point.
            if (fieldFormat->stencilBits > 0 && fieldFormat->depthBits > 0) {
                m_attachmentPoint[f] = GL_DEPTH_STENCIL_ATTACHMENT;
            } else if (fieldFormat->stencilBits > 0) {
                m_attachmentPoint[f] = GL_STENCIL_ATTACHMENT;
            } else if (fieldFormat->depthBits > 0) {
                m_attachmentPoint[f] = GL_DEPTH_ATTACHMENT;
            }
            // The write side maps DEPTH to gl_FragDepth, while the read side only defines DEPTH so
            // that shaders can test it with #ifdef. DEPTH gets no scale-bias uniform, and
            // setShaderArgsWrite and bindReadArgs skip it to match.
            m_writeDeclarations += "#ifdef DEPTH\n#undef DEPTH\n#endif\n#define DEPTH gl_FragDepth\n";
            m_readDeclarations += "#ifndef DEPTH\n#define DEPTH\n#endif\n";
        } else {
            m_depthOnly = false;
            m_attachmentPoint[f] = GLenum(GL_COLOR_ATTACHMENT0 + colorIndex);
            // Undefining first lets this preamble override any earlier definition of the field
            // name. The macro names the output slot, for example gl_FragData[1] for the second
            // stored colour field.
            m_writeDeclarations += format("#ifdef %s\n#undef %s\n#endif\n#define %s gl_FragData[%d]\n", name, name,
                                          name, colorIndex);
            m_writeDeclarations += "uniform vec2 " + String(name) + "_writeScaleBias;\n";
            m_readDeclarations += format("#ifndef %s\n#define %s\n#endif\n", name, name);
            m_readDeclarations += "uniform vec2 " + String(name) + "_readScaleBias;\n";
            ++colorIndex;
        }
    }
}

// The buffer name and the field name joined by a slash, for example gbuf/DEPTH.
String GBuffer::fieldObjectName(Field field) const {
    return format("%s/%s", m_name.c_str(), fieldNames[field]);
}

int GBuffer::width() const {
    return m_framebuffer->width();
}

int GBuffer::height() const {
    return m_framebuffer->height();
}

// An unchanged size does nothing. Once allocated, textures are resized in place and renderbuffers
// are replaced with new ones at the new size. The first allocation makes an attachment for every
// stored field with a nonzero point.
void GBuffer::resize(int width, int height) {
    if (width == m_framebuffer->width() && height == m_framebuffer->height()) {
        return;
    }

    if (m_allocated) {
        for (int f = 0; f < FIELD_COUNT; ++f) {
            const ImageFormat* fieldFormat = m_specification.format[f];
            const GLenum point = m_attachmentPoint[f];
            // Point 0 marks an unstored field, or a DEPTH format with neither depth nor stencil
            // bits.
            if (fieldFormat == nullptr || point == 0) {
                continue;
            }
            const auto attachment = m_framebuffer->get(point);
            if (attachment == nullptr) {
                continue;
            }
            if (attachment->type() == Framebuffer::Attachment::TEXTURE) {
                attachment->texture()->resize(width, height);
            } else {
                m_framebuffer->set(point, Renderbuffer::create(fieldObjectName(Field(f)), width, height, fieldFormat));
            }
        }
        return;
    }

    m_allocated = true;
    for (int f = 0; f < FIELD_COUNT; ++f) {
        const ImageFormat* fieldFormat = m_specification.format[f];
        const GLenum point = m_attachmentPoint[f];
        if (fieldFormat == nullptr || point == 0) {
            continue;
        }
        const String name = fieldObjectName(Field(f));
        // Formats the GPU can sample become textures, which texture() can return later; every
        // other format becomes a renderbuffer.
        if (GLCaps::supportsTexture(fieldFormat)) {
            auto texture = Texture::createEmpty(name, width, height, fieldFormat, Texture::DIM_2D,
                                                Texture::Settings::buffer(), 1);
            // These set only how the texture is displayed: motion over -10..10, and depth with the
            // depth-buffer preset.
            if (f == SS_POSITION_CHANGE) {
                texture->visualization().min = -10.0f;
                texture->visualization().max = 10.0f;
            } else if (f == DEPTH) {
                texture->visualization() = Texture::Visualization::depthBuffer();
            }
            m_framebuffer->set(point, texture);
        } else {
            m_framebuffer->set(point, Renderbuffer::create(name, width, height, fieldFormat));
        }
    }
}

// Call once per frame before rendering into the buffer. It clears the attachments and records the
// camera, the time offsets and the guard bands; colorRect reads the guard bands.
void GBuffer::prepare(RenderDevice* rd, const std::shared_ptr<Camera>& camera, float timeOffset,
                      float velocityStartTimeOffset, const Vector2int16& depthGuardBandThickness,
                      const Vector2int16& colorGuardBandThickness) {
    m_depthGuardBandThickness = depthGuardBandThickness;
    m_colorGuardBandThickness = colorGuardBandThickness;

    // A specification that stores nothing leaves a framebuffer OpenGL would call incomplete.
    if (m_framebuffer->numAttachments() > 0) {
        rd->pushState(m_framebuffer);
        rd->setColorClearValue(Color4(0.0f, 0.0f, 0.0f, 0.0f));
        // Clears colour, depth and stencil between pushState and popState, so the caller's bound
        // framebuffer is bound again afterwards.
        rd->clear(true, true, true);
        rd->popState();
    }

    m_camera = camera;
    m_timeOffset = timeOffset;
    m_velocityStartTimeOffset = velocityStartTimeOffset;
}

// Null for an invalid field, an unstored field, or a point with no attachment.
std::shared_ptr<Texture> GBuffer::texture(Field field) const {
    if (!validField(field) || m_attachmentPoint[field] == 0) {
        return nullptr;
    }
    const auto attachment = m_framebuffer->get(m_attachmentPoint[field]);
    return attachment != nullptr ? attachment->texture() : nullptr;
}

// Insets by the difference between the two guard bands. With width 1000, a depth band of 32 and a
// colour band of 16, the rect spans x from 16 to 984.
Rect2D GBuffer::colorRect() const {
    const float w = float(m_framebuffer->width());
    const float h = float(m_framebuffer->height());
    const float dx = float(m_depthGuardBandThickness.x - m_colorGuardBandThickness.x);
    const float dy = float(m_depthGuardBandThickness.y - m_colorGuardBandThickness.y);
    return Rect2D::xyxy(dx, dy, w - dx, h - dy);
}

Rect2D GBuffer::bounds() const {
    return Rect2D::xywh(0.0f, 0.0f, float(m_framebuffer->width()), float(m_framebuffer->height()));
}

void GBuffer::setShaderArgsWrite(Args& args) const {
    const UniformNames& names = uniformNames();
    for (int f = 0; f < FIELD_COUNT; ++f) {
        // DEPTH is skipped because no write scale-bias uniform is declared for it; unstored fields
        // are skipped too.
        if (f != DEPTH && m_specification.format[f] != nullptr) {
            args.setUniform(names.writeScaleBias[f], writeScaleBias(m_specification.encoding[f]), true);
        }
    }
}

// Binds one field's texture and its read scale-bias as (scale, bias) for a pass that reads that
// field, as motion blur does with velocity. Does nothing for a null texture or an invalid field.
void GBuffer::bindReadArgs(Args& args, Field field, const std::shared_ptr<Texture>& texture,
                           const Encoding& encoding) {
    if (texture == nullptr || !validField(field)) {
        return;
    }
    const UniformNames& names = uniformNames();
    args.setUniform(names.buffer[field], texture, true);
    if (field != DEPTH) {
        args.setUniform(names.readScaleBias[field], Vector2(encoding.scale, encoding.bias), true);
    }
}

// Binds the inverse encoding, for a pass that writes a field in the same encoding it reads.
void GBuffer::bindWriteScaleBias(Args& args, Field field, const Encoding& encoding) {
    if (validField(field)) {
        args.setUniform(uniformNames().writeScaleBias[field], writeScaleBias(encoding), true);
    }
}

} // namespace Tarrow
