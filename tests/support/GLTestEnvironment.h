// One OpenGL context per GL test process: a hidden window with a compatibility-profile context.
#pragma once

#include <gtest/gtest.h>

namespace TarrowTest {

/**
 Opens a hidden window with a compatibility-profile context (GLFW's default 1.0 hints) on the
 display from ensureDisplay(), makes it current and loads the entry points through GLEW. It is
 set up once, before the first test of the process, and torn down after the last.
*/
class GLTestEnvironment : public ::testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;

    /** The hidden window (a GLFWwindow*), or null before SetUp or after a failed one. */
    static void* window();
};

} // namespace TarrowTest
