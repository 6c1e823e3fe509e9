// Launching shaders on the device: a rectangle covers exactly its pixels, uniforms are checked
// against the program's types, "_noset_" and built-in uniforms, samplers on their units, texture
// sizes, buffer samplers and buffer images, and the launch of a shader that failed to load.
#include <GLTarrow/gpu/Args.h>
#include <GLTarrow/gpu/AttributeArray.h>
#include <GLTarrow/gpu/BufferTexture.h>
#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gpu/Shader.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gpu/VertexBuffer.h>
#include <GLTarrow/gpu/glUtilities.h>
#include <GLTarrow/gpu/launchShader.h>

#include "DeviceOnWindowTest.h"

#include <DeviceInspection.h>
#include <DriverRequirements.h>
#include <ScopedEnvironment.h>
#include <ScopedProcessState.h>
#include <TemporaryDirectory.h>
#include <ThrowingFailureHook.h>

#include <Tarrow/core/FileSystem.h>
#include <Tarrow/core/System.h>
#include <Tarrow/math/Color4uint8.h>
#include <Tarrow/math/Vector2int32.h>
#include <Tarrow/image/Image.h>
#include <Tarrow/image/ImageFormat.h>
#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/Rect2D.h>
#include <Tarrow/math/Matrix3.h>
#include <Tarrow/math/Matrix4.h>
#include <Tarrow/math/Vector3.h>
#include <Tarrow/math/Vector3int32.h>
#include <Tarrow/math/Vector4.h>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <vector>

namespace Tarrow {
namespace {

const char* const RECT_VERTEX = "void main() { gl_TexCoord[0] = gl_MultiTexCoord0; gl_Position = ftransform(); }\n";

using TarrowTest::shaderFromCode;

/** A vertex buffer holding exactly these bytes. */
std::shared_ptr<VertexBuffer> bufferHolding(const void* bytes, size_t size) {
    // Makes a buffer of exactly size bytes and copies the bytes in through the texture-buffer
    // binding point. Unbinding afterwards leaves that target empty, so later buffer-texture setup
    // does not start from this binding.
    const std::shared_ptr<VertexBuffer> buffer = VertexBuffer::create(size);
    glBindBuffer(GL_TEXTURE_BUFFER, buffer->openGLName());
    glBufferSubData(GL_TEXTURE_BUFFER, 0, GLsizeiptr(size), bytes);
    glBindBuffer(GL_TEXTURE_BUFFER, 0);
    return buffer;
}

/** RGBA bytes of the window's back buffer, row 0 at the top. */
std::vector<std::array<uint8_t, 4>> readWindow(int width, int height) {
    // One RGBA entry per pixel, indexed y * width + x. bytes holds the raw read-back at four bytes
    // per pixel.
    std::vector<std::array<uint8_t, 4>> rows(size_t(width * height));
    std::vector<uint8_t> bytes(size_t(width * height * 4));
    // With a pack alignment of 1, the rows OpenGL writes are exactly width * 4 bytes apart, which
    // the index arithmetic below relies on.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    // glReadPixels returns the bottom row of the buffer first.
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Flips the rows so that y = 0 is the top. With a height of 4, output row 0 reads
            // source row 3 and output row 3 reads source row 0.
            const uint8_t* p = &bytes[size_t(((height - 1 - y) * width + x) * 4)];
            rows[size_t(y * width + x)] = {p[0], p[1], p[2], p[3]};
        }
    }
    return rows;
}

/** The device on the test window; nothing under test may wait at the failure prompt. */
class ShaderLaunchGLTest : public TarrowTest::DeviceOnWindowTest {
protected:
    // With the variable set, a failed check in a launch reports and returns instead of waiting for
    // an answer at the prompt. Tests that want the failure as an exception install a
    // ThrowingFailureHook as well.
    ShaderLaunchGLTest() { environment.set("TARROW_NONINTERACTIVE", "1"); }

    void TearDown() override {
        // A launch interrupted by a thrown failure can leave its program bound. Clearing it here
        // keeps that program out of the base class's teardown and out of the next test.
        glUseProgram(0);
        DeviceOnWindowTest::TearDown();
    }

    // Reads one float uniform without binding the program. The -1 start value stays in place when
    // the name has no location, so a missing uniform cannot pass for a set value.
    GLfloat uniformFloat(GLuint program, const char* name) {
        GLfloat value = -1.0f;
        glGetUniformfv(program, glGetUniformLocation(program, name), &value);
        return value;
    }

    TarrowTest::ScopedEnvironment environment;
};

