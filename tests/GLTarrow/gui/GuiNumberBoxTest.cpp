// Number boxes and sliders without a GPU: formats, rounding and clamping, what a typed text writes,
// the layout of field and slider, and dragging or clicking the slider.
#include "GuiTestFixture.h"

#include <GLTarrow/gui/GuiNumberBox.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/gui/GuiSlider.h>
#include <GLTarrow/window/TKey.h>
#include <Tarrow/core/stringUtils.h>

#include <cmath>
#include <limits>

namespace Tarrow {
namespace {

// The window is added to the manager and given focus. The tests that send mouse events through the
// fixture and read back the queued GUI events work through this window.
class GuiNumberBoxTest : public TarrowTest::GuiTestFixture {
protected:
    void SetUp() override {
        GuiTestFixture::SetUp();
        window = GuiWindow::create("Film", theme, Rect2D::xywh(0, 0, 400, 300), GuiTheme::WindowStyle::NORMAL);
        manager->add(window);
        manager->setFocusedWidget(window);
        pane = window->pane();
    }

    // Key events carry state 0 for a release and 1 for a press.
    static TEvent key(TEventType type, int32_t sym) {
        TEvent event;
        event.key.type = type;
        event.key.sym = sym;
        event.key.state = type == TEventType::KEY_UP ? 0 : 1;
        return event;
    }

    // The character is widened to uint16_t. Only single-byte text is typed in these tests.
    static TEvent character(char c) {
        TEvent event;
        event.character.type = TEventType::CHAR_INPUT;
        event.character.unicode = uint16_t(c);
        return event;
    }

    /** Empties the field, types text into it and presses Return, as the user does. */
    template <class T>
    void type(GuiNumberBox<T>* box, const std::string& text) {
        // End puts the caret after the last character, so each Backspace removes the character
        // before it. The loop stops once the field is empty.
        box->textBox()->onEvent(key(TEventType::KEY_DOWN, TKey::END));
        while (!box->textBox()->editText().empty()) {
            box->textBox()->onEvent(key(TEventType::KEY_DOWN, TKey::BACKSPACE));
        }
        for (char c : text) {
            box->textBox()->onEvent(character(c));
        }
        // Return commits the typed text to the box, which writes the value and shows it again.
        box->textBox()->onEvent(key(TEventType::KEY_DOWN, TKey::RETURN));
    }

    // Keeps the types of the queued GUI events, skipping focus events. Every other event must name
    // expectedSource as its control.
    std::vector<TEventType> guiEvents(const GuiControl* expectedSource) {
        std::vector<TEventType> types;
        for (const TEvent& e : drainGuiEvents()) {
            if (e.type != TEventType::GUI_KEY_FOCUS) {
                EXPECT_EQ(e.gui.control, expectedSource);
                types.push_back(e.type);
            }
        }
        return types;
    }

