// The program itself on the test's X server: started from a folder that holds "data-files", it
// opens its window and renders the scene, a click on a "Visualize" button changes the view, and
// ESC ends it with exit code 0.
#include "App.h"

#include "MarloDoF.h"

#include <GLTestEnvironment.h>
#include <ScopedCommonLog.h>
#include <ScopedProcessState.h>
#include <TemporaryDirectory.h>

#include <GLTarrow/gui/GuiContainer.h>
#include <GLTarrow/gui/GuiRadioButton.h>
#include <GLTarrow/gui/GuiWindow.h>
#include <GLTarrow/platform/GLFWWindow.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

/** The top-level window (or a child of one) whose name is name; 0 when there is none. */
Window findWindow(Display* display, Window parent, const std::string& name) {
    char* windowName = nullptr;
    if (XFetchName(display, parent, &windowName) != 0 && windowName != nullptr) {
        const bool match = name == windowName;
        XFree(windowName);
        if (match) {
            return parent;
        }
    }
    Window root = 0;
    Window up = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, parent, &root, &up, &children, &count) == 0) {
        return 0;
    }
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        found = findWindow(display, children[i], name);
    }
    if (children != nullptr) {
        XFree(children);
    }
    return found;
}

/** X errors (a window not yet mapped at its size, say) are counted, not fatal to the test process. */
int s_xErrors = 0;
int countXError(Display*, XErrorEvent*) {
    ++s_xErrors;
    return 0;
}

/** Whether the region lies inside the window as it is mapped now; reading outside it is an X error. */
bool readable(Display* display, Window window, int x, int y, int width, int height) {
    XWindowAttributes attributes = {};
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable &&
           x + width <= attributes.width && y + height <= attributes.height;
}

/** How many distinct grey levels (in steps of 16) the region shows: 1 for a cleared window. */
int distinctLevels(Display* display, Window window, int x, int y, int width, int height) {
    if (!readable(display, window, x, y, width, height)) {
        return 0;
    }
    XImage* image = XGetImage(display, window, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return 0;
    }
    bool seen[64] = {};
    int levels = 0;
    for (int j = 0; j < height; j += 4) {
        for (int i = 0; i < width; i += 4) {
            const unsigned long pixel = XGetPixel(image, i, j);
            const int grey = int(((pixel >> 16) & 255) + ((pixel >> 8) & 255) + (pixel & 255)) / 12;
            if (!seen[grey]) {
                seen[grey] = true;
                ++levels;
            }
        }
    }
    XDestroyImage(image);
    return levels;
}

void sendKey(Display* display, Window window, KeySym symbol) {
    XKeyEvent event = {};
    event.display = display;
    event.window = window;
    event.root = DefaultRootWindow(display);
    event.same_screen = True;
    event.keycode = XKeysymToKeycode(display, symbol);
    event.type = KeyPress;
    XSendEvent(display, window, True, KeyPressMask, reinterpret_cast<XEvent*>(&event));
    event.type = KeyRelease;
    XSendEvent(display, window, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&event));
    XFlush(display);
}

/** The region's pixels as grey levels in [0, 255], every fourth pixel of every fourth row. */
std::vector<int> greys(Display* display, Window window, int x, int y, int width, int height) {
    std::vector<int> result;
    if (!readable(display, window, x, y, width, height)) {
        return result;
    }
    XImage* image = XGetImage(display, window, x, y, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return result;
    }
    for (int j = 0; j < height; j += 4) {
        for (int i = 0; i < width; i += 4) {
            const unsigned long pixel = XGetPixel(image, i, j);
            result.push_back(int(((pixel >> 16) & 255) + ((pixel >> 8) & 255) + (pixel & 255)) / 3);
        }
    }
    XDestroyImage(image);
    return result;
}

double meanDifference(const std::vector<int>& a, const std::vector<int>& b) {
    if (a.empty() || a.size() != b.size()) {
        return 0.0;
    }
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        sum += std::abs(a[i] - b[i]);
    }
    return sum / double(a.size());
}

