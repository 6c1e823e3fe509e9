// One term of a material: a constant colour, optionally multiplied by a texture map, with the
// statistics the material needs to choose shader paths without touching texels.
#pragma once

#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/render/MapComponent.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/image/Image3.h>
#include <Tarrow/image/Image4.h>
#include <Tarrow/math/Color3.h>
#include <Tarrow/math/Color4.h>
#include <Tarrow/math/Vector2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace Tarrow {

/**
 A value record: copies share the map object, so a conversion made through one copy serves all.
 Instantiated as Component<Color3, Image3> (transmission, emission, lightmaps) and
 Component<Color4, Image4> (lambertian, glossy). The factor kind and statistics are fixed at
 construction, also when the map later moves between CPU and GPU.
*/
template <class ColorType, class ImageType>
class Component {
public:
    static_assert((std::is_same_v<ColorType, Color3> && std::is_same_v<ImageType, Image3>) ||
                  (std::is_same_v<ColorType, Color4> && std::is_same_v<ImageType, Image4>));

    using Map = MapComponent<ImageType>;

    /** Derived from the constant's red, green and blue (never alpha) and whether there is a map. */
    enum Factors : int32_t {
        FACTOR_ZERO = 0,
        FACTOR_CONSTANT = 1,
        /** A map whose constant is one in red, green and blue. */
        FACTOR_MAP = 2,
        FACTOR_MAP_TIMES_CONSTANT = 3
    };

    /** Zero everywhere, no map. */
    Component() { derive(); }

    /** A null texture gives a constant-only component. */
    Component(const ColorType& constant, const std::shared_ptr<Texture>& texture)
        : m_constant(constant), m_map(Map::create(nullptr, texture)) {
        derive();
    }

    Component(const ColorType& constant, const std::shared_ptr<Map>& map) : m_constant(constant), m_map(map) {
        derive();
    }

    Factors factors() const { return m_factors; }
    const ColorType& constant() const { return m_constant; }
    /** The map's statistics times the constant, channel by channel; the constant without a map. */
    const ColorType& min() const { return m_min; }
    const ColorType& max() const { return m_max; }
    const ColorType& mean() const { return m_mean; }
    const std::shared_ptr<Map>& map() const { return m_map; }

    /**
     The map's texture, made from a CPU-only map on first use; without a map a shared null
     pointer that lives until exit, so the reference may be kept.
    */
    const std::shared_ptr<Texture>& texture() const {
        if (m_map) {
            return m_map->texture();
        }
        static const std::shared_ptr<Texture> none;
        return none;
    }

    /**
     The value at texture coordinate (s, t): the constant; the map's CPU image (read back from the
     texture on first use, render thread only) sampled bilinearly between texel centres; or their
     product. Reads outside the image follow its wrap mode, except that an image which refuses them
     (ERROR) is clamped: texture coordinates outside [0, 1] are ordinary input.
    */
    ColorType sample(const Vector2& texCoord) const {
        switch (m_factors) {
        case FACTOR_ZERO:
        case FACTOR_CONSTANT: return m_constant;
        case FACTOR_MAP: return bilinear(texCoord);
        case FACTOR_MAP_TIMES_CONSTANT: return bilinear(texCoord) * m_constant;
        }
        alwaysAssert(false, "fell through switch");
        return ColorType::zero();
    }

private:
    ColorType bilinear(const Vector2& texCoord) const {
        const std::shared_ptr<ImageType>& image = m_map->image();
        if (image == nullptr || image->width() == 0 || image->height() == 0) {
            return ColorType::zero();
        }
        const WrapMode mode = image->wrapMode() == WrapMode::ERROR ? WrapMode::CLAMP : image->wrapMode();
        // NaN and far-away coordinates are pinned so that the conversions to int stay defined.
        const auto texel = [](float coordinate, int size) {
            const float x = coordinate * float(size) - 0.5f;
            return std::isnan(x) ? 0.0f : std::clamp(x, -16777216.0f, 16777216.0f);
        };
        const float x = texel(texCoord.x, int(image->width()));
        const float y = texel(texCoord.y, int(image->height()));
        const float x0 = std::floor(x);
        const float y0 = std::floor(y);
        const float fx = x - x0;
        const float fy = y - y0;
        const int ix = int(x0);
        const int iy = int(y0);
        const ColorType top = image->get(ix, iy, mode) * (1.0f - fx) + image->get(ix + 1, iy, mode) * fx;
        const ColorType bottom = image->get(ix, iy + 1, mode) * (1.0f - fx) + image->get(ix + 1, iy + 1, mode) * fx;
        return top * (1.0f - fy) + bottom * fy;
    }

    static bool rgbEquals(const ColorType& c, float value) { return c.r == value && c.g == value && c.b == value; }

    void derive() {
        if (rgbEquals(m_constant, 0.0f)) {
            m_factors = FACTOR_ZERO;
        } else if (!m_map) {
            m_factors = FACTOR_CONSTANT;
        } else if (rgbEquals(m_constant, 1.0f)) {
            m_factors = FACTOR_MAP;
        } else {
            m_factors = FACTOR_MAP_TIMES_CONSTANT;
        }
        if (m_map) {
            m_max = m_map->max() * m_constant;
            m_min = m_map->min() * m_constant;
            m_mean = m_map->mean() * m_constant;
        } else {
            m_max = m_constant;
            m_min = m_constant;
            m_mean = m_constant;
        }
    }

    Factors m_factors = FACTOR_ZERO;
    ColorType m_constant = ColorType::zero();
    ColorType m_max;
    ColorType m_min;
    ColorType m_mean;
    std::shared_ptr<Map> m_map;
};

} // namespace Tarrow