    std::shared_ptr<GuiWindow> window;
    GuiPane* pane = nullptr;
};

TEST_F(GuiNumberBoxTest, precisionFollowsTheIncrementInEachType) {
    struct Case {
        double increment;
        const char* asFloat;
        const char* asDouble;
    };
    // A float increment converts exactly: 0.01f lies just below 0.01 and needs a third digit.
    const Case cases[] = {{0.0, "", ""},          {2.0, ".0", ".0"},       {1.0, ".0", ".0"},
                          {0.5, ".1", ".1"},      {0.1, ".1", ".1"},       {0.05, ".2", ".2"},
                          {0.02, ".2", ".2"},     {0.01, ".3", ".2"},      {0.001, ".3", ".3"},
                          {0.0001, ".5", ".4"}};
    // The decimals come from the increment as stored in each type. 0 gives no precision and the
    // default format. 0.01f lies just below 0.01 and needs three decimals where the double needs
    // two. 0.0001f needs five where the double needs four.
    for (const Case& c : cases) {
        EXPECT_EQ(GuiNumberBox<float>::precisionFormat(float(c.increment)), c.asFloat) << c.increment;
        EXPECT_EQ(GuiNumberBox<double>::precisionFormat(c.increment), c.asDouble) << c.increment;
    }
}

TEST_F(GuiNumberBoxTest, makingABoxRoundsClampsAndWritesBack) {
    float a = 0.123f;
    GuiNumberBox<float>* hundredths = pane->addNumberBox("Aperture", &a, "", GuiTheme::SliderScale::LINEAR_SLIDER,
                                                         0.0f, 1.0f, 0.01f);
    // 0.123 rounds to the nearest hundredth, 0.12, and that rounded value is written back into a.
    // It shows with three decimals because the increment is a float.
    EXPECT_FLOAT_EQ(a, 0.12f);
    EXPECT_EQ(hundredths->text(), "0.120");

    float b = 0.123f;
    // 0.123 is 2.46 steps of 0.05, so it rounds to 2 steps: 0.10, shown with two decimals.
    EXPECT_EQ(pane->addNumberBox("b", &b, "", GuiTheme::SliderScale::NO_SLIDER, 0.0f, 1.0f, 0.05f)->text(), "0.10");
    EXPECT_FLOAT_EQ(b, 0.1f);

    float c = 2.5f;
    // An increment of 0 rounds nothing, and the text uses the default six decimals.
    EXPECT_EQ(pane->addNumberBox("c", &c, "", GuiTheme::SliderScale::NO_SLIDER, 0.0f, 10.0f, 0.0f)->text(), "2.500000");

    float outside = 40.0f;
    // 40 lies above the maximum of 10, so the pulled-in value is written back into outside.
    pane->addNumberBox("d", &outside, "", GuiTheme::SliderScale::NO_SLIDER, 0.0f, 10.0f, 0.5f);
    EXPECT_EQ(outside, 10.0f) << "an out-of-range value is pulled into the range";

    double halves = 0.25;
    // 0.25 is exactly half a step of 0.5, and a half goes up to the next step.
    GuiNumberBox<double> doubleBox(pane, "e", &halves, "", GuiTheme::SliderScale::NO_SLIDER, 0.0, 1.0, 0.5);
    EXPECT_EQ(halves, 0.5) << "halves round up";
    EXPECT_EQ(doubleBox.text(), "0.5");
}

// A value on the increment's grid is left where it is and shown as it is, however many steps it lies
// from 0. A rounding tolerance that grew with the value moved 600000 to 600001 in a float box, and
// 5000 to 5000.01 in a double box of hundredths.
TEST_F(GuiNumberBoxTest, valuesOnTheGridStayPutAtEveryMagnitude) {
    const double stepCounts[] = {0.0, 3.0, 1e4, 6e5, 2e6};
    const double increments[] = {1.0, 0.01};
    for (const double increment : increments) {
        for (const double steps : stepCounts) {
            // The largest value is 2e6 steps of 0.01, which is 20000. The expected text is the
            // exact value at the increment's decimals.
            const double exact = steps * increment;
            const std::string shown = format(increment == 1.0 ? "%.0f" : "%.2f", exact);

            double d = exact;
            GuiNumberBox<double> doubleBox(pane, "d", &d, "", GuiTheme::SliderScale::NO_SLIDER, 0.0, 1e9, increment);
            // steps times 0.01 is not exact in binary, so the double box may differ from exact by
            // a thousandth of a step.
            EXPECT_NEAR(d, exact, increment * 1e-3) << steps << " steps of " << increment;
            // A float box shows three decimals for 0.01f (which lies just below 0.01).
            float f = float(exact);
            GuiNumberBox<float> floatBox(pane, "f", &f, "", GuiTheme::SliderScale::NO_SLIDER, 0.0f, 1e9f,
                                         float(increment));
            // The float box must leave the float exactly as it was given.
            EXPECT_EQ(f, float(exact)) << steps << " steps of " << increment;
            EXPECT_EQ(doubleBox.text(), shown);
            // The float box with 0.01 shows float(exact), which may differ from exact in its third
            // decimal.
            EXPECT_EQ(floatBox.text(), increment == 1.0 ? shown : format("%.3f", double(float(exact))));
        }
    }

    // Off the grid: the nearest step, halves up, at small and large magnitudes alike.
    double time = 1000.444;
    // 1000.444 is 100044.4 hundredths, so it rounds to 100044 and shows as 1000.44.
    GuiNumberBox<double> timeBox(pane, "t", &time, "s", GuiTheme::SliderScale::NO_SLIDER, 0.0, 1e9, 0.01);
    EXPECT_EQ(timeBox.text(), "1000.44");
    // 20000.25 is 40000.5 halves, exactly half way, so it goes up to 20000.5.
    double half = 20000.25;
    EXPECT_EQ(GuiNumberBox<double>(pane, "h", &half, "", GuiTheme::SliderScale::NO_SLIDER, 0.0, 1e9, 0.5).text(),
              "20000.5");
    // 100.25 is 1002.5 tenths: half way, so it goes up to 1003 tenths, 100.3.
    float tenths = 100.25f;
    EXPECT_EQ(GuiNumberBox<float>(pane, "r", &tenths, "", GuiTheme::SliderScale::NO_SLIDER, 0.0f, 1e9f, 0.1f).text(),
              "100.3")
        << "a float increment stands for its decimal: 100.25 is a half, which goes up";
    float large = 2000000.0f;
    // 2e6 is on the grid of whole steps and is exact in a float, so it stays and shows without
    // decimals.
    GuiNumberBox<float> largeBox(pane, "l", &large, "", GuiTheme::SliderScale::NO_SLIDER, 0.0f, 1e9f, 1.0f);
    EXPECT_EQ(large, 2000000.0f);
    EXPECT_EQ(largeBox.text(), "2000000");
}

TEST_F(GuiNumberBoxTest, infinityAndNotANumberAreShownAsWords) {
    float infinite = std::numeric_limits<float>::infinity();
    const float inf = std::numeric_limits<float>::infinity();
    // With no increment and a maximum of infinity, infinity is kept and shown as "inf".
    EXPECT_EQ(pane->addNumberBox("f", &infinite, "", GuiTheme::SliderScale::NO_SLIDER, 0.0f, inf, 0.0f)->text(), "inf");
    // NaN is replaced by the maximum, infinity, and that replacement is written back to the
    // variable.
    float notANumber = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(pane->addNumberBox("n", &notANumber, "", GuiTheme::SliderScale::NO_SLIDER, 0.0f, inf, 0.0f)->text(),
              "inf")
        << "not a number becomes max";
    EXPECT_EQ(notANumber, inf);
    double low = -std::numeric_limits<double>::infinity();
    // With a minimum of minus infinity, minus infinity is kept and shown as "-inf".
    GuiNumberBox<double> unbounded(pane, "u", &low, "", GuiTheme::SliderScale::NO_SLIDER,
                                   -std::numeric_limits<double>::infinity(), 0.0, 0.0);
    EXPECT_EQ(unbounded.text(), "-inf");
}

TEST_F(GuiNumberBoxTest, typedTextWritesTheNumberWithoutRoundingAndShowsItClamped) {
    int samples = 8;
    GuiNumberBox<int> box(pane, "Samples", &samples, "", GuiTheme::SliderScale::LINEAR_SLIDER, 1, 64, 1);
    drainGuiEvents();
    // "7.9" is read as a number, converted to int by truncation, and reported as one GUI_ACTION.
    type(&box, "7.9");
    EXPECT_EQ(samples, 7) << "truncated toward zero";
    EXPECT_EQ(box.text(), "7");
    EXPECT_EQ(guiEvents(&box), std::vector<TEventType>{TEventType::GUI_ACTION}) << "events name the number box";

    type(&box, "abc");
    EXPECT_EQ(samples, 7) << "text that is not a number writes nothing";
    EXPECT_EQ(box.text(), "7") << "and the field shows the value again";

    // The stored value and the text can differ here: 1000 is kept as typed while the field shows
    // the maximum, 64.
    type(&box, "1000");
    EXPECT_EQ(samples, 1000) << "the typed value is written as is";
    EXPECT_EQ(box.text(), "64") << "and shown clamped";

    // 1e300 cannot convert to int, so the value clamps to the largest int before the conversion.
    type(&box, "1e300");
    EXPECT_EQ(samples, std::numeric_limits<int>::max()) << "a number beyond the int range is clamped, not converted";

    float gain = 1.0f;
    GuiNumberBox<float> floatBox(pane, "Gain", &gain, "", GuiTheme::SliderScale::NO_SLIDER, 0.0f, 2.0f, 0.0f);
    // The words the box shows for special values are not accepted as input, so the value keeps 1.
    type(&floatBox, "nan");
    EXPECT_EQ(gain, 1.0f) << "the words for special values are shown, not taken back";
    // Leading blanks are skipped and the number is read from the start of the text, ignoring the
    // trailing "x".
    type(&floatBox, " 1.25x");
    EXPECT_EQ(gain, 1.25f);
}

TEST_F(GuiNumberBoxTest, fieldUnitsAndSliderShareTheRow) {
    float v = 0.5f;
    GuiNumberBox<float>* box = pane->addNumberBox("Gamma", &v, "ms", GuiTheme::SliderScale::LINEAR_SLIDER, 0.0f, 1.0f,
                                                  0.01f);
    EXPECT_EQ(box->rect().height(), 25.0f);
    const float cw = box->captionWidth();
    // The field is 60 pixels wide after the caption, over the full row.
    EXPECT_EQ(box->textBox()->rect(), Rect2D::xyxy(cw, 0, cw + 60, 25));
    const float f = cw + 60 + box->unitsWidth();
    // The slider fills from after the units to 2 pixels short of the box's right edge.
    EXPECT_EQ(box->slider()->rect(), Rect2D::xyxy(f, 0, box->rect().width() - 2, 25));

    box->setSize(cw + 70, 25);
    // At a width of caption plus 70, the slider's share would be 8 minus the units' width. It is
    // held at 5 instead.
    EXPECT_EQ(box->slider()->rect().width(), 5.0f) << "a slider never gets less than 5 pixels";

    float w = 1.0f;
    // With the default arguments there is no slider, and the field ends 22 pixels short of the
    // box's right edge.
    GuiNumberBox<float>* plain = pane->addNumberBox("Focus", &w, "m");
    EXPECT_EQ(plain->slider(), nullptr);
    EXPECT_EQ(plain->textBox()->rect(), Rect2D::xyxy(plain->captionWidth(), 0, plain->rect().width() - 22, 25));

    // Disabling reaches the field and the slider, while the box itself stays enabled.
    box->setEnabled(false);
    EXPECT_TRUE(box->enabled()) << "the caption keeps its look";
    EXPECT_FALSE(box->textBox()->enabled());
    EXPECT_FALSE(box->slider()->enabled());
}

TEST_F(GuiNumberBoxTest, sliderFollowsTheMouseAndNamesItsSource) {
    float v = 0.0f;
    GuiSlider<float> slider(pane, "", &v, 0.0f, 10.0f);
    slider.setRect(Rect2D::xywh(0, 0, 200, 25));
    const Rect2D track = theme->horizontalSliderToTrackBounds(slider.rect(), slider.captionWidth());
    const Rect2D thumb = theme->horizontalSliderToThumbBounds(slider.rect(), 0.0f, slider.captionWidth());
    drainGuiEvents();

    // A press on the track right of the thumb jumps there.
    const float x = track.x0() + track.width() * 0.75f;
    EXPECT_TRUE(slider.onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, x, track.center().y)));
    EXPECT_NEAR(v, 10.0f * (std::floor(x) - track.x0()) / track.width(), 1e-4);
    EXPECT_FALSE(slider.inDrag());
    // A jump emits a change and then an action, with no down or up, and it starts no drag.
    EXPECT_EQ(guiEvents(&slider), (std::vector<TEventType>{TEventType::GUI_CHANGE, TEventType::GUI_ACTION}));

