// The texture object, its upload routine, the settings-to-parameters step and the live-texture registry.
//
// Sections: driver answers kept for the process; settings as texture parameters; per-image
// upload and statistics; the upload routine and the other ways in; the object and the registry.
#include <GLTarrow/gpu/Texture.h>

#include "textureInternal.h"

#include <GLTarrow/gpu/GLCaps.h>
#include <GLTarrow/platform/glContext.h>
#include <Tarrow/core/Log.h>
#include <Tarrow/core/System.h>
#include <Tarrow/core/Table.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/image/CPUPixelTransferBuffer.h>
#include <Tarrow/image/PixelTransferBuffer.h>
#include <Tarrow/image/normalMap.h>

#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace Tarrow {

namespace {

// ---------------------------------------------------------------------------------------------------------------
// Driver answers kept for the process

bool supportsAnisotropy() {
    // Computed on the first call and kept for the process, so every later texture skips the
    // extension-string search.
    static const bool value = GLCaps::supports("GL_EXT_texture_filter_anisotropic");
    return value;
}

// Unlike the anisotropy answer, this one is not cached: each call with a mip-mapped interpolate
// mode searches the extension list again, and either extension name is accepted.
bool supportsLODRange() {
    return GLCaps::supports("GL_EXT_texture_lod") || GLCaps::supports("GL_SGIS_texture_lod");
}

// Saves the whole GL attribute state around texture work, so the render device's mirrored state
// stays true; the unpack buffer binding is not part of that state and is parked separately so
// that client pointers are never taken for buffer offsets.
class SavedTextureState {
public:
    // The constructor and destructor must run on the thread that owns the current GL context.
    // Keeping the object in a block scope makes the restore happen when that block ends, including
    // when an exception is thrown.
    SavedTextureState() {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
        glGetIntegerv(GL_PIXEL_UNPACK_BUFFER_BINDING, &m_unpackBuffer);
        // Unbinding the unpack buffer makes glTexImage read the byte pointers as client memory.
        // The binding is only touched when one was set.
        if (m_unpackBuffer != 0) {
            glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        }
        // Later bind calls then change unit 0's binding, which the pushed attribute state brings
        // back.
        textureInternal::activateUnitZero();
    }
    // The steps run in the reverse order of the constructor: the unpack buffer is rebound before
    // the pushed attribute stacks are popped.
    ~SavedTextureState() {
        if (m_unpackBuffer != 0) {
            glBindBuffer(GL_PIXEL_UNPACK_BUFFER, GLuint(m_unpackBuffer));
        }
        glPopClientAttrib();
        glPopAttrib();
    }
    SavedTextureState(const SavedTextureState&) = delete;
    SavedTextureState& operator=(const SavedTextureState&) = delete;

private:
    // Zero means no buffer was bound, so neither end touches the binding.
    GLint m_unpackBuffer = 0;
};

// ---------------------------------------------------------------------------------------------------------------
// Per-image upload and statistics

struct Statistics {
    // Each channel stays NaN unless statistics are computed, and a texture made without them keeps
    // NaN min, max and mean.
    Color4 min = Color4::nan();
    Color4 max = Color4::nan();
    Color4 mean = Color4::nan();
};

// Only RGB8 and RGBA8 data with a positive size is measured; any other format, a null pointer or
// an empty size returns the all-NaN result.
Statistics computeStatistics(const uint8_t* bytes, GLenum internalFormat, int width, int height) {
    Statistics result;
    if (bytes == nullptr || (internalFormat != GL_RGB8 && internalFormat != GL_RGBA8) || width <= 0 || height <= 0) {
        return result;
    }
    const int channels = (internalFormat == GL_RGBA8) ? 4 : 3;
    // RGB8 has no alpha: its alpha statistics are 1.
    uint8_t low[4] = {255, 255, 255, 255};
    // Starting low at 255 and high at 0 makes the first texel set both. For three channels, the
    // alpha slot is never visited in the loop, so the 255 start values become both its min and its
    // max.
    uint8_t high[4] = {0, 0, 0, uint8_t((channels == 3) ? 255 : 0)};
    double total[4] = {0.0, 0.0, 0.0, 0.0};
    // Each row's sum is scaled to a 0..1 row mean before it is added, so the total stays near
    // height rather than width*height*255. For example, a 2x1 RGB row with red values 0 and 255
    // sums to 255, and 255 * 1/(2*255) gives 0.5.
    const double rowScale = 1.0 / (double(width) * 255.0);
    for (int y = 0; y < height; ++y) {
        double rowSum[4] = {0.0, 0.0, 0.0, 0.0};
        // Rows are assumed tightly packed with no padding, at width*channels bytes per row.
        const uint8_t* texel = bytes + size_t(y) * size_t(width) * size_t(channels);
        for (int x = 0; x < width; ++x, texel += channels) {
            for (int c = 0; c < channels; ++c) {
                low[c] = std::min(low[c], texel[c]);
                high[c] = std::max(high[c], texel[c]);
                rowSum[c] += texel[c];
            }
        }
        for (int c = 0; c < channels; ++c) {
            total[c] += rowSum[c] * rowScale;
        }
        if (channels == 3) {
            // Adds one per row so the alpha mean comes out as height/height = 1 for RGB data.
            total[3] += 1.0;
        }
    }
    result.min = Color4(low[0] / 255.0f, low[1] / 255.0f, low[2] / 255.0f, low[3] / 255.0f);
    result.max = Color4(high[0] / 255.0f, high[1] / 255.0f, high[2] / 255.0f, high[3] / 255.0f);
    // Dividing the per-row means by height gives the mean over the whole image.
    result.mean = Color4(float(total[0] / height), float(total[1] / height), float(total[2] / height),
                         float(total[3] / height));
    return result;
}

// Four 256-entry tables, built once per upload, so each texel costs only look-ups.
void applyModulateAndGamma(ImageFormat::Code code, uint8_t* bytes, size_t byteCount, const Color4& modulate,
                           float gammaAdjust) {
    // Each table maps a stored byte to its modulated and gamma-adjusted byte.
    uint8_t table[4][256];
    const float channelFactor[4] = {modulate.r, modulate.g, modulate.b, modulate.a};
    for (int c = 0; c < 4; ++c) {
        for (int j = 0; j < 256; ++j) {
            // Adding 0.5 before the int cast rounds to nearest, and the clamp keeps a modulate
            // factor above 1 within a byte. For example, j = 128 with factor 1 and gamma 1 gives
            // 128/255*255 + 0.5 = 128.5, which truncates to 128.
            const float value = std::pow(float(j) * channelFactor[c] * (1.0f / 255.0f), gammaAdjust) * 255.0f + 0.5f;
            table[c][j] = uint8_t(std::clamp(int(value), 0, 255));
        }
    }
    // L8 uses only table 0, so a luminance image is scaled by modulate.r. RGB8 uses the first
    // three tables, and any other code is treated as four channels.
    const int channels = (code == ImageFormat::CODE_L8) ? 1 : (code == ImageFormat::CODE_RGB8) ? 3 : 4;
    // The condition stops before a partial texel, so trailing bytes short of a whole texel are
    // left unchanged.
    for (size_t i = 0; i + size_t(channels) <= byteCount; i += size_t(channels)) {
        for (int c = 0; c < channels; ++c) {
            bytes[i + size_t(c)] = table[c][bytes[i + size_t(c)]];
        }
    }
}

/** One image of an upload; its arguments as they were given to the upload routine. */
struct ImageUpload {
    // This is either the texture's own target or, for six-face levels, one of the cube face
    // targets.
    GLenum target = 0;
    // Null is allowed. GL then allocates the storage without filling it, and scaling and
    // statistics are skipped.
    const void* bytes = nullptr;
    const ImageFormat* sourceFormat = nullptr;
    GLenum desiredInternalFormat = 0;
    int width = 0;
    int height = 0;
    int depth = 1;
    int level = 0;
    float scaleFactor = 1.0f;
    bool computeStatistics = false;
    // This is used only when the target is GL_TEXTURE_2D_MULTISAMPLE.
    int samples = 1;
};

/** Uploads one image; returns the size it has on the GPU, which differs from the given one when scaled. */
void createTexture(const ImageUpload& upload, int& storedWidth, int& storedHeight, Statistics& statistics) {
    const ImageFormat* source = upload.sourceFormat;
    // Whole bytes per pixel. For compressed formats, the compressed size below multiplies this by
    // the number of 4x4 blocks.
    const int bytesPerPixel = source->cpuBitsPerPixel / 8;
    const GLenum baseFormat = source->openGLBaseFormat;
    const GLenum dataType = source->openGLDataFormat;
    int width = upload.width;
    int height = upload.height;
    storedWidth = width;
    storedHeight = height;

    if (upload.computeStatistics) {
        // Statistics are taken from the unscaled source bytes and overwrite whatever the previous
        // image of the same upload stored in the shared Statistics.
        statistics = computeStatistics(static_cast<const uint8_t*>(upload.bytes), source->openGLFormat, width, height);
    }

    // 3D images never go through the scaler or the size limit; they are passed straight to
    // glTexImage3D.
    if (upload.target == GL_TEXTURE_3D) {
        glTexImage3D(upload.target, upload.level, GLint(upload.desiredInternalFormat), width, height, upload.depth, 0,
                     baseFormat, dataType, upload.bytes);
        return;
    }

    const bool isCubeFace =
        upload.target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && upload.target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z;
    const bool isPlane = upload.target == GL_TEXTURE_2D || upload.target == GL_TEXTURE_2D_MULTISAMPLE;
    if (!isCubeFace && !isPlane && upload.target != GL_TEXTURE_RECTANGLE) {
        // GL_TEXTURE_CUBE_MAP itself takes no image.
        return;
    }

    std::vector<uint8_t> scaled;
    const void* pixels = upload.bytes;
    // Cube faces have their own size limit, which can differ from the 2D limit.
    const int limit = isCubeFace ? GLCaps::maxCubeMapTextureSize() : GLCaps::maxTextureSize();
    // Block-compressed data cannot be resampled texel by texel; it goes up as it is.
    if ((isCubeFace || isPlane) && !source->compressed && upload.bytes != nullptr &&
        (upload.scaleFactor != 1.0f || width > limit || height > limit)) {
        // Width and height are clamped independently, so an 8192 x 4096 image with a 4096 limit
        // and scale 1 becomes 4096 x 4096, and its aspect ratio is not kept.
        const int newWidth = std::clamp(int(float(width) * upload.scaleFactor), 1, limit);
        const int newHeight = std::clamp(int(float(height) * upload.scaleFactor), 1, limit);
        if (width > limit || height > limit) {
            logPrintf("WARNING: %d x %d texture exceeded maximum size and was resized to %d x %d\n", width, height,
                      newWidth, newHeight);
        }
        // A multisample texture takes no pixel data, so only its size changes and no scaling is
        // done.
        if (upload.target != GL_TEXTURE_2D_MULTISAMPLE) {
            scaled.resize(size_t(newWidth) * size_t(newHeight) * size_t(bytesPerPixel));
            // The scaler honours the pack state for its output: rows must be packed like the input.
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            gluScaleImage(baseFormat, width, height, dataType, upload.bytes, newWidth, newHeight, dataType,
                          scaled.data());
            pixels = scaled.data();
        }
        width = newWidth;
        height = newHeight;
        storedWidth = width;
        storedHeight = height;
    }

    if (source->compressed) {
        // The size is in 4x4 blocks rounded up. For example, 10 x 6 gives 3 * 2 = 6 blocks, times
        // bytesPerPixel.
        const GLsizei byteCount = GLsizei(((width + 3) / 4) * ((height + 3) / 4) * bytesPerPixel);
        // The compressed format itself is used as the internal format, which is why fromMemory
        // makes the desired format equal to the source format for compressed data.
        glCompressedTexImage2DARB(upload.target, upload.level, source->openGLFormat, width, height, 0, byteCount,
                                  pixels);
    } else if (upload.target == GL_TEXTURE_2D_MULTISAMPLE) {
        // Fixed sample locations are not requested, and no pixels are passed.
        glTexImage2DMultisample(upload.target, upload.samples, upload.desiredInternalFormat, width, height, GL_FALSE);
    } else {
        glTexImage2D(upload.target, upload.level, GLint(upload.desiredInternalFormat), width, height, 0, baseFormat,
                     dataType, pixels);
    }
}

/** Reads the error of an image upload; true for GL_OUT_OF_MEMORY. Every other error is drained and ignored. */
bool uploadRanOutOfMemory() {
    // The loop stops at the first GL_OUT_OF_MEMORY it reads, so any errors queued after it stay
    // queued.
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
        if (error == GL_OUT_OF_MEMORY) {
            return true;
        }
    }
    return false;
}

