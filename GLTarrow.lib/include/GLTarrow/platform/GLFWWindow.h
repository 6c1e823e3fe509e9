// The window and OpenGL context through GLFW: input callbacks become TEvents in the window's queue.
#pragma once

#include <GLTarrow/window/OSWindow.h>

struct GLFWwindow;

namespace Tarrow {

/**
 The engine's OSWindow. It opens a compatibility-profile context (any version), makes it current
 and initialises GLCaps. Only one exists at a time: every GLFW callback works on it, and its
 destructor shuts GLFW down. Joysticks connected after construction are not seen.
*/
class GLFWWindow : public OSWindow {
public:
    static GLFWWindow* create(const Settings& settings);

    ~GLFWWindow() override;

    void makeCurrent() override;
    void getOSEvents(Queue<TEvent>& events) override;
    void setInputCapture(bool capture) override;
    void setMouseVisible(bool visible) override;
    void getSettings(Settings& settings) const override;
    int width() const override;
    int height() const override;
    Rect2D fullRect() const override;
    Rect2D clientRect() const override;
    void setFullRect(const Rect2D& rect) override;
    void setClientRect(const Rect2D& rect) override;
    void getDroppedFilenames(Array<String>& files) override;
    void setClientPosition(int x, int y) override;
    void setFullPosition(int x, int y) override;
    bool hasFocus() const override;
    String getAPIVersion() const override;
    String getAPIName() const override;
    String className() const override;
    void setGammaRamp(const Array<uint16_t>& gammaRamp) override;
    void setCaption(const String& caption) override;
    int numJoysticks() const override;
    String joystickName(unsigned int stickNum) const override;
    String caption() override;
    /** An RGB8 or RGBA8 image; the window manager scales it as it needs. */
    void setIconImage(const std::shared_ptr<Image>& src) override;
    void swapGLBuffers() override;
    void setRelativeMousePosition(const Vector2& position) override;
    void setRelativeMousePosition(double x, double y) override;
    void getRelativeMouseState(double& x, double& y, uint8_t& mouseButtons) const override;
    void getRelativeMouseState(int& x, int& y, uint8_t& mouseButtons) const override;
    void getRelativeMouseState(Vector2& position, uint8_t& mouseButtons) const override;
    void getJoystickState(unsigned int stickNum, Array<float>& axes, Array<bool>& buttons) override;
    bool isIconified() const override { return m_iconified; }
    void setIconified(bool iconified) override { m_iconified = iconified; }
    String readClipboardText() override;
    void writeClipboardText(const String& text) override;

    bool inputCapture() const { return m_inputCapture; }
    bool mouseVisible() const { return m_mouseVisible; }

    GLFWwindow* handle() const { return m_window; }

    /** Buttons held: bit 0 left, bit 1 middle, bit 2 right, bits 3-7 further buttons. */
    uint8_t mouseButtonBits() const;

    /**
     The TKey code of a GLFW key token and the modifier bit the key changes (0 for none). False for
     tokens without a code (GLFW_KEY_UNKNOWN, F16 and above, and others): such keys are ignored.
    */
    static bool mapKey(int glfwKey, int& keyCode, int& modifierBit);

    // The GLFW callbacks. They act on the one live window; public so that tests can drive them.
    static void errorCallback(int error, const char* description);
    static void keyCallback(GLFWwindow* window, int key, int scancode, int action, int mods);
    static void charCallback(GLFWwindow* window, unsigned int codePoint);
    static void mouseButtonCallback(GLFWwindow* window, int button, int action, int mods);
    static void cursorPosCallback(GLFWwindow* window, double x, double y);
    static void cursorEnterCallback(GLFWwindow* window, int entered);
    static void scrollCallback(GLFWwindow* window, double x, double y);
    static void windowSizeCallback(GLFWwindow* window, int width, int height);
    static void windowCloseCallback(GLFWwindow* window);
    static void windowFocusCallback(GLFWwindow* window, int focused);
    static void windowIconifyCallback(GLFWwindow* window, int iconified);
    static void dropCallback(GLFWwindow* window, int count, const char** paths);

private:
    explicit GLFWWindow(const Settings& settings);

    void installCallbacks();
    void initModifierState();
    void setModifierBit(int bit, bool set);
    void findJoysticks();
    /** Checks a joystick index, reporting a bad one. */
    bool validJoystick(unsigned int stickNum) const;

    GLFWwindow* m_window = nullptr;
    int m_modifiers = 0;
    bool m_inputCapture = false;
    bool m_mouseInside = false;
    bool m_mouseVisible = true;
    bool m_iconified = false;
    Array<String> m_droppedFiles;
    Array<int> m_joysticks;
};

} // namespace Tarrow
