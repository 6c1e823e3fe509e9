// Driver identification, extension flags, limits and the requirements report.
#include <GLTarrow/gpu/GLCaps.h>

#include <GLTarrow/gpu/glUtilities.h>
#include <GLTarrow/platform/glContext.h>
#include <Tarrow/core/Log.h>
#include <Tarrow/core/debugAssert.h>

#include <GL/glew.h>

#include <cctype>
#include <cstdio>
#include <cstring>

namespace Tarrow {

namespace {

struct ExtensionFlagSource {
    const char* extension;
    /** A GL_VERSION prefix that also sets the flag: the version made the extension core. */
    const char* versionPrefix;
};

// In the order of GLCaps::ExtensionFlag.
const ExtensionFlagSource s_flagSources[] = {
    {"GL_ARB_texture_float", nullptr},
    {"GL_ARB_texture_non_power_of_two", "2."},
    {"GL_EXT_texture_rectangle", nullptr},
    {"GL_ARB_vertex_program", nullptr},
    {"GL_NV_vertex_program2", nullptr},
    {"GL_ARB_vertex_buffer_object", nullptr},
    {"GL_EXT_texture_edge_clamp", nullptr},
    {"GL_ARB_texture_border_clamp", "2."},
    {"GL_EXT_texture3D", nullptr},
    {"GL_ARB_fragment_program", "2."},
    {"GL_ARB_multitexture", "2."},
    {"GL_EXT_separate_specular_color", "2."},
    {"GL_EXT_stencil_wrap", nullptr},
    {"GL_EXT_stencil_two_side", nullptr},
    {"GL_ATI_separate_stencil", nullptr},
    {"GL_EXT_texture_compression_s3tc", nullptr},
    {"GL_EXT_texture_cube_map", nullptr},
    {"GL_ARB_shadow", "2."},
    {"GL_ARB_shader_objects", "2."},
    {"GL_ARB_shading_language_100", "2."},
    {"GL_ARB_fragment_shader", nullptr},
    {"GL_ARB_vertex_shader", nullptr},
    {"GL_EXT_geometry_shader4", nullptr},
    {"GL_ARB_framebuffer_object", "3."},
    {"GL_ARB_framebuffer_sRGB", "3."},
    {"GL_SGIS_generate_mipmap", nullptr},
    {"GL_EXT_texture_mirror_clamp", nullptr},
    {"GL_EXT_framebuffer_object", nullptr},
    {"GL_ARB_sync", nullptr},
    {"GL_NV_fence", nullptr},
    {"GL_ARB_texture_buffer_object", nullptr},
};

// Holds every non-empty word of GL_EXTENSIONS, filled once by loadExtensions; supports answers
// from it by whole-name lookup. Being a function-local static, it is built on first use regardless
// of static initialisation order.
Set<String>& extensionSet() {
    static Set<String> extensions;
    return extensions;
}

// glGetString returns null on error; that case becomes an empty string, so callers can split or
// compare the result without a null check.
String glString(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text != nullptr ? String(reinterpret_cast<const char*>(text)) : String();
}

// GL can hold several error flags at once and one glGetError clears only one, so looping until
// GL_NO_ERROR leaves none to be blamed on a later call.
void drainGLErrors() {
    while (glGetError() != GL_NO_ERROR) {
    }
}

// Has the signature of glActiveTextureARB and does nothing; loadExtensions installs it when the
// real entry point did not load.
void GLAPIENTRY ignoreActiveTexture(GLenum) {}

// One report row: the name right-aligned in 33 columns, then either yes or the required message.
String extensionLine(const char* name, bool supported) {
    return format("%33s  %s\n", name, supported ? " yes " : " NO - Required for Tarrow 9.0!");
}

} // namespace

// Set at the start of loadExtensions; the string accessors assert it, so they cannot run before a
// load has begun.
bool GLCaps::s_loadedExtensions = false;
// Set at the end of loadExtensions; init returns early once it is true, and the bug accessors
// assert it.
bool GLCaps::s_initialized = false;
// Makes checkForBugs run its GPU tests at most once.
bool GLCaps::s_bugTestsDone = false;
// Indexed by ExtensionFlag and copied from extensionFlagsFor in loadExtensions.
bool GLCaps::s_extensionFlags[FLAG_COUNT] = {};
bool GLCaps::s_supportsTexelFetch = false;
float GLCaps::s_glslVersion = 0.0f;
// While true, vendorKind returns s_overrideVendor instead of its cached answer; set and cleared by
// the test hooks below.
bool GLCaps::s_hasTestOverrides = false;
GLCaps::Vendor GLCaps::s_overrideVendor = GLCaps::OTHER;
float GLCaps::s_overrideGlslVersion = 0.0f;
// GLSL version as major * 100 + minor from versionNumber, e.g. 130 for "1.30"; 0 when the query
// fails.
int GLCaps::s_glslVersionNumber = 0;
int GLCaps::s_maxTextureUnits = 0;
int GLCaps::s_maxTextureCoords = 0;
int GLCaps::s_maxTextureImageUnits = 0;
int GLCaps::s_maxTextureSize = 0;
int GLCaps::s_maxTextureBufferSize = 0;
int GLCaps::s_maxCubeMapTextureSize = 0;
bool GLCaps::s_cubeMapTexCoordBug = false;
bool GLCaps::s_cubeMapNormalMapBug = false;
bool GLCaps::s_mipMapReadbackBug = false;
bool GLCaps::s_mipMapGenerationBug = false;
bool GLCaps::s_vertexBufferBug = false;
bool GLCaps::s_anisotropicFilterBug = false;

int GLCaps::versionNumber(const char* version) {
    if (version == nullptr) {
        return 0;
    }
    int major = 0;
    const char* c = version;
    if (!std::isdigit(static_cast<unsigned char>(*c))) {
        return 0;
    }
    while (std::isdigit(static_cast<unsigned char>(*c))) {
        major = major * 10 + (*c - '0');
        ++c;
    }
    int minor = 0;
    if (*c == '.') {
        ++c;
        // "1.3" and "1.30" are the same version; the minor number counts hundredths.
        if (std::isdigit(static_cast<unsigned char>(c[0]))) {
            minor = (c[0] - '0') * 10;
            if (std::isdigit(static_cast<unsigned char>(c[1]))) {
                minor += c[1] - '0';
            }
        }
    }
    return major * 100 + minor;
}

// Runs once: loadExtensions sets s_initialized, so later calls return here. A current context is
// needed. The steps are the GLSL query, then the extension load, then the bug tests, and
// checkForBugs asserts that the load has happened.
void GLCaps::init() {
    if (s_initialized) {
        return;
    }
    // This is read before loadExtensions so that s_glslVersionNumber is already set when the
    // texture-buffer size and texelFetch support are decided there.
    const GLubyte* glsl = glGetString(GL_SHADING_LANGUAGE_VERSION);
    // A null string or a raised error means there is no usable GLSL, and both version fields are
    // set to 0.
    if (glsl == nullptr || glGetError() != GL_NO_ERROR) {
        s_glslVersion = 0.0f;
        s_glslVersionNumber = 0;
    } else {
        const char* text = reinterpret_cast<const char*>(glsl);
        // %f reads the leading number, so "4.60 ..." gives 4.6; text that does not parse leaves 0.
        if (std::sscanf(text, "%f", &s_glslVersion) != 1) {
            s_glslVersion = 0.0f;
        }
        s_glslVersionNumber = versionNumber(text);
    }
    // Clears any error from the GLSL query so it is not left for later callers to read.
    drainGLErrors();
    loadExtensions(Log::common());
    drainGLErrors();
    checkForBugs();

    // Leaves the colour buffer cleared to white after the bug tests have drawn into it.
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
    // Drivers without seamless cube maps reject the switch.
    drainGLErrors();
}

// Computes every flag without touching GL, so it works on any set and version string. Example:
// with GL_VERSION "2.1 ..." and no GL_ARB_shadow in the set, the shadow flag is still true through
// its "2." prefix. GL_ARB_vertex_shader has no prefix and needs the extension itself. This relies
// on s_flagSources having one row per flag, in enum order.
Array<bool> GLCaps::extensionFlagsFor(const Set<String>& extensions, const String& glVersion) {
    Array<bool> flags;
    flags.resize(FLAG_COUNT);
    for (int i = 0; i < FLAG_COUNT; ++i) {
        const ExtensionFlagSource& source = s_flagSources[i];
        flags[i] = extensions.contains(source.extension) ||
                   (source.versionPrefix != nullptr && beginsWith(glVersion, source.versionPrefix));
    }
    // Three flags also accept an equivalent extension under another prefix, ORed in after the
    // table pass.
    flags[int(FLAG_EXT_TEXTURE_CUBE_MAP)] = flags[int(FLAG_EXT_TEXTURE_CUBE_MAP)] || extensions.contains("GL_ARB_texture_cube_map");
    flags[int(FLAG_EXT_TEXTURE_EDGE_CLAMP)] =
        flags[int(FLAG_EXT_TEXTURE_EDGE_CLAMP)] || extensions.contains("GL_SGIS_texture_edge_clamp");
    flags[int(FLAG_EXT_TEXTURE_RECTANGLE)] =
        flags[int(FLAG_EXT_TEXTURE_RECTANGLE)] || extensions.contains("GL_NV_texture_rectangle");
    return flags;
}

// Both the renderer prefix and the driver-version prefix must match; only then does loadExtensions
// log its warning.
bool GLCaps::hasKnownCubeMapFault(const String& renderer, const String& driverVersion) {
    return (beginsWith(renderer, "MOBILITY RADEON") || beginsWith(renderer, "ATI MOBILITY RADEON")) &&
           beginsWith(driverVersion, "6.14.10.6");
}

// Matches on the renderer name alone, with no version check; checkForBugs uses it to set
// s_anisotropicFilterBug.
bool GLCaps::hasKnownAnisotropicFilterFault(const String& rendererText) {
    return beginsWith(rendererText, "llvmpipe");
}

// The body runs once. s_loadedExtensions is set first because vendor, renderer, glVersion and
// driverVersion assert it and are called right after. Their first calls fix the strings in
// function-local statics for the rest of the process.
void GLCaps::loadExtensions(Log* log) {
    if (s_loadedExtensions) {
        return;
    }
    s_loadedExtensions = true;
    // Stops a second load after init has completed.
    alwaysAssert(!s_initialized, "Internal error.");
    alwaysAssert(platform::hasCurrentGLContext(), "Unable to load OpenGL extensions without a current context.");

    vendor();
    renderer();
    glVersion();
    driverVersion();

    // Makes GLEW look up entry points even for extensions the driver does not list; if
    // initialisation fails, the assert stops the program.
    glewExperimental = GL_TRUE;
    const GLenum err = glewInit();
    alwaysAssert(err == GLEW_OK, format("Error Initializing OpenGL Extensions (GLEW): %s\n",
                                        reinterpret_cast<const char*>(glewGetErrorString(err))));

    Set<String>& extensions = extensionSet();
    // Empty words from doubled or trailing blanks are dropped, and a null extension string gives
    // an empty set.
    for (const String& word : stringSplit(glString(GL_EXTENSIONS), ' ')) {
        if (!word.empty()) {
            extensions.insert(word);
        }
    }

    const Array<bool> flags = extensionFlagsFor(extensions, glVersion());
    for (int i = 0; i < FLAG_COUNT; ++i) {
        s_extensionFlags[i] = flags[i];
    }

    // The flag alone is not enough: both entry points must have loaded, or the flag is cleared.
    if (s_extensionFlags[FLAG_ARB_MULTITEXTURE] && (glActiveTextureARB == nullptr || glMultiTexCoord4fvARB == nullptr)) {
        // Callers switch texture units unconditionally; without the entry point that must be harmless.
        s_extensionFlags[FLAG_ARB_MULTITEXTURE] = false;
        glActiveTextureARB = ignoreActiveTexture;
    }

    if (hasKnownCubeMapFault(renderer(), driverVersion())) {
        logPrintf("WARNING: This ATI Radeon Mobility card has a known bug with cube maps.\n"
                  "   Put cube map texture coordinates in the normals and use ARB_NORMAL_MAP to work around.\n\n");
    }

    const bool multitexture = s_extensionFlags[FLAG_ARB_MULTITEXTURE];
    // Without multitexture, the unit count is fixed at 1 instead of being queried.
    s_maxTextureUnits = multitexture ? glGetInteger(GL_MAX_TEXTURE_UNITS) : 1;
    s_maxTextureCoords = glGetInteger(GL_MAX_TEXTURE_COORDS);
    s_maxTextureImageUnits = glGetInteger(GL_MAX_TEXTURE_IMAGE_UNITS);
    if (!multitexture) {
        if (log != nullptr) {
            log->println("No GL_ARB_multitexture support: forcing number of texture units to no more than 1");
        }
        // Clamps the other two limits the same way, so 16 image units become 1; min keeps a driver
        // value of 0 at 0.
        s_maxTextureUnits = std::min(s_maxTextureUnits, 1);
        s_maxTextureCoords = std::min(s_maxTextureCoords, 1);
        s_maxTextureImageUnits = std::min(s_maxTextureImageUnits, 1);
    }
    s_maxTextureSize = glGetInteger(GL_MAX_TEXTURE_SIZE);
    // Queried only when texture buffers exist (GLSL 1.30 or later, or either extension); otherwise
    // the size is 0.
    s_maxTextureBufferSize = (s_glslVersionNumber >= 130 || supports("GL_ARB_texture_buffer_object") ||
                              supports("GL_EXT_texture_buffer_object"))
                                 ? glGetInteger(GL_MAX_TEXTURE_BUFFER_SIZE)
                                 : 0;
    s_maxCubeMapTextureSize = glGetInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE);
    s_supportsTexelFetch = s_glslVersionNumber >= 130 || supports("GL_EXT_gpu_shader4");
    // Drops any errors raised by the limit queries above.
    drainGLErrors();

