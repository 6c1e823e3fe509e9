// The engine's GPU texture with the value records that describe one before it exists: which file
// and how (Specification), how it is sampled (Settings), what loading does to the pixels
// (Preprocess) and how tools display it (Visualization).
#pragma once

#include <Tarrow/core/Array.h>
#include <Tarrow/core/ReferenceCountedObject.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/image/BumpMapPreprocess.h>
#include <Tarrow/image/ImageFormat.h>
#include <Tarrow/image/WrapMode.h>
#include <Tarrow/math/Color4.h>
#include <Tarrow/math/Matrix3.h>
#include <Tarrow/math/Rect2D.h>
#include <Tarrow/math/Vector2int16.h>

#include <GL/glew.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace Tarrow {

class Any;
class Image;
class Image3;
class Image4;
class PixelTransferBuffer;
class RenderDevice;

/**
 An OpenGL texture name with the settings it was made with, its format, its size as stored on the
 GPU and optional statistics of its pixels. Every way of making one ends in the mip-level
 fromMemory, which registers the texture for the tools' list of live textures. Everything but the
 accessors and allTextures needs the thread's OpenGL context.
*/
class Texture : public ReferenceCountedObject {
public:
    /** Stored as the OpenGL target. */
    enum Dimension : uint32_t {
        DIM_2D = GL_TEXTURE_2D,
        DIM_2D_RECT = GL_TEXTURE_RECTANGLE,
        DIM_3D = GL_TEXTURE_3D,
        DIM_CUBE_MAP = GL_TEXTURE_CUBE_MAP
    };

    enum InterpolateMode : int32_t {
        BILINEAR_NO_MIPMAP = 2,
        TRILINEAR_MIPMAP = 3,
        BILINEAR_MIPMAP = 4,
        NEAREST_MIPMAP = 5,
        NEAREST_NO_MIPMAP = 6
    };

    /** The same modes as CPU images and maps: CLAMP, TILE, ZERO, IGNORE, ERROR. */
    using WrapMode = Tarrow::WrapMode;

    enum DepthReadMode : int32_t { DEPTH_NORMAL = 0, DEPTH_LEQUAL = 1, DEPTH_GEQUAL = 2 };

    /** Face-naming conventions of cube-map files; "Quake", "Unreal", "Tarrow", "DirectX". */
    enum CubeMapConvention : int32_t {
        CUBE_QUAKE = 0,
        CUBE_UNREAL = 1,
        CUBE_TARROW = 2,
        CUBE_DIRECTX = 3,
        CUBE_CONVENTION_COUNT = 4
    };

    // Name parsers: whole, case-sensitive names; an unknown name gives the fallback noted.

    /** Unknown names give DIM_2D. */
    static Dimension toDimension(const String& name);
    /** Unknown names give TRILINEAR_MIPMAP. */
    static InterpolateMode toInterpolateMode(const String& name);
    /** Unknown names give DEPTH_NORMAL. */
    static DepthReadMode toDepthReadMode(const String& name);
    /** Unknown names leave `mode` as the caller preset it. */
    static void toWrapMode(const String& name, WrapMode& mode);

    static const char* toString(Dimension dimension);
    static const char* toString(InterpolateMode mode);
    static const char* toString(DepthReadMode mode);

    /** How the texture is sampled; becomes OpenGL texture parameters when the texture is made. */
    class Settings {
    public:
        InterpolateMode interpolateMode = TRILINEAR_MIPMAP;
        WrapMode wrapMode = WrapMode::TILE;
        DepthReadMode depthReadMode = DEPTH_NORMAL;
        float maxAnisotropy = 4.0f;
        bool autoMipMap = true;
        int maxMipMap = 1000;
        int minMipMap = -1000;
        float mipBias = 0.0f;
        /** Above 1 a 2-D texture is multisampled. Not part of the text form. */
        int numSamples = 1;

        Settings() = default;
        explicit Settings(WrapMode wrapMode) : wrapMode(wrapMode) {}

