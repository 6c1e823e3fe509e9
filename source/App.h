// The demo application: its start-up settings, the scene it loads, the per-frame rendering road
// (G-buffer, ambient occlusion, forward shading, the demo's depth of field, motion blur, film) and
// the panel that chooses what the depth of field shows.
#pragma once

#include <GLTarrow/app/TApp.h>
#include <Tarrow/core/Array.h>

#include <cstdint>
#include <memory>

namespace Tarrow {
class GuiText;
class GuiTheme;
class GuiRadioButton;
} // namespace Tarrow

class MarloDoF;

/**
 main builds the settings with startupSettings, calls enterDataFiles, then constructs and runs an
 App. Everything runs on the main thread, which owns the OpenGL context.
*/
class App : public Tarrow::TApp {
public:
    /** The panel's width in pixels; it runs down the whole left edge of the window. */
    static constexpr float PANEL_WIDTH = 150.0f;

    /** One "Visualize" choice: its caption and the view it hands MarloDoF. */
    struct VisualizeChoice {
        const char* caption;
        int value;
    };
    /** The "Visualize" buttons from top to bottom. */
    static const Tarrow::Array<VisualizeChoice>& visualizeChoices();

    /**
     The demo's window and start-up values over the settings made from the command line: caption
     "Depth of Field", 1280 x 720, swaps that wait for the display, no guard bands, the current
     directory as the data directory and "../journal/" for screenshots.
    */
    static Tarrow::TApp::Settings startupSettings(int argc, const char* argv[]);

    /**
     Scene files are searched for in "." only; when a folder "data-files" exists in the working
     directory, the process changes into it, so "." names it. Returns whether it changed directory.
    */
    static bool enterDataFiles();

    /** A null window makes TApp open the one the settings describe. */
    explicit App(const Tarrow::TApp::Settings& settings, Tarrow::OSWindow* window = nullptr);
    ~App() override;

    void onInit() override;
    void onGraphics3D(Tarrow::RenderDevice* rd, Tarrow::Array<std::shared_ptr<Tarrow::Surface>>& posed3D) override;

    /** Ends the loop after the current frame; the exit code stays as it is. */
    virtual void endProgram();
    /** Whether the loop ends after the current frame. */
    using Tarrow::TApp::endProgram;

    /** The view handed to MarloDoF each frame; the "Visualize" buttons write it. */
    int visualizeMode() const { return m_visualizeMode; }
    void setVisualizeMode(int mode) { m_visualizeMode = mode; }
    const std::shared_ptr<MarloDoF>& marloDoF() const { return m_marloDoF; }

    /** The width a radio button needs to show its round box and the whole caption. */
    static float radioButtonWidth(const Tarrow::GuiTheme& theme, const Tarrow::GuiText& caption);

    /** The "Visualize" button that stores value; null before the GUI is built or for another value. */
    Tarrow::GuiRadioButton* visualizeButton(int value) const;

protected:
    /** Fills the Control Window with the credits and the "Visualize" pane. */
    void buildGui();

private:
    int32_t m_visualizeMode = 0;
    std::shared_ptr<MarloDoF> m_marloDoF;
    Tarrow::Array<Tarrow::GuiRadioButton*> m_visualizeButtons;
};
