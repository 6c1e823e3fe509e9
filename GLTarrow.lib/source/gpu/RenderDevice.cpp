// The device's life: construction and the thread's current device, initialisation with its log
// tables, video mode and initial OpenGL state, shutdown, the frame and its statistics, and the
// system description. Render state is in RenderDeviceState.cpp, drawing in RenderDeviceDraw.cpp.
#include <GLTarrow/gpu/RenderDevice.h>

#include "renderDeviceInternal.h"

#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/GLCaps.h>
#include <GLTarrow/gpu/VertexBuffer.h>
#include <GLTarrow/gpu/glUtilities.h>
#include <GLTarrow/platform/glContext.h>
#include <Tarrow/core/Log.h>
#include <Tarrow/core/System.h>
#include <Tarrow/core/TextOutput.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/image/ImageFormat.h>
#include <Tarrow/platform/systemError.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace Tarrow {

namespace {

// Each thread has its own current device. Constructing a device sets it for the constructing
// thread, and the destructor clears it only if it still points at the dying device.
thread_local RenderDevice* s_currentDevice = nullptr;

// "No " has a trailing space so that it is as wide as "Yes" and the columns of the format table
// line up.
const char* yesNo(bool answer) {
    return answer ? "Yes" : "No ";
}

const char* okOrUnsupported(bool ok) {
    return ok ? "ok" : "UNSUPPORTED";
}

// Writes the name and "=", then the value with ";" appended as one string, then a newline. The
// integer and boolean helpers below keep the same shape.
void writeTextEntry(TextOutput& t, const String& name, const String& value) {
    t.writeSymbols(name, "=");
    t.writeString(value + ";");
    t.writeNewline();
}

void writeIntegerEntry(TextOutput& t, const String& name, int value) {
    t.writeSymbols(name, "=");
    t.writeNumber(value);
    t.writeSymbol(";");
    t.writeNewline();
}

void writeBooleanEntry(TextOutput& t, const String& name, bool value) {
    t.writeSymbols(name, "=", value ? "true;" : "false;");
    t.writeNewline();
}

} // namespace

// The aspect ratio divides by the viewport height, so sizes must be at least 1. The device
// constructor's 1 by 1 state gives aspect 1, which is a frustum from -1 to 1 in x and y with near
// 0.1 and far 100.
RenderDevice::RenderState::RenderState(int width, int height, int highestTextureUnitThatChanged)
    : viewport(Rect2D::xywh(0.0f, 0.0f, float(width), float(height))),
      specular(Color3::white() * 0.8f),
      highestTextureUnitThatChanged(highestTextureUnitThatChanged) {
    const float infinity = std::numeric_limits<float>::infinity();
    clip2D = Rect2D::xyxy(infinity, infinity, infinity, infinity);
    const double aspect = double(viewport.width()) / double(viewport.height());
    projectionMatrix = Matrix4::perspectiveProjection(-aspect, aspect, -1.0, 1.0, 0.1, 100.0, -1.0f);
}

// Starts with a 1 by 1 placeholder state whose highest changed texture unit is 2; init replaces it
// through resetState once a window exists. Construction alone makes this the calling thread's
// current device, before any context exists.
RenderDevice::RenderDevice() : m_state(1, 1, 2) {
    m_lastTime = System::time();
    s_currentDevice = this;
}

RenderDevice::~RenderDevice() {
    // A dead device must not be found: neither as the thread's device nor through its window.
    if (s_currentDevice == this) {
        s_currentDevice = nullptr;
    }
    // The window is detached only while it still points back at this device, so a window already
    // handed to another device keeps that device.
    if (m_window != nullptr && m_window->renderDevice() == this) {
        m_window->setRenderDevice(nullptr);
    }
}

RenderDevice* RenderDevice::current() {
    return s_currentDevice;
}

// Marks the window as created here, so that cleanup deletes it. The overload taking a window does
// not set this flag.
void RenderDevice::init(const OSWindow::Settings& settings) {
    m_deleteWindow = true;
    init(OSWindow::create(settings));
}

