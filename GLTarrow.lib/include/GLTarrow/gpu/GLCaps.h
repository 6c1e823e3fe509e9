// What the OpenGL driver offers: extensions, limits, vendor and driver version, known driver faults,
// and which pixel formats work as textures, renderbuffers and render targets.
#pragma once

#include <Tarrow/core/Array.h>
#include <Tarrow/core/Set.h>
#include <Tarrow/core/stringUtils.h>

#include <functional>

namespace Tarrow {

class ImageFormat;
class Log;

/**
 Static answers about the driver of the current context. init runs once per process with a
 current context, before any other query; per-format answers are found by trying the format on
 the GPU once and are cached for the life of the process. Main thread only.
*/
class GLCaps {
public:
    enum Vendor { ATI = 0, NVIDIA = 1, MESA = 2, OTHER = 3 };

    /** The extension flags, in the order they are recorded. */
    enum ExtensionFlag {
        FLAG_ARB_TEXTURE_FLOAT,
        FLAG_ARB_TEXTURE_NON_POWER_OF_TWO,
        FLAG_EXT_TEXTURE_RECTANGLE,
        FLAG_ARB_VERTEX_PROGRAM,
        FLAG_NV_VERTEX_PROGRAM2,
        FLAG_ARB_VERTEX_BUFFER_OBJECT,
        FLAG_EXT_TEXTURE_EDGE_CLAMP,
        FLAG_ARB_TEXTURE_BORDER_CLAMP,
        FLAG_EXT_TEXTURE3D,
        FLAG_ARB_FRAGMENT_PROGRAM,
        FLAG_ARB_MULTITEXTURE,
        FLAG_EXT_SEPARATE_SPECULAR_COLOR,
        FLAG_EXT_STENCIL_WRAP,
        FLAG_EXT_STENCIL_TWO_SIDE,
        FLAG_ATI_SEPARATE_STENCIL,
        FLAG_EXT_TEXTURE_COMPRESSION_S3TC,
        FLAG_EXT_TEXTURE_CUBE_MAP,
        FLAG_ARB_SHADOW,
        FLAG_ARB_SHADER_OBJECTS,
        FLAG_ARB_SHADING_LANGUAGE_100,
        FLAG_ARB_FRAGMENT_SHADER,
        FLAG_ARB_VERTEX_SHADER,
        FLAG_EXT_GEOMETRY_SHADER4,
        FLAG_ARB_FRAMEBUFFER_OBJECT,
        FLAG_ARB_FRAMEBUFFER_SRGB,
        FLAG_SGIS_GENERATE_MIPMAP,
        FLAG_EXT_TEXTURE_MIRROR_CLAMP,
        FLAG_EXT_FRAMEBUFFER_OBJECT,
        FLAG_ARB_SYNC,
        FLAG_NV_FENCE,
        FLAG_ARB_TEXTURE_BUFFER_OBJECT,
        FLAG_COUNT
    };

    /** Loads the entry points, reads the driver's strings and limits and tests for driver faults. Once per process. */
    static void init();

    /**
     The entry points, strings, extension flags and limits. A second call returns at once. `log`
     (may be null) receives the note that texture units were limited; init passes the common log.
    */
    static void loadExtensions(Log* log = nullptr);

    /** Runs the driver-fault tests once. */
    static void checkForBugs();

    /** Whether the driver lists the extension (exact, case-sensitive). */
    static bool supports(const String& extension);

