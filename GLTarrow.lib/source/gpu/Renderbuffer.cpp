// Renderbuffers: storage allocated once at creation.
#include <GLTarrow/gpu/Renderbuffer.h>

#include <GLTarrow/gpu/glUtilities.h>
#include <GLTarrow/platform/glContext.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/image/ImageFormat.h>

namespace Tarrow {

std::shared_ptr<Renderbuffer> Renderbuffer::create(const String& name, int width, int height,
                                                   const ImageFormat* format) {
    // OpenGL would refuse the storage and leave a renderbuffer that only claims the asked size.
    static const int maxSize = glGetInteger(GL_MAX_RENDERBUFFER_SIZE);
    const bool fits = width >= 0 && height >= 0 && width <= maxSize && height <= maxSize;
    alwaysAssert(fits, Tarrow::format("Renderbuffer::create(): \"%s\" of %d x %d exceeds the driver's limit of %d x %d",
                                      name.c_str(), width, height, maxSize, maxSize));
    if (!fits) {
        return nullptr;
    }
    const GLuint previous = GLuint(glGetInteger(GL_RENDERBUFFER_BINDING));
    GLuint id = 0;
    glGenRenderbuffers(1, &id);
    glBindRenderbuffer(GL_RENDERBUFFER, id);
    glRenderbufferStorage(GL_RENDERBUFFER, format->openGLFormat, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, previous);
    return std::shared_ptr<Renderbuffer>(new Renderbuffer(name, id, format, width, height));
}

Renderbuffer::Renderbuffer(const String& name, GLuint renderbufferID, const ImageFormat* format, int width,
                           int height)
    : m_name(name), m_renderbufferID(renderbufferID), m_format(format), m_width(width), m_height(height) {}

Renderbuffer::~Renderbuffer() {
    // Renderbuffers held by statics die at process exit, after the context.
    if (m_renderbufferID != 0 && platform::glContextAlive()) {
        glDeleteRenderbuffers(1, &m_renderbufferID);
    }
}

} // namespace Tarrow
