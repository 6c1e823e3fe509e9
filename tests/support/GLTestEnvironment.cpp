// The shared hidden window and context of a GL test process.
#include "GLTestEnvironment.h"

#include "VirtualDisplay.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

namespace TarrowTest {

namespace {

GLFWwindow* s_window = nullptr;

} // namespace

void GLTestEnvironment::SetUp() {
    ASSERT_TRUE(ensureDisplay()) << "No X display and Xvfb could not be started";
    ASSERT_EQ(glfwInit(), GLFW_TRUE) << "glfwInit failed";
    glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
    s_window = glfwCreateWindow(64, 64, "GL test", nullptr, nullptr);
    ASSERT_NE(s_window, nullptr) << "No OpenGL context could be created";
    glfwMakeContextCurrent(s_window);
    glewExperimental = GL_TRUE;
    ASSERT_EQ(glewInit(), GLenum(GLEW_OK));
    // GLEW can leave an error behind on some drivers while probing.
    while (glGetError() != GL_NO_ERROR) {
    }
}

void GLTestEnvironment::TearDown() {
    if (s_window != nullptr) {
        glfwDestroyWindow(s_window);
        s_window = nullptr;
    }
    glfwTerminate();
}

void* GLTestEnvironment::window() {
    return s_window;
}

} // namespace TarrowTest
