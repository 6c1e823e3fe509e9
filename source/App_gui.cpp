// The demo's panel along the left edge: the credits, the "Visualize" buttons that choose what the
// depth of field shows, and the lens of the active camera.
#include "App.h"

#include "MarloDoF.h"

#include <GLTarrow/gui/GuiLabel.h>
#include <GLTarrow/gui/GuiNumberBox.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/gui/GuiRadioButton.h>
#include <GLTarrow/gui/GuiSlider.h>
#include <GLTarrow/gui/GuiText.h>
#include <GLTarrow/gui/GuiTheme.h>
#include <GLTarrow/gui/GuiWindow.h>
#include <GLTarrow/render/DepthOfFieldSettings.h>
#include <GLTarrow/scene/Camera.h>
#include <GLTarrow/tools/DeveloperWindow.h>
#include <GLTarrow/tools/VideoRecordDialog.h>
#include <GLTarrow/window/OSWindow.h>
#include <Tarrow/core/Pointer.h>
#include <Tarrow/math/Rect2D.h>

#include <algorithm>
#include <cmath>
#include <utility>

using namespace Tarrow;

namespace {

enum LensModel { LENS_OFF = 0, LENS_PHYSICAL = 1, LENS_ARTIST = 2 };

// Lens ranges the sliders cover, in metres.
constexpr float MIN_FOCUS_DISTANCE = 0.25f;
constexpr float MAX_FOCUS_DISTANCE = 100.0f;
constexpr float MIN_LENS_RADIUS = 0.001f;
constexpr float MAX_LENS_RADIUS = 0.5f;

} // namespace

float App::radioButtonWidth(const GuiTheme& theme, const GuiText& caption) {
    const GuiTheme::Checkable& look = theme.radioButtonStyle();
    return look.disabled.checked.width() + look.textOffset.x + theme.textBounds(caption).x;
}

const Array<App::VisualizeChoice>& App::visualizeChoices() {
    static const Array<VisualizeChoice> choices = [] {
        Array<VisualizeChoice> table;
        table.append({"Engine DoF", MarloDoF::SHOW_ENGINE_EFFECT});
        table.append({"Output", MarloDoF::NONE});
        table.append({"Signed CoC", MarloDoF::SHOW_SIGNED_COC});
        table.append({"CoC", MarloDoF::SHOW_COC});
        table.append({"Region", MarloDoF::SHOW_REGION});
        table.append({"Blurry Buffer", MarloDoF::SHOW_BLURRY});
        table.append({"Mid + Far", MarloDoF::SHOW_MID_AND_FAR});
        table.append({"Near Buffer", MarloDoF::SHOW_NEAR});
        table.append({"Input", MarloDoF::SHOW_INPUT});
        return table;
    }();
    return choices;
}

GuiRadioButton* App::visualizeButton(int value) const {
    for (GuiRadioButton* button : m_visualizeButtons) {
        if (button->id() == value) {
            return button;
        }
    }
    return nullptr;
}

void App::buildGui() {
    createDeveloperHUD();
    m_debugWindow->setVisible(true);
    // The demo is meant to be shown: its recording dialog is available from the start.
    developerWindow()->captureDialog()->setEnabled(true);

    GuiPane* root = m_debugWindow->pane();
    root->addLabel(GuiText("Palvane", nullptr, 16.0f));
    root->addLabel("Lens blur in real time");
    root->addLabel("on the Tarrow engine");
    root->addLabel("Right drag + WASD fly");

    GuiPane* visualize = root->addPane("Visualize", GuiTheme::PaneStyle::ORNATE);
    m_visualizeButtons.clear();
    for (const VisualizeChoice& choice : visualizeChoices()) {
        GuiRadioButton* button = visualize->addRadioButton(choice.caption, choice.value, &m_visualizeMode,
                                                           GuiTheme::RadioButtonStyle::NORMAL);
        // Sized like a push button, a radio button would cut its caption short by the width of its
        // round box.
        button->setWidth(radioButtonWidth(*m_debugWindow->theme(), button->caption()));
        m_visualizeButtons.append(button);
    }
    visualize->pack();

    Array<GuiControl*> lensRows;
    GuiPane* lens = addLensPane(root, lensRows);
    m_lensPane = lens;

    m_debugWindow->pack();
    m_debugWindow->setRect(Rect2D::xywh(0.0f, 0.0f, PANEL_WIDTH, float(m_osWindow->height())));

    // Both panes run across the panel with the margin they have on the left, whatever width packing
    // gave them; the lens captions, fields and sliders run across theirs.
    const float sides = 2.0f * root->clientRect().x0();
    for (GuiPane* pane : {visualize, lens}) {
        pane->setWidth(m_debugWindow->clientRect().width() - sides - 2.0f * pane->rect().x0());
    }
    for (GuiControl* row : lensRows) {
        row->setWidth(lens->clientRect().width() - 2.0f * row->rect().x0());
    }
}

