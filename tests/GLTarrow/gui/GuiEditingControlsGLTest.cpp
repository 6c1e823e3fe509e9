// Drop-down lists, menus, scroll panes, tab panes and the file-name dialog drawn and driven frame by
// frame under the GPU: held scroll buttons, tabs switching at the next frame, menus that scroll when
// the window is too low for them, and the dialog's modal run with scripted input. The pictures are
// saved as test frames to be looked at.
#include <GuiOnDeviceTest.h>
#include <TestFrames.h>

#include <GLTarrow/gpu/Framebuffer.h>
#include <GLTarrow/gpu/Texture.h>
#include <GLTarrow/gui/FileDialog.h>
#include <GLTarrow/gui/GuiButton.h>
#include <GLTarrow/gui/GuiDropDownList.h>
#include <GLTarrow/gui/GuiLabel.h>
#include <GLTarrow/gui/GuiMenu.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/gui/GuiScrollBar.h>
#include <GLTarrow/gui/GuiScrollPane.h>
#include <GLTarrow/gui/GuiTabPane.h>
#include <GLTarrow/gui/GuiTextBox.h>
#include <GLTarrow/gui/GuiTheme.h>
#include <GLTarrow/gui/GuiWindow.h>
#include <GLTarrow/widget/UserInput.h>
#include <GLTarrow/widget/WidgetManager.h>
#include <GLTarrow/window/TKey.h>
#include <Tarrow/core/System.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace Tarrow {
namespace {

class GuiEditingControlsGLTest : public TarrowTest::GuiOnDeviceTest {
protected:
    GuiEditingControlsGLTest() : GuiOnDeviceTest(width, height) {}

    void SetUp() override {
        GuiOnDeviceTest::SetUp();
        framebuffer = colorTarget("GuiEditingControlsGLTest::color", width, height);
    }

    void TearDown() override {
        framebuffer.reset();
        GuiOnDeviceTest::TearDown();
    }

    std::shared_ptr<GuiWindow> addWindow(const GuiText& caption, const Rect2D& rect) {
        std::shared_ptr<GuiWindow> w = GuiWindow::create(caption, theme, rect, GuiTheme::WindowStyle::NORMAL);
        manager->add(w);
        manager->setFocusedWidget(w);
        inputPass(Vector2(0, 0));
        return w;
    }

    /** Draws every shown widget, back to front, into the framebuffer and reads it back. */
    std::shared_ptr<Image> drawFrame(const char* savedAs = nullptr) {
        Array<std::shared_ptr<Surface>> posed;
        Array<std::shared_ptr<Surface2D>> posed2D;
        manager->onPose(posed, posed2D);
        Surface2D::sort(posed2D);
        device->push2D(framebuffer);
        device->setColorClearValue(Color4(0.3f, 0.45f, 0.6f, 1.0f));
        device->clear();
        for (int i = 0; i < posed2D.size(); ++i) {
            posed2D[i]->render(device.get());
        }
        std::shared_ptr<Image> picture = device->screenshotImage(false, false);
        device->popState();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        if (savedAs != nullptr) {
            TarrowTest::saveTestFrame(*picture, savedAs);
        }
        return picture;
    }

    static Color4uint8 at(const Image& picture, const Vector2& p) {
        Color4uint8 c;
        picture.get(Vector2int32(int(p.x), int(p.y)), c);
        return c;
    }

    static TEvent mouse(TEventType type, const Vector2& p) {
        TEvent event;
        if (type == TEventType::MOUSE_MOTION) {
            event.motion.type = type;
            event.motion.x = uint16_t(p.x);
            event.motion.y = uint16_t(p.y);
        } else {
            event.button.type = type;
            event.button.x = uint16_t(p.x);
            event.button.y = uint16_t(p.y);
            event.button.state = type == TEventType::MOUSE_BUTTON_DOWN ? 1 : 0;
        }
        return event;
    }

    static TEvent key(int32_t sym) {
        TEvent event;
        event.key.type = TEventType::KEY_DOWN;
        event.key.sym = sym;
        event.key.state = 1;
        return event;
    }

    static TEvent character(char c) {
        TEvent event;
        event.character.type = TEventType::CHAR_INPUT;
        event.character.unicode = uint16_t(c);
        return event;
    }

    /** A control's corner in OS-window coordinates, through its containers' client areas. */
    static Vector2 corner(const GuiControl& control) {
        Vector2 p = control.rect().min();
        for (const GuiContainer* c = control.parent(); c != nullptr; c = c->parent()) {
            p += c->clientRect().min();
        }
        return p + control.window()->clientRect().min();
    }

