// The debug camera window: its tabs and controls bound to the camera, docking, expanding and
// collapsing, the far-plane choice and the copy of the camera's frame. Camera paths are in
// CameraControlWindow_paths.cpp.
#include <GLTarrow/tools/CameraControlWindow.h>

#include "toolWindowLayout.h"

#include <GLTarrow/draw/TFont.h>
#include <GLTarrow/gui/GuiButton.h>
#include <GLTarrow/gui/GuiCheckBox.h>
#include <GLTarrow/gui/GuiDropDownList.h>
#include <GLTarrow/gui/GuiFrameBox.h>
#include <GLTarrow/gui/GuiLabel.h>
#include <GLTarrow/gui/GuiNumberBox.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/gui/GuiRadioButton.h>
#include <GLTarrow/gui/GuiScrollPane.h>
#include <GLTarrow/gui/GuiTabPane.h>
#include <GLTarrow/gui/NegativeAdapter.h>
#include <GLTarrow/gui/PercentageAdapter.h>
#include <GLTarrow/render/DepthOfFieldSettings.h>
#include <GLTarrow/render/FilmSettings.h>
#include <GLTarrow/render/MotionBlurSettings.h>
#include <GLTarrow/scene/Camera.h>
#include <GLTarrow/tools/FirstPersonManipulator.h>
#include <GLTarrow/tools/UprightSplineManipulator.h>
#include <GLTarrow/widget/UserInput.h>
#include <GLTarrow/widget/WidgetManager.h>
#include <GLTarrow/window/OSWindow.h>
#include <Tarrow/core/Any.h>
#include <Tarrow/core/System.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tarrow {

namespace {

// The sizes the window never goes below; a skin with a taller frame or rows makes it taller.
const Vector2 leastCollapsedSize(302.0f, 46.0f);
const Vector2 leastExpandedSize(302.0f, 469.0f);

constexpr auto LOG = GuiTheme::SliderScale::LOG_SLIDER;
constexpr auto LINEAR = GuiTheme::SliderScale::LINEAR_SLIDER;

// The glyph of one character code of a font, as a caption.
GuiText glyph(int code, const std::shared_ptr<TFont>& font, float size = -1.0f) {
    // The code goes through uint8_t before char, so a code above 127, such as 164, keeps its byte
    // value whether char is signed or not.
    return GuiText(String(1, char(uint8_t(code))), font, size);
}

// An empty rectangle counts as 0 wide, so layout sums never take the width of an empty one;
// heightOf below does the same for heights.
float widthOf(const Rect2D& r) {
    return r.isEmpty() ? 0.0f : r.width();
}

float heightOf(const Rect2D& r) {
    return r.isEmpty() ? 0.0f : r.height();
}

} // namespace

// The window is owned by a shared_ptr from the start; askPathName's sharedThis<GuiWindow>() hands
// that ownership on to the file dialog.
std::shared_ptr<CameraControlWindow> CameraControlWindow::create(
    const std::shared_ptr<FirstPersonManipulator>& manualManipulator,
    const std::shared_ptr<UprightSplineManipulator>& pathManipulator,
    const Pointer<std::shared_ptr<Manipulator>>& cameraManipulator, const std::shared_ptr<Camera>& camera,
    const std::shared_ptr<Film>& film, const std::shared_ptr<GuiTheme>& theme) {
    return std::shared_ptr<CameraControlWindow>(
        new CameraControlWindow(manualManipulator, pathManipulator, cameraManipulator, camera, film, theme));
}

