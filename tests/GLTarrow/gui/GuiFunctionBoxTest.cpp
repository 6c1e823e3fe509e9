// The curve editor without a GPU: what it does to the spline it is given, which point a press picks
// or adds, dragging with its stray-motion guard, and deleting points.
#include "GuiTestFixture.h"

#include <GLTarrow/gui/GuiFunctionBox.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/window/TKey.h>
#include <ThrowingFailureHook.h>

#include <cmath>

namespace Tarrow {
namespace {

/** Arrays sized exactly, so that the sanitizer sees any step past their ends. */
Spline<float> splineOf(std::initializer_list<float> times, std::initializer_list<float> values) {
    // The arrays are assigned directly rather than through append. This lets the tests hand the
    // box unsorted, NaN or out-of-range times and values exactly as written.
    Spline<float> spline;
    spline.time = Array<float>(times);
    spline.control = Array<float>(values);
    return spline;
}

// Copies the times into a std::vector so that whole sequences compare with EXPECT_EQ and print on
// failure.
std::vector<float> timesOf(const Spline<float>& spline) {
    return std::vector<float>(spline.time.begin(), spline.time.end());
}

// Each test makes its own box on the pane of a 300 by 300 window. The box edits the caller's
// spline in place through its pointer, so the tests inspect the spline directly after each call.
class GuiFunctionBoxTest : public TarrowTest::GuiTestFixture {
protected:
    void SetUp() override {
        GuiTestFixture::SetUp();
        window = GuiWindow::create("Curves", theme, Rect2D::xywh(0, 0, 300, 300), GuiTheme::WindowStyle::NORMAL);
    }

    GuiFunctionBox* addBox(Spline<float>& spline) { return window->pane()->addFunctionBox("Tone Curve", &spline); }

    // Mouse events at positions in the box's coordinates, the same space that toPixel returns.
    static TEvent press(const Vector2& p) { return mouse(TEventType::MOUSE_BUTTON_DOWN, p.x, p.y); }
    static TEvent moveTo(const Vector2& p) { return mouse(TEventType::MOUSE_MOTION, p.x, p.y); }
    static TEvent release(const Vector2& p) { return mouse(TEventType::MOUSE_BUTTON_UP, p.x, p.y); }
    // A key press: state 1 marks the key as down.
    static TEvent keyDown(int32_t sym) {
        TEvent event;
        event.key.type = TEventType::KEY_DOWN;
        event.key.sym = sym;
        event.key.state = 1;
        return event;
    }

