// OpenGL sync objects behind GLFenceSync.
#include <GLTarrow/gpu/GLFenceSync.h>

#include <algorithm>
#include <cmath>

namespace Tarrow {

std::shared_ptr<GLFenceSync> GLFenceSync::create() {
    return std::shared_ptr<GLFenceSync>(new GLFenceSync(glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0)));
}

GLFenceSync::~GLFenceSync() {
    if (m_sync != nullptr) {
        glDeleteSync(m_sync);
    }
}

GLuint64 GLFenceSync::timeoutNanoseconds(float timeoutSeconds) {
    // glClientWaitSync counts nanoseconds. The cap keeps a "forever" request finite and in range.
    // A negative or NaN timeout means "do not wait".
    const double seconds = timeoutSeconds > 0.0f ? std::min(static_cast<double>(timeoutSeconds), 100000.0) : 0.0;
    return static_cast<GLuint64>(std::floor(seconds * 1.0e9));
}

GLenum GLFenceSync::wait(float timeoutSeconds) {
    return glClientWaitSync(m_sync, 0, timeoutNanoseconds(timeoutSeconds));
}

bool GLFenceSync::poll() {
    const GLenum result = wait(0.0f);
    return result == GL_ALREADY_SIGNALED || result == GL_CONDITION_SATISFIED;
}

} // namespace Tarrow