// The starting rectangle is 200 wide and 0 high; the constructor replaces it with the sizes it
// measures from the built controls.
CameraControlWindow::CameraControlWindow(const std::shared_ptr<FirstPersonManipulator>& manualManipulator,
                                         const std::shared_ptr<UprightSplineManipulator>& pathManipulator,
                                         const Pointer<std::shared_ptr<Manipulator>>& cameraManipulator,
                                         const std::shared_ptr<Camera>& camera, const std::shared_ptr<Film>& film,
                                         const std::shared_ptr<GuiTheme>& theme)
    : GuiWindow("Debug Camera", theme, Rect2D::xywh(5.0f, 54.0f, 200.0f, 0.0f), GuiTheme::WindowStyle::TOOL,
                CLOSE_HIDE),
      m_camera(camera), m_cameraManipulator(cameraManipulator), m_manualManipulator(manualManipulator),
      m_pathManipulator(pathManipulator),
      m_manualHelpCaption("W,A,S,D,Z,C keys and right mouse (or ctrl+left mouse) to move; SHIFT = slow", nullptr, 10.0f),
      m_recordHelpCaption("Spacebar to place a control point.", nullptr, 10.0f) {
    // An infinite far plane selects choice 0 (minus infinity) and presets the box to -20000, so
    // picking the finite button later has a value; e.g. farZ -500 gives box -500 and choice 1.
    const float farZ = camera->farPlaneZ();
    const bool finite = std::isfinite(farZ);
    m_farPlaneZ = finite ? farZ : -20000.0f;
    m_farPlaneChoice = finite ? 1 : 0;
    // The Manual Control check box starts out matching whether the manual manipulator is already
    // active.
    m_manualControl = manualManipulator->active();
    // m_pathList is not built yet, so this only fills m_pathNames and clamps m_pathIndex;
    // makeSplineTab's drop-down then reads both.
    updatePathList();

    // The icon font supplies the copy button's glyph and the expand button's two captions.
    const std::shared_ptr<TFont> iconFont = TFont::fromFile(System::findDataFile("icon.fnt"));
    const std::shared_ptr<TFont> greekFont = TFont::fromFile(System::findDataFile("greek.fnt"));

    GuiPane* root = pane();
    // The first row: the camera's frame as text, and the copy button at its right.
    GuiFrameBox* frameBox = root->addFrameBox(
        Pointer<CoordinateFrame>(this, &CameraControlWindow::cameraFrame, &CameraControlWindow::setCameraFrame), true,
        GuiTheme::TextBoxStyle::NORMAL);
    frameBox->moveBy(-2.0f, -2.0f);
    // Narrower than 270 so that the copy button ends inside our skin's frame.
    frameBox->setWidth(262.0f);
    // A press of this button calls copyToClipboard.
    GuiButton* copy = root->addButton(glyph(164, iconFont, 16.0f),
                                      GuiControl::Callback(this, &CameraControlWindow::copyToClipboard),
                                      GuiTheme::ButtonStyle::TOOL);
    copy->setSize(26.0f, 20.0f);
    copy->moveBy(0.0f, 2.0f);

    m_tabPane = root->addTabPane();
    m_tabPane->moveBy(-9.0f, 5.0f);
    // The order of the tab calls fixes the tab indices, Film first and Projection last, each
    // captioned at 11 pt.
    const auto tab = [&](const char* caption) { return m_tabPane->addTab(GuiText(caption, nullptr, 11.0f)); };
    GuiPane* filmPane = tab("Film");
    GuiPane* dofPane = tab("Depth of Field");
    GuiPane* motionPane = tab("Motion Blur");
    GuiPane* splinePane = tab("Spline");
    GuiPane* projectionPane = tab("Projection");

    // Without a film there is nothing for the film settings to act on: the tab stays empty.
    if (film != nullptr) {
        filmPane->moveBy(0.0f, 5.0f);
        // 250 wide, not 260: the rows then end left of the scroll bar in our client area.
        m_camera->filmSettings().makeGui(filmPane, 10.0f, 250.0f, 2.0f);
    }
    // This width only lasts until the spline tab is measured; it is reset below from the spline
    // pane's width.
    filmPane->pack();
    filmPane->setWidth(296.0f);
    makeDepthOfFieldTab(dofPane);
    makeMotionBlurTab(motionPane);
    makeSplineTab(splinePane);
    makeProjectionTab(projectionPane);

    // The help label is added after this pack, at the bottom of the spline tab, and sync swaps its
    // caption with the manipulator's mode.
    m_tabPane->pack();
    m_helpLabel = splinePane->addLabel(m_manualHelpCaption, TFont::ANCHOR_LEFT, TFont::ANCHOR_MIDDLE);
    m_helpLabel->setSize(280.0f, 64.0f);
    splinePane->pack();
    // Example: a spline pane 280 wide gives a film pane 296 wide.
    filmPane->setWidth(widthOf(splinePane->rect()) + 16.0f);
    m_tabPane->setWidth(306.0f);
    pack();

    // Each state holds its controls with the expand arrow under them: collapsed the first row,
    // expanded the tabs (the tallest tab decides).
    using namespace toolWindowLayout;
    // The collapsed state must reach the lower of the frame box and the copy button, whichever
    // ends further down.
    m_collapsedSize = stateSize(*this, leastCollapsedSize, std::max(inClient(frameBox).y1(), inClient(copy).y1()));
    // The tabs are kept under the part the collapsed state shows: the collapsed height less
    // windowSizeFor's height for a 0×0 client.
    keepTabsBelow(m_tabPane, m_collapsedSize.y - windowSizeFor(*this, 0.0f, 0.0f).y);
    float tabsBottom = inClient(m_tabPane).y1();
    // A content pane can end below the tab pane's own rectangle, so each tab's bottom is checked
    // and the lowest wins.
    for (int i = 0; i < m_tabPane->numTabs(); ++i) {
        tabsBottom = std::max(tabsBottom, inClient(m_tabPane->contentPane(i)).y1());
    }
    m_expandedSize = stateSize(*this, leastExpandedSize, tabsBottom);

    // The window goes to its expanded size first so that clientRect gives the expanded client
    // width for the spline pane and the scroll pane below.
    setRect(Rect2D::xywh(rect().min(), m_expandedSize));
    splinePane->setRect(Rect2D::xywh(0.0f, splinePane->rect().y0(), widthOf(clientRect()), heightOf(splinePane->rect())));
    // The film settings' scroll pane is made wider than our client area: its bar would be cut off.
    if (filmPane->numContainers() > 0) {
        // Only when the film pane's first container is a GuiScrollPane is it widened; otherwise
        // the film rows stay as built.
        if (GuiScrollPane* scroll = dynamic_cast<GuiScrollPane*>(filmPane->container(0))) {
            fitRight(scroll, widthOf(clientRect()));
        }
    }

    // The collapsed caption is shown while collapsed, and toggleExpanded swaps between the two.
    m_collapsedCaption = GuiText("6", iconFont);
    m_expandedCaption = GuiText("5", iconFont);
    // Until this pane exists, the setRect override leaves it alone; every setRect from here on
    // centres it at the client's bottom.
    m_expandPane = root->addPane(GuiText(), GuiTheme::PaneStyle::NONE);
    m_expandButton = m_expandPane->addButton(m_collapsedCaption, GuiTheme::ButtonStyle::TOOL);
    m_expandButton->setRect(Rect2D::xywh(0.0f, 0.0f, 12.0f, 10.0f));
    m_expandPane->setSize(12.0f, 10.0f);
    root->setSize(clientRect().extent());
    // The window opens collapsed, and with m_expandPane now set this call also places the expand
    // arrow.
    setRect(Rect2D::xywh(rect().min(), m_collapsedSize));
    // sync brings the manipulators and the enabled states up to date before the first frame.
    sync();
}

