// The window through GLFW: context creation, input callbacks into TEvents, cursor modes, gamma,
// joysticks, the icon and the clipboard. X11 places the client area itself, so client positions
// need no frame arithmetic; the frame's thickness comes from the window manager when it tells.
#include <GLTarrow/platform/GLFWWindow.h>

#include <GLTarrow/gpu/GLCaps.h>
#include <GLTarrow/platform/glContext.h>
#include <GLTarrow/window/TKey.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/image/CPUPixelTransferBuffer.h>
#include <Tarrow/image/Image.h>
#include <Tarrow/platform/clipboard.h>
#include <Tarrow/platform/cursorCapture.h>
#include <Tarrow/platform/debugOutput.h>

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace Tarrow {

namespace {

// The one window that the static callbacks and the clipboard and cursor hooks act on; set by the
// constructor, cleared by the destructor only if it still points at that window, and every
// callback returns early while it is null.
GLFWWindow* s_window = nullptr;

// The cursor position of the previous motion event, for relative motion.
bool s_hasPreviousMotion = false;
// Meaningful only while s_hasPreviousMotion is true; the first motion event seeds them, so its
// relative motion is zero.
int s_previousMotionX = 0;
int s_previousMotionY = 0;

// The cursor mode in force before a failure report freed the cursor.
int s_cursorModeBeforeRelease = GLFW_CURSOR_NORMAL;

// findJoysticks probes GLFW joystick ids 0 through 15.
constexpr int s_maxJoysticks = 16;

// Installed but empty: monitor changes and refresh requests produce no event.
void monitorCallback(GLFWmonitor*, int) {}
void windowRefreshCallback(GLFWwindow*) {}

// Clipboard hook for the platform layer; returns false with no window, since GLFW needs a window
// handle to set the clipboard.
bool copyToClipboard(const std::string& text) {
    if (s_window == nullptr) {
        return false;
    }
    glfwSetClipboardString(s_window->handle(), text.c_str());
    return true;
}

// Saves the current mode before forcing the normal cursor, so a later restoreCursor can bring back
// a hidden cursor; two releases in a row save the normal mode set by the first.
void releaseCursor() {
    if (s_window != nullptr) {
        s_cursorModeBeforeRelease = glfwGetInputMode(s_window->handle(), GLFW_CURSOR);
        glfwSetInputMode(s_window->handle(), GLFW_CURSOR, GLFW_CURSOR_NORMAL);
    }
}

// Puts back whatever mode the last release saved, which is the normal cursor if there has been no
// release.
void restoreCursor() {
    if (s_window != nullptr) {
        glfwSetInputMode(s_window->handle(), GLFW_CURSOR, s_cursorModeBeforeRelease);
    }
}

/** A rectangle coordinate as a whole pixel; truncated, with NaN and far-off values kept in range. */
int wholePixel(float value) {
    // NaN maps to 0, since clamping and converting it gives no usable value.
    if (std::isnan(value)) {
        return 0;
    }
    // The clamp keeps the conversion within int's range, and conversion truncates toward zero: 3.7
    // gives 3, -2.5 gives -2, 5e12 gives 1000000000.
    return int(std::clamp(value, -1.0e9f, 1.0e9f));
}

void cursorPosition(GLFWwindow* window, int& x, int& y) {
    double fx = 0.0;
    double fy = 0.0;
    glfwGetCursorPos(window, &fx, &fy);
    x = int(std::trunc(fx));
    y = int(std::trunc(fy));
}

} // namespace

// The platform-neutral factory always builds the GLFW window.
OSWindow* OSWindow::create(const Settings& settings) {
    return GLFWWindow::create(settings);
}

// The caller owns the returned window; a failed construction throws rather than returning null.
GLFWWindow* GLFWWindow::create(const Settings& settings) {
    return new GLFWWindow(settings);
}

// Order matters: GLFW starts before any hint, the window is created hidden, placed and only then
// shown, and the context is made current before the swap interval and capability probe that need
// it.
GLFWWindow::GLFWWindow(const Settings& settings) {
    // Installed before glfwInit so that initialisation errors also reach debug output.
    glfwSetErrorCallback(errorCallback);
    const bool initialized = glfwInit() == GLFW_TRUE;
    alwaysAssert(initialized, "Failed to initialize GLFW\n");
    // Construction ends with an exception here, so no window without GLFW is ever returned.
    if (!initialized) {
        throw std::runtime_error("GLFWWindow: GLFW could not be initialised");
    }
    s_window = this;
    // Each new window starts with no previous motion, so its first motion event reports zero
    // relative motion.
    s_hasPreviousMotion = false;

    // Clears hints left from earlier windows before this window's hints are set.
    glfwDefaultWindowHints();
    // Any compatible context: a 1.0 request gets the newest compatibility profile, which keeps
    // the fixed-function calls and the single extension string.
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 1);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);

    // Centering uses the primary monitor's mode: a 1920x1080 mode and an 800x600 window give (560,
    // 240); with no mode the position from the settings stays.
    int x = settings.x;
    int y = settings.y;
    if (settings.center) {
        if (const GLFWvidmode* mode = glfwGetVideoMode(glfwGetPrimaryMonitor())) {
            x = (mode->width - settings.width) / 2;
            y = (mode->height - settings.height) / 2;
        }
    }

    glfwWindowHint(GLFW_OPENGL_DEBUG_CONTEXT, settings.debugContext ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_RESIZABLE, settings.resizable ? GLFW_TRUE : GLFW_FALSE);
    // Created hidden so that it appears only once placed, and only if settings.visible asks for
    // it.
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    glfwWindowHint(GLFW_DECORATED, settings.framed ? GLFW_TRUE : GLFW_FALSE);
    // Any nonzero sample count requests 16 samples; zero turns multisampling off.
    glfwWindowHint(GLFW_SAMPLES, settings.msaaSamples != 0 ? 16 : 0);

    // Passing the primary monitor makes the window full screen; nullptr makes it windowed. No
    // context is shared.
    m_window = glfwCreateWindow(settings.width, settings.height, settings.caption.c_str(),
                                settings.fullScreen ? glfwGetPrimaryMonitor() : nullptr, nullptr);
    // On failure GLFW is shut down and the global pointer cleared before throwing, so nothing
    // keeps referring to this object.
    if (m_window == nullptr) {
        glfwTerminate();
        s_window = nullptr;
        alwaysAssert(m_window != nullptr, "Failed to open GLFW window\n");
        throw std::runtime_error("GLFWWindow: no window could be opened");
    }

    m_settings = settings;
    // Placed at the computed position; GLFW positions the client area, so these are client
    // coordinates.
    setClientPosition(x, y);
    if (settings.visible) {
        glfwShowWindow(m_window);
    }
    if (settings.fullScreen) {
        // A full-screen window hides the cursor over it.
        glfwSetInputMode(m_window, GLFW_CURSOR, GLFW_CURSOR_HIDDEN);
    }
    // Taken to be inside until GLFW reports a leave, so motion events are delivered from the
    // start.
    m_mouseInside = true;
    installCallbacks();
    // Reads which modifier keys are already held, so a key pressed before creation shows in the
    // mod field of the first key events.
    initModifierState();

    glfwMakeContextCurrent(m_window);
    // Marks the context usable for platform code before the capability probe.
    platform::setGLContextAlive(true);
    // Only a current context takes a swap interval.
    glfwSwapInterval(settings.asynchronous ? 0 : 1);
    GLCaps::init();
    // Joysticks are enumerated here; one plugged in later is missing from the list until
    // findJoysticks runs again.
    findJoysticks();

    // The hooks go in last, so the platform layer reaches this window only once it is fully built.
    platform::setClipboardHook(copyToClipboard);
    platform::setCursorCaptureHooks(platform::CursorCaptureHooks{releaseCursor, restoreCursor});
}

