// The shared hidden window and context of a GL test process.
#include "GLTestEnvironment.h"

#include "VirtualDisplay.h"

#include <GLTarrow/platform/GLFWWindow.h>

#include <GL/glew.h>

#include <exception>

namespace TarrowTest {

namespace {

Tarrow::GLFWWindow* s_window = nullptr;

} // namespace

void GLTestEnvironment::SetUp() {
    ASSERT_TRUE(ensureDisplay()) << "No X display and Xvfb could not be started";
    Tarrow::OSWindow::Settings settings;
    settings.width = 64;
    settings.height = 64;
    settings.center = false;
    settings.visible = false;
    // A single-sampled default framebuffer, so read-backs see exactly what was drawn.
    settings.msaaSamples = 0;
    settings.caption = "GL test";
    try {
        s_window = Tarrow::GLFWWindow::create(settings);
    } catch (const std::exception& error) {
        FAIL() << "No OpenGL context could be created: " << error.what();
    }
    Tarrow::OSWindow::setCurrent(s_window);
    // Start every process without a pending error.
    while (glGetError() != GL_NO_ERROR) {
    }
}

void GLTestEnvironment::TearDown() {
    delete s_window;
    s_window = nullptr;
}

void* GLTestEnvironment::window() {
    return s_window != nullptr ? static_cast<void*>(s_window->handle()) : nullptr;
}

Tarrow::GLFWWindow* GLTestEnvironment::osWindow() {
    return s_window;
}

} // namespace TarrowTest
