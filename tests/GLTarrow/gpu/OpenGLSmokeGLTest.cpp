// Proves the whole GL chain on this machine: context, GLEW, a framebuffer object, a shader, read-back.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Compiles one stage and, if compiling fails, reports the driver's log (cut to 2047 characters) as
// a non-fatal failure. The shader name is returned either way, so a bad stage shows up again when
// the program fails to link.
GLuint compile(GLenum stage, const char* source) {
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        std::array<char, 2048> log{};
        glGetShaderInfoLog(shader, GLsizei(log.size()), nullptr, log.data());
        ADD_FAILURE() << log.data();
    }
    return shader;
}

} // namespace

// A context must be current: glGetString returns null without one, and the first assertion catches
// that before the version is used in a message.
TEST(OpenGLSmoke, contextIsCompatibilityProfileWithExtensionString) {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    // A core profile has no single extension string; the engine relies on it.
    EXPECT_NE(glGetString(GL_EXTENSIONS), nullptr);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_TRUE(GLEW_VERSION_3_3) << version;
}

TEST(OpenGLSmoke, triangleDrawnIntoFramebufferReadsBack) {
    constexpr int size = 64;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // A null data pointer allocates the 64 by 64 RGBA8 storage without filling it; the clear below
    // gives it its contents.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    // Only level 0 exists, so the default minification filter, which uses mipmaps, would leave the
    // texture incomplete for sampling.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);

    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));

    // Fixed-function vertices fed to a GLSL program: the mix the engine uses throughout.
    const GLuint vertex = compile(GL_VERTEX_SHADER,
        "#version 120\nvoid main() { gl_Position = gl_Vertex; }\n");
    const GLuint pixel = compile(GL_FRAGMENT_SHADER,
        "#version 120\nvoid main() { gl_FragColor = vec4(1.0, 0.5, 0.0, 1.0); }\n");
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, pixel);
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    ASSERT_EQ(linked, GL_TRUE);

    // Maps normalised coordinates -1..1 onto all 64 pixels of the target.
    glViewport(0, 0, size, size);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glUseProgram(program);
    // Covers the lower-left half of the target: x + y < 0 in normalised coordinates.
    glBegin(GL_TRIANGLES);
    glVertex2f(-1.0f, -1.0f);
    glVertex2f(1.0f, -1.0f);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
    glUseProgram(0);

    std::vector<unsigned char> pixels(size * size * 4);
    // The framebuffer object is still bound, so this reads the texture, and rows come back bottom
    // row first.
    glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // (x, y) index the read-back buffer, so y counts up from the bottom row: (4, 4) near the
    // lower-left lies inside the triangle, and (60, 60) lies outside it.
    auto at = [&](int x, int y) {
        const unsigned char* p = &pixels[(y * size + x) * 4];
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    // Green is 0.5 of 255, which is 127.5; this test expects it stored as 128.
    EXPECT_EQ(at(4, 4), (std::array<int, 4>{255, 128, 0, 255}));
    EXPECT_EQ(at(size - 4, size - 4), (std::array<int, 4>{0, 0, 255, 255}));

    // Counts pixels with full red. 2016 pixel centres lie strictly below the diagonal and 64 lie
    // on it, so the count is 2016 to 2080 depending on the edge rule, within 64 of 2048.
    int covered = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            covered += (at(x, y)[0] == 255) ? 1 : 0;
        }
    }
    // Half the pixels, give or take the diagonal.
    EXPECT_NEAR(covered, size * size / 2, size);

    // Rebinding the default framebuffer before deleting means later tests draw to the window
    // again.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(pixel);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
}
