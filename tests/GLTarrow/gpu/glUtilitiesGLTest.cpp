/*
 * Exercises the glUtilities helpers against a live OpenGL context. glGetInteger is compared with
 * glGetIntegerv, and with state that is changed and then restored through the attribute stack.
 * glDisableAllTextures must switch off every texture target of the active unit while another unit
 * keeps its own. loadGLMatrix is checked for both a CoordinateFrame and a Matrix4 by reading the
 * model-view matrix back and multiplying a point by hand. Each test pushes what it changes and
 * pops it at the end.
 */
#include <GLTarrow/gpu/GLCaps.h>
#include <GLTarrow/gpu/glUtilities.h>
#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/Matrix4.h>

#include <gtest/gtest.h>

namespace Tarrow {
namespace {

TEST(glUtilitiesGLTest, glGetIntegerReadsTheFirstValue) {
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    // GL_VIEWPORT answers four values; only the first comes back and nothing overruns.
    EXPECT_EQ(glGetInteger(GL_VIEWPORT), viewport[0]);

    // Pushing the colour-buffer attributes saves the alpha-test function, so the pop below must
    // bring back the default GL_ALWAYS; this shows glGetInteger reads live state.
    glPushAttrib(GL_COLOR_BUFFER_BIT);
    glAlphaFunc(GL_GEQUAL, 0.5f);
    EXPECT_EQ(glGetInteger(GL_ALPHA_TEST_FUNC), GL_GEQUAL);
    glPopAttrib();
    EXPECT_EQ(glGetInteger(GL_ALPHA_TEST_FUNC), GL_ALWAYS);
    EXPECT_GE(glGetInteger(GL_MAX_TEXTURE_SIZE), 64);
}

TEST(glUtilitiesGLTest, disableAllTexturesSwitchesOffEveryTargetOfTheActiveUnit) {
    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT);
    const GLenum targets[] = {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_RECTANGLE};
    // Unit 1 gets a target of its own so the test can show that only the active unit is cleared.
    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
    for (GLenum target : targets) {
        glEnable(target);
    }
    ASSERT_TRUE(GLCaps::supports_GL_EXT_texture3D() && GLCaps::supports_GL_EXT_texture_cube_map() &&
                GLCaps::supports_GL_EXT_texture_rectangle())
        << "llvmpipe offers every target";

    glDisableAllTextures();
    for (GLenum target : targets) {
        EXPECT_FALSE(glIsEnabled(target)) << std::hex << target;
    }
    glActiveTexture(GL_TEXTURE1);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D)) << "another unit keeps its targets";
    glActiveTexture(GL_TEXTURE0);
    glPopAttrib();
    // No error means every enable above, including the 3D, cube-map and rectangle targets, was
    // accepted.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A point pushed through the loaded model-view matrix lands where the engine's own math puts it.
TEST(glUtilitiesGLTest, loadGLMatrixHandsOpenGLTheTransformTheEngineComputes) {
    const CoordinateFrame frame(Matrix3::fromAxisAngle(Vector3(1, 2, 3).direction(), 0.7f), Vector3(4, -5, 6));
    // Sixteen distinct entries, so a transposed upload changes the products.
    const Matrix4 matrix(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    const Vector4 point(0.5f, -1.5f, 2.0f, 1.0f);

    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    for (int form = 0; form < 2; ++form) {
        Vector4 expected;
        if (form == 0) {
            loadGLMatrix(frame);
            expected = Vector4(frame.pointToWorldSpace(point.xyz()), 1.0f);
        } else {
            loadGLMatrix(matrix);
            // For row 0 this is 1*0.5 + 2*(-1.5) + 3*2 + 4*1 = 7.5; read transposed it would be
            // 1*0.5 + 5*(-1.5) + 9*2 + 13*1 = 24.
            expected = matrix * point;
        }
        GLfloat loaded[16];
        glGetFloatv(GL_MODELVIEW_MATRIX, loaded);
        // OpenGL's matrices are column-major: element (row, column) is at column * 4 + row.
        for (int row = 0; row < 4; ++row) {
            const float value = loaded[row] * point.x + loaded[4 + row] * point.y + loaded[8 + row] * point.z +
                                loaded[12 + row] * point.w;
            EXPECT_NEAR(value, expected[row], 1e-4f) << "form " << form << ", row " << row;
        }
    }
    glPopMatrix();
}

} // namespace
} // namespace Tarrow
