// The three-channel float image.
#include <Tarrow/image/Image3.h>

#include <stdexcept>

namespace Tarrow {

Image3::Image3(int width, int height, WrapMode wrapMode) : Map2D(uint32_t(width), uint32_t(height), wrapMode) {
    fill(Color3::black());
}

std::shared_ptr<Image3> Image3::create(int width, int height, WrapMode wrapMode) {
    alwaysAssert(width >= 0 && height >= 0, "Image3::create(): negative size");
    if (width < 0 || height < 0) {
        // The failure hook let the program go on; a negative size has no map.
        throw std::invalid_argument("Image3::create(): negative size");
    }
    return std::shared_ptr<Image3>(new Image3(width, height, wrapMode));
}

} // namespace Tarrow
