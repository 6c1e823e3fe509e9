// The device on the test process's window: start-up, the mirrored state checked against glGet and
// the statistics, swaps, clearing and drawing read back from the window.
#include <GLTarrow/gpu/RenderDevice.h>

#include "../window/FakeWindow.h"

#include <DeviceInspection.h>
#include <GLTestEnvironment.h>
#include <ScopedCommonLog.h>
#include <ThrowingFailureHook.h>
#include <specialFloats.h>

#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/GLCaps.h>
#include <GLTarrow/gpu/IndexStream.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gpu/VertexBuffer.h>
#include <GLTarrow/gpu/glUtilities.h>
#include <GLTarrow/platform/GLFWWindow.h>
#include <GLTarrow/platform/glContext.h>
#include <Tarrow/core/TextOutput.h>
#include <Tarrow/image/Image.h>
#include <Tarrow/image/ImageFormat.h>
#include <Tarrow/math/Vector2int32.h>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <limits>
#include <memory>

namespace Tarrow {
namespace {

// Four counters copied from the device's statistics. The GL ones are the counters the setter cases
// expect to stay at zero when a call reaches no OpenGL function.
struct Counts {
    int minor = 0;
    int minorGL = 0;
    int major = 0;
    int majorGL = 0;
};

// A snapshot; tests subtract one taken before a call from one taken after it.
Counts countsOf(const RenderDevice& device) {
    const RenderDevice::Stats& s = device.stats();
    return Counts{s.minorStateChanges, s.minorOpenGLStateChanges, s.majorStateChanges, s.majorOpenGLStateChanges};
}

// Subtracts field by field, so each counter's change is kept apart: after minus before.
Counts operator-(const Counts& a, const Counts& b) {
    return Counts{a.minor - b.minor, a.minorGL - b.minorGL, a.major - b.major, a.majorGL - b.majorGL};
}

using TarrowTest::glGet4;

// glIsEnabled returns a GLboolean; comparing it with GL_TRUE gives a plain bool for EXPECT_TRUE
// and EXPECT_FALSE.
bool enabled(GLenum capability) {
    return glIsEnabled(capability) == GL_TRUE;
}

/** Pixels whose centre lies inside [x0, x1) x [y0, y1) (row 0 at the top) are red, all others blue. */
void expectRedRectangleOnBlue(const Image& image, int x0, int y0, int x1, int y1) {
    // Counts mismatches. Both loops stop after five, so a wholly wrong 64 by 64 image reports five
    // pixels instead of 4096.
    int wrong = 0;
    for (int y = 0; y < image.height() && wrong < 5; ++y) {
        for (int x = 0; x < image.width() && wrong < 5; ++x) {
            // Pixel x has its centre at x + 0.5, so with whole-number edges x0 <= x < x1 holds
            // exactly when that centre lies in [x0, x1).
            const bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
            Color4uint8 color;
            image.get(Vector2int32(x, y), color);
            // Only exact 255/0/0 red and 0/0/255 blue pass, so any blending or filtering at an
            // edge counts as wrong.
            const bool red = color.r == 255 && color.g == 0 && color.b == 0;
            const bool blue = color.r == 0 && color.g == 0 && color.b == 255;
            if (inside ? !red : !blue) {
                ++wrong;
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(color.r) << " " << int(color.g) << " "
                              << int(color.b);
            }
        }
    }
}

using TarrowTest::drawQuad;

// Reads one fixed-function unit's environment mode by making that unit active, then leaves unit 0
// active whatever was active before.
GLint textureEnvironmentMode(int unit) {
    GLint mode = 0;
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    glActiveTexture(GL_TEXTURE0);
    return mode;
}

/** A device initialised on the process's one window, with every OpenGL attribute put back afterwards. */
class RenderDeviceGLTest : public ::testing::Test {
protected:
    // Both attribute stacks are pushed before the device's init changes state, so TearDown can pop
    // back to what the previous test left.
    void SetUp() override {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glPushClientAttrib(GL_CLIENT_ALL_ATTRIB_BITS);
        window = TarrowTest::GLTestEnvironment::osWindow();
        ASSERT_NE(window, nullptr);
        device = std::make_unique<RenderDevice>();
        device->init(window);
    }

    // The device's clean-up runs first, so it sees the state it set. The matrices are reset by
    // hand because glPushAttrib does not save them. The error loop drains every pending flag, so
    // one test's error cannot fail the next test's glGetError check.
    void TearDown() override {
        // A test may have destroyed the device already, and then this block is skipped.
        if (device != nullptr) {
            device->cleanup();
            device.reset();
        }
        for (GLenum mode : {GL_PROJECTION, GL_MODELVIEW}) {
            glMatrixMode(mode);
            glLoadIdentity();
        }
        glPopClientAttrib();
        glPopAttrib();
        while (glGetError() != GL_NO_ERROR) {
        }
    }

