// The film settings' editor without a GPU: its controls, their sizes and places, and that each one
// writes the record it was made for.
#include "GuiTestFixture.h"

#include <GLTarrow/gui/GuiButton.h>
#include <GLTarrow/gui/GuiCheckBox.h>
#include <GLTarrow/gui/GuiFunctionBox.h>
#include <GLTarrow/gui/GuiLabel.h>
#include <GLTarrow/gui/GuiNumberBox.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/gui/GuiScrollPane.h>
#include <GLTarrow/gui/GuiSlider.h>
#include <GLTarrow/render/FilmSettings.h>
#include <GLTarrow/window/TKey.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Tarrow {
namespace {

// Builds the film settings' editor in a 400 by 500 window for each test and sorts what its inner
// pane holds. Every container is taken as a number box and kept in the pane's order, so the tests
// can index them. The plain controls are split into the preset buttons, the tone-curve box and the
// check box; for the last two kinds, the last one found wins.
class FilmSettingsGuiTest : public TarrowTest::GuiTestFixture {
protected:
    void SetUp() override {
        GuiTestFixture::SetUp();
        window = GuiWindow::create("Debug Camera", theme, Rect2D::xywh(0, 0, 400, 500), GuiTheme::WindowStyle::NORMAL);
        // The tests below expect boxes 260 pixels wide, an indent of 2 and sections set 10 pixels
        // apart, matching these arguments.
        inner = settings.makeGui(window->pane(), 10.0f, 260.0f, 2.0f);
        for (int i = 0; i < inner->numContainers(); ++i) {
            numberBoxes.push_back(inner->container(i));
        }
        for (int i = 0; i < inner->numControls(); ++i) {
            GuiControl* c = inner->control(i);
            if (GuiButton* b = dynamic_cast<GuiButton*>(c)) {
                buttons.push_back(b);
            } else if (GuiFunctionBox* f = dynamic_cast<GuiFunctionBox*>(c)) {
                curve = f;
            } else if (GuiCheckBox* k = dynamic_cast<GuiCheckBox*>(c)) {
                checkBox = k;
            }
        }
    }

    // Returns the first float box with exactly this caption, or null: of the two boxes called
    // "Radius" this always finds the bloom's, and the integer debug-zoom box never matches.
    GuiNumberBox<float>* floatBox(const char* caption) {
        for (GuiContainer* c : numberBoxes) {
            if (auto* box = dynamic_cast<GuiNumberBox<float>*>(c); box != nullptr && box->caption().text() == caption) {
                return box;
            }
        }
        return nullptr;
    }

    /** A press near the right end of the box's slider track: the value jumps close to the maximum. */
    void pressSliderEnd(GuiNumberBox<float>* box) {
        GuiSlider<float>* slider = box->slider();
        const Rect2D track = theme->horizontalSliderToTrackBounds(slider->rect(), slider->captionWidth());
        // One whole pixel inside the right end of the track, so the value lands just under the
        // maximum rather than on it; a track ending at x1 = 250.6 is pressed at x = 249.
        const float x = std::floor(track.x1()) - 1.0f;
        // The slider must take the press as its own; the release after it ends the drag, so the
        // next press starts afresh.
        EXPECT_TRUE(slider->onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, x, track.center().y))) << box->caption().text();
        slider->onEvent(mouse(TEventType::MOUSE_BUTTON_UP, x, track.center().y));
    }

    /**
     A press on the track at about that fraction of its length, clear of a thumb at the right end;
     returns the fraction of the pixel pressed (events carry whole pixels).
    */
    float pressTrackAt(GuiControl* slider, float fraction) {
        const Rect2D track = theme->horizontalSliderToTrackBounds(slider->rect(), slider->captionWidth());
        // Rounded down to a whole pixel: with x0 = 100.5 and width 200, a fraction of 0.4 presses
        // x = 180 and returns 79.5 / 200 = 0.3975.
        const float x = std::floor(track.x0() + fraction * track.width());
        EXPECT_TRUE(slider->onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, x, track.center().y)));
        slider->onEvent(mouse(TEventType::MOUSE_BUTTON_UP, x, track.center().y));
        return (x - track.x0()) / track.width();
    }

    static void expectNearTheTop(float value, float max, const char* what) {
        EXPECT_LE(value, max) << what;
        // A press one pixel short of the end gives less than the maximum, so anything above 85% of
        // it counts as the top.
        EXPECT_GT(value, 0.85f * max) << what;
    }

    // Declared before the window so that, members being destroyed in reverse order, the record
    // outlives the controls that point into it, such as the curve box holding its tone curve.
    FilmSettings settings;
    std::shared_ptr<GuiWindow> window;
    GuiPane* inner = nullptr;
    std::vector<GuiContainer*> numberBoxes;
    std::vector<GuiButton*> buttons;
    GuiFunctionBox* curve = nullptr;
    GuiCheckBox* checkBox = nullptr;
};

