// The application base class: builds the device, window, widgets, debug camera, console, film,
// main framebuffer, G-buffer and effects, then runs the main loop with frame pacing and the
// per-frame callbacks a program overrides.
#pragma once

#include <GLTarrow/gui/GuiText.h>
#include <GLTarrow/render/GBuffer.h>
#include <GLTarrow/window/OSWindow.h>
#include <GLTarrow/window/TEvent.h>
#include <Tarrow/core/Any.h>
#include <Tarrow/core/Array.h>
#include <Tarrow/core/Stopwatch.h>
#include <Tarrow/core/TarrowSpecification.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/math/Color3.h>
#include <Tarrow/math/Color4.h>
#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/Vector2int16.h>
#include <Tarrow/math/Vector3.h>

#include <cstdint>
#include <memory>
#include <mutex>

namespace Tarrow {

class AmbientOcclusion;
class Camera;
class DepthOfField;
class DeveloperWindow;
class Film;
class FirstPersonManipulator;
class Framebuffer;
class GuiPane;
class GuiWindow;
class ImageFormat;
class Manipulator;
class MotionBlur;
class Renderbuffer;
class RenderDevice;
class Scene;
class SceneVisualizationSettings;
class Shape;
class Surface;
class Surface2D;
class TConsole;
class TFont;
class Texture;
class UserInput;
class Widget;
class WidgetManager;

/** The recording dialog that wants each presented frame; owned by the developer tools. */
class VideoRecordDialog;

/**
 A program derives from TApp, overrides the callbacks it needs and returns run()'s result from
 main. Everything runs on the thread that owns the OpenGL context; only the debug text has a lock.
*/
class TApp {
public:
    class Settings {
    public:
        class FilmOptions {
        public:
            /** Create the film, the main framebuffer and its textures. */
            bool enabled = true;
            /** The first one the GPU supports as a texture is used. */
            Array<const ImageFormat*> preferredColorFormats;
            /** The first one the GPU supports as a texture or a renderbuffer is used. */
            Array<const ImageFormat*> preferredDepthFormats;

            FilmOptions();
        };

        /** The window made when the caller supplies none. */
        OSWindow::Settings window;
        /** "<AUTO>" (exactly) means the directory of the program file. */
        String dataDir = "<AUTO>";
        String overlayFontFile = "console-small.fnt";
        bool writeLicenseNotice = true;
        /** Read by a program's own 3-D pass; set for the duration of a cube-map render. */
        Vector2int16 colorGuardBandThickness = Vector2int16(0, 0);
        /** Added on each side of the window for the main framebuffer. */
        Vector2int16 depthGuardBandThickness = Vector2int16(0, 0);
        FilmOptions film;
        Array<String> arguments;
        /** Where screenshots and videos go; gains a final "/" at construction. */
        String screenshotDirectory;

        /** The defaults; starts the OpenGL half of the engine once per process. */
        Settings();
        Settings(int argc, const char* argv[]);
    };

    enum EscapeKeyAction : int32_t { ESCAPE_IGNORED = 0, ESCAPE_QUITS = 1, ESCAPE_OPENS_CONSOLE = 2 };

    /** Values of the simulation step that stand for a rule instead of a length in seconds. */
    static constexpr float SIM_STEP_MATCHES_TARGET = -200.0f;
    static constexpr float SIM_STEP_IS_REAL_TIME = -100.0f;

    /** A debug shape kept until its end time; an end time of 0 means the end of this frame. */
    class DebugShape {
    public:
        std::shared_ptr<Shape> shape;
        Color4 solidColor;
        Color4 wireColor;
        CoordinateFrame frame;
        int32_t id = 0;
        double endTime = 0.0;
    };

    /** A camera-facing text in the world, kept like a debug shape. */
    class DebugLabel {
    public:
        Vector3 position = Vector3::zero();
        GuiText text;
        int32_t xAlign = 0;
        int32_t yAlign = 0;
        float size = 0.0f;
        double endTime = 0.0;
    };

