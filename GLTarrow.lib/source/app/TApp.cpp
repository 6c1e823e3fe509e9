// TApp's settings, construction and destruction, the overlay font, the licence notice and the
// one-time start of the OpenGL half of the engine.
#include <GLTarrow/app/TApp.h>

#include <GLTarrow/draw/TConsole.h>
#include <GLTarrow/draw/TFont.h>
#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/GLCaps.h>
#include <GLTarrow/gpu/GLPixelTransferBuffer.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/Renderbuffer.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gpu/VertexBuffer.h>
#include <GLTarrow/gpu/glCleanup.h>
#include <GLTarrow/gui/GuiTheme.h>
#include <GLTarrow/gui/GuiWindow.h>
#include <GLTarrow/render/AmbientOcclusion.h>
#include <GLTarrow/render/DepthOfField.h>
#include <GLTarrow/render/Film.h>
#include <GLTarrow/render/MotionBlur.h>
#include <GLTarrow/scene/Camera.h>
#include <GLTarrow/tools/FirstPersonManipulator.h>
#include <GLTarrow/widget/UserInput.h>
#include <GLTarrow/widget/WidgetManager.h>
#include <Tarrow/core/FilePath.h>
#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/Log.h>
#include <Tarrow/core/NetworkDevice.h>
#include <Tarrow/core/System.h>
#include <Tarrow/core/TextOutput.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/core/initTarrow.h>
#include <Tarrow/image/ImageFormat.h>

#include <GL/glew.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace Tarrow {

namespace {

// The application that TApp::current returns. The constructor sets it and puts back the previous
// one if construction throws. The destructor clears it only while it still points at the object
// being destroyed.
TApp* s_currentApp = nullptr;
// Makes initGLTarrow run its work at most once per process. Every later call, with whatever
// specification, returns at once.
bool s_glTarrowStarted = false;

} // namespace

// Every TApp::Settings constructor calls this with the default specification. An application that
// needs its own specification must therefore call it before making any Settings, or that
// specification is ignored.
void initGLTarrow(const TarrowSpecification& specification) {
    if (s_glTarrowStarted) {
        return;
    }
    // Set before any work, so a throw from initTarrow still leaves the flag set and a later call
    // will not retry.
    s_glTarrowStarted = true;
    initTarrow(specification);
    // Run latest first: themes and fonts let go of their GPU objects before the pooled buffers go.
    registerGLCleanup(GLPixelTransferBuffer::deleteAllBuffers);
    registerGLCleanup(TFont::clearCache);
    registerGLCleanup(GuiTheme::clearCache);
    // Registered after the core runtime's own hook, so it runs before it.
    std::atexit(cleanupGLTarrow);
}

// If the file cannot be opened, nothing is written and no error reaches the caller.
void writeLicenseFile() {
    std::FILE* file = FileSystem::fopen("tarrow-license.txt", "wt");
    if (file == nullptr) {
        return;
    }
    std::fprintf(file, "%s", license().c_str());
    std::fclose(file);
}

TApp::Settings::FilmOptions::FilmOptions() {
    // The lists are in order of preference. construct takes the first colour format the GPU
    // supports through GLCaps::firstSupportedTexture.
    for (const ImageFormat* format : {ImageFormat::R11G11B10F(), ImageFormat::RGB16F(), ImageFormat::RGBA8()}) {
        preferredColorFormats.append(format);
    }
    for (const ImageFormat* format : {ImageFormat::DEPTH24(), ImageFormat::DEPTH16(), ImageFormat::DEPTH32()}) {
        preferredDepthFormats.append(format);
    }
}

TApp::Settings::Settings() {
    // Constructing settings is what starts the OpenGL half of the engine, so this happens before
    // any device or window exists.
    initGLTarrow();
}

// Delegates to the default constructor, so initGLTarrow has already run. The arguments array holds
// argv[0] to argv[argc-1], and stays empty when argc is 0.
TApp::Settings::Settings(int argc, const char* argv[]) : Settings() {
    arguments.resize(argc);
    for (int i = 0; i < argc; ++i) {
        arguments[i] = argv[i];
    }
}

