// What the texture sources share: settings as texture parameters and the driver answers behind them.
#pragma once

#include <GLTarrow/gpu/Texture.h>

#include <GL/glew.h>

#include <memory>

namespace Tarrow {
class Framebuffer;
}

namespace Tarrow::textureInternal {

/**
 The one framebuffer that clears, copies and texel reads attach a texture to, made on first use.
 Every user empties it again before returning.
*/
const std::shared_ptr<Framebuffer>& textureFramebuffer();

/** Makes unit 0 the active texture unit where the driver has several. */
void activateUnitZero();

/** Whether GL_GENERATE_MIPMAP can be trusted; asked of the driver once per process. */
bool hasAutoMipMap();

/** The texture is bound to target. Multisample textures take no sampling parameter. */
void setAllSettings(GLenum target, const Texture::Settings& settings);

/** Depth comparison of the texture bound to target; nothing without GL_ARB_shadow. */
void setDepthTexParameters(GLenum target, Texture::DepthReadMode mode);

} // namespace Tarrow::textureInternal
