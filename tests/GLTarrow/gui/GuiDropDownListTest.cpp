// Drop-down lists and their menus without a GPU: stepping with the arrow keys past the ends and on
// an empty list, opening the menu once, choosing and dismissing it, keeping it inside the OS window,
// and menus that must let go when their list changes or dies.
#include "GuiTestFixture.h"

#include <GLTarrow/gui/GuiButton.h>
#include <GLTarrow/gui/GuiDropDownList.h>
#include <GLTarrow/gui/GuiLabel.h>
#include <GLTarrow/gui/GuiMenu.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/window/TKey.h>

#include <vector>

namespace Tarrow {
namespace {

// Fixture for drop-down list tests: each test starts with one focused window, adds lists to its
// root pane whose callback counts runs, and turns control rectangles into OS-window points by
// adding the client origins of the window and the root pane.
class GuiDropDownListTest : public TarrowTest::GuiTestFixture {
protected:
    void SetUp() override {
        GuiTestFixture::SetUp();
        // The window's client area starts near (100, 100) in the OS window, so every control sits
        // well away from the origin.
        window = GuiWindow::create("Debug Camera", theme, Rect2D::xywh(100, 100, 300, 200));
        manager->add(window);
        manager->setFocusedWidget(window);
        // One frame with the mouse at (0, 0), outside the window's rect, before any test sends
        // input, so no control starts under the mouse.
        frameWithMouseAt(0, 0);
    }

    // Items are named "Item 0" to "Item n-1". With the default empty Pointer the list keeps its
    // own index, which the second test relies on. Each call adds another list to the same pane, so
    // lists from earlier loop cases stay there.
    GuiDropDownList* addList(int itemCount, const Pointer<int>& index = Pointer<int>()) {
        Array<std::string> items;
        for (int i = 0; i < itemCount; ++i) {
            items.append("Item " + std::to_string(i));
        }
        // The callback binds this fixture's ran, so callbackRuns counts every time a list reports
        // a choice.
        return window->pane()->addDropDownList("Path", items, index, GuiControl::Callback(this, &GuiDropDownListTest::ran));
    }

    // Tests set callbackRuns to zero themselves when one window holds several lists.
    void ran() { ++callbackRuns; }

    // Only the key fields are filled: a key-down with state 1 for the given symbol.
    static TEvent key(int32_t sym) {
        TEvent event;
        event.key.type = TEventType::KEY_DOWN;
        event.key.sym = sym;
        event.key.state = 1;
        return event;
    }

    /** The GUI events queued since the last call, without key-focus changes. */
    std::vector<TEvent> guiEvents() {
        // Draining also throws away everything queued before, so tests call guiEvents() with no
        // use of its result to start counting afresh.
        std::vector<TEvent> events;
        for (const TEvent& e : drainGuiEvents()) {
            // Presses and menus move the key focus, which queues GUI_KEY_FOCUS events that would
            // throw off the counts the tests check.
            if (e.type != TEventType::GUI_KEY_FOCUS) {
                events.push_back(e);
            }
        }
        return events;
    }

    /** A point in OS-window coordinates inside a control of the window's root pane. */
    Vector2 inside(const GuiControl& control, float dx, float dy) const {
        // Adds only the window's and the root pane's client origins, so it is right only for
        // controls placed directly in the root pane. The framed-pane test walks every parent for
        // this reason.
        return window->clientRect().min() + window->pane()->clientRect().min() + control.clickRect().min() +
               Vector2(dx, dy);
    }

    /** Presses the list box and returns the menu it opened. */
    std::shared_ptr<GuiMenu> openMenu(GuiDropDownList* list) {
        // (20, 3) lies inside the drawn box, near its top-left corner, where a press opens the
        // menu.
        const Vector2 p = inside(*list, 20, 3);
        EXPECT_TRUE(send(TEventType::MOUSE_BUTTON_DOWN, p.x, p.y));
        send(TEventType::MOUSE_BUTTON_UP, p.x, p.y);
        // A frame at the press point runs before the menu is read back.
        frameWithMouseAt(p.x, p.y);
        // menu() also answers when the menu is not showing; menusStayInsideTheOSWindow shows it by
        // hand.
        return list->menu();
    }

