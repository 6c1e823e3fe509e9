// Scroll bars and scroll panes without a GPU: the end buttons, a held button, bar clicks and thumb
// drags over a content four extents long, content that fits, which bars a pane needs, hit tests
// through the scroll offsets, and packing.
#include "GuiTestFixture.h"

#include <GLTarrow/gui/GuiButton.h>
#include <GLTarrow/gui/GuiLabel.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/gui/GuiScrollBar.h>
#include <GLTarrow/gui/GuiScrollPane.h>

#include <vector>

namespace Tarrow {
namespace {

class GuiScrollPaneTest : public TarrowTest::GuiTestFixture {
protected:
    void SetUp() override {
        GuiTestFixture::SetUp();
        window = GuiWindow::create("Profiler", theme, Rect2D::xywh(50, 50, 400, 400));
        manager->add(window);
        manager->setFocusedWidget(window);
        frameWithMouseAt(0, 0);
        // The test skin: bars 6 pixels thick with 6-pixel end images, viewport inset 1.
        ASSERT_EQ(theme->scrollBarWidth(), 6.0f);
        ASSERT_EQ(theme->textBoxInset(), 1.0f);
    }

    /** A vertical bar 200 pixels long over `offset`; its bar runs from y 16 to 204. */
    GuiScrollBar* makeBar(float content, float extent) {
        GuiScrollBar* bar = new GuiScrollBar(window->pane(), Pointer<float>(&offset), content, extent, true, nullptr);
        window->pane()->addCustom(bar);
        bar->setRect(Rect2D::xyxy(10, 10, 25, 210));
        return bar;
    }

    std::vector<TEventType> fired() {
        std::vector<TEventType> types;
        for (const TEvent& e : drainGuiEvents()) {
            if (e.type != TEventType::GUI_KEY_FOCUS) {
                types.push_back(e.type);
            }
        }
        return types;
    }

    std::shared_ptr<GuiWindow> window;
    float offset = 0.0f;
};

using Types = std::vector<TEventType>;

TEST_F(GuiScrollPaneTest, endButtonsStepOnePercentAndHoldingScrollsThreePercentAFrameUpToTheEnd) {
    GuiScrollBar* bar = makeBar(400, 100);
    EXPECT_FLOAT_EQ(bar->scale(), 3.0f);
    EXPECT_TRUE(bar->onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, 12, 206)));
    EXPECT_FLOAT_EQ(offset, 1.0f);
    EXPECT_EQ(bar->state(), GuiScrollBar::DOWN_PRESSED);
    EXPECT_EQ(fired(), (Types{TEventType::GUI_CHANGE, TEventType::GUI_ACTION}));
    bar->autoScroll();
    EXPECT_FLOAT_EQ(offset, 4.0f);
    for (int i = 0; i < 200; ++i) {
        bar->autoScroll();
    }
    EXPECT_FLOAT_EQ(offset, 300.0f) << "stops at extent x scale";
    EXPECT_TRUE(fired().empty()) << "holding fires nothing";

    // Off the button the scrolling pauses, back on it resumes; the release ends it.
    EXPECT_FALSE(bar->onEvent(mouse(TEventType::MOUSE_BUTTON_UP, 12, 206)));
    EXPECT_EQ(fired(), (Types{TEventType::GUI_ACTION}));
    EXPECT_TRUE(bar->onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, 12, 12)));
    EXPECT_FLOAT_EQ(offset, 299.0f);
    EXPECT_TRUE(bar->onEvent(mouse(TEventType::MOUSE_MOTION, 60, 12)));
    EXPECT_EQ(bar->state(), GuiScrollBar::UP_OUTSIDE);
    bar->autoScroll();
    EXPECT_FLOAT_EQ(offset, 299.0f);
    EXPECT_TRUE(bar->onEvent(mouse(TEventType::MOUSE_MOTION, 12, 12)));
    EXPECT_EQ(bar->state(), GuiScrollBar::UP_PRESSED);
    bar->autoScroll();
    EXPECT_FLOAT_EQ(offset, 296.0f);
    fired();
    EXPECT_FALSE(bar->onEvent(mouse(TEventType::MOUSE_BUTTON_UP, 12, 12)));
    EXPECT_EQ(bar->state(), GuiScrollBar::NONE);
    EXPECT_EQ(fired(), (Types{TEventType::GUI_ACTION}));
    bar->autoScroll();
    EXPECT_FLOAT_EQ(offset, 296.0f);

    // Held long enough, the up button stops at the start.
    bar->onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, 12, 12));
    for (int i = 0; i < 200; ++i) {
        bar->autoScroll();
    }
    EXPECT_EQ(offset, 0.0f);
}

