// A fixture for GL tests of windows and widgets: the device on the test window, our skin and font
// read from the data folder, and a widget manager with its user input over a scripted OS window.
// The data folder (with what else the test changes of the process) and the theme cache are put
// back afterwards.
#pragma once

#include "../GLTarrow/gpu/DeviceOnWindowTest.h"
#include "../GLTarrow/window/FakeWindow.h"

#include <GLTarrow/draw/TFont.h>
#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gui/GuiTheme.h>
#include <GLTarrow/gui/GuiWindow.h>
#include <GLTarrow/widget/UserInput.h>
#include <GLTarrow/widget/WidgetManager.h>
#include <Tarrow/core/System.h>

#include <gtest/gtest.h>

#include <memory>

namespace TarrowTest {

class GuiOnDeviceTest : public DeviceOnWindowTest {
protected:
    /** The scripted OS window reports this size to the widget manager. */
    explicit GuiOnDeviceTest(int osWindowWidth = 800, int osWindowHeight = 600) : events(osWindowWidth, osWindowHeight) {}

    /** The data folder stays the tree's own for the whole test, so widgets find their icons and fonts. */
    void SetUp() override {
        using Tarrow::System;
        DeviceOnWindowTest::SetUp();
        System::setAppDataDir(TARROW_DATA_FILES_DIR "/");
        font = Tarrow::TFont::fromFile(System::findDataFile("arial.fnt"));
        theme = Tarrow::GuiTheme::fromFile(System::findDataFile("osx-10.7.gtm"), font, 11.0f,
                                           Tarrow::Color4(0, 0, 0, 1), Tarrow::Color4(0, 0, 0, 0));
        manager = Tarrow::WidgetManager::create(&events);
        userInput = std::make_unique<Tarrow::UserInput>(&events);
    }

    void TearDown() override {
        manager.reset();
        userInput.reset();
        theme.reset();
        font.reset();
        Tarrow::GuiTheme::clearCache();
        DeviceOnWindowTest::TearDown();
    }

    /** The frame's input pass with the cursor at p: the manager settles additions, removals and focus here. */
    void inputPass(const Tarrow::Vector2& p = Tarrow::Vector2(0, 0)) {
        events.cursor = p;
        userInput->beginEvents();
        userInput->endEvents();
        manager->onUserInput(userInput.get());
    }

    /** An RGBA8 colour target of the given size to draw windows into. */
    static std::shared_ptr<Tarrow::Framebuffer> colorTarget(const Tarrow::String& name, int width, int height) {
        using Tarrow::Texture;
        return Tarrow::Framebuffer::create(Texture::createEmpty(name, width, height, Tarrow::ImageFormat::RGBA8(),
                                                               Texture::DIM_2D, Texture::Settings::buffer()));
    }

    /** The window over a blue-grey background in target, read back with row 0 at the top. */
    std::shared_ptr<Tarrow::Image> drawWindow(const Tarrow::GuiWindow& window,
                                              const std::shared_ptr<Tarrow::Framebuffer>& target) {
        device->push2D(target);
        device->setColorClearValue(Tarrow::Color4(0.3f, 0.45f, 0.6f, 1.0f));
        device->clear();
        window.render(device.get());
        std::shared_ptr<Tarrow::Image> picture = device->screenshotImage(false, false);
        device->popState();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return picture;
    }

    FakeWindow events;
    std::shared_ptr<Tarrow::TFont> font;
    std::shared_ptr<Tarrow::GuiTheme> theme;
    std::shared_ptr<Tarrow::WidgetManager> manager;
    std::unique_ptr<Tarrow::UserInput> userInput;
};

} // namespace TarrowTest
