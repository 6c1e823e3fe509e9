// A fixture for tests that run a TApp on the process's one GL window: the GL state, the window's
// queued events, the log and what the application changes of the process are left as they were found.
#pragma once

#include "GLTestEnvironment.h"
#include "ScopedCommonLog.h"
#include "ScopedProcessState.h"

#include <GLTarrow/app/TApp.h>
#include <GLTarrow/platform/GLFWWindow.h>

#include <GL/glew.h>

#include <gtest/gtest.h>

namespace TarrowTest {

class AppOnWindowTest : public ::testing::Test {
protected:
    /** Subclasses that go on after this must return when it failed (HasFatalFailure()). */
    void SetUp() override {
        glPushAttrib(GL_ALL_ATTRIB_BITS);
        window = GLTestEnvironment::osWindow();
        ASSERT_NE(window, nullptr);
        // Events an earlier test left queued must not reach this test's application.
        Tarrow::TEvent stale;
        while (window->pollEvent(stale)) {
        }
        settings.dataDir = TARROW_DATA_FILES_DIR "/";
        settings.writeLicenseNotice = false;
    }

    /** Subclasses destroy their applications first. */
    void TearDown() override {
        glPopAttrib();
        while (glGetError() != GL_NO_ERROR) {
        }
    }

    // First made, last gone: an application sets the data folder and the console's print hook.
    ScopedProcessState restored;
    ScopedCommonLog log;
    Tarrow::GLFWWindow* window = nullptr;
    Tarrow::TApp::Settings settings;
};

} // namespace TarrowTest
