// Text boxes and number boxes as the frames drive them: editing starts and ends with the key focus
// at a render, held keys repeat on the engine's clock, the clipboard, and the cursor placed by a
// click. Frames render for real so the look can be checked too.
#include <GuiOnDeviceTest.h>

#include <GLTarrow/draw/TFont.h>
#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gui/GuiNumberBox.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/gui/GuiTextBox.h>
#include <GLTarrow/gui/GuiTheme.h>
#include <GLTarrow/gui/GuiWindow.h>
#include <GLTarrow/widget/UserInput.h>
#include <GLTarrow/widget/WidgetManager.h>
#include <GLTarrow/window/OSWindow.h>
#include <GLTarrow/window/TKey.h>
#include <Tarrow/core/System.h>
#include <TestClock.h>

#include <gtest/gtest.h>

#include <vector>

namespace Tarrow {
namespace {

class GuiTextBoxGLTest : public TarrowTest::GuiOnDeviceTest {
protected:
    GuiTextBoxGLTest() : m_scopedClock(clock) {}

    void SetUp() override {
        GuiOnDeviceTest::SetUp();
        guiWindow = GuiWindow::create("Editor", theme, Rect2D::xywh(0, 0, 320, 120), GuiTheme::WindowStyle::NORMAL);
        manager->add(guiWindow);
        manager->setFocusedWidget(guiWindow);
        // The manager settles its additions and the focus in the frame's input pass.
        inputPass();
        ASSERT_TRUE(guiWindow->focused());
    }

    void TearDown() override {
        guiWindow.reset();
        GuiOnDeviceTest::TearDown();
    }

    /** One application frame's draw of the GUI window. */
    void frame() {
        device->push2D();
        guiWindow->render(device.get());
        device->popState();
    }

    static TEvent key(TEventType type, int32_t sym, int32_t mod = 0) {
        TEvent event;
        event.key.type = type;
        event.key.sym = sym;
        event.key.mod = mod;
        event.key.state = type == TEventType::KEY_UP ? 0 : 1;
        return event;
    }

    static TEvent character(uint16_t c) {
        TEvent event;
        event.character.type = TEventType::CHAR_INPUT;
        event.character.unicode = c;
        return event;
    }

    void typeInto(GuiTextBox* box, const std::string& text) {
        for (char c : text) {
            box->onEvent(character(uint16_t(c)));
        }
    }

    /** The GUI events queued since the last call, without key-focus changes, each naming `source`. */
    std::vector<TEventType> guiEvents(const GuiControl* source) {
        std::vector<TEventType> types;
        TEvent e;
        while (events.pollEvent(e)) {
            if (e.type != TEventType::GUI_KEY_FOCUS) {
                EXPECT_EQ(e.gui.control, source);
                types.push_back(e.type);
            }
        }
        return types;
    }