    /** The centre of a menu item in OS-window coordinates. */
    static Vector2 itemCentre(const GuiMenu& menu, int i) {
        // The menu is a top-level widget, so its client rect is already in OS-window coordinates.
        // Only its pane's origin and the label's own rect are added to it.
        return menu.clientRect().min() + menu.pane()->clientRect().min() + menu.label(i)->rect().center();
    }

    std::shared_ptr<GuiWindow> window;
    int callbackRuns = 0;
};

// Each case traced: 3 items from 7 clamps to 2, then Down wraps to 0 and Up gives 1. From -4 the
// index counts as 0, so Down gives 1. An empty list writes -1 for Up and 0 for Down.
TEST_F(GuiDropDownListTest, arrowKeysClampThenStepAndWrapAtTheEnds) {
    struct Case {
        int items;
        int start;
        int32_t key;
        int expected;
        const char* what;
    };
    const Case cases[] = {
        {3, 7, TKey::DOWN, 0, "clamped to the last item, then wraps to the first"},
        {3, 7, TKey::UP, 1, "clamped to the last item, then one up"},
        {3, 0, TKey::UP, 2, "up from the first selects the last"},
        {3, -4, TKey::DOWN, 1, "a negative index counts as the first"},
        {3, 1, TKey::DOWN, 2, "one down"},
        {0, 5, TKey::UP, -1, "an empty list: up writes -1"},
        {0, 5, TKey::DOWN, 0, "an empty list: down writes 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int index = c.start;
        GuiDropDownList* list = addList(c.items, &index);
        // Lists from earlier cases share the fixture, so the count starts again for each case.
        callbackRuns = 0;
        // Empties the queue of whatever adding the list produced, so only the key's events are
        // counted.
        guiEvents();
        // Sent straight to the list, not through the manager. True means the list used the key.
        EXPECT_TRUE(list->onEvent(key(c.key)));
        EXPECT_EQ(index, c.expected);
        EXPECT_EQ(callbackRuns, 1);
        const std::vector<TEvent> events = guiEvents();
        // Every step, even on an empty list, gives exactly one GUI_ACTION that names the list.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].type, TEventType::GUI_ACTION);
        EXPECT_EQ(events[0].gui.control, list);
    }
}

TEST_F(GuiDropDownListTest, theShownItemIsTheClampedIndexAndAnUnboundListKeepsItsOwn) {
    int index = 7;
    GuiDropDownList* list = addList(3, &index);
    // The shown selection clamps 7 to the last index, 2, but the bound int is left alone.
    EXPECT_EQ(list->selectedIndex(), 2);
    EXPECT_EQ(list->selectedValue().text(), "Item 2");
    EXPECT_EQ(index, 7) << "reading does not write";

    GuiDropDownList* own = addList(3);
    EXPECT_EQ(own->selectedIndex(), 0);
    own->onEvent(key(TKey::DOWN));
    EXPECT_EQ(own->selectedValue().text(), "Item 1");

    GuiDropDownList* empty = addList(0);
    EXPECT_EQ(empty->selectedIndex(), -1);
    EXPECT_EQ(empty->selectedValue().text(), "");

    // Matching is on the exact item text, so "item 0" below finds nothing.
    list->setSelectedValue("Item 1");
    EXPECT_EQ(index, 1);
    list->setSelectedValue("Item 9");
    EXPECT_EQ(index, 1) << "no item matches: unchanged";
    EXPECT_TRUE(list->containsValue("Item 0"));
    EXPECT_FALSE(list->containsValue("item 0"));

    // One item: the bound 7 is pulled down to 0. With no items at all it becomes -1.
    list->setList(Array<std::string>{"walk"});
    EXPECT_EQ(index, 0) << "the index is pulled into the new items";
    list->setList(Array<std::string>());
    EXPECT_EQ(index, -1);
    // After append then clear the list is empty, yet the test expects index 0, not -1.
    list->append("fly");
    list->clear();
    EXPECT_EQ(list->numItems(), 0);
    EXPECT_EQ(index, 0);
}

TEST_F(GuiDropDownListTest, aPressOpensOneMenuBelowTheListAndReturnChoosesTheHighlight) {
    int index = 1;
    GuiDropDownList* list = addList(4, &index);
    const std::shared_ptr<GuiMenu> menu = openMenu(list);
    ASSERT_TRUE(manager->contains(menu));
    // Opening moves the focus to the menu, and the highlight starts on the bound index.
    EXPECT_EQ(manager->focusedWidget(), menu);
    EXPECT_EQ(menu->highlightedIndex(), 1);
    EXPECT_EQ(menu->numLabels(), 4);
    const Vector2 box = inside(*list, 0, 0);
    // The menu opens 10 px right of the box and 10 px below its bottom edge.
    EXPECT_FLOAT_EQ(menu->rect().x0(), box.x + 10.0f);
    EXPECT_FLOAT_EQ(menu->rect().y0(), box.y + list->clickRect().height() + 10.0f);

    // A press on the list while the menu shows opens no second one.
    const int widgets = manager->size();
    const Vector2 p = inside(*list, 20, 3);
    manager->setFocusedWidget(window);
    frameWithMouseAt(p.x, p.y);
    EXPECT_TRUE(list->onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, p.x, p.y)));
    EXPECT_EQ(manager->size(), widgets);
    manager->setFocusedWidget(menu);
    frameWithMouseAt(p.x, p.y);

