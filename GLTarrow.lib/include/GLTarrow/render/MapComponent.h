// The texture map of a material component: a CPU image, a GPU texture or both, with the statistics
// of its texels fixed when it is made, so materials can choose shader paths without the texels.
#pragma once

#include <GLTarrow/gpu/Texture.h>
#include <Tarrow/core/ReferenceCountedObject.h>
#include <Tarrow/image/Image3.h>
#include <Tarrow/image/Image4.h>
#include <Tarrow/math/Color3.h>
#include <Tarrow/math/Color4.h>

#include <cstdint>
#include <memory>
#include <type_traits>

namespace Tarrow {

/** Where setStorage leaves a map: the side named is made if missing, the other dropped or kept. */
enum StoragePlacement : int32_t { TO_CPU_ONLY = 0, TO_GPU_ONLY = 1, ALSO_ON_CPU = 2, ALSO_ON_GPU = 3 };

/**
 Instantiated for Image3 (three-channel terms: transmission, emission, lightmaps) and Image4
 (lambertian, glossy, custom and bump maps). Every object holds at least one side. Needs the
 thread's OpenGL context.
*/
template <class ImageType>
class MapComponent : public ReferenceCountedObject {
public:
    static_assert(std::is_same_v<ImageType, Image3> || std::is_same_v<ImageType, Image4>);
    using ColorType = std::conditional_t<std::is_same_v<ImageType, Image3>, Color3, Color4>;

    /** Null when both are null. */
    static std::shared_ptr<MapComponent> create(const std::shared_ptr<ImageType>& image,
                                                const std::shared_ptr<Texture>& texture);

    /**
     The GPU copy. A map that has only its CPU image converts it on the first call into an 8-bit
     texture named "Converted" with the image's wrap mode, and keeps it.
    */
    const std::shared_ptr<Texture>& texture();

    /** The CPU copy. A map that has only its texture reads level 0 back on the first call and keeps it. */
    const std::shared_ptr<ImageType>& image();

    /**
     Makes the side the placement names exist, then drops the other side for the *_ONLY
     placements. Another value changes nothing. The statistics stay as they were.
    */
    void setStorage(StoragePlacement placement);

    /** Channel-wise over all texels; min starts at one and max at zero, so they never pass them. */
    const ColorType& min() const { return m_min; }
    const ColorType& max() const { return m_max; }
    const ColorType& mean() const { return m_mean; }

protected:
    MapComponent(const std::shared_ptr<ImageType>& image, const std::shared_ptr<Texture>& texture);

private:
    std::shared_ptr<ImageType> m_image;
    std::shared_ptr<Texture> m_texture;
    ColorType m_min;
    ColorType m_max;
    ColorType m_mean;
};

extern template class MapComponent<Image3>;
extern template class MapComponent<Image4>;

} // namespace Tarrow