// The hooks are cleared only when this is the global window, which leaves another window's hooks
// alone; GLFW is terminated either way, destroying any windows that remain.
GLFWWindow::~GLFWWindow() {
    if (s_window == this) {
        platform::setClipboardHook(nullptr);
        platform::setCursorCaptureHooks(platform::CursorCaptureHooks{});
        s_window = nullptr;
    }
    platform::setGLContextAlive(false);
    glfwTerminate();
}

// The callbacks are static and act on s_window, not on the GLFW window they are given; the error
// and monitor callbacks are global to GLFW rather than per window.
void GLFWWindow::installCallbacks() {
    glfwSetErrorCallback(errorCallback);
    glfwSetKeyCallback(m_window, keyCallback);
    glfwSetCharCallback(m_window, charCallback);
    glfwSetMonitorCallback(monitorCallback);
    glfwSetMouseButtonCallback(m_window, mouseButtonCallback);
    glfwSetCursorPosCallback(m_window, cursorPosCallback);
    glfwSetCursorEnterCallback(m_window, cursorEnterCallback);
    glfwSetScrollCallback(m_window, scrollCallback);
    glfwSetWindowSizeCallback(m_window, windowSizeCallback);
    glfwSetWindowCloseCallback(m_window, windowCloseCallback);
    glfwSetWindowRefreshCallback(m_window, windowRefreshCallback);
    glfwSetWindowFocusCallback(m_window, windowFocusCallback);
    glfwSetWindowIconifyCallback(m_window, windowIconifyCallback);
    glfwSetDropCallback(m_window, dropCallback);
}

