// Framebuffers and renderbuffers: lazy attachment, the draw-buffer list, sizes, and rendering into them.
#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/Renderbuffer.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gpu/glUtilities.h>
#include <Tarrow/image/ImageFormat.h>

#include "ScopedDeviceCoordinates.h"
#include <ThrowingFailureHook.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace Tarrow {
namespace {

// An RGBA8 2D texture with buffer settings, the usual colour target in these tests.
std::shared_ptr<Texture> colorTexture(const char* name, int width, int height) {
    return Texture::createEmpty(name, width, height, ImageFormat::RGBA8(), Texture::DIM_2D,
                                Texture::Settings::buffer());
}

/** The OpenGL object at a point of the bound draw framebuffer (0 for none). */
GLuint attachedName(GLenum point) {
    // Starts at -1, so a query that writes nothing comes back as 0xFFFFFFFF rather than the
    // plausible name 0.
    GLint name = -1;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, point, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    return GLuint(name);
}

GLenum attachedType(GLenum point) {
    GLint type = -1;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, point, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    return GLenum(type);
}

/** Every test leaves the window as the draw target and OpenGL without errors. */
class FramebufferGLTest : public ::testing::Test {
protected:
    // A test that fails midway would otherwise leave its framebuffer bound for the next one.
    void TearDown() override {
        Framebuffer::bindWindowBuffer();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
};

TEST_F(FramebufferGLTest, changesAreRecordedSortedAndReachOpenGLAtBind) {
    auto framebuffer = Framebuffer::create("Test::m_framebuffer");
    EXPECT_EQ(framebuffer->name(), "Test::m_framebuffer");
    // A new framebuffer has no attachments, no pending change and a size of 0 x 0.
    EXPECT_FALSE(framebuffer->changed());
    EXPECT_EQ(framebuffer->width(), 0);
    EXPECT_EQ(framebuffer->height(), 0);
    EXPECT_EQ(framebuffer->bounds(), Rect2D::xywh(0, 0, 0, 0));
    EXPECT_EQ(framebuffer->vector2Bounds(), Vector2(0, 0));

    auto depth = Texture::createEmpty("depth", 16, 16, ImageFormat::DEPTH24(), Texture::DIM_2D,
                                      Texture::Settings::buffer());
    auto colour = Texture::createEmpty("colour", 16, 8, ImageFormat::RGBA8());
    // Default settings generate mip maps; attaching the texture turns that off, as checked below.
    ASSERT_TRUE(colour->settings().autoMipMap);
    framebuffer->set(GL_DEPTH_ATTACHMENT, depth);
    framebuffer->set(GL_COLOR_ATTACHMENT0, colour);
    EXPECT_TRUE(framebuffer->changed());
    EXPECT_EQ(framebuffer->numAttachments(), 2);
    EXPECT_EQ(framebuffer->width(), 16);
    EXPECT_EQ(framebuffer->height(), 8) << "colour sorts before depth, so its size is reported";
    EXPECT_EQ(framebuffer->bounds(), Rect2D::xywh(0, 0, 16, 8));
    EXPECT_EQ(framebuffer->texture(GL_COLOR_ATTACHMENT0), colour);
    EXPECT_EQ(framebuffer->colorTexture(0), colour);
    EXPECT_EQ(framebuffer->texture(GL_COLOR_ATTACHMENT1), nullptr);
    EXPECT_TRUE(framebuffer->has(GL_DEPTH_ATTACHMENT));
    EXPECT_EQ(framebuffer->get(GL_DEPTH_ATTACHMENT)->type(), Framebuffer::Attachment::TEXTURE);
    EXPECT_EQ(framebuffer->get(GL_DEPTH_ATTACHMENT)->format(), ImageFormat::DEPTH24());
    // The short form of set stores cube face 1 and mip level 0, even for a 2D texture.
    EXPECT_EQ(framebuffer->get(GL_DEPTH_ATTACHMENT)->cubeFace(), 1);
    EXPECT_EQ(framebuffer->get(GL_DEPTH_ATTACHMENT)->mipLevel(), 0);
    EXPECT_FALSE(colour->settings().autoMipMap) << "a render target stops generating mip maps";

    // Nothing reaches OpenGL before the bind.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer->openGLID());
    // Binding the raw object shows COLOR0 still empty in OpenGL, because set only records the
    // change.
    EXPECT_EQ(attachedType(GL_COLOR_ATTACHMENT0), GLenum(GL_NONE));
    Framebuffer::bindWindowBuffer();

    // bind returns true when it sent pending changes. Afterwards changed() is false and both
    // attachments exist in OpenGL.
    EXPECT_TRUE(framebuffer->bind());
    EXPECT_FALSE(framebuffer->changed());
    EXPECT_EQ(glGetInteger(GL_DRAW_FRAMEBUFFER_BINDING), GLint(framebuffer->openGLID()));
    EXPECT_EQ(attachedName(GL_COLOR_ATTACHMENT0), colour->openGLID());
    EXPECT_EQ(attachedName(GL_DEPTH_ATTACHMENT), depth->openGLID());
    // Only colour points enter the draw-buffer list; the depth point does not.
    EXPECT_EQ(framebuffer->colorDrawBuffers().size(), 1);

    // The same texture, face and level again is no change.
    framebuffer->set(GL_COLOR_ATTACHMENT0, colour);
    // The long form with face 1 and level 0 matches the short form, so it is no change either.
    framebuffer->set(GL_COLOR_ATTACHMENT0, colour, 1, 0);
    EXPECT_FALSE(framebuffer->changed());
    // With nothing pending, bind(true) returns false.
    EXPECT_FALSE(framebuffer->bind(true));

    // Depth-stencil sorts before every colour point.
    auto depthStencil = Texture::createEmpty("depthStencil", 4, 2, ImageFormat::DEPTH24_STENCIL8(), Texture::DIM_2D,
                                             Texture::Settings::buffer());
    framebuffer->set(GL_DEPTH_STENCIL_ATTACHMENT, depthStencil);
    // Width and height come from the first attachment in sort order. Depth-stencil sorts before
    // COLOR0, so its 4 x 2 replaces the 16 x 8 of the colour.
    EXPECT_EQ(framebuffer->width(), 4);
    EXPECT_EQ(framebuffer->height(), 2);

    framebuffer->set(GL_DEPTH_STENCIL_ATTACHMENT, std::shared_ptr<Texture>());
    EXPECT_FALSE(framebuffer->has(GL_DEPTH_STENCIL_ATTACHMENT));
    framebuffer->clear();
    EXPECT_EQ(framebuffer->numAttachments(), 0);
    // Clearing every point is a change. The bind detaches both points in OpenGL and empties the
    // draw-buffer list.
    EXPECT_TRUE(framebuffer->bind(true));
    EXPECT_EQ(attachedType(GL_COLOR_ATTACHMENT0), GLenum(GL_NONE));
    EXPECT_EQ(attachedType(GL_DEPTH_ATTACHMENT), GLenum(GL_NONE));
    EXPECT_EQ(framebuffer->colorDrawBuffers().size(), 0);
}

TEST_F(FramebufferGLTest, bindChangesOnlyWhatDiffers) {
    auto framebuffer = Framebuffer::create("partial");
    auto first = colorTexture("first", 8, 8);
    auto second = colorTexture("second", 8, 8);
    auto replacement = colorTexture("replacement", 8, 8);
    auto foreign = colorTexture("foreign", 8, 8);
    framebuffer->set(GL_COLOR_ATTACHMENT0, first);
    framebuffer->set(GL_COLOR_ATTACHMENT1, second);
    ASSERT_TRUE(framebuffer->bind());

    // Put something at COLOR1 behind the framebuffer's back: a sync that re-sent COLOR1 would replace it.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_TEXTURE_2D, foreign->openGLID(), 0);
    framebuffer->set(GL_COLOR_ATTACHMENT0, replacement);
    // Only COLOR0 changed, so only it is sent, and the foreign texture placed at COLOR1 survives.
    EXPECT_TRUE(framebuffer->bind(true));
    EXPECT_EQ(attachedName(GL_COLOR_ATTACHMENT0), replacement->openGLID());
    EXPECT_EQ(attachedName(GL_COLOR_ATTACHMENT1), foreign->openGLID());
}

TEST_F(FramebufferGLTest, cubeMapsAttachOneFaceAndLevel) {
    auto cube = Texture::createEmpty("cube", 4, 4, ImageFormat::RGBA8(), Texture::DIM_CUBE_MAP,
                                     Texture::Settings::buffer());
    auto framebuffer = Framebuffer::create("faces");
    // Faces are counted in OpenGL order from 0 (+X, -X, +Y, -Y, +Z, -Z), so face 3 is -Y and face
    // 1 is -X.
    framebuffer->set(GL_COLOR_ATTACHMENT0, cube, 3, 0);
    framebuffer->set(GL_COLOR_ATTACHMENT1, cube);
    framebuffer->bind();
    struct Expected {
        GLenum point;
        GLenum face;
    };
    // The short form attaches face 1, -X.
    for (const Expected& e : {Expected{GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y},
                              Expected{GL_COLOR_ATTACHMENT1, GL_TEXTURE_CUBE_MAP_NEGATIVE_X}}) {
        GLint face = 0;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, e.point, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE,
                                              &face);
        EXPECT_EQ(GLenum(face), e.face) << e.point;
        EXPECT_EQ(attachedName(e.point), cube->openGLID());
    }
    framebuffer->set(GL_COLOR_ATTACHMENT0, cube, 3, 0);
    EXPECT_FALSE(framebuffer->changed());
    // Face 4 is a different attachment and counts as a change. After the bind OpenGL reports +Z.
    framebuffer->set(GL_COLOR_ATTACHMENT0, cube, 4, 0);
    EXPECT_TRUE(framebuffer->changed());
    // Another face of the same texture and level is another attachment for OpenGL too.
    framebuffer->bind(true);
    GLint face = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE, &face);
    EXPECT_EQ(GLenum(face), GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_Z));
}