    static constexpr int width = 420;
    static constexpr int height = 300;
    std::shared_ptr<Framebuffer> framebuffer;
};

TEST_F(GuiEditingControlsGLTest, aWindowOfEachControlLooksRightAndClipsItsScrolledContent) {
    const std::shared_ptr<GuiWindow> window = addWindow("Debug Camera", Rect2D::xywh(10, 10, 100, 50));
    int path = 1;
    window->pane()->addDropDownList("Path", Array<std::string>{"< None >", "walk", "< Unsaved >"}, &path);
    GuiTabPane* tabs = window->pane()->addTabPane();
    tabs->addTab("Film")->addLabel("Exposure");
    GuiPane* dof = tabs->addTab("Depth of Field");
    bool enabled = true;
    dof->addCheckBox("Enabled", &enabled);
    dof->addLabel("Physical lens");
    tabs->addTab("Spline")->addLabel("Path");
    tabs->pack();
    tabs->setSelectedTabId(1);

    GuiScrollPane* scroll = window->pane()->addScrollPane(true, false, 0);
    scroll->setSize(200, 90);
    for (int i = 0; i < 8; ++i) {
        scroll->viewPane()->addButton("Entry " + std::to_string(i));
    }
    scroll->viewPane()->pack();
    window->pack();
    inputPass(Vector2(0, 0));
    const std::shared_ptr<Image> picture = drawFrame("GuiEditingControlsGLTest-controls");

    EXPECT_TRUE(dof->visible());
    EXPECT_FALSE(tabs->contentPane(0)->visible());
    ASSERT_TRUE(scroll->verticalBarNeeded());
    // Below the scroll pane, inside the window, lies the window's background: the buttons scrolled
    // out of the viewport are clipped.
    const Vector2 below = corner(*scroll) + Vector2(60, scroll->rect().height() + 3);
    const Color4uint8 background = at(*picture, corner(*scroll) + Vector2(-3, scroll->rect().height() + 3));
    const Color4uint8 under = at(*picture, below);
    EXPECT_EQ(under.r, background.r);
    EXPECT_EQ(under.g, background.g);
    EXPECT_EQ(under.b, background.b);
    // The bar's thumb is drawn at the top of its track, in the skin's colours, not the background.
    const GuiScrollBar& bar = *scroll->verticalScrollBar();
    const Color4uint8 thumb = at(*picture, corner(*scroll) + bar.rect().min() + Vector2(bar.rect().width() / 2, 22));
    EXPECT_NE(int(thumb.r) + thumb.g + thumb.b, int(background.r) + background.g + background.b);
}

TEST_F(GuiEditingControlsGLTest, holdingTheDownButtonScrollsEachFrameToTheEndOfTheContent) {
    const std::shared_ptr<GuiWindow> window = addWindow("Profiler", Rect2D::xywh(10, 10, 300, 250));
    for (const float content : {100.0f, 400.0f}) {
        SCOPED_TRACE(content);
        GuiScrollPane* scroll = window->pane()->addScrollPane(true, false, 0);
        scroll->setSize(200, 100);
        scroll->viewPane()->setSize(150, content);
        inputPass(Vector2(0, 0));
        drawFrame();
        const float extent = scroll->viewportBounds().height();
        GuiScrollBar* bar = scroll->verticalScrollBar();
        const Vector2 down = corner(*bar) + Vector2(5, bar->rect().height() - 5);
        inputPass(down);
        manager->onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, down));
        const float first = scroll->verticalOffset();
        drawFrame();
        const float second = scroll->verticalOffset();
        for (int i = 0; i < 150; ++i) {
            drawFrame();
        }
        const float end = scroll->verticalOffset();
        manager->onEvent(mouse(TEventType::MOUSE_BUTTON_UP, down));
        if (content <= extent) {
            EXPECT_FLOAT_EQ(end, 0.0f);
            EXPECT_FALSE(scroll->verticalBarNeeded());
        } else {
            EXPECT_NEAR(first, extent * 0.01f, 1e-3f);
            EXPECT_NEAR(second - first, extent * 0.03f, 1e-3f);
            EXPECT_NEAR(end, content - extent, 1e-3f) << "the last page ends where the content ends";

            // Content that shrinks pulls the offset back to its new last page, and to 0 once it fits.
            const float shrunk = content / 2.0f;
            scroll->viewPane()->setSize(150, shrunk);
            drawFrame();
            EXPECT_NEAR(scroll->verticalOffset(), std::max(shrunk - extent, 0.0f), 1e-3f);
            scroll->viewPane()->setSize(150, 50);
            drawFrame();
            EXPECT_EQ(scroll->verticalOffset(), 0.0f);
        }
        scroll->setVisible(false);
    }
}