void click(Display* display, Window window, int x, int y) {
    // The program asks the server where the pointer is when a button changes.
    XWarpPointer(display, None, window, 0, 0, 0, 0, x, y);
    XSync(display, False);
    XButtonEvent event = {};
    event.display = display;
    event.window = window;
    event.root = DefaultRootWindow(display);
    event.same_screen = True;
    event.button = Button1;
    event.x = x;
    event.y = y;
    event.type = ButtonPress;
    XSendEvent(display, window, True, ButtonPressMask, reinterpret_cast<XEvent*>(&event));
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    event.type = ButtonRelease;
    event.state = Button1Mask;
    XSendEvent(display, window, True, ButtonReleaseMask, reinterpret_cast<XEvent*>(&event));
    XFlush(display);
}

/** The demo's panel built on the test window at the program's size, for where its buttons lie. */
class LayoutApp : public App {
public:
    using App::App;
    void loadScene(const Tarrow::String&) override {}
};

/** The middle of the "Visualize" button that stores value, in the program's window. */
Tarrow::Vector2 buttonCentre(int value) {
    using namespace Tarrow;
    GLFWWindow* window = TarrowTest::GLTestEnvironment::osWindow();
    const int width = window->width();
    const int height = window->height();
    window->handleResize(1280, 720);
    Vector2 centre;
    {
        // The application sets the data folder and the console's print hook.
        const TarrowTest::ScopedProcessState restored;
        TApp::Settings settings;
        settings.dataDir = TARROW_DATA_FILES_DIR "/";
        settings.writeLicenseNotice = false;
        LayoutApp app(settings, window);
        app.beginRun();
        const GuiRadioButton* button = app.visualizeButton(value);
        centre = button->clickRect().center();
        for (const GuiContainer* c = button->parent(); c != nullptr; c = c->parent()) {
            centre += c->clientRect().min();
        }
        centre += button->window()->clientRect().min();
    }
    window->handleResize(width, height);
    return centre;
}

/** Ends the program when a failed check leaves the test early. */
class ChildGuard {
public:
    explicit ChildGuard(pid_t child) : m_child(child) {}
    ~ChildGuard() {
        if (waitpid(m_child, nullptr, WNOHANG) == 0) {
            kill(m_child, SIGKILL);
            waitpid(m_child, nullptr, 0);
        }
    }
    ChildGuard(const ChildGuard&) = delete;
    ChildGuard& operator=(const ChildGuard&) = delete;

private:
    pid_t m_child;
};

