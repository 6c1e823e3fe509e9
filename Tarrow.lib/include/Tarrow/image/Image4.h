// A four-channel float image; textures are read back into it and materials keep CPU copies in it.
#pragma once

#include <Tarrow/image/ImageFormat.h>
#include <Tarrow/image/Map2D.h>
#include <Tarrow/math/Color4.h>

#include <memory>

namespace Tarrow {

class Image4 : public Map2D<Color4, Color4> {
public:
    /** Every value (0, 0, 0, 0). */
    static std::shared_ptr<Image4> create(int width, int height, WrapMode wrapMode = WrapMode::ERROR);

    /** RGBA32F: the layout of the values. */
    const ImageFormat* format() const { return ImageFormat::RGBA32F(); }

protected:
    Image4(int width, int height, WrapMode wrapMode);
};

} // namespace Tarrow