// Builds the mask from the current state of the six shift, control and alt keys, replacing any
// earlier mask.
void GLFWWindow::initModifierState() {
    const struct {
        int key;
        int bit;
    } modifiers[] = {{GLFW_KEY_RIGHT_SHIFT, KEYMOD_RSHIFT}, {GLFW_KEY_RIGHT_CONTROL, KEYMOD_RCTRL},
                     {GLFW_KEY_RIGHT_ALT, KEYMOD_RALT},     {GLFW_KEY_LEFT_SHIFT, KEYMOD_LSHIFT},
                     {GLFW_KEY_LEFT_CONTROL, KEYMOD_LCTRL}, {GLFW_KEY_LEFT_ALT, KEYMOD_LALT}};
    m_modifiers = 0;
    for (const auto& modifier : modifiers) {
        if (glfwGetKey(m_window, modifier.key) == GLFW_PRESS) {
            m_modifiers |= modifier.bit;
        }
    }
}

// Sets or clears only the given bits, e.g. clearing KEYMOD_LSHIFT leaves KEYMOD_RCTRL as it was.
void GLFWWindow::setModifierBit(int bit, bool set) {
    m_modifiers = set ? (m_modifiers | bit) : (m_modifiers & ~bit);
}

// Rebuilds the list of present GLFW ids; an engine stick number is a position in this list, so
// with ids 0 and 3 present, stick 1 is GLFW id 3.
void GLFWWindow::findJoysticks() {
    m_joysticks.clear();
    for (int joystick = 0; joystick < s_maxJoysticks; ++joystick) {
        if (glfwJoystickPresent(joystick) == GLFW_TRUE) {
            m_joysticks.append(joystick);
        }
    }
}