    // Set last, so init's early return and the bug accessors only ever see a completed load.
    s_initialized = true;
}

// Exact whole-name lookup in the set from loadExtensions; before the load the set is empty and
// every answer is false.
bool GLCaps::supports(const String& extension) {
    return extensionSet().contains(extension);
}

// The first call after loading fixes the string, and later context changes are not seen.
const String& GLCaps::vendor() {
    alwaysAssert(s_loadedExtensions, "Cannot call GLCaps::vendor before GLCaps::init().");
    static const String text = glString(GL_VENDOR);
    return text;
}

const String& GLCaps::renderer() {
    alwaysAssert(s_loadedExtensions, "Cannot call GLCaps::renderer before GLCaps::init().");
    static const String text = glString(GL_RENDERER);
    return text;
}

const String& GLCaps::glVersion() {
    alwaysAssert(s_loadedExtensions, "Cannot call GLCaps::glVersion before GLCaps::init().");
    static const String text = glString(GL_VERSION);
    return text;
}

const String& GLCaps::driverVersion() {
    alwaysAssert(s_loadedExtensions, "Cannot call GLCaps::driverVersion before GLCaps::init().");
    // Cached like the others, using vendorKind as it is at the first call; a test override set
    // later does not change it.
    static const String text = driverVersionOf(vendorKind(), glVersion());
    return text;
}