    std::shared_ptr<GuiWindow> window;
};

TEST_F(GuiFunctionBoxTest, madeByThePaneAtItsOwnHeightWithTheSplinePulledIntoRange) {
    // The values are clamped into [0, 1]: 1.5 becomes 1, -0.2 becomes 0, NaN becomes 0, and 0.5
    // stays. Times 0.5, 0.2, 2.0 and NaN end with the NaN time at 0. The three earlier points sit
    // 0.01 apart below it: -0.01, -0.02, -0.03.
    Spline<float> spline = splineOf({0.5f, 0.2f, 2.0f, NAN}, {1.5f, -0.2f, NAN, 0.5f});
    const GuiFunctionBox* box = addBox(spline);
    // The pane places the box 4 pixels in from its corner at 215 by 120, without the test giving a
    // size.
    EXPECT_EQ(box->rect(), Rect2D::xywh(4, 4, 215, 120));
    EXPECT_EQ(box->captionHeight(), 20.0f);
    EXPECT_EQ(std::vector<float>(spline.control.begin(), spline.control.end()),
              (std::vector<float>{1.0f, 0.0f, 0.0f, 0.5f}));
    // Times increasing; the NaN time went to 0 and pushed the earlier points below 0.
    for (int i = 1; i < spline.size(); ++i) {
        EXPECT_GE(spline.time[i] - spline.time[i - 1], 0.01f - 1e-6f) << i;
    }
    EXPECT_FLOAT_EQ(spline.time[3], 0.0f);
    EXPECT_FLOAT_EQ(spline.time[0], -0.03f) << "squeezed against the start, 0.01 apart outside the range";

    // The plot is the canvas narrowed by 8 pixels in all.
    EXPECT_FLOAT_EQ(box->plotBounds().width(), box->canvasBounds().width() - 8.0f);
    const auto expectPixel = [](const Vector2& actual, const Vector2& expected) {
        EXPECT_NEAR(actual.x, expected.x, 1e-3f);
        EXPECT_NEAR(actual.y, expected.y, 1e-3f);
    };
    // Time grows to the right and value grows upward. So (0, 0) lands on the plot's bottom-left
    // corner and (1, 1) on its top-right.
    expectPixel(box->toPixel(0.0f, 0.0f), Vector2(box->plotBounds().x0(), box->plotBounds().y1()));
    expectPixel(box->toPixel(1.0f, 1.0f), Vector2(box->plotBounds().x1(), box->plotBounds().y0()));
}

TEST_F(GuiFunctionBoxTest, aMovedPointPushesItsNeighboursAndStopsAtTheEnds) {
    struct Case {
        const char* what;
        int index;
        float newTime;
        std::vector<float> expected;
    } cases[] = {
        {"past the right neighbour", 1, 0.8f, {0.0f, 0.8f, 0.81f, 1.0f}},
        {"beyond time 1", 1, 1.5f, {0.0f, 0.98f, 0.99f, 1.0f}},
        // Squeezed against the start, the points stay 0.01 apart below the range.
        {"before time 0", 2, -3.0f, {-0.02f, -0.01f, 0.0f, 1.0f}},
        {"not a number", 2, NAN, {-0.02f, -0.01f, 0.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        Spline<float> spline = splineOf({0.0f, 0.25f, 0.75f, 1.0f}, {0.0f, 0.25f, 0.75f, 1.0f});
        // A fresh box per case, since each case builds its own spline.
        GuiFunctionBox* box = addBox(spline);
        spline.time[c.index] = c.newTime;
        // clampTimes restores order around the index that was changed. Moving point 1 to 0.8
        // passes 0.75, so that neighbour is pushed to 0.81 to keep a 0.01 gap. For 1.5 the last
        // point holds at 1.0, so the points pack down to 0.99 and 0.98. For -3 and for NaN, point
        // 2 goes to 0 and the points before it pack 0.01 apart below 0.
        box->clampTimes(c.index);
        const std::vector<float> times = timesOf(spline);
        ASSERT_EQ(times.size(), c.expected.size());
        for (size_t i = 0; i < times.size(); ++i) {
            EXPECT_NEAR(times[i], c.expected[i], 1e-5f) << c.what << ", point " << i;
        }
    }
}

TEST_F(GuiFunctionBoxTest, aPressSelectsANearPointAddsOneOnTheCurveOrHitsNothing) {
    Spline<float> spline = splineOf({0.0f, 1.0f}, {0.0f, 1.0f});
    GuiFunctionBox* box = addBox(spline);
    const Vector2 start = box->toPixel(0.0f, 0.0f);

    // 8 pixels to the right of point 0 is close enough to select it, and the count stays at 2.
    EXPECT_EQ(box->findOrAddControlPoint(start + Vector2(8.0f, 0.0f)), 0) << "8 pixels from a point";
    EXPECT_EQ(spline.size(), 2);

    // The identity's curve runs diagonally: 8 pixels off it, halfway along, far from both points.
    const Vector2 middle = box->toPixel(0.5f, 0.5f);
    // Both offsets point down and to the right from the curve's middle, 8 pixels long for offCurve
    // and 15 for farAway. The reach of the curve lies between these two lengths.
    const Vector2 offCurve = middle + Vector2(8.0f, 8.0f) * (1.0f / std::sqrt(2.0f));
    const Vector2 farAway = middle + Vector2(15.0f, 15.0f) * (1.0f / std::sqrt(2.0f));
    EXPECT_EQ(box->findOrAddControlPoint(farAway), -1) << "15 pixels from the curve";
    EXPECT_EQ(spline.size(), 2);

    // With a fixed point count, a press near the curve that would add a point adds nothing and
    // reports -1.
    box->setFixedPointCount(true);
    EXPECT_EQ(box->findOrAddControlPoint(offCurve), -1) << "a fixed count adds nothing";
    EXPECT_EQ(spline.size(), 2);
    box->setFixedPointCount(false);

    // A copy of the spline before the press, so the expected value comes from the unchanged curve.
    const Spline<float> before = spline;
    const int added = box->findOrAddControlPoint(offCurve);
    ASSERT_EQ(added, 1) << "inserted between the two points";
    ASSERT_EQ(spline.size(), 3);
    // The nearest of the 100 samples i/99 to the press, which sits on the perpendicular through t = 0.5.
    const float t = spline.time[1];
    // The curve is sampled at times i/99, and the new point takes the time of the nearest sample.
    // A sample step is 1/99, about 0.0101, which is why 0.5 is allowed a tolerance of 0.011.
    EXPECT_NEAR(t * 99.0f, std::round(t * 99.0f), 1e-3f) << "a sample time";
    EXPECT_NEAR(t, 0.5f, 0.011f);
    EXPECT_NEAR(spline.control[1], before.evaluate(t), 1e-5f) << "the value on the curve";
    // A press exactly on the new point selects it as index 1 and adds no further point.
    EXPECT_EQ(box->findOrAddControlPoint(box->toPixel(t, t)), 1) << "now a point";
}

TEST_F(GuiFunctionBoxTest, aPressPastTheLastPointAddsOneAtTheEndOfTheTimeRange) {
    // The curve rises beyond its last point; the samples stop at time 1, the plot's right edge.
    Spline<float> spline = splineOf({0.0f, 0.5f}, {0.1f, 0.5f});
    // Linear extrapolation keeps the curve rising past its last point at 0.5.
    spline.extrapolationMode = SplineExtrapolationMode::LINEAR;
    GuiFunctionBox* box = addBox(spline);
    const Spline<float> before = spline;
    // One sample step past time 1, just beyond the plot's right edge.
    const float pastTheEnd = 100.0f / 99.0f;
    const int added = box->findOrAddControlPoint(box->toPixel(pastTheEnd, before.evaluate(pastTheEnd)));
    ASSERT_EQ(added, 2);
    ASSERT_EQ(spline.size(), 3);
    // The point is added at the end of the time range, not at the press's time past it.
    EXPECT_FLOAT_EQ(spline.time[2], 1.0f);
    EXPECT_NEAR(spline.control[2], before.evaluate(1.0f), 1e-5f) << "the value of the last sample, not beyond it";
}

TEST_F(GuiFunctionBoxTest, anEmptiedSplineGetsItsFirstPointAndUnevenArraysAreRefused) {
    Spline<float> spline = splineOf({0.0f, 1.0f}, {0.0f, 1.0f});
    GuiFunctionBox* box = addBox(spline);
    // The spline is emptied after the box was made. This avoids the constructor's refusal of empty
    // splines (the last test), and the box meets the empty spline only on the press.
    spline.time.clear();
    spline.control.clear();
    // Without points the curve is zero: a press on the plot's floor adds the point there.
    ASSERT_TRUE(box->onEvent(press(box->toPixel(0.3f, 0.0f))));
    ASSERT_EQ(box->selected(), 0);
    ASSERT_EQ(spline.size(), 1);
    ASSERT_EQ(spline.time.size(), 1);
    EXPECT_NEAR(spline.time[0], 0.3f, 0.011f) << "the sample nearest the whole-pixel press";
    EXPECT_EQ(spline.control[0], 0.0f);

    // The hook turns a failed check into a thrown FailedCheck, so the refusal can be caught here.
    TarrowTest::ThrowingFailureHook hook;
    // One more value than times: both a drag motion and a press must refuse the uneven arrays.
    spline.control.append(0.5f);
    EXPECT_THROW(box->onEvent(moveTo(box->toPixel(0.5f, 0.5f))), TarrowTest::FailedCheck);
    EXPECT_THROW(box->findOrAddControlPoint(box->toPixel(0.5f, 0.5f)), TarrowTest::FailedCheck);
    // Now 3 times against 2 values: uneven the other way, also refused.
    spline.time.append(0.6f);
    spline.time.append(0.7f);
    EXPECT_THROW(box->onEvent(press(box->toPixel(0.6f, 0.5f))), TarrowTest::FailedCheck);
}

TEST_F(GuiFunctionBoxTest, draggingMovesThePointRelativeToThePressAndIgnoresStrayJumps) {
    Spline<float> spline = splineOf({0.0f, 0.5f, 1.0f}, {0.0f, 0.5f, 1.0f});
    GuiFunctionBox* box = addBox(spline);
    const Vector2 point = box->toPixel(0.5f, 0.5f);
    // What one pixel of mouse travel is worth in time and in value on this plot.
    const float timePerPixel = 1.0f / box->plotBounds().width();
    const float valuePerPixel = 1.0f / box->plotBounds().height();

    // One pixel right of the canvas: the press is not consumed.
    EXPECT_FALSE(box->onEvent(press(Vector2(box->canvasBounds().x1() + 1.0f, point.y)))) << "outside the canvas";
    // The press lands 3 pixels right of point 1, selects it and starts a drag. The point then
    // moves by the mouse's travel from the press, not to the mouse itself.
    ASSERT_TRUE(box->onEvent(press(point + Vector2(3.0f, 0.0f))));
    EXPECT_EQ(box->selected(), 1);
    EXPECT_TRUE(box->dragging());

    // Travel from the press is (20, -10): time moves by 20 pixels' worth and value by 10, since
    // pixel y grows downward.
    EXPECT_TRUE(box->onEvent(moveTo(point + Vector2(23.0f, -10.0f))));
    EXPECT_NEAR(spline.time[1], 0.5f + 20.0f * timePerPixel, 1e-5f);
    EXPECT_NEAR(spline.control[1], 0.5f + 10.0f * valuePerPixel, 1e-5f) << "up is a larger value";

    // A 400-pixel jump is taken as stray: the motion is not consumed and the point stays put.
    EXPECT_FALSE(box->onEvent(moveTo(point + Vector2(3.0f + 400.0f, 0.0f)))) << "a jump of 400 pixels";
    EXPECT_NEAR(spline.time[1], 0.5f + 20.0f * timePerPixel, 1e-5f) << "unchanged";
    // Travel from the press is now 5 pixels right and 0 down. The position is measured from the
    // press, not from the previous motion.
    EXPECT_TRUE(box->onEvent(moveTo(point + Vector2(8.0f, 0.0f))));
    EXPECT_NEAR(spline.time[1], 0.5f + 5.0f * timePerPixel, 1e-5f) << "relative to the press";
    EXPECT_NEAR(spline.control[1], 0.5f, 1e-5f);

    // Far past the box: time and value stay in range, the last point is pushed only up to 1.
    EXPECT_TRUE(box->onEvent(moveTo(Vector2(point.x + 250.0f, 1.0f))));
    EXPECT_FLOAT_EQ(spline.control[1], 1.0f);
    EXPECT_FLOAT_EQ(spline.time[2], 1.0f);
    EXPECT_FLOAT_EQ(spline.time[1], 0.99f);

    // The release is consumed and ends the drag.
    EXPECT_TRUE(box->onEvent(release(point)));
    EXPECT_FALSE(box->dragging());
    EXPECT_FALSE(box->onEvent(moveTo(point))) << "no drag after the release";
}

TEST_F(GuiFunctionBoxTest, deleteRemovesTheSelectedPointButNeverTheLast) {
    Spline<float> spline = splineOf({0.0f, 1.0f}, {0.0f, 1.0f});
    GuiFunctionBox* box = addBox(spline);
    // Before any press nothing is selected, so Delete is not consumed.
    EXPECT_FALSE(box->onEvent(keyDown(TKey::DELETE))) << "nothing selected";

    box->setFixedPointCount(true);
    // The press on the last point selects it and starts a drag even with a fixed count. The check
    // below confirms the drag is still held.
    box->onEvent(press(box->toPixel(1.0f, 1.0f)));
    EXPECT_FALSE(box->onEvent(keyDown(TKey::DELETE))) << "a fixed point count";
    EXPECT_EQ(spline.size(), 2);
    box->setFixedPointCount(false);

    ASSERT_TRUE(box->dragging());
    // Backspace deletes as Delete does. Removing the point also drops the selection and ends the
    // drag.
    EXPECT_TRUE(box->onEvent(keyDown(TKey::BACKSPACE)));
    EXPECT_EQ(timesOf(spline), std::vector<float>{0.0f});
    EXPECT_EQ(box->selected(), -1);
    EXPECT_FALSE(box->dragging()) << "the held button drags nothing any more";

    // With one point left, pressing it selects it, but deletion is refused so the spline keeps a
    // point.
    box->onEvent(press(box->toPixel(0.0f, 0.0f)));
    ASSERT_EQ(box->selected(), 0);
    EXPECT_FALSE(box->onEvent(keyDown(TKey::DELETE))) << "the last point stays";
    EXPECT_EQ(spline.size(), 1);

    // The program took away the selected point: Delete has nothing left to remove.
    spline = splineOf({0.0f, 0.5f, 1.0f}, {0.0f, 0.5f, 1.0f});
    box->onEvent(press(box->toPixel(1.0f, 1.0f)));
    ASSERT_EQ(box->selected(), 2);
    // Shrinking to two points leaves the selected index 2 past the end. Delete is then not
    // consumed and removes nothing.
    spline = splineOf({0.0f, 1.0f}, {0.0f, 1.0f});
    EXPECT_FALSE(box->onEvent(keyDown(TKey::DELETE)));
    EXPECT_EQ(timesOf(spline), (std::vector<float>{0.0f, 1.0f}));
}

TEST_F(GuiFunctionBoxTest, aSplineWithoutPointsIsRefused) {
    TarrowTest::ThrowingFailureHook hook;
    Spline<float> empty;
    // Made directly rather than through the pane: the constructor itself fails its check on a
    // spline with no points.
    EXPECT_THROW(GuiFunctionBox(window->pane(), "Empty", &empty), TarrowTest::FailedCheck);
}

} // namespace
} // namespace Tarrow
