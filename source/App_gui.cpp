// The demo's panel along the left edge: the credits and the "Visualize" buttons that choose what the
// depth of field shows. The lens itself is edited in the "Debug Camera" window.
#include "App.h"

#include "MarloDoF.h"

#include <GLTarrow/gui/GuiLabel.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/gui/GuiRadioButton.h>
#include <GLTarrow/gui/GuiText.h>
#include <GLTarrow/gui/GuiTheme.h>
#include <GLTarrow/gui/GuiWindow.h>
#include <GLTarrow/tools/DeveloperWindow.h>
#include <GLTarrow/tools/VideoRecordDialog.h>
#include <GLTarrow/window/OSWindow.h>
#include <Tarrow/math/Rect2D.h>

using namespace Tarrow;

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

    m_debugWindow->pack();
    m_debugWindow->setRect(Rect2D::xywh(0.0f, 0.0f, PANEL_WIDTH, float(m_osWindow->height())));

    // The pane runs across the panel with the margin it has on the left, whatever width packing gave it.
    const float sides = 2.0f * root->clientRect().x0();
    visualize->setWidth(m_debugWindow->clientRect().width() - sides - 2.0f * visualize->rect().x0());
}
