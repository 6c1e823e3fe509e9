// Windows and the simple controls without a GPU: focus, dragging by the title, close actions,
// hidden windows and a hidden mouse, and what buttons, check boxes and radio buttons fire.
#include "GuiTestFixture.h"

#include <GLTarrow/gui/GuiButton.h>
#include <GLTarrow/gui/GuiCheckBox.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/gui/GuiRadioButton.h>
#include <GLTarrow/gui/GuiTabPane.h>

#include <iterator>
#include <vector>

namespace Tarrow {
namespace {

/** A control that keeps every event it is offered, as it was offered. */
class RecordingControl : public GuiControl {
public:
    using GuiControl::GuiControl;
    // Nothing is drawn, because these tests never read what is drawn.
    void render(RenderDevice*, const std::shared_ptr<GuiTheme>&) const override {}
    // Keeps a copy of each event in the order offered and returns consumes. Tests set consumes to
    // false to see where the window offers an event next when this control declines it.
    bool onEvent(const TEvent& event) override {
        received.push_back(event);
        return consumes;
    }
    // Tests compare its length and each entry's type and mouse position to count how many times,
    // and where, the window offered an event.
    std::vector<TEvent> received;
    bool consumes = true;
};

// The helpers turn the fixture's event queue and the control rectangles into plain values. Each
// test builds its own windows through addWindow.
class GuiWindowTest : public TarrowTest::GuiTestFixture {
protected:
    // Unless given a rect, the window is 300 x 200 at (100, 100), so it covers x 100 to 400 and y
    // 100 to 300. That is why the tests press at points such as (150, 150) inside it and (20, 20)
    // outside it.
    std::shared_ptr<GuiWindow> addWindow(GuiTheme::WindowStyle style, GuiWindow::CloseAction closeAction,
                                         const Rect2D& rect = Rect2D::xywh(100, 100, 300, 200)) {
        std::shared_ptr<GuiWindow> window = GuiWindow::create("Debug Camera", theme, rect, style, closeAction);
        manager->add(window);
        // Each new window becomes the manager's focused widget, so a test starts with its latest
        // window focused.
        manager->setFocusedWidget(window);
        return window;
    }

    /** The types of the GUI events queued since the last call, without key-focus changes. */
    std::vector<TEventType> actions() {
        // Draining empties the queue, so a second call returns only what was queued after the
        // first.
        std::vector<TEventType> types;
        for (const TEvent& e : drainGuiEvents()) {
            // Pressing a control also moves the key focus and fires events for it, which would pad
            // every expected sequence.
            if (e.type != TEventType::GUI_KEY_FOCUS) {
                types.push_back(e.type);
            }
        }
        return types;
    }

    /** A point in window coordinates of a control's rectangle corner plus offset. */
    Vector2 at(const GuiWindow& window, const GuiControl& control, float dx, float dy) const {
        // Adds only the window's and the root pane's client corners, so the point is right only
        // for controls placed directly in the root pane. All callers pass such controls.
        return window.clientRect().min() + window.pane()->clientRect().min() + control.rect().min() + Vector2(dx, dy);
    }

