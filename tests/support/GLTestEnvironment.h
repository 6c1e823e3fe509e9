// One OpenGL context per GL test process: the engine's own window, hidden, with a compatibility context.
#pragma once

#include <gtest/gtest.h>

namespace Tarrow {
class GLFWWindow;
}

namespace TarrowTest {

/**
 Opens a hidden 64 x 64 GLFWWindow on the display from ensureDisplay(): a compatibility-profile
 context, current, with the entry points loaded and GLCaps initialised, as the engine starts.
 It is set up once, before the first test of the process, and torn down after the last; it is
 the process's one window, so tests drive its callbacks rather than open another.
*/
class GLTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

    /** The GLFW handle of the hidden window (a GLFWwindow*), or null before SetUp or after a failed one. */
    static void* window();

    /** The hidden window, or null before SetUp or after a failed one. */
    static Tarrow::GLFWWindow* osWindow();
};

} // namespace TarrowTest
