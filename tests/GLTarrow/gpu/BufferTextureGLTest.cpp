// Buffer textures: the buffer they view, their sampler types, and their use as image arguments.
#include <GLTarrow/gpu/Args.h>
#include <GLTarrow/gpu/BufferTexture.h>
#include <GLTarrow/gpu/glUtilities.h>
#include <Tarrow/image/ImageFormat.h>

#include <gtest/gtest.h>

namespace Tarrow {
namespace {

TEST(BufferTextureGLTest, viewsTheWholeBufferInItsFormat) {
    auto buffer = VertexBuffer::create(256);
    GLuint other = 0;
    glGenTextures(1, &other);
    // An unrelated buffer texture is bound first, so the test can see that create leaves the
    // caller's binding alone.
    glBindTexture(GL_TEXTURE_BUFFER, other);
    auto texels = BufferTexture::create("Test::m_texels", ImageFormat::RGBA32F(), buffer);
    EXPECT_EQ(glGetInteger(GL_TEXTURE_BINDING_BUFFER), GLint(other)) << "the caller's binding is kept";
    glBindTexture(GL_TEXTURE_BUFFER, 0);
    glDeleteTextures(1, &other);

    EXPECT_EQ(texels->name(), "Test::m_texels");
    EXPECT_EQ(texels->target(), GLenum(GL_TEXTURE_BUFFER));
    EXPECT_EQ(texels->format(), ImageFormat::RGBA32F());
    EXPECT_EQ(texels->buffer(), buffer);

    glBindTexture(GL_TEXTURE_BUFFER, texels->openGLID());
    GLint storage = 0;
    GLint internalFormat = 0;
    // Asks OpenGL directly which buffer backs the texture and in what internal format, to confirm
    // it views this buffer as GL_RGBA32F.
    glGetTexLevelParameteriv(GL_TEXTURE_BUFFER, 0, GL_TEXTURE_BUFFER_DATA_STORE_BINDING, &storage);
    glGetTexLevelParameteriv(GL_TEXTURE_BUFFER, 0, GL_TEXTURE_INTERNAL_FORMAT, &internalFormat);
    glBindTexture(GL_TEXTURE_BUFFER, 0);
    EXPECT_EQ(GLuint(storage), buffer->openGLName());
    EXPECT_EQ(GLenum(internalFormat), GLenum(GL_RGBA32F));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(BufferTextureGLTest, samplerAndImageTypesFollowTheNumberFormat) {
    struct Case {
        const ImageFormat* format;
        GLenum sampler;
        GLenum image;
    };
    // Float and normalised formats use the plain sampler and image types, unsigned integer formats
    // the unsigned ones, and signed integer formats the signed ones.
    const Case cases[] = {{ImageFormat::R32F(), GL_SAMPLER_BUFFER, GL_IMAGE_BUFFER},
                          {ImageFormat::RGBA8(), GL_SAMPLER_BUFFER, GL_IMAGE_BUFFER},
                          {ImageFormat::R32UI(), GL_UNSIGNED_INT_SAMPLER_BUFFER, GL_UNSIGNED_INT_IMAGE_BUFFER},
                          {ImageFormat::RGBA8UI(), GL_UNSIGNED_INT_SAMPLER_BUFFER, GL_UNSIGNED_INT_IMAGE_BUFFER},
                          {ImageFormat::R32I(), GL_INT_SAMPLER_BUFFER, GL_INT_IMAGE_BUFFER},
                          {ImageFormat::R8I(), GL_INT_SAMPLER_BUFFER, GL_INT_IMAGE_BUFFER}};
    auto buffer = VertexBuffer::create(64);
    for (const Case& c : cases) {
        auto texels = BufferTexture::create("texels", c.format, buffer);
        EXPECT_EQ(texels->samplerType(), c.sampler) << c.format->name();

        Args args;
        args.setImageUniform("data", texels, GL_READ_WRITE);
        const Args::Arg* arg = args.getArg("data");
        EXPECT_EQ(arg->type, c.image) << c.format->name();
        // An image uniform holds two ints: the level, 0 for buffer images, then the access mode.
        EXPECT_EQ(arg->count, 2);
        EXPECT_EQ(arg->intValue(0), 0) << "buffer images have one level";
        EXPECT_EQ(GLenum(arg->intValue(1)), GLenum(GL_READ_WRITE));
        EXPECT_EQ(arg->bufferTexture, texels);
        // A buffer texture is held in bufferTexture, and the ordinary texture pointer stays empty.
        EXPECT_EQ(arg->texture, nullptr);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
} // namespace Tarrow
