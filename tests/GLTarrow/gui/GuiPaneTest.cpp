// Panes without a GPU: where new children go, rows, forced child sizes, labels, packing, growth of
// the ancestors and the window, and which child a point hits.
#include "GuiTestFixture.h"

#include <GLTarrow/gui/GuiButton.h>
#include <GLTarrow/gui/GuiCheckBox.h>
#include <GLTarrow/gui/GuiFunctionBox.h>
#include <GLTarrow/gui/GuiLabel.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/gui/GuiRadioButton.h>

namespace Tarrow {
namespace {

class GuiPaneTest : public TarrowTest::GuiTestFixture {
protected:
    void SetUp() override {
        GuiTestFixture::SetUp();
        window = GuiWindow::create("Control Window", theme, Rect2D::xywh(0, 0, 40, 40), GuiTheme::WindowStyle::NORMAL);
        pane = window->pane();
    }

    // Each radio button this helper adds is bound to the fixture's shared `choice` with the value
    // 0. Only TOOL style, as the first test shows, continues the current row instead of starting a
    // new line.
    GuiRadioButton* radio(GuiPane* into, const char* caption, GuiTheme::RadioButtonStyle style =
                                                                GuiTheme::RadioButtonStyle::NORMAL) {
        return into->addRadioButton(caption, 0, Pointer<int>(&choice), style);
    }