TApp* TApp::current() {
    return s_currentApp;
}

// The console's command hook. The data pointer is the TApp passed to TConsole::create in
// construct.
void TApp::consoleCallback(const String& command, void* data) {
    static_cast<TApp*>(data)->onConsoleCommand(command);
}

TApp::TApp(const Settings& settings, OSWindow* window) : m_settings(settings) {
    m_lastWaitTime = System::time();
    TApp* const previousApp = s_currentApp;
    s_currentApp = this;
    m_catchCommonExceptions = true;

    // A step that throws (a skin or font file that cannot be read) must leave no trace: no current
    // application pointing at this dead object, no device left on the caller's window.
    try {
        construct(window);
    } catch (...) {
        // Checked because construct may have made another application current. Only this object's
        // own entry is undone.
        if (s_currentApp == this) {
            s_currentApp = previousApp;
        }
        // This works on a half-built object. Resetting empty pointers does nothing, and
        // releaseEverything stops before the OpenGL teardown when no device was created.
        releaseEverything();
        throw;
    }
}

void TApp::construct(OSWindow* window) {
    logPrintfNoFlush("\nEntering TApp::TApp()\n");
    char cwd[2048] = {};
    // A working directory longer than the buffer, or any other getcwd failure, is logged as an
    // empty string.
    if (getcwd(cwd, sizeof(cwd)) == nullptr) {
        cwd[0] = '\0';
    }
    logPrintfNoFlush("cwd = %s\n", cwd);

    // "<AUTO>" selects the directory that holds the running executable. Any other value is used as
    // given.
    if (m_settings.dataDir == "<AUTO>") {
        m_dataDir = FilePath::parent(System::currentProgramFilename());
    } else {
        m_dataDir = m_settings.dataDir;
    }
    logPrintf("System::setAppDataDir(\"%s\")\n", m_dataDir.c_str());
    System::setAppDataDir(m_dataDir);

    if (m_settings.writeLicenseNotice && !FileSystem::exists("tarrow-license.txt")) {
        writeLicenseFile();
    }

    String& shots = m_settings.screenshotDirectory;
    // Adds a trailing separator so file names can be appended directly. For example "shots"
    // becomes "shots/". "shots/", "shots\" and an empty string stay unchanged.
    if (!shots.empty() && shots.back() != '/' && shots.back() != '\\') {
        shots += "/";
    }

    m_renderDevice = new RenderDevice();
    // Remembered for teardown. Only a window the device created itself is removed from being
    // current.
    if (window != nullptr) {
        m_callerSuppliedWindow = true;
        m_renderDevice->init(window);
    } else {
        m_callerSuppliedWindow = false;
        m_renderDevice->init(m_settings.window);
    }
    // Either the caller's window or the one the device opened from m_settings.window.
    m_osWindow = m_renderDevice->window();
    OSWindow::setCurrent(m_osWindow);

    m_widgetManager = WidgetManager::create(m_osWindow);
    m_userInput = new UserInput(m_osWindow);

    {
        TextOutput t;
        t.writeSymbols("System", "=", "{");
        t.pushIndent();
        t.writeNewline();
        System::describeSystem(t);
        m_renderDevice->describeSystem(t);
        if (NetworkDevice* network = NetworkDevice::instance()) {
            network->describeSystem(t);
        }
        t.writeNewline();
        t.writeSymbol("};");
        t.writeNewline();
        logPrintf("%s\n", t.commitString().c_str());
    }

    m_debugCamera = Camera::create("(Debug Camera)");
    m_activeCamera = m_debugCamera;

    // Loaded before the console is created, because the console takes m_overlayFont. If loading
    // fails, the console gets a null font.
    loadFont(m_settings.overlayFontFile);

    {
        const std::shared_ptr<FirstPersonManipulator> manipulator = FirstPersonManipulator::create(m_userInput);
        manipulator->onUserInput(m_userInput);
        manipulator->setMoveRate(10.0f);
        manipulator->setEyePosition(Vector3(0.0f, 0.0f, 4.0f));
        manipulator->lookAt(Vector3::zero());
        manipulator->setMouseMode(FirstPersonManipulator::MOUSE_LOOK_WHILE_HELD);
        manipulator->setActive(true);
        // Built from the manipulator's eye position (0, 0, 4), looking at the origin with +y up.
        // This way the debug camera starts where the manipulator does.
        CoordinateFrame cameraFrame(manipulator->frame().translation);
        cameraFrame.lookAt(Vector3::zero(), Vector3::unitY());
        m_debugCamera->setFrame(cameraFrame);
        setCameraManipulator(manipulator);
        m_debugController = manipulator;
    }

    m_showDebugText = true;
    m_escapeKeyAction = ESCAPE_QUITS;
    m_showRenderingStats = true;
    m_manageUserInput = true;

    {
        TConsole::Settings consoleSettings;
        consoleSettings.panelColor = Color4(0.0f, 0.1f, 0.0f, 1.0f);
        m_console = TConsole::create(m_overlayFont, consoleSettings, &TApp::consoleCallback, this);
        m_console->setActive(false);
        addWidget(m_console, true);
    }

    // alwaysAssert aborts construction when these features are missing. If none of the preferred
    // colour formats is supported, m_film and m_frameBuffer stay null, and the depth attachment
    // below is skipped.
    if (m_settings.film.enabled) {
        alwaysAssert(GLCaps::supports_GL_ARB_shading_language_100() &&
                          GLCaps::supports_GL_ARB_texture_non_power_of_two() &&
                          (GLCaps::supports_GL_ARB_framebuffer_object() ||
                           GLCaps::supports_GL_EXT_framebuffer_object()) &&
                          GLCaps::supportsTexelFetch(),
                      "Unsupported OpenGL version for Tarrow::Film");
        const ImageFormat* colorFormat = GLCaps::firstSupportedTexture(m_settings.film.preferredColorFormats);
        if (colorFormat != nullptr) {
            m_film = Film::create(colorFormat, ImageFormat::RGBA8());
            m_frameBuffer = Framebuffer::create("TApp::m_frameBuffer");
            // Gives the new film and framebuffer the device's current size.
            resize(m_renderDevice->width(), m_renderDevice->height());
        } else {
            logPrintf("Warning: Disabled TApp::Settings::film.enabled because none of the provided color formats "
                      "could be supported on this GPU.");
        }
    }

    // These data files must exist. A read failure throws, and the constructor's handler undoes the
    // partial construction.
    const std::shared_ptr<TFont> iconFont = TFont::fromFile(System::findDataFile("icon.fnt"));
    const std::shared_ptr<GuiTheme> theme = GuiTheme::fromFile(System::findDataFile("osx-10.7.gtm"), iconFont, 11.0f,
                                                               Color4(0, 0, 0, 1), Color4(0, 0, 0, 0));

    // The debug window's width comes from the settings, not from the device. When the caller
    // supplied a window of another size, the two can differ.
    m_debugWindow = GuiWindow::create("Control Window", theme,
                                      Rect2D::xywh(0.0f, 0.0f, float(m_settings.window.width), 150.0f),
                                      GuiTheme::WindowStyle(5), GuiWindow::CLOSE_NONE);
    m_debugPane = m_debugWindow->pane();
    m_debugWindow->setVisible(false);
    addWidget(m_debugWindow, true);

    m_simTime = 0.0;
    m_realTime = 0.0;
    // Taken again after the slow loading above, so timing starts from the end of construction.
    m_lastWaitTime = System::time();

    m_depthOfField = DepthOfField::create();
    m_motionBlur = MotionBlur::create();

    m_renderDevice->setColorClearValue(Color4(0.1f, 0.5f, 1.0f, 1.0f));

    m_gbufferSpecification.format[GBuffer::SS_POSITION_CHANGE] =
        GLCaps::supportsTexture(ImageFormat::RG8()) ? ImageFormat::RG8() : ImageFormat::RGBA8();
    m_gbufferSpecification.encoding[GBuffer::SS_POSITION_CHANGE] = GBuffer::Encoding(128.0f, -64.0f);
    m_gbufferSpecification.format[GBuffer::CS_FACE_NORMAL] = ImageFormat::RGB8();
    m_gbufferSpecification.encoding[GBuffer::CS_FACE_NORMAL] = GBuffer::Encoding(2.0f, -1.0f);
    m_gbufferSpecification.format[GBuffer::DEPTH] = ImageFormat::DEPTH32();
    m_gbufferSpecification.reserved = false;

    m_gbuffer = GBuffer::create(m_gbufferSpecification, "GBuffer");
    m_gbuffer->resize(m_renderDevice->width(), m_renderDevice->height());
    m_depthBuffer = m_gbuffer->texture(GBuffer::DEPTH);
    // m_frameBuffer is null when the film is disabled or no colour format was found.
    if (m_frameBuffer != nullptr && m_depthBuffer != nullptr) {
        m_frameBuffer->set(GL_DEPTH_ATTACHMENT, m_depthBuffer);
    }
    if (const std::shared_ptr<Texture> motion = m_gbuffer->texture(GBuffer::SS_POSITION_CHANGE)) {
        motion->visualization() = Texture::Visualization::unitVector();
    }

    m_ambientOcclusion = AmbientOcclusion::create();

    logPrintf("Done TApp::TApp()\n\n");
}