using Registry = Table<uint64_t, std::weak_ptr<Texture>>;

// The table holds weak references keyed by each texture's address, so it never keeps a texture
// alive. It is created on first use.
Registry& registry() {
    static Registry table;
    return table;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Settings as texture parameters

namespace textureInternal {

void activateUnitZero() {
    // Without the multitexture extension there is only one unit, and nothing needs to change.
    if (GLCaps::supports_GL_ARB_multitexture()) {
        glActiveTextureARB(GL_TEXTURE0);
    }
}

bool hasAutoMipMap() {
    // Automatic generation is counted as available only when the extension exists and the driver
    // reports neither mip-map bug. The result is cached on first call.
    static const bool value = GLCaps::supports_GL_SGIS_generate_mipmap() && !GLCaps::mipMapGenerationBug() &&
                              !GLCaps::mipMapReadbackBug();
    return value;
}


// Does nothing without ARB_shadow. Otherwise a depth texture reads as luminance.
void setDepthTexParameters(GLenum target, Texture::DepthReadMode mode) {
    if (!GLCaps::supports_GL_ARB_shadow()) {
        return;
    }
    glTexParameteri(target, GL_DEPTH_TEXTURE_MODE, GL_LUMINANCE);
    if (mode == Texture::DEPTH_NORMAL) {
        glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_NONE);
    } else {
        glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_R_TO_TEXTURE);
        // Any mode other than DEPTH_NORMAL and DEPTH_LEQUAL compares with GL_GEQUAL.
        glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC, (mode == Texture::DEPTH_LEQUAL) ? GL_LEQUAL : GL_GEQUAL);
    }
}