        /**
         A table named "Texture::Settings..." with any of the member keys but numSamples, or one of
         the presets by its full name ("Texture::Settings::buffer()"). Throws ParseError.
        */
        explicit Settings(const Any& any);

        static const Settings& defaults();
        /** Nearest, clamped, no mip maps: for render targets read texel by texel. */
        static const Settings& buffer();
        static const Settings& cubeMap();
        /** Depth comparison for shadow maps. First call after GLCaps::init (it asks the vendor). */
        static const Settings& shadow();
        static const Settings& video();

        bool operator==(const Settings& other) const = default;
    };

    /** What the CPU does to 8-bit images before they are uploaded. */
    class Preprocess {
    public:
        /** Per-channel factor applied before gammaAdjust. */
        Color4 modulate = Color4(1.0f, 1.0f, 1.0f, 1.0f);
        float gammaAdjust = 1.0f;
        /** Images are resized by this factor on upload. */
        float scaleFactor = 1.0f;
        bool computeMinMaxMean = true;
        /** Treat the image as a height field and upload its normal map instead. */
        bool computeNormalMap = false;
        BumpMapPreprocess bumpMapPreprocess;

        Preprocess() = default;

        /**
         A table named "Texture::Preprocess..." or a factory call: "Texture::Preprocess::defaults()",
         "::gamma(g)", "::none()", "::quake()", "::normalMap()". Throws ParseError.
        */
        explicit Preprocess(const Any& any);

        static const Preprocess& defaults();
        /** The defaults without statistics. */
        static const Preprocess& none();
        static const Preprocess& normalMap();
        /** Brightens the dark textures of old game data: modulate (2, 2, 2, 1), gamma 1.6. */
        static const Preprocess& quake();
        static Preprocess gamma(float gammaAdjust);

        bool operator==(const Preprocess& other) const = default;
    };

    /** How a viewer shows the texture; has no effect on the texture itself. */
    class Visualization {
    public:
        enum Channels : int32_t {
            RGB = 0,
            R = 1,
            G = 2,
            B = 3,
            RasL = 4,
            GasL = 5,
            BasL = 6,
            AasL = 7,
            MeanRGBasL = 8,
            Luminance = 9
        };

        Channels channels = RGB;
        float documentGamma = 1.0f;
        float min = 0.0f;
        float max = 1.0f;
        bool invertIntensity = false;

        Visualization() = default;
        Visualization(Channels channels, float documentGamma, float min, float max)
            : channels(channels), documentGamma(documentGamma), min(min), max(max) {}

        /**
         A table named "Texture::Visualization" or "Visualization", or a preset by its bare name in
         any letter case ("sRGB()", "depthBuffer()"). Throws ParseError.
        */
        explicit Visualization(const Any& any);

        /** Unknown names give RGB. */
        static Channels toChannels(const String& name);
        static const char* toString(Channels channels);

        static const Visualization& defaults();
        /**
         The defaults where they show the texels: a texture holding only alpha would show black, and
         one holding only red a red picture, so these show that channel as grey instead.
        */
        static const Visualization& defaultsFor(const ImageFormat* format);
        static const Visualization& bumpInAlpha();
        static const Visualization& depthBuffer();
        static const Visualization& sRGB();
        static const Visualization& unitVector();

        bool operator==(const Visualization& other) const = default;
    };

    /** A texture to load: the key of the texture cache. */
    class Specification {
    public:
        String filename;
        /** A second file whose image becomes the alpha channel. Not part of the text form. */
        String alphaFilename;
        /** Null: the file's own format. */
        const ImageFormat* desiredFormat = nullptr;
        Dimension dimension = DIM_2D;
        Settings settings;
        Preprocess preprocess;
        Visualization visualization;
        /** With an automatic format, store the sRGB variant of the file's format. Not part of the text form. */
        bool preferSRGBForAuto = false;
        /** Whether equal specifications may share one texture. */
        bool cachable = true;