TEST_F(GuiScrollPaneTest, aBarClickCentresTheThumbAndADragClampsAtBothEnds) {
    GuiScrollBar* bar = makeBar(400, 100);
    // The bar is 188 long: one extent of travel is 47 pixels, the thumb's length.
    EXPECT_TRUE(bar->onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, 17, 110)));
    EXPECT_FLOAT_EQ(offset, 150.0f);
    const Rect2D thumb = theme->verticalScrollBarToThumbBounds(theme->verticalScrollBarToBarBounds(bar->rect()),
                                                               bar->position(), bar->scale());
    EXPECT_FLOAT_EQ(thumb.center().y, 110.0f) << "centred on the click";
    EXPECT_EQ(fired(), (Types{TEventType::GUI_CHANGE, TEventType::GUI_ACTION}));

    EXPECT_TRUE(bar->onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, 17, 110)));
    EXPECT_EQ(bar->state(), GuiScrollBar::DRAGGING);
    EXPECT_EQ(fired(), (Types{TEventType::GUI_DOWN, TEventType::GUI_CHANGE}));
    EXPECT_TRUE(bar->onEvent(mouse(TEventType::MOUSE_MOTION, 17, 110 + 47)));
    EXPECT_FLOAT_EQ(offset, 250.0f);
    EXPECT_TRUE(bar->onEvent(mouse(TEventType::MOUSE_MOTION, 300, 400)));
    EXPECT_FLOAT_EQ(offset, 300.0f);
    EXPECT_TRUE(bar->onEvent(mouse(TEventType::MOUSE_MOTION, 17, 0)));
    EXPECT_FLOAT_EQ(offset, 0.0f);
    EXPECT_FALSE(bar->onEvent(mouse(TEventType::MOUSE_BUTTON_UP, 17, 0)));
    EXPECT_EQ(bar->state(), GuiScrollBar::NONE);
    EXPECT_FALSE(bar->onEvent(mouse(TEventType::MOUSE_MOTION, 17, 100))) << "no drag any more";
    EXPECT_FALSE(bar->onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, 40, 100))) << "beside the bar";
}

TEST_F(GuiScrollPaneTest, contentThatFitsNeverScrolls) {
    GuiScrollBar* bar = makeBar(60, 100);
    EXPECT_FLOAT_EQ(bar->scale(), 0.0f);
    for (const Vector2& p : {Vector2(12, 206), Vector2(17, 110), Vector2(17, 30)}) {
        bar->onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, p.x, p.y));
        bar->onEvent(mouse(TEventType::MOUSE_MOTION, p.x, p.y + 80));
        bar->autoScroll();
        bar->onEvent(mouse(TEventType::MOUSE_BUTTON_UP, p.x, p.y));
        EXPECT_FLOAT_EQ(offset, 0.0f);
    }
}

TEST_F(GuiScrollPaneTest, aTallViewPaneNeedsTheBarWhichNarrowsTheViewport) {
    GuiScrollPane* pane = window->pane()->addScrollPane(true, false, 0);
    pane->setSize(200, 200);
    pane->viewPane()->setSize(150, 100);
    EXPECT_FALSE(pane->verticalBarNeeded());
    EXPECT_EQ(pane->viewportBounds(), Rect2D::xyxy(1, 1, 199, 199));
    pane->viewPane()->setSize(150, 300);
    EXPECT_TRUE(pane->verticalBarNeeded());
    EXPECT_FALSE(pane->horizontalBarNeeded());
    EXPECT_EQ(pane->viewportBounds(), Rect2D::xyxy(1, 1, 193, 199));
    EXPECT_EQ(pane->verticalScrollBar()->rect(), Rect2D::xyxy(194, 0, 200, 200));
    EXPECT_EQ(pane->horizontalScrollBar(), nullptr);
}

// Along x a bar works as it does along y: the end buttons step, a click on the bar centres the thumb.
TEST_F(GuiScrollPaneTest, aHorizontalBarStepsAndCentresAlongX) {
    GuiScrollBar* bar = new GuiScrollBar(window->pane(), Pointer<float>(&offset), 400, 100, false, nullptr);
    window->pane()->addCustom(bar);
    bar->setRect(Rect2D::xyxy(10, 10, 210, 25));
    offset = 100.0f;
    EXPECT_TRUE(bar->onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, 12, 12)));
    EXPECT_EQ(bar->state(), GuiScrollBar::UP_PRESSED);
    EXPECT_FLOAT_EQ(offset, 99.0f);
    bar->onEvent(mouse(TEventType::MOUSE_BUTTON_UP, 12, 12));
    EXPECT_TRUE(bar->onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, 206, 12)));
    EXPECT_FLOAT_EQ(offset, 100.0f);
    bar->onEvent(mouse(TEventType::MOUSE_BUTTON_UP, 206, 12));

    // The bar runs from x 16 to 204 like the vertical one along y: the thumb is 47 long and a click
    // at 157 puts its start 2.5 thumb lengths in.
    offset = 0.0f;
    EXPECT_TRUE(bar->onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, 157, 17)));
    EXPECT_FLOAT_EQ(offset, 250.0f);
    const Rect2D thumb = theme->horizontalScrollBarToThumbBounds(theme->horizontalScrollBarToBarBounds(bar->rect()),
                                                                 bar->position(), bar->scale());
    EXPECT_FLOAT_EQ(thumb.center().x, 157.0f);
}