TEST_F(FilmSettingsGuiTest, controlsComeInOrderWithTheirSizesAndPlaces) {
    std::vector<std::string> captions;
    for (GuiContainer* c : numberBoxes) {
        captions.push_back(c->caption().text());
        EXPECT_EQ(c->rect().width(), 260.0f) << c->caption().text();
    }
    EXPECT_EQ(captions, (std::vector<std::string>{"Gamma", "Sensitivity", "Strength", "Radius", "Top", "Bottom", "Size",
                                                  "Radius", "Debug Zoom"}));
    EXPECT_EQ(floatBox("Gamma")->rect().x0(), 4.0f + 17.0f) << "moved by indent + 15";
    EXPECT_EQ(numberBoxes.back()->rect().x0(), 4.0f + 2.0f) << "the debug zoom by the indent";
    EXPECT_NE(dynamic_cast<GuiNumberBox<int>*>(numberBoxes.back()), nullptr) << "an integer box";

    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->rect().extent(), Vector2(130, 130));
    EXPECT_EQ(curve->rect().x0(), 4.0f + 17.0f);
    EXPECT_EQ(curve->spline(), &settings.toneCurve());

    ASSERT_EQ(buttons.size(), 5u);
    const char* names[] = {"Identity", "Celluloid", "Desaturate", "Contrast", "Negative"};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(buttons[size_t(k)]->caption().text(), names[k]);
        // The five presets stand in a column 30 pixels right of the curve, the first 22 below its
        // top, each 21 lower and 21 high so they touch: the third starts 22 + 42 = 64 below the
        // curve's top.
        EXPECT_EQ(buttons[size_t(k)]->rect(),
                  Rect2D::xywh(curve->rect().x1() + 30.0f, curve->rect().y0() + 22.0f + 21.0f * float(k), 100, 21));
        EXPECT_TRUE(buttons[size_t(k)]->toolStyle());
    }
    ASSERT_NE(checkBox, nullptr);
    EXPECT_EQ(checkBox->caption().text(), "Post-process Antialiasing");
    EXPECT_EQ(checkBox->rect().x0(), 4.0f + 2.0f - 2.0f) << "moved by the indent less 2";

    // The pane holds every control.
    for (GuiContainer* c : numberBoxes) {
        // Every box ends inside the pane's client area, so none lies beyond what the scroll pane
        // can show.
        EXPECT_LE(c->rect().y1(), inner->clientRect().height()) << c->caption().text();
    }
}

// Rows stack downwards; the three section headings, the antialiasing check box and the debug zoom
// stand 10 pixels clear of everything above them, the other rows directly below it.
TEST_F(FilmSettingsGuiTest, sectionsAreHeadedAndSetApart) {
    ASSERT_EQ(inner->numLabels(), 3);
    const char* headings[] = {"Exposure", "Bloom", "Vignette"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(inner->label(i)->caption().text(), headings[i]);
        EXPECT_EQ(inner->label(i)->rect().x0(), 4.0f + 2.0f) << headings[i] << " moved by the indent";
    }
    ASSERT_EQ(numberBoxes.size(), 9u);
    ASSERT_NE(curve, nullptr);
    ASSERT_NE(checkBox, nullptr);
    ASSERT_EQ(buttons.size(), 5u);
    const struct {
        const char* what;
        const GuiControl* control;
        float gap;
    } rows[] = {
        {"Exposure", inner->label(0), 0.0f},
        {"Gamma", numberBoxes[0], 0.0f},
        {"Sensitivity", numberBoxes[1], 0.0f},
        {"Tone Curve", curve, 0.0f},
        {"Bloom", inner->label(1), 10.0f},
        {"Strength", numberBoxes[2], 0.0f},
        {"bloom Radius", numberBoxes[3], 0.0f},
        {"Vignette", inner->label(2), 10.0f},
        {"Top", numberBoxes[4], 0.0f},
        {"Bottom", numberBoxes[5], 0.0f},
        {"Size", numberBoxes[6], 0.0f},
        {"Post-process Antialiasing", checkBox, 10.0f},
        {"antialiasing Radius", numberBoxes[7], 0.0f},
        {"Debug Zoom", numberBoxes[8], 10.0f},
    };
    // bottom is the lowest edge seen so far, starting at the top of the first row; each row must
    // start exactly its gap below it.
    float bottom = 4.0f;
    for (const auto& row : rows) {
        EXPECT_EQ(row.control->rect().y0(), bottom + row.gap) << row.what;
        // The max keeps the lower of the curve and the preset column: the buttons end 22 + 5 * 21
        // = 127 below the curve's top, and the 130-high curve ends 3 lower, so with this layout
        // the curve sets where the Bloom heading goes.
        bottom = std::max(bottom, row.control->rect().y1());
        if (row.control == curve) {
            // The presets stand beside the curve; the next section starts below both.
            bottom = std::max(bottom, buttons.back()->rect().y1());
        }
    }
}

