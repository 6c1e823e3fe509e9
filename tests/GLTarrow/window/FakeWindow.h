// A scriptable window for tests: records what the engine asks of it and reports what the test sets.
#pragma once

#include <GLTarrow/window/OSWindow.h>

#include <memory>
#include <vector>

namespace TarrowTest {

// Each setter stores into a public field or appends to a call list, and each getter returns what
// the test put there, so a test can both drive the engine and inspect what it did.
class FakeWindow : public Tarrow::OSWindow {
public:
    // Only the settings take the size; rect stays 800 x 600, and fullRect and clientRect return
    // rect while width and height come from the settings.
    FakeWindow(int width = 800, int height = 600) {
        m_settings.width = width;
        m_settings.height = height;
    }

    // What the test controls.
    Tarrow::Rect2D rect = Tarrow::Rect2D::xywh(0, 0, 800, 600);
    Tarrow::Vector2 cursor{0.0f, 0.0f};
    // Returned by hasFocus.
    bool focus = true;
    /** As GLFW does: a window without the focus leaves the system cursor where it is. */
    bool cursorMovesNeedFocus = false;
    // Returned by numJoysticks; axes and buttons below are reported for any joystick index.
    int joystickCount = 0;
    std::vector<float> axes;
    std::vector<bool> buttons;
    /** Delivered on the next getOSEvents, as a platform would. */
    std::vector<Tarrow::TEvent> pendingPlatformEvents;

    // What the engine did.
    std::vector<bool> inputCaptureCalls;
    std::vector<bool> mouseVisibleCalls;
    std::vector<Tarrow::Vector2> cursorMoves;
    // Counts every getOSEvents call, whether or not events were pending.
    int getOSEventsCalls = 0;
    Tarrow::String clipboard;
    std::shared_ptr<Tarrow::Image> icon;

    void getOSEvents(Tarrow::Queue<Tarrow::TEvent>& events) override {
        (void)events;
        ++getOSEventsCalls;
        for (const Tarrow::TEvent& event : pendingPlatformEvents) {
            fireEvent(event);
        }
        // Cleared after delivery so each event is delivered once.
        pendingPlatformEvents.clear();
    }

    // Every call is appended, so a test can compare the exact sequence of captures and releases.
    void setInputCapture(bool capture) override { inputCaptureCalls.push_back(capture); }
    void setMouseVisible(bool visible) override { mouseVisibleCalls.push_back(visible); }
    void getSettings(Settings& settings) const override { settings = m_settings; }
    int width() const override { return m_settings.width; }
    int height() const override { return m_settings.height; }
    Tarrow::Rect2D fullRect() const override { return rect; }
    Tarrow::Rect2D clientRect() const override { return rect; }
    void setFullRect(const Tarrow::Rect2D& newRect) override { rect = newRect; }
    void setClientRect(const Tarrow::Rect2D& newRect) override { rect = newRect; }
    void setIconImage(const std::shared_ptr<Tarrow::Image>& src) override { icon = src; }
    void getDroppedFilenames(Tarrow::Array<Tarrow::String>& files) override { files.clear(); }
    void setClientPosition(int, int) override {}
    void setFullPosition(int, int) override {}
    bool hasFocus() const override { return focus; }
    Tarrow::String getAPIVersion() const override { return "0"; }
    Tarrow::String getAPIName() const override { return "Fake"; }
    Tarrow::String className() const override { return "FakeWindow"; }
    void setGammaRamp(const Tarrow::Array<uint16_t>&) override {}
    void setCaption(const Tarrow::String& caption) override { m_settings.caption = caption; }
    int numJoysticks() const override { return joystickCount; }
    Tarrow::String joystickName(unsigned int) const override { return "Fake pad"; }
    Tarrow::String caption() override { return m_settings.caption; }
    void swapGLBuffers() override {}

    // Every request is recorded in cursorMoves, even when an unfocused window with
    // cursorMovesNeedFocus set leaves cursor unchanged.
    void setRelativeMousePosition(const Tarrow::Vector2& position) override {
        if (focus || !cursorMovesNeedFocus) {
            cursor = position;
        }
        cursorMoves.push_back(position);
    }
    void setRelativeMousePosition(double x, double y) override {
        // The doubles are narrowed to float before the call is handled as above.
        setRelativeMousePosition(Tarrow::Vector2(float(x), float(y)));
    }

    // No mouse button is ever reported as held.
    void getRelativeMouseState(double& x, double& y, uint8_t& mouseButtons) const override {
        x = cursor.x;
        y = cursor.y;
        mouseButtons = 0;
    }
    void getRelativeMouseState(int& x, int& y, uint8_t& mouseButtons) const override {
        // The int conversion truncates toward zero, so 130.7 reads as 130.
        x = int(cursor.x);
        y = int(cursor.y);
        mouseButtons = 0;
    }
    void getRelativeMouseState(Tarrow::Vector2& position, uint8_t& mouseButtons) const override {
        position = cursor;
        mouseButtons = 0;
    }

    // The joystick index is ignored; both outputs are cleared and refilled from the test's vectors
    // on every call.
    void getJoystickState(unsigned int, Tarrow::Array<float>& axesOut, Tarrow::Array<bool>& buttonsOut) override {
        axesOut.clear();
        for (float axis : axes) {
            axesOut.append(axis);
        }
        buttonsOut.clear();
        for (bool button : buttons) {
            buttonsOut.append(button);
        }
    }

    // Reads back whatever writeClipboardText last stored.
    Tarrow::String readClipboardText() override { return clipboard; }
    void writeClipboardText(const Tarrow::String& text) override { clipboard = text; }

    using OSWindow::executeLoopBody;
};

} // namespace TarrowTest