// With both directions on, the horizontal bar counts on the vertical one's room, and two bars
// narrow the viewport on both sides.
TEST_F(GuiScrollPaneTest, aPaneScrollingBothWaysLeavesRoomForBothBars) {
    GuiScrollPane* pane = window->pane()->addScrollPane(true, true, 0);
    pane->setSize(200, 200);
    pane->viewPane()->setSize(196, 50);
    EXPECT_TRUE(pane->horizontalBarNeeded()) << "196 is wider than 200 less a vertical bar";
    EXPECT_FALSE(pane->verticalBarNeeded());
    EXPECT_EQ(pane->viewportBounds(), Rect2D::xyxy(1, 1, 199, 193));
    pane->viewPane()->setSize(300, 300);
    EXPECT_TRUE(pane->verticalBarNeeded());
    EXPECT_TRUE(pane->horizontalBarNeeded());
    EXPECT_EQ(pane->viewportBounds(), Rect2D::xyxy(1, 1, 193, 193));
    // Laid out again, each bar stops where the other begins.
    pane->setSize(200, 200);
    EXPECT_EQ(pane->verticalScrollBar()->rect(), Rect2D::xyxy(194, 0, 200, 194));
    EXPECT_EQ(pane->horizontalScrollBar()->rect(), Rect2D::xyxy(0, 194, 194, 200));
}

TEST_F(GuiScrollPaneTest, controlsInTheViewPaneAreHitWhereTheyAreShownThroughTheOffsets) {
    GuiScrollPane* pane = window->pane()->addScrollPane(true, false, 0);
    pane->setSize(200, 100);
    GuiPane* view = pane->viewPane();
    view->setNewChildSize(190);
    GuiButton* last = nullptr;
    for (int i = 0; i < 8; ++i) {
        last = view->addButton("Item");
    }
    ASSERT_GT(view->rect().height(), 200.0f);
    pane->setVerticalOffset(last->rect().y0() - 40.0f);
    // The button's top is now 40 pixels below the viewport's top, which is 1 below the pane's.
    const Vector2 onScreen = window->clientRect().min() + window->pane()->clientRect().min() + pane->rect().min() +
                             Vector2(1.0f + 20.0f, 1.0f + 40.0f + 5.0f);
    GuiControl* hit = nullptr;
    window->pane()->findControlUnderMouse(onScreen - window->clientRect().min(), hit);
    EXPECT_EQ(hit, last);
    EXPECT_TRUE(send(TEventType::MOUSE_BUTTON_DOWN, onScreen.x, onScreen.y));
    const std::vector<TEvent> events = drainGuiEvents();
    bool down = false;
    for (const TEvent& e : events) {
        down = down || (e.type == TEventType::GUI_DOWN && e.gui.control == last);
    }
    EXPECT_TRUE(down) << "the press reached the button shown there";

    // Content that fits: no bar is drawn, and none hides the content at the right edge.
    GuiScrollPane* small = window->pane()->addScrollPane(true, false, 0);
    small->setSize(120, 100);
    GuiButton* wide = small->viewPane()->addButton("Wide");
    wide->setRect(Rect2D::xywh(0, 0, 117, 25));
    hit = nullptr;
    small->findControlUnderMouse(small->rect().min() + Vector2(115, 10), hit);
    EXPECT_EQ(hit, wide);
}

TEST_F(GuiScrollPaneTest, packingWidensOnlyForAViewPaneWiderThanAHundred) {
    GuiScrollPane* pane = window->pane()->addScrollPane(true, false, 0);
    pane->setSize(120, 90);
    GuiLabel* label = pane->viewPane()->addLabel("Short");
    label->setRect(Rect2D::xywh(0, 0, 76, 25));
    pane->pack();
    EXPECT_FLOAT_EQ(pane->rect().width(), 120.0f);
    label->setRect(Rect2D::xywh(0, 0, 150, 25));
    pane->pack();
    EXPECT_FLOAT_EQ(pane->viewPane()->rect().width(), 150.0f);
    // The bar and the inset on both sides: the view pane shows whole.
    EXPECT_FLOAT_EQ(pane->rect().width(), 150.0f + 6.0f + 2.0f);
    EXPECT_FLOAT_EQ(pane->rect().height(), 90.0f);
}

} // namespace
} // namespace Tarrow