// Order matters here. The texture counts are read before setVideoMode, because resetState inside
// it loops over m_numTextureCoords. The device registers itself with the window only at the very
// end.
void RenderDevice::init(OSWindow* window) {
    alwaysAssert(window != nullptr, "RenderDevice::init(): no window");
    m_autoSwap = true;
    m_swapPending = false;
    m_window = window;

    OSWindow::Settings settings;
    m_window->getSettings(settings);
    m_beginEndFrame = 0;
    platform::setLastSystemError(0);

    // Each count is the smaller of the driver's limit and TRACKED_TEXTURE_UNITS.
    m_numTextureUnits = std::min(GLCaps::maxTextureUnits(), int(TRACKED_TEXTURE_UNITS));
    m_numTextureCoords = std::min(GLCaps::maxTextureCoords(), int(TRACKED_TEXTURE_UNITS));
    m_numTextures = std::min(GLCaps::maxTextureImageUnits(), int(TRACKED_TEXTURE_UNITS));

    logPrintf("Setting video mode\n");
    setVideoMode();

    // glGetString can return null, so null is checked before strcmp. Only an exact match with the
    // generic renderer name prints the warning.
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (renderer != nullptr && std::strcmp(renderer, "GDI Generic") == 0) {
        logPrintf("\n*********************************************************\n"
                  "* WARNING: This computer does not have correctly        *\n"
                  "*          installed graphics drivers and is using      *\n"
                  "*          the default Microsoft OpenGL implementation. *\n"
                  "*          Most graphics capabilities are disabled.  To *\n"
                  "*          correct this problem, download and install   *\n"
                  "*          the latest drivers for the graphics card.    *\n"
                  "*********************************************************\n\n");
    }

    // No draw framebuffer is bound in the fresh state, so width() and height() here are the
    // window's size.
    glViewport(0, 0, width(), height());
    logCapabilities(settings);

    String report;
    // meetsRequirements fills report with its details. The result only changes the wording of the
    // log line, and initialisation continues either way.
    const bool meets = GLCaps::meetsRequirements(report);
    logPrintfNoFlush("This driver will%s support Tarrow 9.00:\n%s\n\n", meets ? "" : " NOT", report.c_str());
    logPrintf("Done initializing RenderDevice.\n");

    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    m_window->setRenderDevice(this);
}

// Compares the request with what the context reports. The minimum depth is the request capped at
// 16: a request for 24 bits passes with 16 or more, while a request for 8 needs 8. Only the depth,
// stencil and sample-count rows can show UNSUPPORTED; the others always print ok.
void RenderDevice::logCapabilities(const OSWindow::Settings& requested) {
    const int minimumDepthBits = std::min(requested.depthBits, 16);
    const int desiredDepthBits = requested.depthBits;
    const int stencilBits = requested.stencilBits;

    const int depthBits = glGetInteger(GL_DEPTH_BITS);
    const int receivedStencilBits = glGetInteger(GL_STENCIL_BITS);
    const int redBits = glGetInteger(GL_RED_BITS);
    const int greenBits = glGetInteger(GL_GREEN_BITS);
    const int blueBits = glGetInteger(GL_BLUE_BITS);
    const int alphaBits = glGetInteger(GL_ALPHA_BITS);

    m_cardDescription = GLCaps::renderer() + " " + GLCaps::driverVersion();

    logPrintfNoFlush("Supported Formats:\n");
    logPrintfNoFlush("%20s  %s %s %s\n", "Format", "Texture", "RenderBuffer", "Can bind Texture as render target");
    // Walks every format code. A code with no format object is skipped rather than printed.
    for (int code = 0; code < int(ImageFormat::CODE_NUM); ++code) {
        // The packed depth-stencil format is not tried on Mesa drivers.
        if (code == ImageFormat::CODE_DEPTH24_STENCIL8 && GLCaps::vendorKind() == GLCaps::MESA) {
            continue;
        }
        const ImageFormat* format = ImageFormat::fromCode(ImageFormat::Code(code));
        if (format == nullptr) {
            continue;
        }
        const bool texture = GLCaps::supportsTexture(format);
        const bool renderbuffer = GLCaps::supportsRenderbuffer(format);
        const bool renderTarget = GLCaps::supportsRenderTarget(format);
        logPrintfNoFlush("%20s  %s       %s         %s\n", format->name().c_str(), yesNo(texture), yesNo(renderbuffer),
                         yesNo(renderTarget));
    }
    logPrintfNoFlush("\n");

    // The settings are read back from the window for the received sample count. The width and
    // height rows print the requested values.
    OSWindow::Settings received;
    m_window->getSettings(received);
    logPrintfNoFlush("Capability    Minimum   Desired   Received  Ok?\n"
                     "-------------------------------------------------\n"
                     "* RENDER DEVICE \n"
                     "Depth       %4d bits %4d bits %4d bits   %s\n"
                     "Stencil     %4d bits %4d bits %4d bits   %s\n"
                     "Alpha                           %4d bits   %s\n"
                     "Red                             %4d bits   %s\n"
                     "Green                           %4d bits   %s\n"
                     "Blue                            %4d bits   %s\n"
                     "FSAA                      %2d    %2d    %s\n"
                     "Width             %8d pixels           %s\n"
                     "Height            %8d pixels           %s\n"
                     "Mode                 %10s             %s\n\n",
                     minimumDepthBits, desiredDepthBits, depthBits, okOrUnsupported(depthBits >= minimumDepthBits),
                     stencilBits, stencilBits, receivedStencilBits,
                     okOrUnsupported(receivedStencilBits >= stencilBits), alphaBits, "ok", redBits, "ok", greenBits,
                     "ok", blueBits, "ok", requested.msaaSamples, received.msaaSamples,
                     okOrUnsupported(requested.msaaSamples == received.msaaSamples), requested.width, "ok",
                     requested.height, "ok", requested.fullScreen ? "Fullscreen" : "Windowed", "ok");
}

