#include <GLTarrow/gpu/glUtilities.h>

#include <gtest/gtest.h>

namespace Tarrow {
namespace {

TEST(glUtilitiesGLTest, glGetIntegerReadsTheFirstValue) {
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // GL_VIEWPORT answers four values; only the first comes back and nothing overruns.
    EXPECT_EQ(glGetInteger(GL_VIEWPORT), viewport[0]);

    glPushAttrib(GL_COLOR_BUFFER_BIT);
    glAlphaFunc(GL_GEQUAL, 0.5f);
    EXPECT_EQ(glGetInteger(GL_ALPHA_TEST_FUNC), GL_GEQUAL);
    glPopAttrib();
    EXPECT_EQ(glGetInteger(GL_ALPHA_TEST_FUNC), GL_ALWAYS);
    EXPECT_GE(glGetInteger(GL_MAX_TEXTURE_SIZE), 64);
}

} // namespace
} // namespace Tarrow
