// A texture with a scale factor, as environment maps are given in scene files.
#pragma once

#include <memory>

namespace Tarrow {

class Any;
class Texture;

class ScaledTexture {
public:
    std::shared_ptr<Texture> texture;
    float constant = 1.0f;

    ScaledTexture() = default;
    ScaledTexture(const std::shared_ptr<Texture>& texture, float constant) : texture(texture), constant(constant) {}

    /**
     A table with the keys "texture" and "constant" (other keys are ignored), a texture file
     name, or a number (the constant, keeping the default texture). A texture given as a plain
     file name is a cube map in SRGB8. Needs the OpenGL context: the texture is loaded at once.
    */
    ScaledTexture(const Any& any, const std::shared_ptr<Texture>& defaultTexture);
};

} // namespace Tarrow
