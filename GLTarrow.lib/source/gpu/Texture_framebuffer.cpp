// Texture operations that render into or read from the texture through a framebuffer: copying
// between textures with a shader, clearing, reading single texels, and copying from the screen.
#include <GLTarrow/gpu/Texture.h>

#include "textureInternal.h"

#include <GLTarrow/gpu/Args.h>
#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/glUtilities.h>
#include <GLTarrow/gpu/launchShader.h>
#include <Tarrow/core/debugAssert.h>

namespace Tarrow {

namespace {

// Uses the given device, else the thread's current one; asserting here gives a named error instead
// of a null dereference further down.
RenderDevice& deviceOrCurrent(RenderDevice* renderDevice, const char* operation) {
    RenderDevice* device = (renderDevice != nullptr) ? renderDevice : RenderDevice::current();
    alwaysAssert(device != nullptr, String(operation) + " needs a render device and none is current on this thread");
    return *device;
}

// Depth-stencil formats also land on the depth attachment, since only depthBits is tested; every
// other format goes to colour attachment 0.
GLenum attachmentPointFor(const ImageFormat* format) {
    return (format->depthBits > 0) ? GLenum(GL_DEPTH_ATTACHMENT) : GLenum(GL_COLOR_ATTACHMENT0);
}

/**
 Empties the framebuffer while it is still bound on the device, so that OpenGL drops the texture
 now rather than at the next use: between calls it must hold nothing, not even a detached name.
*/
void releaseAttachments(Framebuffer& framebuffer) {
    framebuffer.clear();
    framebuffer.bind(true, GL_DRAW_FRAMEBUFFER);
}

} // namespace

namespace textureInternal {

// Built on the first call, so that call needs a live GL context. Because every caller shares this
// one object, each caller clears it, attaches its texture and releases it again before returning,
// and none of them may run nested inside another.
const std::shared_ptr<Framebuffer>& textureFramebuffer() {
    // One framebuffer object for every clear, copy and texel read instead of one per texture.
    static const std::shared_ptr<Framebuffer> framebuffer = Framebuffer::create("Texture FBO");
    return framebuffer;
}

} // namespace textureInternal

void Texture::copy(const std::shared_ptr<Texture>& source, const std::shared_ptr<Texture>& destination,
                   int sourceMipLevel, int destinationMipLevel, const Vector2int16& shift, int destinationCubeFace,
                   RenderDevice* renderDevice, bool resize) {
    alwaysAssert(source != nullptr && destination != nullptr, "Both textures sent to Texture::copy must already exist");
    const bool isDepth = source->format()->depthBits > 0;
    if (isDepth) {
        alwaysAssert(sourceMipLevel == 0 && destinationMipLevel == 0,
                     "Texture::copy only defined for mipLevel 0 for depth textures");
    }
    alwaysAssert(isDepth == (destination->format()->depthBits > 0),
                 "Cannot copy color texture to depth texture or vice-versa");
    alwaysAssert(source->dimension() == DIM_2D, "Texture::copy only defined for 2D textures");
    RenderDevice& device = deviceOrCurrent(renderDevice, "Texture::copy");

    // The destination is sized before it is attached, so the framebuffer sees the new storage.
    // With differing levels only level 0 of the destination may be resized: level 2 of a 512x256
    // source gives scale 4 and a 128x64 destination.
    if (resize) {
        if (sourceMipLevel == destinationMipLevel) {
            destination->resize(source->width(), source->height());
        } else {
            alwaysAssert(destinationMipLevel == 0, "If miplevels mismatch, dstMipLevel must be 0 in Texture::copy");
            const int scale = 1 << sourceMipLevel;
            destination->resize(source->width() / scale, source->height() / scale);
        }
    }

    const std::shared_ptr<Framebuffer>& framebuffer = textureInternal::textureFramebuffer();
    // Cleared again before attaching, so the destination level and face are the only attachment.
    framebuffer->clear();
    framebuffer->set(attachmentPointFor(destination->format()), destination, destinationCubeFace,
                     destinationMipLevel);

    device.push2D(framebuffer);
    device.setSRGBConversion(true);
    if (isDepth) {
        device.setDepthClearValue(1.0f);
        device.setDepthWrite(true);
    } else {
        device.setColorClearValue(Color4(0.0f, 0.0f, 0.0f, 0.0f));
    }
    // Clearing first fixes the texels the shifted shader copy does not reach: 0 in every colour
    // channel, or depth 1.
    device.clear(true, true, true);

    Args args;
    args.setUniform("mipLevel", sourceMipLevel);
    args.setUniform("src", source);
    args.setUniform("shift", shift);
    args.setMacro("DEPTH", isDepth ? 1 : 0);
    // The rectangle covers the whole viewport, which is the attached destination level, so the
    // shader writes every destination texel.
    args.setRect(device.viewport(), -1.0f);
    LAUNCH_SHADER("Texture_copy.*", args);

    // Attachments are dropped while the framebuffer is still bound, and only then is the device
    // state restored.
    releaseAttachments(*framebuffer);
    device.popState();
}

void Texture::clear(int cubeFace, int mipLevel, RenderDevice* renderDevice) {
    RenderDevice& device = deviceOrCurrent(renderDevice, "Texture::clear");
    const std::shared_ptr<Framebuffer>& framebuffer = textureInternal::textureFramebuffer();
    framebuffer->clear();
    framebuffer->set(attachmentPointFor(m_format), sharedThis<Texture>(), cubeFace, mipLevel);
    device.pushState(framebuffer);
    // Clears colour, depth and stencil with whatever clear values the device state holds; nothing
    // here sets them.
    device.clear(true, true, true);
    releaseAttachments(*framebuffer);
    device.popState();
}

Color4 Texture::readTexel(int x, int y, RenderDevice* renderDevice) {
    RenderDevice& device = deviceOrCurrent(renderDevice, "Texture::readTexel");
    const std::shared_ptr<Framebuffer>& framebuffer = textureInternal::textureFramebuffer();
    const bool isDepth = m_format->depthBits > 0;
    framebuffer->clear();
    // No face or level is given, so the defaults of set decide which image is read.
    framebuffer->set(attachmentPointFor(m_format), sharedThis<Texture>());

    Color4 texel(0.0f, 0.0f, 0.0f, 0.0f);
    device.pushState(framebuffer);
    if (isDepth) {
        // Coordinates follow OpenGL's window convention, with (0, 0) the bottom-left texel. A
        // depth value is copied into all four channels, so callers can read it from any of them.
        glReadPixels(x, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &texel.r);
        texel.g = texel.b = texel.a = texel.r;
    } else {
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_FLOAT, &texel.r);
    }
    releaseAttachments(*framebuffer);
    device.popState();
    return texel;
}

