// A GUI without a GPU: a theme read from a test skin, a scripted OS window with its widget manager
// and user input, and helpers that feed mouse events the way the application's frame does.
#pragma once

#include "../window/FakeWindow.h"
#include "SkinFileBuilder.h"

#include <GLTarrow/draw/TFont.h>
#include <GLTarrow/gui/GuiTheme.h>
#include <GLTarrow/gui/GuiWindow.h>
#include <GLTarrow/widget/UserInput.h>
#include <GLTarrow/widget/WidgetManager.h>
#include <Tarrow/core/BinaryInput.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace TarrowTest {

class GuiTestFixture : public ::testing::Test {
protected:
    void SetUp() override {
        using namespace Tarrow;
        font = TFont::fromFile(std::string(TARROW_DATA_FILES_DIR) + "/font/arial.fnt");
        ASSERT_NE(font, nullptr);
        SkinFileBuilder skin(std::string(TARROW_DATA_FILES_DIR) + "/font/arial.fnt");
        // A 1 x 1 binary PPM is enough of an atlas for layout and events.
        skin.atlas = std::string("P6\n1 1\n255\n") + std::string("\x10\x20\x30", 3);
        const std::string bytes = skin.payload();
        BinaryInput input(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()), ENDIAN_LITTLE, "gui.gtm");
        theme = GuiTheme::fromBinaryInput("gui.gtm", input, font, 11.0f, Color4(0, 0, 0, 1), Color4(0, 0, 0, 0));
        manager = WidgetManager::create(&osWindow);
        userInput = std::make_unique<UserInput>(&osWindow);
    }

    /** Moves the cursor and runs the per-frame input pass. */
    void frameWithMouseAt(float x, float y) {
        osWindow.cursor = Tarrow::Vector2(x, y);
        userInput->beginEvents();
        userInput->endEvents();
        manager->onUserInput(userInput.get());
    }

    static Tarrow::TEvent mouse(Tarrow::TEventType type, float x, float y) {
        Tarrow::TEvent event;
        if (type == Tarrow::TEventType::MOUSE_MOTION) {
            event.motion.type = type;
            event.motion.x = uint16_t(x);
            event.motion.y = uint16_t(y);
        } else {
            event.button.type = type;
            event.button.x = uint16_t(x);
            event.button.y = uint16_t(y);
            event.button.state = type == Tarrow::TEventType::MOUSE_BUTTON_DOWN ? 1 : 0;
        }
        return event;
    }

    /** The event as the frame delivers it: the frame's input pass first, then the widgets from the top down. */
    bool send(Tarrow::TEventType type, float x, float y) {
        frameWithMouseAt(x, y);
        return Tarrow::WidgetManager::dispatchEvent(mouse(type, x, y), manager);
    }

    /** GUI events that reached the OS window's queue, in order. */
    std::vector<Tarrow::TEvent> drainGuiEvents() {
        std::vector<Tarrow::TEvent> events;
        Tarrow::TEvent event;
        while (osWindow.pollEvent(event)) {
            events.push_back(event);
        }
        return events;
    }

    FakeWindow osWindow;
    std::shared_ptr<Tarrow::TFont> font;
    std::shared_ptr<Tarrow::GuiTheme> theme;
    std::shared_ptr<Tarrow::WidgetManager> manager;
    std::unique_ptr<Tarrow::UserInput> userInput;
};

} // namespace TarrowTest