    // A drag from the thumb moves by the mouse's travel, clamps past the end and ignores y.
    v = 0.0f;
    const Vector2 grab = thumb.center();
    EXPECT_TRUE(slider.onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, grab.x, grab.y)));
    EXPECT_TRUE(slider.inDrag());
    // Half a track width to the right at y 200, far below the slider. y is ignored, and travel is
    // measured between whole-pixel positions.
    EXPECT_TRUE(slider.onEvent(mouse(TEventType::MOUSE_MOTION, grab.x + track.width() * 0.5f, 200)));
    EXPECT_NEAR(v, 10.0f * std::floor(grab.x + track.width() * 0.5f - std::floor(grab.x)) / track.width(), 1e-3);
    // 5000 pixels to the right clamps the value at the maximum, 10.
    EXPECT_TRUE(slider.onEvent(mouse(TEventType::MOUSE_MOTION, grab.x + 5000, grab.y)));
    EXPECT_EQ(v, 10.0f);
    EXPECT_TRUE(slider.onEvent(mouse(TEventType::MOUSE_BUTTON_UP, 0, 0)));
    EXPECT_FALSE(slider.onEvent(mouse(TEventType::MOUSE_BUTTON_UP, 0, 0))) << "no drag, not consumed";
    // The drag emits one GUI_DOWN at the press, changes in between, and GUI_UP then GUI_ACTION at
    // the release.
    EXPECT_EQ(guiEvents(&slider), (std::vector<TEventType>{TEventType::GUI_DOWN, TEventType::GUI_CHANGE,
                                                           TEventType::GUI_CHANGE, TEventType::GUI_CHANGE,
                                                           TEventType::GUI_UP, TEventType::GUI_ACTION}));
    // y 124 lies below the slider's 25-pixel rectangle.
    EXPECT_FALSE(slider.onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, 150, 24 + 100))) << "a press outside misses";
}

