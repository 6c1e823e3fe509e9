// An OpenGL framebuffer object: textures and renderbuffers at attachment points, given to OpenGL
// lazily when the framebuffer is next bound.
#pragma once

#include <GLTarrow/gpu/Renderbuffer.h>
#include <Tarrow/core/Array.h>
#include <Tarrow/core/ReferenceCountedObject.h>
#include <Tarrow/core/stringUtils.h>
#include <Tarrow/math/Rect2D.h>
#include <Tarrow/math/Vector2.h>

#include <GL/glew.h>

#include <memory>

namespace Tarrow {

class ImageFormat;
class Texture;

/**
 Attachment changes are only recorded; bind compares the wanted attachments with those OpenGL last
 got and makes just the calls for the difference, so any number of changes between two binds costs
 one pass. Queries read the wanted attachments. colorDrawBuffers lists the colour points OpenGL has
 (ascending: fragment output k goes to the k-th entry), for glDrawBuffers. Main GL thread only.
*/
class Framebuffer : public ReferenceCountedObject {
public:
    /** One texture (with cube face and mip level) or renderbuffer at an attachment point. */
    class Attachment : public ReferenceCountedObject {
    public:
        enum Type { TEXTURE = 0, RENDERBUFFER = 1, SIZE_ONLY = 2 };

        Type type() const { return m_type; }
        GLenum point() const { return m_point; }
        const std::shared_ptr<Texture>& texture() const { return m_texture; }
        const std::shared_ptr<Renderbuffer>& renderbuffer() const { return m_renderbuffer; }
        /** 0 ... 5 for +X, -X, +Y, -Y, +Z, -Z; read only for cube-map textures. */
        int cubeFace() const { return m_cubeFace; }
        int mipLevel() const { return m_mipLevel; }

        /** The attached mip level's size (at least 1). */
        int width() const;
        int height() const;
        Vector2 vector2Bounds() const { return Vector2(float(width()), float(height())); }
        /** The texture's or renderbuffer's format; a size-only attachment has none (a failed check, null). */
        const ImageFormat* format() const;

        /** Same kind, point, texture or renderbuffer (by identity), face and level. */
        bool equals(const Attachment& other) const;

    private:
        friend class Framebuffer;

        Attachment(GLenum point, const std::shared_ptr<Renderbuffer>& renderbuffer);
        Attachment(GLenum point, const std::shared_ptr<Texture>& texture, int cubeFace, int mipLevel);

        Type m_type = TEXTURE;
        GLenum m_point = 0;
        std::shared_ptr<Renderbuffer> m_renderbuffer;
        std::shared_ptr<Texture> m_texture;
        int m_cubeFace = 1;
        int m_mipLevel = 0;
        int m_width = 0;
        int m_height = 0;
    };

    static std::shared_ptr<Framebuffer> create(const String& name);

    /**
     Named after the first texture. Each texture goes to the colour point (COLOR0, then COLOR1),
     the depth point, or the depth-stencil point, by the bits of its format. The first must not be null.
    */
    static std::shared_ptr<Framebuffer> create(const std::shared_ptr<Texture>& first,
                                               const std::shared_ptr<Texture>& second = nullptr);

    ~Framebuffer() override;

    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;

    /** A null renderbuffer removes the attachment at the point. */
    void set(GLenum point, const std::shared_ptr<Renderbuffer>& renderbuffer);
    /** Cube face 1 (-X for cube maps) and mip level 0. A null texture removes the attachment. */
    void set(GLenum point, const std::shared_ptr<Texture>& texture);
    /**
     A null texture removes the attachment. Turns the texture's automatic mip-map generation off.
     A 3-D texture is attached by its first layer.
    */
    void set(GLenum point, const std::shared_ptr<Texture>& texture, int cubeFace, int mipLevel);

    /** Removes the attachment at the point, if any. */
    void clear(GLenum point);
    /** Removes every attachment. */
    void clear();

    /** The attachment at the point, or null. */
    std::shared_ptr<Attachment> get(GLenum point) const;
    bool has(GLenum point) const { return get(point) != nullptr; }
    /** The texture at the point; a null pointer for no attachment or a renderbuffer. */
    const std::shared_ptr<Texture>& texture(GLenum point) const;
    /** The texture at GL_COLOR_ATTACHMENT0 + index. */
    const std::shared_ptr<Texture>& colorTexture(int index) const;

    int numAttachments() const { return m_desired.size(); }
    const Array<GLenum>& colorDrawBuffers() const { return m_colorDrawBuffers; }

    /**
     The size of the attachment with the lowest point (colour before depth), at its attached mip
     level; 0 without attachments.
    */
    int width() const;
    int height() const;
    Vector2 vector2Bounds() const { return Vector2(float(width()), float(height())); }
    /** (0, 0) to (width, height); all zero without attachments. */
    Rect2D bounds() const;

    const String& name() const { return m_name; }
    GLuint openGLID() const { return m_framebufferID; }
    /** Whether attachment changes wait for the next bind. */
    bool changed() const { return m_changed; }

    /**
     Binds to `target` unless `alreadyBound`, then brings OpenGL's attachments into line. True when
     attachments changed, which is when the caller must set its draw buffers again.
    */
    bool bind(bool alreadyBound = false, GLenum target = GL_FRAMEBUFFER);

    /**
     Call while this framebuffer is bound for drawing: gives OpenGL colorDrawBuffers (or GL_NONE
     when there is no colour point) unless OpenGL already holds that list for this framebuffer.
     The list belongs to the framebuffer object, so it survives binds elsewhere; it must still be
     checked every time the framebuffer becomes the draw target, since an earlier bind for reading
     may have synchronised the attachments. True when it sent the list.
    */
    bool syncDrawBuffers();

    /** Makes the window the target again. */
    static void bindWindowBuffer(GLenum target = GL_FRAMEBUFFER);

private:
    Framebuffer(const String& name, GLuint framebufferID);

    void setAttachment(const std::shared_ptr<Attachment>& attachment);
    /** Attachment calls name the target the framebuffer is bound to, which may be the read target alone. */
    void sync(GLenum target);
    void attach(const std::shared_ptr<Attachment>& attachment, GLenum target);
    void detach(int index, GLenum target);
    bool checkAttachmentsAllowed() const;

    String m_name;
    bool m_changed = false;
    /** Sorted by point, one per point. */
    Array<std::shared_ptr<Attachment>> m_desired;
    /** What OpenGL has, sorted the same way. */
    Array<std::shared_ptr<Attachment>> m_current;
    Array<GLenum> m_colorDrawBuffers;
    /** The draw-buffer list OpenGL holds for this framebuffer object, valid once sent. */
    Array<GLenum> m_sentDrawBuffers;
    bool m_drawBuffersSent = false;
    GLuint m_framebufferID = 0;
    bool m_noAttachment = false;
};

} // namespace Tarrow