TEST_F(FilmSettingsGuiTest, everyControlWritesTheRecord) {
    const struct {
        const char* caption;
        // A pointer to the getter that reads back the value the box writes.
        float (FilmSettings::*read)() const;
        float top;
    } sliders[] = {
        {"Gamma", &FilmSettings::gamma, 7.0f},
        {"Sensitivity", &FilmSettings::sensitivity, 10.0f}, // the largest sensitivity given
        {"Strength", &FilmSettings::bloomStrength, 1.0f},
        {"Radius", &FilmSettings::bloomRadiusFraction, 0.2f}, // the first "Radius" is the bloom's
        {"Top", &FilmSettings::vignetteTopStrength, 1.5f},
        {"Bottom", &FilmSettings::vignetteBottomStrength, 1.5f},
        {"Size", &FilmSettings::vignetteSizeFraction, 1.0f},
    };
    for (const auto& slider : sliders) {
        pressSliderEnd(floatBox(slider.caption));
        // Each box is pressed at its own slider's end and its getter must report close to that
        // box's maximum, so a box wired to the wrong field fails here.
        expectNearTheTop((settings.*slider.read)(), slider.top, slider.caption);
    }

    // A press and release on the box's centre toggles the flag; the record starts with
    // antialiasing on, so one click turns it off.
    checkBox->onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, checkBox->clickRect().center().x, checkBox->clickRect().center().y));
    checkBox->onEvent(mouse(TEventType::MOUSE_BUTTON_UP, checkBox->clickRect().center().x, checkBox->clickRect().center().y));
    EXPECT_FALSE(settings.antialiasingEnabled());

    // A point is changed first, so the preset must visibly replace the curve.
    settings.toneCurve().control[2] = 0.9f;
    // A press alone fires the button; no release is sent.
    buttons[4]->onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, buttons[4]->rect().center().x, buttons[4]->rect().center().y));
    ASSERT_EQ(settings.toneCurve().size(), 5);
    // The negative preset: five points whose values fall from 1 to 0.
    const float negative[] = {1.0f, 0.9f, 0.8f, 0.5f, 0.0f};
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(settings.toneCurve().control[i], negative[i]);
    }

    // Each button applies its own preset, whatever curve was there before.
    void (FilmSettings::*const presets[])() = {&FilmSettings::setIdentityToneCurve, &FilmSettings::setCelluloidToneCurve,
                                               &FilmSettings::setDesaturateToneCurve, &FilmSettings::setContrastToneCurve,
                                               &FilmSettings::setNegativeToneCurve};
    // From Negative back to Identity, each pass spoils point 1 and then compares every time and
    // value against a fresh record given the same preset by its setter, so no button can pass by
    // leaving an earlier curve in place.
    for (int k = 4; k >= 0; --k) {
        FilmSettings expected;
        (expected.*presets[k])();
        settings.toneCurve().control[1] = 0.33f;
        const Vector2 at = buttons[size_t(k)]->rect().center();
        buttons[size_t(k)]->onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, at.x, at.y));
        const String name = buttons[size_t(k)]->caption().text();
        ASSERT_EQ(settings.toneCurve().size(), expected.toneCurve().size()) << name;
        for (int i = 0; i < expected.toneCurve().size(); ++i) {
            EXPECT_FLOAT_EQ(settings.toneCurve().time[i], expected.toneCurve().time[i]) << name << " point " << i;
            EXPECT_FLOAT_EQ(settings.toneCurve().control[i], expected.toneCurve().control[i]) << name << " point " << i;
        }
    }
}

