// Context questions through GLX: the current context and the versioned-context entry point. Nothing else.
#include <GLTarrow/platform/glContext.h>

#include <GL/glx.h>

namespace Tarrow::platform {

bool hasCurrentGLContext() {
    return glXGetCurrentContext() != nullptr;
}

bool hasCreateContextEntryPoint() {
    return glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCreateContextAttribsARB")) != nullptr;
}

const char* createContextExtensionName() {
    return "GLX_ARB_create_context";
}

} // namespace Tarrow::platform