TEST_F(FramebufferGLTest, aThreeDimensionalTextureAttachesItsFirstLayer) {
    auto volume = Texture::createEmpty("volume", 8, 4, ImageFormat::RGBA8(), Texture::DIM_3D,
                                       Texture::Settings::buffer(), 3);
    ASSERT_EQ(volume->depth(), 3);
    auto framebuffer = Framebuffer::create("volume");
    framebuffer->set(GL_COLOR_ATTACHMENT0, volume);
    // The size reports only width and height; the three layers do not enter it.
    EXPECT_EQ(framebuffer->width(), 8);
    EXPECT_EQ(framebuffer->height(), 4);
    framebuffer->bind();
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    EXPECT_EQ(attachedName(GL_COLOR_ATTACHMENT0), volume->openGLID());
    GLint layer = -1;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LAYER,
                                          &layer);
    EXPECT_EQ(layer, 0);

    // A clear fills layer 0 and leaves the others.
    const GLenum buffer = GL_COLOR_ATTACHMENT0;
    // The clear goes to COLOR0 only.
    glDrawBuffers(1, &buffer);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Puts the clear colour back to OpenGL's default so later clears are unaffected.
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    // 8*4 texels per layer, 3 layers and 4 bytes each make 384 bytes; layer 0 is the first 128.
    std::vector<uint8_t> texels(8 * 4 * 3 * 4);
    glBindTexture(GL_TEXTURE_3D, volume->openGLID());
    glGetTexImage(GL_TEXTURE_3D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_3D, 0);
    EXPECT_EQ(texels[0], 255);
    // Byte 124 is the red channel of layer 0's last texel, and byte 128 starts layer 1.
    EXPECT_EQ(texels[8 * 4 * 4 - 4], 255) << "last texel of layer 0";
    EXPECT_EQ(texels[8 * 4 * 4], 0) << "first texel of layer 1";
}