// Shown modally, a menu runs frames of its own, here taking a Down and a Return waiting on the
// window, until the choice hides it.
TEST_F(GuiEditingControlsGLTest, aModalMenuRunsItsOwnFramesUntilAnItemIsChosen) {
    const std::shared_ptr<WidgetManager> onScreen = WidgetManager::create(window);
    const std::shared_ptr<GuiWindow> superior =
        GuiWindow::create("Scene", theme, Rect2D::xywh(10, 10, 200, 100), GuiTheme::WindowStyle::NORMAL);
    onScreen->add(superior);
    Array<GuiText> items;
    for (const char* item : {"Near", "Far", "Both"}) {
        items.append(item);
    }
    int index = 0;
    int runs = 0;
    struct Counter {
        int* runs;
        void run() { ++*runs; }
    } counter{&runs};
    const std::shared_ptr<GuiMenu> menu = GuiMenu::create(theme, &items, Pointer<int>(&index));
    window->fireEvent(key(TKey::DOWN));
    window->fireEvent(key(TKey::RETURN));
    menu->show(onScreen, superior, nullptr, Vector2(20, 20), true, GuiControl::Callback(&counter, &Counter::run));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(menu->visible());
    TEvent left;
    while (window->pollEvent(left)) {
    }
}

TEST_F(GuiEditingControlsGLTest, aMenuTooLongForTheWindowScrollsAndPicksTheItemShownUnderTheMouse) {
    // The device's window is 64 pixels high: more than two items do not fit.
    ASSERT_EQ(RenderDevice::current(), device.get());
    ASSERT_EQ(device->window()->height(), 64);
    const std::shared_ptr<GuiWindow> window = addWindow("Debug Camera", Rect2D::xywh(10, 10, 200, 60));
    int index = 0;
    GuiDropDownList* list =
        window->pane()->addDropDownList("Path", Array<std::string>{"a", "b", "c", "d", "e", "f"}, &index);
    window->pack();
    const std::shared_ptr<GuiMenu> menu = list->menu();
    GuiScrollPane* scroll = menu->innerScrollPane();
    ASSERT_NE(scroll, nullptr);
    EXPECT_FLOAT_EQ(scroll->rect().height(), 60.0f);
    menu->show(manager, window, list, Vector2(20, 30));
    inputPass(Vector2(0, 0));
    const std::shared_ptr<Image> picture = drawFrame("GuiEditingControlsGLTest-menu");
    // The selected item is highlighted in the skin's blue, beneath its text.
    const Color4uint8 highlight = at(*picture, corner(*menu->label(0)) + Vector2(30, menu->label(0)->rect().height() / 2));
    EXPECT_GT(highlight.b, 200);
    EXPECT_LT(highlight.r, 120);
    EXPECT_EQ(menu->rect().y0(), 30.0f) << "placed on the list's OS window, which has room for it";

    // Scroll down by one item's height: the label under a point moves by one.
    const Vector2 p = corner(*menu->label(1)) + Vector2(5, 5);
    EXPECT_EQ(menu->labelIndexUnderMouse(p), 1);
    scroll->setVerticalOffset(menu->label(1)->rect().y0() - menu->label(0)->rect().y0());
    drawFrame();
    EXPECT_EQ(menu->labelIndexUnderMouse(p), 2);
    inputPass(p);
    manager->onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, p));
    EXPECT_EQ(index, 2);
    EXPECT_FALSE(manager->contains(menu));
}

// The file dialog with its input scripted: each modal frame's simulation queues the next events on
// the test's OS window, and records whether Ok was enabled.
class ScriptedFileDialog : public FileDialog {
public:
    using Step = std::function<std::vector<TEvent>(ScriptedFileDialog&)>;

    ScriptedFileDialog(OSWindow* osWindow, const std::shared_ptr<GuiTheme>& theme, std::vector<Step> steps)
        : FileDialog(osWindow, theme, "Saved in the current directory"), m_osWindow(osWindow), m_steps(std::move(steps)) {
        // Inside the test's small window: a text box starts editing when it is drawn.
        moveTo(Vector2(0, 0));
    }