// A null format counts as mip-mappable, so the answer then rests only on the target.
bool canGenerateMipMaps(GLenum target, const ImageFormat* format) {
    if (target == GL_TEXTURE_2D_MULTISAMPLE || target == GL_TEXTURE_RECTANGLE) {
        return false;
    }
    return format == nullptr ||
           (format->stencilBits == 0 && format->numberFormat != ImageFormat::NUMBER_FORMAT_INTEGER);
}

void setAllSettings(GLenum target, const ImageFormat* format, const Texture::Settings& settings) {
    // Multisample textures take no sampler parameters, so nothing is set for them.
    if (target == GL_TEXTURE_2D_MULTISAMPLE) {
        return;
    }
    const bool rectangle = target == GL_TEXTURE_RECTANGLE;

    GLenum wrap = 0;
    switch (settings.wrapMode) {
    case WrapMode::CLAMP:
        // Falls back to GL_CLAMP when edge clamping is missing, which can blend in the border at
        // the edges.
        wrap = GLCaps::supports_GL_EXT_texture_edge_clamp() ? GL_CLAMP_TO_EDGE : GL_CLAMP;
        break;
    case WrapMode::TILE:
        // Rectangle textures do not accept GL_REPEAT, so tiling is downgraded to an edge clamp for
        // them.
        wrap = rectangle ? GL_CLAMP_TO_EDGE : GL_REPEAT;
        break;
    case WrapMode::ZERO: {
        const GLfloat transparentBlack[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        // The border colour is set before the wrap mode, so the zero outside the edges holds even
        // where only GL_CLAMP is available.
        glTexParameterfv(target, GL_TEXTURE_BORDER_COLOR, transparentBlack);
        wrap = GLCaps::supports_GL_ARB_texture_border_clamp() ? GL_CLAMP_TO_BORDER : GL_CLAMP;
        break;
    }
    case WrapMode::IGNORE:
    case WrapMode::ERROR:
        // These two modes leave wrap at 0, so the texture keeps whatever wrap parameters it
        // already had.
        break;
    }
    // The R coordinate is set for 2D targets too, and it only takes effect on 3D and cube maps.
    if (wrap != 0) {
        glTexParameteri(target, GL_TEXTURE_WRAP_S, GLint(wrap));
        glTexParameteri(target, GL_TEXTURE_WRAP_T, GLint(wrap));
        glTexParameteri(target, GL_TEXTURE_WRAP_R, GLint(wrap));
    }

    Texture::InterpolateMode interpolateMode = settings.interpolateMode;
    if (rectangle) {
        // A rectangle has one level: the mip-map modes become the filter they use within a level.
        interpolateMode = (interpolateMode == Texture::NEAREST_MIPMAP || interpolateMode == Texture::NEAREST_NO_MIPMAP)
                              ? Texture::NEAREST_NO_MIPMAP
                              : Texture::BILINEAR_NO_MIPMAP;
    }
    const bool mipMapped =
        interpolateMode != Texture::BILINEAR_NO_MIPMAP && interpolateMode != Texture::NEAREST_NO_MIPMAP;
    // The LOD clamp only matters when mip levels are sampled, so it is skipped otherwise.
    if (mipMapped && supportsLODRange()) {
        glTexParameteri(target, GL_TEXTURE_MAX_LOD, settings.maxMipMap);
        glTexParameteri(target, GL_TEXTURE_MIN_LOD, settings.minMipMap);
    }

    bool generate = false;
    switch (interpolateMode) {
    case Texture::BILINEAR_NO_MIPMAP:
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        break;
    case Texture::TRILINEAR_MIPMAP:
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        // Trilinear filtering without mip maps would sample undefined levels.
        generate = hasAutoMipMap();
        break;
    case Texture::BILINEAR_MIPMAP:
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
        // Unlike the trilinear case, generation here also needs settings.autoMipMap.
        generate = hasAutoMipMap() && settings.autoMipMap;
        break;
    case Texture::NEAREST_MIPMAP:
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
        generate = hasAutoMipMap() && settings.autoMipMap;
        break;
    case Texture::NEAREST_NO_MIPMAP:
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        break;
    }
    // Generation is requested only when the target and format allow it, so integer and stencil
    // formats never ask for it.
    if (generate && canGenerateMipMaps(target, format)) {
        glTexParameteri(target, GL_GENERATE_MIPMAP, 1);
    }

    // Anisotropy only applies under mip-mapped minification, so it is set only for the mip modes.
    if (mipMapped && supportsAnisotropy()) {
        // The settings keep what they ask; a driver whose anisotropic filter can run unbounded gets 1.
        glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                        GLCaps::anisotropicFilterBug() ? 1.0f : settings.maxAnisotropy);
    }
    // A zero bias is skipped, which leaves GL's default in place.
    if (settings.mipBias != 0.0f) {
        glTexParameterf(target, GL_TEXTURE_LOD_BIAS, settings.mipBias);
    }
    setDepthTexParameters(target, settings.depthReadMode);
}

} // namespace textureInternal