// Asynchronous settings set a swap interval of 0, so swaps do not wait for the vertical blank.
// Otherwise the interval is 1, one blank per swap.
void RenderDevice::setVideoMode() {
    OSWindow::Settings settings;
    m_window->getSettings(settings);
    // The log names the call the engine has always reported; the window system's own is used.
    if (settings.asynchronous) {
        logPrintfNoFlush("wglSwapIntervalEXT(0);\n");
        platform::setSwapInterval(0);
    } else {
        logPrintfNoFlush("wglSwapIntervalEXT(1);\n");
        platform::setSwapInterval(1);
    }

    if (GLCaps::supports("GL_EXT_separate_specular_color")) {
        logPrintfNoFlush("Enabling separate specular lighting.\n");
        glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    } else {
        logPrintfNoFlush("Cannot enable separate specular lighting, extension not supported.\n");
    }

    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    // Line and point smoothing is enabled for every vendor string that does not begin with "ATI".
    if (!beginsWith(GLCaps::vendor(), "ATI")) {
        glHint(GL_LINE_SMOOTH_HINT, GL_NICEST);
        glHint(GL_POINT_SMOOTH_HINT, GL_NICEST);
        glEnable(GL_LINE_SMOOTH);
        glEnable(GL_POINT_SMOOTH);
    }
    if (GLCaps::supports("GL_ARB_multisample")) {
        glEnable(GL_MULTISAMPLE);
    }
    if (GLCaps::supports("GL_NV_multisample_filter_hint")) {
        glHint(GL_MULTISAMPLE_FILTER_HINT_NV, GL_NICEST);
    }

    // resetState runs last, so the tracked state and the GL state agree before init continues.
    resetState();
    logPrintf("Done setting initial state.\n");
}

