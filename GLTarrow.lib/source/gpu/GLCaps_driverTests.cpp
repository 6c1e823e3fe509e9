// Tests run on the GPU: known driver faults once at start-up, and per-format support on first use.
#include <GLTarrow/gpu/GLCaps.h>

#include <Tarrow/core/Table.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/image/ImageFormat.h>

#include <GL/glew.h>

#include <cstring>

namespace Tarrow {

namespace {

// Reads error flags until none remain, so the next glGetError reports only what the following call
// raised.
void discardPendingGLErrors() {
    while (glGetError() != GL_NO_ERROR) {
    }
}

// Searches the raw extension string directly instead of the set built by loadExtensions.
bool extensionStringContains(const char* name) {
    const GLubyte* extensions = glGetString(GL_EXTENSIONS);
    return extensions != nullptr && std::strstr(reinterpret_cast<const char*>(extensions), name) != nullptr;
}

// renderer asserts that extensions are loaded, just as checkForBugs itself does.
bool rendererBeginsWith(const char* prefix) {
    return beginsWith(GLCaps::renderer(), prefix);
}

/** The tests call the core entry points, which a driver with only the old extension lacks. */
bool framebufferObjectsUsable() {
    return (GLCaps::supports_GL_ARB_framebuffer_object() || GLCaps::supports_GL_EXT_framebuffer_object()) &&
           glGenFramebuffers != nullptr && glGenRenderbuffers != nullptr;
}

using FormatAnswers = Table<const ImageFormat*, bool>;

/** 1 for each channel the format stores (red or luminance, green, blue, alpha), else 0. */
void channelMask(const ImageFormat* format, float mask[4]) {
    // Luminance counts as the first channel, so a luminance-alpha format gives {1, 0, 0, 1} and
    // supportsRenderTarget compares only the first and last values.
    mask[0] = (format->redBits > 0 || format->luminanceBits > 0) ? 1.0f : 0.0f;
    mask[1] = format->greenBits > 0 ? 1.0f : 0.0f;
    mask[2] = format->blueBits > 0 ? 1.0f : 0.0f;
    mask[3] = format->alphaBits > 0 ? 1.0f : 0.0f;
}

// Corner directions of each cube face, in drawing order (+X, -X, +Y, -Y, +Z, -Z).
const float s_cubeFaceCorners[6][4][3] = {
    {{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}},
    {{-1, 1, 1}, {-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}},
    {{1, 1, 1}, {1, 1, -1}, {-1, 1, -1}, {-1, 1, 1}},
    {{1, -1, 1}, {-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}},
    {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},
    {{-1, 1, -1}, {1, 1, -1}, {1, -1, -1}, {-1, -1, -1}},
};

} // namespace

// Runs once, after loadExtensions. Two draw tests set the cube-map and readback flags from pixels
// read back. The other three flags come from renderer names and extensions only.
void GLCaps::checkForBugs() {
    alwaysAssert(s_loadedExtensions, "Cannot check for OpenGL bugs before extensions are loaded.");
    if (s_bugTestsDone) {
        return;
    }
    s_bugTestsDone = true;

    testCubeMapBugs();
    testMipMapReadbackBug();

    // The generation fault is assumed only when the extension is listed and the renderer matches
    // one of these prefixes.
    s_mipMapGenerationBug = supports("GL_SGIS_generate_mipmap") &&
                            (rendererBeginsWith("MOBILITY RADEON 90") || rendererBeginsWith("MOBILITY RADEON 57") ||
                             rendererBeginsWith("Intel 845G") || rendererBeginsWith("Intel 854G"));

    // All three ARB buffer entry points must have loaded for the vertex buffer flag to be set.
    const bool hasBufferEntryPoints =
        glGenBuffersARB != nullptr && glBufferDataARB != nullptr && glDeleteBuffersARB != nullptr;
    s_vertexBufferBug = extensionStringContains("GL_ARB_vertex_buffer_object") && hasBufferEntryPoints &&
                        rendererBeginsWith("MOBILITY RADEON 7500");

    // llvmpipe (Mesa's software rasteriser; Debian 12 ships Mesa 22.3) filters anisotropically by
    // walking every texel of a pixel's footprint, without the cap that maxAnisotropy should put on
    // it. A plane seen edge-on gives the pixels along its sliver derivatives of thousands of
    // texture repeats, and one frame then runs for minutes or for good. No test of our own can
    // show the fault without hanging on it, so the renderer names it; releases that bound the
    // filter are not told apart and lose only the anisotropy. Texture settings apply anisotropy 1
    // while this is set; UniversalSurfaceEdgeOnGLTest draws such a floor.
    s_anisotropicFilterBug = hasKnownAnisotropicFilterFault(renderer());
    // Leaves no error from the tests for later GL callers.
    discardPendingGLErrors();
}

// Draws six 10x10 quads side by side, one per cube face, each addressed by that face's corner
// directions, and reads the centre of each back. Pass 0 sends the directions as texture
// coordinates and sets s_cubeMapTexCoordBug. Pass 1 generates them from the normals with
// GL_NORMAL_MAP and sets s_cubeMapNormalMapBug. Both flags stay false when neither cube-map
// extension is listed.
void GLCaps::testCubeMapBugs() {
    s_cubeMapTexCoordBug = false;
    s_cubeMapNormalMapBug = false;
    if (!extensionStringContains("GL_EXT_texture_cube_map") && !extensionStringContains("GL_ARB_texture_cube_map")) {
        return;
    }

    GLuint texture = 0;
    glGenTextures(1, &texture);
    // All state changed below, including the texgen left on after pass 1, is restored by the pops
    // at the end.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    // The attribute stack does not hold matrices; keep the caller's.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();

    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
    glClearColor(0.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glActiveTextureARB(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_CUBE_MAP, texture);
    glEnable(GL_TEXTURE_CUBE_MAP);

    unsigned char image[16 * 16 * 4];
    for (int face = 0; face < 6; ++face) {
        // Every byte of face f is f * 40, from 0 for face 0 to 200 for face 5, so each face reads
        // back as a distinct red value.
        std::memset(image, face * 40, sizeof(image));
        glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA, 16, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, image);
    }
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP);

    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A pixel-aligned projection with y growing downward from the viewport's top edge, so the
    // quads fill its top ten rows.
    glOrtho(viewport[0], viewport[0] + viewport[2], viewport[1] + viewport[3], viewport[1], -1, 10);
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_TEXTURE_GEN_R);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    glColor3f(1.0f, 1.0f, 1.0f);

    const float quadCorners[4][2] = {{0, 0}, {0, 10}, {10, 10}, {10, 0}};
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_NORMAL_MAP);
            glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_NORMAL_MAP);
            glTexGeni(GL_R, GL_TEXTURE_GEN_MODE, GL_NORMAL_MAP);
            glEnable(GL_TEXTURE_GEN_S);
            glEnable(GL_TEXTURE_GEN_T);
            glEnable(GL_TEXTURE_GEN_R);
        }
        glBegin(GL_QUADS);
        for (int face = 0; face < 6; ++face) {
            for (int corner = 0; corner < 4; ++corner) {
                glMultiTexCoord3fvARB(GL_TEXTURE0, s_cubeFaceCorners[face][corner]);
                glNormal3fv(s_cubeFaceCorners[face][corner]);
                // The quad for face f covers x from 10f to 10f + 10 and y from 0 to 10; z of -1
                // lies between the near and far planes set above.
                glVertex4f(float(face * 10) + quadCorners[corner][0], quadCorners[corner][1], -1.0f, 1.0f);
            }
        }
        glEnd();

        unsigned char row[60 * 4] = {};
        // Window rows count from the bottom, so viewport[3] - 5 is five rows below the top, in the
        // middle of the quads; 60 pixels span all six quads.
        glReadPixels(0, viewport[3] - 5, 60, 1, GL_RGBA, GL_UNSIGNED_BYTE, row);
        bool failed = false;
        for (int face = 0; face < 6; ++face) {
            // Samples the red byte at each quad's centre column 10f + 5; face 3, for example, must
            // read 120.
            failed = failed || row[(face * 10 + 5) * 4] != face * 40;
        }
        (pass == 0 ? s_cubeMapTexCoordBug : s_cubeMapNormalMapBug) = failed;
        // Cleared so that pass 1 starts from the same empty buffer.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    glDeleteTextures(1, &texture);
    discardPendingGLErrors();
}

