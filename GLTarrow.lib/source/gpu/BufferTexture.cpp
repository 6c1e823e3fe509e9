// Buffer textures over vertex buffers.
#include <GLTarrow/gpu/BufferTexture.h>

#include <GLTarrow/gpu/glUtilities.h>
#include <GLTarrow/platform/glContext.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/image/ImageFormat.h>

namespace Tarrow {

// Creates the texture and points it at the whole VertexBuffer with the format's internal format.
// It then restores the previous GL_TEXTURE_BUFFER binding, so the caller's state is unchanged.
std::shared_ptr<BufferTexture> BufferTexture::create(const String& name, const ImageFormat* format,
                                                     const std::shared_ptr<VertexBuffer>& buffer) {
    alwaysAssert(format != nullptr && buffer != nullptr, "BufferTexture::create(): a format and a buffer are required");
    const GLuint previous = GLuint(glGetInteger(GL_TEXTURE_BINDING_BUFFER));
    GLuint id = 0;
    glGenTextures(1, &id);
    glBindTexture(GL_TEXTURE_BUFFER, id);
    glTexBuffer(GL_TEXTURE_BUFFER, format->openGLFormat, buffer->openGLName());
    glBindTexture(GL_TEXTURE_BUFFER, previous);
    return std::shared_ptr<BufferTexture>(new BufferTexture(name, id, format, buffer));
}

// Chooses the GLSL sampler type a shader must declare. Non-integer formats use the float sampler.
// Integer formats with unsigned byte, short or int data use the unsigned one, and every other
// integer format uses the signed one.
GLenum BufferTexture::samplerTypeFor(const ImageFormat* format) {
    if (format->numberFormat != ImageFormat::NUMBER_FORMAT_INTEGER) {
        return GL_SAMPLER_BUFFER;
    }
    switch (format->openGLDataFormat) {
    case GL_UNSIGNED_BYTE:
    case GL_UNSIGNED_SHORT:
    case GL_UNSIGNED_INT:
        return GL_UNSIGNED_INT_SAMPLER_BUFFER;
    default:
        return GL_INT_SAMPLER_BUFFER;
    }
}

// Holds the VertexBuffer shared, so the storage the texture reads stays alive as long as the
// texture does.
BufferTexture::BufferTexture(const String& name, GLuint textureID, const ImageFormat* format,
                             const std::shared_ptr<VertexBuffer>& buffer)
    : m_name(name), m_textureID(textureID), m_format(format), m_buffer(buffer) {}

BufferTexture::~BufferTexture() {
    // Buffer textures held by statics die at process exit, after the context.
    if (m_textureID != 0 && platform::glContextAlive()) {
        glDeleteTextures(1, &m_textureID);
    }
}

} // namespace Tarrow