TEST_F(FilmSettingsGuiTest, theToneCurveKeepsItsPointsInRange) {
    // The pixel of point 3 of the five, pressed to select it.
    const Vector2 middle = curve->toPixel(settings.toneCurve().time[3], settings.toneCurve().control[3]);
    ASSERT_TRUE(curve->onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, middle.x, middle.y)));
    ASSERT_EQ(curve->selected(), 3);
    // Up and right, past the box's corner.
    EXPECT_TRUE(curve->onEvent(mouse(TEventType::MOUSE_MOTION, middle.x + 200.0f, 0.0f)));
    // Dragged past the corner, the point stops 0.01 short of point 4's time of 1, which stays put,
    // and its value is clamped to 1.
    EXPECT_FLOAT_EQ(settings.toneCurve().time[3], 0.99f);
    EXPECT_FLOAT_EQ(settings.toneCurve().time[4], 1.0f);
    EXPECT_FLOAT_EQ(settings.toneCurve().control[3], 1.0f);
    // The release ends the drag before the key press and second press below.
    curve->onEvent(mouse(TEventType::MOUSE_BUTTON_UP, middle.x, middle.y));

    TEvent del;
    del.key.type = TEventType::KEY_DOWN;
    del.key.sym = TKey::DELETE;
    // The Delete key is not handled: the box answers false and the curve keeps five points.
    EXPECT_FALSE(curve->onEvent(del));
    EXPECT_EQ(settings.toneCurve().size(), 5) << "points cannot be deleted";
    const Vector2 between = curve->toPixel(0.75f, 0.75f);
    // A press on empty space between points adds no point.
    curve->onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, between.x, between.y));
    EXPECT_EQ(settings.toneCurve().size(), 5) << "nor added";
}

TEST_F(FilmSettingsGuiTest, numberBoxesSpanTheirRanges) {
    const struct {
        float low;
        float high;
    } ranges[] = {{1, 7}, {0.001f, 10}, {0, 1}, {0, 0.2f}, {0, 1.5f}, {0, 1.5f}, {0, 1}, {0, 1}};
    ASSERT_EQ(numberBoxes.size(), 9u);
    // Ranges in the pane's order; the two radius boxes differ, 0 to 0.2 for the bloom and 0 to 1
    // for the antialiasing.
    for (size_t i = 0; i < 8; ++i) {
        const auto* box = dynamic_cast<GuiNumberBox<float>*>(numberBoxes[i]);
        ASSERT_NE(box, nullptr) << i;
        EXPECT_EQ(box->minValue(), ranges[i].low) << box->caption().text();
        EXPECT_EQ(box->maxValue(), ranges[i].high) << box->caption().text();
    }
    const auto* zoom = dynamic_cast<GuiNumberBox<int>*>(numberBoxes[8]);
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(zoom->minValue(), 1);
    EXPECT_EQ(zoom->maxValue(), 32) << "magnified up to 32 times";
}

// A press at two fifths of each slider's track sets what that place stands for on the box's scale:
// a logarithmic one, min + range (20^p - 1) / 19 for these ranges, gives the low values most of the
// travel, a linear one min + p range.
TEST_F(FilmSettingsGuiTest, eachSliderMovesOnItsOwnScaleAndEachBoxShowsItsUnits) {
    const struct {
        const char* caption;
        float (FilmSettings::*read)() const;
        bool logarithmic;
        float low;
        float high;
        const char* units;
    } boxes[] = {
        {"Gamma", &FilmSettings::gamma, true, 1.0f, 7.0f, ""},
        {"Sensitivity", &FilmSettings::sensitivity, true, 0.001f, 10.0f, ""},
        {"Strength", &FilmSettings::bloomStrength, true, 0.0f, 1.0f, ""},
        {"Radius", &FilmSettings::bloomRadiusFraction, true, 0.0f, 0.2f, ""},
        {"Top", &FilmSettings::vignetteTopStrength, false, 0.0f, 1.5f, ""},
        {"Bottom", &FilmSettings::vignetteBottomStrength, false, 0.0f, 1.5f, ""},
        {"Size", &FilmSettings::vignetteSizeFraction, false, 0.0f, 1.0f, ""},
        {"Radius", &FilmSettings::antialiasingFilterRadius, false, 0.0f, 1.0f, "px"},
    };
    ASSERT_EQ(numberBoxes.size(), 9u);
    for (size_t i = 0; i < 8; ++i) {
        const auto& b = boxes[i];
        SCOPED_TRACE(testing::Message() << "box " << i << ", " << b.caption);
        auto* box = dynamic_cast<GuiNumberBox<float>*>(numberBoxes[i]);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->caption().text(), b.caption);
        // Only the antialiasing radius shows units, pixels; the zoom box is checked below.
        EXPECT_EQ(box->units().text(), b.units);
        // Puts the thumb at the right end first, which pressTrackAt needs to be clear of.
        pressSliderEnd(box);
        const float p = pressTrackAt(box->slider(), 0.4f);
        const float range = b.high - b.low;
        // For Gamma pressed at p = 0.4: 20^0.4 is about 3.314, so the value is 1 + 6 * 2.314 / 19,
        // about 1.731; a linear box such as Top gives 0 + 0.4 * 1.5 = 0.6.
        const float expected = b.logarithmic ? b.low + range * (std::pow(20.0f, p) - 1.0f) / 19.0f : b.low + p * range;
        // The tolerance scales with the range, so the sensitivity box is held to 0.001 and the
        // bloom radius to 0.00002.
        EXPECT_NEAR((settings.*b.read)(), expected, 1e-4f * range) << "pressed at " << p;
    }

    auto* zoom = dynamic_cast<GuiNumberBox<int>*>(numberBoxes[8]);
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(zoom->units().text(), "x");
    const float p = pressTrackAt(zoom->slider(), 0.4f);
    // int() truncates: pressed at p = 0.4 the zoom is int(1 + 12.4) = 13.
    EXPECT_EQ(settings.debugZoom(), int(1.0f + 31.0f * p)) << "linear from 1 to 32, pressed at " << p;
}

