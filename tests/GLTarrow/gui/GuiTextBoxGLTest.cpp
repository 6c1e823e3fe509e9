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
#include <Tarrow/image/Image.h>
#include <Tarrow/math/Color4uint8.h>
#include <Tarrow/math/Vector2int32.h>
#include <Tarrow/core/stringUtils.h>
#include <TemporaryDirectory.h>
#include <TestClock.h>

#include <gtest/gtest.h>

#include <cmath>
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

// Editing starts at the render after the focus arrives, but input can come first (a click and a key
// in the same frame): it must act on the bound text, never on what an earlier edit left behind.
TEST_F(GuiTextBoxGLTest, inputBeforeTheFirstRenderActsOnTheBoundText) {
    std::string name = "x";
    GuiTextBox* box = guiWindow->pane()->addControl(new GuiTextBox(guiWindow->pane(), "Name", &name));
    box->setFocused(true);
    frame();
    typeInto(box, "cancelled");
    EXPECT_TRUE(box->onEvent(key(TEventType::KEY_DOWN, TKey::ESCAPE)));
    frame();
    name = "y";
    frame();
    guiEvents(box);

    // Focused and given Return before any render: the cancelled text is not committed.
    box->setFocused(true);
    EXPECT_TRUE(box->onEvent(key(TEventType::KEY_DOWN, TKey::RETURN)));
    EXPECT_EQ(name, "y");
    EXPECT_EQ(guiEvents(box), std::vector<TEventType>{TEventType::GUI_ACTION});
    frame();
    EXPECT_EQ(name, "y") << "losing the focus commits nothing either";
    EXPECT_TRUE(guiEvents(box).empty());

    // A character typed right after focusing is kept, at the start of the bound text.
    std::string other = "x";
    GuiTextBox* fresh = guiWindow->pane()->addControl(new GuiTextBox(guiWindow->pane(), "Other", &other));
    fresh->setFocused(true);
    fresh->onEvent(character('a'));
    EXPECT_TRUE(fresh->editing());
    EXPECT_EQ(fresh->editText(), "ax");
    frame();
    EXPECT_EQ(fresh->editText(), "ax") << "the first render keeps the open edit";
    fresh->onEvent(key(TEventType::KEY_DOWN, TKey::RETURN));
    EXPECT_EQ(other, "ax");
}

