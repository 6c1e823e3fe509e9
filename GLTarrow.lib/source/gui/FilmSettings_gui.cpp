// The film settings' editor. It lives with the GUI toolkit, which sits above the film pass: the
// record itself knows nothing of controls.
#include <GLTarrow/render/FilmSettings.h>

#include <GLTarrow/gui/GuiButton.h>
#include <GLTarrow/gui/GuiCheckBox.h>
#include <GLTarrow/gui/GuiFunctionBox.h>
#include <GLTarrow/gui/GuiLabel.h>
#include <GLTarrow/gui/GuiNumberBox.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/gui/GuiScrollPane.h>

namespace Tarrow {

// Builds the editor in a scroll pane and returns the scroll pane's inner pane, not the pane passed
// in. Each control is bound to a getter and setter pair, so every edit goes through the setter.
GuiPane* FilmSettings::makeGui(GuiPane* pane, float maxSensitivity, float width, float indent) {
    using Scale = GuiTheme::SliderScale;
    GuiScrollPane* scrollPane = pane->addScrollPane(true, false, 0);
    // The scroll pane has a fixed 300 by 376 rectangle, so longer content scrolls instead of
    // growing the caller's pane.
    scrollPane->setRect(Rect2D::xyxy(0.0f, 0.0f, 300.0f, 376.0f));
    GuiPane* p = scrollPane->viewPane();

    // Builds one float row: as wide as width and shifted 15 right of the section labels, which sit
    // at indent.
    const auto numberBox = [&](const GuiText& caption, float (FilmSettings::*getter)() const,
                               void (FilmSettings::*setter)(float), const GuiText& units, Scale scale, float low,
                               float high, float increment) {
        GuiNumberBox<float>* box = p->addControl(
            new GuiNumberBox<float>(p, caption, Pointer<float>(this, getter, setter), units, scale, low, high, increment),
            25.0f);
        box->setWidth(width);
        box->moveBy(indent + 15.0f, 0.0f);
        return box;
    };

    p->addLabel("Exposure")->moveBy(indent, 0.0f);
    // Gamma slides on a log scale from 1 to 7 in steps of 0.1. The upper sensitivity limit comes
    // from the caller.
    numberBox("Gamma", &FilmSettings::gamma, &FilmSettings::setGamma, GuiText(), Scale::LOG_SLIDER, 1.0f, 7.0f, 0.1f);
    numberBox("Sensitivity", &FilmSettings::sensitivity, &FilmSettings::setSensitivity, GuiText(), Scale::LOG_SLIDER,
              0.001f, maxSensitivity, 0.0f);

    // The function box edits m_toneCurve directly rather than through a setter. It is a square
    // half as wide as the number boxes.
    GuiFunctionBox* curve = p->addFunctionBox("Tone Curve", &m_toneCurve);
    curve->setSize(width / 2.0f, width / 2.0f);
    curve->moveBy(indent + 15.0f, 0.0f);
    curve->clampTimes(-1);
    curve->clampValues();
    // The presets and the film pass expect the curve's handles to stay as they are.
    curve->setFixedPointCount(true);

    // Each preset pairs a caption with the member function that replaces the tone curve, and its
    // button calls that function on this record.
    struct Preset {
        const char* caption;
        void (FilmSettings::*apply)();
    };
    static const Preset presets[] = {
        {"Identity", &FilmSettings::setIdentityToneCurve},     {"Celluloid", &FilmSettings::setCelluloidToneCurve},
        {"Desaturate", &FilmSettings::setDesaturateToneCurve}, {"Contrast", &FilmSettings::setContrastToneCurve},
        {"Negative", &FilmSettings::setNegativeToneCurve},
    };
    // The bound 5 must match the number of entries in presets.
    for (int k = 0; k < 5; ++k) {
        GuiButton* button = p->addButton(presets[k].caption, GuiControl::Callback(this, presets[k].apply),
                                         GuiTheme::ButtonStyle::TOOL);
        // Buttons stack 21 apart beside the curve, starting 22 below its top: k = 2 sits at top +
        // 64. The curve is width/2 wide, the gap is 30 and each button is width/2 - 30 wide, so
        // together they span width, like a number box.
        button->setPosition(curve->rect().x1() + 30.0f, curve->rect().y0() + 22.0f + 21.0f * float(k));
        button->setSize(width / 2.0f - 30.0f, 21.0f);
    }

    // Each new section label is moved 10 further down to separate it from the rows above.
    p->addLabel("Bloom")->moveBy(indent, 10.0f);
    numberBox("Strength", &FilmSettings::bloomStrength, &FilmSettings::setBloomStrength, GuiText(), Scale::LOG_SLIDER,
              0.0f, 1.0f, 0.0f);
    numberBox("Radius", &FilmSettings::bloomRadiusFraction, &FilmSettings::setBloomRadiusFraction, GuiText(),
              Scale::LOG_SLIDER, 0.0f, 0.2f, 0.0f);

    p->addLabel("Vignette")->moveBy(indent, 10.0f);
    numberBox("Top", &FilmSettings::vignetteTopStrength, &FilmSettings::setVignetteTopStrength, GuiText(),
              Scale::LINEAR_SLIDER, 0.0f, 1.5f, 0.0f);
    numberBox("Bottom", &FilmSettings::vignetteBottomStrength, &FilmSettings::setVignetteBottomStrength, GuiText(),
              Scale::LINEAR_SLIDER, 0.0f, 1.5f, 0.0f);
    numberBox("Size", &FilmSettings::vignetteSizeFraction, &FilmSettings::setVignetteSizeFraction, GuiText(),
              Scale::LINEAR_SLIDER, 0.0f, 1.0f, 0.0f);

    // The check box sits 2 left of the section indent, and its radius row below follows the usual
    // indent + 15.
    p->addCheckBox("Post-process Antialiasing",
                   Pointer<bool>(this, &FilmSettings::antialiasingEnabled, &FilmSettings::setAntialiasingEnabled))
        ->moveBy(indent - 2.0f, 10.0f);
    numberBox("Radius", &FilmSettings::antialiasingFilterRadius, &FilmSettings::setAntialiasingFilterRadius, "px",
              Scale::LINEAR_SLIDER, 0.0f, 1.0f, 0.01f);

    // Debug Zoom is an integer box from 1 to 32. It is moved only by indent, not indent + 15, and
    // 10 further down.
    GuiNumberBox<int>* zoom = p->addControl(
        new GuiNumberBox<int>(p, "Debug Zoom", Pointer<int>(this, &FilmSettings::debugZoom, &FilmSettings::setDebugZoom),
                              "x", Scale::LINEAR_SLIDER, 1, 32, 0),
        25.0f);
    zoom->setWidth(width);
    zoom->moveBy(indent, 10.0f);

    // Packing lets the inner pane fit its contents, which the scroll pane then scrolls.
    p->pack();
    return p;
}

} // namespace Tarrow