    /** A null window makes TApp create one from the settings through the render device. */
    explicit TApp(const Settings& settings = Settings(), OSWindow* window = nullptr);
    virtual ~TApp();

    TApp(const TApp&) = delete;
    TApp& operator=(const TApp&) = delete;

    /** Runs the program and returns its exit code; reports the common exception types and returns -1. */
    int run();

    /** The start of a run, one iteration of the loop and its end (also driven by windows that own the loop). */
    void beginRun();
    void oneFrame();
    void endRun();

    // --- The overridable operations, in their fixed order ---

    virtual void processTEventQueue();
    /** Renders the scene seen from camera into six faces; fills faces when it is empty. Needs the film. */
    virtual void renderCubeMap(RenderDevice* rd, Array<std::shared_ptr<Texture>>& faces,
                               const std::shared_ptr<Camera>& camera, int resolution);
    virtual std::shared_ptr<Scene> scene() const { return m_scene; }
    virtual void swapBuffers();
    /**
     Loads a scene by name or file name into the scene. A scene that cannot be read (a file that does
     not parse, a model or texture it names that is missing, a name no scene file has) is reported
     with the file, line and fault: once in the log, on the terminal, and in the console, which opens
     and stays open until the user closes it or a scene loads; the program goes on at once with an
     empty scene.
    */
    virtual void loadScene(const String& sceneName);
    virtual void saveScene();
    virtual std::shared_ptr<Camera> activeCamera() const { return m_activeCamera; }
    virtual std::shared_ptr<Camera> activeCamera() { return m_activeCamera; }
    virtual std::shared_ptr<Camera> debugCamera() const { return m_debugCamera; }
    virtual void setActiveCamera(const std::shared_ptr<Camera>& camera);
    virtual const SceneVisualizationSettings& sceneVisualizationSettings() const;
    /** Ends the loop after the current frame with this result. */
    virtual void setExitCode(int32_t code);
    virtual void renderDebugInfo();
    /** One line of the statistics overlay as drawn: a whole line, or a piece of a line wrapped to fit. */
    struct OverlayLine {
        String text;
        /** The size the line asks for. */
        float fullSize = 0.0f;
        /** The size it is drawn at: its full size, or less (in tenths, down to seven eighths) to fit its box. */
        float size = 0.0f;
        /** How far the next line goes down. */
        float advance = 0.0f;
        /** Its top-left corner on the screen (before placing, in its box, which starts at 0, 0). */
        Vector2 position;
        Color4 color;
        Color4 outline;
        /** The index of the whole line a piece was cut from. */
        int sourceLine = 0;
    };
    /** Where the statistics overlay goes and its lines there. */
    struct OverlayLayout {
        /** The box that holds every line. */
        Rect2D bounds;
        /** How much of the box, from its top, is shaded behind the statistics (0 when they are off). */
        float shadedHeight = 0.0f;
        Array<OverlayLine> lines;
    };
    /**
     The overlay's lines, not yet placed: the four lines of the statistics when they are shown (with
     the device's counters as they are now), then the debug text.
    */
    Array<OverlayLine> overlayLines() const;
    /**
     Places the overlay's lines clear of every visible window: where all of them fit whole at seven
     eighths of their size or more, the widest free stretch of the highest such row (along the top
     edge, or just below or above a window); where none has the room, the lines are wrapped into a
     narrower, taller box in the free space, with as few pieces as possible. Only a screen with no
     free space that holds them, even wrapped, gets the lines along the top edge over the windows.
    */
    OverlayLayout overlayLayout(const Array<OverlayLine>& lines) const;
    /** The box of the overlay drawn now (with the device's current counters). */
    Rect2D overlayBounds() const;
    /** The overlay's first line: the graphics card and the engine's version, built once. */
    String overlayDescription() const;
    /** The overlay's line of hot keys: each key's text, or blanks of its width when the key does nothing. */
    String debugKeyLine() const;
    /**
     How far the console's panel is raised from the window's bottom: above the visible windows
     docked on the bottom edge whose tops lie within the panel's height (the developer tool bar), so
     that they hide none of its lines.
    */
    float consoleLift() const;
    virtual void addWidget(const std::shared_ptr<Widget>& widget, bool setFocus = true);
    virtual void removeWidget(const std::shared_ptr<Widget>& widget);
    virtual void setRealTime(double realTime) { m_realTime = realTime; }
    virtual void setSimTime(double simTime) { m_simTime = simTime; }
    virtual void setFrameDuration(double realTimeTarget, double simTimeStep = SIM_STEP_MATCHES_TARGET) {
        m_realTimeTarget = float(realTimeTarget);
        m_simTimeStep = float(simTimeStep);
    }
    virtual void setSimTimeScale(float scale) { m_simTimeScale = scale; }
    virtual void setLowerFrameRateInBackground(bool lower) { m_lowerFrameRateInBackground = lower; }
    /** Re-creates the main framebuffer's textures for a new window size (plus the depth guard band). */
    virtual void resize(int32_t width, int32_t height);
    /** By default makes an empty scene. */
    virtual void onInit();
    virtual void onAfterEvents();
    virtual void onCleanup() {}
    virtual void onSimulation(double rdt, double sdt, double idt);
    virtual void onBeforeSimulation(double* rdt, double* sdt, double* idt) { (void)rdt, (void)sdt, (void)idt; }
    virtual void onAfterSimulation(double rdt, double sdt, double idt) { (void)rdt, (void)sdt, (void)idt; }
    virtual void onGraphics(RenderDevice* rd, Array<std::shared_ptr<Surface>>& posed3D,
                            Array<std::shared_ptr<Surface2D>>& posed2D);
    virtual void onGraphics2D(RenderDevice* rd, Array<std::shared_ptr<Surface2D>>& posed2D);
    virtual void onGraphics3D(RenderDevice* rd, Array<std::shared_ptr<Surface>>& posed3D);
    virtual void onPose(Array<std::shared_ptr<Surface>>& posed3D, Array<std::shared_ptr<Surface2D>>& posed2D);
    virtual void onNetwork();
    /** Sleeps for the time given; non-positive times do not sleep. */
    virtual void onWait(double seconds);
    virtual void onAI();
    /** The default keys, resizes and dropped files; returns whether the event was consumed. */
    virtual bool onEvent(const TEvent& event);
    virtual void onUserInput(UserInput* userInput);
    /** "exit" (blanks around it allowed) ends the program; other commands are ignored. */
    virtual void onConsoleCommand(const String& command);

