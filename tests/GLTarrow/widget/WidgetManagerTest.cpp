/*
 * Tests WidgetManager through RecordingWidget, which logs each callback under its name in a vector
 * shared by the fixture and can consume events or run a test-supplied action when one arrives. The
 * fixture keeps a map from widget pointer to name, so order() can turn the manager's stacking
 * list, back to front, into names. The tests cover where additions go relative to the focused
 * widget, how depths are renumbered after reordering, and how changes requested during an event
 * walk show in contains() but are applied to the list only when the walk ends, in request order.
 * They also cover routing (broadcast, focused widget first, stop at the first taker), the order of
 * the per-frame callbacks, and GUI events climbing containers into the window's queue.
 */
#include "../window/FakeWindow.h"

#include <GLTarrow/gui/GuiContainer.h>
#include <GLTarrow/gui/GuiWindow.h>
#include <GLTarrow/widget/WidgetManager.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Tarrow {
namespace {

using TarrowTest::FakeWindow;

// The log pointer must outlive the widget; every widget built by the fixture writes into the
// fixture's log.
class RecordingWidget : public Widget {
public:
    RecordingWidget(std::string name, std::vector<std::string>* log) : m_name(std::move(name)), m_log(log) {}

    static std::shared_ptr<RecordingWidget> create(std::string name, std::vector<std::string>* log) {
        return std::make_shared<RecordingWidget>(std::move(name), log);
    }

    bool onEvent(const TEvent& event) override {
        // The name is logged before the action runs, so arrival order is recorded even when the
        // action removes the widget.
        m_log->push_back(m_name);
        if (onEventAction) {
            onEventAction(event);
        }
        // true stops the walk at this widget.
        return consumes;
    }

    void onPose(Array<std::shared_ptr<Surface>>&, Array<std::shared_ptr<Surface2D>>&) override {
        m_log->push_back("pose " + m_name);
    }
    void onSimulation(double, double, double) override { m_log->push_back("simulate " + m_name); }
    void onAI() override { m_log->push_back("ai " + m_name); }
    void onNetwork() override { m_log->push_back("network " + m_name); }
    void onAfterEvents() override { m_log->push_back("after " + m_name); }
    void onUserInput(UserInput*) override { m_log->push_back("input " + m_name); }

    // A negative ownDepth, the default -1, keeps the depth the manager assigned.
    float depth() const override { return ownDepth >= 0.0f ? ownDepth : Widget::depth(); }

    bool consumes = false;
    float ownDepth = -1.0f;
    std::function<void(const TEvent&)> onEventAction;

private:
    std::string m_name;
    std::vector<std::string>* m_log;
};

class WidgetManagerTest : public ::testing::Test {
protected:
    std::shared_ptr<RecordingWidget> widget(const std::string& name) { return RecordingWidget::create(name, &log); }

    /** The stacking order as names, back to front. */
    std::vector<std::string> order() const {
        std::vector<std::string> names;
        for (int i = 0; i < manager->size(); ++i) {
            // nameOf.at throws std::out_of_range for a widget that was not made by named(), so
            // order() needs every listed widget to come from named().
            names.push_back(nameOf.at((*manager)[i].get()));
        }
        return names;
    }

    std::shared_ptr<RecordingWidget> named(const std::string& name) {
        auto w = widget(name);
        nameOf[w.get()] = name;
        return w;
    }

    static TEvent eventOf(TEventType type) {
        TEvent event;
        event.type = type;
        return event;
    }

