// The operating-system window that owns the OpenGL context: its settings, its event queue, counted
// mouse capture and hiding, the clipboard and the loop bodies of platforms that drive the loop.
#pragma once

#include <GLTarrow/window/TEvent.h>
#include <Tarrow/core/Array.h>
#include <Tarrow/core/Queue.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/math/Rect2D.h>
#include <Tarrow/math/Vector2.h>

#include <cstdint>
#include <memory>

namespace Tarrow {

class Image;
class ImageFormat;
class RenderDevice;
class TApp;

/**
 Abstract window. Implementations deliver platform input by calling fireEvent from inside
 getOSEvents; the application drains the queue with pollEvent. Everything here runs on the
 thread that owns the OpenGL context; nothing locks.
*/
class OSWindow {
public:
    class Settings {
    public:
        /** The defaults; looks the default icon up among the data files. */
        Settings();

        int width = 960;
        int height = 600;
        /** Client-area corner on the screen; used when center is false. */
        int x = 0;
        int y = 0;
        bool center = true;
        int rgbBits = 8;
        int alphaBits = 0;
        int depthBits = 24;
        int stencilBits = 8;
        /** Any non-zero value asks the window system for multisampling. */
        int msaaSamples = 1;
        bool fullScreen = false;
        /** Buffer swaps not synchronised with the display. */
        bool asynchronous = true;
        /** Reported, not used to create the window. */
        bool stereo = false;
        /** Reported, not used to create the window. */
        int refreshRate = 85;
        bool resizable = false;
        bool allowMaximize = true;
        bool framed = true;
        bool visible = true;
        bool debugContext = false;
        /**
         The data file "Tarrow-64.png" as the data-file search finds it when the settings are made;
         empty when it is not installed. Offered to the application, not applied by the window.
        */
        String defaultIconFilename;
        String caption = "3D";

        /** The colour buffer's format for rgbBits and alphaBits (RGB8 for depths without a format). */
        const ImageFormat* colorFormat() const;
    };

    /** One entry of the loop-body stack: an application stepped a frame at a time, or a function and its pointer. */
    struct LoopBody {
        void (*function)(void*) = nullptr;
        void* userData = nullptr;
        TApp* app = nullptr;
        bool isApp = false;
    };

    /** The platform's window (a GLFWWindow), opened with its context current. The caller owns it. */
    static OSWindow* create(const Settings& settings);

    virtual ~OSWindow();

    OSWindow(const OSWindow&) = delete;
    OSWindow& operator=(const OSWindow&) = delete;

    /** Makes this window's context current on the calling thread. */
    virtual void makeCurrent() {}

    /** Lets the platform deliver pending input, which arrives through fireEvent. */
    virtual void getOSEvents(Queue<TEvent>& events);

    /**
     Takes a new client size: the settings change, and the attached device's viewport covers the new
     size and the device swaps once. A size equal to the current one changes nothing.
    */
    virtual void handleResize(int width, int height);

    /** Confines the mouse to the window, or releases it. Called on 0/1 transitions of the capture count. */
    virtual void setInputCapture(bool capture) = 0;

    /** Called on 0/1 transitions of the hide count. */
    virtual void setMouseVisible(bool visible) = 0;

    /** Appends an event to the queue; the queue grows and never drops events. */
    virtual void fireEvent(const TEvent& event);

    virtual void getSettings(Settings& settings) const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;

    /** The window on the screen, frame included. */
    virtual Rect2D fullRect() const = 0;
    /** The client area on the screen. */
    virtual Rect2D clientRect() const = 0;
    /** Places and sizes the window so that its frame covers the rectangle. */
    virtual void setFullRect(const Rect2D& rect) = 0;
    /** Places and sizes the window so that its client area covers the rectangle. */
    virtual void setClientRect(const Rect2D& rect) = 0;

    /** The file names of the last drop. */
    virtual void getDroppedFilenames(Array<String>& files) = 0;

