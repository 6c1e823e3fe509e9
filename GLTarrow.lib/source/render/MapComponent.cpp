// Map components: statistics at construction, and the texture made from a CPU image on demand.
#include <GLTarrow/render/MapComponent.h>

#include <Tarrow/core/debugAssert.h>

#include <algorithm>
#include <cmath>

namespace Tarrow {

namespace {

// A texture whose min is not finite carries no statistics, so the constructor computes them from
// pixels.
bool isFinite(const Color4& c) {
    return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b) && std::isfinite(c.a);
}

// For Color3 the alpha is dropped; a Color4 is returned as it is.
template <class ColorType>
ColorType fromColor4(const Color4& c) {
    if constexpr (std::is_same_v<ColorType, Color3>) {
        return Color3(c.r, c.g, c.b);
    } else {
        return c;
    }
}

Color3 componentMin(const Color3& a, const Color3& b) {
    return Color3(std::min(a.r, b.r), std::min(a.g, b.g), std::min(a.b, b.b));
}
Color4 componentMin(const Color4& a, const Color4& b) {
    return Color4(std::min(a.r, b.r), std::min(a.g, b.g), std::min(a.b, b.b), std::min(a.a, b.a));
}
Color3 componentMax(const Color3& a, const Color3& b) {
    return Color3(std::max(a.r, b.r), std::max(a.g, b.g), std::max(a.b, b.b));
}
Color4 componentMax(const Color4& a, const Color4& b) {
    return Color4(std::max(a.r, b.r), std::max(a.g, b.g), std::max(a.b, b.b), std::max(a.a, b.a));
}

// The 8-bit format a float map becomes on the GPU.
const ImageFormat* textureFormatOf(const ImageFormat* format) {
    // Any format other than these three float formats stops at the assertion.
    if (format == ImageFormat::L32F()) {
        return ImageFormat::L8();
    }
    if (format == ImageFormat::RGB32F()) {
        return ImageFormat::RGB8();
    }
    if (format == ImageFormat::RGBA32F()) {
        return ImageFormat::RGBA8();
    }
    alwaysAssert(false, "Unsupported format");
    return format;
}

} // namespace

template <class ImageType>
std::shared_ptr<MapComponent<ImageType>> MapComponent<ImageType>::create(const std::shared_ptr<ImageType>& image,
                                                                          const std::shared_ptr<Texture>& texture) {
    // At least one of image and texture is needed; with neither, create returns null.
    if (!image && !texture) {
        return nullptr;
    }
    return std::shared_ptr<MapComponent>(new MapComponent(image, texture));
}

// min starts at 1 and max at 0, so the scan can only lower min below 1 and raise max above 0. An
// image that is all 2.0 reports min 1, max 2 and mean 2.
template <class ImageType>
MapComponent<ImageType>::MapComponent(const std::shared_ptr<ImageType>& image, const std::shared_ptr<Texture>& texture)
    : m_image(image), m_texture(texture), m_min(fromColor4<ColorType>(Color4(1, 1, 1, 1))),
      m_max(fromColor4<ColorType>(Color4(0, 0, 0, 0))), m_mean(fromColor4<ColorType>(Color4(0, 0, 0, 0))) {
    // A loaded texture usually knows its statistics already: no read-back then.
    if (m_texture && isFinite(m_texture->min())) {
        m_min = fromColor4<ColorType>(m_texture->min());
        m_max = fromColor4<ColorType>(m_texture->max());
        m_mean = fromColor4<ColorType>(m_texture->mean());
        return;
    }
    // Without a CPU image the texture is read back for the scan only; that copy is not stored in
    // m_image.
    std::shared_ptr<ImageType> pixels = m_image;
    if (!pixels) {
        if constexpr (std::is_same_v<ImageType, Image3>) {
            pixels = m_texture->toImage3();
        } else {
            pixels = m_texture->toImage4();
        }
    }
    const size_t count = size_t(pixels->width()) * size_t(pixels->height());
    ColorType sum = fromColor4<ColorType>(Color4(0, 0, 0, 0));
    const auto* texel = pixels->data();
    for (size_t i = 0; i < count; ++i) {
        m_min = componentMin(m_min, texel[i]);
        m_max = componentMax(m_max, texel[i]);
        sum = sum + texel[i];
    }
    // An empty image leaves the mean at 0, with min and max at their starting 1 and 0.
    if (count > 0) {
        m_mean = sum / float(count);
    }
}

template <class ImageType>
const std::shared_ptr<Texture>& MapComponent<ImageType>::texture() {
    // Made once from the CPU image, with the image's own wrap mode and the 8-bit format that
    // textureFormatOf picks. This needs m_image whenever no texture exists yet.
    if (!m_texture) {
        Texture::Settings settings(WrapMode::TILE);
        settings.wrapMode = m_image->wrapMode();
        const ImageFormat* format = m_image->format();
        m_texture = Texture::fromMemory("Converted", m_image->data(), format, int(m_image->width()),
                                        int(m_image->height()), 1, textureFormatOf(format), Texture::DIM_2D, settings,
                                        Texture::Preprocess::defaults(), false);
    }
    return m_texture;
}

template <class ImageType>
const std::shared_ptr<ImageType>& MapComponent<ImageType>::image() {
    // Read back from the texture once, then kept.
    if (!m_image) {
        if constexpr (std::is_same_v<ImageType, Image3>) {
            m_image = m_texture->toImage3();
        } else {
            m_image = m_texture->toImage4();
        }
    }
    return m_image;
}

template <class ImageType>
void MapComponent<ImageType>::setStorage(StoragePlacement placement) {
    // The kept side is made before the other goes, so the map never ends up empty.
    switch (placement) {
    case TO_CPU_ONLY:
        image();
        m_texture.reset();
        break;
    case TO_GPU_ONLY:
        texture();
        m_image.reset();
        break;
    case ALSO_ON_CPU:
        image();
        break;
    case ALSO_ON_GPU:
        texture();
        break;
    default:
        break;
    }
}

// Only these two image types are instantiated, so any other type fails to link.
template class MapComponent<Image3>;
template class MapComponent<Image4>;

} // namespace Tarrow
