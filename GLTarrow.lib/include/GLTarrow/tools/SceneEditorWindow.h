// The "Scene Editor" tool window: choosing, reloading and saving scenes, the editing lock, the
// active camera (F2 swaps the debug camera and the last scene camera), scene time with its rate and
// pause (F9), the editor's visualisations and the scene's ambient-occlusion settings.
#pragma once

#include <GLTarrow/gui/GuiWindow.h>
#include <GLTarrow/scene/SceneVisualizationSettings.h>

#include <memory>
#include <string>

namespace Tarrow {

class Entity;
class ModelHit;
class GuiButton;
class PhysicsFrameSplineEditor;
class GuiDropDownList;
class GuiPane;
class GuiTabPane;
class Scene;
class TApp;
class ThirdPersonManipulator;

/**
 Made once by the developer tools and kept; hidden windows are still simulated, so the time scale,
 the save button's state and the lists stay current while it is closed.
*/
class SceneEditorWindow : public GuiWindow {
public:
    /**
     The window's size in each state: at least 302 x 97 collapsed and 302 x 487 expanded, taller where
     the skin's frame and rows need more, so that the controls of each state and the expand arrow
     under them fit inside the client area.
    */
    const Vector2& collapsedSize() const { return m_collapsedSize; }
    const Vector2& expandedSize() const { return m_expandedSize; }
    static constexpr const char* debugCameraName = "(Debug Camera)";

    /** Makes the window and adds it to the application's widgets, focused. */
    static std::shared_ptr<SceneEditorWindow> create(TApp* app, const std::shared_ptr<Scene>& scene,
                                                     const std::shared_ptr<GuiTheme>& theme);
    ~SceneEditorWindow() override;

    /** Read by the whole application (entity bounds and markers). */
    SceneVisualizationSettings m_visualizationSettings;

    /** Camera and light glyphs and the axes, as the View tab asks, whether or not the window is shown. */
    void onPose(Array<std::shared_ptr<Surface>>& posedArray, Array<std::shared_ptr<Surface2D>>& posed2DArray) override;
    void onSimulation(double realTimeStep, double simulationTimeStep, double idealSimulationTimeStep) override;
    /** The handles follow the window into (and out of) its manager. */
    void setManager(WidgetManager* manager) override;
    /** F2 swaps cameras, F9 plays or pauses. */
    bool onEvent(const TEvent& event) override;
    /** Keeps the expand button at the bottom centre. */
    void setRect(const Rect2D& r) override;

    void loadSelectedScene();
    void rewind();
    /** Reads the rate from the list's text ("1/4x" is 0.25) and applies it at once while playing. */
    void rateChanged();
    void saveScene();
    /** Makes the camera named in the Camera list active; an unknown name changes nothing. */
    void applyCameraSelection();
    void toggleExpanded();

    /** Selects e (null for none); the handles or the spline editor move to it. */
    void selectEntity(const std::shared_ptr<Entity>& e);
    /** An entity with a spline track is selected while the scene is being edited. */
    bool splineEditingActive() const;
    /**
     Picks what a left click at pixel (x, y) of the view hits: a control point of the edited spline
     first, else the nearest entity. True when the selection changed (the click is then consumed).
    */
    bool pickAt(float x, float y);
    void entityNameChanged();
    /** Adds a deep copy named "<name>_copy" (then "_copy2", ...); a failure is reported, not thrown. */
    void duplicateEntity();
    void convertToSplineTrack();
    void removeTrack();
    void copyDebugCameraToEntity();
    void copyEntityToDebugCamera();
    /** What the last pick hit, for the Info tab: "N/A" for a missing entity, model or material. */
    std::string hitEntityName() const;
    std::string hitModelName() const;
    std::string hitMeshName() const;
    std::string hitMaterialName() const;
    int hitPrimitiveIndex() const;
    float hitU() const;
    float hitV() const;
    const ModelHit& lastHit() const { return *m_lastHit; }
    CoordinateFrame selectedEntityFrame() const;
    void setSelectedEntityFrame(const CoordinateFrame& frame);

