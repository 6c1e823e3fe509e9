// A bump map: a texture whose RGB hold surface normals and whose alpha holds heights, with the
// settings the material shaders use it with (height scale and bias, parallax steps).
#pragma once

#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/render/MapComponent.h>
#include <Tarrow/core/ReferenceCountedObject.h>
#include <Tarrow/image/BumpMapPreprocess.h>
#include <Tarrow/image/BumpMapSettings.h>
#include <Tarrow/image/Image4.h>

#include <cstdint>
#include <memory>

namespace Tarrow {

class Any;
class CPUPixelTransferBuffer;

class BumpMap : public ReferenceCountedObject {
public:
    using Settings = BumpMapSettings;

    class Specification {
    public:
        Texture::Specification texture;
        Settings settings;

        Specification() = default;

        /**
         A height-map file name (loaded with normal-map preprocessing), or a table with the keys
         "texture" (a texture specification; a file name there also means normal-map
         preprocessing) and "settings", in any letter case. Throws ParseError, and FileNotFound
         for a file name that names no file.
        */
        explicit Specification(const Any& any);

        bool operator==(const Specification& other) const = default;
    };

    /** Loads the texture through the texture cache. Load failures pass to the caller. */
    static std::shared_ptr<BumpMap> create(const Specification& specification);

    static std::shared_ptr<BumpMap> create(const std::shared_ptr<MapComponent<Image4>>& normalBump,
                                           const Settings& settings);

    /** The normal map of an 8-bit height image; see Tarrow::computeNormalMap. */
    static std::shared_ptr<CPUPixelTransferBuffer> computeNormalMap(int width, int height, int bytesPerPixel,
                                                                    const uint8_t* heights,
                                                                    const BumpMapPreprocess& preprocess);

    /** RGB the normal (each axis mapped to 0 ... 1), alpha the height. */
    const std::shared_ptr<MapComponent<Image4>>& normalBumpMap() const { return m_normalBump; }
    const Settings& settings() const { return m_settings; }

protected:
    BumpMap(const std::shared_ptr<MapComponent<Image4>>& normalBump, const Settings& settings)
        : m_normalBump(normalBump), m_settings(settings) {}

private:
    std::shared_ptr<MapComponent<Image4>> m_normalBump;
    Settings m_settings;
};

} // namespace Tarrow