    // The init test reads from this log what the device wrote while SetUp ran.
    TarrowTest::ScopedCommonLog log;
    Tarrow::GLFWWindow* window = nullptr;
    std::unique_ptr<RenderDevice> device;
};

// Log lines are matched exactly, spacing included, so changing the column widths of either table
// breaks this test.
TEST_F(RenderDeviceGLTest, initLogsItsTablesAndSetsTheInitialState) {
    const std::string text = log.contents();
    EXPECT_NE(text.find("Setting video mode\n"), std::string::npos);
    EXPECT_NE(text.find("Supported Formats:\n"), std::string::npos);
    EXPECT_NE(text.find("                RGB8  Yes       Yes         Yes\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Capability    Minimum   Desired   Received  Ok?\n"), std::string::npos);
    EXPECT_NE(text.find("Width                   64 pixels           ok\n"), std::string::npos) << text;
    EXPECT_NE(text.find("support Tarrow 9.00:\n"), std::string::npos);
    EXPECT_NE(text.find("Done initializing RenderDevice.\n"), std::string::npos);
    // Mesa's packed depth-stencil format is left out of the table.
    EXPECT_EQ(text.find(" DEPTH24_STENCIL8 "), std::string::npos);

    // init registers the device with its window and as the thread's current device.
    EXPECT_EQ(window->renderDevice(), device.get());
    EXPECT_EQ(RenderDevice::current(), device.get());
    // The window that made the context says so to whatever is released at exit.
    EXPECT_TRUE(platform::glContextAlive());
    EXPECT_FALSE(device->cardDescription().empty());
    EXPECT_EQ(device->width(), 64);
    EXPECT_EQ(device->height(), 64);

    // The state init leaves behind: a full 64 by 64 viewport, a GL_LEQUAL depth test, back-face
    // culling, no blending or scissoring, and flat shading.
    EXPECT_EQ(glGet4(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, 64, 64}));
    EXPECT_TRUE(enabled(GL_DEPTH_TEST));
    EXPECT_EQ(glGetInteger(GL_DEPTH_FUNC), GLint(GL_LEQUAL));
    EXPECT_TRUE(enabled(GL_CULL_FACE));
    EXPECT_EQ(glGetInteger(GL_CULL_FACE_MODE), GLint(GL_BACK));
    EXPECT_FALSE(enabled(GL_BLEND));
    EXPECT_FALSE(enabled(GL_SCISSOR_TEST));
    EXPECT_EQ(glGetInteger(GL_SHADE_MODEL), GLint(GL_FLAT));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Nonzero coordinates are set on each tracked unit first, so a second device's init has to reset
// each one to (0, 0, 0, 1).
TEST_F(RenderDeviceGLTest, initPutsTheTrackedTextureCoordinatesAtTheOrigin) {
    // The device tracks the coordinates of its two units.
    const GLint units = RenderDevice::TRACKED_TEXTURE_UNITS;
    // Each tracked unit needs its own coordinate set, or glMultiTexCoord4f on the last units would
    // raise an error.
    ASSERT_GE(glGetInteger(GL_MAX_TEXTURE_COORDS), units);
    for (GLint unit = 0; unit < units; ++unit) {
        glMultiTexCoord4f(GLenum(GL_TEXTURE0 + unit), 0.5f, 0.25f, 0.75f, 2.0f);
    }
    // Initialised on the same window as the fixture's device, and cleaned up before the test ends.
    RenderDevice fresh;
    fresh.init(window);
    for (GLint unit = 0; unit < units; ++unit) {
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        GLfloat coordinate[4] = {};
        glGetFloatv(GL_CURRENT_TEXTURE_COORDS, coordinate);
        EXPECT_EQ(coordinate[0], 0.0f) << unit;
        EXPECT_EQ(coordinate[1], 0.0f) << unit;
        EXPECT_EQ(coordinate[2], 0.0f) << unit;
        EXPECT_EQ(coordinate[3], 1.0f) << unit;
    }
    // The query loop left the last unit active, so unit 0 is made active again.
    glActiveTexture(GL_TEXTURE0);
    fresh.cleanup();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// After clean-up and destruction, neither the window nor the thread points at the device. TearDown
// then finds device null and skips its own clean-up.
TEST_F(RenderDeviceGLTest, destroyedDeviceLeavesTheWindowAndTheThread) {
    device->cleanup();
    device.reset();
    EXPECT_EQ(window->renderDevice(), nullptr);
    EXPECT_EQ(RenderDevice::current(), nullptr);
}

// Checks one entry for each kind of value, plus the start of the extension list.
TEST_F(RenderDeviceGLTest, describeSystemPlacesEachKindOfSemicolon) {
    TextOutput t;
    device->describeSystem(t);
    const String text = t.commitString();
    EXPECT_NE(text.find("GPU"), String::npos);
    // A text entry carries its semicolon inside the quotes, a number after it, a boolean attached.
    EXPECT_NE(text.find("API = \"GLFW;\""), String::npos) << text;
    EXPECT_NE(text.find("Width = 64 ;"), String::npos) << text;
    EXPECT_NE(text.find("Visible = false;"), String::npos) << text;
    EXPECT_NE(text.find("GL extensions = ["), String::npos) << text;
    EXPECT_NE(text.find("GL_ARB_multitexture,"), String::npos) << text;
}

/** One setter call with what it must count and what OpenGL must hold afterwards. */
struct SetterCase {
    // Shown by SCOPED_TRACE when a check fails.
    const char* name;
    // Runs before the counters are read, so the state it sets is not counted.
    std::function<void(RenderDevice&)> prepare;
    // The call whose counts are measured and whose result is checked.
    std::function<void(RenderDevice&)> act;
    // The expected change of the minor counter.
    int minor;
    /** -1: the number of calls depends on the driver's stencil extensions. */
    int minorGL;
    /** Repeating the call must make no OpenGL call. */
    bool repeatIsFree;
    // Reads OpenGL after act; its EXPECTs report under the case's name.
    std::function<void()> check;
};

// Each case gets its own freshly initialised device. Every setter therefore starts from init's
// state and from the device's mirror of it, never from an earlier case.
TEST_F(RenderDeviceGLTest, settersMatchOpenGLAndCountOnlyRealChanges) {
    const auto nothing = [](RenderDevice&) {};
    const SetterCase cases[] = {
        {"GL_LESS leaves the depth test", nothing, [](RenderDevice& d) { d.setDepthTest(GL_LESS); }, 1, 0, true,
         [] { EXPECT_EQ(glGetInteger(GL_DEPTH_FUNC), GLint(GL_LEQUAL)); }},
        {"the mirrored depth test", nothing, [](RenderDevice& d) { d.setDepthTest(GL_LEQUAL); }, 1, 0, true,
         [] { EXPECT_TRUE(enabled(GL_DEPTH_TEST)); }},
        {"a new depth test", nothing, [](RenderDevice& d) { d.setDepthTest(GL_GREATER); }, 2, 2, true,
         [] {
             // GL_GREATER differs from init's GL_LEQUAL, so this call reaches OpenGL; the test
             // stays enabled.
             EXPECT_TRUE(enabled(GL_DEPTH_TEST));
             EXPECT_EQ(glGetInteger(GL_DEPTH_FUNC), GLint(GL_GREATER));
         }},
        {"GL_ALWAYS without depth writes disables the test", [](RenderDevice& d) { d.setDepthWrite(false); },
         [](RenderDevice& d) { d.setDepthTest(GL_ALWAYS); }, 1, 1, false,
         [] { EXPECT_FALSE(enabled(GL_DEPTH_TEST)); }},
        {"depth writes on re-enable a GL_ALWAYS test",
         [](RenderDevice& d) {
             // Leaves the depth test off in OpenGL with GL_ALWAYS mirrored. act then turns writes
             // back on, which must re-enable the test with that function.
             d.setDepthWrite(false);
             d.setDepthTest(GL_ALWAYS);
         },
         [](RenderDevice& d) { d.setDepthWrite(true); }, 3, 3, true,
         [] {
             EXPECT_TRUE(enabled(GL_DEPTH_TEST));
             EXPECT_EQ(glGetInteger(GL_DEPTH_FUNC), GLint(GL_ALWAYS));
             EXPECT_EQ(glGetInteger(GL_DEPTH_WRITEMASK), GLint(GL_TRUE));
         }},
        {"blending by alpha", nothing, [](RenderDevice& d) { d.setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); },
         1, 1, true,
         [] {
             // Factors other than ONE/ZERO switch blending on.
             EXPECT_TRUE(enabled(GL_BLEND));
             EXPECT_EQ(glGetInteger(GL_BLEND_SRC_RGB), GLint(GL_SRC_ALPHA));
             EXPECT_EQ(glGetInteger(GL_BLEND_DST_RGB), GLint(GL_ONE_MINUS_SRC_ALPHA));
         }},
        {"ONE/ZERO subtracting turns blending off",
         [](RenderDevice& d) { d.setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); },
         [](RenderDevice& d) { d.setBlendFunc(GL_ONE, GL_ZERO, GL_FUNC_SUBTRACT); }, 1, 1, true,
         [] { EXPECT_FALSE(enabled(GL_BLEND)); }},
        {"an unchanged blend factor keeps its value",
         [](RenderDevice& d) { d.setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); },
         [](RenderDevice& d) { d.setBlendFunc(RenderDevice::UNCHANGED_BLEND_FACTOR, GL_ONE); }, 1, 1, true,
         [] {
             // The source factor stays the GL_SRC_ALPHA set by prepare; only the destination
             // changes, to GL_ONE.
             EXPECT_EQ(glGetInteger(GL_BLEND_SRC_RGB), GLint(GL_SRC_ALPHA));
             EXPECT_EQ(glGetInteger(GL_BLEND_DST_RGB), GLint(GL_ONE));
         }},
        {"an empty clip rectangle clips everything", nothing, [](RenderDevice& d) { d.setClip2D(Rect2D::empty()); },
         2, 2, false,
         [] {
             // Clipping everything keeps the scissor test on with a zero-sized box at the origin,
             // rather than turning the test off.
             EXPECT_TRUE(enabled(GL_SCISSOR_TEST));
             EXPECT_EQ(glGet4(GL_SCISSOR_BOX), (std::array<GLint, 4>{0, 0, 0, 0}));
         }},
        // Edges far past what OpenGL takes are clamped to its int range, never wrapped.
        {"a clip rectangle of +-3e9 pixels", nothing,
         [](RenderDevice& d) { d.setClip2D(Rect2D::xyxy(-3e9f, -3e9f, 3e9f, 3e9f)); }, 2, 2, false,
         [] {
             // The expected box follows from clamping. x0 becomes the GLint minimum. y counts from
             // the bottom as 64 minus the clamped bottom edge, so 64 - 2147483647. Width and
             // height, far past the range, are held at the maximum.
             const GLint most = std::numeric_limits<GLint>::max();
             EXPECT_TRUE(enabled(GL_SCISSOR_TEST));
             EXPECT_EQ(glGet4(GL_SCISSOR_BOX),
                       (std::array<GLint, 4>{std::numeric_limits<GLint>::min(), 64 - most, most, most}));
         }},
        {"an infinite clip rectangle turns clipping off",
         [](RenderDevice& d) { d.setClip2D(Rect2D::xywh(0.0f, 0.0f, 10.0f, 10.0f)); },
         [](RenderDevice& d) { d.setClip2D(Rect2D::xyxy(-infinity, -infinity, infinity, infinity)); }, 1, 1, true,
         [] { EXPECT_FALSE(enabled(GL_SCISSOR_TEST)); }},
        // Widened to x 1..11 and y 2..21 from the top: rows 43..64 from the bottom of 64.
        {"a fractional clip rectangle is widened to whole pixels", nothing,
         [](RenderDevice& d) { d.setClip2D(Rect2D::xyxy(1.5f, 2.25f, 10.5f, 20.75f)); }, 2, 2, false,
         [] {
             // Width is 11 - 1 = 10, height is 21 - 2 = 19, and the box's y is 64 - 21 = 43.
             EXPECT_TRUE(enabled(GL_SCISSOR_TEST));
             EXPECT_EQ(glGet4(GL_SCISSOR_BOX), (std::array<GLint, 4>{1, 43, 10, 19}));
         }},
        // Each edge is rounded by truncating edge + 0.5; y counts from the bottom: 64 - 20.75 = 43.25.
        {"viewport edges round", nothing,
         [](RenderDevice& d) { d.setViewport(Rect2D::xyxy(0.5f, 0.25f, 10.25f, 20.75f)); }, 1, 1, true,
         [] { EXPECT_EQ(glGet4(GL_VIEWPORT), (std::array<GLint, 4>{1, 43, 9, 21})); }},
        {"a NaN viewport counts as unchanged", nothing, [](RenderDevice& d) { d.setViewport(Rect2D::empty()); }, 1, 0,
         true, [] { EXPECT_EQ(glGet4(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, 64, 64})); }},
        {"culling front faces", nothing, [](RenderDevice& d) { d.setCullFace(GL_FRONT); }, 1, 1, true,
         [] {
             // GL_FRONT enables culling as well as choosing the face.
             EXPECT_TRUE(enabled(GL_CULL_FACE));
             EXPECT_EQ(glGetInteger(GL_CULL_FACE_MODE), GLint(GL_FRONT));
         }},
        {"culling nothing", nothing, [](RenderDevice& d) { d.setCullFace(0); }, 1, 1, true,
         [] { EXPECT_FALSE(enabled(GL_CULL_FACE)); }},
        {"a stencil operation other than keep enables an always-passing test", nothing,
         [](RenderDevice& d) { d.setStencilOp(GL_INCR, GL_KEEP, GL_KEEP, GL_INCR, GL_KEEP, GL_KEEP); }, 1, -1, true,
         [] {
             // An operation other than keep turns the stencil test on with GL_ALWAYS as its
             // function, so every fragment runs the operations.
             EXPECT_TRUE(enabled(GL_STENCIL_TEST));
             EXPECT_EQ(glGetInteger(GL_STENCIL_FUNC), GLint(GL_ALWAYS));
             EXPECT_EQ(glGetInteger(GL_STENCIL_FAIL), GLint(GL_INCR));
         }},
        {"keeping every stencil value disables the test",
         [](RenderDevice& d) { d.setStencilOp(GL_INCR, GL_KEEP, GL_KEEP, GL_INCR, GL_KEEP, GL_KEEP); },
         [](RenderDevice& d) { d.setStencilOp(GL_KEEP, GL_KEEP, GL_KEEP, GL_KEEP, GL_KEEP, GL_KEEP); }, 1, -1, true,
         [] {
             // Six keep operations turn the test off, and the front fail operation reads back as
             // GL_KEEP.
             EXPECT_FALSE(enabled(GL_STENCIL_TEST));
             EXPECT_EQ(glGetInteger(GL_STENCIL_FAIL), GLint(GL_KEEP));
         }},
        {"a change of the back-face stencil operations alone", nothing,
         [](RenderDevice& d) { d.setStencilOp(GL_KEEP, GL_KEEP, GL_KEEP, GL_INCR, GL_KEEP, GL_DECR); }, 1, -1, true,
         [] {
             // The window is drawn unflipped, so back stays back. The device sets the back face
             // through the two-sided extension where there is one, whose back state is read by
             // selecting that face.
             const bool extension = GLCaps::supports_GL_EXT_stencil_two_side();
             // With the two-sided extension, back-face state is read after selecting the back
             // face. The front face is selected again before the front checks.
             if (extension) {
                 glActiveStencilFaceEXT(GL_BACK);
             }
             // Without the extension, the back operations are read from the separate back-face
             // queries.
             EXPECT_EQ(glGetInteger(extension ? GL_STENCIL_FAIL : GL_STENCIL_BACK_FAIL), GLint(GL_INCR));
             EXPECT_EQ(glGetInteger(extension ? GL_STENCIL_PASS_DEPTH_PASS : GL_STENCIL_BACK_PASS_DEPTH_PASS),
                       GLint(GL_DECR));
             if (extension) {
                 glActiveStencilFaceEXT(GL_FRONT);
             }
             // The front face stays at keep, yet the test is on because not all the back
             // operations are keep.
             EXPECT_EQ(glGetInteger(GL_STENCIL_FAIL), GLint(GL_KEEP));
             EXPECT_TRUE(enabled(GL_STENCIL_TEST));
         }},
        {"the mirrored stencil test", nothing, [](RenderDevice& d) { d.setStencilTest(GL_ALWAYS); }, 1, 0, true,
         [] { EXPECT_FALSE(enabled(GL_STENCIL_TEST)); }},
        {"a stencil test", nothing, [](RenderDevice& d) { d.setStencilTest(GL_EQUAL); }, 1, -1, true,
         [] {
             // GL_ALWAYS leaves the stencil test off, as the case above shows, so it takes a
             // different function such as GL_EQUAL to enable it.
             EXPECT_TRUE(enabled(GL_STENCIL_TEST));
             EXPECT_EQ(glGetInteger(GL_STENCIL_FUNC), GLint(GL_EQUAL));
         }},
        {"an alpha test", nothing, [](RenderDevice& d) { d.setAlphaTest(GL_GREATER, 0.5f); }, 1, 1, true,
         [] {
             EXPECT_TRUE(enabled(GL_ALPHA_TEST));
             EXPECT_EQ(glGetInteger(GL_ALPHA_TEST_FUNC), GLint(GL_GREATER));
         }},
        {"line width", nothing, [](RenderDevice& d) { d.setLineWidth(2.0f); }, 1, 1, true,
         [] {
             GLfloat width = 0;
             glGetFloatv(GL_LINE_WIDTH, &width);
             EXPECT_EQ(width, 2.0f);
         }},
        {"a line width of zero", [](RenderDevice& d) { d.setLineWidth(3.0f); },
         [](RenderDevice& d) { d.setLineWidth(0.0f); }, 1, 1, true,
         [] {
             // Not the width of the previous lines: the thinnest one OpenGL accepts.
             GLfloat width = 0;
             // Any width in (0, 1] passes, because the thinnest width accepted depends on the
             // driver.
             glGetFloatv(GL_LINE_WIDTH, &width);
             EXPECT_GT(width, 0.0f);
             EXPECT_LE(width, 1.0f);
         }},
        {"a negative line width", [](RenderDevice& d) { d.setLineWidth(3.0f); },
         [](RenderDevice& d) {
             // The device's mirror keeps -2 as given, while OpenGL receives a width it accepts, as
             // the check shows.
             d.setLineWidth(-2.0f);
             EXPECT_EQ(d.renderState().lineWidth, -2.0f);
         },
         1, 1, true,
         [] {
             GLfloat width = 0;
             glGetFloatv(GL_LINE_WIDTH, &width);
             EXPECT_GT(width, 0.0f);
             EXPECT_LE(width, 1.0f);
         }},
        {"polygon offset", nothing, [](RenderDevice& d) { d.setPolygonOffset(1.5f); }, 1, 1, true,
         [] {
             EXPECT_TRUE(enabled(GL_POLYGON_OFFSET_FILL));
             GLfloat factor = 0;
             GLfloat units = 0;
             glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
             glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
             // The factor passes through unchanged. The units come out as 2.0 for this positive
             // factor and as -2.0 for the negative one in the next case.
             EXPECT_EQ(factor, 1.5f);
             EXPECT_EQ(units, 2.0f);
         }},
        {"a negative polygon offset pulls towards the viewer", nothing,
         [](RenderDevice& d) { d.setPolygonOffset(-0.5f); }, 1, 1, true,
         [] {
             GLfloat factor = 0;
             GLfloat units = 0;
             glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
             glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
             EXPECT_EQ(factor, -0.5f);
             EXPECT_EQ(units, -2.0f);
         }},
        {"colour writes off keep alpha writes", nothing, [](RenderDevice& d) { d.setColorWrite(false); }, 1, 1, true,
         [] { EXPECT_EQ(glGet4(GL_COLOR_WRITEMASK), (std::array<GLint, 4>{0, 0, 0, 1})); }},
        {"wireframe", nothing, [](RenderDevice& d) { d.setRenderMode(1); }, 1, 1, true,
         [] { EXPECT_EQ(glGet4(GL_POLYGON_MODE)[0], GLint(GL_LINE)); }},
        {"render mode 3 leaves the mode", nothing, [](RenderDevice& d) { d.setRenderMode(3); }, 1, 0, true,
         [] { EXPECT_EQ(glGet4(GL_POLYGON_MODE)[0], GLint(GL_FILL)); }},
        {"smooth shading", nothing, [](RenderDevice& d) { d.setShadeModel(GL_SMOOTH); }, 1, 1, true,
         [] { EXPECT_EQ(glGetInteger(GL_SHADE_MODEL), GLint(GL_SMOOTH)); }},
        {"clear colour", nothing, [](RenderDevice& d) { d.setColorClearValue(Color4(0.25f, 0.5f, 0.75f, 1.0f)); }, 1,
         1, true,
         [] {
             GLfloat value[4] = {};
             glGetFloatv(GL_COLOR_CLEAR_VALUE, value);
             // Only red and blue are compared; 0.25 and 0.75 are exact in binary floating point.
             EXPECT_EQ(value[0], 0.25f);
             EXPECT_EQ(value[2], 0.75f);
         }},
    };

    for (const SetterCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each fresh device is initialised on the fixture's window and cleaned up at the end of
        // its pass.
        RenderDevice fresh;
        fresh.init(window);
        c.prepare(fresh);
        // Taken after prepare, so only act's calls are counted.
        const Counts before = countsOf(fresh);
        c.act(fresh);
        const Counts change = countsOf(fresh) - before;
        EXPECT_EQ(change.minor, c.minor);
        // -1 in the table means any positive count, because the number of stencil calls depends on
        // the driver's extensions.
        if (c.minorGL >= 0) {
            EXPECT_EQ(change.minorGL, c.minorGL);
        } else {
            EXPECT_GT(change.minorGL, 0);
        }
        c.check();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        if (c.repeatIsFree) {
            const Counts beforeRepeat = countsOf(fresh);
            c.act(fresh);
            EXPECT_EQ((countsOf(fresh) - beforeRepeat).minorGL, 0);
        }
        fresh.cleanup();
    }
}

