// Check boxes and radio buttons of every look in our skin: a press anywhere on what is drawn (the
// box, its corners, the caption) changes the value, found from the pixels the control draws; and
// when a push button is drawn pushed.
#include <GuiOnDeviceTest.h>
#include <TestFrames.h>

#include <GLTarrow/gui/GuiButton.h>
#include <GLTarrow/gui/GuiCheckBox.h>
#include <GLTarrow/gui/GuiNumberBox.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/gui/GuiRadioButton.h>
#include <GLTarrow/gui/GuiText.h>
#include <GLTarrow/gui/GuiTheme.h>
#include <GLTarrow/gui/GuiWindow.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace Tarrow {
namespace {

// The helpers let a test find a control from what it draws. changedPixels finds where two
// screenshots differ. button and click turn a point in OS window pixels into the press and release
// the GUI manager receives.
class GuiCheckableGLTest : public TarrowTest::GuiOnDeviceTest {
protected:
    /** The smallest rectangle of pixels that differ between a and b; empty when none does. */
    static Rect2D changedPixels(const Image& a, const Image& b) {
        // The bounds start inverted, so the first differing pixel sets all four; if none differs,
        // x1 stays -1 and the result is empty. b is read at a's size, so it must be at least as
        // large.
        int x0 = a.width(), y0 = a.height(), x1 = -1, y1 = -1;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                Color4uint8 p, q;
                a.get(Vector2int32(x, y), p);
                b.get(Vector2int32(x, y), q);
                if (p != q) {
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
            }
        }
        // The far edges are exclusive: a single changed pixel at (5, 7) gives the 1 by 1 rectangle
        // from (5, 7) to (6, 8).
        return x1 < 0 ? Rect2D() : Rect2D::xyxy(float(x0), float(y0), float(x1 + 1), float(y1 + 1));
    }

    /** A press (down) or release at p (OS window pixels). */
    static TEvent button(bool down, const Vector2& p) {
        TEvent event;
        event.button.type = down ? TEventType::MOUSE_BUTTON_DOWN : TEventType::MOUSE_BUTTON_UP;
        // Fractions are dropped: (12.9, 30.5) becomes (12, 30).
        event.button.x = uint16_t(p.x);
        event.button.y = uint16_t(p.y);
        event.button.state = down ? 1 : 0;
        return event;
    }

    /** A press and release at p as the frame delivers them. */
    void click(const Vector2& p) {
        // An input pass at p before the press and another after it wrap the two events, as a frame
        // would.
        inputPass(p);
        manager->onEvent(button(true, p));
        manager->onEvent(button(false, p));
        inputPass(p);
    }
};