// The state is built twice. The first build, with 2 as the highest changed texture unit, is in
// place during the GL setup calls. The state is then rebuilt with 1 after the lighting setup, and
// that is the one kept. Both builds take their size from width() and height().
void RenderDevice::resetState() {
    m_state = RenderState(width(), height(), 2);

    glClearDepth(1.0);
    glEnable(GL_NORMALIZE);
    const bool twoSidedStencil = GLCaps::supports_GL_EXT_stencil_two_side();
    if (twoSidedStencil) {
        glEnable(GL_STENCIL_TEST_TWO_SIDE_EXT);
    }
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);

    logPrintf("Setting initial rendering state.\n");
    glDisable(GL_LIGHT0);

    m_state = RenderState(width(), height(), 1);
    // The float viewport is converted by renderDevice::pixelRectangle, because glViewport takes
    // integers.
    const renderDevice::PixelRectangle view = renderDevice::pixelRectangle(
        m_state.viewport.x0(), m_state.viewport.y0(), m_state.viewport.width(), m_state.viewport.height());
    glViewport(view.x, view.y, view.width, view.height);

    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // With two-sided stencil, the back face is made active first, so the loop's first pass writes
    // back-face state.
    if (twoSidedStencil) {
        glActiveStencilFaceEXT(GL_BACK);
    }
    // Twice: with two-sided stencil the second pass resets the front face.
    for (int face = 0; face < 2; ++face) {
        // ~0u enables writes to every stencil bit and makes the compare mask cover every bit.
        glStencilMask(~0u);
        glDisable(GL_STENCIL_TEST);
        glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
        glStencilFunc(GL_ALWAYS, 0, ~0u);
        glDisable(GL_ALPHA_TEST);
        if (twoSidedStencil) {
            glActiveStencilFaceEXT(GL_FRONT);
        }
    }

    glLogicOp(GL_COPY);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_POLYGON_OFFSET_FILL);
    glLineWidth(1.0f);
    glPointSize(1.0f);
    glDisable(GL_LIGHTING);
    glDrawBuffer(GL_BACK);
    glReadBuffer(GL_BACK);
    glColor4d(1.0, 1.0, 1.0, 1.0);
    glNormal3d(0.0, 0.0, 0.0);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

    // The projection stack is loaded from the state's matrix. Modelview is selected again
    // afterwards, so later matrix calls apply to it.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glShadeModel(GL_FLAT);
    glClearStencil(0);
    glClearDepth(1.0);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glMatrixMode(GL_PROJECTION);
    loadGLMatrix(m_state.projectionMatrix);
    glMatrixMode(GL_MODELVIEW);

    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glDepthRange(0.0, 1.0);

    // Every tracked texture coordinate set becomes (0, 0, 0, 1), working down from the highest
    // unit. Without the multitexture entry point, only the single default set is written. The
    // active texture unit then returns to unit 0.
    static const float origin[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    if (glMultiTexCoord4fvARB != nullptr) {
        for (int unit = m_numTextureCoords - 1; unit >= 0; --unit) {
            glMultiTexCoord4fvARB(GLenum(GL_TEXTURE0 + unit), origin);
        }
    } else if (m_numTextureCoords > 0) {
        glTexCoord4fv(origin);
    }
    if (glActiveTextureARB != nullptr) {
        glActiveTextureARB(GL_TEXTURE0);
    }
}

// Only a window this device created through init(settings) is deleted; a window passed in stays
// with the caller. Vertex buffers are freed before the window is deleted.
void RenderDevice::cleanup() {
    logPrintfNoFlush("Shutting down RenderDevice.\n");
    logPrintf("Freeing all AttributeArray memory\n");
    if (m_deleteWindow) {
        logPrintf("Deleting window.\n");
        // Their bytes die with the context, so every array in them becomes invalid.
        VertexBuffer::cleanupAll();
        if (m_window != nullptr && m_window->renderDevice() == this) {
            m_window->setRenderDevice(nullptr);
        }
        delete m_window;
        m_window = nullptr;
    }
}

// The swap is timed between tick and tock. Clearing m_swapPending makes a swap requested by
// endFrame happen only once.
void RenderDevice::timedSwap() {
    m_swapTimer.tick();
    m_window->swapGLBuffers();
    m_swapTimer.tock();
    m_swapPending = false;
}

// A frame ended with auto swap on is presented here, at the start of the next frame, and not in
// endFrame. The per-frame counters reset, while the smoothed values carry over from frame to
// frame.
void RenderDevice::beginFrame() {
    if (m_swapPending) {
        timedSwap();
    }
    m_stats.minorStateChanges = 0;
    m_stats.minorOpenGLStateChanges = 0;
    m_stats.majorStateChanges = 0;
    m_stats.majorOpenGLStateChanges = 0;
    m_stats.pushStates = 0;
    m_stats.triangles = 0;
    m_stats.frameRate = 0;
    ++m_beginEndFrame;
}

