// Images over the image library: start-up, decoding, storage, conversions and saving. Pixel
// access and pixel-transfer copies are in Image_pixels.cpp.
#include <Tarrow/image/Image.h>

#include "image/freeImageSupport.h"
#include "image/uncompressedFileSize.h"

#include <Tarrow/core/BinaryInput.h>
#include <Tarrow/core/FilePath.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/debugAssert.h>

#include <limits>
#include <mutex>

namespace Tarrow {

namespace {

bool notNull(const void* pointer) {
    return pointer != nullptr;
}

void startLibrary() {
    static std::once_flag started;
    std::call_once(started, [] { FreeImage_Initialise(FALSE); });
}

struct MemoryStreamClose {
    void operator()(FIMEMORY* stream) const { FreeImage_CloseMemory(stream); }
};

FREE_IMAGE_TYPE libraryTypeOf(const ImageFormat* format) {
    switch (format->code) {
    case ImageFormat::CODE_L8:
    case ImageFormat::CODE_R8:
    case ImageFormat::CODE_RGB8:
    case ImageFormat::CODE_RGBA8: return FIT_BITMAP;
    case ImageFormat::CODE_L16:
    case ImageFormat::CODE_A16: return FIT_UINT16;
    case ImageFormat::CODE_L32F:
    case ImageFormat::CODE_A32F:
    case ImageFormat::CODE_R32F: return FIT_FLOAT;
    case ImageFormat::CODE_RGB32F: return FIT_RGBF;
    case ImageFormat::CODE_RGBA32F: return FIT_RGBAF;
    default: return FIT_UNKNOWN;
    }
}

const ImageFormat* formatFromLibrary(FIBITMAP* bitmap) {
    if (FreeImage_GetColorType(bitmap) == FIC_CMYK) {
        return nullptr;
    }
    switch (FreeImage_GetImageType(bitmap)) {
    case FIT_BITMAP:
        switch (FreeImage_GetBPP(bitmap)) {
        case 8: return ImageFormat::L8();
        case 24: return ImageFormat::RGB8();
        case 32: return ImageFormat::RGBA8();
        default: return nullptr;
        }
    case FIT_UINT16: return ImageFormat::L16();
    case FIT_FLOAT: return ImageFormat::L32F();
    case FIT_RGBF: return ImageFormat::RGB32F();
    case FIT_RGBAF: return ImageFormat::RGBA32F();
    default: return nullptr;
    }
}

// Palette and inverted-grey bitmaps become plain grey or RGB pixels, which is what every reader
// of an image expects. Returns the bitmap to keep (the same one when nothing needed doing), or
// null when the library could not expand it.
BitmapPointer expandPalette(BitmapPointer bitmap) {
    if (FreeImage_GetImageType(bitmap.get()) != FIT_BITMAP) {
        return bitmap;
    }
    const unsigned bitsPerPixel = FreeImage_GetBPP(bitmap.get());
    const FREE_IMAGE_COLOR_TYPE colorType = FreeImage_GetColorType(bitmap.get());
    if (bitsPerPixel > 8 || (colorType == FIC_MINISBLACK && bitsPerPixel == 8)) {
        return bitmap;
    }
    if (colorType == FIC_PALETTE) {
        BitmapPointer expanded(FreeImage_ConvertTo24Bits(bitmap.get()));
        if (expanded != nullptr) {
            toEngineOrder(expanded.get());
        }
        return expanded;
    }
    // Grey at 1 or 4 bits, or a descending grey ramp.
    return BitmapPointer(FreeImage_ConvertToGreyscale(bitmap.get()));
}

// The largest image the decoder is asked for: the side of the largest texture GL implementations
// offer, squared.
constexpr uint64_t maxDecodedPixels = uint64_t(16384) * 16384;

} // namespace

// The library allocates no 0 x 0 bitmap, so an empty image holds none.
Image::Image() : m_bitmap(nullptr) {
    startLibrary();
}

Image::~Image() {
    if (m_bitmap != nullptr) {
        FreeImage_Unload(m_bitmap);
    }
}

std::shared_ptr<Image> Image::create(int width, int height, const ImageFormat* imageFormat) {
    alwaysAssert(notNull(imageFormat), "imageFormat may not be ImageFormat::AUTO() or NULL");
    std::shared_ptr<Image> image(new Image());
    image->setSize(width, height, imageFormat);
    return image;
}

std::shared_ptr<Image> Image::fromMemory(const void* bytes, size_t size, const std::string& filename,
                                         const ImageFormat* format) {
    std::shared_ptr<Image> image(new Image());
    if (size > std::numeric_limits<DWORD>::max()) {
        throw Error("File too large to decode", filename);
    }
    // The library only reads the block; its stream type takes a writable pointer.
    std::unique_ptr<FIMEMORY, MemoryStreamClose> stream(
        FreeImage_OpenMemory(static_cast<BYTE*>(const_cast<void*>(bytes)), DWORD(size)));
    const FREE_IMAGE_FORMAT fileType =
        stream != nullptr ? FreeImage_GetFileTypeFromMemory(stream.get(), 0) : FIF_UNKNOWN;
    // The library fills what a truncated uncompressed file lacks with whatever it finds and reports success.
    const int64_t declared = declaredUncompressedFileSize(fileType, static_cast<const uint8_t*>(bytes), size);
    if (declared > int64_t(size)) {
        throw Error("Image::fromMemory(): the file is truncated: its header declares " + std::to_string(declared) +
                        " bytes, the file has " + std::to_string(size),
                    filename);
    }
    BitmapPointer decoded;
    if (fileType != FIF_UNKNOWN && FreeImage_FIFSupportsReading(fileType)) {
        // A few bytes of header can declare an image of many gigabytes, which the decoder would try to
        // allocate (or fail inside) before finding that the pixels are missing. Read the header alone
        // first where the format allows it, and refuse sizes no texture could hold.
        if (FreeImage_FIFSupportsNoPixels(fileType)) {
            BitmapPointer header(FreeImage_LoadFromMemory(fileType, stream.get(), FIF_LOAD_NOPIXELS));
            if (header != nullptr) {
                const uint64_t pixels = uint64_t(FreeImage_GetWidth(header.get())) * FreeImage_GetHeight(header.get());
                if (pixels > maxDecodedPixels) {
                    throw Error("Image::fromMemory(): the header declares a " +
                                    std::to_string(FreeImage_GetWidth(header.get())) + " x " +
                                    std::to_string(FreeImage_GetHeight(header.get())) +
                                    " image, larger than the 16384 x 16384 pixels an image may have",
                                filename);
                }
            }
            FreeImage_SeekMemory(stream.get(), 0, SEEK_SET);
        }
        decoded.reset(FreeImage_LoadFromMemory(fileType, stream.get(), 0));
    }
    if (decoded == nullptr || !FreeImage_HasPixels(decoded.get())) {
        throw Error("Unsupported file format or unable to allocate FreeImage buffer", filename);
    }
    toEngineOrder(decoded.get());

    decoded = expandPalette(std::move(decoded));
    if (decoded == nullptr) {
        throw Error("Loaded image data in unsupported palette format", filename);
    }
    const ImageFormat* decodedFormat = formatFromLibrary(decoded.get());
    if (decodedFormat == nullptr) {
        throw Error("Loaded image pixel format does not map to any existing ImageFormat", filename);
    }
    if (format != nullptr && !decodedFormat->sameMemoryLayout(format)) {
        throw Error("Loaded image pixel format is not compatible with requested ImageFormat (" + format->name() + ")",
                    filename);
    }
    image->m_bitmap = decoded.release();
    image->m_format = format != nullptr ? format : decodedFormat;
    return image;
}

std::shared_ptr<Image> Image::fromBinaryInput(BinaryInput& input, const ImageFormat* format) {
    const uint8_t* bytes = input.getCArray();
    return fromMemory(bytes, size_t(input.length() - input.position()), input.filename(), format);
}

std::shared_ptr<Image> Image::fromFile(const std::string& filename, const ImageFormat* format) {
    try {
        BinaryInput input(filename, ENDIAN_LITTLE);
        return fromBinaryInput(input, format);
    } catch (const String& message) {
        throw Error(message, filename);
    }
}

std::shared_ptr<Image> Image::clone() const {
    std::shared_ptr<Image> copy(new Image());
    if (m_bitmap != nullptr) {
        copy->m_bitmap = FreeImage_Clone(m_bitmap);
        alwaysAssert(copy->m_bitmap != nullptr, "Image::clone(): out of memory");
    }
    copy->m_format = m_format;
    return copy;
}

int Image::width() const {
    return m_bitmap != nullptr ? int(FreeImage_GetWidth(m_bitmap)) : 0;
}

int Image::height() const {
    return m_bitmap != nullptr ? int(FreeImage_GetHeight(m_bitmap)) : 0;
}

Rect2D Image::bounds() const {
    return Rect2D::xyxy(0.0f, 0.0f, float(width()), float(height()));
}

void Image::setSize(int newWidth, int newHeight, const ImageFormat* newFormat) {
    alwaysAssert(newFormat != nullptr, "Image::setSize(): the format may not be ImageFormat::AUTO()");
    alwaysAssert(newWidth >= 0 && newHeight >= 0, "Image::setSize(): negative size");
    if (newWidth == width() && newHeight == height() && newFormat == m_format) {
        return;
    }
    const FREE_IMAGE_TYPE type = libraryTypeOf(newFormat);
    if (type == FIT_UNKNOWN) {
        throw Error("Unable to allocate FreeImage buffer from ImageFormat (" + newFormat->name() + ")", "");
    }
    FIBITMAP* bitmap = nullptr;
    if (newWidth > 0 && newHeight > 0) {
        bitmap = FreeImage_AllocateT(type, newWidth, newHeight, newFormat->cpuBitsPerPixel, 0, 0, 0);
        if (bitmap == nullptr) {
            throw Error("Unable to allocate FreeImage buffer from ImageFormat (" + newFormat->name() + ")", "");
        }
    }
    if (m_bitmap != nullptr) {
        FreeImage_Unload(m_bitmap);
    }
    m_bitmap = bitmap;
    m_format = newFormat;
}

bool Image::convertToL8() {
    if (m_bitmap == nullptr) {
        return false;
    }
    const bool isBitmap = FreeImage_GetImageType(m_bitmap) == FIT_BITMAP;
    return replaceBitmap(convertInLibraryOrder(m_bitmap, isBitmap ? FreeImage_ConvertToGreyscale : FreeImage_ConvertTo8Bits),
                         ImageFormat::L8());
}

bool Image::convertToRGB8() {
    if (m_bitmap == nullptr) {
        return false;
    }
    return replaceBitmap(convertInLibraryOrder(m_bitmap, FreeImage_ConvertTo24Bits), ImageFormat::RGB8());
}

bool Image::convertToRGBA8() {
    if (m_bitmap == nullptr) {
        return false;
    }
    return replaceBitmap(convertInLibraryOrder(m_bitmap, FreeImage_ConvertTo32Bits), ImageFormat::RGBA8());
}

bool Image::replaceBitmap(FIBITMAP* bitmap, const ImageFormat* format) {
    if (bitmap == nullptr) {
        return false;
    }
    if (m_bitmap != nullptr) {
        FreeImage_Unload(m_bitmap);
    }
    m_bitmap = bitmap;
    m_format = format;
    return true;
}

void Image::flipHorizontal() {
    if (m_bitmap != nullptr) {
        FreeImage_FlipHorizontal(m_bitmap);
    }
}

void Image::flipVertical() {
    if (m_bitmap != nullptr) {
        FreeImage_FlipVertical(m_bitmap);
    }
}

bool Image::rotate(double radians) {
    if (m_bitmap == nullptr) {
        return false;
    }
    // Dividing by pi (rather than multiplying by a rounded 1/pi) makes quarter turns exact, which the
    // library then performs without resampling. Uncovered corners are black in either byte order.
    const double degrees = radians * 180.0 / 3.14159265358979323846;
    FIBITMAP* rotated = FreeImage_Rotate(m_bitmap, degrees, nullptr);
    return replaceBitmap(rotated, m_format);
}

void Image::save(const std::string& filename) const {
    // The directory's cached listing is stale whether or not the file was written, on every path out.
    struct ClearListing {
        const std::string& filename;
        ~ClearListing() { FileSystem::clearCache(FilePath::parent(filename)); }
    } clearListing{filename};
    if (m_bitmap == nullptr) {
        throw Error("Image::save(): the image has no pixels", filename);
    }
    const FREE_IMAGE_FORMAT fileType = FreeImage_GetFIFFromFilename(filename.c_str());
    if (fileType == FIF_UNKNOWN || !FreeImage_FIFSupportsWriting(fileType)) {
        throw Error("Image::save(): no image codec writes files of this type", filename);
    }
    const FREE_IMAGE_TYPE type = FreeImage_GetImageType(m_bitmap);
    const int bitsPerPixel = int(FreeImage_GetBPP(m_bitmap));
    if (!FreeImage_FIFSupportsExportType(fileType, type) ||
        (type == FIT_BITMAP && !FreeImage_FIFSupportsExportBPP(fileType, bitsPerPixel))) {
        throw Error(std::string("Image::save(): this file type cannot hold ") +
                        (m_format != nullptr ? m_format->name() : std::string("these")) + " pixels",
                    filename);
    }
    // The library expects its own byte order; a copy keeps this image untouched.
    BitmapPointer copy(FreeImage_Clone(m_bitmap));
    alwaysAssert(copy != nullptr, "Image::save(): out of memory");
    toLibraryOrder(copy.get());
    const bool saved = FreeImage_Save(fileType, copy.get(), filename.c_str(), 0);
    if (!saved) {
        throw Error("Image::save(): the file could not be written", filename);
    }
}

} // namespace Tarrow
