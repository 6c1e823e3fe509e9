// Operations on existing textures that need no shader: resizing, updating from a pixel buffer,
// depth comparison and mip-map generation switches, and the built-in white, white cube and zero.
#include <GLTarrow/gpu/Texture.h>

#include "textureInternal.h"

#include <GLTarrow/gpu/GLCaps.h>
#include <GLTarrow/gpu/GLPixelTransferBuffer.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/image/CPUPixelTransferBuffer.h>

#include <cstring>

namespace Tarrow {

namespace {

// Every byte of the buffer is set to value, so 255 in an 8-bit format gives full-intensity texels
// and 0 gives all-zero ones.
std::shared_ptr<CPUPixelTransferBuffer> filledBuffer(int width, int height, const ImageFormat* format, uint8_t value) {
    auto buffer = CPUPixelTransferBuffer::create(width, height, format, MemoryManager::create(), 1, 1);
    std::memset(buffer->buffer(), value, buffer->size());
    return buffer;
}

} // namespace

void Texture::resize(int width, int height) {
    // The same size returns before anything is touched, so the cached minimum, maximum and mean
    // survive.
    if (width == m_width && height == m_height) {
        return;
    }
    // The statistics no longer describe the new, undefined contents, so they become NaN until
    // computed again.
    m_min = Color4::nan();
    m_max = Color4::nan();
    m_mean = Color4::nan();
    m_width = width;
    m_height = height;
    m_depth = 1;
    alwaysAssert(m_dimension != DIM_CUBE_MAP, "Cannot resize cube map textures");

    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    textureInternal::activateUnitZero();
    const GLenum target = openGLTextureTarget();
    glBindTexture(target, m_textureID);
    // Multisample textures take no pixel data or mip level, so they are reallocated with the
    // sample count from the settings instead.
    if (target == GL_TEXTURE_2D_MULTISAMPLE) {
        glTexImage2DMultisample(target, m_settings.numSamples, m_format->openGLFormat, width, height, GL_FALSE);
    } else {
        // The format's own pixel type: depth-and-stencil formats refuse GL_UNSIGNED_BYTE, which would
        // leave the old storage in place under the new size.
        glTexImage2D(target, 0, GLint(m_format->openGLFormat), width, height, 0, m_format->openGLBaseFormat,
                     m_format->openGLDataFormat, nullptr);
    }
    glPopClientAttrib();
    glPopAttrib();
}

void Texture::update(const std::shared_ptr<PixelTransferBuffer>& source, int mipLevel, int cubeFace) {
    alwaysAssert(source != nullptr, "Texture::update(): no buffer");
    // Only base formats are compared, so for example an RGB8 buffer may go into an RGB32F texture
    // and GL converts the data type.
    alwaysAssert(m_format->openGLBaseFormat == source->format()->openGLBaseFormat,
                 "Data must have the same number of channels as the texture: this = " + m_format->name() +
                     "  src = " + source->format()->name());
    // The buffer's row padding is exactly GL's unpack alignment.
    const int alignment = (source->rowAlignment() <= 1) ? 1 : source->rowAlignment();
    alwaysAssert(alignment == 1 || alignment == 2 || alignment == 4 || alignment == 8,
                 "Texture::update(): rows must be aligned to 1, 2, 4 or 8 bytes");

    glPushAttrib(GL_TEXTURE_BIT);
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    const GLenum target = openGLTextureTarget();
    glBindTexture(target, m_textureID);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);

    auto* gpuBuffer = dynamic_cast<GLPixelTransferBuffer*>(source.get());
    const void* data = nullptr;
    // With a pixel-unpack buffer bound, GL reads the null data pointer as offset 0 into that
    // buffer and no CPU mapping happens; otherwise the buffer is mapped for the upload and
    // unmapped right after.
    if (gpuBuffer != nullptr) {
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, gpuBuffer->glBufferID());
    } else {
        data = source->mapRead();
    }
    // cubeFace picks the face target only for cube maps and is ignored otherwise. The upload
    // starts at texel (0, 0) and spans the source's full size, so the source must fit inside the
    // given level.
    const GLenum uploadTarget = (m_dimension == DIM_CUBE_MAP) ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + cubeFace) : target;
    glTexSubImage2D(uploadTarget, mipLevel, 0, 0, source->width(), source->height(),
                    source->format()->openGLBaseFormat, source->format()->openGLDataFormat, data);
    if (gpuBuffer != nullptr) {
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    } else {
        source->unmap();
    }
    glPopClientAttrib();
    glPopAttrib();
}

void Texture::setDepthReadMode(DepthReadMode mode) {
    // An unchanged mode skips all GL work.
    if (mode == m_settings.depthReadMode) {
        return;
    }
    m_settings.depthReadMode = mode;
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    textureInternal::activateUnitZero();
    const GLenum target = openGLTextureTarget();
    glBindTexture(target, m_textureID);
    textureInternal::setDepthTexParameters(target, mode);
    glPopClientAttrib();
    glPopAttrib();
}

void Texture::setAutoMipMap(bool on) {
    // The setting is recorded even when GL has no automatic mip maps or the texture is
    // multisampled; in those cases no GL parameter changes.
    m_settings.autoMipMap = on;
    glPushAttrib(GL_TEXTURE_BIT);
    const GLenum target = openGLTextureTarget();
    glBindTexture(target, m_textureID);
    if (textureInternal::hasAutoMipMap() && target != GL_TEXTURE_2D_MULTISAMPLE) {
        glTexParameteri(target, GL_GENERATE_MIPMAP, on ? 1 : 0);
    }
    glPopAttrib();
}

const std::shared_ptr<Texture>& Texture::white() {
    // A 4x4 RGB8 image with every byte 255, built once on first use and shared by every caller.
    static const std::shared_ptr<Texture> texture =
        fromPixelTransferBuffer("<white>", filledBuffer(4, 4, ImageFormat::RGB8(), 255), ImageFormat::RGB8(), DIM_2D,
                                Settings::defaults(), Preprocess::defaults());
    return texture;
}

const std::shared_ptr<Texture>& Texture::whiteCube() {
    static const std::shared_ptr<Texture> texture = [] {
        // One filled buffer supplies the data of all six faces at a single mip level; it stays
        // alive until fromMemory returns.
        const auto buffer = filledBuffer(4, 4, ImageFormat::RGB8(), 255);
        const void* bytes = buffer->buffer();
        MipsAndFaces faces;
        faces.append(Array<const void*>({bytes, bytes, bytes, bytes, bytes, bytes}));
        return fromMemory("White cube", faces, ImageFormat::RGB8(), 4, 4, 1, ImageFormat::RGB8(), DIM_CUBE_MAP,
                          Settings::cubeMap(), Preprocess::defaults(), false);
    }();
    return texture;
}

const std::shared_ptr<Texture>& Texture::zero() {
    static const std::shared_ptr<Texture> texture =
        fromPixelTransferBuffer("Zero", filledBuffer(8, 8, ImageFormat::RGBA8(), 0), ImageFormat::AUTO(), DIM_2D,
                                Settings::defaults(), Preprocess::defaults());
    return texture;
}

} // namespace Tarrow