// The window has no DRAW_COLOR3, so the device's check fails, and the hook turns that failure into
// an exception the test can catch. A buffer the window has, such as GL_FRONT, is accepted.
TEST_F(RenderDeviceGLTest, drawBufferOfAFramebufferFailsOnTheWindow) {
    TarrowTest::ThrowingFailureHook hook;
    EXPECT_THROW(device->setDrawBuffer(RenderDevice::DRAW_COLOR3), TarrowTest::FailedCheck);
    device->setDrawBuffer(GL_FRONT);
    EXPECT_EQ(glGetInteger(GL_DRAW_BUFFER), GLint(GL_FRONT));
}

// The orthographic projection spans 0..64 in x and in y. Drawing to the window loads it with row 1
// negated.
TEST_F(RenderDeviceGLTest, projectionIsFlippedForTheWindowAndFramesMultiply) {
    const Matrix4 projection = Matrix4::orthogonalProjection(0.0f, 64.0f, 64.0f, 0.0f, -1.0f, 1.0f);
    device->setProjectionMatrix(projection);
    EXPECT_EQ(device->projectionMatrix(), projection);
    GLfloat loaded[16] = {};
    glGetFloatv(GL_PROJECTION_MATRIX, loaded);
    // Column-major: element (1, 1) at 5, (1, 3) at 13; the window flips row 1.
    EXPECT_FLOAT_EQ(loaded[5], -projection[1][1]);
    EXPECT_FLOAT_EQ(loaded[13], -projection[1][3]);
    EXPECT_FLOAT_EQ(loaded[0], projection[0][0]);

    // The two frame setters together are expected to count one major change with one OpenGL load,
    // and one minor change.
    const Counts before = countsOf(*device);
    device->setCameraToWorldMatrix(CoordinateFrame(Vector3(0.0f, 0.0f, 5.0f)));
    device->setObjectToWorldMatrix(CoordinateFrame(Vector3(1.0f, 2.0f, 0.0f)));
    const Counts change = countsOf(*device) - before;
    EXPECT_EQ(change.major, 1);
    EXPECT_EQ(change.majorGL, 1);
    EXPECT_EQ(change.minor, 1);
    glGetFloatv(GL_MODELVIEW_MATRIX, loaded);
    // World to camera moves z by -5, the object moves by (1, 2).
    EXPECT_FLOAT_EQ(loaded[12], 1.0f);
    EXPECT_FLOAT_EQ(loaded[13], 2.0f);
    EXPECT_FLOAT_EQ(loaded[14], -5.0f);

    // In camera space (17, 50, -5): x and depth pass through the orthogonal projection, y = 0 is
    // the bottom of this projection, and project applies no window flip.
    const Vector4 projected = device->project(Vector3(16.0f, 48.0f, 0.0f));
    EXPECT_FLOAT_EQ(projected.x, 17.0f);
    EXPECT_FLOAT_EQ(projected.y, 14.0f);
    EXPECT_FLOAT_EQ(projected.z, 5.0f);
    EXPECT_FLOAT_EQ(projected.w, 1.0f);
}