    FakeWindow window;
    // Declared after window so the manager is created from a window that already exists.
    std::shared_ptr<WidgetManager> manager = WidgetManager::create(&window);
    std::vector<std::string> log;
    // Keyed by raw pointer; the shared pointers held by each test keep the widgets alive.
    std::map<const Widget*, std::string> nameOf;
};

TEST_F(WidgetManagerTest, addKeepsTheFocusedWidgetOnTop) {
    auto a = named("A"), f = named("F"), b = named("B");
    manager->add(a);
    manager->add(f);
    manager->add(a);
    // Adding A a second time does not list it twice.
    EXPECT_EQ(order(), (std::vector<std::string>{"A", "F"}));
    EXPECT_EQ(a->manager(), manager.get());

    manager->setFocusedWidget(f, false);
    manager->add(b);
    // The new widget goes in just below a focused widget that is on top.
    EXPECT_EQ(order(), (std::vector<std::string>{"A", "B", "F"}));

    manager->remove(b);
    manager->setFocusedWidget(a, false);
    manager->add(b);
    // When the focused widget is not on top, the new widget simply goes on top.
    EXPECT_EQ(order(), (std::vector<std::string>{"A", "F", "B"}));

    // A focus on a widget outside the list takes no place: additions simply go on top.
    FakeWindow otherWindow;
    const std::shared_ptr<WidgetManager> empty = WidgetManager::create(&otherWindow);
    auto outside = named("O"), c = named("C"), d = named("D");
    empty->setFocusedWidget(outside, true);
    EXPECT_EQ(empty->focusedWidget(), outside);
    EXPECT_EQ(empty->size(), 0);
    empty->add(c);
    empty->add(d);
    ASSERT_EQ(empty->size(), 2);
    EXPECT_EQ((*empty)[0], c);
    EXPECT_EQ((*empty)[1], d);
}

TEST_F(WidgetManagerTest, reorderingRenumbersDepths) {
    auto a = named("A"), b = named("B"), c = named("C");
    manager->add(a);
    manager->add(b);
    manager->add(c);

    manager->moveWidgetToBack(c);
    EXPECT_EQ(order(), (std::vector<std::string>{"C", "A", "B"}));
    // With n widgets, the one at index i from the back gets depth (n - i) / (n + 1): 3/4, 2/4 and
    // 1/4 for three.
    EXPECT_FLOAT_EQ(c->depth(), 0.75f);
    EXPECT_FLOAT_EQ(a->depth(), 0.5f);
    EXPECT_FLOAT_EQ(b->depth(), 0.25f);

    manager->moveWidgetToBack(c);  // already at the back
    EXPECT_EQ(order(), (std::vector<std::string>{"C", "A", "B"}));

    manager->setFocusedWidget(c, false);
    EXPECT_EQ(order(), (std::vector<std::string>{"C", "A", "B"}));
    // Focusing with false leaves the order alone, while true brings the widget to the front.
    manager->setFocusedWidget(c, true);
    EXPECT_EQ(order(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(manager->focusedWidget(), c);
    EXPECT_FLOAT_EQ(c->depth(), 0.25f);

    // Two widgets left: 2/3 and 1/3.
    manager->remove(b);
    EXPECT_FLOAT_EQ(a->depth(), 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(c->depth(), 1.0f / 3.0f);
}

TEST_F(WidgetManagerTest, aWidgetWithItsOwnDepthIsSortedToItsPlace) {
    auto a = named("A"), b = named("B"), c = named("C");
    manager->add(a);
    manager->add(b);
    manager->add(c);
    // 0.9 is deeper than the 0.75 the back slot gets, so once moveWidgetToBack(b) sorts by depth,
    // C goes behind B (0.75) and A (0.5).
    c->ownDepth = 0.9f;  // wants to be at the back
    manager->moveWidgetToBack(b);
    EXPECT_EQ(order(), (std::vector<std::string>{"C", "B", "A"}));
}

TEST_F(WidgetManagerTest, removingClearsFocusAndManager) {
    auto a = named("A"), b = named("B");
    manager->add(a);
    manager->add(b);
    manager->setFocusedWidget(b);
    manager->remove(b);
    EXPECT_EQ(manager->focusedWidget(), nullptr);
    EXPECT_EQ(b->manager(), nullptr);
    EXPECT_EQ(order(), std::vector<std::string>{"A"});

    manager->setFocusedWidget(a);
    // Defocusing a widget that does not hold the focus leaves the focus where it is.
    manager->defocusWidget(b);
    EXPECT_EQ(manager->focusedWidget(), a);
    manager->defocusWidget(a);
    EXPECT_EQ(manager->focusedWidget(), nullptr);
}

TEST_F(WidgetManagerTest, widgetRemovingItselfDuringDispatchStaysUntilTheWalkEnds) {
    auto a = named("A"), b = named("B");
    manager->add(a);
    manager->add(b);
    b->onEventAction = [&](const TEvent&) { manager->remove(b); };
    a->onEventAction = [&](const TEvent&) {
        // Still listed, and so still contained, while the walk goes on.
        EXPECT_EQ(manager->size(), 2);
        EXPECT_TRUE(manager->contains(b));
    };

    // B is on top, so it is offered the event first; neither widget consumes it, so the result is
    // false.
    EXPECT_FALSE(WidgetManager::dispatchEvent(eventOf(TEventType::KEY_DOWN), manager));
    EXPECT_EQ(log, (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(order(), std::vector<std::string>{"A"});
    EXPECT_EQ(b->manager(), nullptr);
}

TEST_F(WidgetManagerTest, changesDuringAWalkApplyInRequestOrder) {
    auto a = named("A"), b = named("B"), c = named("C");
    manager->add(a);
    manager->add(b);
    // Applied in order starting from A, B: add C gives A B C, remove then add C gives A B C again,
    // focusing A to the front gives B C A, and moving B to the back keeps B C A.
    a->onEventAction = [&](const TEvent&) {
        manager->add(c);
        EXPECT_TRUE(manager->contains(c));
        EXPECT_EQ(manager->size(), 2);
        manager->remove(c);
        EXPECT_FALSE(manager->contains(c));
        manager->add(c);
        manager->setFocusedWidget(a, true);
        manager->moveWidgetToBack(b);
    };
    manager->onEvent(eventOf(TEventType::KEY_DOWN));
    EXPECT_EQ(order(), (std::vector<std::string>{"B", "C", "A"}));
    EXPECT_EQ(manager->focusedWidget(), a);

    // clear during a walk empties the list and drops the focus once the walk ends.
    a->onEventAction = [&](const TEvent&) { manager->clear(); };
    manager->onEvent(eventOf(TEventType::KEY_DOWN));
    EXPECT_EQ(manager->size(), 0);
    EXPECT_EQ(manager->focusedWidget(), nullptr);
}

TEST_F(WidgetManagerTest, motionIsBroadcastButDispatchStopsAtTheFirstTaker) {
    auto a = named("A"), b = named("B"), c = named("C");
    for (auto& w : {a, b, c}) {
        w->consumes = true;
        manager->add(w);
    }
    manager->setFocusedWidget(a, false);

    EXPECT_FALSE(manager->onEvent(eventOf(TEventType::MOUSE_MOTION)));
    // Motion reaches every widget, front to back, even though each consumes it and A has the
    // focus.
    EXPECT_EQ(log, (std::vector<std::string>{"C", "B", "A"}));

    // Codes without a producer are broadcast like motion.
    for (int code : {7, 8, 9}) {
        log.clear();
        EXPECT_FALSE(manager->onEvent(eventOf(static_cast<TEventType>(code))));
        EXPECT_EQ(log.size(), 3u) << code;
    }

    log.clear();
    EXPECT_TRUE(WidgetManager::dispatchEvent(eventOf(TEventType::MOUSE_MOTION), manager));
    // dispatchEvent stops at the first taker even for motion, so only C, on top, is asked.
    EXPECT_EQ(log, std::vector<std::string>{"C"});
}

TEST_F(WidgetManagerTest, otherEventsReachTheFocusedWidgetFirst) {
    auto a = named("A"), b = named("B"), c = named("C");
    manager->add(a);
    manager->add(b);
    manager->add(c);
    manager->setFocusedWidget(a, false);

    EXPECT_FALSE(manager->onEvent(eventOf(TEventType::KEY_DOWN)));
    // The focused A comes first, then the rest front to back.
    EXPECT_EQ(log, (std::vector<std::string>{"A", "C", "B"}));

    log.clear();
    b->consumes = true;
    EXPECT_TRUE(manager->onEvent(eventOf(TEventType::KEY_DOWN)));
    // B is the last one asked, so all three are logged; the event is still reported as taken.
    EXPECT_EQ(log, (std::vector<std::string>{"A", "C", "B"}));

    log.clear();
    a->consumes = true;
    EXPECT_TRUE(manager->onEvent(eventOf(TEventType::KEY_DOWN)));
    EXPECT_EQ(log, std::vector<std::string>{"A"});

    // dispatchEvent ignores the focus.
    log.clear();
    EXPECT_TRUE(WidgetManager::dispatchEvent(eventOf(TEventType::KEY_DOWN), manager));
    EXPECT_EQ(log, (std::vector<std::string>{"C", "B"}));
}

TEST_F(WidgetManagerTest, dispatchAsksASecondManagerAfterTheFirst) {
    FakeWindow otherWindow;
    auto second = WidgetManager::create(&otherWindow);
    auto a = named("A"), b = named("B"), c = named("C");
    manager->add(a);
    second->add(c);
    second->add(b);
    b->consumes = true;
    b->onEventAction = [&](const TEvent&) { second->remove(b); };
    // A in the first manager declines, so the second manager is asked; there B is on top, takes
    // the event and removes itself, so C is never asked.
    EXPECT_TRUE(WidgetManager::dispatchEvent(eventOf(TEventType::KEY_UP), manager, second));
    EXPECT_EQ(log, (std::vector<std::string>{"A", "B"})) << "the second manager's walk stops at its taker too";
    EXPECT_EQ(second->size(), 1);

    log.clear();
    EXPECT_FALSE(WidgetManager::dispatchEvent(eventOf(TEventType::KEY_UP), manager, second));
    // Only C is left in the second manager, and with no taker the result is false.
    EXPECT_EQ(log, (std::vector<std::string>{"A", "C"}));
}

TEST_F(WidgetManagerTest, fanOutsRunInTheirOrders) {
    auto a = named("A"), b = named("B");
    manager->add(a);
    manager->add(b);
    Array<std::shared_ptr<Surface>> posed;
    Array<std::shared_ptr<Surface2D>> posed2D;
    manager->onPose(posed, posed2D);
    manager->onSimulation(0.1, 0.1, 0.1);
    manager->onAI();
    manager->onNetwork();
    manager->onAfterEvents();
    manager->onUserInput(nullptr);
    // Posing runs back to front, and every other callback runs front to back.
    EXPECT_EQ(log, (std::vector<std::string>{"pose A", "pose B", "simulate B", "simulate A", "ai B", "ai A", "network B",
                                             "network A", "after B", "after A", "input B", "input A"}));
}

class TestGuiWindow : public GuiWindow {
public:
    TestGuiWindow()
        : GuiWindow("", nullptr, Rect2D::xywh(0, 0, 100, 100), GuiTheme::WindowStyle::NONE, GuiWindow::CLOSE_NONE) {}
};

class ConsumingContainer : public GuiContainer {
public:
    using GuiContainer::GuiContainer;
    void render(RenderDevice*, const std::shared_ptr<GuiTheme>&) const override {}
    // Every offer is counted; when consumes is false the base class decides, and that lets the
    // event go on upward.
    bool onChildControlEvent(const TEvent& event) override {
        ++offered;
        return consumes || GuiContainer::onChildControlEvent(event);
    }
    bool consumes = false;
    int offered = 0;
};

class Button : public GuiControl {
public:
    using GuiControl::GuiControl;
    void render(RenderDevice*, const std::shared_ptr<GuiTheme>&) const override {}
};

TEST_F(WidgetManagerTest, guiEventsClimbThroughContainersBeforeReachingTheQueue) {
    auto guiWindow = std::make_shared<TestGuiWindow>();
    manager->add(guiWindow);
    // Chain: guiWindow, root, pane, button; the button finds its window through its parents.
    ConsumingContainer root(guiWindow.get());
    ConsumingContainer pane(&root);
    Button button(&pane);
    EXPECT_EQ(button.window(), guiWindow.get());

    // Not consumed: climbs through both containers, then lands in the window's queue.
    button.fireEvent(TEventType::GUI_ACTION);
    EXPECT_EQ(pane.offered, 1);
    EXPECT_EQ(root.offered, 1);
    TEvent event;
    // An event no container took lands in the FakeWindow's queue, which pollEvent reads.
    ASSERT_TRUE(window.pollEvent(event));
    EXPECT_EQ(event.type, TEventType::GUI_ACTION);
    EXPECT_EQ(event.gui.control, &button);

    // Consumed by the outer container: nothing reaches the queue.
    root.consumes = true;
    button.fireEvent(TEventType::GUI_CHANGE);
    // Pane saw it and passed it on, and root took it.
    EXPECT_EQ(pane.offered, 2);
    EXPECT_FALSE(window.pollEvent(event));

    // Close and focus events are not offered to containers.
    button.fireEvent(TEventType::GUI_CLOSE);
    button.fireEvent(TEventType::GUI_KEY_FOCUS);
    // The count is still 2, so pane was offered neither event.
    EXPECT_EQ(pane.offered, 2);
    ASSERT_TRUE(window.pollEvent(event));
    EXPECT_EQ(event.type, TEventType::GUI_CLOSE);
    ASSERT_TRUE(window.pollEvent(event));
    EXPECT_EQ(event.type, TEventType::GUI_KEY_FOCUS);

    // A control in a window that is not under a manager fires into nothing.
    manager->remove(guiWindow);
    // With the GuiWindow out of the manager, the control's event reaches no queue.
    button.fireEvent(TEventType::GUI_ACTION);
    EXPECT_FALSE(window.pollEvent(event));
}

} // namespace
} // namespace Tarrow