    guiEvents();
    // The manager hands keys to the focused menu. Down writes the index at once, but neither the
    // event nor the callback comes until Return.
    EXPECT_TRUE(manager->onEvent(key(TKey::DOWN)));
    EXPECT_EQ(index, 2) << "the list follows the highlight at once";
    EXPECT_TRUE(guiEvents().empty()) << "without an event";
    EXPECT_EQ(callbackRuns, 0);
    // Return gives one callback and one GUI_ACTION, hides the menu and gives the focus back to the
    // list's window.
    EXPECT_TRUE(manager->onEvent(key(TKey::RETURN)));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(callbackRuns, 1);
    const std::vector<TEvent> events = guiEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, TEventType::GUI_ACTION);
    EXPECT_EQ(events[0].gui.control, list);
    EXPECT_FALSE(manager->contains(menu));
    EXPECT_FALSE(menu->visible());
    EXPECT_EQ(manager->focusedWidget(), window) << "the focus goes back to the list's window";
}

TEST_F(GuiDropDownListTest, clickingAnItemChoosesItAndAClickOutsideCancelsAndReachesWhatIsBelow) {
    int index = 0;
    GuiDropDownList* list = addList(3, &index);
    GuiButton* button = window->pane()->addButton("Save...");

    std::shared_ptr<GuiMenu> menu = openMenu(list);
    // The third item: moving the mouse over it highlights it, and a press chooses it.
    const Vector2 second = itemCentre(*menu, 2);
    send(TEventType::MOUSE_MOTION, second.x, second.y);
    EXPECT_EQ(menu->highlightedIndex(), 2);
    guiEvents();
    EXPECT_TRUE(send(TEventType::MOUSE_BUTTON_DOWN, second.x, second.y));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(callbackRuns, 1);
    std::vector<TEvent> events = guiEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, TEventType::GUI_ACTION);
    EXPECT_FALSE(manager->contains(menu));

    menu = openMenu(list);
    ASSERT_TRUE(manager->contains(menu));
    guiEvents();
    const Vector2 onButton = inside(*button, 5, 5);
    // A press outside the menu first cancels it (GUI_CANCEL for the list), then goes on to the
    // button below (GUI_DOWN). The index and the callback count stay as they were.
    EXPECT_TRUE(send(TEventType::MOUSE_BUTTON_DOWN, onButton.x, onButton.y)) << "the button below took the press";
    events = guiEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, TEventType::GUI_CANCEL);
    EXPECT_EQ(events[0].gui.control, list);
    EXPECT_EQ(events[1].type, TEventType::GUI_DOWN);
    EXPECT_EQ(events[1].gui.control, button);
    EXPECT_FALSE(manager->contains(menu));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(callbackRuns, 1);

    menu = openMenu(list);
    guiEvents();
    EXPECT_TRUE(manager->onEvent(key(TKey::ESCAPE)));
    events = guiEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, TEventType::GUI_CANCEL);
    EXPECT_FALSE(manager->contains(menu));

    // The first item is picked like any other.
    menu = openMenu(list);
    const Vector2 first = itemCentre(*menu, 0);
    send(TEventType::MOUSE_MOTION, first.x, first.y);
    EXPECT_EQ(menu->highlightedIndex(), 0);
    EXPECT_TRUE(send(TEventType::MOUSE_BUTTON_DOWN, first.x, first.y));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(callbackRuns, 2);
    EXPECT_FALSE(manager->contains(menu));
}