    // --- Services ---

    /** Loads the overlay and console font from the data files; null (and a logged warning) when missing. */
    void loadFont(const String& fontName);

    /** Draws the shapes and labels of debugDraw; called by the default onGraphics3D. */
    void drawDebugShapes();

    /** Draws a full-screen title now and swaps, outside the frame. table is nil or a table of key = value rows. */
    void drawTitle(const String& title, const String& subtitle, const Any& table, const Color3& textColor,
                   const Color4& backgroundColor);
    /** A title in black on translucent white, shown at once. */
    void drawMessage(const String& message);

    /**
     Builds the developer tools: the camera-path manipulator and the developer tool bar (with the
     debug camera window it owns), both added to the widgets. A second call replaces the tool bar.
     Throws FileNotFound when the tools' fonts, skin or icons are missing from the data files.
    */
    void createDeveloperHUD();
    /** Null until createDeveloperHUD. */
    const std::shared_ptr<DeveloperWindow>& developerWindow() const { return m_developerWindow; }

    /** Adds a line of debug text for this frame. */
    void addDebugText(const String& line);

    /** The dialog that takes the frame just before the next buffer swap; null for none. */
    void setActiveVideoRecordDialog(VideoRecordDialog* dialog) { m_activeVideoRecordDialog = dialog; }
    VideoRecordDialog* activeVideoRecordDialog() const { return m_activeVideoRecordDialog; }
    float realTimeTarget() const { return m_realTimeTarget; }
    float simTimeStep() const { return m_simTimeStep; }

    void setCameraManipulator(const std::shared_ptr<Manipulator>& manipulator);
    std::shared_ptr<Manipulator> cameraManipulator() const { return m_cameraManipulator; }