// The comparisons are exact, so any other spelling falls through to the GL_VERSION check: any text
// containing "Mesa " counts as MESA, and everything else is OTHER.
GLCaps::Vendor GLCaps::vendorKindOf(const String& vendorText, const String& glVersionText) {
    if (vendorText == "ATI Technologies Inc.") {
        return ATI;
    }
    if (vendorText == "NVIDIA Corporation") {
        return NVIDIA;
    }
    // The two names Mesa's software renderers have reported as their vendor.
    if (vendorText == "Brian Paul" || vendorText == "Mesa project: www.mesa3d.org") {
        return MESA;
    }
    return glVersionText.find("Mesa ") != String::npos ? MESA : OTHER;
}

// Lets tests choose the vendor that vendorKind, and so supportsTexture, reports.
void GLCaps::setTestOverrides(Vendor vendor, float glslVersion) {
    s_hasTestOverrides = true;
    s_overrideVendor = vendor;
    s_overrideGlslVersion = glslVersion;
}

void GLCaps::clearTestOverrides() { s_hasTestOverrides = false; }

// Overrides are checked before the cached value, so they can be switched on and off at any time;
// the cache is filled by the first call made without an override.
GLCaps::Vendor GLCaps::vendorKind() {
    if (s_hasTestOverrides) {
        return s_overrideVendor;
    }
    static const Vendor kind = vendorKindOf(vendor(), glVersion());
    return kind;
}