// Returns false for keys with no engine code, leaving keyCode unchanged; modifierBit is always
// reset and is nonzero only for shift, control and alt.
bool GLFWWindow::mapKey(int glfwKey, int& keyCode, int& modifierBit) {
    modifierBit = 0;
    // Keys in a range map by their offset from its first key: GLFW_KEY_F3 gives TKey::F1 + 2.
    if (glfwKey >= GLFW_KEY_F1 && glfwKey <= GLFW_KEY_F15) {
        keyCode = TKey::F1 + (glfwKey - GLFW_KEY_F1);
        return true;
    }
    if (glfwKey >= GLFW_KEY_KP_0 && glfwKey <= GLFW_KEY_KP_EQUAL) {
        keyCode = TKey::KEYPAD_0 + (glfwKey - GLFW_KEY_KP_0);
        return true;
    }
    if (glfwKey >= GLFW_KEY_A && glfwKey <= GLFW_KEY_Z) {
        // Letters map to lowercase ASCII: GLFW_KEY_C gives 'c'.
        keyCode = 'a' + (glfwKey - GLFW_KEY_A);
        return true;
    }
    switch (glfwKey) {
    case GLFW_KEY_ESCAPE: keyCode = TKey::ESCAPE; return true;
    case GLFW_KEY_ENTER: keyCode = TKey::RETURN; return true;
    case GLFW_KEY_TAB: keyCode = TKey::TAB; return true;
    case GLFW_KEY_BACKSPACE: keyCode = TKey::BACKSPACE; return true;
    case GLFW_KEY_INSERT: keyCode = TKey::INSERT; return true;
    case GLFW_KEY_DELETE: keyCode = TKey::DELETE; return true;
    case GLFW_KEY_RIGHT: keyCode = TKey::RIGHT; return true;
    case GLFW_KEY_LEFT: keyCode = TKey::LEFT; return true;
    case GLFW_KEY_DOWN: keyCode = TKey::DOWN; return true;
    case GLFW_KEY_UP: keyCode = TKey::UP; return true;
    case GLFW_KEY_PAGE_UP: keyCode = TKey::PAGE_UP; return true;
    case GLFW_KEY_PAGE_DOWN: keyCode = TKey::PAGE_DOWN; return true;
    case GLFW_KEY_HOME: keyCode = TKey::HOME; return true;
    case GLFW_KEY_END: keyCode = TKey::END; return true;
    case GLFW_KEY_CAPS_LOCK: keyCode = TKey::CAPS_LOCK; return true;
    case GLFW_KEY_SCROLL_LOCK: keyCode = TKey::SCROLL_LOCK; return true;
    case GLFW_KEY_NUM_LOCK: keyCode = TKey::NUM_LOCK; return true;
    case GLFW_KEY_PRINT_SCREEN: keyCode = TKey::PRINT; return true;
    case GLFW_KEY_PAUSE: keyCode = TKey::PAUSE; return true;
    case GLFW_KEY_LEFT_SHIFT: keyCode = TKey::LEFT_SHIFT; modifierBit = KEYMOD_LSHIFT; return true;
    case GLFW_KEY_LEFT_CONTROL: keyCode = TKey::LEFT_CTRL; modifierBit = KEYMOD_LCTRL; return true;
    case GLFW_KEY_LEFT_ALT: keyCode = TKey::LEFT_ALT; modifierBit = KEYMOD_LALT; return true;
    case GLFW_KEY_LEFT_SUPER: keyCode = TKey::LEFT_WIN; return true;
    case GLFW_KEY_RIGHT_SHIFT: keyCode = TKey::RIGHT_SHIFT; modifierBit = KEYMOD_RSHIFT; return true;
    case GLFW_KEY_RIGHT_CONTROL: keyCode = TKey::RIGHT_CTRL; modifierBit = KEYMOD_RCTRL; return true;
    case GLFW_KEY_RIGHT_ALT: keyCode = TKey::RIGHT_ALT; modifierBit = KEYMOD_RALT; return true;
    case GLFW_KEY_RIGHT_SUPER: keyCode = TKey::RIGHT_WIN; return true;
    case GLFW_KEY_MENU: keyCode = TKey::MENU; return true;
    // These keys pass through with GLFW's own code, which for space, punctuation and digits is the
    // character's ASCII value.
    case GLFW_KEY_SPACE:
    case GLFW_KEY_APOSTROPHE:
    case GLFW_KEY_COMMA:
    case GLFW_KEY_MINUS:
    case GLFW_KEY_PERIOD:
    case GLFW_KEY_SLASH:
    case GLFW_KEY_0: case GLFW_KEY_1: case GLFW_KEY_2: case GLFW_KEY_3: case GLFW_KEY_4:
    case GLFW_KEY_5: case GLFW_KEY_6: case GLFW_KEY_7: case GLFW_KEY_8: case GLFW_KEY_9:
    case GLFW_KEY_SEMICOLON:
    case GLFW_KEY_EQUAL:
    case GLFW_KEY_LEFT_BRACKET:
    case GLFW_KEY_BACKSLASH:
    case GLFW_KEY_RIGHT_BRACKET:
    case GLFW_KEY_GRAVE_ACCENT:
    case GLFW_KEY_WORLD_1:
    case GLFW_KEY_WORLD_2:
        keyCode = glfwKey;
        return true;
    default:
        return false;
    }
}

// The fixed buffer is safe from overrun because snprintf truncates longer descriptions; a null
// description prints as empty.
void GLFWWindow::errorCallback(int error, const char* description) {
    (void)error;
    char text[1024];
    std::snprintf(text, sizeof(text), "GLFW Error: %s\n", description != nullptr ? description : "");
    platform::writeDebugOutput(text);
}

// Release, press and repeat become key up, down and repeat; the modifier mask is updated before
// the event is built, so a shift press already carries its own shift bit.
void GLFWWindow::keyCallback(GLFWwindow*, int key, int, int action, int) {
    if (s_window == nullptr) {
        return;
    }
    TEvent event;
    switch (action) {
    case GLFW_RELEASE: event.key.type = TEventType::KEY_UP; event.key.state = 0; break;
    case GLFW_PRESS: event.key.type = TEventType::KEY_DOWN; event.key.state = 1; break;
    case GLFW_REPEAT: event.key.type = TEventType::KEY_REPEAT; event.key.state = 1; break;
    default: return;  // no such action in this GLFW; nothing to report
    }
    int keyCode = 0;
    int modifierBit = 0;
    // Keys the engine has no code for (media keys, F16 and above, unknown keys) are ignored:
    // a key press must never end the program.
    if (!mapKey(key, keyCode, modifierBit)) {
        return;
    }
    if (modifierBit != 0) {
        // Press and repeat set the bit; release clears it.
        s_window->setModifierBit(modifierBit, action != GLFW_RELEASE);
    }
    event.key.which = 0;
    event.key.scancode = uint8_t(key & 0xFF);
    event.key.sym = keyCode;
    event.key.mod = s_window->m_modifiers;
    event.key.unicode = uint16_t(key);
    s_window->fireEvent(event);
}