CameraControlWindow::~CameraControlWindow() = default;

void CameraControlWindow::makeDepthOfFieldTab(GuiPane* p) {
    p->moveBy(0.0f, 5.0f);
    // All rows bind straight into the camera's own settings object, so edits take effect with no
    // copy step.
    DepthOfFieldSettings* dof = &m_camera->depthOfFieldSettings();
    // Indented under their radio buttons, and narrow enough for the sliders to end inside our frame.
    const auto indent = [](GuiNumberBox<float>* box) {
        box->setWidth(265.0f);
        box->moveBy(15.0f, 0.0f);
        box->setCaptionWidth(100.0f);
    };
    // Distance rows wrap the settings' getter and setter in NegativeAdapter and use a log slider
    // from 0.01 to 400 m in steps of 0.01.
    const auto distance = [&](const char* caption, float (DepthOfFieldSettings::*get)() const,
                              void (DepthOfFieldSettings::*set)(float)) {
        indent(p->addNumberBox(caption, NegativeAdapter<float>::create(Pointer<float>(dof, get, set)), "m", LOG, 0.01f,
                               400.0f, 0.01f));
    };
    // Fraction rows wrap the settings in PercentageAdapter and use a linear slider from 0 to 4 %
    // in steps of 0.01.
    const auto fraction = [&](const char* caption, float (DepthOfFieldSettings::*get)() const,
                              void (DepthOfFieldSettings::*set)(float)) {
        indent(p->addNumberBox(caption, PercentageAdapter<float>::create(Pointer<float>(dof, get, set)), "%", LINEAR,
                               0.0f, 4.0f, 0.01f));
    };
    // The radio values 0, 1 and 2 pass through depthOfFieldModel and setDepthOfFieldModel, which
    // convert between int and DepthOfFieldModel.
    const Pointer<int> model(this, &CameraControlWindow::depthOfFieldModel, &CameraControlWindow::setDepthOfFieldModel);

    p->addCheckBox("Enabled", Pointer<bool>(dof, &DepthOfFieldSettings::enabled, &DepthOfFieldSettings::setEnabled));
    p->addRadioButton("None (Pinhole)", 0, model);
    p->addRadioButton("Physical Lens", 1, model);
    // The focus distance goes through this window's accessors, on a log slider from 0.01 to 200 m.
    indent(p->addNumberBox(
        "Focus Dist.",
        NegativeAdapter<float>::create(Pointer<float>(this, &CameraControlWindow::focusPlaneZ, &CameraControlWindow::setFocusPlaneZ)),
        "m", LOG, 0.01f, 200.0f, 0.0f));
    // The lens radius is not negated; it runs from 0 to 0.5 m.
    indent(p->addNumberBox("Lens Radius",
                           Pointer<float>(this, &CameraControlWindow::lensRadius, &CameraControlWindow::setLensRadius), "m",
                           LOG, 0.0f, 0.5f, 0.0f));
    p->addRadioButton("Artist Custom", 2, model);
    // The five rows that follow belong to the Artist Custom model.
    fraction("Nearfield Blur", &DepthOfFieldSettings::nearBlurRadiusFraction, &DepthOfFieldSettings::setNearBlurRadiusFraction);
    distance("Near Blur Dist.", &DepthOfFieldSettings::nearBlurryPlaneZ, &DepthOfFieldSettings::setNearBlurryPlaneZ);
    distance("Near Sharp Dist.", &DepthOfFieldSettings::nearSharpPlaneZ, &DepthOfFieldSettings::setNearSharpPlaneZ);
    distance("Far Sharp Dist.", &DepthOfFieldSettings::farSharpPlaneZ, &DepthOfFieldSettings::setFarSharpPlaneZ);
    distance("Far Blur Dist.", &DepthOfFieldSettings::farBlurryPlaneZ, &DepthOfFieldSettings::setFarBlurryPlaneZ);
    fraction("Farfield Blur", &DepthOfFieldSettings::farBlurRadiusFraction, &DepthOfFieldSettings::setFarBlurRadiusFraction);
    p->pack();
}

