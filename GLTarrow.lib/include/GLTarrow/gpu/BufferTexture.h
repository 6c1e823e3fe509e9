// A texture whose texels are the bytes of a GPU buffer: read with texelFetch through a buffer
// sampler, or read and written as a buffer image.
#pragma once

#include <GLTarrow/gpu/VertexBuffer.h>
#include <Tarrow/core/ReferenceCountedObject.h>
#include <Tarrow/core/stringUtils.h>

#include <GL/glew.h>

#include <memory>

namespace Tarrow {

class ImageFormat;

/** Views a whole VertexBuffer as a one-dimensional array of texels of one format. Main GL thread only. */
class BufferTexture : public ReferenceCountedObject {
public:
    /** `format` must be one OpenGL accepts for buffer textures (1, 2 or 4 channels of 8, 16 or 32 bits). */
    static std::shared_ptr<BufferTexture> create(const String& name, const ImageFormat* format,
                                                 const std::shared_ptr<VertexBuffer>& buffer);

    /** The sampler type that reads this format: float, signed or unsigned integer. */
    static GLenum samplerTypeFor(const ImageFormat* format);

    ~BufferTexture() override;

    BufferTexture(const BufferTexture&) = delete;
    BufferTexture& operator=(const BufferTexture&) = delete;

    const String& name() const { return m_name; }
    GLuint openGLID() const { return m_textureID; }
    /** Always GL_TEXTURE_BUFFER. */
    GLenum target() const { return GL_TEXTURE_BUFFER; }
    const ImageFormat* format() const { return m_format; }
    GLenum samplerType() const { return samplerTypeFor(m_format); }
    const std::shared_ptr<VertexBuffer>& buffer() const { return m_buffer; }

private:
    BufferTexture(const String& name, GLuint textureID, const ImageFormat* format,
                  const std::shared_ptr<VertexBuffer>& buffer);

    String m_name;
    GLuint m_textureID = 0;
    const ImageFormat* m_format = nullptr;
    std::shared_ptr<VertexBuffer> m_buffer;
};

} // namespace Tarrow