using textureInternal::hasAutoMipMap;
using textureInternal::setAllSettings;

// ---------------------------------------------------------------------------------------------------------------
// The upload routine and the other ways in

bool Texture::hasMipMaps(InterpolateMode mode) {
    // Each valid mode returns here. A value outside the enum falls through to the assertion.
    switch (mode) {
    case BILINEAR_NO_MIPMAP:
    case NEAREST_NO_MIPMAP:
        return false;
    case TRILINEAR_MIPMAP:
    case BILINEAR_MIPMAP:
    case NEAREST_MIPMAP:
        return true;
    }
    alwaysAssert(false, "Illegal interpolate mode");
    return false;
}

GLenum Texture::openGLTextureTarget(Dimension dimension, int numSamples) {
    switch (dimension) {
    case DIM_2D:
        // Two or more samples select the multisample target, so a numSamples of 0 or 1 gives an
        // ordinary 2D texture.
        return (numSamples >= 2) ? GLenum(GL_TEXTURE_2D_MULTISAMPLE) : GLenum(GL_TEXTURE_2D);
    case DIM_3D:
        return GL_TEXTURE_3D;
    case DIM_2D_RECT:
        return GL_TEXTURE_RECTANGLE;
    case DIM_CUBE_MAP:
        return GL_TEXTURE_CUBE_MAP;
    }
    // A dimension outside the enum gives target 0.
    return 0;
}