    void onSimulation(double realTimeStep, double simulationTimeStep, double idealStep) override {
        FileDialog::onSimulation(realTimeStep, simulationTimeStep, idealStep);
        okEnabled.push_back(okButton()->enabled());
        ++frames;
        // Two frames first: the window takes the focus, the text box starts editing.
        if (frames > 2 && m_next < m_steps.size()) {
            for (const TEvent& e : m_steps[m_next++](*this)) {
                m_osWindow->fireEvent(e);
            }
        }
        if (frames > 200) {
            close();  // A script that failed to close the dialog must not hang the test.
        }
    }

    Vector2 centreOf(const GuiControl& control) const {
        return clientRect().min() + pane()->clientRect().min() + control.rect().center();
    }

    std::vector<bool> okEnabled;
    int frames = 0;

private:
    OSWindow* m_osWindow;
    std::vector<Step> m_steps;
    size_t m_next = 0;
};

TEST_F(GuiEditingControlsGLTest, theFileDialogAnswersOkCancelReturnAndEscapeAndNeverABlankName) {
    using Step = ScriptedFileDialog::Step;
    using Which = std::function<GuiControl*(ScriptedFileDialog&)>;
    const auto click = [](Which which) {
        return std::vector<Step>{
            [which](ScriptedFileDialog& d) {
                return std::vector<TEvent>{mouse(TEventType::MOUSE_BUTTON_DOWN, d.centreOf(*which(d)))};
            },
            [which](ScriptedFileDialog& d) {
                return std::vector<TEvent>{mouse(TEventType::MOUSE_BUTTON_UP, d.centreOf(*which(d)))};
            },
            [](ScriptedFileDialog&) { return std::vector<TEvent>{}; },
        };
    };
    const auto keys = [](std::vector<TEvent> events) {
        return Step([events](ScriptedFileDialog&) { return events; });
    };
    const Which okButton = [](ScriptedFileDialog& d) -> GuiControl* { return d.okButton(); };
    const Which cancelButton = [](ScriptedFileDialog& d) -> GuiControl* { return d.cancelButton(); };

    struct Case {
        const char* what;
        std::string proposed;
        std::vector<Step> script;
        bool accepted;
        std::string result;
        bool okEverEnabled;
    };
    std::vector<Step> clearThenCancel;
    for (int i = 0; i < 11; ++i) {
        clearThenCancel.push_back(keys({key(TKey::BACKSPACE)}));
    }
    for (const Step& s : click(cancelButton)) {
        clearThenCancel.push_back(s);
    }
    const Case cases[] = {
        {"Ok at once keeps the proposed name", "image-3.png", click(okButton), true, "image-3.png", true},
        {"cleared, then Cancel", "image-3.png", clearThenCancel, false, "image-3.png", true},
        {"typed, then Return in the text box", "", {keys({character('w'), character('a')}), keys({key(TKey::RETURN)})},
         true, "wa", true},
        {"a blank name with Return is a cancel", "   ", {keys({key(TKey::RETURN)})}, false, "   ", false},
        {"Escape ends the typing, a second Escape closes",
         "walk",
         {keys({character('s')}), keys({key(TKey::ESCAPE)}), keys({key(TKey::ESCAPE)})},
         false,
         "walk",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::shared_ptr<ScriptedFileDialog> dialog(new ScriptedFileDialog(window, theme, c.script));
        std::string name = c.proposed;
        const bool accepted = dialog->getFilename(name, "Enter Filename");
        EXPECT_LT(dialog->frames, 200) << "the script closed the dialog";
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(name, c.result);
        bool okEver = false;
        for (bool b : dialog->okEnabled) {
            okEver = okEver || b;
        }
        EXPECT_EQ(okEver, c.okEverEnabled);
        EXPECT_FALSE(dialog->visible());
        EXPECT_EQ(dialog->caption().text(), "Enter Filename");
    }
}

TEST_F(GuiEditingControlsGLTest, aFileDialogShownAgainStartsUndecidedAndItsCloseButtonDeclines) {
    const auto press = [](Vector2 (*where)(ScriptedFileDialog&)) {
        return ScriptedFileDialog::Step([where](ScriptedFileDialog& d) {
            return std::vector<TEvent>{mouse(TEventType::MOUSE_BUTTON_DOWN, where(d))};
        });
    };
    const auto release = [](Vector2 (*where)(ScriptedFileDialog&)) {
        return ScriptedFileDialog::Step([where](ScriptedFileDialog& d) {
            return std::vector<TEvent>{mouse(TEventType::MOUSE_BUTTON_UP, where(d))};
        });
    };
    Vector2 (*const ok)(ScriptedFileDialog&) = [](ScriptedFileDialog& d) { return d.centreOf(*d.okButton()); };
    Vector2 (*const closeButton)(ScriptedFileDialog&) = [](ScriptedFileDialog& d) {
        return d.theme()->windowToCloseButtonBounds(d.rect(), GuiTheme::WindowStyle::DIALOG).center();
    };
    // The first run ends with Ok; the second, on the same dialog, with the window's close button.
    const std::shared_ptr<ScriptedFileDialog> dialog(
        new ScriptedFileDialog(window, theme, {press(ok), release(ok), press(closeButton)}));
    std::string name = "first.png";
    ASSERT_TRUE(dialog->getFilename(name));
    name = "second.png";
    EXPECT_FALSE(dialog->getFilename(name)) << "the Ok of the run before is no answer to this one";
    EXPECT_LT(dialog->frames, 200) << "the close button ended the run";
    EXPECT_EQ(name, "second.png");
    EXPECT_FALSE(dialog->accepted());
}

TEST_F(GuiEditingControlsGLTest, aFileDialogInTheApplicationsManagerTakesItsOwnEventsAndLeavesWhenClosed) {
    const std::shared_ptr<FileDialog> dialog = FileDialog::create(window, theme);
    manager->add(dialog);
    manager->setFocusedWidget(dialog);
    inputPass(Vector2(0, 0));
    EXPECT_TRUE(dialog->textBox()->focused()) << "the name field takes the keys from the start";

    // A press on the dialog is its own; an action of a control elsewhere is left to the application.
    const Vector2 title = theme->windowToTitleBounds(dialog->rect(), GuiTheme::WindowStyle::DIALOG).center();
    EXPECT_TRUE(dialog->onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, title)));
    EXPECT_TRUE(dialog->onEvent(mouse(TEventType::MOUSE_BUTTON_UP, title)));
    const std::shared_ptr<GuiWindow> other = addWindow("Other", Rect2D::xywh(300, 200, 100, 60));
    TEvent foreign;
    foreign.gui.type = TEventType::GUI_ACTION;
    foreign.gui.control = other->pane()->addButton("Elsewhere");
    EXPECT_FALSE(dialog->onEvent(foreign));

    // Escape, once the field has let go of the keys, is the dialog's answer and nobody else's.
    dialog->textBox()->setFocused(false);
    EXPECT_TRUE(dialog->onEvent(key(TKey::ESCAPE)));
    inputPass(Vector2(0, 0));
    EXPECT_FALSE(manager->contains(dialog));
    EXPECT_FALSE(dialog->visible());
    EXPECT_FALSE(dialog->accepted());
    dialog->close();  // Closing one that belongs to no manager is harmless.
}