    /** Where a point of a control is drawn: every container pushes its client area, the window its own. */
    static Vector2 drawnAt(const GuiControl& control, const Vector2& offset) {
        // Starts in the parent's coordinates; each enclosing client corner is then added, up to
        // the first container with no parent.
        Vector2 p = control.rect().min() + offset;
        for (const GuiContainer* c = control.parent(); c != nullptr; c = c->parent()) {
            p += c->clientRect().min();
        }
        // The window's client corner comes last, giving a point in the same coordinates that send
        // and frameWithMouseAt take.
        return p + control.window()->clientRect().min();
    }
};

TEST_F(GuiWindowTest, aPressOutsideDefocusesAndIsLeftForOthers) {
    const auto window = addWindow(GuiTheme::WindowStyle::NORMAL, GuiWindow::CLOSE_NONE);
    frameWithMouseAt(150, 150);
    EXPECT_TRUE(window->focused());
    // (20, 20) lies outside the 100..400 by 100..300 window, so the manager reports the press not
    // consumed and clears its focus.
    EXPECT_FALSE(send(TEventType::MOUSE_BUTTON_DOWN, 20, 20));
    EXPECT_EQ(manager->focusedWidget(), nullptr);
    frameWithMouseAt(20, 20);
    // The window's focused state is checked after a frame, as at the start of the test.
    EXPECT_FALSE(window->focused());

    // (200, 250) is inside the window, so focus returns to it.
    EXPECT_TRUE(send(TEventType::MOUSE_BUTTON_DOWN, 200, 250)) << "a press inside focuses and is consumed";
    EXPECT_EQ(manager->focusedWidget(), window);
}

TEST_F(GuiWindowTest, theTitleDragsTheWindowAndTheReleaseEndsTheDrag) {
    const auto window = addWindow(GuiTheme::WindowStyle::NORMAL, GuiWindow::CLOSE_NONE);
    bool flag = false;
    GuiCheckBox* box = window->pane()->addCheckBox("Lens", &flag, GuiTheme::CheckBoxStyle::BUTTON);
    // (150, 105) is 5 pixels below the window's top, on the title, so the press starts a drag.
    EXPECT_TRUE(send(TEventType::MOUSE_BUTTON_DOWN, 150, 105));
    EXPECT_TRUE(window->dragging());
    frameWithMouseAt(180, 125);
    // The manager hands motion to every widget and never reports it consumed; the window does.
    EXPECT_TRUE(window->onEvent(mouse(TEventType::MOUSE_MOTION, 180, 125))) << "motion is consumed while dragging";
    // The mouse moved from (150, 105) to (180, 125), a step of (30, 20), so the corner goes from
    // (100, 100) to (130, 120) and the size is unchanged.
    EXPECT_EQ(window->rect(), Rect2D::xywh(130, 120, 300, 200)) << "moved with the mouse";
    // Release over the check box: the drag ends and nothing reaches the control.
    const Vector2 overBox = at(*window, *box, 5, 5);
    // The window itself consumes the release, even though it lands over a control.
    EXPECT_TRUE(send(TEventType::MOUSE_BUTTON_UP, overBox.x, overBox.y));
    EXPECT_FALSE(window->dragging());
    EXPECT_FALSE(flag);
    EXPECT_TRUE(actions().empty());

    // A drag above the screen keeps the top on it.
    window->setRect(Rect2D::xywh(10, -20, 300, 200));
    // A y of -20 is clamped to 0, while x and the size are kept.
    EXPECT_EQ(window->rect(), Rect2D::xywh(10, 0, 300, 200));
}

// Growing for a taller root pane keeps the width the window has and its corner.
TEST_F(GuiWindowTest, growingForContentKeepsTheOtherExtent) {
    const auto window = addWindow(GuiTheme::WindowStyle::NORMAL, GuiWindow::CLOSE_NONE, Rect2D::xywh(100, 100, 300, 200));
    const Rect2D client = window->clientRect();
    // A width of 100 is below the client width, so only the height grows, by 50. The window
    // becomes 300 x 250 with its corner unchanged.
    window->increaseBounds(Vector2(100, client.height() + 50));
    EXPECT_EQ(window->clientRect(), Rect2D::xywh(client.min(), client.extent() + Vector2(0, 50)));
    EXPECT_EQ(window->rect(), Rect2D::xywh(100, 100, 300, 250));
}

TEST_F(GuiWindowTest, menusAreNotDraggedTheirTitleStripGoesToControls) {
    const auto menu = addWindow(GuiTheme::WindowStyle::MENU, GuiWindow::CLOSE_NONE);
    // (150, 101) is one pixel into the top, where a normal window would start a drag.
    EXPECT_TRUE(send(TEventType::MOUSE_BUTTON_DOWN, 150, 101));
    EXPECT_FALSE(menu->dragging());
}

TEST_F(GuiWindowTest, closeActions) {
    // Each row gives a close action and what pressing the close button should leave: the window
    // shown or hidden, still in the manager or removed, and whether GUI_CLOSE fired.
    const struct {
        GuiWindow::CloseAction action;
        bool visibleAfter;
        bool inManagerAfter;
        bool fires;
    } cases[] = {
        {GuiWindow::CLOSE_FIRE_ONLY, true, true, true},
        {GuiWindow::CLOSE_HIDE, false, true, true},
        {GuiWindow::CLOSE_REMOVE, true, false, true},
        {GuiWindow::CLOSE_NONE, true, true, false},
    };
    for (const auto& c : cases) {
        const auto window = addWindow(GuiTheme::WindowStyle::NORMAL, c.action);
        // The close button is located from the theme's bounds for this window rect, not from fixed
        // numbers.
        const Vector2 button = theme->windowToCloseButtonBounds(window->rect(), GuiTheme::WindowStyle::NORMAL).center();
        frameWithMouseAt(button.x, button.y);
        // With CLOSE_NONE the mouse over the button's place is not reported as hovering it.
        EXPECT_EQ(window->closeButtonHover(), c.action != GuiWindow::CLOSE_NONE) << c.action;
        manager->onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, button.x, button.y));
        EXPECT_EQ(window->visible(), c.visibleAfter) << c.action;
        EXPECT_EQ(manager->contains(window), c.inManagerAfter) << c.action;
        const std::vector<TEvent> events = drainGuiEvents();
        // Only the last queued event is checked, so other events queued by the same press do not
        // matter.
        const bool fired = !events.empty() && events.back().type == TEventType::GUI_CLOSE;
        EXPECT_EQ(fired, c.fires) << c.action;
        if (fired) {
            EXPECT_EQ(reinterpret_cast<GuiWindow*>(events.back().gui.control), window.get()) << "names the window";
        }
        // Each case removes its window so the next case starts with only its own. For CLOSE_REMOVE
        // the manager no longer holds it at this point.
        manager->remove(window);
    }
}