    const std::shared_ptr<Entity>& selectedEntity() const { return m_selectedEntity; }
    GuiDropDownList* entityList() const { return m_entityList; }
    const std::shared_ptr<PhysicsFrameSplineEditor>& splineEditor() const { return m_splineEditor; }
    GuiPane* framePane() const { return m_framePane; }
    GuiPane* trackPane() const { return m_trackPane; }
    GuiPane* splineTrackPane() const { return m_splineTrackPane; }
    GuiPane* cameraPane() const { return m_cameraPane; }
    /** What the last failed duplicate reported; empty when there was none. */
    const std::string& lastError() const { return m_lastError; }
    bool m_preventSelection = false;

    bool playing() const { return m_playing; }
    void setPlaying(bool playing) { m_playing = playing; }
    float timeRate() const { return m_timeRate; }
    bool expanded() const { return m_expanded; }
    GuiDropDownList* sceneList() const { return m_sceneList; }
    GuiDropDownList* cameraList() const { return m_cameraList; }
    GuiDropDownList* rateList() const { return m_rateList; }
    GuiButton* saveButton() const { return m_saveButton; }
    GuiButton* expandButton() const { return m_expandButton; }
    GuiTabPane* tabPane() const { return m_tabPane; }
    const std::shared_ptr<ThirdPersonManipulator>& manipulator() const { return m_manipulator; }

    bool m_showAxes = false;
    bool m_showCameras = false;
    bool m_showLightSources = false;
    bool m_showLightBounds = false;

protected:
    SceneEditorWindow(TApp* app, const std::shared_ptr<Scene>& scene, const std::shared_ptr<GuiTheme>& theme);

private:
    void makeGui();
    void makeAmbientOcclusionTab(GuiPane* pane);
    void makeEntityTab(GuiPane* pane);
    void makeInfoTab(GuiPane* pane);
    void rebuildEntityList(const Array<String>& sortedNames);
    void updateEntityPanes();
    void manipulationStep();
    void splineStep();
    /** Runs the selected entity's simulation twice at the scene's time so its previous frame matches. */
    void settleSelectedEntity();
    /** Rebuilds the scene and camera lists when the scene's structure changed since the last rebuild. */
    void updateFromScene();

    std::shared_ptr<Scene> m_scene;
    TApp* m_app;
    GuiDropDownList* m_sceneList = nullptr;
    GuiDropDownList* m_cameraList = nullptr;
    std::shared_ptr<ThirdPersonManipulator> m_manipulator;
    std::unique_ptr<ModelHit> m_lastHit;
    std::shared_ptr<Entity> m_selectedEntity;
    std::shared_ptr<Widget> m_selectWidget;
    GuiPane* m_framePane = nullptr;
    GuiPane* m_trackPane = nullptr;
    GuiPane* m_splineTrackPane = nullptr;
    std::shared_ptr<PhysicsFrameSplineEditor> m_splineEditor;
    GuiDropDownList* m_entityList = nullptr;
    GuiPane* m_cameraPane = nullptr;
    std::string m_lastError;
    GuiTabPane* m_tabPane = nullptr;
    bool m_expanded = false;
    GuiButton* m_expandButton = nullptr;
    GuiPane* m_expandPane = nullptr;
    GuiText m_collapsedCaption;
    GuiText m_expandedCaption;
    double m_lastStructuralChangeTime = 0.0;
    GuiButton* m_saveButton = nullptr;
    bool m_playing = true;
    float m_timeRate = 1.0f;
    GuiDropDownList* m_rateList = nullptr;
    Vector2 m_collapsedSize;
    Vector2 m_expandedSize;
    /** The scene camera F2 returns to. */
    std::string m_previousCameraName = debugCameraName;
};

} // namespace Tarrow