GuiPane* App::addLensPane(GuiPane* root, Array<GuiControl*>& rows) {
    GuiPane* lens = root->addPane("Lens", GuiTheme::PaneStyle::ORNATE);
    const Pointer<int> model(this, &App::lensModel, &App::setLensModel);
    const GuiTheme& theme = *m_debugWindow->theme();
    for (const auto& [caption, value] : {std::pair{"Off", LENS_OFF}, std::pair{"Physical", LENS_PHYSICAL},
                                         std::pair{"Artist", LENS_ARTIST}}) {
        GuiRadioButton* button = lens->addRadioButton(caption, value, model);
        button->setWidth(radioButtonWidth(theme, button->caption()));
    }

    // Caption, field and slider on rows of their own: the panel is too narrow for them side by side.
    const auto addLengthRows = [&](const char* caption, const Pointer<float>& value, float min, float max,
                                   float step) {
        rows.append(lens->addLabel(caption));
        rows.append(lens->addControl(new GuiNumberBox<float>(lens, "", value, "m", GuiTheme::SliderScale::NO_SLIDER,
                                                             min, max, step)));
        rows.append(lens->addControl(
            new GuiSlider<float>(lens, "", value, min, max, true, GuiTheme::SliderScale::LOG_SLIDER)));
    };
    addLengthRows("Focus distance", Pointer<float>(this, &App::focusDistance, &App::setFocusDistance),
                  MIN_FOCUS_DISTANCE, MAX_FOCUS_DISTANCE, 0.01f);
    addLengthRows("Lens radius", Pointer<float>(this, &App::lensRadius, &App::setLensRadius), MIN_LENS_RADIUS,
                  MAX_LENS_RADIUS, 0.001f);
    lens->pack();
    return lens;
}

int App::lensModel() const {
    const DepthOfFieldSettings& settings = activeCamera()->depthOfFieldSettings();
    if (!settings.enabled()) {
        return LENS_OFF;
    }
    switch (settings.model()) {
    case DepthOfFieldModel::PHYSICAL:
        return LENS_PHYSICAL;
    case DepthOfFieldModel::ARTIST:
        return LENS_ARTIST;
    default:
        return LENS_OFF;
    }
}

void App::setLensModel(int model) {
    DepthOfFieldSettings& settings = activeCamera()->depthOfFieldSettings();
    // Off keeps the lens as it was, so switching back on restores it.
    settings.setEnabled(model != LENS_OFF);
    if (model == LENS_PHYSICAL) {
        settings.setModel(DepthOfFieldModel::PHYSICAL);
    } else if (model == LENS_ARTIST) {
        settings.setModel(DepthOfFieldModel::ARTIST);
    }
}

float App::focusDistance() const {
    return -activeCamera()->depthOfFieldSettings().focusPlaneZ();
}

void App::setFocusDistance(float distance) {
    // A typed "nan" would reach the shaders; it leaves the lens as it was.
    if (std::isnan(distance)) {
        return;
    }
    const float clamped = std::clamp(distance, MIN_FOCUS_DISTANCE, MAX_FOCUS_DISTANCE);
    activeCamera()->depthOfFieldSettings().setFocusPlaneZ(-clamped);
}

float App::lensRadius() const {
    return activeCamera()->depthOfFieldSettings().lensRadius();
}

void App::setLensRadius(float radius) {
    if (std::isnan(radius)) {
        return;
    }
    activeCamera()->depthOfFieldSettings().setLensRadius(std::clamp(radius, 0.0f, MAX_LENS_RADIUS));
}