TEST_F(GuiWindowTest, hiddenWindowsAndAHiddenMouseConsumeNothing) {
    const auto window = addWindow(GuiTheme::WindowStyle::NORMAL, GuiWindow::CLOSE_NONE);
    // While the mouse hide count is raised, a press inside the window goes unconsumed.
    osWindow.incMouseHideCount();
    EXPECT_FALSE(send(TEventType::MOUSE_BUTTON_DOWN, 150, 150)) << "a camera manipulator holds the mouse";
    osWindow.decMouseHideCount();
    // Hidden and pressed at the same point, the window still consumes nothing. The expectation
    // below shows hiding also cleared the manager's focus.
    window->setVisible(false);
    EXPECT_FALSE(send(TEventType::MOUSE_BUTTON_DOWN, 150, 150));
    EXPECT_EQ(manager->focusedWidget(), nullptr) << "hiding defocused it";
}

TEST_F(GuiWindowTest, aButtonFiresActionOnlyWhenReleasedOverIt) {
    const auto window = addWindow(GuiTheme::WindowStyle::NORMAL, GuiWindow::CLOSE_NONE);
    int runs = 0;
    // Counts runs of the button's callback through a pointer to the test's local counter.
    struct Counter {
        int* runs;
        void run() { ++*runs; }
    } counter{&runs};
    GuiButton* button = window->pane()->addButton("Save", GuiControl::Callback(&counter, &Counter::run));
    const Vector2 inside = at(*window, *button, 5, 5);

    EXPECT_TRUE(send(TEventType::MOUSE_BUTTON_DOWN, inside.x, inside.y));
    EXPECT_EQ(window->keyFocusControl(), button) << "the press gives the control the key focus first";
    // The callback runs on the press, while the GUI_ACTION event waits for a release over the
    // button.
    EXPECT_EQ(runs, 1) << "the action runs on the press";
    EXPECT_TRUE(button->down());
    // 300 pixels to the right is off the button. The release is still consumed, but it queues only
    // GUI_UP, with no GUI_ACTION.
    EXPECT_TRUE(send(TEventType::MOUSE_BUTTON_UP, inside.x + 300, inside.y)) << "released outside";
    EXPECT_EQ(actions(), (std::vector<TEventType>{TEventType::GUI_DOWN, TEventType::GUI_UP}));
    EXPECT_FALSE(button->down());

    send(TEventType::MOUSE_BUTTON_DOWN, inside.x, inside.y);
    send(TEventType::MOUSE_BUTTON_UP, inside.x, inside.y);
    // Released over the button, GUI_ACTION follows GUI_UP. The callback ran once more, on the
    // second press.
    EXPECT_EQ(actions(), (std::vector<TEventType>{TEventType::GUI_DOWN, TEventType::GUI_UP, TEventType::GUI_ACTION}));
    EXPECT_EQ(runs, 2);
}