void Texture::copyFromScreen(const Rect2D& rectangle, const ImageFormat* format) {
    // Saves all server and client state because the code below changes the active unit, enables a
    // target and binds a texture; the pops at the end restore it.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
    textureInternal::activateUnitZero();

    if (format != nullptr) {
        // A null format keeps the current one, which then sets the GL internal format of the copy.
        m_format = format;
    }
    // The size recorded is the size handed to OpenGL, so fractional rectangles cannot disagree.
    // An empty rectangle has NaN corners: it copies nothing from the origin.
    const bool empty = rectangle.isEmpty();
    // For non-negative values adding 0.5 and truncating rounds to nearest: x0 = 10.6 and width =
    // 99.4 become 11 and 99.
    const int x = empty ? 0 : int(rectangle.x0() + 0.5f);
    const int y = empty ? 0 : int(rectangle.y0() + 0.5f);
    const int width = empty ? 0 : int(rectangle.width() + 0.5f);
    const int height = empty ? 0 : int(rectangle.height() + 0.5f);
    m_width = width;
    m_height = height;
    m_depth = 1;

    const GLenum target = openGLTextureTarget();
    // Only this target is left enabled while level 0 is redefined from the current read buffer.
    glDisableAllTextures();
    glEnable(target);
    glBindTexture(target, m_textureID);
    glCopyTexImage2D(target, 0, m_format->openGLFormat, x, y, width, height, 0);
    // Filtering, wrap and the other settings are applied again to the newly defined image.
    textureInternal::setAllSettings(target, m_format, m_settings);
    glDisable(target);

    glPopClientAttrib();
    glPopAttrib();
}

} // namespace Tarrow
