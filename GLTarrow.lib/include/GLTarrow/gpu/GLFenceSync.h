// A fence in the OpenGL command stream: tells the CPU when the GPU has passed a point.
#pragma once

#include <Tarrow/core/ReferenceCountedObject.h>

#include <GL/glew.h>

#include <memory>

namespace Tarrow {

/** One sync object (GL_ARB_sync), deleted with the last shared pointer. Needs a current context. */
class GLFenceSync : public ReferenceCountedObject {
public:
    /** A fence placed after every command issued so far. */
    static std::shared_ptr<GLFenceSync> create();

    ~GLFenceSync() override;

    GLFenceSync(const GLFenceSync&) = delete;
    GLFenceSync& operator=(const GLFenceSync&) = delete;

    /**
     Waits at most `timeoutSeconds` (clamped to 0 .. 100000 s) for the fence. Returns
     GL_ALREADY_SIGNALED, GL_CONDITION_SATISFIED, GL_TIMEOUT_EXPIRED or GL_WAIT_FAILED.
    */
    GLenum wait(float timeoutSeconds);

    /** True when the fence has been passed; never blocks. */
    bool poll();

    /** The wait time handed to OpenGL for a timeout in seconds, in nanoseconds. */
    static GLuint64 timeoutNanoseconds(float timeoutSeconds);

    GLsync glSync() const { return m_sync; }

private:
    explicit GLFenceSync(GLsync sync) : m_sync(sync) {}

    GLsync m_sync;
};

} // namespace Tarrow