TEST_F(GuiWindowTest, checkBoxesToggleOnlyOnWhatTheyDrawAndRadioButtonsSelectOnce) {
    const auto window = addWindow(GuiTheme::WindowStyle::NORMAL, GuiWindow::CLOSE_NONE);
    bool lens = false;
    GuiCheckBox* box = window->pane()->addCheckBox("Physical lens", &lens);
    // At width 200, an offset of 190 is far right of the 4 x 4 box.
    box->setWidth(200);
    // The test skin's box is 4 x 4, drawn at the left edge and centred vertically.
    const float middle = box->rect().height() / 2.0f;
    const Vector2 pastCaption = at(*window, *box, 190, middle);
    EXPECT_TRUE(send(TEventType::MOUSE_BUTTON_DOWN, pastCaption.x, pastCaption.y));
    EXPECT_EQ(window->keyFocusControl(), box);
    EXPECT_FALSE(lens) << "a press beside the caption only focuses";
    const Vector2 onBox = at(*window, *box, 2, middle);
    // An x of 2 is within the 4-pixel box, so this press toggles. Across both presses only one
    // GUI_ACTION is queued.
    send(TEventType::MOUSE_BUTTON_DOWN, onBox.x, onBox.y);
    EXPECT_TRUE(lens);
    EXPECT_EQ(actions(), (std::vector<TEventType>{TEventType::GUI_ACTION}));

    // A read-only binding: the press still fires, the value stays the getter's.
    struct ReadOnly {
        bool value() const { return true; }
    } readOnly;
    // The getter always returns true and the setter is null, so the box cannot change its value.
    GuiCheckBox* fixed = window->pane()->addCheckBox("Fixed", Pointer<bool>(&readOnly, &ReadOnly::value, nullptr));
    const Vector2 onFixed = at(*window, *fixed, 2, fixed->rect().height() / 2.0f);
    send(TEventType::MOUSE_BUTTON_DOWN, onFixed.x, onFixed.y);
    EXPECT_TRUE(fixed->value());
    EXPECT_EQ(actions(), (std::vector<TEventType>{TEventType::GUI_ACTION}));

    int mode = 1;
    // The radio button stands for 0 while mode starts at 1, so a press writes 0 and fires.
    GuiRadioButton* output = window->pane()->addRadioButton("Output", 0, Pointer<int>(&mode));
    const Vector2 onRadio = at(*window, *output, 2, output->rect().height() / 2.0f);
    send(TEventType::MOUSE_BUTTON_DOWN, onRadio.x, onRadio.y);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(actions(), (std::vector<TEventType>{TEventType::GUI_ACTION}));
    send(TEventType::MOUSE_BUTTON_DOWN, onRadio.x, onRadio.y);
    EXPECT_TRUE(actions().empty()) << "pressing the selected button again fires nothing";
    // Called directly, the selected button still reports the press consumed.
    EXPECT_TRUE(output->onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, 2, 2))) << "but the press is still its own";

    // Hidden, they take no presses and change nothing.
    mode = 1;
    output->setVisible(false);
    box->setVisible(false);
    EXPECT_FALSE(output->onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, onRadio.x, onRadio.y)));
    EXPECT_FALSE(box->onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, onBox.x, onBox.y)));
    EXPECT_EQ(mode, 1);
    EXPECT_TRUE(lens);
    EXPECT_TRUE(actions().empty());
}