// Uploads a 4x4 all-red RGB8 texture, with automatic mipmap generation turned on when the
// extension is listed, and reads level 0 back. The flag is set when the first texel is not exactly
// 255, 0, 0.
void GLCaps::testMipMapReadbackBug() {
    const bool generateMipMaps = extensionStringContains("GL_SGIS_generate_mipmap");
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    if (generateMipMaps) {
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
    }
    unsigned char texels[4 * 4 * 3];
    for (int i = 0; i < 16; ++i) {
        texels[i * 3 + 0] = 255;
        texels[i * 3 + 1] = 0;
        texels[i * 3 + 2] = 0;
    }
    // Rows are tightly packed, matching the texels array in both directions.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 4, 4, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
    // Zeroed so that a readback which writes nothing cannot pass.
    std::memset(texels, 0, sizeof(texels));
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
    s_mipMapReadbackBug = !(texels[0] == 255 && texels[1] == 0 && texels[2] == 0);
    glDeleteTextures(1, &texture);
    glPopAttrib();
    discardPendingGLErrors();
}

// Answers whether an 8x8 texture of the format can be allocated, caching the answer per format
// pointer so the GPU is asked only once. A float format without GL_ARB_texture_float gets false
// with no GL call, and that answer is cached too.
bool GLCaps::testTexture(const ImageFormat* format) {
    static FormatAnswers answers;
    if (const bool* known = answers.getPointer(format)) {
        return *known;
    }
    bool supported = false;
    if (!format->floatingPoint || supports_GL_ARB_texture_float()) {
        glPushAttrib(GL_TEXTURE_BIT);
        discardPendingGLErrors();
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        // Drained again after the bind, so that only glTexImage2D's error decides the answer.
        discardPendingGLErrors();
        // Null data allocates storage without uploading anything.
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(format->openGLFormat), 8, 8, 0, format->openGLBaseFormat,
                     format->openGLDataFormat, nullptr);
        supported = glGetError() == GL_NO_ERROR;
        glBindTexture(GL_TEXTURE_2D, 0);
        glDeleteTextures(1, &texture);
        glPopAttrib();
        discardPendingGLErrors();
    }
    answers.set(format, supported);
    return supported;
}