void CameraControlWindow::makeMotionBlurTab(GuiPane* p) {
    p->moveBy(0.0f, 5.0f);
    MotionBlurSettings* blur = &m_camera->motionBlurSettings();
    // Every motion-blur row is 275 wide with a 100-wide caption.
    const auto size = [](GuiControl* box) {
        box->setWidth(275.0f);
        box->setCaptionWidth(100.0f);
    };
    // Each percentage row sets its own maximum and step; all of them start at 0 on a log slider.
    const auto percentage = [&](const char* caption, float (MotionBlurSettings::*get)() const,
                                void (MotionBlurSettings::*set)(float), float max, float step) {
        size(p->addNumberBox(caption, PercentageAdapter<float>::create(Pointer<float>(blur, get, set)), "%", LOG, 0.0f,
                             max, step));
    };
    p->addCheckBox("Enabled", Pointer<bool>(blur, &MotionBlurSettings::enabled, &MotionBlurSettings::setEnabled));
    percentage("Camera Motion", &MotionBlurSettings::cameraMotionInfluence, &MotionBlurSettings::setCameraMotionInfluence,
               200.0f, 1.0f);
    percentage("Exposure", &MotionBlurSettings::exposureFraction, &MotionBlurSettings::setExposureFraction, 200.0f, 1.0f);
    // The maximum diameter runs from 0 to 20 % in steps of 0.01, much finer than the two rows
    // above.
    percentage("Max Diameter", &MotionBlurSettings::maxBlurDiameterFraction,
               &MotionBlurSettings::setMaxBlurDiameterFraction, 20.0f, 0.01f);
    // The sample count is an integer from 1 to 63 and has no unit caption.
    size(p->addNumberBox("Samples/Pixel", Pointer<int>(blur, &MotionBlurSettings::numSamples, &MotionBlurSettings::setNumSamples),
                         GuiText(), LOG, 1, 63, 1));
    p->pack();
}