TEST_F(GuiWindowTest, keyFocusChangesFireForBothControls) {
    const auto window = addWindow(GuiTheme::WindowStyle::NORMAL, GuiWindow::CLOSE_NONE);
    int mode = 0;
    GuiRadioButton* a = window->pane()->addRadioButton("a", 0, Pointer<int>(&mode));
    GuiRadioButton* b = window->pane()->addRadioButton("b", 1, Pointer<int>(&mode));
    a->setFocused(true);
    drainGuiEvents();
    b->setFocused(false);
    // b never held the key focus, so clearing it leaves a focused and queues nothing.
    EXPECT_EQ(window->keyFocusControl(), a) << "giving up a focus it does not hold changes nothing";
    EXPECT_TRUE(drainGuiEvents().empty());
    b->setFocused(true);
    const std::vector<TEvent> events = drainGuiEvents();
    // Moving the key focus fires twice: first for a, which loses it, then for b.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].gui.control, a);
    EXPECT_EQ(events[1].gui.control, b);
    frameWithMouseAt(150, 150);
    EXPECT_TRUE(b->focused());
}

// A control is offered presses, clicks and motion in its parent's coordinates, while a scroll keeps
// its steps; motion also reaches the control under the mouse when another one holds the key focus.
TEST_F(GuiWindowTest, controlsSeePositionsInTheirOwnCoordinatesAndScrollStepsUnchanged) {
    const auto window = addWindow(GuiTheme::WindowStyle::NORMAL, GuiWindow::CLOSE_NONE);
    auto* first = window->pane()->addControl(new RecordingControl(window->pane()));
    auto* second = window->pane()->addControl(new RecordingControl(window->pane()));
    // Root pane coordinates: first spans y 0 to 25 and second y 40 to 65, so the two do not
    // overlap.
    first->setRect(Rect2D::xywh(0, 0, 100, 25));
    second->setRect(Rect2D::xywh(0, 40, 100, 25));
    const Vector2 corner = window->clientRect().min() + window->pane()->clientRect().min();
    ASSERT_GE(corner.x, 100.0f);
    // Truncates both the point and the corner to whole pixels before subtracting. With first at
    // (0, 0) and offset (10, 5), local(p) is (10, 5).
    const auto local = [&](const Vector2& p) {
        return Vector2(float(int(p.x) - int(corner.x)), float(int(p.y) - int(corner.y)));
    };

    const Vector2 p = at(*window, *first, 10, 5);
    EXPECT_TRUE(send(TEventType::MOUSE_BUTTON_DOWN, p.x, p.y));
    ASSERT_EQ(window->keyFocusControl(), first);
    // A click with one click, sent at the same point, reaches the control holding the key focus.
    TEvent click = mouse(TEventType::MOUSE_BUTTON_CLICK, p.x, p.y);
    click.button.numClicks = 1;
    EXPECT_TRUE(manager->onEvent(click));
    TEvent scroll;
    scroll.scroll.type = TEventType::MOUSE_SCROLL_2D;
    scroll.scroll.dx = 2;
    scroll.scroll.dy = -3;
    // The scroll carries no position, and its steps of 2 and -3 arrive unchanged.
    EXPECT_TRUE(manager->onEvent(scroll));
    // The three events are the press, the click and the scroll.
    ASSERT_EQ(first->received.size(), 3u);
    EXPECT_EQ(first->received[0].mousePosition(), local(p));
    EXPECT_EQ(first->received[1].type, TEventType::MOUSE_BUTTON_CLICK);
    EXPECT_EQ(first->received[1].mousePosition(), local(p));
    EXPECT_EQ(first->received[2].scroll.dx, 2);
    EXPECT_EQ(first->received[2].scroll.dy, -3);

    first->consumes = false;
    // q is (30, 48) in root pane coordinates, because second starts at y 40.
    const Vector2 q = at(*window, *second, 30, 8);
    send(TEventType::MOUSE_MOTION, q.x, q.y);
    // The non-consuming key-focus control sees the motion first, then the control under the mouse
    // gets it.
    ASSERT_EQ(first->received.size(), 4u) << "the key-focus control is offered motion first";
    ASSERT_EQ(second->received.size(), 1u);
    EXPECT_EQ(second->received[0].type, TEventType::MOUSE_MOTION);
    EXPECT_EQ(second->received[0].mousePosition(), local(q));
}