    TarrowTest::TestClock clock;
    TarrowTest::ScopedTestClock m_scopedClock;
    std::shared_ptr<GuiWindow> guiWindow;
};

TEST_F(GuiTextBoxGLTest, delayedUpdateWritesOnReturnOrFocusLossAndEscapeDropsTheEdit) {
    std::string name = "x";
    GuiTextBox* box = guiWindow->pane()->addControl(new GuiTextBox(guiWindow->pane(), "Name", &name));
    box->setFocused(true);
    frame();
    ASSERT_TRUE(box->editing());
    EXPECT_EQ(box->cursorPosition(), 0);
    typeInto(box, "abc");
    EXPECT_EQ(box->editText(), "abcx");
    EXPECT_EQ(name, "x") << "nothing is written before Return";
    guiEvents(box);
    EXPECT_TRUE(box->onEvent(key(TEventType::KEY_DOWN, TKey::RETURN)));
    EXPECT_EQ(name, "abcx");
    EXPECT_EQ(guiEvents(box), std::vector<TEventType>{TEventType::GUI_ACTION});
    EXPECT_FALSE(box->focused()) << "Return gives up the focus";

    // Tab gives up the focus silently; the next frame commits with GUI_CHANGE. The cursor is where
    // the last edit left it.
    frame();
    box->setFocused(true);
    frame();
    typeInto(box, "y");
    EXPECT_TRUE(box->onEvent(key(TEventType::KEY_DOWN, TKey::TAB)));
    EXPECT_EQ(name, "abcx");
    frame();
    EXPECT_EQ(name, "abcyx");
    EXPECT_EQ(guiEvents(box), std::vector<TEventType>{TEventType::GUI_CHANGE});

    // Escape leaves the bound text alone.
    box->setFocused(true);
    frame();
    typeInto(box, "zz");
    EXPECT_TRUE(box->onEvent(key(TEventType::KEY_DOWN, TKey::ESCAPE)));
    frame();
    EXPECT_EQ(name, "abcyx");
    EXPECT_EQ(guiEvents(box), std::vector<TEventType>{TEventType::GUI_CANCEL});
    box->setFocused(true);
    frame();
    EXPECT_EQ(box->editText(), "abcyx") << "the next edit starts from the bound text";

    // A character the fonts cannot show is dropped, never replaced by its low byte.
    box->onEvent(character(0x0141));
    box->onEvent(character(0x0041 + 0x0100));
    EXPECT_EQ(box->editText(), "abcyx");
}

TEST_F(GuiTextBoxGLTest, immediateUpdateWritesEveryChangeAndHeldKeysRepeatOnTheClock) {
    std::string text = "hello";
    GuiTextBox* box = guiWindow->pane()->addControl(
        new GuiTextBox(guiWindow->pane(), "", &text, GuiTextBox::IMMEDIATE_UPDATE));
    box->setFocused(true);
    frame();
    guiEvents(box);
    box->onEvent(key(TEventType::KEY_DOWN, TKey::END));
    box->onEvent(key(TEventType::KEY_UP, TKey::END));
    typeInto(box, "!");
    EXPECT_EQ(text, "hello!");
    box->onEvent(key(TEventType::KEY_DOWN, TKey::LEFT));
    EXPECT_EQ(guiEvents(box), (std::vector<TEventType>(3, TEventType::GUI_CHANGE)))
        << "End, a character and even Left write and fire";
    box->onEvent(key(TEventType::KEY_UP, TKey::LEFT));

    // Backspace: once on the press, again 0.25 s later, then every 1/18 s but at most once a frame.
    box->onEvent(key(TEventType::KEY_DOWN, TKey::END));
    box->onEvent(key(TEventType::KEY_DOWN, TKey::BACKSPACE));
    EXPECT_EQ(text, "hello");
    clock.advance(0.2);
    frame();
    EXPECT_EQ(text, "hello") << "still inside the first delay";
    clock.advance(0.06);
    frame();
    EXPECT_EQ(text, "hell");
    clock.advance(0.5);
    frame();
    EXPECT_EQ(text, "hel") << "one repeat per frame however late it is";
    clock.advance(0.03);
    frame();
    EXPECT_EQ(text, "hel");
    clock.advance(0.03);
    frame();
    EXPECT_EQ(text, "he");
    EXPECT_TRUE(box->cursorVisible()) << "steady while a key is held";
    // An OS repeat restarts the wait.
    box->onEvent(key(TEventType::KEY_REPEAT, TKey::BACKSPACE));
    EXPECT_EQ(text, "h");
    clock.advance(0.1);
    frame();
    EXPECT_EQ(text, "h");
    EXPECT_TRUE(box->onEvent(key(TEventType::KEY_UP, TKey::BACKSPACE)));
    clock.advance(1.0);
    frame();
    EXPECT_EQ(text, "h") << "released";

    // The cursor then blinks: a third of a second on, a third off.
    bool seen[2] = {false, false};
    for (int i = 0; i < 6; ++i) {
        clock.advance(1.0 / 3.0);
        seen[box->cursorVisible() ? 1 : 0] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1]);
}

TEST_F(GuiTextBoxGLTest, clipboardPasteAndCutToTheEnd) {
    std::string text = "hello world";
    GuiTextBox* box = guiWindow->pane()->addControl(new GuiTextBox(guiWindow->pane(), "", &text));
    box->setFocused(true);
    frame();
    OSWindow::setClipboardText("hi");
    box->onEvent(key(TEventType::KEY_DOWN, TKey::END));
    EXPECT_EQ(box->cursorPosition(), 11);
    EXPECT_TRUE(box->onEvent(key(TEventType::KEY_DOWN, 'v', KEYMOD_LCTRL)));
    EXPECT_EQ(box->editText(), "hi");
    EXPECT_EQ(box->cursorPosition(), 2) << "clamped to the pasted text";

    OSWindow::setClipboardText("hello world");
    EXPECT_TRUE(box->onEvent(key(TEventType::KEY_DOWN, TKey::INSERT, KEYMOD_RSHIFT)));
    EXPECT_EQ(box->editText(), "hello world");
    for (int i = 0; i < 3; ++i) {
        box->onEvent(key(TEventType::KEY_DOWN, TKey::RIGHT));
    }
    EXPECT_TRUE(box->onEvent(key(TEventType::KEY_DOWN, 'k', KEYMOD_RCTRL)));
    EXPECT_EQ(box->editText(), "hello");
    EXPECT_EQ(OSWindow::getClipboardText(), " world");
}

TEST_F(GuiTextBoxGLTest, aClickPlacesTheCursorBeforeTheCharacterOrAfterTheLast) {
    std::string text = "abc";
    GuiTextBox* box = guiWindow->pane()->addControl(new GuiTextBox(guiWindow->pane(), "", &text));
    box->setFocused(true);
    frame();
    const GuiTheme::TextStyle& style = theme->defaultTextStyle();
    const float left = box->rect().x0() + box->captionWidth() + theme->textBoxStyle().textPad.topLeft.x;
    const auto clickAt = [&](float x) {
        TEvent up;
        up.button.type = TEventType::MOUSE_BUTTON_UP;
        up.button.x = uint16_t(x);
        up.button.y = uint16_t(box->rect().center().y);
        box->onEvent(up);
    };
    const float a = style.font->bounds("a", style.size).x;
    const float ab = style.font->bounds("ab", style.size).x;
    clickAt(std::ceil(left + (a + ab) * 0.5f));
    EXPECT_EQ(box->cursorPosition(), 1) << "on the b";
    clickAt(left + ab + 2);
    EXPECT_EQ(box->cursorPosition(), 3) << "on the last character";
    clickAt(left + 1);
    EXPECT_EQ(box->cursorPosition(), 0);

    text = "z";
    frame();
    ASSERT_EQ(box->editText(), "z") << "a change from outside reloads the edit";
    clickAt(left + 50);
    EXPECT_EQ(box->cursorPosition(), 0) << "one character: the cursor stays";
}

TEST_F(GuiTextBoxGLTest, numberBoxesFollowTheirValueAndLookRight) {
    float focus = 2.0f;
    float gain = 0.5f;
    GuiPane* pane = guiWindow->pane();
    GuiNumberBox<float>* focusBox = pane->addNumberBox("Focus", &focus, "m", GuiTheme::SliderScale::NO_SLIDER,
                                                       0.0f, 100.0f, 0.1f);
    GuiNumberBox<float>* gainBox = pane->addNumberBox("Gain", &gain, "x", GuiTheme::SliderScale::LINEAR_SLIDER, 0.0f,
                                                      1.0f, 0.01f);
    guiWindow->pack();
    EXPECT_EQ(focusBox->text(), "2.0");
    focus = 3.25f;
    frame();
    EXPECT_EQ(focusBox->text(), "3.3") << "a program change shows at the next frame";
    EXPECT_EQ(focus, 3.25f) << "showing does not write";

    const std::shared_ptr<Texture> color = Texture::createEmpty("GuiTextBoxGLTest::color", 320, 120,
                                                                ImageFormat::RGBA8(), Texture::DIM_2D,
                                                                Texture::Settings::buffer());
    const std::shared_ptr<Framebuffer> framebuffer = Framebuffer::create(color);
    device->push2D(framebuffer);
    device->setColorClearValue(Color4(0.3f, 0.45f, 0.6f, 1.0f));
    device->clear();
    guiWindow->render(device.get());
    const std::shared_ptr<Image> picture = device->screenshotImage(false, false);
    device->popState();
    picture->save("/tmp/GuiTextBoxGLTest-numberBoxes.png");

    // The text field is drawn: its inside is brighter than the window's background around it.
    const Rect2D local = focusBox->textBox()->clickRect();
    const Rect2D field = Rect2D::xywh(local.min() + focusBox->rect().min() + guiWindow->clientRect().min() +
                                          guiWindow->pane()->clientRect().min(),
                                      local.extent());
    EXPECT_NE(gainBox->slider(), nullptr);
    Color4uint8 inside;
    picture->get(Vector2int32(int(field.x1()) - 6, int(field.center().y)), inside);
    EXPECT_GT(int(inside.r) + inside.g + inside.b, 3 * 200) << "a white field";
}

} // namespace
} // namespace Tarrow
