// An image in CPU memory: decoded from and encoded to files of every common format, with pixel
// access in several colour types and copies to and from pixel-transfer buffers.
#pragma once

#include <Tarrow/core/ReferenceCountedObject.h>
#include <Tarrow/image/ImageFormat.h>
#include <Tarrow/image/PixelTransferBuffer.h>
#include <Tarrow/image/WrapMode.h>
#include <Tarrow/math/Color1uint8.h>
#include <Tarrow/math/Color3.h>
#include <Tarrow/math/Color4.h>
#include <Tarrow/math/Color4uint8.h>
#include <Tarrow/math/Rect2D.h>
#include <Tarrow/math/Vector2int32.h>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

struct FIBITMAP;

namespace Tarrow {

class BinaryInput;
class CPUPixelTransferBuffer;

/**
 Rows count from the top at every interface, and 24- and 32-bit pixels hold red first. Storable
 formats: L8, R8, RGB8, RGBA8, L16, A16, L32F, A32F, R32F, RGB32F and RGBA32F. One image is used
 by one thread at a time; different images may be decoded on different threads.
*/
class Image : public ReferenceCountedObject {
public:
    // A file that cannot be read, decoded or written; filename is empty when no file is concerned.
    class Error : public std::runtime_error {
    public:
        Error(const std::string& reason, const std::string& filename)
            : std::runtime_error(filename.empty() ? reason : filename + ": " + reason), reason(reason),
              filename(filename) {}
        std::string reason;
        std::string filename;
    };

    ~Image() override;

    /** An image of that size whose pixels are undefined; the format may not be AUTO. */
    static std::shared_ptr<Image> create(int width, int height, const ImageFormat* format);

    /**
     Decodes a file, on disk or inside a zip archive; its type is recognised from the content. With
     a format given, the decoded pixels must have its memory layout and the image takes that
     format. Every failure to read or decode is an Error naming the file.
    */
    static std::shared_ptr<Image> fromFile(const std::string& filename, const ImageFormat* format = ImageFormat::AUTO());

    /**
     Decodes the bytes from the input's position to its end; errors name the input's file. Throws
     the input's "Cannot getCArray for a huge file" when its bytes are not all in memory.
    */
    static std::shared_ptr<Image> fromBinaryInput(BinaryInput& input, const ImageFormat* format = ImageFormat::AUTO());

    /** Decodes the bytes of a whole file held in memory; filename only names it in errors. */
    static std::shared_ptr<Image> fromMemory(const void* bytes, size_t size, const std::string& filename = "",
                                             const ImageFormat* format = ImageFormat::AUTO());

    /** An image of the buffer's size and format holding a copy of its first slice. */
    static std::shared_ptr<Image> fromPixelTransferBuffer(const std::shared_ptr<PixelTransferBuffer>& buffer);

    std::shared_ptr<Image> clone() const;

    int width() const;
    int height() const;
    /** Null while the image has no pixel storage. */
    const ImageFormat* format() const { return m_format; }
    /** From (0, 0) to (width, height). */
    Rect2D bounds() const;

    /**
     (Re)allocates the pixels unless the size and format are unchanged; the format may not be AUTO.
     Throws Error for a format the image cannot store.
    */
    void setSize(int width, int height, const ImageFormat* format);

    // Convert the pixels in place; false, leaving the image unchanged, when the library cannot.
    bool convertToL8();
    bool convertToRGB8();
    bool convertToRGBA8();

    void flipHorizontal();
    void flipVertical();

    /** Rotates counter-clockwise by the angle; the size may change. False when the library refuses. */
    bool rotate(double radians);

    // Pixel access at positions inside the image; x to the right, y down. Reads of a pixel type
    // the tables do not know leave Color4 and Color4uint8 outputs untouched.
    void get(const Vector2int32& position, Color4& color) const;
    void get(const Vector2int32& position, Color3& color) const;
    void get(const Vector2int32& position, Color4uint8& color) const;
    void get(const Vector2int32& position, Color1uint8& color) const;
    /** Bytes are stored truncated (0.999 becomes 254), not rounded. */
    void set(const Vector2int32& position, const Color4& color);
    void set(const Vector2int32& position, const Color4uint8& color);

    /** Reads at any position; outside the image the wrap mode decides. ColorType: Color3 or Color4. */
    template <class ColorType>
    ColorType get(const Vector2int32& position, WrapMode wrapMode) const;
    Color4 get(int x, int y, WrapMode wrapMode) const { return get<Color4>(Vector2int32(x, y), wrapMode); }

    /** The whole image, top row first, rows packed. */
    std::shared_ptr<CPUPixelTransferBuffer> toPixelTransferBuffer() const;

    /** The part of the image from (x, y), width x height, clipped to the image; null when empty. */
    std::shared_ptr<CPUPixelTransferBuffer> toPixelTransferBuffer(int x, int y, int width, int height) const;

    /**
     The part of the image inside the rectangle, whose corners are truncated to whole pixels. The
     rectangle is clipped to the bounds in place, so the caller learns what the buffer holds; null
     when less than one whole pixel is left.
    */
    std::shared_ptr<CPUPixelTransferBuffer> toPixelTransferBuffer(Rect2D& rect) const;

    /**
     Pastes the buffer with its top-left pixel at (x, y); pixels outside the image are skipped.
     Nothing happens unless the buffer's format has the image's memory layout.
    */
    void copyFromPixelTransferBuffer(const std::shared_ptr<PixelTransferBuffer>& buffer, int x, int y);

    /** Encodes by the file name's extension. Throws Error when the type is unknown, cannot hold
        these pixels, or the file cannot be written. */
    void save(const std::string& filename) const;

private:
    Image();

    bool contains(const Vector2int32& position) const;

    // Takes ownership of a converted bitmap; false when the conversion gave none.
    bool replaceBitmap(FIBITMAP* bitmap, const ImageFormat* format);

    FIBITMAP* m_bitmap;
    const ImageFormat* m_format = nullptr;
};

extern template Color3 Image::get<Color3>(const Vector2int32&, WrapMode) const;
extern template Color4 Image::get<Color4>(const Vector2int32&, WrapMode) const;

} // namespace Tarrow