void CameraControlWindow::makeProjectionTab(GuiPane* p) {
    p->moveBy(-3.0f, 2.0f);
    const std::shared_ptr<TFont> greekFont = TFont::fromFile(System::findDataFile("greek.fnt"));
    // The near plane is a negative Z, from -20 to -0.001 m, on a log slider.
    GuiNumberBox<float>* nearBox = p->addNumberBox(
        "Near Plane Z", Pointer<float>(m_camera, &Camera::nearPlaneZ, &Camera::setNearPlaneZ), "m", LOG, -20.0f, -0.001f);
    nearBox->setWidth(290.0f);
    nearBox->setCaptionWidth(105.0f);

    GuiLabel* farLabel = p->addLabel("Far Plane Z", TFont::ANCHOR_LEFT, TFont::ANCHOR_MIDDLE);
    farLabel->moveBy(0.0f, 4.0f);
    // Picking either radio button calls setFarPlaneChoice, which updates the camera at once.
    const Pointer<int> choice(this, &CameraControlWindow::farPlaneChoice, &CameraControlWindow::setFarPlaneChoice);
    // Minus infinity: the font keeps plain characters where they are and has the sign at 165.
    GuiRadioButton* infinite = p->addRadioButton(GuiText(String("  -") + char(uint8_t(165)), greekFont, 14.0f), 0, choice);
    infinite->moveRightOf(farLabel);
    // The button is placed right of the label and then pulled back 135 pixels, so it sits on the
    // label's row.
    infinite->moveBy(-135.0f, 0.0f);
    // Wide enough for the button and its sign; the default width runs past the window's edge.
    infinite->setWidth(80.0f);
    // The finite button has no caption; the number box beside it takes that role.
    GuiRadioButton* finite = p->addRadioButton(GuiText(), 1, choice);
    finite->setCaptionWidth(0.0f);
    finite->setWidth(30.0f);
    finite->moveBy(80.0f, 0.0f);
    // The box binds to m_farPlaneZ, not to the camera, so its value reaches the camera only
    // through onEvent while choice 1 is selected.
    m_farPlaneZBox = p->addNumberBox(GuiText(), &m_farPlaneZ, "m", LOG, -1000.0f, -0.1f);
    m_farPlaneZBox->moveRightOf(finite);
    m_farPlaneZBox->moveBy(-5.0f, 0.0f);
    m_farPlaneZBox->setWidth(183.0f);

    // The field of view runs from 10 to 120 degrees on a linear slider in steps of 0.5.
    GuiNumberBox<float>* fov = p->addNumberBox(
        "Field of View",
        Pointer<float>(m_camera, &Camera::fieldOfViewAngleDegrees, &Camera::setFieldOfViewAngleDegrees),
        glyph(176, greekFont, 15.0f), LINEAR, 10.0f, 120.0f, 0.5f);
    fov->moveBy(0.0f, 10.0f);
    fov->setWidth(290.0f);
    fov->setCaptionWidth(105.0f);
    // Value 0 means horizontal and 1 means vertical, read and written through the camera.
    const Pointer<int> direction(m_camera, &Camera::fieldOfViewDirection, &Camera::setFieldOfViewDirection);
    GuiRadioButton* horizontal = p->addRadioButton("Horizontal", 0, direction, GuiTheme::RadioButtonStyle::TOOL);
    // Under the field, lined up with it.
    horizontal->setPosition(fov->rect().x0() + 106.0f, fov->rect().y1());
    horizontal->setWidth(91.0f);
    GuiRadioButton* vertical = p->addRadioButton("Vertical", 1, direction, GuiTheme::RadioButtonStyle::TOOL);
    vertical->moveRightOf(horizontal);
    // The vertical button takes the horizontal button's width so the two match.
    vertical->setWidth(horizontal->rect().width());
    p->pack();
}

// ---- Layout and docking -----------------------------------------------------------------------------

void CameraControlWindow::setRect(const Rect2D& r) {
    GuiWindow::setRect(r);
    // The constructor calls setRect before m_expandPane is created, so the pane is null then.
    if (m_expandPane != nullptr) {
        const Rect2D& client = clientRect();
        const Rect2D& paneRect = m_expandPane->rect();
        // The expand arrow is centred at the client's bottom; e.g. a client 296 wide and a pane 12
        // wide give x 142.
        m_expandPane->setPosition((widthOf(client) - widthOf(paneRect)) / 2.0f, heightOf(client) - heightOf(paneRect));
    }
}

void CameraControlWindow::setManager(WidgetManager* manager) {
    GuiWindow::setManager(manager);
    if (manager != nullptr && manager->window() != nullptr) {
        const float osWidth = float(manager->window()->width());
        // The window docks at the OS window's right edge, 40 down; e.g. an OS width of 1920 and a
        // window 302 wide give x 1618.
        setRect(Rect2D::xywh(osWidth - rect().width(), 40.0f, rect().width(), rect().height()));
    }
}

void CameraControlWindow::toggleExpanded() {
    m_expanded = !m_expanded;
    // morphTo animates between the stored sizes and keeps the top-left corner where it is.
    morphTo(Rect2D::xywh(rect().min(), m_expanded ? m_expandedSize : m_collapsedSize));
    m_expandButton->setCaption(m_expanded ? m_expandedCaption : m_collapsedCaption);
}