TEST_F(ShaderLaunchGLTest, rectangleCoversExactlyThePixelsAsked) {
    const std::shared_ptr<Shader> shader =
        shaderFromCode(RECT_VERTEX, "void main() { gl_FragColor = vec4(gl_TexCoord[0].st, 1.0, 1.0); }\n");
    const int width = device->width();
    const int height = device->height();
    // Sets up 2-D pixel coordinates for this test. Every push here is balanced by the popState
    // further down.
    device->push2D();
    device->setColorClearValue(Color4(0.0f, 0.0f, 0.0f, 0.0f));
    device->clear();
    Args args;
    // The rectangle spans x from 10 to 30 and y from 20 to 26, which is 20 × 6 = 120 pixels.
    args.setRect(Rect2D::xyxy(10.0f, 20.0f, 30.0f, 26.0f));
    const RenderDevice::Stats before = device->stats();
    device->apply(shader, args);
    // A rectangle launch leaves the device's triangle count unchanged, unlike primitives sent
    // through countTriangles.
    EXPECT_EQ(device->stats().triangles, before.triangles) << "the quad is not counted";
    device->popState();
    // Waits until the draw has finished before the back buffer is read.
    glFinish();

    const auto pixels = readWindow(width, height);
    ASSERT_EQ(pixels.size(), size_t(width * height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Rows run top-down, as readWindow returns them. The right and bottom edges are
            // exclusive, so x = 30 and y = 26 must stay clear.
            const bool inside = x >= 10 && x < 30 && y >= 20 && y < 26;
            // Blue is 1.0 everywhere the shader ran and 0 where the clear colour remains, so
            // channel 2 alone maps the coverage.
            EXPECT_EQ(pixels[size_t(y * width + x)][2], inside ? 255 : 0) << x << ", " << y;
        }
    }
    // Texture coordinates run from (0, 0) at the minimum corner to (1, 1) at the maximum one.
    const auto& first = pixels[size_t(20 * width + 10)];
    // The bottom-right pixel of the rectangle is column 29 of row 25.
    const auto& last = pixels[size_t(25 * width + 29)];
    // Texture coordinates are sampled at pixel centres. The first pixel's s is 0.5 / 20 = 0.025,
    // which gives 255 × 0.025 ≈ 6.4. The tolerance of 2 absorbs rounding to 8 bits.
    EXPECT_NEAR(first[0], 255.0 * 0.5 / 20.0, 2.0);
    EXPECT_NEAR(first[1], 255.0 * 0.5 / 6.0, 2.0);
    // The last pixel's s is 19.5 / 20 = 0.975, about 248.6. Its t is 5.5 / 6, about 233.8.
    EXPECT_NEAR(last[0], 255.0 * 19.5 / 20.0, 2.0);
    EXPECT_NEAR(last[1], 255.0 * 5.5 / 6.0, 2.0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ShaderLaunchGLTest, uniformsAreCheckedAndBound) {
    // The program declares four uniforms, but only level and tint are given below. The launch is
    // expected to succeed without _noset_fixed and without unused. The later case shows that
    // leaving out tint does fail.
    const std::shared_ptr<Shader> shader =
        shaderFromCode(RECT_VERTEX, "uniform float level;\n"
                                    "uniform vec3 tint;\n"
                                    "uniform float _noset_fixed;\n"
                                    "uniform float unused;\n"
                                    "void main() { gl_FragColor = vec4(tint * level, _noset_fixed); }\n");
    device->push2D();
    Args args;
    args.setRect(Rect2D::xywh(0.0f, 0.0f, 4.0f, 4.0f));
    args.setUniform("level", 0.25f);
    args.setUniform("tint", Vector3(1.0f, 2.0f, 3.0f));
    device->apply(shader, args);

    // The launch unbinds its program; its uniforms keep the values it set.
    String programLog;
    // Fetches the program that these args select, so its uniform values can be read back after the
    // launch has unbound it.
    const std::shared_ptr<Shader::ShaderProgram> program = shader->programForArgs(args, programLog);
    ASSERT_TRUE(program);
    // glGetUniformfv reads a program's stored value without the program being bound.
    EXPECT_EQ(uniformFloat(program->glProgram(), "level"), 0.25f);
    GLfloat tint[3] = {};
    glGetUniformfv(program->glProgram(), glGetUniformLocation(program->glProgram(), "tint"), tint);
    EXPECT_EQ(tint[2], 3.0f);

    // While this hook lives, a failed check throws a FailedCheck carrying the message instead of
    // only reporting it.
    TarrowTest::ThrowingFailureHook throwing;
    Args wrongType;
    wrongType.setRect(Rect2D::xywh(0.0f, 0.0f, 4.0f, 4.0f));
    // level is declared as a float in the program, so a Vector3 fails the type check before
    // anything is drawn.
    wrongType.setUniform("level", Vector3(1.0f, 1.0f, 1.0f));
    wrongType.setUniform("tint", Vector3(1.0f, 2.0f, 3.0f));
    try {
        device->apply(shader, wrongType);
        ADD_FAILURE() << "a vec3 was bound to a float";
    } catch (const TarrowTest::FailedCheck& failure) {
        EXPECT_EQ(failure.message, "Mismatching types for uniform arg level. Program requires GL_FLOAT, tried to bind "
                                   "GL_FLOAT_VEC3_ARB.  Note that Textures passed as Images must use setImageUniform.");
    }
    // The throw left the launch partway through, so its program may still be current.
    glUseProgram(0);

    Args missing;
    missing.setRect(Rect2D::xywh(0.0f, 0.0f, 4.0f, 4.0f));
    // tint is used by the program but left out here, so the launch must stop with the message
    // naming it.
    missing.setUniform("level", 1.0f);
    try {
        device->apply(shader, missing);
        ADD_FAILURE() << "tint was not set";
    } catch (const TarrowTest::FailedCheck& failure) {
        EXPECT_EQ(failure.message, "Did not set the uniform tint");
    }
    glUseProgram(0);
    // Balances the push2D above; both failed launches ran inside that one push.
    device->popState();
}

TEST_F(ShaderLaunchGLTest, builtInUniformsFollowTheDevice) {
    const std::shared_ptr<Shader> shader = shaderFromCode(
        "void main() { gl_Position = vec4(tarrow_ObjectToWorldMatrix * gl_Vertex, 1.0); }\n",
        "void main() { gl_FragColor = tarrow_InvertY ? vec4(1.0) : vec4(0.0); }\n");
    // A rotation of 0.5 radians about y combined with a translation of (1, 2, 3). With all three
    // parts non-zero, both the rotation block and the translation column get checked.
    const CoordinateFrame frame(Matrix3::fromAxisAngle(Vector3(0.0f, 1.0f, 0.0f), 0.5f), Vector3(1.0f, 2.0f, 3.0f));
    device->push2D();
    // The built-in uniform is expected to take whatever object-to-world frame is current on the
    // device at launch time.
    device->setObjectToWorldMatrix(frame);
    Args args;
    args.setRect(Rect2D::xywh(0.0f, 0.0f, 2.0f, 2.0f));
    device->apply(shader, args);
    String programLog;
    const std::shared_ptr<Shader::ShaderProgram> program = shader->programForArgs(args, programLog);
    ASSERT_TRUE(program);
    // The shader multiplies this matrix by the four-component gl_Vertex and gets a vec3, so it has
    // four columns of three floats. That makes 12 values in column-major order.
    GLfloat values[12] = {};
    glGetUniformfv(program->glProgram(), glGetUniformLocation(program->glProgram(), "tarrow_ObjectToWorldMatrix"),
                   values);
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 3; ++row) {
            // Column c of the first three columns holds rotation column c, so values[c * 3 + r]
            // matches rotation[r][c].
            EXPECT_FLOAT_EQ(values[column * 3 + row], frame.rotation[row][column]) << row << ", " << column;
        }
    }
    // The fourth column, values 9 to 11, holds the translation (1, 2, 3).
    EXPECT_FLOAT_EQ(values[9], 1.0f);
    EXPECT_FLOAT_EQ(values[10], 2.0f);
    EXPECT_FLOAT_EQ(values[11], 3.0f);
    GLint invertY = -1;
    glGetUniformiv(program->glProgram(), glGetUniformLocation(program->glProgram(), "tarrow_InvertY"), &invertY);
    // The flag is sent as an integer, 1 or 0, following the device's own invertY.
    EXPECT_EQ(invertY, device->invertY() ? 1 : 0);
    device->popState();
}