TEST_F(GuiCheckableGLTest, aPressOnTheDrawnBoxOrCaptionChangesTheValueInEveryLook) {
    struct Look {
        const char* name;
        bool radio;
        int style; // the same numbering for both kinds: NORMAL, BUTTON, TOOL
    } looks[] = {
        {"check box", false, int(GuiTheme::CheckBoxStyle::NORMAL)},
        {"check box as button", false, int(GuiTheme::CheckBoxStyle::BUTTON)},
        {"check box as tool", false, int(GuiTheme::CheckBoxStyle::TOOL)},
        {"radio button", true, int(GuiTheme::RadioButtonStyle::NORMAL)},
        {"radio button as button", true, int(GuiTheme::RadioButtonStyle::BUTTON)},
        {"radio button as tool", true, int(GuiTheme::RadioButtonStyle::TOOL)},
    };
    const std::shared_ptr<Framebuffer> target = colorTarget("GuiCheckableGLTest::target", 320, 160);
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        bool flag = false;
        int choice = 0;
        const std::shared_ptr<GuiWindow> window =
            GuiWindow::create("Looks", theme, Rect2D::xywh(20, 20, 260, 100), GuiTheme::WindowStyle::NORMAL);
        const GuiText caption("Show wire frame");
        // The cast gives both branches of the conditional one type; each control writes flag or
        // choice through the pointer it is given.
        GuiControl* control =
            look.radio ? static_cast<GuiControl*>(window->pane()->addRadioButton(
                             caption, 1, &choice, GuiTheme::RadioButtonStyle(look.style)))
                       : window->pane()->addCheckBox(caption, &flag, GuiTheme::CheckBoxStyle(look.style));
        // Added and focused so the manager routes the presses below to this window.
        manager->add(window);
        manager->setFocusedWidget(window);
        inputPass();

        // What the control draws, found by drawing the window without it, with the box alone and whole.
        // Set, so that a tool button draws its frame too (idle, it shows only its caption).
        flag = true;
        choice = 1;
        control->setVisible(false);
        const std::shared_ptr<Image> without = drawWindow(*window, target);
        control->setVisible(true);
        control->setCaption(GuiText(""));
        const std::shared_ptr<Image> boxOnly = drawWindow(*window, target);
        control->setCaption(caption);
        const std::shared_ptr<Image> whole = drawWindow(*window, target);
        // The box alone is what the captionless control adds to the empty window; the caption is
        // what the text adds to that.
        const Rect2D box = changedPixels(*without, *boxOnly);
        const Rect2D text = changedPixels(*boxOnly, *whole);
        // Both must draw something, or the presses below would have no target.
        ASSERT_FALSE(box.isEmpty());
        ASSERT_FALSE(text.isEmpty());
        // Each look's frame is saved under its kind and style number.
        TarrowTest::saveTestFrame(*whole, "GuiCheckableGLTest-" + std::string(look.radio ? "radio" : "check") +
                                              std::to_string(look.style));

        // Corner presses sit 1.5 pixels inside the changed rectangle, so a press near the
        // outermost drawn pixels must count too.
        const struct {
            const char* where;
            Vector2 point;
        } presses[] = {
            {"box centre", box.center()},
            {"box top left", box.min() + Vector2(1.5f, 1.5f)},
            {"box top right", Vector2(box.x1() - 1.5f, box.y0() + 1.5f)},
            {"box bottom left", Vector2(box.x0() + 1.5f, box.y1() - 1.5f)},
            {"box bottom right", box.max() - Vector2(1.5f, 1.5f)},
            {"caption", text.center()},
            {"caption bottom right", text.max() - Vector2(1.5f, 1.5f)},
        };
        for (const auto& press : presses) {
            // Reset before every press, so each press must set the value by itself: a check box
            // from false to true, a radio button from 0 to its value 1.
            flag = false;
            choice = 0;
            click(press.point);
            EXPECT_EQ(look.radio ? choice == 1 : flag, true)
                << press.where << " at (" << press.point.x << ", " << press.point.y << ")";
        }
        // Well below the control, inside the window: nothing changes.
        flag = false;
        choice = 0;
        // 4 pixels above the window's bottom edge, in line with the box.
        click(Vector2(box.center().x, window->rect().y1() - 4.0f));
        EXPECT_FALSE(flag);
        EXPECT_EQ(choice, 0);
        // Removed so the next look's window is alone with the manager.
        manager->remove(window);
        inputPass();
    }
}

TEST_F(GuiCheckableGLTest, aButtonLooksPushedOnlyWhileHeldDownUnderTheMouse) {
    const std::shared_ptr<Framebuffer> target = colorTarget("GuiCheckableGLTest::button", 320, 160);
    const std::shared_ptr<GuiWindow> window =
        GuiWindow::create("Looks", theme, Rect2D::xywh(20, 20, 260, 100), GuiTheme::WindowStyle::NORMAL);
    GuiButton* render = window->pane()->addButton("Render");
    manager->add(window);
    manager->setFocusedWidget(window);
    // Summed from the window's client corner, the pane's client corner and the button's centre to
    // give OS window pixels.
    const Vector2 centre = window->clientRect().min() + window->pane()->clientRect().min() + render->rect().center();
    // Inside the window, 4 pixels above its bottom edge and off the button.
    const Vector2 away(centre.x, window->rect().y1() - 4.0f);

    inputPass(centre);
    const std::shared_ptr<Image> hovered = drawWindow(*window, target);
    // Only a press: the button stays down for the rest of the test, since no release is sent.
    manager->onEvent(button(true, centre));
    inputPass(centre);
    ASSERT_TRUE(render->down());
    const std::shared_ptr<Image> pushed = drawWindow(*window, target);
    // Still held, but the mouse left: the button has the key focus, so it is drawn highlighted only.
    inputPass(away);
    ASSERT_TRUE(render->down());
    const std::shared_ptr<Image> heldAway = drawWindow(*window, target);
    TarrowTest::saveTestFrame(*pushed, "GuiCheckableGLTest-buttonPushed");

    const Rect2D pushedChange = changedPixels(*hovered, *pushed);
    EXPECT_FALSE(pushedChange.isEmpty()) << "a held button looks pushed";
    // The pushed look must cover the button's centre, not just change something elsewhere in the
    // window.
    EXPECT_TRUE(pushedChange.contains(centre)) << "where the button is";
    // Held but away, the drawing must match the hovered one pixel for pixel.
    EXPECT_TRUE(changedPixels(*hovered, *heldAway).isEmpty()) << "off the button it is not pushed";
}

