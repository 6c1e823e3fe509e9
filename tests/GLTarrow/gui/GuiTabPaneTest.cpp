// Tab panes without a GPU: tab ids, the bound selection written by the tab buttons, the list of
// tabs whose index is the id itself, and the list in place of buttons that do not fit.
#include "GuiTestFixture.h"

#include <GLTarrow/gui/GuiDropDownList.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/gui/GuiRadioButton.h>
#include <GLTarrow/gui/GuiTabPane.h>
#include <GLTarrow/window/TKey.h>

namespace Tarrow {
namespace {

// Fixture that adds one focused GUI window to the manager. Each test builds a tab pane in its
// client pane, drives it with hit tests and events, and reads the layout back in local
// coordinates.
class GuiTabPaneTest : public TarrowTest::GuiTestFixture {
protected:
    void SetUp() override {
        GuiTestFixture::SetUp();
        window = GuiWindow::create("Debug Camera", theme, Rect2D::xywh(20, 20, 400, 300));
        manager->add(window);
        manager->setFocusedWidget(window);
        // This first input pass lets the manager take in the new window and its focus before any
        // test runs.
        frameWithMouseAt(0, 0);
    }

    /** Runs a hit test at a point inside the tab pane, as every frame's input pass does. */
    void nextFrame(GuiTabPane* tabs) {
        GuiControl* ignored = nullptr;
        // The hit result is discarded. The tests call this after changing the selection, the width
        // or the position. Content visibility and the switch between buttons and list are only
        // checked after it.
        tabs->findControlUnderMouse(tabs->rect().min(), ignored);
    }

    // Finds the i-th tab button by walking the bar left to right. It returns nullptr if any probe
    // misses or the control found is not a radio button.
    GuiRadioButton* tabButton(GuiTabPane* tabs, int i) {
        GuiControl* hit = nullptr;
        // The buttons sit in one row along the top of the bar.
        GuiPane* bar = tabs->tabButtonPane();
        float x = 4.0f;
        for (int k = 0; k <= i; ++k) {
            hit = nullptr;
            // Each probe sits 2 px past the previous button's right edge and 10 px down. The bar's
            // own offset is added because the bar takes points in the tab pane's coordinates. For
            // example, if button 0 spans 4..60, the first probe at x 6 hits it and x becomes 60.
            // The next probe, at 62, lands on button 1.
            bar->findControlUnderMouse(bar->rect().min() + Vector2(x + 2.0f, 10.0f), hit);
            if (hit != nullptr) {
                x = hit->rect().x1();
            }
        }
        return dynamic_cast<GuiRadioButton*>(hit);
    }