std::shared_ptr<Texture> Texture::fromMemory(const String& name, const MipsAndFaces& givenBytes,
                                             const ImageFormat* sourceFormat, int width, int height, int depth,
                                             const ImageFormat* desiredFormat, Dimension dimension,
                                             const Settings& settings, const Preprocess& preprocess,
                                             bool preferSRGBForAuto) {
    alwaysAssert(sourceFormat != nullptr, "Texture::fromMemory(): the source format is required");
    alwaysAssert(width >= 0 && height >= 0 && depth >= 0, "Texture::fromMemory(): negative size");

    // This copies the array of pointers, not the pixels, so replacing an entry below leaves the
    // caller's array unchanged.
    MipsAndFaces bytes = givenBytes;

    // The caller's bytes are never changed: modulation works on private copies.
    std::vector<std::unique_ptr<void, void (*)(void*)>> privateCopies;
    const ImageFormat::Code code = sourceFormat->code;
    // Modulation runs only for 8-bit L, RGB and RGBA sources, and only when modulate or gamma
    // differs from the identity. All other formats go up unchanged.
    if ((preprocess.modulate != Color4(1.0f, 1.0f, 1.0f, 1.0f) || preprocess.gammaAdjust != 1.0f) &&
        (code == ImageFormat::CODE_L8 || code == ImageFormat::CODE_RGB8 || code == ImageFormat::CODE_RGBA8)) {
        int levelWidth = width;
        int levelHeight = height;
        for (int level = 0; level < bytes.size(); ++level) {
            // Bits are rounded up to whole bytes. For example, a 4x4 RGB8 level with depth 1 has
            // 16*24 = 384 bits, which gives (384+7)/8 = 48 bytes. The next level then uses 2x2.
            const size_t byteCount =
                (size_t(levelWidth) * size_t(levelHeight) * size_t(sourceFormat->cpuBitsPerPixel) * size_t(depth) + 7) /
                8;
            for (int face = 0; face < bytes[level].size(); ++face) {
                // Null faces allocate storage only, so they have nothing to modulate.
                if (bytes[level][face] == nullptr) {
                    continue;
                }
                // At least one byte is requested, so the allocator is never asked for zero.
                void* copy = System::alignedMalloc(std::max<size_t>(byteCount, 1), 16);
                // The copy is owned before memcpy runs, so it is freed on every exit from
                // fromMemory. This happens after the upload that reads it.
                privateCopies.emplace_back(copy, &System::alignedFree);
                std::memcpy(copy, bytes[level][face], byteCount);
                applyModulateAndGamma(code, static_cast<uint8_t*>(copy), byteCount, preprocess.modulate,
                                      preprocess.gammaAdjust);
                bytes[level][face] = copy;
            }
            levelWidth = std::max(1, levelWidth / 2);
            levelHeight = std::max(1, levelHeight / 2);
        }
    }

    std::shared_ptr<CPUPixelTransferBuffer> normalMap;
    if (preprocess.computeNormalMap) {
        // Only the first face of level 0 is read as the height field.
        alwaysAssert(bytes.size() > 0 && bytes[0].size() > 0 && bytes[0][0] != nullptr && !sourceFormat->compressed,
                     "Texture::fromMemory(): a normal map needs the uncompressed height image");
        normalMap = computeNormalMap(width, height, sourceFormat->numComponents,
                                     static_cast<const uint8_t*>(bytes[0][0]), preprocess.bumpMapPreprocess);
        // The result replaces every level and face with the single RGBA8 normal map, so a cube map
        // or a mip chain becomes one image.
        bytes.clear();
        bytes.append(Array<const void*>(static_cast<const void*>(normalMap->mapRead())));
        sourceFormat = ImageFormat::RGBA8();
        if (desiredFormat == nullptr) {
            desiredFormat = ImageFormat::RGBA8();
        }
    }
    // Declared after normalMap, so at function exit the buffer is unmapped before the pointer to
    // it is released.
    struct UnmapOnExit {
        std::shared_ptr<CPUPixelTransferBuffer>& buffer;
        ~UnmapOnExit() {
            if (buffer) {
                buffer->unmap();
            }
        }
    } unmapOnExit{normalMap};

    if (desiredFormat == nullptr) {
        // An automatic choice becomes the sRGB variant only when the caller asks for it.
        desiredFormat = preferSRGBForAuto ? sourceFormat->sRGBVariant() : sourceFormat;
    }
    if (sourceFormat->compressed) {
        desiredFormat = sourceFormat;
    }
    // On drivers with the readback bug, RGB8 storage is widened to RGBA8.
    if (GLCaps::mipMapReadbackBug() && desiredFormat == ImageFormat::RGB8()) {
        desiredFormat = ImageFormat::RGBA8();
    }

    const GLenum target = openGLTextureTarget(dimension, settings.numSamples);
    GLuint textureID = 0;
    glGenTextures(1, &textureID);

    Statistics statistics;
    int storedWidth = width;
    int storedHeight = height;
    bool outOfMemory = false;
    {
        SavedTextureState saved;
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glBindTexture(target, textureID);

        if (textureInternal::canGenerateMipMaps(target, desiredFormat) && hasMipMaps(settings.interpolateMode) &&
            hasAutoMipMap() && bytes.size() == 1) {
            glTexParameteri(target, GL_GENERATE_MIPMAP, GL_TRUE);
        }

        int levelWidth = width;
        int levelHeight = height;
        // Each level halves with a floor of 1. For example, 5x3 becomes 2x1 and then 1x1.
        for (int level = 0; level < bytes.size() && !outOfMemory; ++level) {
            const int faces = bytes[level].size();
            for (int face = 0; face < faces && !outOfMemory; ++face) {
                ImageUpload upload;
                // A level with exactly six entries is taken as cube faces in POSITIVE_X,
                // NEGATIVE_X, POSITIVE_Y, NEGATIVE_Y, POSITIVE_Z, NEGATIVE_Z order.
                upload.target = (faces == 6) ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : target;
                upload.bytes = bytes[level][face];
                upload.sourceFormat = sourceFormat;
                upload.desiredInternalFormat = desiredFormat->openGLFormat;
                upload.width = levelWidth;
                upload.height = levelHeight;
                upload.depth = depth;
                upload.level = level;
                upload.scaleFactor = preprocess.scaleFactor;
                upload.computeStatistics = preprocess.computeMinMaxMean;
                upload.samples = settings.numSamples;
                int uploadedWidth = 0;
                int uploadedHeight = 0;
                createTexture(upload, uploadedWidth, uploadedHeight, statistics);
                // Only the base image's stored size becomes the texture's size.
                if (level == 0 && face == 0) {
                    storedWidth = uploadedWidth;
                    storedHeight = uploadedHeight;
                }
                // Errors are read after each image, so the first out-of-memory failure stops the
                // remaining uploads.
                outOfMemory = uploadRanOutOfMemory();
            }
            levelWidth = std::max(1, levelWidth / 2);
            levelHeight = std::max(1, levelHeight / 2);
        }
    }
    if (outOfMemory) {
        // The saved state has already been restored when the block ended, so the name is deleted
        // and the exception thrown with the caller's bindings in place.
        glDeleteTextures(1, &textureID);
        throw String("The texture map was too large (GL_OUT_OF_MEMORY)");
    }

    // The texture is marked opaque from the desired format, not the source format.
    std::shared_ptr<Texture> texture(
        new Texture(name, textureID, dimension, desiredFormat, desiredFormat->opaque, settings));
    // What the GPU holds, which a scaled upload made smaller than what was given.
    texture->m_width = storedWidth;
    texture->m_height = storedHeight;
    texture->m_depth = depth;
    texture->m_min = statistics.min;
    texture->m_max = statistics.max;
    texture->m_mean = statistics.mean;

    // Keyed by the object's address. An address reused after a texture dies overwrites the expired
    // entry.
    registry().set(uint64_t(reinterpret_cast<uintptr_t>(texture.get())), texture);
    return texture;
}