// Only printable ASCII, 32 through 126, becomes a character event; every other code point is
// dropped.
void GLFWWindow::charCallback(GLFWwindow*, unsigned int codePoint) {
    if (s_window == nullptr || codePoint < 32 || codePoint > 126) {
        return;
    }
    TEvent event;
    event.character.type = TEventType::CHAR_INPUT;
    event.character.unicode = uint16_t(codePoint);
    s_window->fireEvent(event);
}

// A release fires an up event and then a click event with a count of one; a press fires only a
// down event.
void GLFWWindow::mouseButtonCallback(GLFWwindow*, int button, int action, int) {
    if (s_window == nullptr || (action != GLFW_PRESS && action != GLFW_RELEASE)) {
        return;
    }
    // Where the button went down: the motion reported last came before it in the window system's
    // queue. The cursor now may be far from there when the events of a slow frame are polled.
    int x = s_previousMotionX;
    int y = s_previousMotionY;
    // Queries the cursor when no motion has been seen yet or the cursor is outside, since the
    // stored motion stops updating once the cursor leaves.
    if (!s_hasPreviousMotion || !s_window->m_mouseInside) {
        cursorPosition(s_window->m_window, x, y);
    }
    // GLFW's right and middle buttons are the engine's 2 and 1.
    const int engineButton = button == GLFW_MOUSE_BUTTON_RIGHT ? 2 : button == GLFW_MOUSE_BUTTON_MIDDLE ? 1 : button;

    TEvent event;
    event.button.which = 0;
    event.button.button = uint8_t(engineButton);
    event.button.x = uint16_t(x);
    event.button.y = uint16_t(y);
    if (action == GLFW_PRESS) {
        event.button.type = TEventType::MOUSE_BUTTON_DOWN;
        event.button.state = 1;
        s_window->fireEvent(event);
    } else {
        event.button.type = TEventType::MOUSE_BUTTON_UP;
        event.button.state = 0;
        s_window->fireEvent(event);
        event.button.type = TEventType::MOUSE_BUTTON_CLICK;
        event.button.numClicks = 1;
        s_window->fireEvent(event);
    }
}

// Motion is reported only while the cursor is inside; the stored point then moves to the new one,
// so moving from 100,50 to 103,48 gives xrel 3 and yrel -2.
void GLFWWindow::cursorPosCallback(GLFWwindow*, double x, double y) {
    if (s_window == nullptr || !s_window->m_mouseInside) {
        return;
    }
    const int ix = int(std::trunc(x));
    const int iy = int(std::trunc(y));
    // The first motion seeds the stored point, so its own relative motion is 0,0.
    if (!s_hasPreviousMotion) {
        s_hasPreviousMotion = true;
        s_previousMotionX = ix;
        s_previousMotionY = iy;
    }
    TEvent event;
    event.motion.type = TEventType::MOUSE_MOTION;
    event.motion.which = 0;
    // The buttons held at delivery time, in the engine's numbering.
    event.motion.state = s_window->mouseButtonBits();
    event.motion.x = uint16_t(ix);
    event.motion.y = uint16_t(iy);
    event.motion.xrel = int16_t(ix - s_previousMotionX);
    event.motion.yrel = int16_t(iy - s_previousMotionY);
    s_previousMotionX = ix;
    s_previousMotionY = iy;
    s_window->fireEvent(event);
}

void GLFWWindow::cursorEnterCallback(GLFWwindow*, int entered) {
    if (s_window != nullptr) {
        // GLFW passes GLFW_TRUE on enter and GLFW_FALSE on leave.
        s_window->m_mouseInside = entered == GLFW_TRUE;
    }
}

void GLFWWindow::scrollCallback(GLFWwindow*, double x, double y) {
    if (s_window == nullptr) {
        return;
    }
    TEvent event;
    event.scroll.type = TEventType::MOUSE_SCROLL_2D;
    // Offsets truncate toward zero, so a smooth scroll of 0.4 reports 0 and -1.7 reports -1.
    event.scroll.dx = int16_t(std::trunc(x));
    event.scroll.dy = int16_t(std::trunc(y));
    s_window->fireEvent(event);
}

void GLFWWindow::windowSizeCallback(GLFWwindow*, int width, int height) {
    if (s_window == nullptr) {
        return;
    }
    TEvent event;
    event.resize.type = TEventType::VIDEO_RESIZE;
    event.resize.w = width;
    event.resize.h = height;
    s_window->fireEvent(event);
    // The event carries the exact size, but the resize handler gets at least 8 each way, so a 0 by
    // 0 size becomes 8 by 8.
    s_window->handleResize(std::max(width, 8), std::max(height, 8));
}