// A slider holding the key focus is drawn highlighted even with the mouse elsewhere.
TEST_F(GuiCheckableGLTest, aFocusedSliderIsDrawnHighlightedWithTheMouseAway) {
    const std::shared_ptr<Framebuffer> target = colorTarget("GuiCheckableGLTest::slider", 320, 120);
    const std::shared_ptr<GuiWindow> window =
        GuiWindow::create("Looks", theme, Rect2D::xywh(20, 20, 260, 80), GuiTheme::WindowStyle::NORMAL);
    float v = 5.0f;
    GuiNumberBox<float>* box =
        window->pane()->addNumberBox("Gamma", &v, "", GuiTheme::SliderScale::LINEAR_SLIDER, 0.0f, 10.0f, 0.0f);
    manager->add(window);
    manager->setFocusedWidget(window);
    // The mouse stays 4 pixels inside the window's bottom-left corner for both pictures, so only
    // the key focus differs between them.
    const Vector2 away(window->rect().x0() + 4.0f, window->rect().y1() - 4.0f);

    inputPass(away);
    const std::shared_ptr<Image> plain = drawWindow(*window, target);
    window->setKeyFocusControl(box->slider());
    inputPass(away);
    const std::shared_ptr<Image> focused = drawWindow(*window, target);
    const Rect2D change = changedPixels(*plain, *focused);
    EXPECT_FALSE(change.isEmpty()) << "the focused slider is highlighted";
    manager->remove(window);
    inputPass();
}

// A check box of the BUTTON look is drawn as a push button, one of the TOOL look as a tool button,
// each pushed while checked.
TEST_F(GuiCheckableGLTest, buttonAndToolCheckBoxesAreDrawnAsTheirButtonsPushedWhileChecked) {
    const std::shared_ptr<Framebuffer> target = colorTarget("GuiCheckableGLTest::looks", 200, 80);
    const std::shared_ptr<GuiWindow> window =
        GuiWindow::create("Looks", theme, Rect2D::xywh(0, 0, 200, 80), GuiTheme::WindowStyle::NORMAL);
    const Rect2D place = Rect2D::xywh(20, 20, 120, 25);
    // Draws into the same target over the same clear colour each time, so pictures from different
    // calls can be compared pixel for pixel.
    const auto picture = [&](const std::function<void()>& draw) {
        device->push2D(target);
        device->setColorClearValue(Color4(0.3f, 0.45f, 0.6f, 1.0f));
        device->clear();
        theme->beginRendering(device.get());
        draw();
        theme->endRendering();
        std::shared_ptr<Image> image = device->screenshotImage(false, false);
        device->popState();
        return image;
    };
    // The skin's own button, drawn at the same place with the same caption, is the reference each
    // check box must match.
    const auto button = [&](bool pushed, GuiTheme::ButtonStyle style) {
        return picture([&] { theme->renderButton(place, true, false, pushed, "Lock", style); });
    };
    // If the skin drew the two styles or the two states alike, the matches below could not tell
    // them apart.
    ASSERT_FALSE(changedPixels(*button(false, GuiTheme::ButtonStyle::NORMAL), *button(false, GuiTheme::ButtonStyle::TOOL))
                     .isEmpty())
        << "the skin draws the two buttons differently";
    ASSERT_FALSE(changedPixels(*button(false, GuiTheme::ButtonStyle::NORMAL), *button(true, GuiTheme::ButtonStyle::NORMAL))
                     .isEmpty());

    const struct {
        GuiTheme::CheckBoxStyle look;
        GuiTheme::ButtonStyle drawnAs;
    } cases[] = {{GuiTheme::CheckBoxStyle::BUTTON, GuiTheme::ButtonStyle::NORMAL},
                 {GuiTheme::CheckBoxStyle::TOOL, GuiTheme::ButtonStyle::TOOL}};
    // One bool for each look and state, four in all, so each box draws from its own value.
    bool values[4] = {};
    int next = 0;
    for (const auto& c : cases) {
        for (bool checked : {false, true}) {
            bool& value = values[next++];
            value = checked;
            GuiCheckBox* box = window->pane()->addCheckBox("Lock", &value, c.look);
            // Moved to exactly where the reference button is drawn.
            box->setRect(place);
            const std::shared_ptr<Image> drawn = picture([&] { box->render(device.get(), theme); });
            // The box must draw exactly the reference button, pushed when checked.
            EXPECT_TRUE(changedPixels(*drawn, *button(checked, c.drawnAs)).isEmpty())
                << "look " << int(c.look) << (checked ? ", checked" : ", unchecked");
            box->setVisible(false);
        }
    }
}

} // namespace
} // namespace Tarrow