/** Counts the swaps the device asks for; any OpenGL work goes to the test context, which is current. */
class SwapCountingWindow : public TarrowTest::FakeWindow {
public:
    // Reports the same 64 by 64 size as the test window.
    SwapCountingWindow() : FakeWindow(64, 64) {}
    // Only counts; nothing is presented, so the test reads swaps rather than pixels.
    void swapGLBuffers() override { ++swaps; }
    int swaps = 0;
};

// Swaps are deferred: endFrame leaves one pending, and the next beginFrame presents it.
TEST_F(RenderDeviceGLTest, swapWaitsForTheNextFrameUnlessAutoSwapChanges) {
    SwapCountingWindow counting;
    RenderDevice swapping;
    swapping.init(&counting);
    // A vertex buffer made while this device exists, checked again after the device's clean-up.
    const AttributeArray kept(Array<Vector3>{Vector3(1, 2, 3)}, VertexBuffer::create(64));

    swapping.beginFrame();
    swapping.endFrame();
    EXPECT_EQ(counting.swaps, 0);
    EXPECT_TRUE(swapping.swapPending());
    swapping.beginFrame();
    EXPECT_EQ(counting.swaps, 1);
    swapping.endFrame();

    // Turning automatic swaps off presents the frame that is waiting.
    swapping.setAutoSwap(false);
    // The frame left pending by the last endFrame is presented on the spot; this is the second
    // swap.
    EXPECT_EQ(counting.swaps, 2);
    EXPECT_FALSE(swapping.swapPending());
    // With automatic swaps off, neither a whole frame nor the next beginFrame presents anything;
    // only swapBuffers does.
    swapping.beginFrame();
    swapping.endFrame();
    swapping.beginFrame();
    EXPECT_EQ(counting.swaps, 2);
    swapping.swapBuffers();
    EXPECT_EQ(counting.swaps, 3);
    swapping.endFrame();

    // The caller's window, and the vertex buffers drawn into it, outlive the device's clean-up.
    swapping.cleanup();
    EXPECT_TRUE(kept.valid());
    // Clean-up alone leaves both links in place; destroying a device clears the window's link, as
    // destroyedDeviceLeavesTheWindowAndTheThread checks.
    EXPECT_EQ(swapping.window(), &counting);
    EXPECT_EQ(counting.renderDevice(), &swapping);
}