// Drains stale errors, then applies the vendor rule before the cached test; vendorKind honours
// test overrides.
bool GLCaps::supportsTexture(const ImageFormat* format) {
    discardPendingGLErrors();
    // ATI drivers are never asked about this packed float format: the answer is no, and it is not cached.
    if (format->code == ImageFormat::CODE_R11G11B10F && vendorKind() == ATI) {
        return false;
    }
    return testTexture(format);
}

// Works like testTexture but allocates an 8x8 renderbuffer. Without usable framebuffer objects,
// false is cached.
bool GLCaps::supportsRenderbuffer(const ImageFormat* format) {
    static FormatAnswers answers;
    if (const bool* known = answers.getPointer(format)) {
        return *known;
    }
    bool supported = false;
    if (framebufferObjectsUsable() && (!format->floatingPoint || supports_GL_ARB_texture_float())) {
        glPushAttrib(GL_COLOR_BUFFER_BIT);
        discardPendingGLErrors();
        GLint previous = 0;
        // The caller's renderbuffer binding is saved here and rebound before the test renderbuffer
        // is deleted.
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &previous);
        GLuint renderbuffer = 0;
        glGenRenderbuffers(1, &renderbuffer);
        discardPendingGLErrors();
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
        glRenderbufferStorage(GL_RENDERBUFFER, format->openGLFormat, 8, 8);
        supported = glGetError() == GL_NO_ERROR;
        glBindRenderbuffer(GL_RENDERBUFFER, GLuint(previous));
        glDeleteRenderbuffers(1, &renderbuffer);
        glPopAttrib();
        discardPendingGLErrors();
    }
    answers.set(format, supported);
    return supported;
}

