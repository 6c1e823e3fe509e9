// The "Debug Camera" window: live editing of the debug camera's lens, depth of field, motion blur and
// projection, and the recorder and player of camera paths.
#pragma once

#include <GLTarrow/gui/GuiText.h>
#include <GLTarrow/gui/GuiWindow.h>
#include <Tarrow/core/Array.h>
#include <Tarrow/core/Pointer.h>
#include <Tarrow/math/CoordinateFrame.h>
#include <Tarrow/math/Vector2.h>

#include <memory>
#include <string>

namespace Tarrow {

class Camera;
class Film;
class FirstPersonManipulator;
class GuiButton;
class GuiCheckBox;
class GuiDropDownList;
class GuiLabel;
class GuiPane;
class GuiRadioButton;
class GuiTabPane;
template <class T>
class GuiNumberBox;
class Manipulator;
class UprightSplineManipulator;

/**
 Every control is bound straight to the camera (or its settings records) through a Pointer, so a
 change reaches the next frame with no apply step. Distances are shown positive (the camera looks
 down -z) and fractions as percentages. The window docks at the right edge of its OS window, starts
 collapsed to its first row and morphs open and shut with the button at the bottom.

 The "Spline" tab decides who drives the camera: nobody ("Manual Control" off), the fly camera, or
 the path player. Paths are recorded on the record key, played, and saved as
 "<name>.UprightSpline.any" in the working directory, whose saved paths the "Path" list offers.
*/
class CameraControlWindow : public GuiWindow {
public:
    /**
     The window's size in each state: at least 302 x 46 collapsed and 302 x 469 expanded, taller where
     the skin's frame and rows need more, so that the controls of each state and the expand arrow
     under them fit inside the client area.
    */
    const Vector2& collapsedSize() const { return m_collapsedSize; }
    const Vector2& expandedSize() const { return m_expandedSize; }
    static const std::string noPathName;
    static const std::string unsavedPathName;

    /** A null film leaves the "Film" tab empty. Throws FileNotFound without the glyph fonts. */
    static std::shared_ptr<CameraControlWindow> create(const std::shared_ptr<FirstPersonManipulator>& manualManipulator,
                                                       const std::shared_ptr<UprightSplineManipulator>& pathManipulator,
                                                       const Pointer<std::shared_ptr<Manipulator>>& cameraManipulator,
                                                       const std::shared_ptr<Camera>& camera,
                                                       const std::shared_ptr<Film>& film,
                                                       const std::shared_ptr<GuiTheme>& theme);
    ~CameraControlWindow() override;

    /** Docks at the right edge of the manager's OS window, 40 pixels down. */
    void setManager(WidgetManager* manager) override;
    bool onEvent(const TEvent& event) override;
    /** While a path plays, the fly camera and the camera follow the played frames. */
    void onUserInput(UserInput* userInput) override;
    /** Keeps the expand button centred on the bottom edge of the client area. */
    void setRect(const Rect2D& r) override;

    // The window's own bindings: each reads or writes the camera.
    CoordinateFrame cameraFrame() const;
    /** Moves the camera and the fly camera, so that flying goes on from the typed frame. */
    void setCameraFrame(const CoordinateFrame& frame);
    int depthOfFieldModel() const;
    void setDepthOfFieldModel(int model);
    float focusPlaneZ() const;
    void setFocusPlaneZ(float z);
    float lensRadius() const;
    void setLensRadius(float radius);
    /** 1 while the camera's far plane is finite, 0 while it lies at minus infinity. */
    int farPlaneChoice() const { return m_farPlaneChoice; }
    void setFarPlaneChoice(int choice);
    /** Puts the camera's frame on the clipboard as a frame expression. */
    void copyToClipboard();

    /** The name a typed path name saves under, or "" when it is refused. */
    static std::string pathNameFromTyped(const std::string& typed);