TEST_F(FramebufferGLTest, renderbuffersPastTheDriversLimitFailClearly) {
    TarrowTest::ThrowingFailureHook hook;
    const GLint limit = glGetInteger(GL_MAX_RENDERBUFFER_SIZE);
    // One past the limit in either dimension, or a negative width, must fail the check. The
    // message must name the request and the limit, and no OpenGL error may be left behind.
    for (const auto& size : {std::pair<int, int>{limit + 1, 4}, std::pair<int, int>{4, limit + 1},
                             std::pair<int, int>{-1, 4}}) {
        try {
            Renderbuffer::create("too large", size.first, size.second, ImageFormat::RGBA8());
            ADD_FAILURE() << size.first << " x " << size.second << " was accepted";
        } catch (const TarrowTest::FailedCheck& failure) {
            EXPECT_NE(failure.message.find("too large"), std::string::npos) << failure.message;
            EXPECT_NE(failure.message.find(std::to_string(limit)), std::string::npos) << failure.message;
        }
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
    // The limit itself is still allowed.
    const auto edge = Renderbuffer::create("edge", limit, 1, ImageFormat::R8());
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(edge->width(), limit);
}

TEST_F(FramebufferGLTest, drawBuffersFollowTheColourPointsInAscendingOrder) {
    auto framebuffer = Framebuffer::create("targets");
    std::shared_ptr<Texture> textures[6];
    for (int i = 0; i < 6; ++i) {
        textures[i] = colorTexture("target", 4, 4);
    }
    // Points are set in the order 2, 0, 1, yet the draw-buffer list comes out ascending.
    framebuffer->set(GL_COLOR_ATTACHMENT2, textures[2]);
    framebuffer->set(GL_COLOR_ATTACHMENT0, textures[0]);
    framebuffer->set(GL_COLOR_ATTACHMENT1, textures[1]);
    framebuffer->bind();
    const Array<GLenum> ascending{GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2};
    EXPECT_EQ(framebuffer->colorDrawBuffers(), ascending);

    // Replacing every texture in one bind keeps output k on attachment k.
    for (int i = 0; i < 3; ++i) {
        framebuffer->set(GLenum(GL_COLOR_ATTACHMENT0 + i), textures[3 + i]);
    }
    framebuffer->bind(true);
    EXPECT_EQ(framebuffer->colorDrawBuffers(), ascending);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(attachedName(GLenum(GL_COLOR_ATTACHMENT0 + i)), textures[3 + i]->openGLID());
    }

    // Removing COLOR1 leaves a gap, and the list keeps COLOR0 and COLOR2 without renumbering them.
    // Clearing COLOR7, never set, leaves the list as it was.
    framebuffer->clear(GL_COLOR_ATTACHMENT1);
    framebuffer->clear(GL_COLOR_ATTACHMENT7);
    framebuffer->bind(true);
    EXPECT_EQ(framebuffer->colorDrawBuffers(), (Array<GLenum>{GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT2}));
}

