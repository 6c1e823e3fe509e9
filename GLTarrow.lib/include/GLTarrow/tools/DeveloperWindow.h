// The "Developer (F11)" tool bar: a row of icon buttons docked in the bottom-right corner that shows
// and hides the other developer windows and switches the console, the control window and overlays.
#pragma once

#include <GLTarrow/gui/GuiWindow.h>
#include <Tarrow/core/Array.h>
#include <Tarrow/core/Pointer.h>
#include <Tarrow/core/stringUtils.h>

#include <memory>

namespace Tarrow {

class Camera;
class CameraControlWindow;
class Film;
class FirstPersonManipulator;
class GuiButton;
class GuiCheckBox;
class Manipulator;
class ProfilerWindow;
class VideoRecordDialog;
class Scene;
class SceneEditorWindow;
class TApp;
class TextureBrowserWindow;
class TConsole;
class UprightSplineManipulator;

/**
 The tool bar owns the debug camera window and hands it to whichever widget manager the bar itself
 joins; the profiler window belongs to the application's widgets from the start and stays there.
 The buttons read their windows' visibility each time they are drawn, so a window closed by its own
 close button shows unchecked. The scene editor exists when the bar has an application and a scene,
 and sits below the debug camera window; without one its button stays disabled and off.
*/
class DeveloperWindow : public GuiWindow {
public:
    /** The icons of the nine buttons, left to right, by their names in "icon/quill.icn". */
    static const char* const iconNames[9];

    /**
     camera must not be null. scene may be null. Throws FileNotFound when "icon/quill.icn" (or a
     font the camera window needs) is missing from the data files.
    */
    static std::shared_ptr<DeveloperWindow> create(
        TApp* app, const std::shared_ptr<FirstPersonManipulator>& manualManipulator,
        const std::shared_ptr<UprightSplineManipulator>& pathManipulator,
        const Pointer<std::shared_ptr<Manipulator>>& cameraManipulator, const std::shared_ptr<Camera>& camera,
        const std::shared_ptr<Scene>& scene, const std::shared_ptr<Film>& film, const std::shared_ptr<GuiTheme>& theme,
        const std::shared_ptr<TConsole>& console, const Pointer<bool>& debugWindowVisible, bool* showStats,
        bool* showDebugText, const String& screenshotDirectory);

    ~DeveloperWindow() override;

    /**
     Moves the owned windows (camera window, capture dialog, scene editor) to the new manager and docks
     the bar in its window's bottom-right corner.
    */
    void setManager(WidgetManager* manager) override;
    /** F11 (whatever the modifiers) shows or hides the bar, unless a control used the key first. */
    bool onEvent(const TEvent& event) override;
    /**
     Keeps the scene editor below the camera window as that grows and shrinks (expanding it would
     cover the editor), or beside it where the two would not fit above the bar and the window's
     bottom, unless the user moved the editor elsewhere. Opens the capture dialog and the profiler,
     the first time they are shown, where they cover no other window, or as little of the others as
     any place would on a screen too full for that.
    */
    void onSimulation(double realTimeStep, double simulationTimeStep, double idealSimulationTimeStep) override;

    /**
     One more texture browser, added to the application's widgets (or the bar's manager without one),
     moved from its docked place to the nearest one where it covers no other window (or the least of them).
    */
    void openTextureBrowser();

    const std::shared_ptr<CameraControlWindow>& cameraWindow() const { return m_cameraWindow; }
    const std::shared_ptr<ProfilerWindow>& profiler() const { return m_profiler; }
    const std::shared_ptr<VideoRecordDialog>& captureDialog() const { return m_captureDialog; }
    /** Made when the bar is given an application and a scene; null otherwise. */
    const std::shared_ptr<SceneEditorWindow>& sceneEditor() const { return m_sceneEditor; }
    /** The nine controls of the row, left to right. */
    GuiControl* toolButton(int index) const { return m_tools[index]; }
    const String& screenshotDirectory() const { return m_screenshotDirectory; }

private:
    DeveloperWindow(TApp* app, const std::shared_ptr<FirstPersonManipulator>& manualManipulator,
                    const std::shared_ptr<UprightSplineManipulator>& pathManipulator,
                    const Pointer<std::shared_ptr<Manipulator>>& cameraManipulator,
                    const std::shared_ptr<Camera>& camera, const std::shared_ptr<Scene>& scene,
                    const std::shared_ptr<Film>& film, const std::shared_ptr<GuiTheme>& theme,
                    const std::shared_ptr<TConsole>& console, const Pointer<bool>& debugWindowVisible,
                    bool* showStats, bool* showDebugText, const String& screenshotDirectory);

    /** Between the camera window and the scene editor, and between windows placed beside others. */
    static constexpr float editorGap = 15.0f;

    /**
     The scene editor's corner: 15 pixels below the camera window's bottom-left corner, or, when the
     sizes both are heading for would take the editor below the OS window or onto the bar, 15
     pixels left of the camera window at the height it has under the collapsed camera window.
    */
    Vector2 sceneEditorPlace() const;
    /** Moves the scene editor to sceneEditorPlace, carrying on an expand or collapse under way. */
    void placeSceneEditor();
    /**
     Moves the window to the nearest corner at which it covers no other visible window of its manager,
     or, on a full screen, to the one at which it covers the least of them.
    */
    void placeBesideOthers(GuiWindow& window) const;

    TApp* m_app = nullptr;
    std::shared_ptr<GuiTheme> m_themeRef;
    std::shared_ptr<CameraControlWindow> m_cameraWindow;
    std::shared_ptr<TConsole> m_console;
    std::shared_ptr<ProfilerWindow> m_profiler;
    std::shared_ptr<VideoRecordDialog> m_captureDialog;
    std::shared_ptr<SceneEditorWindow> m_sceneEditor;
    /** Where placeSceneEditor last put the editor; an editor found elsewhere was moved by the user. */
    Vector2 m_sceneEditorPlacedAt;
    /** Whether the capture dialog and the profiler have been shown (and placed) yet. */
    bool m_capturePlaced = false;
    bool m_profilerPlaced = false;
    /** Texture browsers opened but not yet placed: they are docked when their manager takes them in. */
    Array<std::weak_ptr<TextureBrowserWindow>> m_unplacedBrowsers;
    String m_screenshotDirectory;
    GuiControl* m_tools[9] = {};
};

} // namespace Tarrow