    virtual void setClientPosition(int x, int y) = 0;
    virtual void setFullPosition(int x, int y) = 0;
    virtual bool hasFocus() const = 0;

    /** Version text of the window library. */
    virtual String getAPIVersion() const = 0;
    /** Name of the window library. */
    virtual String getAPIName() const = 0;
    /** Name of the implementation class. */
    virtual String className() const = 0;

    virtual void setGammaRamp(const Array<uint16_t>& gammaRamp) = 0;
    virtual void setCaption(const String& caption) = 0;
    virtual int numJoysticks() const = 0;
    virtual String joystickName(unsigned int stickNum) const = 0;
    virtual String caption() = 0;

    /** Loads the image file (Image::fromFile, whose Image::Error escapes) and makes it the icon. */
    virtual void setIcon(const String& filename);

    /** Sets the window icon from an image; does nothing on platforms without icons. */
    virtual void setIconImage(const std::shared_ptr<Image>& src);

    virtual void swapGLBuffers() = 0;

    /** Moves the cursor, in client coordinates. */
    virtual void setRelativeMousePosition(const Vector2& position) = 0;
    virtual void setRelativeMousePosition(double x, double y) = 0;

    /** Removes the oldest event into `event` and returns true; false (event untouched) when none is pending. */
    virtual bool pollEvent(TEvent& event);

    /** Cursor position in the client area and the buttons held (bit 0 left, 1 middle, 2 right). */
    virtual void getRelativeMouseState(double& x, double& y, uint8_t& mouseButtons) const = 0;
    virtual void getRelativeMouseState(int& x, int& y, uint8_t& mouseButtons) const = 0;
    virtual void getRelativeMouseState(Vector2& position, uint8_t& mouseButtons) const = 0;

    virtual void getJoystickState(unsigned int stickNum, Array<float>& axes, Array<bool>& buttons) = 0;

    /** Nesting capture and hide requests: only the transitions between 0 and 1 reach the platform. */
    virtual void incInputCaptureCount();
    virtual void decInputCaptureCount();
    virtual void incMouseHideCount();
    virtual void decMouseHideCount();

    virtual bool isIconified() const { return false; }
    virtual void setIconified(bool iconified) { (void)iconified; }

    /** True on platforms where the window, not the application, must drive the main loop. */
    virtual bool requiresMainLoop() const { return false; }

    /** Pushes the application's frames and starts its run (TApp::beginRun). */
    virtual void pushLoopBody(TApp* app);
    virtual void pushLoopBody(void (*function)(void*), void* userData);
    /** Ends the run of an application on top (TApp::endRun), then removes the top entry. */
    virtual void popLoopBody();

    /** Runs the top loop body until the stack is empty. */
    virtual void runMainLoop();

    virtual String readClipboardText() = 0;
    virtual void writeClipboardText(const String& text) = 0;

    static OSWindow* current();

    /** Makes `window` current (and its context current) when it is not already. */
    static void setCurrent(OSWindow* window);

    /** The current window's clipboard; empty when there is no current window. */
    static String getClipboardText();

    /** Writes the current window's clipboard; nothing when there is no current window. */
    static void setClipboardText(const String& text);

    RenderDevice* renderDevice() const { return m_renderDevice; }

    /** The device that draws into this window, which attaches itself after initialising on it. */
    void setRenderDevice(RenderDevice* renderDevice) { m_renderDevice = renderDevice; }

    int inputCaptureCount() const { return m_inputCaptureCount; }
    int mouseHideCount() const { return m_mouseHideCount; }

protected:
    OSWindow() = default;

    /** Runs the top loop body once. */
    void executeLoopBody();

    Array<LoopBody> m_loopBodyStack;
    RenderDevice* m_renderDevice = nullptr;
    Settings m_settings;
    int m_inputCaptureCount = 0;
    int m_mouseHideCount = 0;
    Queue<TEvent> m_eventQueue;
};

} // namespace Tarrow