// A slider outside any window has no skin to find its thumb and track with: a press is not its own.
TEST_F(GuiNumberBoxTest, aSliderWithoutAWindowLetsAPressGo) {
    float v = 4.0f;
    // No parent pane, hence no window: the press is left for others and the value is untouched.
    GuiSlider<float> orphan(nullptr, "Orphan", &v, 0.0f, 10.0f);
    orphan.setRect(Rect2D::xywh(0, 0, 200, 30));
    EXPECT_FALSE(orphan.onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, 100, 15)));
    EXPECT_FALSE(orphan.inDrag());
    EXPECT_EQ(v, 4.0f);
}

// A slider away from its pane's edge, with a caption and a value that does not start at 0: a click
// is measured from the track's left edge, and a drag adds the mouse's travel to where it started.
TEST_F(GuiNumberBoxTest, aSliderAwayFromTheEdgeMeasuresFromItsTrackAndDragsFromItsValue) {
    float v = 4.0f;
    GuiSlider<float> slider(pane, "Blur", &v, 0.0f, 10.0f);
    slider.setRect(Rect2D::xywh(100, 40, 300, 25));
    const Rect2D track = theme->horizontalSliderToTrackBounds(slider.rect(), slider.captionWidth());
    // The rectangle starts at x 100 and the caption comes before the track, so the track starts
    // past 150 in the pane's coordinates.
    ASSERT_GT(track.x0(), 150.0f);

    const Rect2D thumb = theme->horizontalSliderToThumbBounds(slider.rect(), 0.4f, slider.captionWidth());
    // The thumb at 0.4, the position of 4 in [0, 10], taken at a whole pixel so the travel below
    // is exact.
    const Vector2 grab(std::floor(thumb.center().x), std::floor(thumb.center().y));
    EXPECT_TRUE(slider.onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, grab.x, grab.y)));
    ASSERT_TRUE(slider.inDrag());
    const float travel = std::floor(track.width() * 0.25f);
    EXPECT_TRUE(slider.onEvent(mouse(TEventType::MOUSE_MOTION, grab.x + travel, grab.y)));
    // The value is the drag's start, 4, plus the travel's share of the track.
    EXPECT_NEAR(v, 4.0f + 10.0f * travel / track.width(), 1e-3f);
    EXPECT_TRUE(slider.onEvent(mouse(TEventType::MOUSE_MOTION, grab.x - travel, grab.y)));
    // Moving back past the grab point gives 4 minus that share. The drag always measures from
    // where it started, not from the last motion.
    EXPECT_NEAR(v, 4.0f - 10.0f * travel / track.width(), 1e-3f);
    EXPECT_TRUE(slider.onEvent(mouse(TEventType::MOUSE_BUTTON_UP, grab.x, grab.y)));

    const float x = std::floor(track.x0() + track.width() * 0.9f);
    EXPECT_TRUE(slider.onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, x, track.center().y)));
    // The click's offset is measured from the track's left edge, in the same coordinates as the
    // slider's rectangle.
    EXPECT_NEAR(v, 10.0f * (x - track.x0()) / track.width(), 1e-3f);

    // A press on the track ends a drag whose release was lost: the mouse moving on leaves the value.
    const Rect2D at = theme->horizontalSliderToThumbBounds(slider.rect(), v / 10.0f, slider.captionWidth());
    const Vector2 regrab(std::floor(at.center().x), std::floor(at.center().y));
    EXPECT_TRUE(slider.onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, regrab.x, regrab.y)));
    ASSERT_TRUE(slider.inDrag());
    const float jump = std::floor(track.x0() + track.width() * 0.2f);
    // A press on the track while dragging jumps the value there and ends the drag.
    EXPECT_TRUE(slider.onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, jump, track.center().y)));
    EXPECT_FALSE(slider.inDrag());
    const float jumped = v;
    // With the drag ended, motion is not consumed and leaves the jumped value.
    EXPECT_FALSE(slider.onEvent(mouse(TEventType::MOUSE_MOTION, jump + 50, track.center().y)));
    EXPECT_EQ(v, jumped);
}