// With auto swap on, only the pending flag is set here. The time between successive endFrame calls
// drives the statistics.
void RenderDevice::endFrame() {
    --m_beginEndFrame;
    m_swapPending = m_autoSwap;
    const double now = System::time();
    updateFrameStatistics(m_stats, now - m_lastTime);
    m_lastTime = now;
}

// Example: frameSeconds 0.02 gives frameRate 50 and s 0.012. If smoothFrameRate was 48, the gap
// 2/50 = 0.04 is under 0.18, so it moves by 2 × 0.012 to 48.024. Had it been 30, the gap 20/50 =
// 0.4 exceeds 0.18, s becomes 1, and it jumps straight to 50.
void RenderDevice::updateFrameStatistics(Stats& stats, double frameSeconds) {
    // Written as "not greater" so that a NaN duration also takes the floor.
    const double dt = (frameSeconds > 0.0) ? frameSeconds : 0.0001;
    stats.frameRate = float(1.0 / dt);

    // The blend weight is 0.6 times the frame time, clamped to the range 0.001 to 1. The negated
    // test also sends NaN to the floor.
    double s = 0.6 * dt;
    if (!(s > 0.001)) {
        s = 0.001;
    } else if (s >= 1.0) {
        s = 1.0;
    }
    const float largest = std::max(stats.smoothFrameRate, stats.frameRate);
    if (std::fabs(stats.smoothFrameRate - stats.frameRate) / largest > 0.18f) {
        s = 1.0;
    }

    stats.smoothFrameRate += (stats.frameRate - stats.smoothFrameRate) * float(s);
    stats.smoothTriangles += (double(stats.triangles) - stats.smoothTriangles) * s;

    // The clamps keep the smoothed values finite and non-negative, so one bad sample cannot poison
    // later averages. Infinity or NaN becomes 1000000 frames per second or 1e20 triangles.
    if (std::isnan(stats.smoothFrameRate) || stats.smoothFrameRate == std::numeric_limits<float>::infinity()) {
        stats.smoothFrameRate = 1000000.0f;
    } else if (stats.smoothFrameRate < 0.0f) {
        stats.smoothFrameRate = 0.0f;
    }
    if (std::isnan(stats.smoothTriangles) || stats.smoothTriangles == std::numeric_limits<double>::infinity()) {
        stats.smoothTriangles = 1e20;
    } else if (stats.smoothTriangles < 0.0) {
        stats.smoothTriangles = 0.0;
    }
}

// Presents at once whatever the auto-swap setting is, and clears any pending swap so that
// beginFrame does not swap again.
void RenderDevice::swapBuffers() {
    timedSwap();
}

// A swap left pending under the old mode happens before the switch, so turning auto swap off does
// not drop the finished frame.
void RenderDevice::setAutoSwap(bool autoSwap) {
    if (autoSwap == m_autoSwap) {
        return;
    }
    if (m_swapPending) {
        timedSwap();
    }
    m_autoSwap = autoSwap;
}

// The bound draw framebuffer's size takes priority over the window's. With neither, the result is
// 1, the same size as the constructor's placeholder state.
int RenderDevice::width() const {
    if (m_state.drawFramebuffer != nullptr) {
        return m_state.drawFramebuffer->width();
    }
    return m_window != nullptr ? m_window->width() : 1;
}

int RenderDevice::height() const {
    if (m_state.drawFramebuffer != nullptr) {
        return m_state.drawFramebuffer->height();
    }
    return m_window != nullptr ? m_window->height() : 1;
}

// Same as height(), including the rule that the framebuffer comes first.
int RenderDevice::targetHeight() const {
    return height();
}

// With a draw framebuffer, this is the format of its first color attachment, or null when nothing
// is attached there. Otherwise it is the window's color format, or null when there is no window.
const ImageFormat* RenderDevice::colorFormat() const {
    if (m_state.drawFramebuffer != nullptr) {
        const std::shared_ptr<Framebuffer::Attachment> color = m_state.drawFramebuffer->get(GL_COLOR_ATTACHMENT0);
        return color != nullptr ? color->format() : nullptr;
    }
    if (m_window == nullptr) {
        return nullptr;
    }
    OSWindow::Settings settings;
    m_window->getSettings(settings);
    return settings.colorFormat();
}