    RenderDevice* renderDevice() const { return m_renderDevice; }
    OSWindow* window() const { return m_osWindow; }
    UserInput* userInput() const { return m_userInput; }
    const Settings& settings() const { return m_settings; }
    const String& dataDir() const { return m_dataDir; }
    int32_t exitCode() const { return m_exitCode; }
    bool endProgram() const { return m_endProgram; }
    const std::shared_ptr<Framebuffer>& frameBuffer() const { return m_frameBuffer; }
    const std::shared_ptr<Film>& film() const { return m_film; }
    const std::shared_ptr<GBuffer>& gbuffer() const { return m_gbuffer; }
    const std::shared_ptr<TConsole>& console() const { return m_console; }
    const std::shared_ptr<GuiWindow>& debugWindow() const { return m_debugWindow; }
    const std::shared_ptr<WidgetManager>& widgetManager() const { return m_widgetManager; }
    const Array<DebugShape>& debugShapes() const { return m_debugShapes; }

    /** The application whose debug services debugDraw uses; null when none exists. */
    static TApp* current();

    // --- Frame pacing, as pure functions of the clock readings ---

    /** Times the event and simulation block runs per drawn frame: at least once. */
    static int eventBlockCount(int32_t simulationStepsPerFrame);
    /** The simulation step for a step setting (or one of its sentinels), scaled. */
    static double simulationStep(float simTimeStep, float realTimeTarget, double realTimeStep, float simTimeScale);
    /** What remains of the target since the last wait ended; never negative. */
    static double desiredWait(double target, double sinceLastWait);
    /** What to ask the sleep for: a little less than desired, minus the learned oversleep. */
    static double waitRequest(double desired, double lastFrameOverWait);
    /** The learned oversleep after a wait that overslept by over: jumps on large changes, else eases. */
    static double smoothOverWait(double old, double over);

    friend int32_t debugDraw(const std::shared_ptr<Shape>& shape, float displayTime, const Color4& solidColor,
                             const Color4& wireColor, const CoordinateFrame& frame);

protected:
    /** The loop driver: steps frames until the program ends, or hands the loop to a window that owns it. */
    virtual void onRun();

    /** Removes the shapes and labels whose end time has come. */
    void expireDebugShapes();

    int32_t m_nextDebugId = 0;
    Array<DebugShape> m_debugShapes;
    Array<DebugLabel> m_debugLabels;
    VideoRecordDialog* m_activeVideoRecordDialog = nullptr;
    /** Set while renderCubeMap draws the faces: a program whose 3-D callback swaps must not show or record them. */
    bool m_renderingCubeMap = false;
    /** The console was opened to show a scene that failed to load; the next scene that loads closes it. */
    bool m_consoleShowsLoadFailure = false;
    /** The last scene load failed: the next one counts as a new scene, whatever its name. */
    bool m_lastLoadFailed = false;
    OSWindow* m_osWindow = nullptr;
    bool m_callerSuppliedWindow = false;
    std::shared_ptr<Scene> m_scene;

    Stopwatch m_graphicsWatch{"Stopwatch"};
    Stopwatch m_poseWatch{"Stopwatch"};
    Stopwatch m_logicWatch{"Stopwatch"};
    Stopwatch m_networkWatch{"Stopwatch"};
    Stopwatch m_userInputWatch{"Stopwatch"};
    Stopwatch m_simulationWatch{"Stopwatch"};
    Stopwatch m_waitWatch{"Stopwatch"};

    Settings m_settings;
    int32_t m_simulationStepsPerFrame = 1;
    std::shared_ptr<WidgetManager> m_widgetManager;
    bool m_endProgram = false;
    int32_t m_exitCode = 0;
    std::shared_ptr<Manipulator> m_cameraManipulator;

    mutable std::mutex m_debugTextLock;
    Array<String> m_debugText;
    Color4 m_debugTextColor = Color4(0.0f, 0.0f, 0.0f, 1.0f);
    Color4 m_debugTextOutlineColor = Color4(0.7f, 0.7f, 0.7f, 1.0f);