TEST_F(FramebufferGLTest, renderbuffersKeepTheBindingAndReportTheirSize) {
    GLuint other = 0;
    glGenRenderbuffers(1, &other);
    // Another renderbuffer is bound first, so the test can see that create leaves the caller's
    // binding in place.
    glBindRenderbuffer(GL_RENDERBUFFER, other);
    auto depth = Renderbuffer::create("depth", 12, 6, ImageFormat::DEPTH24());
    EXPECT_EQ(glGetInteger(GL_RENDERBUFFER_BINDING), GLint(other));
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glDeleteRenderbuffers(1, &other);

    EXPECT_EQ(depth->name(), "depth");
    EXPECT_EQ(depth->width(), 12);
    EXPECT_EQ(depth->height(), 6);
    EXPECT_EQ(depth->vector2Bounds(), Vector2(12, 6));
    EXPECT_EQ(depth->format(), ImageFormat::DEPTH24());
    EXPECT_TRUE(glIsRenderbuffer(depth->openGLID()));

    auto framebuffer = Framebuffer::create("renderbuffer only");
    framebuffer->set(GL_DEPTH_ATTACHMENT, depth);
    // texture() is null for a renderbuffer attachment, while the size and the format from get()
    // still come from it.
    EXPECT_EQ(framebuffer->texture(GL_DEPTH_ATTACHMENT), nullptr);
    EXPECT_EQ(framebuffer->width(), 12);
    EXPECT_EQ(framebuffer->get(GL_DEPTH_ATTACHMENT)->format(), ImageFormat::DEPTH24());
    framebuffer->bind();
    EXPECT_EQ(attachedType(GL_DEPTH_ATTACHMENT), GLenum(GL_RENDERBUFFER));
    EXPECT_EQ(attachedName(GL_DEPTH_ATTACHMENT), depth->openGLID());
    // A null renderbuffer removes the point, and the next bind detaches it in OpenGL.
    framebuffer->set(GL_DEPTH_ATTACHMENT, std::shared_ptr<Renderbuffer>());
    framebuffer->bind(true);
    EXPECT_EQ(attachedType(GL_DEPTH_ATTACHMENT), GLenum(GL_NONE));
}