    std::shared_ptr<GuiWindow> window;
};

TEST_F(GuiTabPaneTest, anUnboundTabPaneNumbersItsTabsAndStartsOnTheFirst) {
    GuiTabPane* tabs = window->pane()->addTabPane();
    tabs->addTab("Film");
    tabs->addTab("Depth of Field");
    tabs->addTab("Motion Blur");
    ASSERT_EQ(tabs->numTabs(), 3);
    EXPECT_EQ(tabs->tabId(0), 0);
    EXPECT_EQ(tabs->tabId(2), 2);
    EXPECT_EQ(tabs->selectedTabId(), 0);
    EXPECT_TRUE(tabs->contentPane(0)->visible());
    EXPECT_FALSE(tabs->contentPane(1)->visible());
    GuiRadioButton* second = tabButton(tabs, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->id(), 1);
    EXPECT_EQ(second->caption().text(), "Depth of Field");
    GuiRadioButton* third = tabButton(tabs, 2);
    ASSERT_NE(third, nullptr);
    // The third button's right edge is the bar's rightmost content, so a bar that reaches it holds
    // all three.
    EXPECT_GE(tabs->tabButtonPane()->rect().width(), third->rect().x1()) << "the bar holds every button";
    // Without a bound selection, the list starts on the first tab as well.
    EXPECT_EQ(tabs->tabDropDown()->selectedValue().text(), "Film");
}

TEST_F(GuiTabPaneTest, tabButtonsWriteTheirIdAndTheContentFollowsAtTheNextFrame) {
    int selected = 7;
    GuiTabPane* tabs = window->pane()->addTabPane(&selected);
    GuiPane* five = tabs->addTab("Spline", 5);
    GuiPane* seven = tabs->addTab("Projection", 7);
    // With the bound value already 7, the tab added with id 7 is shown as soon as it is added.
    EXPECT_FALSE(five->visible());
    EXPECT_TRUE(seven->visible());

    nextFrame(tabs);
    GuiRadioButton* first = tabButton(tabs, 0);
    ASSERT_NE(first, nullptr);
    // Screen coordinates are the sum of every enclosing offset: window client area, window pane,
    // tab pane, bar, then the button's centre.
    const Vector2 p = window->clientRect().min() + window->pane()->clientRect().min() + tabs->rect().min() +
                      tabs->tabButtonPane()->rect().min() + first->rect().center();
    EXPECT_TRUE(send(TEventType::MOUSE_BUTTON_DOWN, p.x, p.y));
    // The press writes the id at once, but the content panes only change at the next frame.
    EXPECT_EQ(selected, 5);
    nextFrame(tabs);
    EXPECT_TRUE(five->visible());
    EXPECT_FALSE(seven->visible());

    // The list's index is the bound id itself: 5 and 7 lie past its two items.
    tabs->setWidth(tabs->tabButtonPane()->rect().width() - 1.0f);
    nextFrame(tabs);
    ASSERT_TRUE(tabs->tabDropDown()->visible());
    EXPECT_EQ(tabs->tabDropDown()->selectedValue().text(), "Projection");
    // The key goes straight to the list, bypassing the window and the manager.
    tabs->tabDropDown()->onEvent([] {
        TEvent e;
        e.key.type = TEventType::KEY_DOWN;
        e.key.sym = TKey::UP;
        return e;
    }());
    EXPECT_EQ(selected, 0) << "choosing from the list writes a position as the id";

    // A change from outside is picked up at the next frame, like a tab button's write.
    selected = 3;
    nextFrame(tabs);
    EXPECT_FALSE(five->visible());
    EXPECT_FALSE(seven->visible()) << "an id no tab has hides every content pane";
}

TEST_F(GuiTabPaneTest, aPaneNarrowerThanItsTabsShowsTheListInstead) {
    GuiTabPane* tabs = window->pane()->addTabPane();
    tabs->addTab("Film");
    tabs->addTab("Depth of Field");
    tabs->addTab("Motion Blur");
    tabs->addTab("Spline");
    tabs->addTab("Projection");
    const float barWidth = tabs->tabButtonPane()->rect().width();
    tabs->setWidth(barWidth - 20.0f);
    nextFrame(tabs);
    EXPECT_FALSE(tabs->tabButtonPane()->visible());
    ASSERT_TRUE(tabs->tabDropDown()->visible());
    // For a pane 300 wide, the list runs from 75 to 225, 5 px below the top.
    EXPECT_FLOAT_EQ(tabs->tabDropDown()->rect().x0(), tabs->rect().width() / 4.0f);
    EXPECT_FLOAT_EQ(tabs->tabDropDown()->rect().y0(), 5.0f);
    EXPECT_FLOAT_EQ(tabs->tabDropDown()->rect().width(), tabs->rect().width() / 2.0f) << "centred, half as wide";
    GuiControl* onList = nullptr;
    tabs->findControlUnderMouse(tabs->rect().min() + tabs->tabDropDown()->rect().center(), onList);
    EXPECT_EQ(onList, tabs->tabDropDown()) << "a press on the list reaches it";

    // With 40 px to spare, the bar is centred, leaving 20 px on each side.
    tabs->setWidth(barWidth + 40.0f);
    nextFrame(tabs);
    EXPECT_TRUE(tabs->tabButtonPane()->visible());
    EXPECT_FALSE(tabs->tabDropDown()->visible());
    EXPECT_FLOAT_EQ(tabs->tabButtonPane()->rect().x0(), 20.0f) << "centred";

    // Only a pane strictly narrower than the bar gets the list.
    tabs->setWidth(barWidth);
    nextFrame(tabs);
    EXPECT_TRUE(tabs->tabButtonPane()->visible()) << "tabs that fit exactly are shown as tabs";
    EXPECT_FALSE(tabs->tabDropDown()->visible());

    // Hits are found in the tab pane's own coordinates, wherever it sits, and never while it is hidden.
    tabs->setPosition(Vector2(60, 40));
    nextFrame(tabs);
    GuiRadioButton* first = tabButton(tabs, 0);
    ASSERT_NE(first, nullptr);
    const Vector2 onFirst = tabs->rect().min() + tabs->tabButtonPane()->rect().min() + first->rect().center();
    GuiControl* hit = nullptr;
    tabs->findControlUnderMouse(onFirst, hit);
    EXPECT_EQ(hit, first);
    // Once the tab pane is hidden, the same point hits nothing.
    tabs->setVisible(false);
    hit = nullptr;
    tabs->findControlUnderMouse(onFirst, hit);
    EXPECT_EQ(hit, nullptr);
}

TEST_F(GuiTabPaneTest, theTabButtonsAreCentredOverThePane) {
    GuiTabPane* tabs = window->pane()->addTabPane();
    tabs->addTab("Film");
    tabs->addTab("Depth of Field");
    tabs->addTab("AO");
    nextFrame(tabs);
    const GuiRadioButton* last = tabButton(tabs, 2);
    ASSERT_NE(last, nullptr);
    const Rect2D& bar = tabs->tabButtonPane()->rect();
    EXPECT_FLOAT_EQ(bar.width(), last->rect().x1()) << "the bar ends with its last button";
    // The bar's own left margin aside, as much room on either side.
    const float left = bar.x0();
    // The bar ends with its last button, so this is the gap between the bar's right edge and the
    // pane's right edge.
    const float right = tabs->rect().width() - (bar.x0() + last->rect().x1());
    EXPECT_FLOAT_EQ(left, right);
}

TEST_F(GuiTabPaneTest, packingEnclosesTheViewPaneAroundTheLargestTab) {
    GuiTabPane* tabs = window->pane()->addTabPane();
    GuiPane* film = tabs->addTab("Film");
    GuiPane* dof = tabs->addTab("Depth of Field");
    // The first tab is the largest: every tab is packed, the first one too.
    dof->addLabel("Enabled");
    for (int i = 0; i < 6; ++i) {
        // Six check boxes make the first tab the tallest. Their bound pointer is only needed to
        // construct them.
        film->addCheckBox("Gamma", Pointer<bool>(static_cast<bool*>(nullptr)));
    }
    tabs->pack();
    const Rect2D& view = tabs->viewPane()->rect();
    EXPECT_FLOAT_EQ(tabs->rect().width(), view.x1());
    EXPECT_FLOAT_EQ(tabs->rect().height(), view.y1());
    EXPECT_GE(tabs->viewPane()->clientRect().height(), film->rect().y1());
    // Each check-box row takes at least 20 px.
    EXPECT_GE(film->rect().height(), 6 * 20.0f);
    nextFrame(tabs);
    // If the bar is 30 px tall, the view pane starts at y 20, 10 px above the bar's bottom.
    EXPECT_FLOAT_EQ(tabs->viewPane()->rect().y0(), tabs->tabButtonPane()->rect().height() - 10.0f)
        << "the tab buttons overlap the top of the view's frame";
}

} // namespace
} // namespace Tarrow
