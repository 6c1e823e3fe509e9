// A block of pixels of one format handed between CPU images, textures and video output. Its memory
// may live on the CPU or in the graphics driver, so access goes through mapping.
#pragma once

#include <Tarrow/core/ReferenceCountedObject.h>
#include <Tarrow/image/ImageFormat.h>

#include <cstddef>
#include <memory>

namespace Tarrow {

/**
 Pixels form depth slices of height rows; row y of slice z starts (z * height + y) * rowStride()
 bytes into the block. A row holds width pixels packed without gaps; the bytes up to the next row
 start are padding. Row 0 is the top row.
*/
class PixelTransferBuffer : public ReferenceCountedObject {
public:
    ~PixelTransferBuffer() override = default;

    /** Makes the pixels readable and writable; returns their address, also kept as mappedPointer(). */
    virtual void* mapReadWrite() = 0;
    virtual void* mapWrite() = 0;
    virtual const void* mapRead() = 0;
    /** Ends the access begun by a map call; mappedPointer() becomes null. */
    virtual void unmap() = 0;
    /** Whether mapping now would not wait for pending work. */
    virtual bool readyToMap() const = 0;
    /** Whether the operations need the thread's OpenGL context. */
    virtual bool requiresGPUContext() const = 0;
    /** Copies size() bytes from data into the buffer. */
    virtual void setData(const void* data) = 0;
    /** Copies size() bytes from the buffer into data. */
    virtual void getData(void* data) const = 0;

    const ImageFormat* format() const { return m_format; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int depth() const { return m_depth; }
    size_t rowStride() const { return m_rowStride; }
    int rowAlignment() const { return m_rowAlignment; }
    /** Null unless the buffer is mapped. */
    void* mappedPointer() const { return m_mappedPointer; }
    /** Bytes of the whole block, padding included. */
    size_t size() const { return m_rowStride * size_t(m_height) * size_t(m_depth); }

    /**
     The same pixels in another format: the source itself when the formats match, a new CPU buffer
     for the conversions offered (RGBA8 to BGRA8, adding an opaque alpha channel, 32-bit floats to
     8-bit normalised and back, between RGB-space formats with the same channels), and null for
     every other pair. Only the first slice is converted.
    */
    static std::shared_ptr<PixelTransferBuffer> convertFormat(const std::shared_ptr<PixelTransferBuffer>& source,
                                                              const ImageFormat* format);

protected:
    /** Row stride: the packed row rounded up to a multiple of rowAlignment bytes. */
    PixelTransferBuffer(const ImageFormat* format, int width, int height, int depth, int rowAlignment);

    void* m_mappedPointer = nullptr;
    const ImageFormat* m_format;
    int m_rowAlignment;
    size_t m_rowStride;
    int m_width;
    int m_height;
    int m_depth;
};

} // namespace Tarrow
