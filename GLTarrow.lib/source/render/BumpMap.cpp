// Bump maps from their specifications, and the specification's text form.
#include <GLTarrow/render/BumpMap.h>

#include <Tarrow/core/Any.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/image/CPUPixelTransferBuffer.h>
#include <Tarrow/image/normalMap.h>

namespace Tarrow {

BumpMap::Specification::Specification(const Any& any) {
    // A plain string is treated as the file name of a height map. It gets the normal-map
    // preprocess, which turns heights into normals.
    if (any.type() == Any::STRING) {
        texture.filename = any.resolveStringAsFilename(true);
        texture.preprocess = Texture::Preprocess::normalMap();
        return;
    }
    for (const auto& entry : any.table()) {
        // Keys are compared in lower case, so "Texture" and "texture" both match.
        const String key = toLower(entry.key);
        const Any& value = entry.value;
        if (key == "texture") {
            texture = Texture::Specification(value);
            // A texture given only as a file name gets the normal-map preprocess. A full texture
            // table keeps the preprocess it names itself.
            if (value.type() == Any::STRING) {
                texture.preprocess = Texture::Preprocess::normalMap();
            }
        } else if (key == "settings") {
            settings = Settings(value);
        } else {
            // verify(false, ...) reports an unknown key as an error on that value. The original
            // spelling is kept in the message.
            value.verify(false, "Illegal key: " + entry.key);
        }
    }
}

std::shared_ptr<BumpMap> BumpMap::create(const Specification& specification) {
    const std::shared_ptr<Texture> texture = Texture::create(specification.texture);
    // The loaded texture becomes the map component with a null image.
    return create(MapComponent<Image4>::create(nullptr, texture), specification.settings);
}

std::shared_ptr<BumpMap> BumpMap::create(const std::shared_ptr<MapComponent<Image4>>& normalBump,
                                         const Settings& settings) {
    return std::shared_ptr<BumpMap>(new BumpMap(normalBump, settings));
}

std::shared_ptr<CPUPixelTransferBuffer> BumpMap::computeNormalMap(int width, int height, int bytesPerPixel,
                                                                  const uint8_t* heights,
                                                                  const BumpMapPreprocess& preprocess) {
    // This forwards to the free function of the same name.
    return Tarrow::computeNormalMap(width, height, bytesPerPixel, heights, preprocess);
}

} // namespace Tarrow