// Clearing must write colour and depth even with both write masks off, then put the masks back as
// they were.
TEST_F(RenderDeviceGLTest, clearWithColourWritesOffStillClearsAndLeavesThemOff) {
    device->setColorClearValue(Color4(0.0f, 1.0f, 0.0f, 1.0f));
    device->setColorWrite(false);
    device->setDepthWrite(false);
    // Without depth writes a GL_ALWAYS test is off; the clear turns writes on for itself and must
    // turn the test off again with them.
    device->setDepthTest(GL_ALWAYS);
    device->clear(true, true, true);
    EXPECT_EQ(glGet4(GL_COLOR_WRITEMASK), (std::array<GLint, 4>{0, 0, 0, 1}));
    EXPECT_EQ(glGetInteger(GL_DEPTH_WRITEMASK), GLint(GL_FALSE));
    EXPECT_FALSE(device->colorWrite());
    EXPECT_FALSE(device->depthWrite());
    // With writes back off and GL_ALWAYS, the depth test is off again after the clear.
    EXPECT_FALSE(enabled(GL_DEPTH_TEST));

    // Pixel (10, 10) holds the green clear colour, even though colour writes were off before the
    // clear.
    GLubyte pixel[4] = {};
    glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 0);
    EXPECT_EQ(pixel[1], 255);
    EXPECT_EQ(pixel[2], 0);
    GLfloat depth = 0;
    glReadPixels(10, 10, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    // Depth reads 1.0 after the depth clear.
    EXPECT_EQ(depth, 1.0f);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// push2D sets up drawing in window pixels: depth writes off with GL_ALWAYS, which leaves the depth
// test off, culling off, and a viewport over the whole window.
TEST_F(RenderDeviceGLTest, push2DDrawsInWindowPixelsReadBackTopDownAndPopRestores) {
    device->setColorClearValue(Color4(0.0f, 0.0f, 1.0f, 1.0f));
    device->clear();
    const Matrix4 projectionBefore = device->projectionMatrix();

    device->push2D();
    EXPECT_FALSE(device->depthWrite());
    EXPECT_EQ(device->depthTest(), GLenum(GL_ALWAYS));
    EXPECT_FALSE(enabled(GL_DEPTH_TEST));
    EXPECT_FALSE(enabled(GL_CULL_FACE));
    EXPECT_EQ(glGet4(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, 64, 64}));

    // The rectangle in push2D pixels, row 0 at the top: 16 by 16 starting at (8, 4).
    const int x0 = 8;
    const int y0 = 4;
    const int x1 = 24;
    const int y1 = 20;
    // The frame begins before drawing, and the test expects stats().triangles to count only the
    // quad's two triangles from here.
    device->beginFrame();
    device->setColor(Color4(1.0f, 0.0f, 0.0f, 1.0f));
    drawQuad(*device, float(x0), float(y0), float(x1), float(y1));
    EXPECT_EQ(device->stats().triangles, 2u);
    // Popping restores init's depth, culling and projection state, which push2D had replaced.
    device->popState();

    EXPECT_TRUE(device->depthWrite());
    EXPECT_TRUE(enabled(GL_DEPTH_TEST));
    EXPECT_EQ(glGetInteger(GL_DEPTH_FUNC), GLint(GL_LEQUAL));
    EXPECT_TRUE(enabled(GL_CULL_FACE));
    EXPECT_EQ(device->projectionMatrix(), projectionBefore);

    // Read as RGB8, 64 by 64, and checked with row 0 at the top, the same way round as the push2D
    // coordinates.
    const std::shared_ptr<Image> image = device->screenshotImage(false, true);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->format(), ImageFormat::RGB8());
    EXPECT_EQ(image->width(), 64);
    EXPECT_EQ(image->height(), 64);
    expectRedRectangleOnBlue(*image, x0, y0, x1, y1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

/** Index bytes of each size with the values 0, 1, 2, 0, 2, 3 of a quad's corners. */
template <class Index>
std::array<Index, 6> quadIndices() {
    // Two triangles, 0-1-2 and 0-2-3, sharing the diagonal from corner 0 to corner 2.
    return {0, 1, 2, 0, 2, 3};
}

TEST_F(RenderDeviceGLTest, arrayAndElementDrawsUseTheIndexSizeAndCountTriangles) {
    // The quad from (8, 4) to (24, 20) in window pixels, y down.
    const float corners[8] = {8.0f, 4.0f, 8.0f, 20.0f, 24.0f, 20.0f, 24.0f, 4.0f};
    // The corners in order are 0 (8, 4), 1 (8, 20), 2 (24, 20) and 3 (24, 4), two floats each.
    const std::array<uint8_t, 6> bytes = quadIndices<uint8_t>();
    const std::array<uint16_t, 6> shorts = quadIndices<uint16_t>();
    const std::array<uint32_t, 6> ints = quadIndices<uint32_t>();
    struct Case {
        const char* name;
        std::function<void(RenderDevice&)> draw;
        uint32_t triangles;
    };
    // drawElements draws are expected to add nothing to the triangle count. Four vertices as QUADS
    // count 2. A four-vertex fan is 2 triangles, so three instances count 6.
    const Case cases[] = {
        {"1-byte indices", [&](RenderDevice& d) { d.drawElements(PrimitiveType::TRIANGLES, 1, 6, bytes.data()); }, 0},
        {"2-byte indices", [&](RenderDevice& d) { d.drawElements(PrimitiveType::TRIANGLES, 2, 6, shorts.data()); }, 0},
        {"4-byte indices", [&](RenderDevice& d) { d.drawElements(PrimitiveType::TRIANGLES, 4, 6, ints.data()); }, 0},
        {"instanced 4-byte indices",
         [&](RenderDevice& d) { d.drawElements(PrimitiveType::TRIANGLES, 4, 6, ints.data(), 2, true); }, 0},
        {"an array draw", [](RenderDevice& d) { d.drawArrays(PrimitiveType::QUADS, 4); }, 2},
        {"three instances of a fan", [](RenderDevice& d) { d.sendSequentialIndices(PrimitiveType::TRIANGLE_FAN, 4, 3); },
         6},
    };
    // Every case clears to blue and draws again, so red left by one case cannot let the next one
    // pass.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device->setColorClearValue(Color4(0.0f, 0.0f, 1.0f, 1.0f));
        device->clear();
        device->beginFrame();
        device->push2D();
        device->setColor(Color4(1.0f, 0.0f, 0.0f, 1.0f));
        // The vertex array is pointed at the corners directly, outside the device, and switched
        // off again before popState.
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(2, GL_FLOAT, 0, corners);
        c.draw(*device);
        glDisableClientState(GL_VERTEX_ARRAY);
        device->popState();
        // Counted since this case's beginFrame.
        EXPECT_EQ(device->stats().triangles, c.triangles);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        // Every index size, the instanced draw and the array draws must cover the same quad.
        expectRedRectangleOnBlue(*device->screenshotImage(), 8, 4, 24, 20);
    }
}