/** Waits for the child; false when it is still running at the deadline. */
bool waitForExit(pid_t child, Clock::time_point deadline, int& status) {
    while (Clock::now() < deadline) {
        if (waitpid(child, &status, WNOHANG) == child) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

TEST(PalvaneRunGLTest, RendersTheSceneTakesAClickOnAVisualizeButtonAndEndsWithExitCodeZeroOnEscape) {
    TarrowTest::ScopedCommonLog testLog;
    const Tarrow::Vector2 region = buttonCentre(MarloDoF::SHOW_REGION);

    // A start folder whose "data-files" holds the program's data; what the program writes (its log,
    // the licence notice) stays in the temporary folder.
    TarrowTest::TemporaryDirectory folder;
    const std::filesystem::path data = std::filesystem::path(folder.path()) / "data-files";
    std::filesystem::create_directory(data);
    for (const auto& entry : std::filesystem::directory_iterator(TARROW_DATA_FILES_DIR)) {
        const std::string name = entry.path().filename().string();
        if (name != "log.txt" && name != "tarrow-license.txt") {
            std::filesystem::create_symlink(entry.path(), data / name);
        }
    }

    const std::unique_ptr<Display, int (*)(Display*)> connection(XOpenDisplay(nullptr), XCloseDisplay);
    Display* display = connection.get();
    ASSERT_NE(display, nullptr) << "the test's X server";
    XSetErrorHandler(countXError);

    // The program must find everything through its data folder alone.
    std::vector<std::string> environment = {"TARROW_NONINTERACTIVE=1"};
    // A sanitized program's leak check at exit would report the software GL driver's own screen
    // records (two linked 56-byte blocks made while the window's context is created, kept in the
    // driver's static data): once the driver is unloaded nothing scanned points at them, and their
    // frames show as an unknown module, so no suppression by name can match them. The same policy
    // as in this test binary itself (see GLTestMain.cpp), whether or not ctest set it.
    std::string sanitizerOptions = "ASAN_OPTIONS=detect_leaks=0";
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string text = *variable;
        if (text.rfind("ASAN_OPTIONS=", 0) == 0) {
            sanitizerOptions = text + ":detect_leaks=0";
        } else if (text.rfind("TARROW10DATA=", 0) != 0 && text.rfind("TARROW_NONINTERACTIVE=", 0) != 0) {
            environment.push_back(text);
        }
    }
    environment.push_back(sanitizerOptions);
    std::vector<char*> envp;
    for (std::string& text : environment) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);
    char program[] = "Palvane";
    char* argv[] = {program, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.path().c_str());
    pid_t child = 0;
    const int spawned = posix_spawn(&child, PALVANE_EXECUTABLE, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ASSERT_EQ(spawned, 0) << "cannot start " << PALVANE_EXECUTABLE;
    const ChildGuard guard(child);

    int status = 0;
    bool exited = false;
    // Generous: under an emulator (a 32-bit build on a 64-bit-only kernel) one frame of the atrium
    // takes a minute or more. Every wait ends as soon as what it waits for is seen.
    const Clock::time_point deadline = Clock::now() + std::chrono::minutes(12);
    Window window = 0;
    while (window == 0 && Clock::now() < deadline && !exited) {
        window = findWindow(display, DefaultRootWindow(display), "Depth of Field");
        exited = waitpid(child, &status, WNOHANG) == child;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ASSERT_FALSE(exited) << "the program ended before opening its window, status " << status;
    ASSERT_NE(window, Window(0)) << "no window \"Depth of Field\"";

    XWindowAttributes attributes = {};
    XGetWindowAttributes(display, window, &attributes);
    EXPECT_EQ(attributes.width, 1280);
    EXPECT_EQ(attributes.height, 720);

    // The scene is on screen once the area beside the panel shows many shades (the clear colour is one).
    int levels = 0;
    while (levels < 12 && Clock::now() < deadline && !exited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        levels = distinctLevels(display, window, 200, 40, 1040, 640);
        exited = waitpid(child, &status, WNOHANG) == child;
    }
    ASSERT_FALSE(exited) << "the program ended while rendering, status " << status;
    EXPECT_GE(levels, 12) << "the scene never showed";

    // Frames keep coming: wait until two looks a second apart agree, then click "Region".
    std::vector<int> before = greys(display, window, 200, 40, 1040, 640);
    for (int i = 0; i < 60 && Clock::now() < deadline; ++i) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const std::vector<int> now = greys(display, window, 200, 40, 1040, 640);
        const bool settled = meanDifference(before, now) < 0.5;
        before = now;
        if (settled) {
            break;
        }
    }
    click(display, window, int(region.x), int(region.y));
    double changed = 0.0;
    while (changed < 10.0 && Clock::now() < deadline && !exited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        changed = meanDifference(before, greys(display, window, 200, 40, 1040, 640));
        exited = waitpid(child, &status, WNOHANG) == child;
    }
    ASSERT_FALSE(exited) << "the program ended after the click, status " << status;
    EXPECT_GE(changed, 10.0) << "the click on \"Region\" did not change the view";

    sendKey(display, window, XK_Escape);
    // The frame under way ends first, and the loop ends after the one that reads the key.
    exited = waitForExit(child, Clock::now() + std::chrono::minutes(6), status);
    ASSERT_TRUE(exited) << "ESC did not end the program";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // The log is "log.txt" in the folder the program was started in, as the README says: the
    // engine opens it at start, before the change into the data folder. The licence notice is
    // written after that change, into the data folder.
    EXPECT_TRUE(std::filesystem::exists(data / "tarrow-license.txt"));
    EXPECT_FALSE(std::filesystem::exists(data / "log.txt")) << "one log, where the program started";
    std::ifstream log(std::filesystem::path(folder.path()) / "log.txt");
    ASSERT_TRUE(log.good()) << "no log where the program started";
    std::stringstream text;
    text << log.rdbuf();
    EXPECT_NE(text.str().find("Sponza.Scene.Any"), std::string::npos) << "the scene file is among the files used";
    EXPECT_EQ(text.str().find("Critical Error"), std::string::npos);
}

} // namespace