    bool expanded() const { return m_expanded; }
    /** The camera-path recorder and player the window drives. */
    const std::shared_ptr<UprightSplineManipulator>& pathManipulator() const { return m_pathManipulator; }
    bool manualControl() const { return m_manualControl; }
    const Array<std::string>& pathNames() const { return m_pathNames; }
    int pathIndex() const { return m_pathIndex; }
    float farPlaneZ() const { return m_farPlaneZ; }
    GuiDropDownList* pathList() const { return m_pathList; }
    GuiRadioButton* recordButton() const { return m_recordButton; }
    GuiRadioButton* playButton() const { return m_playButton; }
    GuiRadioButton* stopButton() const { return m_stopButton; }
    GuiButton* saveButton() const { return m_saveButton; }
    GuiButton* expandButton() const { return m_expandButton; }
    GuiCheckBox* showPathBox() const { return m_showPathBox; }
    GuiLabel* helpLabel() const { return m_helpLabel; }
    GuiTabPane* tabPane() const { return m_tabPane; }
    GuiNumberBox<float>* farPlaneZBox() const { return m_farPlaneZBox; }

protected:
    CameraControlWindow(const std::shared_ptr<FirstPersonManipulator>& manualManipulator,
                        const std::shared_ptr<UprightSplineManipulator>& pathManipulator,
                        const Pointer<std::shared_ptr<Manipulator>>& cameraManipulator,
                        const std::shared_ptr<Camera>& camera, const std::shared_ptr<Film>& film,
                        const std::shared_ptr<GuiTheme>& theme);

    /** Asks for a path name; the dialog runs modally. Returns false when the user declined. */
    virtual bool askPathName(std::string& name);

private:
    void makeDepthOfFieldTab(GuiPane* pane);
    void makeMotionBlurTab(GuiPane* pane);
    void makeSplineTab(GuiPane* pane);
    void makeProjectionTab(GuiPane* pane);
    void toggleExpanded();

    // Camera paths.
    /** Control states and the camera's driver follow Manual Control and the recorder's mode. */
    void sync();
    /** The saved paths of the working directory, with "< None >" first. */
    void updatePathList();
    /** Replaces the recorded path by a file's, or clears it (also when the file does not read). */
    void loadPath(const std::string& filename);
    /** Clears the path of a file that went since the list was made, and lists what is there now. */
    void forgetPath();
    void savePath(const std::string& name);
    void onPathChosen();
    void onRecord();
    void onSave();

    Array<std::string> m_pathNames;
    int m_pathIndex = 0;
    GuiDropDownList* m_pathList = nullptr;
    std::shared_ptr<Camera> m_camera;
    GuiRadioButton* m_playButton = nullptr;
    GuiRadioButton* m_stopButton = nullptr;
    GuiRadioButton* m_recordButton = nullptr;
    GuiRadioButton* m_linearButton = nullptr;
    GuiRadioButton* m_clampButton = nullptr;
    GuiRadioButton* m_cyclicButton = nullptr;
    Pointer<std::shared_ptr<Manipulator>> m_cameraManipulator;
    std::shared_ptr<FirstPersonManipulator> m_manualManipulator;
    std::shared_ptr<UprightSplineManipulator> m_pathManipulator;
    GuiCheckBox* m_showPathBox = nullptr;
    GuiButton* m_expandButton = nullptr;
    GuiPane* m_expandPane = nullptr;
    GuiText m_collapsedCaption;
    GuiText m_expandedCaption;
    GuiButton* m_saveButton = nullptr;
    GuiLabel* m_helpLabel = nullptr;
    GuiText m_manualHelpCaption;
    GuiText m_noManualHelpCaption;
    GuiText m_recordHelpCaption;
    GuiText m_playHelpCaption;
    bool m_expanded = false;
    bool m_manualControl = false;
    float m_farPlaneZ = -20000.0f;
    GuiNumberBox<float>* m_farPlaneZBox = nullptr;
    int m_farPlaneChoice = 1;
    GuiTabPane* m_tabPane = nullptr;
    Vector2 m_collapsedSize;
    Vector2 m_expandedSize;
};

} // namespace Tarrow