// Takes the text after the last blank. "3.3" has no blank and "3.3 " has nothing after it, so both
// fall back to the Unknown text for the vendor; a blank only at index 0 is also rejected.
String GLCaps::driverVersionOf(Vendor vendorKind, const String& glVersionText) {
    // Mesa and most other drivers end GL_VERSION with their release ("4.5 (Compatibility Profile) Mesa 22.3.6").
    const size_t blank = glVersionText.rfind(' ');
    const bool hasTail = blank != String::npos && blank > 0 && blank + 1 < glVersionText.size();
    if (hasTail) {
        return glVersionText.substr(blank + 1);
    }
    return vendorKind == MESA ? "Unknown (bad MESA driver string)" : "Unknown (Can't find driver)";
}

// The assert proves only that loadExtensions finished; the value itself comes from checkForBugs,
// which init runs right after.
bool GLCaps::mipMapGenerationBug() {
    alwaysAssert(s_initialized, "GLCaps has not been initialized.");
    return s_mipMapGenerationBug;
}

bool GLCaps::mipMapReadbackBug() {
    alwaysAssert(s_initialized, "GLCaps has not been initialized.");
    return s_mipMapReadbackBug;
}

bool GLCaps::anisotropicFilterBug() {
    alwaysAssert(s_initialized, "GLCaps has not been initialized.");
    return s_anisotropicFilterBug;
}