// As in the camera window: controls in the last pane of the last pane, each framed and captioned,
// and in the last tab of a tab pane. A press, a drag and the release reach each control at its place
// in its own pane, and it is the control under the mouse.
TEST_F(GuiWindowTest, controlsDeepInFramedPanesAndTabsGetPressDragAndReleaseWhereTheyAreDrawn) {
    // The hierarchy is root, then lens, then focus with deep. It also holds a tab pane whose bound
    // index 1 shows the Motion tab, so tabbed is on the visible tab.
    const auto window = addWindow(GuiTheme::WindowStyle::NORMAL, GuiWindow::CLOSE_NONE, Rect2D::xywh(60, 40, 300, 200));
    GuiPane* root = window->pane();
    GuiPane* camera = root->addPane("Camera", GuiTheme::PaneStyle::ORNATE);
    camera->addControl(new RecordingControl(camera));
    GuiPane* lens = root->addPane("Lens", GuiTheme::PaneStyle::SIMPLE);
    GuiPane* aperture = lens->addPane("", GuiTheme::PaneStyle::SIMPLE);
    aperture->addControl(new RecordingControl(aperture));
    GuiPane* focus = lens->addPane("Focus", GuiTheme::PaneStyle::ORNATE);
    auto* deep = focus->addControl(new RecordingControl(focus));
    // Framing makes each client corner differ from the rect corner, so a skipped offset would move
    // the expected points.
    ASSERT_NE(focus->clientRect().min(), focus->rect().min()) << "the fixture's panes are framed";
    int tab = 1;
    GuiTabPane* tabs = root->addTabPane(&tab);
    GuiPane* positionTab = tabs->addTab("Position");
    positionTab->addControl(new RecordingControl(positionTab));
    GuiPane* motionTab = tabs->addTab("Motion");
    auto* tabbed = motionTab->addControl(new RecordingControl(motionTab));
    // Both packs lay out the rects before drawnAt reads them. The frame at (0, 0) is outside the
    // window at (60, 40).
    tabs->pack();
    window->pack();
    frameWithMouseAt(0, 0);

    for (RecordingControl* target : {deep, tabbed}) {
        const Vector2 p = drawnAt(*target, Vector2(10, 5));
        frameWithMouseAt(p.x, p.y);
        EXPECT_EQ(window->mouseOverControl(), target);
        EXPECT_TRUE(send(TEventType::MOUSE_BUTTON_DOWN, p.x, p.y));
        EXPECT_EQ(window->keyFocusControl(), target);
        // The motion is 7 and 3 pixels on, so the expected positions below are rect corner plus
        // (17, 8) for both the motion and the release.
        send(TEventType::MOUSE_MOTION, p.x + 7, p.y + 3);
        EXPECT_TRUE(send(TEventType::MOUSE_BUTTON_UP, p.x + 7, p.y + 3));
        const struct {
            TEventType type;
            Vector2 position;
        } expected[] = {
            {TEventType::MOUSE_BUTTON_DOWN, target->rect().min() + Vector2(10, 5)},
            {TEventType::MOUSE_MOTION, target->rect().min() + Vector2(17, 8)},
            {TEventType::MOUSE_BUTTON_UP, target->rect().min() + Vector2(17, 8)},
        };
        ASSERT_EQ(target->received.size(), std::size(expected));
        for (size_t i = 0; i < std::size(expected); ++i) {
            EXPECT_EQ(target->received[i].type, expected[i].type) << i;
            EXPECT_EQ(target->received[i].mousePosition(), expected[i].position) << i;
        }
    }

    // Not taken by the key-focus control, a motion over it is still offered to it only once.
    tabbed->consumes = false;
    const Vector2 p = drawnAt(*tabbed, Vector2(10, 5));
    send(TEventType::MOUSE_MOTION, p.x, p.y);
    // Three events came from the loop. Four, not five, shows the key-focus control under the mouse
    // is not offered the same motion twice.
    EXPECT_EQ(tabbed->received.size(), 4u);
}

