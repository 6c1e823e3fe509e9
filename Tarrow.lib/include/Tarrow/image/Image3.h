// A three-channel float image; textures are read back into it and materials keep CPU copies in it.
#pragma once

#include <Tarrow/image/ImageFormat.h>
#include <Tarrow/image/Map2D.h>
#include <Tarrow/math/Color3.h>

#include <memory>

namespace Tarrow {

class Image3 : public Map2D<Color3, Color3> {
public:
    /** Every value black. */
    static std::shared_ptr<Image3> create(int width, int height, WrapMode wrapMode = WrapMode::ERROR);

    /** RGB32F: the layout of the values. */
    const ImageFormat* format() const { return ImageFormat::RGB32F(); }

protected:
    Image3(int width, int height, WrapMode wrapMode);
};

} // namespace Tarrow