void GLFWWindow::windowCloseCallback(GLFWwindow*) {
    if (s_window != nullptr) {
        TEvent event;
        // Closing is reported as a quit event; nothing here destroys the window.
        event.type = TEventType::QUIT;
        s_window->fireEvent(event);
    }
}

void GLFWWindow::windowFocusCallback(GLFWwindow*, int focused) {
    if (s_window != nullptr) {
        TEvent event;
        event.focus.type = TEventType::FOCUS;
        // Normalised to 1 or 0.
        event.focus.hasFocus = focused != 0 ? 1 : 0;
        s_window->fireEvent(event);
    }
}

void GLFWWindow::windowIconifyCallback(GLFWwindow*, int iconified) {
    // GLFW says which way it went; toggling on every call would invert for good after a missed call.
    if (s_window != nullptr) {
        s_window->setIconified(iconified != 0);
    }
}

// The stored list is replaced rather than extended, so getDroppedFilenames returns only the latest
// drop; the event itself carries only the cursor position.
void GLFWWindow::dropCallback(GLFWwindow*, int count, const char** paths) {
    if (s_window == nullptr) {
        return;
    }
    s_window->m_droppedFiles.clear();
    for (int i = 0; i < count; ++i) {
        // Each path is copied into a String, since GLFW's strings last only for the callback.
        s_window->m_droppedFiles.append(paths[i]);
    }
    int x = 0;
    int y = 0;
    cursorPosition(s_window->m_window, x, y);
    TEvent event;
    event.drop.type = TEventType::FILE_DROP;
    event.drop.x = x;
    event.drop.y = y;
    s_window->fireEvent(event);
}

void GLFWWindow::makeCurrent() {
    glfwMakeContextCurrent(m_window);
}

// Polling runs the installed callbacks, which deliver events through fireEvent; the events
// argument is left untouched.
void GLFWWindow::getOSEvents(Queue<TEvent>& events) {
    // The callbacks fire into the window's own queue.
    (void)events;
    glfwPollEvents();
}

// Setting the current value again changes nothing; the cursor mode changes only while the cursor
// is meant to be visible, since a hidden cursor stays hidden either way.
void GLFWWindow::setInputCapture(bool capture) {
    if (capture == m_inputCapture) {
        return;
    }
    m_inputCapture = capture;
    if (mouseVisible()) {
        glfwSetInputMode(m_window, GLFW_CURSOR, capture ? GLFW_CURSOR_HIDDEN : GLFW_CURSOR_NORMAL);
    }
}

void GLFWWindow::setMouseVisible(bool visible) {
    // Showing sets the hide count to 0 and hiding sets it to 1, so hides do not nest.
    m_mouseHideCount = visible ? 0 : 1;
    if (visible == m_mouseVisible) {
        return;
    }
    // While input is captured the cursor stays hidden, even when asked to show.
    glfwSetInputMode(m_window, GLFW_CURSOR, (visible && !m_inputCapture) ? GLFW_CURSOR_NORMAL : GLFW_CURSOR_HIDDEN);
    m_mouseVisible = visible;
}

void GLFWWindow::getSettings(Settings& settings) const {
    settings = m_settings;
}

// The size kept in the settings, not a fresh query to GLFW.
int GLFWWindow::width() const {
    return m_settings.width;
}

int GLFWWindow::height() const {
    return m_settings.height;
}

// Copies the paths from the latest drop; empty before any drop.
void GLFWWindow::getDroppedFilenames(Array<String>& files) {
    files.clear();
    for (int i = 0; i < m_droppedFiles.size(); ++i) {
        files.append(m_droppedFiles[i]);
    }
}

void GLFWWindow::setClientPosition(int x, int y) {
    glfwSetWindowPos(m_window, x, y);
}

// Adds the left and top frame so the frame's corner lands on (x, y): a frame of 4 left and 24 top
// puts the client at (x+4, y+24).
void GLFWWindow::setFullPosition(int x, int y) {
    // The frame's corner goes to (x, y); GLFW positions the client area.
    int left = 0;
    int top = 0;
    glfwGetWindowFrameSize(m_window, &left, &top, nullptr, nullptr);
    glfwSetWindowPos(m_window, x + left, y + top);
}

