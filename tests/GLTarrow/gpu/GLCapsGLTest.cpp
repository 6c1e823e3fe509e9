/*
 * Runs GLCaps against a live OpenGL context on the software rasteriser, with one GLCaps::init()
 * for the whole suite. The tests check the reported vendor, driver string and GL version, the
 * extension flags and size limits, and the per-format answers that come from trying formats on the
 * GPU. They also check that those probes leave no GL error or framebuffer binding behind. Finally
 * they check that the vendor and GLSL test overrides change a format answer and that the answer is
 * not kept once the overrides are cleared.
 */
#include <GLTarrow/gpu/GLCaps.h>

#include <Tarrow/image/ImageFormat.h>

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cctype>

namespace Tarrow {
namespace {

class GLCapsGLTest : public ::testing::Test {
protected:
    // init() runs once for the suite, so every test reads the same capabilities and none may
    // depend on running before another.
    static void SetUpTestSuite() { GLCaps::init(); }
};

TEST_F(GLCapsGLTest, identifiesMesaAndItsRelease) {
    // The suite runs on Mesa's software rasteriser.
    EXPECT_EQ(GLCaps::vendorKind(), GLCaps::MESA) << GLCaps::vendor();
    const String& driver = GLCaps::driverVersion();
    ASSERT_FALSE(driver.empty());
    // The driver string may hold only digits and dots, e.g. "22.3.6"; any trailing word or suffix
    // fails here.
    for (char c : driver) {
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || c == '.') << driver;
    }
    // The driver version is the tail of the raw GL_VERSION text after "Mesa ", and glVersion()
    // must equal that raw text exactly.
    EXPECT_TRUE(GLCaps::glVersion().ends_with("Mesa " + driver)) << GLCaps::glVersion();
    EXPECT_EQ(GLCaps::glVersion(), reinterpret_cast<const char*>(glGetString(GL_VERSION)));
}

TEST_F(GLCapsGLTest, flagsAndLimitsOfACompatibilityContext) {
    EXPECT_TRUE(GLCaps::supports("GL_ARB_seamless_cube_map"));
    // A name cut one letter short must not match, so supports() compares whole names rather than
    // prefixes.
    EXPECT_FALSE(GLCaps::supports("GL_ARB_seamless_cube_ma"));
    EXPECT_TRUE(GLCaps::supports_GL_ARB_multitexture());
    EXPECT_TRUE(GLCaps::supports_GL_ARB_framebuffer_object());
    EXPECT_TRUE(GLCaps::supportsTexelFetch());
    EXPECT_GE(GLCaps::glslVersion(), 1.3f);
    EXPECT_GT(GLCaps::maxTextureUnits(), 1);
    EXPECT_GE(GLCaps::maxTextureSize(), 1024);
    EXPECT_GE(GLCaps::maxCubeMapTextureSize(), 1024);
    EXPECT_GT(GLCaps::maxTextureBufferSize(), 0);
    EXPECT_FALSE(GLCaps::mipMapReadbackBug());
    EXPECT_FALSE(GLCaps::mipMapGenerationBug());
    // llvmpipe's anisotropic filter has no bound on its taps.
    EXPECT_TRUE(GLCaps::anisotropicFilterBug()) << GLCaps::renderer();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GLCapsGLTest, formatsAreTriedOnTheGPU) {
    const ImageFormat* rgba8 = ImageFormat::RGBA8();
    EXPECT_TRUE(GLCaps::supportsTexture(rgba8));
    EXPECT_TRUE(GLCaps::supportsRenderbuffer(rgba8));
    EXPECT_TRUE(GLCaps::supportsRenderTarget(rgba8));
    EXPECT_TRUE(GLCaps::supportsRenderTarget(ImageFormat::RGBA32F()));

    const ImageFormat* depth = ImageFormat::DEPTH24();
    EXPECT_TRUE(GLCaps::supportsTexture(depth));
    EXPECT_TRUE(GLCaps::supportsRenderbuffer(depth));
    // DEPTH24 passes as a texture and as a renderbuffer but not as a render target, so the three
    // queries can differ for one format.
    EXPECT_FALSE(GLCaps::supportsRenderTarget(depth));

    // The tests leave neither an error nor a changed binding behind.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // Starts at -1 so that a query which writes nothing cannot pass as binding 0.
    GLint framebuffer = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    EXPECT_EQ(framebuffer, 0);
}

TEST_F(GLCapsGLTest, packedFloatIsRefusedOnlyForTheOneVendorAndNotRemembered) {
    const ImageFormat* packed = ImageFormat::R11G11B10F();
    // The GLSL version is passed through unchanged, so only the vendor kind differs between the
    // two calls.
    GLCaps::setTestOverrides(GLCaps::ATI, GLCaps::glslVersion());
    const bool onATI = GLCaps::supportsTexture(packed);
    GLCaps::setTestOverrides(GLCaps::NVIDIA, GLCaps::glslVersion());
    const bool onNVIDIA = GLCaps::supportsTexture(packed);
    // Both answers are held in locals first, so the overrides are cleared before any check runs
    // and the shared state is back as init() set it for the other tests.
    GLCaps::clearTestOverrides();
    EXPECT_FALSE(onATI);
    // Tried on this driver, which takes the format; the refusal above was not cached.
    EXPECT_TRUE(onNVIDIA);
    EXPECT_TRUE(GLCaps::supportsTexture(packed));
    EXPECT_TRUE(GLCaps::supportsTexture(ImageFormat::RGBA8()));
}

TEST_F(GLCapsGLTest, firstSupportedFormatSkipsWhatTheDriverRefuses) {
    Array<const ImageFormat*> preferences;
    preferences.append(ImageFormat::YUV420_PLANAR());
    preferences.append(ImageFormat::RGB8());
    preferences.append(ImageFormat::RGBA8());
    // YUV420_PLANAR is refused, so the first accepted entry, RGB8, is returned even though RGBA8
    // would also pass.
    EXPECT_EQ(GLCaps::firstSupportedTexture(preferences), ImageFormat::RGB8());
    EXPECT_EQ(GLCaps::firstSupportedTextureOrRenderbuffer(preferences), ImageFormat::RGB8());

    Array<const ImageFormat*> none;
    none.append(ImageFormat::YUV420_PLANAR());
    // When no entry is accepted, the result is nullptr.
    EXPECT_EQ(GLCaps::firstSupportedTexture(none), nullptr);
}

TEST_F(GLCapsGLTest, llvmpipeMeetsTheRequirements) {
    String report;
    EXPECT_TRUE(GLCaps::meetsRequirements(report)) << report;
    // The row label is padded so its answer lines up in a column, and the exact spacing is part of
    // what is matched.
    EXPECT_NE(report.find("GPU Supports OpenGL 3.3 or later    yes"), String::npos) << report;
}

} // namespace
} // namespace Tarrow
