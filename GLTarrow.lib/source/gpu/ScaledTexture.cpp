// Reading a scaled texture: the texture is made through the texture cache.
#include <GLTarrow/gpu/ScaledTexture.h>

#include <GLTarrow/gpu/Texture.h>
#include <Tarrow/core/Any.h>

namespace Tarrow {

ScaledTexture::ScaledTexture(const Any& any, const std::shared_ptr<Texture>& defaultTexture) : texture(defaultTexture) {
    Any textureValue;
    Any constantValue(1.0);
    // A table supplies "texture" and "constant", with the constant defaulting to 1. A string is a
    // texture with constant 1. Any other value is the constant, and defaultTexture is kept.
    switch (any.type()) {
    case Any::TABLE:
        textureValue = any.get("texture", Any());
        constantValue = any.get("constant", Any(1.0));
        break;
    case Any::STRING:
        textureValue = any;
        break;
    default:
        constantValue = any;
        break;
    }

    if (!textureValue.isNil()) {
        Texture::Specification specification(textureValue);
        // A bare string always becomes an sRGB8 cube map. A table's texture keeps the
        // specification built from its value.
        if (textureValue.type() == Any::STRING) {
            specification.dimension = Texture::DIM_CUBE_MAP;
            specification.settings = Texture::Settings::cubeMap();
            specification.desiredFormat = ImageFormat::SRGB8();
        }
        texture = Texture::create(specification);
    }
    // This conversion only succeeds if constantValue holds a number.
    constant = float(constantValue.number());
}

} // namespace Tarrow