    // Declared before `window`, so it is destroyed after the window and the buttons bound to it.
    int choice = 0;
    std::shared_ptr<GuiWindow> window;
    // Owned by the window; it dangles once `window` is reset, as in the deletion test.
    GuiPane* pane = nullptr;
};

// Default layout trace: a 4-pixel margin, and each NORMAL radio is 215x25. The rows then start at
// y 4, 29, 54 and 79, and the label sits at y 104.
TEST_F(GuiPaneTest, childrenGoBelowEachOtherOrAlongAnOpenRow) {
    const GuiRadioButton* first = radio(pane, "Output");
    EXPECT_EQ(first->rect(), Rect2D::xyxy(4, 4, 219, 29)) << "the first child of an empty pane";
    const GuiRadioButton* second = radio(pane, "Signed CoC");
    // The second button is the first one moved down by its height of 25, so rows touch.
    EXPECT_EQ(second->rect(), Rect2D::xywh(4, 29, 215, 25)) << "no gap between rows";

    // A tool-style control continues the row of the previous one even in vertical layout.
    const GuiRadioButton* tool = radio(pane, "CoC", GuiTheme::RadioButtonStyle::TOOL);
    // It starts at x 219, the right edge of "Signed CoC", on that button's row at y 29.
    EXPECT_EQ(tool->rect().min(), Vector2(219, 29));
    EXPECT_EQ(tool->rect().height(), 25.0f);

    // Children between beginRow and endRow sit side by side. The child after endRow drops to y 79,
    // which is 54 + 25.
    pane->beginRow();
    const GuiRadioButton* rowStart = radio(pane, "Region");
    const GuiRadioButton* rowNext = radio(pane, "Input");
    pane->endRow();
    EXPECT_EQ(rowStart->rect().min(), Vector2(4, 54)) << "a row starts on a new line";
    EXPECT_EQ(rowNext->rect().min(), Vector2(219, 54)) << "and continues to the right";
    const GuiRadioButton* after = radio(pane, "Blurry Buffer");
    EXPECT_EQ(after->rect().min(), Vector2(4, 79));

    // A label does not grow the pane but counts for the next row.
    const Rect2D before = pane->rect();
    const GuiLabel* label = pane->addLabel("Depth of Field");
    EXPECT_EQ(label->rect().min(), Vector2(4, 104));
    EXPECT_GE(label->rect().height(), 25.0f);
    EXPECT_EQ(pane->rect(), before) << "labels do not grow the pane";
    // The label's bottom becomes the next child's top, so it still advances the layout cursor even
    // though it left the pane's rectangle unchanged.
    EXPECT_EQ(radio(pane, "Mid + Far")->rect().min(), Vector2(4, label->rect().y1()));
}

TEST_F(GuiPaneTest, forcedChildSizesAndFactorySizes) {
    // The results that follow show the four values as width 100, height 30, caption width 40, and
    // a caption height of -1 that keeps the default 20.
    pane->setNewChildSize(100, 30, 40, -1);
    const GuiRadioButton* sized = radio(pane, "Output");
    EXPECT_EQ(sized->rect(), Rect2D::xywh(4, 4, 100, 30));
    EXPECT_EQ(sized->captionWidth(), 40.0f);
    EXPECT_EQ(sized->captionHeight(), 20.0f) << "-1 leaves the caption height";
    // Even with a forced caption width of 40, an empty caption gives a caption width of 0.
    const GuiRadioButton* uncaptioned = radio(pane, "");
    EXPECT_EQ(uncaptioned->captionWidth(), 0.0f) << "a control without caption keeps 0";

    // Buttons are first placed at the forced size, then sized by their factory.
    const GuiButton* button = pane->addButton("Go");
    // The button lands at y 64, which is 4 plus two forced rows of 30. Its extent is the larger of
    // 80x25 and the theme's minimum for "Go", not the forced 100x30.
    const Vector2 m = theme->minButtonSize("Go", GuiTheme::ButtonStyle::NORMAL);
    EXPECT_EQ(button->rect(), Rect2D::xywh(4, 64, std::max(80.0f, m.x), std::max(25.0f, m.y)));
    // Without arguments the forced size is cleared, and later children get the factory sizes, 25
    // pixels tall.
    pane->setNewChildSize();
    bool flag = false;
    const GuiCheckBox* tool = pane->addCheckBox("Lock", &flag, GuiTheme::CheckBoxStyle::TOOL);
    EXPECT_EQ(tool->rect().extent(),
              Vector2(std::max(theme->minButtonSize("Lock", GuiTheme::ButtonStyle::TOOL).x, 50.0f), 25.0f));
    int plain = 0;
    const GuiRadioButton* memory = pane->addRadioButton("Near", 1, &plain);
    EXPECT_EQ(memory->rect().extent(), Vector2(theme->minButtonSize("Near", GuiTheme::ButtonStyle::NORMAL).x, 25.0f))
        << "the plain-pointer overload sizes a NORMAL radio button to its caption";
}

// The box starts at the margin with the default width of 215. The client area covers its far
// corner without any call to pack.
TEST_F(GuiPaneTest, aFunctionBoxIsFixedWidthAndGrowsThePaneWithoutAPack) {
    Spline<float> curve;
    curve.append(0.0f, 0.0f);
    const GuiFunctionBox* box = pane->addFunctionBox("Tone Curve", &curve);
    EXPECT_EQ(box->rect().min(), Vector2(4, 4));
    EXPECT_EQ(box->rect().width(), 215.0f);
    EXPECT_GE(pane->clientRect().width(), box->rect().x1());
    EXPECT_GE(pane->clientRect().height(), box->rect().y1());
}

// Worked frame numbers: the child's rectangle starts at (5, 17). Its client area adds the pad (1,
// 2) and the 11-pixel caption again, giving (6, 30). Two radios give contents of 219 by 54, which
// is 4 + 215 wide and 4 + 25 + 25 tall.
TEST_F(GuiPaneTest, panesGrowTheirAncestorsAndTheWindowAndPackToTheirChildren) {
    GuiPane* child = pane->addPane("Visualize", GuiTheme::PaneStyle::SIMPLE);
    // The SIMPLE frame pads (1, 2)-(3, 4) with an 11-pixel caption; an empty client area at the next position.
    EXPECT_EQ(child->rect().min(), Vector2(4 + 1, 4 + 2 + 11));
    EXPECT_EQ(child->clientRect().min(), Vector2(6, 6 + 11 + 2 + 11)) << "pane rectangle plus its client pads";
    radio(child, "Output");
    radio(child, "Signed CoC");
    EXPECT_EQ(child->contentsExtent(), Vector2(219, 54));
    EXPECT_GE(child->clientRect().width(), 219.0f);
    EXPECT_GE(child->clientRect().height(), 54.0f);
    EXPECT_GE(pane->clientRect().width(), child->rect().x1()) << "the root pane grew";
    EXPECT_GE(window->clientRect().width(), pane->rect().x1()) << "and the window with it";

    // The child is first made oversized so that pack has to shrink it.
    child->setRect(Rect2D::xywh(child->rect().x0(), child->rect().y0(), 500, 400));
    child->pack();
    EXPECT_EQ(child->clientRect().extent(), Vector2(219, 54)) << "packed to its children";
    // 219 + 1 + 3 = 223 wide and 54 + 2 + 4 + 11 = 71 tall.
    EXPECT_EQ(child->rect().extent(), Vector2(219 + 1 + 3, 54 + 2 + 4 + 11)) << "plus the frame and caption";

    // Packing the window fits its client area to the root pane, and the root pane to its single
    // child.
    window->pack();
    EXPECT_EQ(window->clientRect().extent(), pane->rect().extent());
    EXPECT_EQ(pane->rect().max(), child->rect().max()) << "the root pane packs to its child";
}

// A new pane spans its parent's client area with the same margin on the right as on the left.
TEST_F(GuiPaneTest, aNewPaneKeepsItsLeftMarginOnTheRight) {
    // The pane is 300 wide, so a left margin of 4 mirrored on the right ends at 296. SIMPLE adds
    // its pad of 1, giving 5 and 295.
    pane->setRect(Rect2D::xywh(0, 0, 300, 200));
    const struct {
        GuiTheme::PaneStyle style;
        const char* caption;
        float x0, x1;
    } cases[] = {
        {GuiTheme::PaneStyle::NONE, "", 4, 296},
        {GuiTheme::PaneStyle::SIMPLE, "Visualize", 5, 295},  // its frame's left pad is 1
    };
    for (const auto& c : cases) {
        const GuiPane* child = pane->addPane(c.caption, c.style);
        EXPECT_EQ(child->rect().x0(), c.x0) << c.caption;
        EXPECT_EQ(child->rect().x1(), c.x1) << c.caption;
    }
}

// The child overhangs the root pane without the root growing. increaseBounds therefore only
// touches ancestors when the child itself has to grow.
TEST_F(GuiPaneTest, growthOnlyWhereTheClientAreaFallsShort) {
    // Placed by hand past the root pane, which did not grow for it.
    GuiPane* child = pane->addPane("", GuiTheme::PaneStyle::NONE);
    child->setRect(Rect2D::xywh(4, 4, 300, 250));
    const Rect2D root = pane->rect();
    const Rect2D windowRect = window->rect();
    ASSERT_LT(root.x1(), child->rect().x1());
    const Vector2 client = child->clientRect().extent();

    child->increaseBounds(client);
    // Asking for the current extent changes nothing in the child or above it, even though the
    // child already overhangs the root.
    EXPECT_EQ(child->clientRect().extent(), client) << "reached already";
    EXPECT_EQ(pane->rect(), root) << "nothing new for the ancestors";
    EXPECT_EQ(window->rect(), windowRect);

    child->increaseBounds(client + Vector2(0, 1));
    EXPECT_EQ(child->clientRect().extent(), client + Vector2(0, 1)) << "one pixel short in height";
    EXPECT_GE(pane->clientRect().width(), child->rect().x1()) << "the ancestors take the new corner";
    EXPECT_GE(pane->clientRect().height(), child->rect().y1());
}

TEST_F(GuiPaneTest, aPaneOfOnlyLabelsGrowsOnlyWhenPacked) {
    GuiPane* child = pane->addPane("", GuiTheme::PaneStyle::NONE);
    const Rect2D before = child->rect();
    child->addLabel("one");
    child->addLabel("two");
    EXPECT_EQ(child->rect(), before);
    child->pack();
    EXPECT_EQ(child->clientRect().extent(), child->contentsExtent());
    // Each label is at least 25 tall (see the first test), so two of them after the 4-pixel margin
    // exceed 50.
    EXPECT_GT(child->contentsExtent().y, 50.0f);
}

TEST_F(GuiPaneTest, aLabelQueuesItsTextWrappedAtItsWidthAndAligned) {
    GuiLabel* label = pane->addLabel("Depth of field of the lens", TFont::ANCHOR_RIGHT, TFont::ANCHOR_BOTTOM);
    label->setRect(Rect2D::xywh(10, 20, 60, 30));
    // With a null render device the label only queues its text in the theme. The queue is read
    // back per font.
    label->render(nullptr, theme);
    const Array<GuiTheme::Text> queued = theme->delayedTexts(theme->defaultTextStyle().font);
    ASSERT_EQ(queued.size(), 1);
    EXPECT_EQ(queued[0].text, "Depth of field of the lens");
    EXPECT_EQ(queued[0].wrapWidth, 60.0f) << "a label wraps its words inside its own width";
    // The rectangle's max corner (10 + 60, 20 + 30) is the anchor point for right and bottom
    // alignment.
    EXPECT_EQ(queued[0].position, Vector2(70, 50));
    EXPECT_EQ(queued[0].xAlign, TFont::ANCHOR_RIGHT);
    EXPECT_EQ(queued[0].yAlign, TFont::ANCHOR_BOTTOM);
    EXPECT_EQ(queued[0].color, theme->defaultTextStyle().color);

    // Disabled, it is drawn in the disabled style.
    ASSERT_NE(theme->defaultDisabledTextStyle().color, theme->defaultTextStyle().color);
    label->setEnabled(false);
    label->render(nullptr, theme);
    const Array<GuiTheme::Text> disabled = theme->delayedTexts(theme->defaultTextStyle().font);
    // The queue accumulates: the second render appends, so the disabled entry is at index 1.
    ASSERT_EQ(disabled.size(), 2);
    EXPECT_EQ(disabled[1].color, theme->defaultDisabledTextStyle().color);
}

// Geometry: inner spans 4..104, a spans x 10..60 and b spans x 20..70, both y 10..30. The point
// (30, 20) lies in a and b. The point (15, 15) lies in a and inner.
TEST_F(GuiPaneTest, theLaterChildWinsAHitAndControlsWinOverContainers) {
    GuiPane* inner = pane->addPane("", GuiTheme::PaneStyle::NONE);
    inner->setRect(Rect2D::xywh(4, 4, 100, 100));
    GuiRadioButton* innerButton = radio(inner, "inner");
    GuiRadioButton* a = radio(pane, "a");
    GuiRadioButton* b = radio(pane, "b");
    a->setRect(Rect2D::xywh(10, 10, 50, 20));
    b->setRect(Rect2D::xywh(20, 10, 50, 20));

    GuiControl* hit = nullptr;
    pane->findControlUnderMouse(Vector2(30, 20), hit);
    EXPECT_EQ(hit, b) << "overlapping controls: the later one";
    // Resetting before each query keeps a previous result from passing the next check.
    hit = nullptr;
    pane->findControlUnderMouse(Vector2(15, 15), hit);
    EXPECT_EQ(hit, a) << "a control before the container below it";
    hit = nullptr;
    // The button's rectangle is in inner's client coordinates, so adding inner's client corner
    // converts it to the root pane's coordinates.
    pane->findControlUnderMouse(innerButton->rect().min() + inner->clientRect().min() + Vector2(1, 1), hit);
    EXPECT_EQ(hit, innerButton) << "children of child panes, in their client coordinates";
    hit = nullptr;
    // (70, 30) is b's max corner, 20 + 50 by 10 + 20, so the edges count as inside.
    pane->findControlUnderMouse(Vector2(70, 30), hit);
    EXPECT_EQ(hit, b) << "the right and bottom edges hit";
    GuiRadioButton* hidden = radio(pane, "c");
    hidden->setRect(Rect2D::xywh(110, 50, 20, 20));
    hidden->setVisible(false);
    hit = nullptr;
    // (120, 60) lies only in the hidden control, which spans 110..130 by 50..70. It is outside
    // inner.
    pane->findControlUnderMouse(Vector2(120, 60), hit);
    EXPECT_EQ(hit, nullptr) << "hidden controls are not hit, and the pane itself never is";
}

// A pane that says when it is deleted.
class WatchedPane : public GuiPane {
public:
    // The flag must outlive the pane, because the destructor writes through it.
    WatchedPane(GuiContainer* parent, bool* deleted)
        : GuiPane(parent, "", Rect2D::xywh(0, 0, 10, 10), GuiTheme::PaneStyle::NONE), m_deleted(deleted) {}
    ~WatchedPane() override { *m_deleted = true; }

private:
    bool* m_deleted;
};

TEST_F(GuiPaneTest, aPaneDeletesTheContainersItHoldsWithItself) {
    bool deleted = false;
    GuiPane* outer = pane->addPane("", GuiTheme::PaneStyle::NONE);
    // The test never deletes the WatchedPane itself; the expectation after the reset shows that
    // outer's destruction removes it.
    outer->addCustom(new WatchedPane(outer, &deleted));
    EXPECT_FALSE(deleted);
    // After this, `pane` dangles and must not be used.
    window.reset();
    EXPECT_TRUE(deleted) << "the window's pane deleted its child pane, and that one its own child";
}

TEST_F(GuiPaneTest, controlGeometryHelpers) {
    GuiRadioButton* c = radio(pane, "x");
    c->setRect(Rect2D::xywh(4, 10, 30, 20));
    // (0, 0) maps to 4 + 0 + 0 by 10 plus the root pane's y corner, because the window here sits
    // at the origin.
    EXPECT_EQ(c->toGWindowCoords(Vector2(0, 0)), Vector2(4, 10) + pane->rect().min() + window->rect().min())
        << "client insets of the window and the pane are not added";
    c->moveBy(2, 3);
    EXPECT_EQ(c->rect(), Rect2D::xywh(6, 13, 30, 20));
    c->setWidth(-10);
    // The width of -10 puts x1 at 6 - 10 = -4. The rectangle reports the smaller value as x0.
    EXPECT_EQ(c->rect(), Rect2D::xyxy(-4, 13, 6, 33)) << "corners are sorted";
    c->setCaption("");
    EXPECT_EQ(c->captionWidth(), 0.0f);
    EXPECT_EQ(c->captionHeight(), 0.0f);
    c->setCaption("again");
    // A non-empty caption returns to the default caption size of 80 by 20.
    EXPECT_EQ(c->captionWidth(), 80.0f);
    EXPECT_EQ(c->captionHeight(), 20.0f);

    // Nested in a pane of a window away from the corner: every container and the window add their place.
    const std::shared_ptr<GuiWindow> placed =
        GuiWindow::create("Placed", theme, Rect2D::xywh(37, 58, 200, 200), GuiTheme::WindowStyle::NORMAL);
    GuiPane* inner = placed->pane()->addPane("", GuiTheme::PaneStyle::NONE);
    inner->setRect(Rect2D::xywh(11, 23, 150, 100));
    GuiRadioButton* nested = radio(inner, "nested");
    nested->setRect(Rect2D::xywh(5, 7, 30, 20));
    // Trace: 1 + 5 + 11 + 37 = 54 and 2 + 7 + 23 + 58 = 90, offset further by the root pane's
    // corner.
    EXPECT_EQ(nested->toGWindowCoords(Vector2(1, 2)),
              Vector2(1 + 5 + 11 + 37, 2 + 7 + 23 + 58) + placed->pane()->rect().min());

    // Framed and captioned, the panes still add the corners of their rectangles, not of their client areas.
    GuiPane* framed = placed->pane()->addPane("Lens", GuiTheme::PaneStyle::ORNATE);
    framed->setRect(Rect2D::xywh(11, 23, 150, 100));
    GuiPane* innerFramed = framed->addPane("Focus", GuiTheme::PaneStyle::SIMPLE);
    innerFramed->setRect(Rect2D::xywh(3, 4, 100, 60));
    // A nonzero client inset is what makes the check below distinguish rectangle corners from
    // client corners.
    ASSERT_NE(innerFramed->clientRect().min(), innerFramed->rect().min());
    GuiRadioButton* deep = radio(innerFramed, "deep");
    deep->setRect(Rect2D::xywh(5, 7, 30, 20));
    // Trace: 1 + 5 + 3 + 11 + 37 = 57 and 2 + 7 + 4 + 23 + 58 = 94; the frames and captions add
    // nothing.
    EXPECT_EQ(deep->toGWindowCoords(Vector2(1, 2)),
              Vector2(1 + 5 + 3 + 11 + 37, 2 + 7 + 4 + 23 + 58) + placed->pane()->rect().min());
}

} // namespace
} // namespace Tarrow