// ---- Bindings ---------------------------------------------------------------------------------------

CoordinateFrame CameraControlWindow::cameraFrame() const {
    return m_camera->frame();
}

void CameraControlWindow::setCameraFrame(const CoordinateFrame& frame) {
    // The manual manipulator is given the same frame, keeping it in step with the camera.
    m_camera->setFrame(frame);
    m_manualManipulator->setFrame(frame);
}

int CameraControlWindow::depthOfFieldModel() const {
    return int(DepthOfFieldModel::Value(m_camera->depthOfFieldSettings().model()));
}

void CameraControlWindow::setDepthOfFieldModel(int model) {
    m_camera->depthOfFieldSettings().setModel(DepthOfFieldModel(DepthOfFieldModel::Value(model)));
}

float CameraControlWindow::focusPlaneZ() const {
    return m_camera->depthOfFieldSettings().focusPlaneZ();
}

void CameraControlWindow::setFocusPlaneZ(float z) {
    m_camera->depthOfFieldSettings().setFocusPlaneZ(z);
}

float CameraControlWindow::lensRadius() const {
    return m_camera->depthOfFieldSettings().lensRadius();
}

void CameraControlWindow::setLensRadius(float radius) {
    m_camera->depthOfFieldSettings().setLensRadius(radius);
}

void CameraControlWindow::setFarPlaneChoice(int choice) {
    m_farPlaneChoice = choice;
    // m_farPlaneZ is kept while the plane is infinite, so choosing 1 again restores the last
    // finite value.
    m_camera->setFarPlaneZ(choice == 0 ? -std::numeric_limits<float>::infinity() : m_farPlaneZ);
}

void CameraControlWindow::copyToClipboard() {
    // The frame is written as Any text, via unparse, onto the OS clipboard.
    OSWindow::setClipboardText(m_camera->frame().toAny().unparse());
}

// ---- Events -----------------------------------------------------------------------------------------

bool CameraControlWindow::onEvent(const TEvent& event) {
    // The base window handles its own controls first, and an event it consumes goes no further.
    if (GuiWindow::onEvent(event)) {
        return true;
    }
    // A hidden window reacts to nothing beyond what the base class did.
    if (!visible()) {
        return false;
    }
    if (event.type == TEventType::GUI_ACTION) {
        const GuiControl* source = event.gui.control;
        if (source == m_expandButton) {
            toggleExpanded();
        } else if (source == m_pathList) {
            onPathChosen();
        } else if (source == m_playButton) {
            // The mode radio has already set PLAYBACK; this turns manual control on and rewinds
            // the path to time 0.
            m_manualControl = true;
            m_pathManipulator->setTime(0.0);
        } else if (source == m_recordButton) {
            onRecord();
        } else if (source == m_saveButton) {
            onSave();
        } else if (source == m_farPlaneZBox && m_farPlaneChoice == 1) {
            // Return in the far-plane box commits the typed value: the camera takes it as it takes a drag.
            m_camera->setFarPlaneZ(m_farPlaneZ);
        }
        // Each action ends with sync, and returning false lets other widgets still see the event.
        sync();
        return false;
    }
    // While recording on key, every other event only refreshes the controls, and the far-plane
    // check below is skipped.
    if (m_pathManipulator->mode() == UprightSplineManipulator::RECORD_ON_KEY) {
        sync();
        return false;
    }
    // Dragging the far-plane box pushes each new value to the camera, but only while the finite
    // choice is selected.
    if (event.type == TEventType::GUI_CHANGE && event.gui.control == m_farPlaneZBox && m_farPlaneChoice == 1) {
        m_camera->setFarPlaneZ(m_farPlaneZ);
    }
    return false;
}

void CameraControlWindow::onUserInput(UserInput* userInput) {
    GuiWindow::onUserInput(userInput);
    // During playback the manual manipulator follows the path's frame, so when sync reactivates it
    // after playback it starts from where the path left the camera.
    if (m_manualControl && m_pathManipulator->mode() == UprightSplineManipulator::PLAYBACK) {
        const CoordinateFrame frame = m_pathManipulator->frame();
        m_manualManipulator->setFrame(frame);
        // Only a path manipulator that has a camera moves one.
        if (const std::shared_ptr<Camera> camera = m_pathManipulator->camera()) {
            camera->setFrame(frame);
        }
    }
}

} // namespace Tarrow