// A format passes only if a 4x4 texture of it forms a complete colour attachment, and clears to 1
// and then 0 read back as those values in every channel it stores. Depth or stencil formats, and
// formats with no colour channel, get false without GL calls. Every answer is cached per format
// pointer.
bool GLCaps::supportsRenderTarget(const ImageFormat* format) {
    static FormatAnswers answers;
    if (const bool* known = answers.getPointer(format)) {
        return *known;
    }
    float mask[4];
    channelMask(format, mask);
    const bool hasChannel = mask[0] + mask[1] + mask[2] + mask[3] > 0.0f;
    bool supported = false;
    if (framebufferObjectsUsable() && (!format->floatingPoint || supports_GL_ARB_texture_float()) && format->depthBits == 0 &&
        format->stencilBits == 0 && hasChannel) {
        glPushAttrib(GL_COLOR_BUFFER_BIT);
        discardPendingGLErrors();
        // Put back what the caller had bound; the test must not change the draw target.
        GLint previousFramebuffer = 0;
        GLint previousTexture = 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFramebuffer);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);

        GLuint framebuffer = 0;
        GLuint texture = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(format->openGLFormat), 4, 4, 0, format->openGLBaseFormat,
                     GL_UNSIGNED_BYTE, nullptr);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);

        // An incomplete framebuffer or an error during attachment leaves supported false.
        if (glGetError() == GL_NO_ERROR && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
            const bool integer = format->numberFormat == ImageFormat::NUMBER_FORMAT_INTEGER;
            supported = true;
            for (const float clearValue : {1.0f, 0.0f}) {
                glClearColor(clearValue, clearValue, clearValue, clearValue);
                glClear(GL_COLOR_BUFFER_BIT);
                float pixel[4] = {};
                if (integer) {
                    signed char bytes[4] = {};
                    // Integer formats are read as signed bytes and scaled by 1/127, so 127 reads
                    // back as 1.0 and 0 as 0.0.
                    glReadPixels(0, 0, 1, 1, GL_RGBA_INTEGER, GL_BYTE, bytes);
                    for (int c = 0; c < 4; ++c) {
                        pixel[c] = float(bytes[c]) / 127.0f;
                    }
                } else {
                    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_FLOAT, pixel);
                }
                for (int c = 0; c < 4; ++c) {
                    // The mask zeroes channels the format lacks, so an RGB format's alpha can
                    // never fail the test; the comparison is exact.
                    supported = supported && pixel[c] * mask[c] == clearValue * mask[c];
                }
            }
            supported = supported && glGetError() == GL_NO_ERROR;
        }

        // Detaches the texture and rebinds the caller's objects before deleting the test ones,
        // whether or not the test passed.
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        glBindTexture(GL_TEXTURE_2D, GLuint(previousTexture));
        glDeleteTextures(1, &texture);
        glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previousFramebuffer));
        glDeleteFramebuffers(1, &framebuffer);
        glPopAttrib();
        discardPendingGLErrors();
    }
    answers.set(format, supported);
    return supported;
}

// Returns the first non-null entry the driver can texture from, in the caller's order, or null
// when none qualifies or the array is empty.
const ImageFormat* GLCaps::firstSupportedTexture(const Array<const ImageFormat*>& preferences) {
    for (int i = 0; i < preferences.size(); ++i) {
        if (preferences[i] != nullptr && supportsTexture(preferences[i])) {
            return preferences[i];
        }
    }
    return nullptr;
}

// The same search, but a format also qualifies when only a renderbuffer of it can be made; the
// texture test runs first.
const ImageFormat* GLCaps::firstSupportedTextureOrRenderbuffer(const Array<const ImageFormat*>& preferences) {
    for (int i = 0; i < preferences.size(); ++i) {
        const ImageFormat* format = preferences[i];
        if (format != nullptr && (supportsTexture(format) || supportsRenderbuffer(format))) {
            return format;
        }
    }
    return nullptr;
}

} // namespace Tarrow