// The scene from the demo: a value typed and cancelled, the slider moved, then a click on the field
// and Return in one frame. The value stays where the slider put it.
TEST_F(GuiTextBoxGLTest, aNumberBoxNeverCommitsACancelledEditOrTheRoundedTextItShows) {
    float focus = 10.0f;
    GuiNumberBox<float>* box = guiWindow->pane()->addNumberBox("Focus", &focus, "m", GuiTheme::SliderScale::LINEAR_SLIDER,
                                                               0.0f, 100.0f, 0.001f);
    guiWindow->pack();
    GuiTextBox* field = box->textBox();
    field->setFocused(true);
    frame();
    field->onEvent(key(TEventType::KEY_DOWN, TKey::END));
    for (int i = 0; i < 10; ++i) {
        field->onEvent(key(TEventType::KEY_DOWN, TKey::BACKSPACE));
    }
    typeInto(field, "775.300");
    field->onEvent(key(TEventType::KEY_DOWN, TKey::ESCAPE));
    frame();
    EXPECT_EQ(focus, 10.0f);

    box->slider()->setFloatValue(0.5071f);
    frame();
    EXPECT_EQ(box->text(), "50.710");
    const float slid = focus;
    field->setFocused(true);
    field->onEvent(key(TEventType::KEY_DOWN, TKey::RETURN));
    EXPECT_EQ(focus, slid) << "not the cancelled 775.300, clamped to 100";
    frame();
    EXPECT_EQ(focus, slid);

    // A value between the increments is shown rounded; Return without an edit leaves it unrounded.
    focus = 12.34567f;
    frame();
    EXPECT_EQ(box->text(), "12.346");
    field->setFocused(true);
    frame();
    field->onEvent(key(TEventType::KEY_DOWN, TKey::RETURN));
    frame();
    EXPECT_EQ(focus, 12.34567f);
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

TEST_F(GuiTextBoxGLTest, controlYPastesLikeControlV) {
    std::string text = "hello";
    GuiTextBox* box = guiWindow->pane()->addControl(new GuiTextBox(guiWindow->pane(), "", &text));
    box->setFocused(true);
    frame();
    OSWindow::setClipboardText("yanked");
    EXPECT_TRUE(box->onEvent(key(TEventType::KEY_DOWN, 'y')));
    EXPECT_EQ(box->editText(), "hello") << "a plain y is a character, which arrives on its own";
    EXPECT_TRUE(box->onEvent(key(TEventType::KEY_DOWN, 'y', KEYMOD_RCTRL)));
    EXPECT_EQ(box->editText(), "yanked");
    EXPECT_EQ(box->cursorPosition(), 0);
}

TEST_F(GuiTextBoxGLTest, aSpaceIsTypedLikeAnyOtherCharacter) {
    std::string text = "ab";
    GuiTextBox* box = guiWindow->pane()->addControl(new GuiTextBox(guiWindow->pane(), "", &text));
    box->setFocused(true);
    frame();
    box->onEvent(key(TEventType::KEY_DOWN, TKey::END));
    EXPECT_TRUE(box->onEvent(key(TEventType::KEY_DOWN, ' '))) << "the key is the box's, not the application's";
    box->onEvent(character(' '));
    typeInto(box, "c");
    EXPECT_EQ(box->editText(), "ab c");
    EXPECT_FALSE(box->onEvent(key(TEventType::KEY_DOWN, 31))) << "below the characters: not the box's";
    box->onEvent(character(31));
    EXPECT_EQ(box->editText(), "ab c");
}

// Far into a long text the field is scrolled so that the cursor shows; a click still lands on the
// character under the mouse.
TEST_F(GuiTextBoxGLTest, aClickFarIntoALongTextFindsTheCharacterUnderTheMouse) {
    std::string text;
    for (int i = 0; i < 20000; ++i) {
        text += char('a' + (i * 7) % 26);
    }
    GuiTextBox* box = guiWindow->pane()->addControl(new GuiTextBox(guiWindow->pane(), "", &text));
    box->setFocused(true);
    frame();
    box->onEvent(key(TEventType::KEY_DOWN, TKey::END));
    const GuiTheme::TextStyle& style = theme->defaultTextStyle();
    const GuiTheme::Pad& pad = theme->textBoxStyle().textPad;
    const auto width = [&](size_t characters) { return style.font->bounds(text.substr(0, characters), style.size).x; };
    const float inner = box->clickRect().width() - (pad.topLeft.x + pad.bottomRight.x);
    const float scroll = width(text.size()) - inner;
    ASSERT_GT(scroll, 0.0f);
    const float left = box->rect().x0() + box->captionWidth() + pad.topLeft.x;

    // The middle of the character 30 before the end, in the scrolled field.
    const size_t target = text.size() - 30;
    const float middle = (width(target) + width(target + 1)) * 0.5f - scroll;
    TEvent up;
    up.button.type = TEventType::MOUSE_BUTTON_UP;
    up.button.x = uint16_t(std::lround(left + middle));
    up.button.y = uint16_t(box->rect().center().y);
    box->onEvent(up);
    EXPECT_EQ(box->cursorPosition(), int(target));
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

// The scene editor's time box: hundredths of a second in a double. Frames of showing a value, large
// ones included, leave it as it is and show it as it is.
TEST_F(GuiTextBoxGLTest, showingANumberNeverChangesIt) {
    double time = 0.0;
    GuiPane* pane = guiWindow->pane();
    GuiNumberBox<double>* timeBox = pane->addControl(
        new GuiNumberBox<double>(pane, "Time", &time, "s", GuiTheme::SliderScale::NO_SLIDER, 0.0, 1e9, 0.01));
    float large = 0.0f;
    GuiNumberBox<float>* largeBox = pane->addNumberBox("Large", &large, "", GuiTheme::SliderScale::NO_SLIDER, 0.0f,
                                                       1e9f, 1.0f);
    for (const double t : {5000.0, 123456.78, 20000.0}) {
        time = t;
        large = float(t * 100.0);
        for (int i = 0; i < 3; ++i) {
            frame();
        }
        EXPECT_EQ(time, t) << "frames of showing leave the value alone";
        EXPECT_EQ(timeBox->text(), format("%.2f", t));
        EXPECT_EQ(large, float(t * 100.0));
        EXPECT_EQ(largeBox->text(), format("%.0f", double(float(t * 100.0))));
    }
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
    const TarrowTest::TemporaryDirectory pictures;
    picture->save(pictures / "numberBoxes.png");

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

// The slider of a number box too narrow for its thumb (10 pixels or less) is not drawn at all.
TEST_F(GuiTextBoxGLTest, aNumberBoxDrawsItsSliderOnlyWhenItIsWiderThanTenPixels) {
    float value = 0.5f;
    GuiPane* pane = guiWindow->pane();
    GuiNumberBox<float>* box = pane->addNumberBox("Blur", &value, "", GuiTheme::SliderScale::LINEAR_SLIDER, 0.0f,
                                                  1.0f, 0.01f);
    const std::shared_ptr<Framebuffer> target = colorTarget("GuiTextBoxGLTest::slider", 320, 120);
    // Pixels of the slider's rectangle that differ between a frame with the slider and one without.
    const auto sliderPixels = [&](float sliderWidth) {
        const float f = box->captionWidth() + 60.0f + box->unitsWidth();
        box->setRect(Rect2D::xywh(0, 0, f + 2.0f + sliderWidth, 25));
        const Rect2D local = box->slider()->rect();
        EXPECT_EQ(local.width(), sliderWidth);
        const Vector2 origin = box->rect().min() + guiWindow->clientRect().min() + pane->clientRect().min();
        box->slider()->setVisible(false);
        const std::shared_ptr<Image> without = drawWindow(*guiWindow, target);
        box->slider()->setVisible(true);
        const std::shared_ptr<Image> with = drawWindow(*guiWindow, target);
        int differing = 0;
        for (int y = int(origin.y + local.y0()); y < int(origin.y + local.y1()); ++y) {
            for (int x = int(origin.x + local.x0()); x < int(origin.x + local.x1()); ++x) {
                Color4uint8 a;
                Color4uint8 b;
                without->get(Vector2int32(x, y), a);
                with->get(Vector2int32(x, y), b);
                differing += (a.r != b.r || a.g != b.g || a.b != b.b) ? 1 : 0;
            }
        }
        return differing;
    };
    EXPECT_EQ(sliderPixels(10.0f), 0);
    EXPECT_GT(sliderPixels(11.0f), 10);
}

} // namespace
} // namespace Tarrow