TEST_F(ShaderLaunchGLTest, shaderThatFailedToLoadLaunchesAsALoggedNoOp) {
    TarrowTest::TemporaryDirectory directory;
    // The pixel source includes a file that is not present, so loading cannot succeed.
    const std::string pixel = directory.write("Unloaded.pix", "#include \"absent.glsl\"\nvoid main() {}\n");
    // Drops cached file-system results so the lookup sees the directory just written.
    FileSystem::clearCache();
    ::testing::internal::CaptureStderr();
    // Loading prints its error to stderr. The output is captured and thrown away to keep the test
    // output quiet.
    const std::shared_ptr<Shader> shader = Shader::fromFiles(pixel);
    ::testing::internal::GetCapturedStderr();
    // The load failure shows up as an unusable Shader object rather than a null pointer.
    ASSERT_FALSE(shader->usable());

    device->push2D();
    device->setColorClearValue(Color4(0.0f, 0.0f, 0.0f, 0.0f));
    device->clear();
    Args args;
    args.setRect(Rect2D::xywh(0.0f, 0.0f, 8.0f, 8.0f));
    // Launching the unusable shader is expected to draw nothing and to log the skip instead.
    device->apply(shader, args);
    device->popState();
    glFinish();
    // The clear left alpha at 0, so any draw into pixel (0, 0) would have changed it.
    EXPECT_EQ(readWindow(device->width(), device->height())[0][3], 0) << "nothing was drawn";
    EXPECT_NE(log.contents().find("skipped Unloaded.*"), std::string::npos) << log.contents();
    GLint current = -1;
    // The skipped launch must not leave any program current.
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(current, 0);
}

TEST_F(ShaderLaunchGLTest, shaderWithoutAProgramLaunchesAsALoggedNoOp) {
    // The pixel source names an undeclared identifier, so compiling fails. The Shader itself is
    // still usable, and the failure appears only when a program is built at launch.
    const std::shared_ptr<Shader> shader = shaderFromCode(RECT_VERTEX, "void main() { gl_FragColor = missing; }\n");
    ASSERT_TRUE(shader->usable());
    device->push2D();
    device->setColorClearValue(Color4(0.0f, 0.0f, 0.0f, 0.0f));
    device->clear();
    Args args;
    args.setRect(Rect2D::xywh(0.0f, 0.0f, 8.0f, 8.0f));
    ::testing::internal::CaptureStderr();
    device->apply(shader, args);
    const std::string prompt = ::testing::internal::GetCapturedStderr();
    device->popState();
    glFinish();
    EXPECT_NE(prompt.find("Shader Compilation Failed"), std::string::npos) << prompt;
    // The prompt must carry the compiler's own diagnostic, not just the headline.
    EXPECT_NE(prompt.find("`missing' undeclared"), std::string::npos) << "the prompt shows the compiler's message: " << prompt;
    EXPECT_EQ(readWindow(device->width(), device->height())[0][3], 0) << "nothing was drawn";
    // After the failed compile, the launch logs that no program exists for this macro set and
    // draws nothing.
    EXPECT_NE(log.contents().find("which has no program for these macros"), std::string::npos) << log.contents();
}

TEST_F(ShaderLaunchGLTest, rectangleIntoAFramebufferCoversExactlyThePixelsAsked) {
    const std::shared_ptr<Texture> target =
        Texture::createEmpty("ShaderLaunchGLTest::target", 40, 24, ImageFormat::RGBA8());
    const std::shared_ptr<Framebuffer> framebuffer = Framebuffer::create(target);
    const std::shared_ptr<Shader> shader = shaderFromCode(RECT_VERTEX, "void main() { gl_FragColor = vec4(1.0); }\n");
    struct Case {
        float x0, y0, x1, y1;
    };
    // Whole pixels, and edges between pixel centres: a pixel is drawn when its centre is inside, however
    // much of it the rectangle covers. (Which side gets a centre lying on an edge is the rasteriser's own.)
    const Case cases[] = {{3.0f, 5.0f, 17.0f, 9.0f},
                          {0.0f, 0.0f, 40.0f, 1.0f},
                          {10.3f, 2.7f, 12.6f, 19.8f},
                          {20.6f, 4.1f, 21.4f, 4.9f}};
    for (const Case& c : cases) {
        // Directs the 2-D launch into the framebuffer rather than the window.
        device->push2D(framebuffer);
        device->setColorClearValue(Color4(0.0f, 0.0f, 0.0f, 0.0f));
        device->clear();
        Args args;
        args.setRect(Rect2D::xyxy(c.x0, c.y0, c.x1, c.y1));
        device->apply(shader, args);
        device->popState();

        // Reads the target after popState, once the launch has been issued.
        const std::shared_ptr<Image> image = target->toImage(ImageFormat::RGBA8());
        ASSERT_TRUE(image);
        for (int y = 0; y < 24; ++y) {
            for (int x = 0; x < 40; ++x) {
                // Coverage is decided at pixel centres. For the case (10.3, 2.7)–(12.6, 19.8), the
                // x centres 10.5, 11.5 and 12.5 lie inside, but 13.5 does not. The y centres 3.5
                // through 19.5 lie inside, giving 3 × 17 = 51 pixels.
                const float cx = float(x) + 0.5f;
                const float cy = float(y) + 0.5f;
                // In the case (20.6, 4.1)–(21.4, 4.9) no centre lies inside: 20.5 < 20.6, 21.5 ≥
                // 21.4 and 4.5 is the only y centre. That rectangle must leave every pixel black.
                const bool inside = cx >= c.x0 && cx < c.x1 && cy >= c.y0 && cy < c.y1;
                Color4uint8 pixel;
                image->get(Vector2int32(x, y), pixel);
                EXPECT_EQ(pixel.r, inside ? 255 : 0) << x << ", " << y << " in " << c.x0 << ", " << c.y0;
            }
        }
    }
}

