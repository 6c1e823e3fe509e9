// Reading a texture back into pixel-transfer buffers and CPU images.
#include <GLTarrow/gpu/Texture.h>

#include <GLTarrow/gpu/GLPixelTransferBuffer.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/image/Image.h>
#include <Tarrow/image/Image3.h>
#include <Tarrow/image/Image4.h>

#include <algorithm>
#include <cmath>

namespace Tarrow {

namespace {

bool isSRGBFormat(const ImageFormat* format) {
    return format->colorSpace == ImageFormat::COLOR_SPACE_SRGB;
}

// The standard sRGB-to-linear curve: a straight line up to 0.04045 and a 2.4 power above it, so
// 0.5 decodes to about 0.214.
float decodeSRGB(float value) {
    return (value <= 0.04045f) ? value / 12.92f : std::pow((value + 0.055f) / 1.055f, 2.4f);
}

// The driver returns sRGB texels as stored, so the colour channels are decoded here. Alpha is
// linear in every sRGB format.
void decodeSRGBInPlace(GLPixelTransferBuffer& buffer) {
    const ImageFormat* format = buffer.format();
    const int channels = format->numComponents;
    // Alpha is taken to be the last channel: in RGBA, with 4 channels and 3 colour channels, index
    // 7 gives 7 % 4 = 3 and is left unchanged.
    const int colorChannels = (format->alphaBits > 0) ? channels - 1 : channels;
    const size_t values = size_t(buffer.width()) * size_t(buffer.height()) * size_t(channels);
    void* mapped = buffer.mapReadWrite();
    if (format->openGLDataFormat == GL_FLOAT) {
        float* value = static_cast<float*>(mapped);
        for (size_t i = 0; i < values; ++i) {
            if (int(i % size_t(channels)) < colorChannels) {
                value[i] = decodeSRGB(value[i]);
            }
        }
    } else {
        // Eight-bit values go through a 256-entry table built once per call instead of a power
        // function per value; for example 128 decodes to about 0.216 and is stored as 55.
        uint8_t table[256];
        for (int j = 0; j < 256; ++j) {
            table[j] = uint8_t(std::lround(decodeSRGB(float(j) / 255.0f) * 255.0f));
        }
        uint8_t* value = static_cast<uint8_t*>(mapped);
        for (size_t i = 0; i < values; ++i) {
            if (int(i % size_t(channels)) < colorChannels) {
                value[i] = table[value[i]];
            }
        }
    }
    buffer.unmap();
}

} // namespace

std::shared_ptr<PixelTransferBuffer> Texture::toPixelTransferBuffer(const ImageFormat* outFormat, int mipLevel,
                                                                    int cubeFace) const {
    // No format given means the texture's own.
    if (outFormat == nullptr) {
        outFormat = m_format;
    }
    alwaysAssert(!isSRGBFormat(outFormat) || isSRGBFormat(m_format),
                 "glGetTexImage doesn't do sRGB conversion, so we need to first copy an RGB texture to sRGB on the "
                 "GPU. However, this functionality is broken as of the time of writing this code");
    // Decoding is needed only when the texture stores sRGB and the caller asks for a non-sRGB
    // format.
    const bool decode = isSRGBFormat(m_format) && !isSRGBFormat(outFormat);
    if (decode) {
        alwaysAssert(!outFormat->compressed && (outFormat->openGLDataFormat == GL_FLOAT ||
                                                outFormat->openGLDataFormat == GL_UNSIGNED_BYTE),
                     "Texture::toPixelTransferBuffer(): sRGB texels decode only into 8-bit or 32-bit float formats");
    }
    // When the stored sRGB8 or sRGBA8 format is asked for, the buffer is labelled with the
    // matching plain format; decode is false then, so the bytes stay sRGB-encoded.
    if (outFormat == m_format) {
        if (outFormat == ImageFormat::SRGB8()) {
            outFormat = ImageFormat::RGB8();
        } else if (outFormat == ImageFormat::SRGBA8()) {
            outFormat = ImageFormat::RGBA8();
        }
    }
    alwaysAssert(outFormat->code != ImageFormat::CODE_R11G11B10F,
                 "Cannot create a PixelTransferBuffer for ImageFormat::R11G11B10F()");

    // Levels past the smallest one still hold one texel.
    const int width = std::max(1, m_width >> mipLevel);
    const int height = std::max(1, m_height >> mipLevel);
    auto buffer = GLPixelTransferBuffer::create(width, height, outFormat, nullptr, 1, GL_STREAM_READ);

    const GLenum target = openGLTextureTarget();
    // The unit's binding is the render device's to track: save it, so the device's mirror stays
    // true, and the pack buffer a caller may have bound.
    glPushAttrib(GL_TEXTURE_BIT);
    GLint previousPackBuffer = 0;
    glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &previousPackBuffer);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer->glBufferID());
    glBindTexture(target, m_textureID);

    const size_t stride = buffer->rowStride();
    GLint previousAlignment = 0;
    bool changedAlignment = false;
    // A stride that is a multiple of 8 suits every pack alignment, so the alignment changes only
    // when the current one does not divide the stride: alignment 8 with a 12-byte stride gives 4,
    // alignment 4 with a 6-byte stride gives 2, and an odd stride gives 1.
    if (stride % 8 != 0) {
        glGetIntegerv(GL_PACK_ALIGNMENT, &previousAlignment);
        if (stride % size_t(previousAlignment) != 0) {
            const GLint alignment = (stride % size_t(previousAlignment) == 4) ? 4 : (stride % 2 == 0) ? 2 : 1;
            glPixelStorei(GL_PACK_ALIGNMENT, alignment);
            changedAlignment = true;
        }
    }
    const GLenum readTarget =
        (m_dimension == DIM_CUBE_MAP) ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + cubeFace) : target;
    // With the pack buffer bound, the null pointer is read as offset 0 into it, so the texels go
    // straight into the new buffer.
    glGetTexImage(readTarget, mipLevel, outFormat->openGLBaseFormat, outFormat->openGLDataFormat, nullptr);
    if (changedAlignment) {
        glPixelStorei(GL_PACK_ALIGNMENT, previousAlignment);
    }
    // The caller's pack alignment and pack buffer are both put back before returning.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, GLuint(previousPackBuffer));
    glPopAttrib();

    // Decoding runs after the GL read, on the mapped buffer.
    if (decode) {
        decodeSRGBInPlace(*buffer);
    }
    return buffer;
}

std::shared_ptr<Image> Texture::toImage(const ImageFormat* outFormat, int mipLevel, int cubeFace) const {
    return Image::fromPixelTransferBuffer(toPixelTransferBuffer(outFormat, mipLevel, cubeFace));
}

std::shared_ptr<Image3> Texture::toImage3() const {
    // The image takes the texture's level-0 size and wrap mode and is filled from a float RGB
    // readback of level 0.
    auto image = Image3::create(m_width, m_height, m_settings.wrapMode);
    toPixelTransferBuffer(ImageFormat::RGB32F())->getData(image->data());
    return image;
}

std::shared_ptr<Image4> Texture::toImage4() const {
    auto image = Image4::create(m_width, m_height, m_settings.wrapMode);
    toPixelTransferBuffer(ImageFormat::RGBA32F())->getData(image->data());
    return image;
}

} // namespace Tarrow