    std::shared_ptr<Film> m_film;
    GBuffer::Specification m_gbufferSpecification;
    std::shared_ptr<GBuffer> m_gbuffer;
    std::shared_ptr<DepthOfField> m_depthOfField;
    std::shared_ptr<MotionBlur> m_motionBlur;
    std::shared_ptr<Framebuffer> m_frameBuffer;
    std::shared_ptr<Texture> m_depthBuffer;
    std::shared_ptr<Renderbuffer> m_depthRenderBuffer;
    double m_lastFrameOverWait = 0.0;
    std::shared_ptr<AmbientOcclusion> m_ambientOcclusion;
    std::shared_ptr<Camera> m_debugCamera;
    std::shared_ptr<FirstPersonManipulator> m_debugController;
    std::shared_ptr<Camera> m_activeCamera;
    std::shared_ptr<GuiWindow> m_debugWindow;
    GuiPane* m_debugPane = nullptr;
    String m_dataDir;
    RenderDevice* m_renderDevice = nullptr;
    std::shared_ptr<TConsole> m_console;
    std::shared_ptr<DeveloperWindow> m_developerWindow;
    std::shared_ptr<TFont> m_overlayFont;
    UserInput* m_userInput = nullptr;

    bool m_showDebugText = true;
    EscapeKeyAction m_escapeKeyAction = ESCAPE_QUITS;
    bool m_showRenderingStats = true;
    bool m_manageUserInput = true;
    bool m_catchCommonExceptions = true;

    double m_frameStartTime = 0.0;
    double m_previousFrameStartTime = 0.0;
    double m_lastWaitTime = 0.0;
    float m_realTimeTarget = 1.0f / 60.0f;
    bool m_lowerFrameRateInBackground = true;
    float m_simTimeStep = SIM_STEP_MATCHES_TARGET;
    float m_simTimeScale = 1.0f;
    float m_previousSimTimeStep = 1.0f / 60.0f;
    float m_previousRealTimeStep = 1.0f / 60.0f;
    double m_realTime = 0.0;
    double m_simTime = 0.0;

    Array<std::shared_ptr<Surface>> m_posed3D;
    Array<std::shared_ptr<Surface2D>> m_posed2D;

    /**
     A model file (".am.any") dropped at window pixel (x, y): a new model named after the file (with
     "0", "1", ... appended while an entity or model has that name) and a VisibleEntity showing it
     where the eye ray through the pixel hits the scene, or 4 units in front of the active camera.
     Errors in the file throw.
    */
    void addDroppedModel(const String& filename, int32_t x, int32_t y);

private:
    /** The constructor's steps after the current application is set. */
    void construct(OSWindow* window);
    /** Lets go of everything this object holds, the device last; safe on a half-built object. */
    void releaseEverything();
    void captureFrameForDialog();
    void exportCubeMap();
    /**
     A scene that cannot be loaded: where (file, line) and what, logged (unless the scan of scene
     files already logged it) and shown; the scene is left empty.
    */
    void reportLoadFailure(const String& sceneName, const String& where, const String& what, bool alreadyLogged);
    void moveDebugCameraToPick();
    static void consoleCallback(const String& command, void* data);
};

/**
 Adds a debug shape to the current application, drawn until displayTime seconds from now (0: this
 frame only). Returns its id, counting from 0; 0 and nothing drawn when no application exists.
*/
int32_t debugDraw(const std::shared_ptr<Shape>& shape, float displayTime = 0.0f,
                  const Color4& solidColor = Color4(1.0f, 0.0f, 0.0f, 0.5f),
                  const Color4& wireColor = Color4(0.0f, 0.0f, 0.0f, 1.0f),
                  const CoordinateFrame& frame = CoordinateFrame());

/** One-time start of the OpenGL half of the engine (the core runtime, the exit hook); later calls do nothing. */
void initGLTarrow(const TarrowSpecification& specification = TarrowSpecification());

/** Writes the licence notice "tarrow-license.txt" into the working directory; nothing when it cannot be opened. */
void writeLicenseFile();

} // namespace Tarrow