TEST_F(ShaderLaunchGLTest, samplersGetTheirTexturesOnUnitsAndSizes) {
    const uint8_t red[4] = {255, 0, 0, 255};
    const uint8_t green[4] = {0, 255, 0, 255};
    // Single-texel textures, so any coordinate samples that one colour.
    const std::shared_ptr<Texture> a = Texture::fromMemory("a", red, ImageFormat::RGBA8(), 1, 1, 1);
    const std::shared_ptr<Texture> b = Texture::fromMemory("b", green, ImageFormat::RGBA8(), 1, 1, 1);
    // Never sampled by the program. Only its size reaches the shader, through the tarrow_sz2D_
    // uniform named after the argument.
    const std::shared_ptr<Texture> lambertian =
        Texture::createEmpty("ShaderLaunchGLTest::lambertian", 512, 256, ImageFormat::RGBA8());
    const std::shared_ptr<Shader> shader =
        shaderFromCode(RECT_VERTEX, "uniform sampler2D a;\n"
                                    "uniform sampler2D b;\n"
                                    "uniform vec4 tarrow_sz2D_lambertian;\n"
                                    "void main() {\n"
                                    "    vec4 s = tarrow_sz2D_lambertian;\n"
                                    "    gl_FragColor = texture2D(a, vec2(0.5)) + texture2D(b, vec2(0.5)) +\n"
                                    "                   vec4(0.0, 0.0, step(1000.0, s.x + s.y + s.z + s.w), 0.0);\n"
                                    "}\n");
    device->push2D();
    device->setColorClearValue(Color4(0.0f, 0.0f, 0.0f, 0.0f));
    device->clear();
    Args args;
    args.setRect(Rect2D::xywh(0.0f, 0.0f, 4.0f, 4.0f));
    args.setUniform("a", a);
    args.setUniform("b", b);
    // The size uniform names an argument the program itself never samples.
    args.setUniform("lambertian", lambertian);
    device->apply(shader, args);

    String programLog;
    const std::shared_ptr<Shader::ShaderProgram> program = shader->programForArgs(args, programLog);
    ASSERT_TRUE(program);
    const GLuint glProgram = program->glProgram();
    for (const char* name : {"a", "b"}) {
        // A sampler's declaration records both its GL location and the texture unit assigned to it
        // at launch.
        const Shader::ShaderProgram::UniformDeclaration& declaration = program->uniforms().get(name);
        GLint unit = -1;
        // A sampler uniform's value is the unit number, and it must match the recorded unit.
        glGetUniformiv(glProgram, declaration.location, &unit);
        EXPECT_EQ(unit, declaration.unit) << name;
        // Selects the unit so that its 2-D binding can be queried.
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        // Each unit must hold the texture given under the sampler's own name, not the other one.
        EXPECT_EQ(GLuint(bound), (String(name) == "a" ? a : b)->openGLID()) << name;
    }
    // Restores unit 0 as active, so the device's later texture work starts from the usual unit.
    glActiveTexture(GL_TEXTURE0);
    // Two distinct non-negative units summing to 1 must be 0 and 1.
    EXPECT_EQ(program->uniforms().get("a").unit + program->uniforms().get("b").unit, 1) << "units 0 and 1";
    device->popState();
    glFinish();

    GLfloat size[4] = {};
    // The program is no longer bound, but its uniform values persist and can be read directly.
    glGetUniformfv(glProgram, glGetUniformLocation(glProgram, "tarrow_sz2D_lambertian"), size);
    // The size vector is width, height, 1 / width and 1 / height. Powers of two make 1/512 =
    // 0.001953125 and 1/256 = 0.00390625 exact in float, so exact comparison is sound.
    EXPECT_EQ(size[0], 512.0f);
    EXPECT_EQ(size[1], 256.0f);
    EXPECT_EQ(size[2], 0.001953125f);
    EXPECT_EQ(size[3], 0.00390625f);
    // Red from a plus green from b: both samplers read their own texture.
    const auto pixels = readWindow(device->width(), device->height());
    // Red from a and green from b add to (255, 255) with blue 0, so each sampler read its own
    // texture.
    EXPECT_EQ(pixels[0][0], 255);
    EXPECT_EQ(pixels[0][1], 255);
    EXPECT_EQ(pixels[0][2], 0);
}

TEST_F(ShaderLaunchGLTest, imagesBindThroughSetImageUniformOnly) {
    // Image load/store needs GLSL 4.20; the test is skipped without it.
    SKIP_UNLESS_DRIVER_OFFERS(TarrowTest::missingGLSL(420));
    const std::shared_ptr<Texture> target =
        Texture::createEmpty("ShaderLaunchGLTest::image", 4, 4, ImageFormat::RGBA8());
    const std::shared_ptr<Shader> shader =
        shaderFromCode(RECT_VERTEX, "#version 420 compatibility\n"
                                    "layout(rgba8) uniform writeonly image2D img;\n"
                                    "void main() {\n"
                                    "    imageStore(img, ivec2(0, 0), vec4(1.0, 0.5, 0.0, 1.0));\n"
                                    "    gl_FragColor = vec4(0.0);\n"
                                    "}\n");
    device->push2D();
    Args args;
    args.setRect(Rect2D::xywh(0.0f, 0.0f, 2.0f, 2.0f));
    // Binds the texture as a writable image, which is the path the program's image2D requires.
    args.setImageUniform("img", target, GL_WRITE_ONLY, 0);
    device->apply(shader, args);
    device->popState();
    // Makes the image stores visible to the read-back that follows.
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    const std::shared_ptr<Image> image = target->toImage(ImageFormat::RGBA8());
    Color4uint8 written;
    image->get(Vector2int32(0, 0), written);
    EXPECT_EQ(written.r, 255);
    // 0.5 × 255 = 127.5, so either rounding to 127 or to 128 is accepted.
    EXPECT_NEAR(written.g, 128, 1);

    TarrowTest::ThrowingFailureHook throwing;
    Args asSampler;
    asSampler.setRect(Rect2D::xywh(0.0f, 0.0f, 2.0f, 2.0f));
    // The same texture passed through setUniform arrives as a sampler, which the image uniform
    // refuses.
    asSampler.setUniform("img", target);
    device->push2D();
    try {
        device->apply(shader, asSampler);
        ADD_FAILURE() << "a texture was bound to an image as a sampler";
    } catch (const TarrowTest::FailedCheck& failure) {
        // Only the opening and closing text are pinned; the type names between them are not
        // checked.
        EXPECT_TRUE(beginsWith(failure.message, "Mismatching types for uniform arg img. Program requires "));
        EXPECT_TRUE(endsWith(failure.message, ".  Note that Textures passed as Images must use setImageUniform."));
    }
    // Clears the program left current by the thrown launch.
    glUseProgram(0);
    device->popState();
}