Rect2D GLFWWindow::clientRect() const {
    int x = 0;
    int y = 0;
    glfwGetWindowPos(m_window, &x, &y);
    // The position comes from GLFW and the size from the settings.
    return Rect2D::xyxy(float(x), float(y), float(x + m_settings.width), float(y + m_settings.height));
}

Rect2D GLFWWindow::fullRect() const {
    // Without a window manager that reports its frame, the frame is taken to be empty.
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    glfwGetWindowFrameSize(m_window, &left, &top, &right, &bottom);
    const Rect2D client = clientRect();
    // Each edge moves outward by its frame side: a client from y 100 with a 24-pixel top frame
    // gives a full rect from y 76.
    return Rect2D::xyxy(client.x0() - float(left), client.y0() - float(top), client.x1() + float(right),
                        client.y1() + float(bottom));
}

// Size first, then position; a rectangle of 0.5 by 0 becomes 1 by 1 pixel.
void GLFWWindow::setClientRect(const Rect2D& rect) {
    // The window system takes no empty window: at least one pixel each way.
    glfwSetWindowSize(m_window, std::max(1, wholePixel(rect.width())), std::max(1, wholePixel(rect.height())));
    // GLFW positions the client area, so the corner goes there as it is.
    setClientPosition(wholePixel(rect.x0()), wholePixel(rect.y0()));
}

void GLFWWindow::setFullRect(const Rect2D& rect) {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    glfwGetWindowFrameSize(m_window, &left, &top, &right, &bottom);
    // Frame thickness is subtracted to get the client size: a full width of 800 with 4-pixel sides
    // leaves 792, and neither side goes below 1.
    glfwSetWindowSize(m_window, std::max(1, wholePixel(rect.width()) - left - right),
                      std::max(1, wholePixel(rect.height()) - top - bottom));
    // setFullPosition adds the left and top frame back, so the frame's corner lands at the
    // rectangle's corner.
    setFullPosition(wholePixel(rect.x0()), wholePixel(rect.y0()));
}

bool GLFWWindow::hasFocus() const {
    return glfwGetWindowAttrib(m_window, GLFW_FOCUSED) == GLFW_TRUE;
}

String GLFWWindow::getAPIVersion() const {
    return glfwGetVersionString();
}

String GLFWWindow::getAPIName() const {
    return "GLFW";
}

String GLFWWindow::className() const {
    return "GLFWWindow";
}

// The same 256-entry ramp goes to red, green and blue on every connected monitor, not just the
// window's own; any other size is rejected and nothing changes.
void GLFWWindow::setGammaRamp(const Array<uint16_t>& gammaRamp) {
    alwaysAssert(gammaRamp.size() == 256, "Gamma ramp must have 256 entries");
    if (gammaRamp.size() != 256) {
        return;
    }
    // Copied into a local array of the element type GLFW's ramp takes; it must live until the
    // loop's calls finish.
    unsigned short channel[256];
    for (int i = 0; i < 256; ++i) {
        channel[i] = gammaRamp[i];
    }
    GLFWgammaramp ramp;
    ramp.red = channel;
    ramp.green = channel;
    ramp.blue = channel;
    ramp.size = 256;
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    for (int i = 0; i < count; ++i) {
        glfwSetGammaRamp(monitors[i], &ramp);
    }
}

void GLFWWindow::setCaption(const String& caption) {
    m_settings.caption = caption;
    glfwSetWindowTitle(m_window, caption.c_str());
}

int GLFWWindow::numJoysticks() const {
    return m_joysticks.size();
}

// True when stickNum indexes the enumerated list; an out-of-range number also trips the assertion.
bool GLFWWindow::validJoystick(unsigned int stickNum) const {
    const bool valid = numJoysticks() > int(stickNum);
    alwaysAssert(numJoysticks() > int(stickNum),
                 format("Tried to access joystick %d, only %d available.", int(stickNum), numJoysticks()));
    return valid;
}

String GLFWWindow::joystickName(unsigned int stickNum) const {
    if (!validJoystick(stickNum)) {
        return String();
    }
    // stickNum is a position in the list; the entry stored there is the GLFW joystick id.
    const char* name = glfwGetJoystickName(m_joysticks[int(stickNum)]);
    return name != nullptr ? String(name) : String();
}

String GLFWWindow::caption() {
    return m_settings.caption;
}