std::shared_ptr<Texture> Texture::fromMemory(const String& name, const void* bytes, const ImageFormat* sourceFormat,
                                             int width, int height, int depth, const ImageFormat* desiredFormat,
                                             Dimension dimension, const Settings& settings,
                                             const Preprocess& preprocess, bool preferSRGBForAuto) {
    // One level with one face. createEmpty passes null here to allocate storage without data.
    MipsAndFaces levels;
    levels.append(Array<const void*>(bytes));
    return fromMemory(name, levels, sourceFormat, width, height, depth, desiredFormat, dimension, settings, preprocess,
                      preferSRGBForAuto);
}

std::shared_ptr<Texture> Texture::fromPixelTransferBuffer(const String& name,
                                                          const std::shared_ptr<PixelTransferBuffer>& buffer,
                                                          const ImageFormat* desiredFormat, Dimension dimension,
                                                          const Settings& settings, const Preprocess& preprocess) {
    // The buffer must stay mapped until fromMemory has uploaded the data; the unmap guard below
    // runs only after it returns.
    alwaysAssert(buffer != nullptr, "Texture::fromPixelTransferBuffer(): no buffer");
    // The upload reads packed rows; a padded buffer would be read at the wrong offsets.
    alwaysAssert(buffer->rowStride() == size_t(buffer->width()) * size_t(buffer->format()->cpuBitsPerPixel) / 8 ||
                     buffer->format()->compressed,
                 "Texture::fromPixelTransferBuffer(): rows must be packed");
    // Defaulting to the buffer's own format means no sRGB variant is chosen automatically.
    if (desiredFormat == nullptr) {
        desiredFormat = buffer->format();
    }
    const void* bytes = buffer->mapRead();
    struct UnmapOnExit {
        PixelTransferBuffer& buffer;
        ~UnmapOnExit() { buffer.unmap(); }
    } unmapOnExit{*buffer};
    return fromMemory(name, bytes, buffer->format(), buffer->width(), buffer->height(), buffer->depth(), desiredFormat,
                      dimension, settings, preprocess, false);
}

