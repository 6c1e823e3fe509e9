/*
 * Checks GLFenceSync on a live context: a fence placed before glFinish() reads as signalled
 * through both poll() and wait(). It also checks how a timeout in seconds becomes nanoseconds.
 */
#include <GLTarrow/gpu/GLFenceSync.h>

#include <gtest/gtest.h>

#include <limits>

namespace Tarrow {
namespace {

TEST(GLFenceSyncGLTest, aFenceBehindFinishedWorkIsSignalled) {
    std::shared_ptr<GLFenceSync> fence = GLFenceSync::create();
    ASSERT_NE(fence->glSync(), nullptr);
    // glFinish() returns only after all earlier commands complete, so the fence has surely passed
    // before poll().
    glFinish();
    EXPECT_TRUE(fence->poll());
    const GLenum waited = fence->wait(2.0f);
    EXPECT_TRUE(waited == GL_ALREADY_SIGNALED || waited == GL_CONDITION_SATISFIED) << waited;
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(GLFenceSyncGLTest, timeoutsAreNanosecondsCappedAtOneHundredThousandSeconds) {
    // Seconds are multiplied by 1e9 and clamped to [0, 1e14]: zero, negative and NaN give 0, while
    // 1e9 seconds and infinity give the 1e14 cap.
    EXPECT_EQ(GLFenceSync::timeoutNanoseconds(2.0f), 2000000000ull);
    EXPECT_EQ(GLFenceSync::timeoutNanoseconds(0.5f), 500000000ull);
    EXPECT_EQ(GLFenceSync::timeoutNanoseconds(1.0e9f), 100000000000000ull);
    EXPECT_EQ(GLFenceSync::timeoutNanoseconds(0.0f), 0ull);
    EXPECT_EQ(GLFenceSync::timeoutNanoseconds(-3.0f), 0ull);
    EXPECT_EQ(GLFenceSync::timeoutNanoseconds(std::numeric_limits<float>::quiet_NaN()), 0ull);
    EXPECT_EQ(GLFenceSync::timeoutNanoseconds(std::numeric_limits<float>::infinity()), 100000000000000ull);
}

} // namespace
} // namespace Tarrow