TEST_F(GuiDropDownListTest, returnBetweenItemsWritesMinusOneAndTheListShowsItsFirstItem) {
    int index = 1;
    GuiDropDownList* list = addList(3, &index);
    const std::shared_ptr<GuiMenu> menu = openMenu(list);
    // Inside the menu's client area but above the first item.
    const Vector2 gap = menu->clientRect().min() + Vector2(5, 1);
    ASSERT_LT(gap.y, (menu->clientRect().min() + menu->pane()->clientRect().min()).y + menu->label(0)->rect().y0());
    send(TEventType::MOUSE_MOTION, gap.x, gap.y);
    // Over no label, the highlight is -1, and Return writes that -1 into the bound index.
    EXPECT_EQ(menu->highlightedIndex(), -1);
    manager->onEvent(key(TKey::RETURN));
    EXPECT_EQ(index, -1);
    EXPECT_EQ(list->selectedValue().text(), "Item 0");
    // Up from -1 first clamps to 0, then wraps to 2, the last item.
    list->onEvent(key(TKey::UP));
    EXPECT_EQ(index, 2) << "clamped to the first item, then up wraps to the last";
}

// Only the drawn box opens the menu: a press on the caption beside it or above the box only focuses the list.
TEST_F(GuiDropDownListTest, aPressBesideTheBoxOpensNoMenu) {
    GuiDropDownList* list = addList(3);
    const Vector2 corner = window->clientRect().min() + window->pane()->clientRect().min() + list->rect().min();
    // The caption must be wider than 10 px and the box must start more than 2 px below the list's
    // top. Otherwise the two points below could land in the box.
    ASSERT_GT(list->captionWidth(), 10.0f);
    ASSERT_GT(list->clickRect().y0(), list->rect().y0() + 2.0f) << "the test skin's box is lower than the list";
    // One point is in the caption, half-way down the list. The other is 20 px past the caption's
    // width but 1 px from the top, above the box.
    for (const Vector2& p : {corner + Vector2(5, list->rect().height() / 2), corner + Vector2(list->captionWidth() + 20, 1)}) {
        EXPECT_TRUE(send(TEventType::MOUSE_BUTTON_DOWN, p.x, p.y));
        send(TEventType::MOUSE_BUTTON_UP, p.x, p.y);
        EXPECT_EQ(window->keyFocusControl(), list);
        // On failure, prints the point's offset from the list's corner.
        EXPECT_FALSE(manager->contains(list->menu())) << p.x - corner.x << ", " << p.y - corner.y;
    }
}

TEST_F(GuiDropDownListTest, theMenusArrowKeysWrapAtBothEnds) {
    int index = 2;
    GuiDropDownList* list = addList(3, &index);
    const std::shared_ptr<GuiMenu> menu = openMenu(list);
    ASSERT_EQ(manager->focusedWidget(), menu);
    // Both arrows go through the manager to the focused menu, and the bound index follows each
    // wrap.
    EXPECT_TRUE(manager->onEvent(key(TKey::DOWN)));
    EXPECT_EQ(menu->highlightedIndex(), 0) << "down from the last item";
    EXPECT_EQ(index, 0);
    EXPECT_TRUE(manager->onEvent(key(TKey::UP)));
    EXPECT_EQ(menu->highlightedIndex(), 2) << "up from the first item";
    EXPECT_EQ(index, 2);
}