// A box pulls the value it is made for onto its grid: the gamma to tenths, the antialiasing radius to
// hundredths, the others not at all; the field shows the value with the decimals its increment asks for.
TEST_F(FilmSettingsGuiTest, boxesRoundToTheirIncrementsWhenMade) {
    FilmSettings offGrid;
    // Values between the grid lines, set before any box exists, so only building the editor can
    // move them.
    offGrid.setGamma(2.34f);
    offGrid.setSensitivity(0.123456f);
    offGrid.setBloomStrength(0.345678f);
    offGrid.setBloomRadiusFraction(0.0123456f);
    offGrid.setVignetteTopStrength(0.654321f);
    offGrid.setVignetteBottomStrength(1.234567f);
    offGrid.setVignetteSizeFraction(0.456789f);
    offGrid.setAntialiasingFilterRadius(0.456f);
    const std::shared_ptr<GuiWindow> other =
        GuiWindow::create("Other", theme, Rect2D::xywh(0, 0, 400, 500), GuiTheme::WindowStyle::NORMAL);
    // Building the editor writes the rounded values back into offGrid itself, which the getters
    // below read.
    GuiPane* pane = offGrid.makeGui(other->pane(), 10.0f, 260.0f, 2.0f);
    const struct {
        float (FilmSettings::*read)() const;
        float value;
        const char* text;
    } boxes[] = {
        {&FilmSettings::gamma, 2.3f, "2.3"},
        {&FilmSettings::sensitivity, 0.123456f, "0.123456"},
        {&FilmSettings::bloomStrength, 0.345678f, "0.345678"},
        {&FilmSettings::bloomRadiusFraction, 0.0123456f, "0.012346"},
        {&FilmSettings::vignetteTopStrength, 0.654321f, "0.654321"},
        {&FilmSettings::vignetteBottomStrength, 1.234567f, "1.234567"},
        {&FilmSettings::vignetteSizeFraction, 0.456789f, "0.456789"},
        // The float nearest 0.01 lies just below it: three decimals.
        {&FilmSettings::antialiasingFilterRadius, 0.46f, "0.460"},
    };
    for (int i = 0; i < 8; ++i) {
        // The first eight containers are the float boxes, in the same order as the table.
        const auto* box = dynamic_cast<GuiNumberBox<float>*>(pane->container(i));
        ASSERT_NE(box, nullptr) << i;
        EXPECT_FLOAT_EQ((offGrid.*boxes[i].read)(), boxes[i].value) << box->caption().text();
        EXPECT_EQ(box->text(), boxes[i].text) << box->caption().text();
    }
}

TEST_F(FilmSettingsGuiTest, theControlsScrollVerticallyOnly) {
    GuiScrollPane* scroll = nullptr;
    // The scroll pane is found among the window pane's containers; if there were several, the last
    // would be kept.
    for (int i = 0; i < window->pane()->numContainers(); ++i) {
        if (auto* s = dynamic_cast<GuiScrollPane*>(window->pane()->container(i))) {
            scroll = s;
        }
    }
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->rect(), Rect2D::xyxy(0, 0, 300, 376));
    // The inner pane must be taller than the 376-pixel view, or the vertical-bar check below would
    // prove nothing.
    ASSERT_GT(inner->rect().height(), 376.0f) << "the controls are taller than their view";
    EXPECT_TRUE(scroll->verticalBarNeeded());
    EXPECT_FALSE(scroll->horizontalBarNeeded());
    EXPECT_EQ(scroll->horizontalScrollBar(), nullptr) << "no horizontal scrolling, however wide";
    EXPECT_EQ(scroll->style(), 0) << "the plain, borderless view";
}

} // namespace
} // namespace Tarrow