std::shared_ptr<Texture> Texture::createEmpty(const String& name, int width, int height, const ImageFormat* format,
                                              Dimension dimension, const Settings& settings, int depth) {
    alwaysAssert(format != nullptr, "Texture::createEmpty(): the format is required");
    std::shared_ptr<Texture> texture;
    if (dimension == DIM_CUBE_MAP) {
        MipsAndFaces levels;
        // Six null faces give each cube face target its own allocation. A single null pointer
        // would go to GL_TEXTURE_CUBE_MAP, which takes no image.
        levels.append(Array<const void*>({nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}));
        texture = fromMemory(name, levels, format, width, height, depth, format, DIM_CUBE_MAP, settings,
                             Preprocess::defaults(), false);
    } else {
        texture = fromMemory(name, static_cast<const void*>(nullptr), format, width, height, depth, format, dimension,
                             settings, Preprocess::defaults(), false);
    }
    if (format->depthBits > 0) {
        // Depth formats get the depth-buffer display mapping rather than the format's default.
        texture->m_visualization = Visualization::depthBuffer();
    }
    if (hasMipMaps(settings.interpolateMode)) {
        // The empty base level is expanded into a full chain, so sampling with a mip filter has
        // every level defined.
        texture->generateMipMaps();
    }
    return texture;
}

