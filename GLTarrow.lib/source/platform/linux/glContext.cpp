// Context questions through GLX: the current context, the versioned-context entry point and the
// swap interval of the current drawable, and the flag that says the engine's context exists.
#include <GLTarrow/platform/glContext.h>

#include <GL/glx.h>

#include <atomic>
#include <string>

namespace Tarrow::platform {

namespace {

std::atomic<bool> s_contextAlive{false};

using SwapIntervalEXT = void (*)(Display*, GLXDrawable, int);
using SwapIntervalMESA = int (*)(unsigned int);
using SwapIntervalSGI = int (*)(int);

void* entryPoint(const char* name) {
    return reinterpret_cast<void*>(glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name)));
}

bool listsExtension(Display* display, const char* name) {
    const char* extensions = glXQueryExtensionsString(display, DefaultScreen(display));
    if (extensions == nullptr) {
        return false;
    }
    const std::string list = std::string(" ") + extensions + " ";
    return list.find(std::string(" ") + name + " ") != std::string::npos;
}

} // namespace

bool hasCurrentGLContext() {
    return glXGetCurrentContext() != nullptr;
}

bool hasCreateContextEntryPoint() {
    return glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")) != nullptr;
}

const char* createContextExtensionName() {
    return "GLX_ARB_create_context";
}

bool setSwapInterval(int interval) {
    Display* display = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    if (display == nullptr || drawable == 0) {
        return false;
    }
    // Entry points resolve even where the server lacks the extension, so the list decides.
    if (listsExtension(display, "GLX_EXT_swap_control")) {
        if (auto function = reinterpret_cast<SwapIntervalEXT>(entryPoint("glXSwapIntervalEXT"))) {
            function(display, drawable, interval);
            return true;
        }
    }
    if (listsExtension(display, "GLX_MESA_swap_control")) {
        if (auto function = reinterpret_cast<SwapIntervalMESA>(entryPoint("glXSwapIntervalMESA"))) {
            return function(unsigned(interval)) == 0;
        }
    }
    // The SGI form cannot turn synchronisation off.
    if (interval > 0 && listsExtension(display, "GLX_SGI_swap_control")) {
        if (auto function = reinterpret_cast<SwapIntervalSGI>(entryPoint("glXSwapIntervalSGI"))) {
            return function(interval) == 0;
        }
    }
    return false;
}

bool glContextAlive() {
    return s_contextAlive.load();
}

void setGLContextAlive(bool alive) {
    s_contextAlive.store(alive);
}

} // namespace Tarrow::platform