        Specification() = default;

        /**
         A file name ("<whiteCube>" and names with "*" or "?" make cube maps), or a table named
         "Texture::Specification..." with the keys filename, desiredFormat, dimension, settings,
         preprocess, visualization and cachable. Throws ParseError, and FileNotFound for a file
         name that names no file.
        */
        explicit Specification(const Any& any);

        /** Every field is compared: each one can change the texture a load produces. */
        bool operator==(const Specification& other) const = default;

        /** From the two file names only, so equal specifications always hash alike. */
        size_t hashCode() const;
    };

    /** How the six files of a cube map are named and turned before upload. */
    class CubeMapInfo {
    public:
        class Face {
        public:
            /** Mirror left to right. */
            bool flipX = true;
            /** Mirror top to bottom. */
            bool flipY = false;
            /** Quarter turns counter-clockwise. */
            int rotations = 0;
            /** Replaces the "*" of the pattern. */
            String suffix;
        };

        String name;
        /** +X, -X, +Y, -Y, +Z, -Z. */
        Face face[6];
    };

    /** Pixel pointers of an upload: one Array per mip level (level 0 first), one pointer per face. */
    using MipsAndFaces = Array<Array<const void*>>;

    ~Texture() override;

    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    /**
     The upload routine. Rows are packed (alignment 1); a cube-map level holds six faces in the
     order +X, -X, +Y, -Y, +Z, -Z; a null pointer allocates storage without data. A null
     desiredFormat takes the source format (its sRGB variant with preferSRGBForAuto). Throws the
     string "The texture map was too large (GL_OUT_OF_MEMORY)" when the GPU is out of memory;
     other GL errors are drained and the texture is made without storage.
    */
    static std::shared_ptr<Texture> fromMemory(const String& name, const MipsAndFaces& bytes,
                                               const ImageFormat* sourceFormat, int width, int height, int depth,
                                               const ImageFormat* desiredFormat = ImageFormat::AUTO(),
                                               Dimension dimension = DIM_2D,
                                               const Settings& settings = Settings::defaults(),
                                               const Preprocess& preprocess = Preprocess::defaults(),
                                               bool preferSRGBForAuto = false);

    /** One image: level 0, one face. A cube map made so gets no storage. */
    static std::shared_ptr<Texture> fromMemory(const String& name, const void* bytes, const ImageFormat* sourceFormat,
                                               int width, int height, int depth,
                                               const ImageFormat* desiredFormat = ImageFormat::AUTO(),
                                               Dimension dimension = DIM_2D,
                                               const Settings& settings = Settings::defaults(),
                                               const Preprocess& preprocess = Preprocess::defaults(),
                                               bool preferSRGBForAuto = false);

    /** The buffer's pixels (rows packed), mapped for reading during the upload. Null format: the buffer's. */
    static std::shared_ptr<Texture> fromPixelTransferBuffer(const String& name,
                                                            const std::shared_ptr<PixelTransferBuffer>& buffer,
                                                            const ImageFormat* desiredFormat = ImageFormat::AUTO(),
                                                            Dimension dimension = DIM_2D,
                                                            const Settings& settings = Settings::defaults(),
                                                            const Preprocess& preprocess = Preprocess::defaults());

    /**
     Allocated, uninitialised storage, for render targets. Depth formats get the depthBuffer
     visualization; interpolate modes with mip maps get their whole mip chain at once.
    */
    static std::shared_ptr<Texture> createEmpty(const String& name, int width, int height, const ImageFormat* format,
                                                Dimension dimension = DIM_2D,
                                                const Settings& settings = Settings::defaults(), int depth = 1);

    /**
     The texture of a specification. Cachable specifications share one texture while it lives.
     Null when a colour-and-alpha load failed (the failure is logged).
    */
    static std::shared_ptr<Texture> create(const Specification& specification);