void Texture::generateMipMaps() {
    const GLenum target = openGLTextureTarget();
    if (!textureInternal::canGenerateMipMaps(target, m_format)) {
        // Multisample and rectangle textures have exactly one level; OpenGL refuses to build
        // levels of stencil and integer formats.
        return;
    }
    // Pushing GL_TEXTURE_BIT keeps the caller's texture binding around the bind and generation.
    glPushAttrib(GL_TEXTURE_BIT);
    glBindTexture(target, m_textureID);
    glGenerateMipmap(target);
    glPopAttrib();
}

// ---------------------------------------------------------------------------------------------------------------
// The object and the registry

Texture::Texture(const String& name, GLuint textureID, Dimension dimension, const ImageFormat* format, bool opaque,
                 const Settings& settings)
    : m_textureID(textureID), m_settings(settings), m_name(name), m_dimension(dimension), m_opaque(opaque),
      m_format(format), m_min(Color4::nan()), m_max(Color4::nan()), m_mean(Color4::nan()),
      m_visualization(Visualization::defaultsFor(format)) {
    // The settings are applied here with the caller's bindings saved. This happens after
    // fromMemory's own saved block has ended.
    SavedTextureState saved;
    const GLenum target = openGLTextureTarget();
    glBindTexture(target, m_textureID);
    setAllSettings(target, m_format, m_settings);
}

Texture::~Texture() {
    // Textures that outlive the window (statics at exit) have no context to delete their name in.
    if (m_textureID != 0 && platform::glContextAlive()) {
        glDeleteTextures(1, &m_textureID);
        m_textureID = 0;
    }
}

Rect2D Texture::bounds() const {
    // The bounds come from the stored size, which is smaller than the given size after a scaled
    // upload.
    return Rect2D::xywh(0.0f, 0.0f, float(m_width), float(m_height));
}

// Results are appended, not assigned, so anything already in the array stays.
void Texture::allTextures(Array<std::weak_ptr<Texture>>& textures) {
    Registry& table = registry();
    Array<uint64_t> keys;
    // The keys are copied first, so removing dead entries does not disturb the iteration.
    table.getKeys(keys);
    // Holding strong references keeps every listed texture alive until all of them have been
    // appended.
    Array<std::shared_ptr<Texture>> live;
    for (int i = 0; i < keys.size(); ++i) {
        std::shared_ptr<Texture> texture = table.get(keys[i]).lock();
        if (texture) {
            live.append(texture);
        } else {
            table.remove(keys[i]);
        }
    }
    for (int i = 0; i < live.size(); ++i) {
        textures.append(live[i]);
    }
}

} // namespace Tarrow