TEST_F(ShaderLaunchGLTest, bufferSamplersReadTheirBuffersTexelByTexel) {
    // Two buffer samplers of different number formats, each on its own unit: pixel x shows texel x.
    const float floats[4] = {0.0f, 0.25f, 0.5f, 1.0f};
    const uint32_t integers[4] = {7, 0, 255, 96};
    const std::shared_ptr<VertexBuffer> floatBuffer = bufferHolding(floats, sizeof(floats));
    const std::shared_ptr<VertexBuffer> integerBuffer = bufferHolding(integers, sizeof(integers));
    const std::shared_ptr<BufferTexture> floatTexels =
        BufferTexture::create("ShaderLaunchGLTest::floats", ImageFormat::R32F(), floatBuffer);
    const std::shared_ptr<BufferTexture> integerTexels =
        BufferTexture::create("ShaderLaunchGLTest::integers", ImageFormat::R32UI(), integerBuffer);

    // A 4 × 1 target holds one pixel per texel.
    const std::shared_ptr<Texture> target = Texture::createEmpty("ShaderLaunchGLTest::texels", 4, 1, ImageFormat::RGBA8());
    const std::shared_ptr<Framebuffer> framebuffer = Framebuffer::create(target);
    const std::shared_ptr<Shader> shader =
        shaderFromCode(RECT_VERTEX, "#version 330 compatibility\n"
                                    "uniform samplerBuffer amounts;\n"
                                    "uniform usamplerBuffer levels;\n"
                                    "void main() {\n"
                                    "    int x = int(gl_FragCoord.x);\n"
                                    "    gl_FragColor = vec4(texelFetch(amounts, x).r, float(texelFetch(levels, x).r) / 255.0,"
                                    " 0.0, 1.0);\n"
                                    "}\n");
    device->push2D(framebuffer);
    device->setColorClearValue(Color4(0.0f, 0.0f, 0.0f, 0.0f));
    device->clear();
    Args args;
    // Covering exactly 4 × 1 pixels makes int(gl_FragCoord.x) run over 0 to 3, the valid texel
    // indices.
    args.setRect(Rect2D::xywh(0.0f, 0.0f, 4.0f, 1.0f));
    args.setUniform("amounts", floatTexels);
    args.setUniform("levels", integerTexels);
    device->apply(shader, args);
    device->popState();

    const std::shared_ptr<Image> image = target->toImage(ImageFormat::RGBA8());
    ASSERT_TRUE(image);
    for (int x = 0; x < 4; ++x) {
        Color4uint8 pixel;
        image->get(Vector2int32(x, 0), pixel);
        // Float texels pass straight through, for example 0.25 × 255 = 63.75, and within 1 either
        // rounding is accepted.
        EXPECT_NEAR(pixel.r, floats[x] * 255.0f, 1.0f) << x;
        // Integer texels are divided by 255 and stored back to 8 bits. Every value here is at most
        // 255, so green reproduces it exactly; 7 / 255 becomes 7 again.
        EXPECT_EQ(pixel.g, integers[x]) << x;
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ShaderLaunchGLTest, bufferImagesWriteIntoTheirBuffer) {
    SKIP_UNLESS_DRIVER_OFFERS(TarrowTest::missingGLSL(420));
    const uint32_t zeros[4] = {0, 0, 0, 0};
    // The buffer starts at zero, so every non-zero value read back was written by the launch.
    const std::shared_ptr<VertexBuffer> buffer = bufferHolding(zeros, sizeof(zeros));
    const std::shared_ptr<BufferTexture> texels =
        BufferTexture::create("ShaderLaunchGLTest::written", ImageFormat::R32UI(), buffer);
    // Each of the four pixels stores its column times ten into its own texel.
    const std::shared_ptr<Shader> shader =
        shaderFromCode(RECT_VERTEX, "#version 420 compatibility\n"
                                    "layout(r32ui) uniform writeonly uimageBuffer written;\n"
                                    "void main() {\n"
                                    "    int x = int(gl_FragCoord.x);\n"
                                    "    imageStore(written, x, uvec4(uint(x * 10 + 3)));\n"
                                    "    gl_FragColor = vec4(0.0);\n"
                                    "}\n");
    device->push2D();
    Args args;
    args.setRect(Rect2D::xywh(0.0f, 0.0f, 4.0f, 1.0f));
    // Buffer textures are bound as images with no level argument, unlike the 2-D texture above.
    args.setImageUniform("written", texels, GL_WRITE_ONLY);
    device->apply(shader, args);
    device->popState();
    // Image stores must be visible before the buffer is read back.
    glMemoryBarrier(GL_ALL_BARRIER_BITS);

    uint32_t stored[4] = {};
    // Reads the buffer itself rather than the texture, which proves the stores reached the shared
    // storage.
    glBindBuffer(GL_TEXTURE_BUFFER, buffer->openGLName());
    glGetBufferSubData(GL_TEXTURE_BUFFER, 0, sizeof(stored), stored);
    glBindBuffer(GL_TEXTURE_BUFFER, 0);
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(stored[x], uint32_t(x * 10 + 3)) << x;
    }

    // A buffer given where the program wants a float buffer image is refused with the type message.
    const std::shared_ptr<Shader> floatImage =
        shaderFromCode(RECT_VERTEX, "#version 420 compatibility\n"
                                    "layout(r32f) uniform writeonly imageBuffer written;\n"
                                    "void main() { imageStore(written, 0, vec4(1.0)); gl_FragColor = vec4(0.0); }\n");
    TarrowTest::ThrowingFailureHook throwing;
    device->push2D();
    try {
        // The unchanged args still carry the R32UI buffer, so only the program's format differs
        // from the successful launch.
        device->apply(floatImage, args);
        ADD_FAILURE() << "an unsigned buffer was bound to a float buffer image";
    } catch (const TarrowTest::FailedCheck& failure) {
        EXPECT_TRUE(beginsWith(failure.message, "Mismatching types for uniform arg written. Program requires "))
            << failure.message;
    }
    glUseProgram(0);
    device->popState();
}