TApp::~TApp() {
    // Only cleared while this object is still current, so destroying an older application leaves a
    // newer one registered.
    if (s_currentApp == this) {
        s_currentApp = nullptr;
    }
    releaseEverything();
}

void TApp::releaseEverything() {
    // Scene-level references and widgets are released first, while the device and context they may
    // use still exist.
    m_cameraManipulator.reset();
    m_film.reset();
    m_posed3D.clear(false);
    m_posed2D.clear(false);
    m_frameBuffer.reset();
    m_widgetManager.reset();
    m_developerWindow.reset();
    m_debugShapes.clear();
    m_debugLabels.clear();
    m_debugPane = nullptr;
    m_debugWindow.reset();
    m_debugController.reset();
    m_debugCamera.reset();
    m_activeCamera.reset();

    NetworkDevice::cleanup();

    m_overlayFont.reset();
    delete m_userInput;
    m_userInput = nullptr;

    // Everything that holds OpenGL objects lets go while the context still exists: the device
    // deletes a window it created, and with it the context, and the exit hook would come too late.
    m_console.reset();
    m_gbuffer.reset();
    m_depthOfField.reset();
    m_motionBlur.reset();
    m_ambientOcclusion.reset();
    m_depthBuffer.reset();
    m_depthRenderBuffer.reset();
    m_scene.reset();
    // Reached on a construct failure that happened before the device existed. In that case there
    // is no context to clean up.
    if (m_renderDevice == nullptr) {
        return;
    }
    cleanupGLTarrow();
    // Runs the GL cleanup hooks and frees every vertex buffer before the device and its context
    // are torn down.
    VertexBuffer::cleanupAll();

    m_renderDevice->cleanup();
    delete m_renderDevice;
    m_renderDevice = nullptr;
    // A caller-supplied window stays current. A window the device created was deleted along with
    // it, so it must not remain current.
    if (OSWindow::current() == m_osWindow && !m_callerSuppliedWindow) {
        OSWindow::setCurrent(nullptr);
    }
    m_osWindow = nullptr;
}

void TApp::loadFont(const String& fontName) {
    logPrintf("Entering TApp::loadFont(\"%s\")\n", fontName.c_str());
    const String path = System::findDataFile(fontName, false);
    logPrintf("Found \"%s\" at \"%s\"\n", fontName.c_str(), path.c_str());
    // A missing font logs a warning and leaves the overlay font null instead of throwing. Later
    // users of m_overlayFont must tolerate null.
    if (!path.empty() && FileSystem::exists(path)) {
        m_overlayFont = TFont::fromFile(path);
    } else {
        logPrintf("Warning: Tarrow::TApp could not load font \"%s\".\n"
                  "This may be because the Tarrow::TApp::Settings::dataDir was not\n"
                  "properly set in main().\n",
                  path.c_str());
        m_overlayFont.reset();
    }
    logPrintf("Done TApp::loadFont(...)\n");
}

} // namespace Tarrow