// A panel is drawn and asked behind the other windows: pressing it focuses it but does not raise it.
TEST_F(GuiWindowTest, aPanelStaysBehindTheOtherWindows) {
    const auto camera = addWindow(GuiTheme::WindowStyle::NORMAL, GuiWindow::CLOSE_NONE, Rect2D::xywh(300, 300, 200, 100));
    const auto scene = addWindow(GuiTheme::WindowStyle::TOOL, GuiWindow::CLOSE_NONE, Rect2D::xywh(300, 50, 200, 100));
    const std::shared_ptr<GuiWindow> panel = GuiWindow::create("Stats", theme, Rect2D::xywh(0, 0, 200, 100),
                                                                GuiTheme::WindowStyle::PANEL, GuiWindow::CLOSE_NONE);
    // Focus is cleared before the panel is added, and the panel enters at index 2, the front.
    manager->setFocusedWidget(nullptr);
    manager->add(panel);
    ASSERT_EQ((*manager)[2], panel) << "added last, in front";
    // (350, 350) is inside the camera window only, and raising it re-sorts the panel to index 0.
    EXPECT_TRUE(send(TEventType::MOUSE_BUTTON_DOWN, 350, 350));
    EXPECT_EQ((*manager)[0], panel) << "raising another window sorts the panel to the back";
    // (100, 50) lies in the panel only, since scene starts at x 300.
    EXPECT_TRUE(send(TEventType::MOUSE_BUTTON_DOWN, 100, 50));
    EXPECT_EQ(manager->focusedWidget(), panel);
    EXPECT_EQ((*manager)[0], panel) << "pressed, it stays at the back";
    EXPECT_EQ((*manager)[2], camera);
    // A larger depth goes with index 0, the back.
    EXPECT_GT(panel->depth(), camera->depth());
    EXPECT_GT(panel->depth(), scene->depth());
}

TEST_F(GuiWindowTest, aDisabledWindowTakesNoEventsAndNoFocus) {
    const auto window = addWindow(GuiTheme::WindowStyle::NORMAL, GuiWindow::CLOSE_NONE);
    auto* control = window->pane()->addControl(new RecordingControl(window->pane()));
    window->setEnabled(false);
    const Vector2 p = at(*window, *control, 5, 5);
    frameWithMouseAt(p.x, p.y);
    // The manager still names the window as focused, yet the disabled window reports no focus and
    // no control under the mouse.
    EXPECT_FALSE(window->focused()) << "although it is the manager's focused widget";
    EXPECT_EQ(window->mouseOverControl(), nullptr);
    manager->setFocusedWidget(nullptr);
    EXPECT_FALSE(send(TEventType::MOUSE_BUTTON_DOWN, p.x, p.y));
    EXPECT_EQ(manager->focusedWidget(), nullptr);
    EXPECT_EQ(window->keyFocusControl(), nullptr);
    EXPECT_TRUE(control->received.empty());

    window->setEnabled(true);
    // Re-enabled, the press at the same point reaches the control once.
    EXPECT_TRUE(send(TEventType::MOUSE_BUTTON_DOWN, p.x, p.y)) << "enabled again, the same press is its";
    EXPECT_EQ(control->received.size(), 1u);
}

} // namespace
} // namespace Tarrow