TEST_F(FramebufferGLTest, createFromTexturesPicksPointsByFormat) {
    auto colour = colorTexture("Scene::m_colour", 8, 8);
    auto depth = Texture::createEmpty("depth", 8, 8, ImageFormat::DEPTH24(), Texture::DIM_2D,
                                      Texture::Settings::buffer());
    auto depthStencil = Texture::createEmpty("depthStencil", 8, 8, ImageFormat::DEPTH24_STENCIL8(), Texture::DIM_2D,
                                             Texture::Settings::buffer());
    auto second = colorTexture("second", 8, 8);

    // The name is the first texture's name plus " framebuffer". A depth-format texture goes to the
    // depth point, a second colour texture to COLOR1, and a depth-stencil texture to the
    // depth-stencil point.
    auto withDepth = Framebuffer::create(colour, depth);
    EXPECT_EQ(withDepth->name(), "Scene::m_colour framebuffer");
    EXPECT_EQ(withDepth->texture(GL_COLOR_ATTACHMENT0), colour);
    EXPECT_EQ(withDepth->texture(GL_DEPTH_ATTACHMENT), depth);

    auto twoColours = Framebuffer::create(colour, second);
    EXPECT_EQ(twoColours->texture(GL_COLOR_ATTACHMENT1), second);

    auto stencil = Framebuffer::create(depthStencil);
    EXPECT_EQ(stencil->numAttachments(), 1);
    EXPECT_EQ(stencil->texture(GL_DEPTH_STENCIL_ATTACHMENT), depthStencil);
}

TEST_F(FramebufferGLTest, rendersIntoEveryColourTargetWithDepth) {
    const int size = 8;
    auto front = colorTexture("front", size, size);
    auto back = colorTexture("back", size, size);
    auto depth = Renderbuffer::create("depth", size, size, ImageFormat::DEPTH24());
    auto framebuffer = Framebuffer::create("mrt");
    framebuffer->set(GL_COLOR_ATTACHMENT0, front);
    framebuffer->set(GL_COLOR_ATTACHMENT1, back);
    framebuffer->set(GL_DEPTH_ATTACHMENT, depth);
    ASSERT_TRUE(framebuffer->bind());
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    const Array<GLenum>& drawBuffers = framebuffer->colorDrawBuffers();
    // The framebuffer only supplies the list; the draw-buffer state itself is set here from it.
    glDrawBuffers(GLsizei(drawBuffers.size()), drawBuffers.data());

    {
        TarrowTest::ScopedDeviceCoordinates deviceCoordinates(size, size);
        // GL_LESS against a cleared depth of 1 keeps the nearest fragment.
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
        glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        glClearDepth(1.0);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

        // A near red square over the left half, then a far green one over everything: depth keeps the red.
        glColor3f(1, 0, 0);
        glBegin(GL_QUADS);
        glVertex3f(-1, -1, -0.5f);
        glVertex3f(0, -1, -0.5f);
        glVertex3f(0, 1, -0.5f);
        glVertex3f(-1, 1, -0.5f);
        glEnd();
        glColor3f(0, 1, 0);
        glBegin(GL_QUADS);
        glVertex3f(-1, -1, 0.5f);
        glVertex3f(1, -1, 0.5f);
        glVertex3f(1, 1, 0.5f);
        glVertex3f(-1, 1, 0.5f);
        glEnd();
    }

    // Fixed-function colour goes to every draw buffer.
    for (GLenum point : {GLenum(GL_COLOR_ATTACHMENT0), GLenum(GL_COLOR_ATTACHMENT1)}) {
        std::vector<uint8_t> pixels(size * size * 4);
        // Each colour attachment is read on its own. Both must show red on the left, green on the
        // right and no blue.
        glReadBuffer(point);
        glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const uint8_t* p = &pixels[size_t((y * size + x) * 4)];
                // Columns 0-3 are under the red quad spanning x = -1 to 0.
                const bool left = x < size / 2;
                EXPECT_EQ(p[0], left ? 255 : 0) << point << " at " << x << "," << y;
                EXPECT_EQ(p[1], left ? 0 : 255) << point << " at " << x << "," << y;
                EXPECT_EQ(p[2], 0) << point << " at " << x << "," << y;
            }
        }
    }
}

} // namespace
} // namespace Tarrow
