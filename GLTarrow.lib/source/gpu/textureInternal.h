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

/**
 Whether OpenGL can build mip maps for a texture of this target and format: not for multisample
 and rectangle targets, nor for stencil, depth-and-stencil and integer formats.
*/
bool canGenerateMipMaps(GLenum target, const ImageFormat* format);

/**
 The texture (of this format) is bound to target. Multisample textures take no sampling parameter;
 a rectangle target takes no mip-map filter and no repeat, so those settings fall back to their
 plain bilinear or nearest form and to clamping.
*/
void setAllSettings(GLenum target, const ImageFormat* format, const Texture::Settings& settings);

/** Depth comparison of the texture bound to target; nothing without GL_ARB_shadow. */
void setDepthTexParameters(GLenum target, Texture::DepthReadMode mode);

} // namespace Tarrow::textureInternal