// Writes two braced blocks, GPU and Window. The Window block reads m_window, so a window must be
// set. Red, green and blue all report the single rgbBits setting.
void RenderDevice::describeSystem(TextOutput& t) {
    t.writeSymbols("GPU", "=", "{");
    t.writeNewline();
    t.pushIndent();
    writeTextEntry(t, "Chipset", GLCaps::renderer());
    writeTextEntry(t, "Vendor", GLCaps::vendor());
    writeTextEntry(t, "Driver", GLCaps::driverVersion());
    writeTextEntry(t, "OpenGL version", GLCaps::glVersion());
    writeIntegerEntry(t, "Textures", GLCaps::maxTextureImageUnits());
    writeIntegerEntry(t, "Texture coordinates", GLCaps::maxTextureCoords());
    writeIntegerEntry(t, "Texture units", GLCaps::maxTextureUnits());
    writeIntegerEntry(t, "GL_MAX_TEXTURE_SIZE", glGetInteger(GL_MAX_TEXTURE_SIZE));
    writeIntegerEntry(t, "GL_MAX_CUBE_MAP_TEXTURE_SIZE", glGetInteger(GL_MAX_CUBE_MAP_TEXTURE_SIZE));
    const bool framebuffers = GLCaps::supports_GL_ARB_framebuffer_object() || GLCaps::supports_GL_EXT_framebuffer_object();
    writeIntegerEntry(t, "GL_MAX_COLOR_ATTACHMENTS", framebuffers ? glGetInteger(GL_MAX_COLOR_ATTACHMENTS) : 0);
    t.popIndent();
    t.writeSymbols("}", ";");
    t.writeNewline();
    t.writeNewline();

    OSWindow::Settings settings;
    m_window->getSettings(settings);
    t.writeSymbols("Window", "=", "{");
    t.writeNewline();
    t.pushIndent();
    writeTextEntry(t, "API", m_window->getAPIName());
    writeTextEntry(t, "Version", m_window->getAPIVersion());
    t.writeNewline();

    writeBooleanEntry(t, "In focus", m_window->hasFocus());
    writeBooleanEntry(t, "Centered", settings.center);
    writeBooleanEntry(t, "Framed", settings.framed);
    writeBooleanEntry(t, "Visible", settings.visible);
    writeBooleanEntry(t, "Resizable", settings.resizable);
    writeBooleanEntry(t, "Full screen", settings.fullScreen);
    writeIntegerEntry(t, "Top", settings.y);
    writeIntegerEntry(t, "Left", settings.x);
    writeIntegerEntry(t, "Width", settings.width);
    writeIntegerEntry(t, "Height", settings.height);
    writeIntegerEntry(t, "Refresh rate", settings.refreshRate);
    t.writeNewline();

    writeIntegerEntry(t, "Alpha bits", settings.alphaBits);
    writeIntegerEntry(t, "Red bits", settings.rgbBits);
    writeIntegerEntry(t, "Green bits", settings.rgbBits);
    writeIntegerEntry(t, "Blue bits", settings.rgbBits);
    writeIntegerEntry(t, "Depth bits", settings.depthBits);
    writeIntegerEntry(t, "Stencil bits", settings.stencilBits);
    writeBooleanEntry(t, "Asynchronous", settings.asynchronous);
    writeBooleanEntry(t, "Stereo", settings.stereo);
    writeIntegerEntry(t, "FSAA samples", settings.msaaSamples);

    t.writeSymbols("GL extensions", "=", "[");
    t.pushIndent();
    // A null extension string is treated as empty text. Each trimmed name is followed by ",\n"
    // except the last, so the list has no trailing comma.
    const char* extensionText = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    const Array<String> extensions = stringSplit(extensionText != nullptr ? extensionText : "", ' ');
    for (int i = 0; i < extensions.size(); ++i) {
        const String extension = trimWhitespace(extensions[i]);
        t.writeSymbol(i + 1 < extensions.size() ? extension + ",\n" : extension);
    }
    t.popIndent();
    t.writeSymbol("];");
    t.writeNewline();
    // This second popIndent closes the Window block opened above, after the list's own indent has
    // been popped.
    t.popIndent();
    t.writeSymbols("};");
    t.writeNewline();
    t.writeNewline();
}

} // namespace Tarrow
