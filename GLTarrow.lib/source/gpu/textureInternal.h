// What the texture sources share: settings as texture parameters and the driver answers behind them.
#pragma once

#include <GLTarrow/gpu/Texture.h>

#include <GL/glew.h>

namespace Tarrow::textureInternal {

/** Whether GL_GENERATE_MIPMAP can be trusted; asked of the driver once per process. */
bool hasAutoMipMap();

/** The texture is bound to target. Multisample textures take no sampling parameter. */
void setAllSettings(GLenum target, const Texture::Settings& settings);

/** Depth comparison of the texture bound to target; nothing without GL_ARB_shadow. */
void setDepthTexParameters(GLenum target, Texture::DepthReadMode mode);

} // namespace Tarrow::textureInternal
