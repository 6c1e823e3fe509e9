// A render target without texture access, such as a depth buffer nobody samples.
#pragma once

#include <Tarrow/core/ReferenceCountedObject.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/math/Vector2.h>

#include <GL/glew.h>

#include <memory>

namespace Tarrow {

class ImageFormat;

/** Storage of one fixed format and size, made once. Main GL thread only. */
class Renderbuffer : public ReferenceCountedObject {
public:
    /**
     Leaves the renderbuffer binding as it found it. A negative size or one past the driver's
     GL_MAX_RENDERBUFFER_SIZE fails an assertion and gives null.
    */
    static std::shared_ptr<Renderbuffer> create(const String& name, int width, int height,
                                                const ImageFormat* format);

    ~Renderbuffer() override;

    Renderbuffer(const Renderbuffer&) = delete;
    Renderbuffer& operator=(const Renderbuffer&) = delete;

    const String& name() const { return m_name; }
    GLuint openGLID() const { return m_renderbufferID; }
    const ImageFormat* format() const { return m_format; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    Vector2 vector2Bounds() const { return Vector2(float(m_width), float(m_height)); }

private:
    Renderbuffer(const String& name, GLuint renderbufferID, const ImageFormat* format, int width, int height);

    String m_name;
    GLuint m_renderbufferID = 0;
    const ImageFormat* m_format = nullptr;
    int m_width = 0;
    int m_height = 0;
};

} // namespace Tarrow
