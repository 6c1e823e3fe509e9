// The four-channel float image.
#include <Tarrow/image/Image4.h>

#include <stdexcept>

namespace Tarrow {

Image4::Image4(int width, int height, WrapMode wrapMode) : Map2D(uint32_t(width), uint32_t(height), wrapMode) {
    fill(Color4::zero());
}

std::shared_ptr<Image4> Image4::create(int width, int height, WrapMode wrapMode) {
    alwaysAssert(width >= 0 && height >= 0, "Image4::create(): negative size");
    if (width < 0 || height < 0) {
        // The failure hook let the program go on; a negative size has no map.
        throw std::invalid_argument("Image4::create(): negative size");
    }
    return std::shared_ptr<Image4>(new Image4(width, height, wrapMode));
}

} // namespace Tarrow