TEST_F(ShaderLaunchGLTest, streamsBindByName) {
    // A single 4 KB buffer holds every attribute array in this test.
    const std::shared_ptr<VertexBuffer> buffer = VertexBuffer::create(4096);
    // Two clip-space triangles covering the square from -1 to 1, that is, the whole viewport.
    const Array<Vector3> corners = {Vector3(-1, -1, 0), Vector3(1, -1, 0), Vector3(1, 1, 0),
                                    Vector3(-1, -1, 0), Vector3(1, 1, 0),  Vector3(-1, 1, 0)};
    const AttributeArray positions(corners, buffer);
    const std::shared_ptr<Shader> shader =
        shaderFromCode("attribute vec3 position;\n"
                       "attribute vec2 removed;\n"
                       "void main() { gl_Position = vec4(position, 1.0); }\n",
                       "void main() { gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0); }\n");
    device->pushState();
    device->setColorClearValue(Color4(0.0f, 0.0f, 0.0f, 0.0f));
    device->clear();
    Args args;
    args.setAttributeArray("position", positions);
    // removed is declared in the vertex source but never used, and binding it is still accepted.
    // Contrast elsewhere below, which the source does not declare and which is refused.
    args.setAttributeArray("removed", positions);
    // A built-in attribute name with the tarrow_ prefix is accepted alongside the generic ones.
    args.setAttributeArray("tarrow_TexCoord1", positions);
    // Attribute arrays with no rectangle, grid or count select the sequential launch.
    EXPECT_EQ(shader->domainType(args), Shader::SEQUENTIAL);
    device->apply(shader, args);
    device->popState();
    glFinish();
    const auto pixels = readWindow(device->width(), device->height());
    // The first and last entries are the top-left and bottom-right pixels, both covered by the
    // triangles.
    EXPECT_EQ(pixels[0][2], 255) << "the two triangles cover the whole target";
    EXPECT_EQ(pixels[pixels.size() - 1][2], 255);

    TarrowTest::ThrowingFailureHook throwing;
    struct Case {
        const char* first;
        const char* second;
        const char* message;
    };
    const Case cases[] = {
        {"gl_Vertex", "position", "Cannot use GL builtin vertex attributes and generic attributes in the same shader.\n"},
        {"position", "tarrow_Bogus", "There is no built-in Tarrow attribute named tarrow_Bogus.\n"},
        {"position", "elsewhere", "Tried to assign attribute to elsewhere, not used in the shader.\n"},
        {"gl_SecondaryColor", "", "Built-in gl_SecondaryColor unsupported.\n"},
    };
    for (const Case& c : cases) {
        Args wrong;
        wrong.setAttributeArray(c.first, positions);
        // An empty second name means that only the first attribute is bound.
        if (*c.second != '\0') {
            wrong.setAttributeArray(c.second, positions);
        }
        device->pushState();
        try {
            device->apply(shader, wrong);
            ADD_FAILURE() << c.first << " and " << c.second << " were bound";
        } catch (const TarrowTest::FailedCheck& failure) {
            EXPECT_EQ(failure.message, c.message);
            // Closes any indexed-primitive state the interrupted launch may have left open, before
            // the state is popped.
            device->endIndexedPrimitives();
        }
        glUseProgram(0);
        device->popState();
    }
}