    /**
     One image file, or for DIM_CUBE_MAP six files named through a "*" placeholder (faces decoded
     in parallel). "<white>", in any letter case, is a white 1 x 1 image without a file. Throws
     Image::Error for files that cannot be decoded, faces that differ in size, a pattern without
     "*", and FileNotFound when no face file of any convention exists.
    */
    static std::shared_ptr<Texture> fromFile(const String& filename,
                                             const ImageFormat* desiredFormat = ImageFormat::AUTO(),
                                             Dimension dimension = DIM_2D,
                                             const Settings& settings = Settings::defaults(),
                                             const Preprocess& preprocess = Preprocess::defaults(),
                                             bool preferSRGBForAuto = false);

    /**
     An RGBA texture whose alpha comes from a second file: its alpha channel with useAlphaChannel,
     else its red channel. The two images must have one size. A file that cannot be decoded is
     logged and gives null.
    */
    static std::shared_ptr<Texture> fromColorAndAlphaFiles(const String& colorFilename, const String& alphaFilename,
                                                           const ImageFormat* desiredFormat = ImageFormat::AUTO(),
                                                           Dimension dimension = DIM_2D,
                                                           const Settings& settings = Settings::defaults(),
                                                           const Preprocess& preprocess = Preprocess::defaults(),
                                                           bool useAlphaChannel = false);

    static const CubeMapInfo& cubeMapConventionInfo(CubeMapConvention convention);

    /**
     The first convention one of whose face files exists, tested as "east" (Unreal), "lf" (Quake),
     "+x" (Tarrow), "PX" or "px" (DirectX). Throws FileNotFound when none does, Image::Error
     when the name has no "*".
    */
    static CubeMapConvention determineCubeMapConvention(const String& pattern);

    /** The six face file names of a pattern, and the record of the convention they follow. */
    static void cubeMapFilenames(const String& pattern, String faceFilenames[6], CubeMapInfo& info);

    /** The camera rotation that renders cube face 0 ... 5 as the loaders expect it. */
    static Matrix3 cubeFaceRotation(int face);

    /**
     Appends a weak pointer to every live texture to `textures` (not cleared first); entries of
     textures that died are dropped from the registry on the way.
    */
    static void allTextures(Array<std::weak_ptr<Texture>>& textures);

    /** Whether the interpolate mode samples mip maps; a mode outside 2 ... 6 fails an assertion. */
    static bool hasMipMaps(InterpolateMode mode);

    /** GL_TEXTURE_2D_MULTISAMPLE for a 2-D texture with 2 or more samples; 0 for an unknown dimension. */
    static GLenum openGLTextureTarget(Dimension dimension, int numSamples);
    GLenum openGLTextureTarget() const { return openGLTextureTarget(m_dimension, m_settings.numSamples); }

    /**
     Builds the whole mip chain from level 0 on the GPU; nothing for a one-level target or a
     stencil or integer format.
    */
    void generateMipMaps();

    /**
     Level `mipLevel` (of face `cubeFace` for a cube map) in a GPU pixel buffer of the given format,
     null meaning the texture's own (an sRGB texture's own format comes back under its linear name,
     bytes as stored). An sRGB texture read into a linear format is decoded; linear texels cannot
     be read into an sRGB format.
    */
    std::shared_ptr<PixelTransferBuffer> toPixelTransferBuffer(const ImageFormat* outFormat = ImageFormat::AUTO(),
                                                               int mipLevel = 0, int cubeFace = 0) const;
    std::shared_ptr<Image> toImage(const ImageFormat* outFormat = ImageFormat::AUTO(), int mipLevel = 0,
                                   int cubeFace = 0) const;
    /** Level 0 as floats, with the texture's wrap mode. */
    std::shared_ptr<Image3> toImage3() const;
    std::shared_ptr<Image4> toImage4() const;

    /** Reallocates level 0 alone at the new size, without data; the statistics become NaN. Not for cube maps. */
    void resize(int width, int height);