// In framed, captioned panes the menu still opens 10 pixels right of and below the box as it is drawn.
TEST_F(GuiDropDownListTest, aMenuOpensBelowAListInFramedPanes) {
    // Two framed panes, one in the other, so the list's box is shifted by each pane's frame and
    // caption.
    GuiPane* lens = window->pane()->addPane("Lens", GuiTheme::PaneStyle::ORNATE);
    GuiPane* focus = lens->addPane("Focus", GuiTheme::PaneStyle::SIMPLE);
    GuiDropDownList* list = focus->addDropDownList("Path", Array<std::string>{"a", "b"});
    Vector2 box = window->clientRect().min() + list->clickRect().min();
    // Adds the client origin of every container up to the root pane, which inside() would leave
    // out.
    for (const GuiContainer* c = list->parent(); c != nullptr; c = c->parent()) {
        box += c->clientRect().min();
    }
    // If the frames moved nothing, the test could not tell a right offset from a wrong one.
    ASSERT_NE(focus->clientRect().min(), focus->rect().min()) << "the fixture's panes are framed";
    frameWithMouseAt(box.x + 20, box.y + 3);
    EXPECT_TRUE(send(TEventType::MOUSE_BUTTON_DOWN, box.x + 20, box.y + 3));
    const std::shared_ptr<GuiMenu> menu = list->menu();
    ASSERT_TRUE(manager->contains(menu));
    EXPECT_FLOAT_EQ(menu->rect().x0(), box.x + 10.0f);
    EXPECT_FLOAT_EQ(menu->rect().y0(), box.y + list->clickRect().height() + 10.0f);
}

TEST_F(GuiDropDownListTest, menusStayInsideTheOSWindow) {
    int index = 0;
    GuiDropDownList* list = addList(3, &index);
    const std::shared_ptr<GuiMenu> menu = list->menu();
    const Vector2 size = menu->rect().extent();
    // Shown at (790, 590), the menu is pushed back so its far corner sits at (800, 600). For
    // example, a menu 120 wide starts at x 680.
    menu->show(manager, window, list, Vector2(790, 590));
    EXPECT_FLOAT_EQ(menu->rect().x0(), 800 - size.x);
    EXPECT_FLOAT_EQ(menu->rect().y0(), 600 - size.y);
    menu->hide();

    // Taller than the OS window (which this list has no device to ask for): it sits at the top.
    GuiDropDownList* tall = addList(40, &index);
    const std::shared_ptr<GuiMenu> tallMenu = tall->menu();
    ASSERT_GT(tallMenu->rect().height(), 600.0f);
    tallMenu->show(manager, window, tall, Vector2(-20, 300));
    EXPECT_FLOAT_EQ(tallMenu->rect().x0(), 0.0f);
    EXPECT_FLOAT_EQ(tallMenu->rect().y0(), 0.0f);
    tallMenu->hide();
}

TEST_F(GuiDropDownListTest, aShowingMenuLeavesWhenItsItemsChangeOrItsListIsDestroyed) {
    int index = 0;
    GuiDropDownList* list = addList(3, &index);
    const std::shared_ptr<GuiMenu> menu = openMenu(list);
    ASSERT_TRUE(manager->contains(menu));
    // New items while the menu is open take that menu out of the manager. The list then holds a
    // new menu with 2 labels.
    list->setList(Array<std::string>{"a", "b"});
    EXPECT_FALSE(manager->contains(menu)) << "it showed the old items";
    EXPECT_NE(list->menu(), menu) << "a new menu for the new items";
    EXPECT_EQ(list->menu()->numLabels(), 2);

    const std::shared_ptr<GuiMenu> second = openMenu(list);
    ASSERT_TRUE(manager->contains(second));
    // The window is removed from the manager and the fixture's pointer is dropped. The open menu
    // must then be gone from the manager too.
    manager->remove(window);
    window.reset();
    EXPECT_FALSE(manager->contains(second)) << "no menu may name a list that is gone";
}

} // namespace
} // namespace Tarrow