TEST_F(ShaderLaunchGLTest, patchesSetTheirVertexCount) {
    SKIP_UNLESS_DRIVER_OFFERS(TarrowTest::missingGLSL(400));
    const std::shared_ptr<VertexBuffer> buffer = VertexBuffer::create(1024);
    // A triangle from (-1, -1) to (3, -1) and (-1, 3) contains the whole square from -1 to 1, so
    // one patch fills the target.
    const Array<Vector3> corners = {Vector3(-1, -1, 0), Vector3(3, -1, 0), Vector3(-1, 3, 0)};
    const AttributeArray positions(corners, buffer);
    Shader::Specification specification;
    specification.setCode(Shader::VERTEX, "#version 400 compatibility\nin vec3 position;\n"
                                          "void main() { gl_Position = vec4(position, 1.0); }\n")
        .setCode(Shader::TESSELLATION_CONTROL,
                 "#version 400 compatibility\nlayout(vertices = 3) out;\n"
                 "void main() {\n"
                 "    gl_out[gl_InvocationID].gl_Position = gl_in[gl_InvocationID].gl_Position;\n"
                 "    gl_TessLevelOuter[0] = 1.0; gl_TessLevelOuter[1] = 1.0; gl_TessLevelOuter[2] = 1.0;\n"
                 "    gl_TessLevelInner[0] = 1.0;\n"
                 "}\n")
        .setCode(Shader::TESSELLATION_EVALUATION,
                 "#version 400 compatibility\nlayout(triangles) in;\n"
                 "void main() {\n"
                 "    gl_Position = gl_TessCoord.x * gl_in[0].gl_Position + gl_TessCoord.y * gl_in[1].gl_Position +\n"
                 "                  gl_TessCoord.z * gl_in[2].gl_Position;\n"
                 "}\n")
        .setCode(Shader::PIXEL, "#version 400 compatibility\nvoid main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n");
    const std::shared_ptr<Shader> shader = Shader::create(specification);
    // Setting the patch size to 1 first means the check of 3 after the launch can only pass if the
    // launch set it.
    glPatchParameteri(GL_PATCH_VERTICES, 1);

    device->pushState();
    device->setCullFace(0);
    device->setColorClearValue(Color4(0.0f, 0.0f, 0.0f, 0.0f));
    device->clear();
    Args args;
    args.setAttributeArray("position", positions);
    args.setPrimitiveType(PrimitiveType(GL_PATCHES));
    // Matches the control stage's vertices = 3 declaration.
    args.setPatchVertices(3);
    device->apply(shader, args);
    device->popState();
    glFinish();
    EXPECT_EQ(glGetInteger(GL_PATCH_VERTICES), 3);
    // Green over the whole target shows that the tessellated patch was drawn.
    EXPECT_EQ(readWindow(device->width(), device->height())[0][1], 255) << "the patch covers the target";
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(ShaderLaunchGLTest, launchModesFollowTheArgs) {
    const std::shared_ptr<Shader> shader = shaderFromCode(RECT_VERTEX, "void main() { gl_FragColor = vec4(1.0); }\n");
    Args nothing;
    // Args with nothing to compute select no launch mode.
    EXPECT_EQ(shader->domainType(nothing), Shader::INVALID);
    Args counted;
    counted.setNumIndices(3);
    // An index count alone is enough for a sequential launch.
    EXPECT_EQ(shader->domainType(counted), Shader::SEQUENTIAL);
    Args rectangle;
    rectangle.setRect(Rect2D::xywh(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_EQ(shader->domainType(rectangle), Shader::RECTANGLE);
    const float vertices[6] = {0, 0, 1, 0, 0, 1};
    Args cpu;
    // Six floats, which the 2 and 3 arguments account for, given as CPU-side data for gl_Vertex.
    cpu.setCPUAttribute("gl_Vertex", vertices, 2, 3);
    EXPECT_EQ(shader->domainType(cpu), Shader::CPU_ATTRIBUTES);

    TarrowTest::ThrowingFailureHook throwing;
    try {
        // A launch in the INVALID mode fails with a message that covers both causes.
        device->apply(shader, nothing);
        ADD_FAILURE() << "a launch with nothing to draw ran";
    } catch (const TarrowTest::FailedCheck& failure) {
        EXPECT_EQ(failure.message, "Invalid Shader/Args Configuration, no domain type is valid. This can be caused by "
                                   "either not specifying any computation, or by mixing modes");
    }
    glUseProgram(0);
}

TEST_F(ShaderLaunchGLTest, launchShaderFindsThePatternOnceAndProfilesTheLaunch) {
    TarrowTest::TemporaryDirectory data;
    // Files under shader/ in the app-data directory become what the LAUNCH_SHADER pattern finds.
    data.write("shader/LaunchTest_fill.vrt", RECT_VERTEX);
    data.write("shader/LaunchTest_fill.pix", "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n");
    // Held for the whole test while the process-wide data directory and file cache are changed.
    const TarrowTest::ScopedProcessState restored;
    // The trailing slash is part of the directory string.
    System::setAppDataDir(data.path() + "/");
    FileSystem::clearCache();

    device->push2D();
    device->setColorClearValue(Color4(0.0f, 0.0f, 0.0f, 0.0f));
    device->clear();
    // Counts the live shaders before the loop, so the growth can be measured.
    const int entries = Shader::liveShaders().size();
    for (int i = 0; i < 2; ++i) {
        Args args;
        args.setRect(Rect2D::xywh(float(i), 0.0f, 1.0f, 1.0f));
        // The same call site runs twice. Each launch draws a 1 × 1 rectangle at x = 0 and then at
        // x = 1.
        LAUNCH_SHADER("LaunchTest_fill.*", args);
    }
    device->popState();
    glFinish();
    // Two launches from one call site add only one shader, so the pattern is resolved once.
    EXPECT_EQ(Shader::liveShaders().size(), entries + 1) << "one lookup for the call site";
    const auto pixels = readWindow(device->width(), device->height());
    // Row 0, columns 0 and 1, are red from the two launches. Column 2 keeps its cleared 0.
    EXPECT_EQ(pixels[0][0], 255);
    EXPECT_EQ(pixels[1][0], 255);
    EXPECT_EQ(pixels[2][0], 0);
}

// Shader launches and texture read-back bind textures straight through OpenGL. Afterwards the
// device's fixed-function units must still hold what its mirror says: setting the mirrored texture
// again is skipped as unchanged, so a quad drawn next has to show that texture.
TEST_F(ShaderLaunchGLTest, texturesBoundBehindTheDeviceLeaveItsUnitsAsMirrored) {
    const uint8_t red[4] = {255, 0, 0, 255};
    const uint8_t green[4] = {0, 255, 0, 255};
    const std::shared_ptr<Texture> a = Texture::fromMemory("a", red, ImageFormat::RGBA8(), 1, 1, 1);
    const std::shared_ptr<Texture> b = Texture::fromMemory("b", green, ImageFormat::RGBA8(), 1, 1, 1);
    const std::shared_ptr<Shader> sampleB = shaderFromCode(
        RECT_VERTEX, "uniform sampler2D b;\nvoid main() { gl_FragColor = texture2D(b, vec2(0.5)); }\n");

    struct Case {
        const char* name;
        std::function<void()> bindBehind;
    };
    const Case cases[] = {
        {"launch sampling b on unit 0",
         [&] {
             Args args;
             args.setRect(Rect2D::xywh(40.0f, 40.0f, 4.0f, 4.0f));
             // Sampling b binds b on unit 0 directly, not through the device's setTexture.
             args.setUniform("b", b);
             device->apply(sampleB, args);
         }},
        {"read-back of b", [&] { b->toImage(); }},
        {"read-back of a", [&] { a->toPixelTransferBuffer(); }},
    };
    for (const Case& c : cases) {
        device->push2D();
        // Opaque black, so any coloured pixel in the quad comes from the texture.
        device->setColorClearValue(Color4(0.0f, 0.0f, 0.0f, 1.0f));
        device->clear();
        // The device now records a on unit 0, with REPLACE so the quad shows the texture and not
        // the blue colour.
        device->setTexture(0, a);
        device->setTextureCombineMode(0, RenderDevice::TEX_REPLACE);
        // Something is bound on unit 0 behind the device's back: a shader launch or a read-back.
        c.bindBehind();
        // The mirror still says a, so this call may skip the GL bind. The quad then shows whatever
        // unit 0 really holds.
        device->setTexture(0, a);
        device->setColor(Color4(0.0f, 0.0f, 1.0f, 1.0f));
        // A quad from (0, 0) to (8, 8), with texture coordinates from 0 to 1.
        device->beginPrimitive(PrimitiveType::QUADS);
        for (const Vector2& corner : {Vector2(0, 0), Vector2(0, 8), Vector2(8, 8), Vector2(8, 0)}) {
            device->setTexCoord(0, corner / 8.0f);
            device->sendVertex(corner);
        }
        device->endPrimitive();
        device->popState();
        glFinish();
        const auto pixels = readWindow(device->width(), device->height());
        const auto& quad = pixels[size_t(4 * device->width() + 4)];
        // Pixel (4, 4) lies inside the quad. Red means a is sampled; green would mean b had stayed
        // bound.
        EXPECT_EQ(quad[0], 255) << c.name;
        EXPECT_EQ(quad[1], 0) << c.name;
        EXPECT_EQ(quad[2], 0) << c.name;
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)) << c.name;
    }
}

// The model-view-projection built-in goes through the camera: P x (C^-1 x O).
TEST_F(ShaderLaunchGLTest, modelViewProjectionBuiltInIncludesTheCamera) {
    const std::shared_ptr<Shader> shader =
        shaderFromCode("void main() { gl_Position = tarrow_ModelViewProjectionMatrix * gl_Vertex; }\n",
                       "void main() { gl_FragColor = vec4(1.0); }\n");
    // An orthographic box from x -2 to 2, y -1 to 1 and depth 0.5 to 10.
    const Matrix4 projection = Matrix4::orthogonalProjection(-2.0f, 2.0f, -1.0f, 1.0f, 0.5f, 10.0f);
    // A camera rotated 0.3 radians about y and moved to (1, 0, 5), so that inverting it changes
    // both rotation and translation.
    const CoordinateFrame camera(Matrix3::fromAxisAngle(Vector3(0.0f, 1.0f, 0.0f), 0.3f), Vector3(1.0f, 0.0f, 5.0f));
    const CoordinateFrame object(Vector3(0.0f, 2.0f, -1.0f));
    device->pushState();
    device->setProjectionMatrix(projection);
    device->setCameraToWorldMatrix(camera);
    device->setObjectToWorldMatrix(object);
    Args args;
    args.setRect(Rect2D::xywh(0.0f, 0.0f, 1.0f, 1.0f));
    device->apply(shader, args);
    device->popState();

    String programLog;
    const std::shared_ptr<Shader::ShaderProgram> program = shader->programForArgs(args, programLog);
    ASSERT_TRUE(program);
    GLfloat values[16] = {};
    glGetUniformfv(program->glProgram(),
                   glGetUniformLocation(program->glProgram(), "tarrow_ModelViewProjectionMatrix"), values);
    // Computes the expected product on the CPU in the same order as the device: projection times
    // the inverse camera times the object frame.
    const Matrix4 expected = projection * (camera.inverse() * object).toMatrix4();
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            // The matrix is read back column-major, so element (row, column) sits at values[column
            // * 4 + row].
            EXPECT_NEAR(values[column * 4 + row], expected[row][column], 1e-5f) << row << ", " << column;
        }
    }
}