// Inside a window a press goes to the control under the mouse: beside the field that is the slider,
// which jumps to the press; a box without a slider hands the press to its field.
TEST_F(GuiNumberBoxTest, aPressInAWindowReachesTheSliderOrTheFieldUnderTheMouse) {
    float v = 0.0f;
    GuiNumberBox<float>* box = pane->addNumberBox("Gamma", &v, "", GuiTheme::SliderScale::LINEAR_SLIDER, 0.0f, 10.0f,
                                                  0.0f);
    float w = 1.0f;
    GuiNumberBox<float>* plain = pane->addNumberBox("Focus", &w, "m");
    // The offset from the box's coordinates to the window-level coordinates that send expects:
    // window client, pane client and box client corners added.
    const Vector2 boxOrigin = window->clientRect().min() + pane->clientRect().min() + box->clientRect().min();
    const Rect2D track = theme->horizontalSliderToTrackBounds(box->slider()->rect(), box->slider()->captionWidth());
    const float x = std::floor(boxOrigin.x + track.x0() + track.width() * 0.75f);
    const float y = std::floor(boxOrigin.y + track.center().y);

    // The press reaches the slider, which takes key focus. The value lands within one pixel's
    // worth, 10 over the track width, of the press.
    EXPECT_TRUE(send(TEventType::MOUSE_BUTTON_DOWN, x, y));
    EXPECT_EQ(window->keyFocusControl(), box->slider());
    EXPECT_NEAR(v, 10.0f * (x - boxOrigin.x - track.x0()) / track.width(), 10.0f / track.width());
    EXPECT_GT(v, 5.0f);
    // The release ends the slider's drag before the next press.
    send(TEventType::MOUSE_BUTTON_UP, x, y);

    // The centre of the plain box's field, at the same window-level coordinates.
    const Vector2 field = window->clientRect().min() + pane->clientRect().min() + plain->clientRect().min() +
                          plain->textBox()->rect().center();
    EXPECT_TRUE(send(TEventType::MOUSE_BUTTON_DOWN, std::floor(field.x), std::floor(field.y)));
    EXPECT_EQ(window->keyFocusControl(), plain->textBox());
}