TEST_F(GuiEditingControlsGLTest, theFileDialogsOkFollowsTheTyping) {
    std::vector<ScriptedFileDialog::Step> script;
    std::vector<bool> okAfter;
    const auto step = [&](std::vector<TEvent> events) {
        script.push_back([events, &okAfter](ScriptedFileDialog& d) {
            okAfter.push_back(d.okButton()->enabled());
            return events;
        });
    };
    step({character(' ')});
    step({character('x')});
    step({key(TKey::BACKSPACE)});
    step({key(TKey::ESCAPE)});
    step({key(TKey::ESCAPE)});
    const std::shared_ptr<ScriptedFileDialog> dialog(new ScriptedFileDialog(window, theme, script));
    std::string name;
    EXPECT_FALSE(dialog->getFilename(name));
    // Before each step: empty, " ", " x", " ", and after the first Escape still " ".
    EXPECT_EQ(okAfter, (std::vector<bool>{false, false, true, false, false}));

    // Drawn once, to be looked at: caption, field, the two buttons and the note.
    const std::shared_ptr<FileDialog> shown = FileDialog::create(window, theme, "Saved in the current directory");
    manager->add(shown);
    manager->setFocusedWidget(shown);
    shown->moveTo(Vector2(20, 20));
    inputPass(Vector2(0, 0));
    drawFrame("GuiEditingControlsGLTest-fileDialog");
}

} // namespace
} // namespace Tarrow