// Builds the readable report from plain inputs with no GL calls, so tests can pass any strings and
// extension predicate. Returns true only for OpenGL 3.3 or later together with
// GL_ARB_seamless_cube_map; the GLSL row and the other extension rows are for information only.
bool GLCaps::requirementsReport(const char* glVersionText, const char* glslVersionText,
                                const std::function<bool(const char*)>& supported, bool hasCreateContextEntryPoint,
                                String& report) {
    // The 1.0 defaults remain when the text is null or does not start with "%d.%d"; "4.6.0" gives
    // 4 and 6.
    int major = 1;
    int minor = 0;
    if (glVersionText != nullptr) {
        std::sscanf(glVersionText, "%d.%d", &major, &minor);
    }
    int glslMajor = 1;
    int glslMinor = 0;
    if (glslVersionText != nullptr) {
        std::sscanf(glslVersionText, "%d.%d", &glslMajor, &glslMinor);
    }

    // versionNumber of null is 0, so a missing GLSL string reports NO alongside the default 1.0.
    report += format("GLSL version 3.30                   %s - GLSL version on this driver is %d.%d\n",
                     versionNumber(glslVersionText) >= 330 ? "yes" : "NO", glslMajor, glslMinor);

    // Example: 3.2 fails, while 3.3 and 4.0 pass.
    const bool openGL33 = major > 3 || (major == 3 && minor >= 3);
    if (openGL33) {
        report += format("GPU Supports OpenGL 3.3 or later    yes - OpenGL version on this driver is %d.%d\n", major,
                         minor);
    } else {
        // Below 3.3, each listed extension gets a yes or NO row, and its alternative name also
        // counts as present.
        report += format("                                   OpenGL version on this driver is %d.%d\n", major, minor);
        const struct {
            const char* name;
            const char* alternative;
        } required[] = {
            {"GL_EXT_stencil_two_side", nullptr},
            {"GL_ARB_depth_clamp", "GL_NV_depth_clamp"},
            {"GL_ARB_texture_non_power_of_two", nullptr},
            {"GL_ARB_texture_float", nullptr},
            {"GL_ARB_geometry_shader4", "GL_EXT_geometry_shader4"},
            {"GL_ARB_sync", nullptr},
            {"GL_ARB_draw_buffers_blend", nullptr},
            {"GL_EXT_framebuffer_blit", nullptr},
            {platform::createContextExtensionName(), nullptr},
            {"GL_ARB_vertex_array_object", "GL_APPLE_vertex_array_object"},
            {"GL_ARB_instanced_arrays", nullptr},
            {"GL_ARB_shader_objects", nullptr},
            {"GL_ARB_shading_language_100", nullptr},
            {"GL_ARB_map_buffer_range", nullptr},
            {"GL_EXT_texture_integer", nullptr},
            {"GL_ARB_texture_rg", nullptr},
        };
        for (const auto& extension : required) {
            // When the platform already exposes the context-creation entry point, that extension's
            // row is skipped.
            if (hasCreateContextEntryPoint && std::strcmp(extension.name, platform::createContextExtensionName()) == 0) {
                continue;
            }
            const bool present =
                supported(extension.name) || (extension.alternative != nullptr && supported(extension.alternative));
            report += extensionLine(extension.name, present);
        }
    }

    // Checked on every version because it is part of the return value.
    const bool seamless = supported("GL_ARB_seamless_cube_map");
    report += extensionLine("GL_ARB_seamless_cube_map", seamless);
    report += format("%33s  %s\n", "GL_ARB_sample_shading",
                     supported("GL_ARB_sample_shading") ? " yes - Optional" : " NO - Recommended but not required.");
    return openGL33 && seamless;
}

// Feeds the live GL_VERSION, the GLSL string and the loaded extension set into requirementsReport.
// glVersion asserts, so extensions must be loaded first; the GLSL string may be null, which the
// report handles.
bool GLCaps::meetsRequirements(String& report) {
    const GLubyte* glsl = glGetString(GL_SHADING_LANGUAGE_VERSION);
    return requirementsReport(glVersion().c_str(), reinterpret_cast<const char*>(glsl),
                              [](const char* name) { return supports(name); }, platform::hasCreateContextEntryPoint(),
                              report);
}

} // namespace Tarrow
