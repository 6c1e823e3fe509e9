// Framebuffers: recorded attachment changes and the merge that gives OpenGL only the difference.
#include <GLTarrow/gpu/Framebuffer.h>

#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/platform/glContext.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/image/ImageFormat.h>

#include <algorithm>

namespace Tarrow {

namespace {

// Covers the sixteen numbered colour points; depth and stencil points fall outside.
bool isColorPoint(GLenum point) {
    return point >= GL_COLOR_ATTACHMENT0 && point <= GL_COLOR_ATTACHMENT15;
}

/** Where a texture of this format goes in a framebuffer made from textures. */
GLenum pointFor(const std::shared_ptr<Texture>& texture, GLenum colorPoint) {
    // Formats with depth bits go to the depth point, or to the depth-stencil point when they also
    // have stencil bits. All other formats use the colour point given.
    const ImageFormat* format = texture->format();
    if (format->depthBits == 0) {
        return colorPoint;
    }
    return format->stencilBits == 0 ? GLenum(GL_DEPTH_ATTACHMENT) : GLenum(GL_DEPTH_STENCIL_ATTACHMENT);
}

/** The first position whose point is not below `point`. */
int lowerBound(const Array<std::shared_ptr<Framebuffer::Attachment>>& attachments, GLenum point) {
    // A linear scan over a list kept sorted by point. The result is both the search index and the
    // insertion index.
    int i = 0;
    while (i < attachments.size() && attachments[i]->point() < point) {
        ++i;
    }
    return i;
}

} // namespace

// ---- Attachment ----

Framebuffer::Attachment::Attachment(GLenum point, const std::shared_ptr<Renderbuffer>& renderbuffer)
    : m_type(RENDERBUFFER), m_point(point), m_renderbuffer(renderbuffer), m_cubeFace(1), m_mipLevel(0) {}

// attach adds cubeFace to GL_TEXTURE_CUBE_MAP_POSITIVE_X, and ignores it for other texture
// targets.
Framebuffer::Attachment::Attachment(GLenum point, const std::shared_ptr<Texture>& texture, int cubeFace,
                                    int mipLevel)
    : m_type(TEXTURE), m_point(point), m_texture(texture), m_cubeFace(cubeFace), m_mipLevel(mipLevel) {}

int Framebuffer::Attachment::width() const {
    switch (m_type) {
    // Each mip level halves the size, floored at 1: a 100-pixel texture at level 3 gives 12.
    case TEXTURE:
        // The attached level's size: viewports and 2-D mode cover what is drawn into.
        return std::max(1, m_texture->width() >> m_mipLevel);
    case RENDERBUFFER:
        return m_renderbuffer->width();
    default:
        // Size-only attachments carry their own dimensions.
        return m_width;
    }
}

int Framebuffer::Attachment::height() const {
    switch (m_type) {
    case TEXTURE:
        return std::max(1, m_texture->height() >> m_mipLevel);
    case RENDERBUFFER:
        return m_renderbuffer->height();
    default:
        return m_height;
    }
}

const ImageFormat* Framebuffer::Attachment::format() const {
    switch (m_type) {
    case TEXTURE:
        return m_texture->format();
    case RENDERBUFFER:
        return m_renderbuffer->format();
    default:
        alwaysAssert(false, "No format available for zero attachment framebuffers");
        return nullptr;
    }
}

// Compares the texture and renderbuffer pointers, not their contents. sync uses it to leave
// unchanged points alone.
bool Framebuffer::Attachment::equals(const Attachment& other) const {
    return m_type == other.m_type && m_point == other.m_point && m_texture == other.m_texture &&
           m_cubeFace == other.m_cubeFace && m_mipLevel == other.m_mipLevel &&
           m_renderbuffer == other.m_renderbuffer;
}

// ---- Creation ----

std::shared_ptr<Framebuffer> Framebuffer::create(const String& name) {
    GLuint id = 0;
    glGenFramebuffers(1, &id);
    return std::shared_ptr<Framebuffer>(new Framebuffer(name, id));
}

std::shared_ptr<Framebuffer> Framebuffer::create(const std::shared_ptr<Texture>& first,
                                                 const std::shared_ptr<Texture>& second) {
    alwaysAssert(first != nullptr, "Framebuffer::create(): the first texture is null");
    if (first == nullptr) {
        // Without a texture the result is an empty framebuffer.
        return create(String("framebuffer"));
    }
    std::shared_ptr<Framebuffer> framebuffer = create(first->name() + " framebuffer");
    // Textures go on colour points 0 and 1, unless their format holds depth; then they go to the
    // depth or depth-stencil point.
    framebuffer->set(pointFor(first, GL_COLOR_ATTACHMENT0), first);
    if (second != nullptr) {
        framebuffer->set(pointFor(second, GL_COLOR_ATTACHMENT1), second);
    }
    return framebuffer;
}

Framebuffer::Framebuffer(const String& name, GLuint framebufferID) : m_name(name), m_framebufferID(framebufferID) {}

Framebuffer::~Framebuffer() {
    // Framebuffers held by statics die at process exit, after the context.
    if (m_framebufferID != 0 && platform::glContextAlive()) {
        glDeleteFramebuffers(1, &m_framebufferID);
    }
    m_framebufferID = 0;
}

// ---- Recording changes ----

bool Framebuffer::checkAttachmentsAllowed() const {
    alwaysAssert(m_noAttachment == false, "Can't set attachment to a Frambuffer in no-attachment mode");
    return !m_noAttachment;
}

void Framebuffer::set(GLenum point, const std::shared_ptr<Renderbuffer>& renderbuffer) {
    if (!checkAttachmentsAllowed()) {
        return;
    }
    if (renderbuffer == nullptr) {
        clear(point);
        return;
    }
    // Setting the same renderbuffer again leaves m_changed untouched, so the next bind does no
    // OpenGL work.
    const std::shared_ptr<Attachment> existing = get(point);
    if (existing != nullptr && existing->type() == Attachment::RENDERBUFFER &&
        existing->renderbuffer() == renderbuffer) {
        return;
    }
    setAttachment(std::shared_ptr<Attachment>(new Attachment(point, renderbuffer)));
}

void Framebuffer::set(GLenum point, const std::shared_ptr<Texture>& texture) {
    if (!checkAttachmentsAllowed()) {
        return;
    }
    set(point, texture, 1, 0);
}

// Changes are only recorded in m_desired. OpenGL sees them when bind runs sync.
void Framebuffer::set(GLenum point, const std::shared_ptr<Texture>& texture, int cubeFace, int mipLevel) {
    if (!checkAttachmentsAllowed()) {
        return;
    }
    if (texture == nullptr) {
        clear(point);
        return;
    }
    const std::shared_ptr<Attachment> existing = get(point);
    if (existing != nullptr && existing->type() == Attachment::TEXTURE && existing->texture() == texture &&
        existing->cubeFace() == cubeFace && existing->mipLevel() == mipLevel) {
        return;
    }
    // A render target's mip maps would be rebuilt from a half-drawn level 0 after every change.
    if (texture->settings().autoMipMap) {
        texture->setAutoMipMap(false);
    }
    setAttachment(std::shared_ptr<Attachment>(new Attachment(point, texture, cubeFace, mipLevel)));
}

void Framebuffer::setAttachment(const std::shared_ptr<Attachment>& attachment) {
    if (!checkAttachmentsAllowed()) {
        return;
    }
    // Replaces the attachment at an occupied point, otherwise inserts it in sorted order. sync
    // depends on m_desired staying sorted.
    const int i = lowerBound(m_desired, attachment->point());
    if (i < m_desired.size() && m_desired[i]->point() == attachment->point()) {
        m_desired[i] = attachment;
    } else {
        m_desired.insert(i, attachment);
    }
    m_changed = true;
}

void Framebuffer::clear(GLenum point) {
    const int i = lowerBound(m_desired, point);
    // Clearing an empty point marks nothing as changed.
    if (i < m_desired.size() && m_desired[i]->point() == point) {
        m_desired.remove(i);
        m_changed = true;
    }
}

void Framebuffer::clear() {
    m_desired.clear();
    m_changed = true;
}

// ---- Queries ----

std::shared_ptr<Framebuffer::Attachment> Framebuffer::get(GLenum point) const {
    const int i = lowerBound(m_desired, point);
    if (i < m_desired.size() && m_desired[i]->point() == point) {
        return m_desired[i];
    }
    return nullptr;
}

const std::shared_ptr<Texture>& Framebuffer::texture(GLenum point) const {
    // A missing point returns a reference to this static null pointer, so the reference stays
    // valid in that case.
    static const std::shared_ptr<Texture> none;
    const int i = lowerBound(m_desired, point);
    if (i < m_desired.size() && m_desired[i]->point() == point) {
        // A renderbuffer attachment holds a null texture pointer.
        return m_desired[i]->texture();
    }
    return none;
}

const std::shared_ptr<Texture>& Framebuffer::colorTexture(int index) const {
    return texture(GLenum(GL_COLOR_ATTACHMENT0 + index));
}

int Framebuffer::width() const {
    // The size comes from the first attachment in sorted point order. A framebuffer with no
    // attachments reports 0.
    return m_desired.size() > 0 ? m_desired[0]->width() : 0;
}

int Framebuffer::height() const {
    return m_desired.size() > 0 ? m_desired[0]->height() : 0;
}

Rect2D Framebuffer::bounds() const {
    return Rect2D::xywh(0.0f, 0.0f, float(width()), float(height()));
}

// ---- Binding and synchronisation ----

bool Framebuffer::bind(bool alreadyBound, GLenum target) {
    // Pass alreadyBound when the caller has bound this framebuffer itself, to skip a redundant
    // glBindFramebuffer. Returns true only when recorded changes were sent to OpenGL.
    if (!alreadyBound) {
        glBindFramebuffer(target, m_framebufferID);
    }
    if (m_changed) {
        sync(target);
        return true;
    }
    return false;
}

bool Framebuffer::syncDrawBuffers() {
    // The first call always sends. Later calls send only when the colour list differs from the one
    // sent last. Returns whether glDrawBuffers was called.
    if (m_drawBuffersSent && m_sentDrawBuffers == m_colorDrawBuffers) {
        return false;
    }
    if (m_colorDrawBuffers.size() == 0) {
        // A framebuffer without colour points draws nowhere.
        const GLenum none = GL_NONE;
        glDrawBuffers(1, &none);
    } else {
        glDrawBuffers(m_colorDrawBuffers.size(), m_colorDrawBuffers.data());
    }
    m_sentDrawBuffers = m_colorDrawBuffers;
    m_drawBuffersSent = true;
    return true;
}

void Framebuffer::bindWindowBuffer(GLenum target) {
    glBindFramebuffer(target, 0);
}

// Only m_colorDrawBuffers is updated here. The list reaches OpenGL when syncDrawBuffers runs.
void Framebuffer::sync(GLenum target) {
    // Both lists are sorted by point: walk them together like a merge.
    int i = 0;
    int j = 0;
    while (i < m_desired.size() && j < m_current.size()) {
        const std::shared_ptr<Attachment> desired = m_desired[i];
        const std::shared_ptr<Attachment> current = m_current[j];
        if (desired->equals(*current)) {
            ++i;
            ++j;
            continue;
        }
        // detach removes m_current[j], so j then already names the next current entry.
        if (current->point() <= desired->point()) {
            detach(j, target);
        }
        // With equal points, the old entry was just detached and the new one goes in at j, so
        // stepping j passes it. With desired below current, desired goes in before current, and
        // the step brings j back to current.
        if (desired->point() <= current->point()) {
            attach(desired, target);
            ++i;
            ++j;
        }
    }
    // Leftover current entries have no desired counterpart. Each detach shrinks the list, so j
    // stays put.
    while (j < m_current.size()) {
        detach(j, target);
    }
    while (i < m_desired.size()) {
        attach(m_desired[i], target);
        ++i;
    }
    // m_current now matches m_desired entry for entry.
    m_changed = false;
}

void Framebuffer::attach(const std::shared_ptr<Attachment>& attachment, GLenum target) {
    const GLenum point = attachment->point();
    // Only new colour points extend the draw-buffer list. Replacing a texture at a point already
    // listed keeps that point.
    if (isColorPoint(point) && !m_colorDrawBuffers.contains(point)) {
        // Kept ascending, so fragment output k stays on GL_COLOR_ATTACHMENTk however often textures are swapped.
        int k = 0;
        while (k < m_colorDrawBuffers.size() && m_colorDrawBuffers[k] < point) {
            ++k;
        }
        m_colorDrawBuffers.insert(k, point);
    }
    // m_current stays sorted the same way as m_desired, so the merge in sync can compare them.
    m_current.insert(lowerBound(m_current, point), attachment);

    switch (attachment->type()) {
    case Attachment::TEXTURE: {
        const Texture& texture = *attachment->texture();
        if (texture.openGLTextureTarget() == GL_TEXTURE_3D) {
            // A 3-D texture is attached one layer at a time: its first.
            glFramebufferTextureLayer(target, point, texture.openGLID(), attachment->mipLevel(), 0);
            break;
        }
        // Cube maps attach one face, chosen by offsetting GL_TEXTURE_CUBE_MAP_POSITIVE_X by
        // cubeFace. Other targets pass their own target.
        const GLenum textureTarget = texture.openGLTextureTarget() == GL_TEXTURE_CUBE_MAP
                                         ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + attachment->cubeFace())
                                         : texture.openGLTextureTarget();
        glFramebufferTexture2D(target, point, textureTarget, texture.openGLID(), attachment->mipLevel());
        break;
    }
    case Attachment::RENDERBUFFER:
        glFramebufferRenderbuffer(target, point, GL_RENDERBUFFER, attachment->renderbuffer()->openGLID());
        break;
    // Size-only attachments have no OpenGL object, so nothing is attached.
    case Attachment::SIZE_ONLY:
        break;
    }
}

void Framebuffer::detach(int index, GLenum target) {
    const std::shared_ptr<Attachment> attachment = m_current[index];
    const GLenum point = attachment->point();
    if (isColorPoint(point)) {
        // Removing the point keeps the remaining colour points ascending.
        const int k = m_colorDrawBuffers.findIndex(point);
        if (k >= 0) {
            m_colorDrawBuffers.remove(k);
        }
    }
    m_current.remove(index);

    switch (attachment->type()) {
    case Attachment::TEXTURE:
        // Attaching texture name 0 empties the point.
        glFramebufferTexture2D(target, point, GL_TEXTURE_2D, 0, 0);
        break;
    case Attachment::RENDERBUFFER:
        glFramebufferRenderbuffer(target, point, GL_RENDERBUFFER, 0);
        break;
    case Attachment::SIZE_ONLY:
        break;
    }
}

} // namespace Tarrow