TEST_F(GuiNumberBoxTest, anInvisibleSliderTakesNoEvents) {
    float v = 4.0f;
    GuiSlider<float> slider(pane, "", &v, 0.0f, 10.0f);
    slider.setRect(Rect2D::xywh(0, 0, 200, 25));
    slider.setVisible(false);
    const Rect2D thumb = theme->horizontalSliderToThumbBounds(slider.rect(), 0.4f, slider.captionWidth());
    const Rect2D track = theme->horizontalSliderToTrackBounds(slider.rect(), slider.captionWidth());
    drainGuiEvents();
    // An invisible slider consumes neither a press on its thumb nor one on its track. It starts no
    // drag and queues no events.
    EXPECT_FALSE(slider.onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, thumb.center().x, thumb.center().y)));
    EXPECT_FALSE(slider.inDrag());
    EXPECT_FALSE(slider.onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, track.x1() - 2, track.center().y)));
    EXPECT_EQ(v, 4.0f);
    EXPECT_TRUE(drainGuiEvents().empty());
}

TEST_F(GuiNumberBoxTest, sliderPositionsOfEachTypeAndScale) {
    int count = 0;
    GuiSlider<int> intSlider(pane, "", &count, 1, 64);
    // 1 plus 63 times 0.5 is 32.5, and truncation gives 32.
    intSlider.setFloatValue(0.5f);
    EXPECT_EQ(count, 32) << "(64 - 1) * 0.5 + 1 truncated";
    // Read back, 32 is 31/63 of the way from 1 to 64, not 0.5, because of the truncation.
    EXPECT_FLOAT_EQ(intSlider.floatValue(), 31.0f / 63.0f);
    GuiSlider<int> wide(pane, "", &count, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    // The full position spans more than the int range can hold as a difference. The result clamps
    // to the largest int.
    wide.setFloatValue(1.0f);
    EXPECT_EQ(count, std::numeric_limits<int>::max()) << "a float beyond the int range is clamped";

    // A log slider over [0.01, 100] (base 20) puts 18.28 in the middle of its travel.
    float radius = 1.0f;
    GuiSlider<float> logSlider(pane, "", &radius, 0.01f, 100.0f, true, GuiTheme::SliderScale::LOG_SLIDER);
    // Setting and reading the position round-trips to 0.5 on the log scale.
    logSlider.setFloatValue(0.5f);
    EXPECT_NEAR(radius, 18.28f, 0.01f);
    EXPECT_NEAR(logSlider.floatValue(), 0.5f, 1e-5f);

    float fromZero = 0.0f;
    // A log slider whose minimum is 0 must still give finite values and positions. Position 1
    // reaches the maximum, 10.
    GuiSlider<float> zeroMin(pane, "", &fromZero, 0.0f, 10.0f, true, GuiTheme::SliderScale::LOG_SLIDER);
    EXPECT_EQ(zeroMin.floatValue(), 0.0f);
    for (float p : {0.0f, 0.3f, 1.0f}) {
        zeroMin.setFloatValue(p);
        EXPECT_TRUE(std::isfinite(fromZero)) << p;
        EXPECT_TRUE(std::isfinite(zeroMin.floatValue())) << p;
    }
    EXPECT_FLOAT_EQ(fromZero, 10.0f);
    // A NaN position clamps to 0.
    EXPECT_EQ(_GuiSliderBase::clampPosition(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

} // namespace
} // namespace Tarrow