// Only RGB8 or RGBA8 images of nonzero size are used; any other image is rejected and the icon
// stays as it was.
void GLFWWindow::setIconImage(const std::shared_ptr<Image>& src) {
    const bool usable = src != nullptr && (src->format() == ImageFormat::RGB8() || src->format() == ImageFormat::RGBA8());
    alwaysAssert(usable, "Icon image must have at least 3 channels.");
    if (!usable || src->width() == 0 || src->height() == 0) {
        return;
    }
    // Converted on a clone, so the caller's image keeps its format.
    std::shared_ptr<Image> rgba = src->clone();
    if (!rgba->convertToRGBA8()) {
        return;
    }
    // Packed RGBA rows, top row first: the layout the window system's icon takes.
    const std::shared_ptr<CPUPixelTransferBuffer> pixels = rgba->toPixelTransferBuffer();
    GLFWimage icon;
    icon.width = pixels->width();
    icon.height = pixels->height();
    icon.pixels = static_cast<unsigned char*>(pixels->buffer());
    // GLFW copies the pixels during this call, so the buffer may go away when the method returns.
    glfwSetWindowIcon(m_window, 1, &icon);
}

void GLFWWindow::swapGLBuffers() {
    glfwSwapBuffers(m_window);
}

void GLFWWindow::setRelativeMousePosition(const Vector2& position) {
    setRelativeMousePosition(double(position.x), double(position.y));
}

void GLFWWindow::setRelativeMousePosition(double x, double y) {
    // Positions are truncated before the move, so 10.8 goes to 10.
    glfwSetCursorPos(m_window, std::trunc(x), std::trunc(y));
    if (s_window == this && s_hasPreviousMotion) {
        // GLFW reports no motion to where it moved the cursor itself; later motion and buttons
        // start from where the cursor now is (unmoved when the window lacks the focus).
        cursorPosition(m_window, s_previousMotionX, s_previousMotionY);
    }
}

uint8_t GLFWWindow::mouseButtonBits() const {
    uint8_t bits = 0;
    // Checks GLFW buttons 0 to 7 with the same remapping as the button events: left sets bit 0,
    // middle bit 1, right bit 2, button 3 bit 3.
    for (int button = 0; button < 8; ++button) {
        if (glfwGetMouseButton(m_window, button) == GLFW_PRESS) {
            const int bit = button == GLFW_MOUSE_BUTTON_RIGHT ? 2 : button == GLFW_MOUSE_BUTTON_MIDDLE ? 1 : button;
            bits = uint8_t(bits | (1 << bit));
        }
    }
    return bits;
}

// All three overloads read the truncated cursor position and the same button mask; only the output
// types differ.
void GLFWWindow::getRelativeMouseState(double& x, double& y, uint8_t& mouseButtons) const {
    int ix = 0;
    int iy = 0;
    cursorPosition(m_window, ix, iy);
    x = ix;
    y = iy;
    mouseButtons = mouseButtonBits();
}

void GLFWWindow::getRelativeMouseState(int& x, int& y, uint8_t& mouseButtons) const {
    cursorPosition(m_window, x, y);
    mouseButtons = mouseButtonBits();
}

void GLFWWindow::getRelativeMouseState(Vector2& position, uint8_t& mouseButtons) const {
    int ix = 0;
    int iy = 0;
    cursorPosition(m_window, ix, iy);
    position = Vector2(float(ix), float(iy));
    mouseButtons = mouseButtonBits();
}

// An invalid stick number yields empty arrays, as does a null array from GLFW for a stick that is
// no longer present.
void GLFWWindow::getJoystickState(unsigned int stickNum, Array<float>& axes, Array<bool>& buttons) {
    if (!validJoystick(stickNum)) {
        axes.clear();
        buttons.clear();
        return;
    }
    const int joystick = m_joysticks[int(stickNum)];
    int axisCount = 0;
    const float* axisValues = glfwGetJoystickAxes(joystick, &axisCount);
    axes.resize(axisValues != nullptr ? axisCount : 0);
    for (int i = 0; i < axes.size(); ++i) {
        axes[i] = axisValues[i];
    }
    int buttonCount = 0;
    const unsigned char* buttonStates = glfwGetJoystickButtons(joystick, &buttonCount);
    buttons.resize(buttonStates != nullptr ? buttonCount : 0);
    for (int i = 0; i < buttons.size(); ++i) {
        buttons[i] = buttonStates[i] == GLFW_PRESS;
    }
}

// A null clipboard string comes back as an empty String.
String GLFWWindow::readClipboardText() {
    const char* text = glfwGetClipboardString(m_window);
    return text != nullptr ? String(text) : String();
}

// Same effect as the clipboard hook, but through this window rather than the global one.
void GLFWWindow::writeClipboardText(const String& text) {
    glfwSetClipboardString(m_window, text.c_str());
}

} // namespace Tarrow