    // One flag per extension the engine asks about. Some are also set by an OpenGL version that
    // made the extension core, and some by an alternative name.
    static bool supports_GL_ARB_texture_float() { return s_extensionFlags[FLAG_ARB_TEXTURE_FLOAT]; }
    static bool supports_GL_ARB_texture_non_power_of_two() { return s_extensionFlags[FLAG_ARB_TEXTURE_NON_POWER_OF_TWO]; }
    static bool supports_GL_EXT_texture_rectangle() { return s_extensionFlags[FLAG_EXT_TEXTURE_RECTANGLE]; }
    static bool supports_GL_ARB_vertex_program() { return s_extensionFlags[FLAG_ARB_VERTEX_PROGRAM]; }
    static bool supports_GL_NV_vertex_program2() { return s_extensionFlags[FLAG_NV_VERTEX_PROGRAM2]; }
    static bool supports_GL_ARB_vertex_buffer_object() { return s_extensionFlags[FLAG_ARB_VERTEX_BUFFER_OBJECT]; }
    static bool supports_GL_EXT_texture_edge_clamp() { return s_extensionFlags[FLAG_EXT_TEXTURE_EDGE_CLAMP]; }
    static bool supports_GL_ARB_texture_border_clamp() { return s_extensionFlags[FLAG_ARB_TEXTURE_BORDER_CLAMP]; }
    static bool supports_GL_EXT_texture3D() { return s_extensionFlags[FLAG_EXT_TEXTURE3D]; }
    static bool supports_GL_ARB_fragment_program() { return s_extensionFlags[FLAG_ARB_FRAGMENT_PROGRAM]; }
    static bool supports_GL_ARB_multitexture() { return s_extensionFlags[FLAG_ARB_MULTITEXTURE]; }
    static bool supports_GL_EXT_separate_specular_color() { return s_extensionFlags[FLAG_EXT_SEPARATE_SPECULAR_COLOR]; }
    static bool supports_GL_EXT_stencil_wrap() { return s_extensionFlags[FLAG_EXT_STENCIL_WRAP]; }
    static bool supports_GL_EXT_stencil_two_side() { return s_extensionFlags[FLAG_EXT_STENCIL_TWO_SIDE]; }
    static bool supports_GL_ATI_separate_stencil() { return s_extensionFlags[FLAG_ATI_SEPARATE_STENCIL]; }
    static bool supports_GL_EXT_texture_compression_s3tc() { return s_extensionFlags[FLAG_EXT_TEXTURE_COMPRESSION_S3TC]; }
    static bool supports_GL_EXT_texture_cube_map() { return s_extensionFlags[FLAG_EXT_TEXTURE_CUBE_MAP]; }
    static bool supports_GL_ARB_shadow() { return s_extensionFlags[FLAG_ARB_SHADOW]; }
    static bool supports_GL_ARB_shader_objects() { return s_extensionFlags[FLAG_ARB_SHADER_OBJECTS]; }
    static bool supports_GL_ARB_shading_language_100() { return s_extensionFlags[FLAG_ARB_SHADING_LANGUAGE_100]; }
    static bool supports_GL_ARB_fragment_shader() { return s_extensionFlags[FLAG_ARB_FRAGMENT_SHADER]; }
    static bool supports_GL_ARB_vertex_shader() { return s_extensionFlags[FLAG_ARB_VERTEX_SHADER]; }
    static bool supports_GL_EXT_geometry_shader4() { return s_extensionFlags[FLAG_EXT_GEOMETRY_SHADER4]; }
    static bool supports_GL_ARB_framebuffer_object() { return s_extensionFlags[FLAG_ARB_FRAMEBUFFER_OBJECT]; }
    static bool supports_GL_ARB_framebuffer_sRGB() { return s_extensionFlags[FLAG_ARB_FRAMEBUFFER_SRGB]; }
    static bool supports_GL_SGIS_generate_mipmap() { return s_extensionFlags[FLAG_SGIS_GENERATE_MIPMAP]; }
    static bool supports_GL_EXT_texture_mirror_clamp() { return s_extensionFlags[FLAG_EXT_TEXTURE_MIRROR_CLAMP]; }
    static bool supports_GL_EXT_framebuffer_object() { return s_extensionFlags[FLAG_EXT_FRAMEBUFFER_OBJECT]; }
    static bool supports_GL_ARB_sync() { return s_extensionFlags[FLAG_ARB_SYNC]; }
    static bool supports_GL_NV_fence() { return s_extensionFlags[FLAG_NV_FENCE]; }
    static bool supports_GL_ARB_texture_buffer_object() { return s_extensionFlags[FLAG_ARB_TEXTURE_BUFFER_OBJECT]; }

    /** GLSL 1.30 or later, or GL_EXT_gpu_shader4. */
    static bool supportsTexelFetch() { return s_supportsTexelFetch; }

    static bool supportsTwoSidedStencil() { return supports("GL_EXT_stencil_two_side") || supports("GL_ATI_separate_stencil"); }

    static int maxTextureUnits() { return s_maxTextureUnits; }
    static int maxTextureCoords() { return s_maxTextureCoords; }
    static int maxTextureImageUnits() { return s_maxTextureImageUnits; }
    static int maxTextureSize() { return s_maxTextureSize; }
    static int maxTextureBufferSize() { return s_maxTextureBufferSize; }
    static int maxCubeMapTextureSize() { return s_maxCubeMapTextureSize; }