    /**
     Overwrites level `mipLevel` (of face `cubeFace` for a cube map) from its corner with the
     buffer's pixels, which must have the texture's channels. Rows may carry the buffer's padding.
    */
    void update(const std::shared_ptr<PixelTransferBuffer>& source, int mipLevel = 0, int cubeFace = 0);

    /**
     Draws level `sourceMipLevel` of `source` into level `destinationMipLevel` (of face
     `destinationCubeFace` for a cube map) of `destination`, texel for texel: destination texel p
     takes source texel p + shift. sRGB sources arrive decoded in linear destinations. With
     `resize`, the destination first takes the size of the source level (of the source's level 0
     when both levels are equal). Depth textures copy into depth textures, level 0 only; the source
     must be 2-D. A null device is the thread's current one.
    */
    static void copy(const std::shared_ptr<Texture>& source, const std::shared_ptr<Texture>& destination,
                     int sourceMipLevel = 0, int destinationMipLevel = 0, const Vector2int16& shift = Vector2int16(0, 0),
                     int destinationCubeFace = 0, RenderDevice* renderDevice = nullptr, bool resize = true);

    /**
     Clears level `mipLevel` (of face `cubeFace` for a cube map) with the device's current clear
     values: colour for a colour format, depth (and stencil) for a depth format. A null device is
     the thread's current one. Like every framebuffer attachment, turns automatic mip-map
     generation off.
    */
    void clear(int cubeFace = 0, int mipLevel = 0, RenderDevice* renderDevice = nullptr);

    /**
     The texel at (x, y) of level 0 (row 0 at the bottom, as OpenGL stores it) as floats; a depth
     texture gives its depth in all four channels. A cube map is read on its -X face. A null
     device is the thread's current one.
    */
    Color4 readTexel(int x, int y, RenderDevice* renderDevice = nullptr);

    /**
     Replaces level 0 with the pixels of `rectangle` (OpenGL window coordinates, row 0 at the
     bottom) of the current read buffer. A non-null format becomes the texture's format. The
     statistics are kept as they were.
    */
    void copyFromScreen(const Rect2D& rectangle, const ImageFormat* format = nullptr);

    void setDepthReadMode(DepthReadMode mode);

    /** Whether the driver rebuilds the mip maps whenever level 0 changes, as when rendered into. */
    void setAutoMipMap(bool on);

    /** 4 x 4 RGB8 white, made on first use. */
    static const std::shared_ptr<Texture>& white();
    /** 4 x 4 RGB8 white on each face. */
    static const std::shared_ptr<Texture>& whiteCube();
    /** 8 x 8 RGBA8 with every byte 0. */
    static const std::shared_ptr<Texture>& zero();

    GLuint openGLID() const { return m_textureID; }
    const Settings& settings() const { return m_settings; }
    const String& name() const { return m_name; }
    Dimension dimension() const { return m_dimension; }
    bool opaque() const { return m_opaque; }
    const ImageFormat* format() const { return m_format; }
    /** The size of level 0 as stored on the GPU (after any scaling on upload). */
    int width() const { return m_width; }
    int height() const { return m_height; }
    int depth() const { return m_depth; }
    /** (0, 0) to (width, height). */
    Rect2D bounds() const;
    /** Per-channel statistics of the uploaded pixels; NaN when they were not computed. */
    const Color4& min() const { return m_min; }
    const Color4& max() const { return m_max; }
    const Color4& mean() const { return m_mean; }
    const Visualization& visualization() const { return m_visualization; }
    Visualization& visualization() { return m_visualization; }

private:
    Texture(const String& name, GLuint textureID, Dimension dimension, const ImageFormat* format, bool opaque,
            const Settings& settings);

    GLuint m_textureID = 0;
    Settings m_settings;
    String m_name;
    Dimension m_dimension;
    bool m_opaque;
    const ImageFormat* m_format;
    int m_width = 0;
    int m_height = 0;
    int m_depth = 1;
    Color4 m_min;
    Color4 m_max;
    Color4 m_mean;
    Visualization m_visualization;
};

} // namespace Tarrow