TEST_F(RenderDeviceGLTest, textureOnAFixedFunctionUnitIsBoundOnceAndReplacesTheColour) {
    // Row 0 first: red, green; then blue, white.
    const uint8_t texels[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    // 12 bytes: 2 by 2 texels of 3 bytes each.
    const std::shared_ptr<Texture> texture = Texture::fromMemory("RenderDeviceGLTest::texture", texels,
                                                                 ImageFormat::RGB8(), 2, 2, 1, ImageFormat::RGB8(),
                                                                 Texture::DIM_2D, Texture::Settings::buffer());
    ASSERT_NE(texture, nullptr);

    device->setColorClearValue(Color4(0.0f, 0.0f, 0.0f, 1.0f));
    device->clear();
    device->push2D();
    const Counts before = countsOf(*device);
    // Setting the same texture a second time must count no change, so each counter rises by one
    // only.
    device->setTexture(0, texture);
    device->setTexture(0, texture);
    const Counts change = countsOf(*device) - before;
    EXPECT_EQ(change.major, 1);
    EXPECT_EQ(change.majorGL, 1);
    EXPECT_TRUE(enabled(GL_TEXTURE_2D));
    EXPECT_EQ(glGetInteger(GL_TEXTURE_BINDING_2D), GLint(texture->openGLID()));

    // Replace: the grey vertex colour set next does not tint the textured square.
    device->setTextureCombineMode(0, RenderDevice::TEX_REPLACE);
    device->setColor(Color4(0.5f, 0.5f, 0.5f, 1.0f));
    // Texture coordinate (0, 0) at the top-left corner of a 32-pixel square.
    const float corners[4][4] = {{0, 0, 0, 0}, {0, 32, 0, 1}, {32, 32, 1, 1}, {32, 0, 1, 0}};
    // For each corner the texture coordinate is set before the vertex is sent, because a vertex
    // takes the coordinate current at that moment.
    device->beginPrimitive(PrimitiveType::QUADS);
    for (const auto& corner : corners) {
        device->setTexCoord(0, Vector2(corner[2], corner[3]));
        device->sendVertex(Vector2(corner[0], corner[1]));
    }
    device->endPrimitive();

    // Without a texture the unit is off and the vertex colour shows.
    device->setTexture(0, nullptr);
    EXPECT_FALSE(enabled(GL_TEXTURE_2D));
    // The untextured quad takes the grey colour set earlier; 0.5 of 255 is expected as 128.
    drawQuad(*device, 40.0f, 40.0f, 60.0f, 60.0f);
    device->popState();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    const std::shared_ptr<Image> image = device->screenshotImage();
    struct Expected {
        int x;
        int y;
        Color4uint8 color;
    };
    // Each textured sample sits in one 16-pixel quadrant of the 32-pixel square, one per texel.
    // (50, 50) is inside the grey quad, and (36, 10) is outside both, so it keeps the black clear.
    const Expected samples[] = {{8, 8, Color4uint8(255, 0, 0, 255)},     {24, 8, Color4uint8(0, 255, 0, 255)},
                                {8, 24, Color4uint8(0, 0, 255, 255)},    {24, 24, Color4uint8(255, 255, 255, 255)},
                                {50, 50, Color4uint8(128, 128, 128, 255)}, {36, 10, Color4uint8(0, 0, 0, 255)}};
    for (const Expected& sample : samples) {
        Color4uint8 color;
        image->get(Vector2int32(sample.x, sample.y), color);
        // A tolerance of 1 covers the rounding of 127.5.
        EXPECT_NEAR(color.r, sample.color.r, 1) << sample.x << ", " << sample.y;
        EXPECT_NEAR(color.g, sample.color.g, 1) << sample.x << ", " << sample.y;
        EXPECT_NEAR(color.b, sample.color.b, 1) << sample.x << ", " << sample.y;
    }
}

// A unit set to nothing makes no claim about what OpenGL has bound there (code may use the unit,
// and a deleted texture's name may come back for a new one), so the next texture set on it is bound.
TEST_F(RenderDeviceGLTest, aTextureSetAfterNothingIsBoundAgain) {
    // One opaque red RGBA8 texel.
    const uint8_t texel[4] = {255, 0, 0, 255};
    const std::shared_ptr<Texture> texture =
        Texture::fromMemory("RenderDeviceGLTest::again", texel, ImageFormat::RGBA8(), 1, 1, 1);
    // Setting the texture and then nothing leaves the unit making no claim about its binding.
    device->setTexture(0, texture);
    device->setTexture(0, nullptr);
    glActiveTexture(GL_TEXTURE0);
    // Changes OpenGL without going through the device, as other code using the unit might.
    glBindTexture(GL_TEXTURE_2D, 0);
    // The device must bind the texture again, even though it had this texture on the unit before.
    device->setTexture(0, texture);
    // Unit 0 is made active before the binding is read, so the query is about this unit.
    glActiveTexture(GL_TEXTURE0);
    EXPECT_EQ(glGetInteger(GL_TEXTURE_BINDING_2D), GLint(texture->openGLID()));
    // Leaves the unit empty before the texture is released when the test ends.
    device->setTexture(0, nullptr);
}

// One 1024-byte vertex buffer holds the vertices and every index stream, so each block draws from
// a single buffer.
TEST_F(RenderDeviceGLTest, indexStreamsOfEverySizeDrawFromTheBlocksVertexBuffer) {
    const std::shared_ptr<VertexBuffer> area = VertexBuffer::create(1024);
    const AttributeArray vertices(Array<Vector2>{Vector2(8, 4), Vector2(8, 20), Vector2(24, 20), Vector2(24, 4)}, area);
    const IndexStream ints(Array<int>{0, 1, 2, 0, 2, 3}, area);
    const std::array<uint16_t, 6> shortValues = quadIndices<uint16_t>();
    const std::array<uint8_t, 6> byteValues = quadIndices<uint8_t>();
    IndexStream shorts;
    // The raw 2-byte and 1-byte values are stored with their OpenGL type and size given
    // explicitly.
    shorts.init(shortValues.data(), 6, area, GL_UNSIGNED_SHORT, 2);
    IndexStream bytes;
    bytes.init(byteValues.data(), 6, area, GL_UNSIGNED_BYTE, 1);
    // A stream with no indices; drawing it counts nothing and leaves the window blue.
    const IndexStream empty;

    struct Case {
        const char* name;
        // A reference, so each case uses the streams declared above without copying them.
        const IndexStream& indices;
        int instances;
        uint32_t triangles;
        bool drawn;
    };
    const Case cases[] = {
        {"4-byte indices", ints, 1, 2, true},
        {"2-byte indices", shorts, 1, 2, true},
        {"1-byte indices", bytes, 1, 2, true},
        {"three instances count three times", ints, 3, 6, true},
        {"an empty stream draws nothing", empty, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device->setColorClearValue(Color4(0.0f, 0.0f, 1.0f, 1.0f));
        device->clear();
        device->beginFrame();
        device->push2D();
        device->setColor(Color4(1.0f, 0.0f, 0.0f, 1.0f));
        device->beginIndexedPrimitives();
        device->setVertexArrays(vertices, AttributeArray(), AttributeArray(), AttributeArray());
        // Instancing is requested only when more than one instance is drawn.
        device->sendIndices(PrimitiveType::TRIANGLES, c.indices, c.instances, c.instances > 1);
        device->endIndexedPrimitives();
        device->popState();
        EXPECT_EQ(device->stats().triangles, c.triangles);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        // After endIndexedPrimitives no array buffer is bound and the vertex array is off, even
        // after an empty stream.
        EXPECT_EQ(glGetInteger(GL_ARRAY_BUFFER_BINDING), 0);
        EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
        if (c.drawn) {
            expectRedRectangleOnBlue(*device->screenshotImage(), 8, 4, 24, 20);
        } else {
            // An empty rectangle, so every pixel must be blue.
            expectRedRectangleOnBlue(*device->screenshotImage(), 0, 0, 0, 0);
        }
    }
}

// Arrays in one indexed block must come from one vertex buffer. A second buffer fails the device's
// check, which the hook throws.
TEST_F(RenderDeviceGLTest, arraysOfTwoVertexBuffersInOneBlockFail) {
    TarrowTest::ThrowingFailureHook hook;
    const AttributeArray first(Array<Vector3>{Vector3(0, 0, 0)}, VertexBuffer::create(64));
    const AttributeArray second(Array<Vector3>{Vector3(0, 0, 1)}, VertexBuffer::create(64));
    device->beginIndexedPrimitives();
    device->setVertexArray(first);
    EXPECT_THROW(device->setNormalArray(second), TarrowTest::FailedCheck);
    // Arrays of the block's own buffer are still fine.
    EXPECT_NO_THROW(device->setNormalArray(first));
    // Closing the block after the failed check still leaves no OpenGL error.
    device->endIndexedPrimitives();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

/** A framebuffer of one RGBA8 colour texture and a depth texture. */
std::shared_ptr<Framebuffer> colorAndDepthFramebuffer(int width, int height) {
    const std::shared_ptr<Texture> color = Texture::createEmpty("RenderDeviceGLTest::color", width, height,
                                                                ImageFormat::RGBA8(), Texture::DIM_2D,
                                                                Texture::Settings::buffer());
    const std::shared_ptr<Texture> depth = Texture::createEmpty("RenderDeviceGLTest::depth", width, height,
                                                                ImageFormat::DEPTH24(), Texture::DIM_2D,
                                                                Texture::Settings::buffer());
    return Framebuffer::create(color, depth);
}

// On the window the device flips y (invertY), while a framebuffer is drawn unflipped. Binding one
// therefore reloads the viewport, the projection, the culled face and the stencil operations of
// each face.
TEST_F(RenderDeviceGLTest, bindingAFramebufferTurnsTheYFlipAndTheFacesAround) {
    const std::shared_ptr<Framebuffer> framebuffer = colorAndDepthFramebuffer(32, 32);
    const Matrix4 projection = Matrix4::orthogonalProjection(0.0f, 32.0f, 32.0f, 0.0f, -1.0f, 1.0f);
    device->setProjectionMatrix(projection);
    device->setViewport(Rect2D::xywh(0.0f, 0.0f, 32.0f, 16.0f));
    device->setStencilOp(GL_INCR, GL_KEEP, GL_KEEP, GL_DECR, GL_KEEP, GL_KEEP);
    // The viewport is given top-down: 16 rows from the top of 64 start at row 64 - 16 = 48 from
    // the bottom.
    EXPECT_EQ(glGet4(GL_VIEWPORT), (std::array<GLint, 4>{0, 48, 32, 16}));
    EXPECT_EQ(glGetInteger(GL_STENCIL_FAIL), GLint(GL_INCR));

    const Counts before = countsOf(*device);
    device->setFramebuffer(framebuffer);
    // Binding the framebuffer is expected to count two major OpenGL changes.
    EXPECT_EQ((countsOf(*device) - before).majorGL, 2);
    EXPECT_FALSE(device->invertY());
    EXPECT_EQ(device->width(), 32);
    EXPECT_EQ(device->colorFormat(), ImageFormat::RGBA8());
    EXPECT_EQ(glGetInteger(GL_DRAW_FRAMEBUFFER_BINDING), GLint(framebuffer->openGLID()));
    EXPECT_EQ(glGetInteger(GL_READ_BUFFER), GLint(GL_COLOR_ATTACHMENT0));
    // Rows count from the framebuffer's first row, the projection is loaded as set, back faces
    // are culled as OpenGL's front faces and the stencil operations of the faces swap.
    EXPECT_EQ(glGet4(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, 32, 16}));
    GLfloat loaded[16] = {};
    glGetFloatv(GL_PROJECTION_MATRIX, loaded);
    // Unflipped: element (1, 1) is loaded as set.
    EXPECT_FLOAT_EQ(loaded[5], projection[1][1]);
    // The face culled as GL_BACK on the window is sent as GL_FRONT here.
    EXPECT_EQ(glGetInteger(GL_CULL_FACE_MODE), GLint(GL_FRONT));
    EXPECT_EQ(glGetInteger(GL_STENCIL_FAIL), GLint(GL_DECR));
    // A framebuffer's colour points are its own to choose.
    EXPECT_NO_THROW(device->setDrawBuffer(RenderDevice::DRAW_COLOR3));

    // Back on the window, every flipped value returns, and the viewport starts at y 48 again.
    device->setFramebuffer(nullptr);
    EXPECT_TRUE(device->invertY());
    EXPECT_EQ(glGetInteger(GL_DRAW_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(glGet4(GL_VIEWPORT), (std::array<GLint, 4>{0, 48, 32, 16}));
    glGetFloatv(GL_PROJECTION_MATRIX, loaded);
    EXPECT_FLOAT_EQ(loaded[5], -projection[1][1]);
    EXPECT_EQ(glGetInteger(GL_CULL_FACE_MODE), GLint(GL_BACK));
    EXPECT_EQ(glGetInteger(GL_STENCIL_FAIL), GLint(GL_INCR));
}

// push2D onto a framebuffer binds it and covers its 32 by 32 pixels; popState returns to the
// window and its full viewport.
TEST_F(RenderDeviceGLTest, push2DIntoAFramebufferDrawsTopRowFirstAndPopReturnsToTheWindow) {
    const std::shared_ptr<Framebuffer> framebuffer = colorAndDepthFramebuffer(32, 32);
    device->push2D(framebuffer);
    EXPECT_EQ(device->drawFramebuffer(), framebuffer);
    EXPECT_EQ(glGet4(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, 32, 32}));
    device->setColorClearValue(Color4(0.0f, 0.0f, 1.0f, 1.0f));
    device->clear();
    device->setColor(Color4(1.0f, 0.0f, 0.0f, 1.0f));
    // (4, 2) to (12, 10) in the framebuffer's own pixels.
    drawQuad(*device, 4.0f, 2.0f, 12.0f, 10.0f);
    // Nothing is flipped in a framebuffer: its first row is y = 0.
    const std::shared_ptr<Image> image = device->screenshotImage(false, false);
    EXPECT_EQ(image->width(), 32);
    expectRedRectangleOnBlue(*image, 4, 2, 12, 10);
    device->popState();

    // Both the draw and the read bindings return to the window.
    EXPECT_EQ(device->drawFramebuffer(), nullptr);
    EXPECT_EQ(device->readFramebuffer(), nullptr);
    EXPECT_EQ(glGetInteger(GL_DRAW_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(glGetInteger(GL_READ_FRAMEBUFFER_BINDING), 0);
    EXPECT_EQ(glGet4(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, 64, 64}));
    EXPECT_TRUE(device->invertY());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A null target and a framebuffer without attachments both give a viewport over the whole 64 by 64
// window.
TEST_F(RenderDeviceGLTest, push2DWithoutAFramebufferOrWithAnEmptyOneCoversTheWindow) {
    const std::shared_ptr<Framebuffer> empty = Framebuffer::create("RenderDeviceGLTest::empty");
    for (const std::shared_ptr<Framebuffer>& target : {std::shared_ptr<Framebuffer>(), empty}) {
        device->setViewport(Rect2D::xywh(0.0f, 0.0f, 10.0f, 10.0f));
        device->push2D(target);
        EXPECT_EQ(device->viewport(), Rect2D::xywh(0.0f, 0.0f, 64.0f, 64.0f));
        device->popState();
        // The 10 by 10 viewport at the top-left comes back; counted from the bottom it starts at
        // 64 - 10 = 54.
        EXPECT_EQ(glGet4(GL_VIEWPORT), (std::array<GLint, 4>{0, 54, 10, 10}));
    }
}

// With no colour attachment the read buffer is GL_NONE; back on the window it is GL_BACK.
TEST_F(RenderDeviceGLTest, aDepthOnlyFramebufferReadsNoColour) {
    const std::shared_ptr<Texture> depth = Texture::createEmpty("RenderDeviceGLTest::depthOnly", 16, 16,
                                                                ImageFormat::DEPTH24(), Texture::DIM_2D,
                                                                Texture::Settings::buffer());
    const std::shared_ptr<Framebuffer> framebuffer = Framebuffer::create(depth);
    device->setReadFramebuffer(framebuffer);
    EXPECT_EQ(glGetInteger(GL_READ_BUFFER), GLint(GL_NONE));
    // Bound for reading alone, the framebuffer still receives its own attachment.
    GLint attached = 0;
    // Queried through the read binding only, since only that binding was set.
    glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
    EXPECT_EQ(attached, GLint(depth->openGLID()));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    device->setReadFramebuffer(nullptr);
    EXPECT_EQ(glGetInteger(GL_READ_BUFFER), GLint(GL_BACK));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// The rectangles given to copyTextureFromScreen count rows from the bottom: y 48 to 64 is the red
// top of the window, and y 0 to 16 is the blue bottom.
TEST_F(RenderDeviceGLTest, copyTextureFromScreenTakesWindowRowsFromTheBottom) {
    device->setColorClearValue(Color4(0.0f, 0.0f, 1.0f, 1.0f));
    device->clear();
    // Red over the top 16 rows of the window's left 16 columns.
    device->push2D();
    device->setColor(Color4(1.0f, 0.0f, 0.0f, 1.0f));
    drawQuad(*device, 0.0f, 0.0f, 16.0f, 16.0f);
    device->popState();

    // Made 4 by 4; the copy resizes it to the 16 by 16 rectangle.
    const std::shared_ptr<Texture> texture = Texture::createEmpty("RenderDeviceGLTest::copy", 4, 4, ImageFormat::RGB8(),
                                                                  Texture::DIM_2D, Texture::Settings::buffer());
    struct Case {
        const char* name;
        Rect2D rectangle;
        Color4uint8 color;
    };
    const Case cases[] = {
        {"the top rows", Rect2D::xywh(0.0f, 48.0f, 16.0f, 16.0f), Color4uint8(255, 0, 0, 255)},
        {"the bottom rows", Rect2D::xywh(0.0f, 0.0f, 16.0f, 16.0f), Color4uint8(0, 0, 255, 255)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        device->copyTextureFromScreen(texture, c.rectangle);
        EXPECT_EQ(texture->width(), 16);
        EXPECT_EQ(texture->height(), 16);
        EXPECT_EQ(texture->format(), ImageFormat::RGB8());
        const std::shared_ptr<Image> copied = texture->toImage(ImageFormat::RGB8());
        // Two corner texels and one inside.
        for (const Vector2int32 at : {Vector2int32(0, 0), Vector2int32(15, 15), Vector2int32(8, 3)}) {
            Color4uint8 color;
            copied->get(at, color);
            EXPECT_EQ(color.r, c.color.r);
            EXPECT_EQ(color.b, c.color.b);
        }
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A push and pop with nothing changed in between must send no major OpenGL state and leave the
// viewport as it was.
TEST_F(RenderDeviceGLTest, pushThenPopWithoutChangesSendsNoState) {
    const std::array<GLint, 4> viewportBefore = glGet4(GL_VIEWPORT);
    const Counts before = countsOf(*device);
    const int pushesBefore = device->stats().pushStates;
    device->pushState();
    device->popState();
    const Counts change = countsOf(*device) - before;
    EXPECT_EQ(device->stats().pushStates, pushesBefore + 1);
    EXPECT_EQ(change.majorGL, 0);
    // The texture-unit step counts one call whether or not a unit differs; nothing else is sent.
    EXPECT_EQ(change.minorGL, 1);
    EXPECT_EQ(glGet4(GL_VIEWPORT), viewportBefore);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Unit 1's mode is set before the push, so it belongs to the outer level; every change made after
// the push is undone by the pop.
TEST_F(RenderDeviceGLTest, popRestoresEveryChangeOfItsLevel) {
    device->setTextureCombineMode(1, RenderDevice::TEX_DECAL);
    device->pushState();
    device->setDepthTest(GL_GREATER);
    device->setBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    device->setCullFace(GL_FRONT);
    device->setClip2D(Rect2D::xywh(2.0f, 2.0f, 10.0f, 10.0f));
    device->setViewport(Rect2D::xywh(0.0f, 0.0f, 32.0f, 16.0f));
    device->setStencilOp(GL_INCR, GL_KEEP, GL_KEEP, GL_INCR, GL_KEEP, GL_KEEP);
    device->setTextureCombineMode(0, RenderDevice::TEX_REPLACE);
    device->setObjectToWorldMatrix(CoordinateFrame(Vector3(3.0f, 0.0f, 0.0f)));
    device->popState();

    EXPECT_EQ(glGetInteger(GL_DEPTH_FUNC), GLint(GL_LEQUAL));
    EXPECT_FALSE(enabled(GL_BLEND));
    EXPECT_EQ(glGetInteger(GL_CULL_FACE_MODE), GLint(GL_BACK));
    EXPECT_FALSE(enabled(GL_SCISSOR_TEST));
    EXPECT_FALSE(enabled(GL_STENCIL_TEST));
    EXPECT_EQ(glGet4(GL_VIEWPORT), (std::array<GLint, 4>{0, 0, 64, 64}));
    EXPECT_EQ(textureEnvironmentMode(0), GLint(GL_MODULATE));
    EXPECT_EQ(device->renderState().textureUnits[0].combineMode, RenderDevice::TEX_MODULATE);
    // Unit 1 was set before the push and keeps its mode.
    EXPECT_EQ(textureEnvironmentMode(1), GLint(GL_DECAL));
    EXPECT_EQ(device->renderState().textureUnits[1].combineMode, RenderDevice::TEX_DECAL);
    GLfloat modelView[16] = {};
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    // The translation of 3 in x is gone, both from OpenGL and from the device's matrix.
    EXPECT_EQ(modelView[12], 0.0f);
    EXPECT_EQ(device->objectToWorldMatrix().translation, Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Nothing has been pushed since init, so popping fails the device's check, and the hook makes that
// an exception.
TEST_F(RenderDeviceGLTest, popWithoutPushFails) {
    TarrowTest::ThrowingFailureHook hook;
    EXPECT_THROW(device->popState(), TarrowTest::FailedCheck);
}

} // namespace
} // namespace Tarrow