    /** GL_SHADING_LANGUAGE_VERSION as a number (1.3 for "1.30"); 0 when the driver gives none. */
    static float glslVersion() { return s_hasTestOverrides ? s_overrideGlslVersion : s_glslVersion; }

    static const String& vendor();
    static const String& renderer();
    static const String& glVersion();
    static const String& driverVersion();
    static Vendor vendorKind();

    static bool mipMapGenerationBug();
    static bool mipMapReadbackBug();

    /**
     Whether the driver's anisotropic filter may take unbounded time: textures then filter with
     anisotropy 1, whatever their settings ask.
    */
    static bool anisotropicFilterBug();

    static bool supportsTexture(const ImageFormat* format);
    static bool supportsRenderbuffer(const ImageFormat* format);
    static bool supportsRenderTarget(const ImageFormat* format);

    /** The first format usable as a texture; null when none is. */
    static const ImageFormat* firstSupportedTexture(const Array<const ImageFormat*>& preferences);

    /** The first format usable as a texture or, failing that, as a renderbuffer; null when none is. */
    static const ImageFormat* firstSupportedTextureOrRenderbuffer(const Array<const ImageFormat*>& preferences);

    /**
     Appends the requirements report to `report`. True for OpenGL 3.3 or later with
     GL_ARB_seamless_cube_map; the GLSL line and the optional line do not count.
    */
    static bool meetsRequirements(String& report);

    /**
     Makes vendorKind and glslVersion answer these values, with or without a driver, until
     clearTestOverrides; so headless tests and tools can preprocess shaders as for that driver.
    */
    static void setTestOverrides(Vendor vendor, float glslVersion);
    static void clearTestOverrides();

    // The driver-independent parts of the above, for tests and tools.

    /** A version "major.minor..." as major * 100 + minor, minor counted in hundredths ("1.3" and "1.30" give 130); 0 for none. */
    static int versionNumber(const char* version);

    /** Which vendor wrote the driver, from GL_VENDOR and GL_VERSION. */
    static Vendor vendorKindOf(const String& vendor, const String& glVersion);

    /** The driver's release, from GL_VERSION: the word after its last blank. */
    static String driverVersionOf(Vendor vendor, const String& glVersion);

    /** Whether the renderer and driver are the mobile ATI part whose cube-map coordinates are known to be wrong. */
    static bool hasKnownCubeMapFault(const String& renderer, const String& driverVersion);

    /**
     Whether the renderer is Mesa's llvmpipe, whose anisotropic filter walks the whole footprint of
     a pixel with no cap on its taps.
    */
    static bool hasKnownAnisotropicFilterFault(const String& renderer);

    /** The extension flags for an extension list and a GL_VERSION, in flag order. */
    static Array<bool> extensionFlagsFor(const Set<String>& extensions, const String& glVersion);

    /**
     The requirements report for the given version strings and extension test. The create-context
     line appears only when `hasCreateContextEntryPoint` is false.
    */
    static bool requirementsReport(const char* glVersion, const char* glslVersion,
                                   const std::function<bool(const char*)>& supported,
                                   bool hasCreateContextEntryPoint, String& report);

private:
    static void testCubeMapBugs();
    static void testMipMapReadbackBug();
    static bool testTexture(const ImageFormat* format);

    static bool s_loadedExtensions;
    static bool s_initialized;
    static bool s_bugTestsDone;
    static bool s_extensionFlags[FLAG_COUNT];
    static bool s_supportsTexelFetch;
    static float s_glslVersion;
    static bool s_hasTestOverrides;
    static Vendor s_overrideVendor;
    static float s_overrideGlslVersion;
    static int s_glslVersionNumber;
    static int s_maxTextureUnits;
    static int s_maxTextureCoords;
    static int s_maxTextureImageUnits;
    static int s_maxTextureSize;
    static int s_maxTextureBufferSize;
    static int s_maxCubeMapTextureSize;
    static bool s_cubeMapTexCoordBug;
    static bool s_cubeMapNormalMapBug;
    static bool s_mipMapReadbackBug;
    static bool s_mipMapGenerationBug;
    static bool s_vertexBufferBug;
    static bool s_anisotropicFilterBug;
};

} // namespace Tarrow