// A shadow sampler takes an ordinary 2-D depth texture and compares with it.
TEST_F(ShaderLaunchGLTest, shadowSamplersTakeTwoDimensionalDepthTextures) {
    const float depths[2] = {0.25f, 0.75f};
    const std::shared_ptr<Texture> depth =
        Texture::fromMemory("ShaderLaunchGLTest::depth", depths, ImageFormat::DEPTH32F(), 2, 1, 1,
                            ImageFormat::DEPTH32F(), Texture::DIM_2D, Texture::Settings::shadow());
    // The shadow sampler must accept a plain GL_TEXTURE_2D target.
    ASSERT_EQ(depth->openGLTextureTarget(), GLenum(GL_TEXTURE_2D));
    const std::shared_ptr<Shader> shader =
        shaderFromCode(RECT_VERTEX, "uniform sampler2DShadow depth;\n"
                                    "void main() {\n"
                                    "    gl_FragColor = vec4(shadow2D(depth, vec3(gl_TexCoord[0].s, 0.5, 0.5)).r);\n"
                                    "}\n");
    device->push2D();
    // A clear at 0.5 gives 128 in an undrawn pixel, which is distinct from the 0 and 255 a
    // comparison can produce.
    device->setColorClearValue(Color4(0.5f, 0.5f, 0.5f, 0.5f));
    device->clear();
    Args args;
    // A 2 × 1 rectangle puts s at 0.25 for pixel 0 and 0.75 for pixel 1, the centres of the two
    // texels.
    args.setRect(Rect2D::xywh(0.0f, 0.0f, 2.0f, 1.0f));
    args.setUniform("depth", depth);
    TarrowTest::ThrowingFailureHook throwing;
    // A type mismatch between the shadow sampler and the depth texture would throw here under the
    // hook.
    EXPECT_NO_THROW(device->apply(shader, args));
    glUseProgram(0);
    device->popState();
    glFinish();
    // 0.5 lies behind the first texel's 0.25 and in front of the second's 0.75.
    const auto pixels = readWindow(device->width(), device->height());
    EXPECT_EQ(pixels[0][0], 0);
    EXPECT_EQ(pixels[1][0], 255);
}

// gl_MultiTexCoordN streams go to texture-coordinate unit N.
TEST_F(ShaderLaunchGLTest, multiTexCoordStreamsGoToTheirOwnUnit) {
    const std::shared_ptr<VertexBuffer> buffer = VertexBuffer::create(4096);
    const Array<Vector3> corners = {Vector3(-1, -1, 0), Vector3(1, -1, 0), Vector3(1, 1, 0),
                                    Vector3(-1, -1, 0), Vector3(1, 1, 0),  Vector3(-1, 1, 0)};
    // Every vertex carries the same colour, so the whole target shows one colour.
    Array<Vector4> green;
    Array<Vector4> red;
    for (int i = 0; i < corners.size(); ++i) {
        green.append(Vector4(0.0f, 1.0f, 0.0f, 1.0f));
        red.append(Vector4(1.0f, 0.0f, 0.0f, 1.0f));
    }
    const AttributeArray positions(corners, buffer);
    // All three arrays share one buffer, each at its own place in it.
    const AttributeArray greens(green, buffer);
    const AttributeArray reds(red, buffer);
    const std::shared_ptr<Shader> shader =
        shaderFromCode("void main() { gl_FrontColor = gl_MultiTexCoord3 - gl_MultiTexCoord0 * 0.0;\n"
                       "              gl_Position = gl_Vertex; }\n",
                       "void main() { gl_FragColor = gl_Color; }\n");
    device->pushState();
    device->setColorClearValue(Color4(0.0f, 0.0f, 0.0f, 0.0f));
    device->clear();
    Args args;
    args.setAttributeArray("gl_Vertex", positions);
    args.setAttributeArray("gl_MultiTexCoord0", reds);
    args.setAttributeArray("gl_MultiTexCoord3", greens);
    device->apply(shader, args);
    device->popState();
    glFinish();
    const auto pixels = readWindow(device->width(), device->height());
    // Red 0 and green 255 show that unit 3 received the greens.
    EXPECT_EQ(pixels[0][0], 0);
    EXPECT_EQ(pixels[0][1], 255);
}

// A compute shader launches on a grid alone, and every dimension of the grid is dispatched: each
// work group marks its own texel.
TEST_F(ShaderLaunchGLTest, computeGridsDispatchEveryDimension) {
    SKIP_UNLESS_DRIVER_OFFERS(TarrowTest::missingGLSL(430));
    // Zeroed storage for a 2 × 6 RGBA8 image, four bytes per texel.
    const std::vector<uint8_t> zeros(2 * 6 * 4, 0);
    const std::shared_ptr<Texture> marks = Texture::fromMemory("ShaderLaunchGLTest::marks", zeros.data(),
                                                               ImageFormat::RGBA8(), 2, 6, 1, ImageFormat::RGBA8(),
                                                               Texture::DIM_2D, Texture::Settings::buffer());
    const std::shared_ptr<Shader> compute = Shader::create(Shader::Specification().setCode(
        Shader::COMPUTE, "#version 430\n"
                         "layout(local_size_x = 1) in;\n"
                         "layout(rgba8) uniform writeonly image2D marks;\n"
                         "void main() {\n"
                         "    ivec3 g = ivec3(gl_WorkGroupID);\n"
                         "    imageStore(marks, ivec2(g.x, g.y + 2 * g.z), vec4(1.0));\n"
                         "}\n"));
    Args rectangle;
    rectangle.setRect(Rect2D::xywh(0.0f, 0.0f, 1.0f, 1.0f));
    // A compute shader has no rectangle mode.
    EXPECT_EQ(compute->domainType(rectangle), Shader::INVALID) << "a compute shader needs a grid";
    Args args;
    args.setImageUniform("marks", marks, GL_WRITE_ONLY, 0);
    args.setComputeGridDim(Vector3int32(2, 2, 3));
    // A grid dimension selects the compute launch.
    EXPECT_EQ(compute->domainType(args), Shader::COMPUTE_GRID);
    device->apply(compute, args);
    // The image stores must be visible before the texture is read back.
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
    const std::shared_ptr<Image> image = marks->toImage(ImageFormat::RGBA8());
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 2; ++x) {
            Color4uint8 mark;
            image->get(Vector2int32(x, y), mark);
            // Every texel must be marked, which proves all three grid dimensions were dispatched.
            EXPECT_EQ(mark.r, 255) << x << ", " << y;
        }
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
} // namespace Tarrow
