// The one-channel float image and its loading from image files.
#include <Tarrow/image/Image1.h>

#include <Tarrow/image/CPUPixelTransferBuffer.h>
#include <Tarrow/image/Image.h>

#include <cstring>
#include <stdexcept>

namespace Tarrow {

namespace {

// The float nearest 1/3; the sum runs left to right in single precision.
float meanOfRGB(float r, float g, float b) {
    // The sum is formed before the multiply, so white (1, 1, 1) gives 3 × 0.33333334f, which
    // rounds to exactly 1.0f in single precision. Any channel above 1 carries through unclamped.
    return (r + g + b) * 0.33333334f;
}

} // namespace

// The base constructor sizes the map. The fill then makes every pixel 0.0f, so a new image never
// exposes uninitialised values.
Image1::Image1(int width, int height, WrapMode wrapMode) : Map2D(uint32_t(width), uint32_t(height), wrapMode) {
    fill(Color1(0.0f));
}

std::shared_ptr<Image1> Image1::create(int width, int height, WrapMode wrapMode) {
    // The same condition is checked twice. Zero is allowed for either side and yields an empty map
    // that load() can later resize.
    alwaysAssert(width >= 0 && height >= 0, "Image1::create(): negative size");
    if (width < 0 || height < 0) {
        // The failure hook let the program go on; a negative size has no map.
        throw std::invalid_argument("Image1::create(): negative size");
    }
    return std::shared_ptr<Image1>(new Image1(width, height, wrapMode));
}

std::shared_ptr<Image1> Image1::create(WrapMode wrapMode) {
    // This 0 × 0 map is what fromFile() fills, so the creation path runs the same size check as an
    // explicit size.
    return create(0, 0, wrapMode);
}

std::shared_ptr<Image1> Image1::fromFile(const std::string& filename, WrapMode wrapMode) {
    // The map starts empty. load() sets its final size from the file through the chosen copyArray
    // overload.
    std::shared_ptr<Image1> map = create(wrapMode);
    map->load(filename);
    return map;
}

// Every table case replaces both size and contents. A null buffer empties the map. Any other
// format leaves the previous size and pixels untouched.
void Image1::load(const std::string& filename) {
    std::shared_ptr<Image> image = Image::fromFile(filename);
    // Comparing pointers is enough here because each format is a single static record, so equal
    // formats share one address.
    if (image->format() != ImageFormat::L32F()) {
        // Where the library cannot convert, the image keeps its format and the table below decides.
        image->convertToL8();
    }
    // Width, height and format are all read after the conversion, so the switch sees the layout
    // the buffer really holds.
    const std::shared_ptr<CPUPixelTransferBuffer> buffer = image->toPixelTransferBuffer();
    const int width = image->width();
    const int height = image->height();
    if (buffer == nullptr) {
        resize(0, 0);
    } else {
        const void* pixels = buffer->buffer();
        switch (image->format()->code) {
        case ImageFormat::CODE_L8: copyArray(static_cast<const Color1uint8*>(pixels), width, height); break;
        case ImageFormat::CODE_L32F: copyArray(static_cast<const Color1*>(pixels), width, height); break;
        case ImageFormat::CODE_RGB8: copyArray(static_cast<const Color3uint8*>(pixels), width, height); break;
        case ImageFormat::CODE_RGB32F: copyArray(static_cast<const Color3*>(pixels), width, height); break;
        case ImageFormat::CODE_RGBA8: copyArray(static_cast<const Color4uint8*>(pixels), width, height); break;
        case ImageFormat::CODE_RGBA32F: copyArray(static_cast<const Color4*>(pixels), width, height); break;
        // Unlisted formats fall through with no copy, yet the map is still marked changed below.
        default: break;
        }
    }
    // The changed flag is set on every path, including the emptied and unmatched ones.
    setChanged(true);
}

void Image1::copyArray(const Color1* source, int width, int height) {
    resize(uint32_t(width), uint32_t(height));
    // Widening to size_t before multiplying keeps, say, 50000 × 50000 from overflowing int. The
    // source must hold width × height floats.
    std::memcpy(data(), source, size_t(width) * size_t(height) * sizeof(Color1));
}

void Image1::copyArray(const Color1uint8* source, int width, int height) {
    resize(uint32_t(width), uint32_t(height));
    const size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; i < count; ++i) {
        data()[i] = Color1(source[i]);
    }
}

void Image1::copyArray(const Color3* source, int width, int height) {
    resize(uint32_t(width), uint32_t(height));
    const size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; i < count; ++i) {
        data()[i] = Color1(meanOfRGB(source[i].r, source[i].g, source[i].b));
    }
}

void Image1::copyArray(const Color3uint8* source, int width, int height) {
    resize(uint32_t(width), uint32_t(height));
    const size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; i < count; ++i) {
        // Bytes are widened to a float Color3 first, so the mean is taken on float channels, not
        // on raw bytes.
        const Color3 color(source[i]);
        data()[i] = Color1(meanOfRGB(color.r, color.g, color.b));
    }
}

void Image1::copyArray(const Color4* source, int width, int height) {
    resize(uint32_t(width), uint32_t(height));
    const size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; i < count; ++i) {
        // Alpha is ignored. Only red, green and blue feed the mean.
        data()[i] = Color1(meanOfRGB(source[i].r, source[i].g, source[i].b));
    }
}

void Image1::copyArray(const Color4uint8* source, int width, int height) {
    resize(uint32_t(width), uint32_t(height));
    const size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; i < count; ++i) {
        const Color4 color(source[i]);
        data()[i] = Color1(meanOfRGB(color.r, color.g, color.b));
    }
}

} // namespace Tarrow
