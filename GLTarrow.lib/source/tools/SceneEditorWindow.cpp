// The scene editor window: its rows and tabs, the lists kept in step with the scene, camera
// switching, time control, picking with the mouse and the visualisation surfaces it poses.
#include <GLTarrow/tools/SceneEditorWindow.h>

#include "toolWindowLayout.h"

#include <GLTarrow/app/TApp.h>
#include <GLTarrow/draw/AxesShape.h>
#include <GLTarrow/draw/BoxShape.h>
#include <GLTarrow/draw/TFont.h>
#include <GLTarrow/gpu/RenderDevice.h>
#include <GLTarrow/gui/GuiButton.h>
#include <GLTarrow/gui/GuiCheckBox.h>
#include <GLTarrow/gui/GuiDropDownList.h>
#include <GLTarrow/gui/GuiLabel.h>
#include <GLTarrow/gui/GuiNumberBox.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/gui/GuiTabPane.h>
#include <GLTarrow/gui/IconSet.h>
#include <GLTarrow/gui/NotAdapter.h>
#include <GLTarrow/model/ModelHit.h>
#include <GLTarrow/scene/Camera.h>
#include <GLTarrow/scene/Light.h>
#include <GLTarrow/scene/Scene.h>
#include <GLTarrow/tools/Manipulator.h>
#include <GLTarrow/tools/PhysicsFrameSplineEditor.h>
#include <GLTarrow/tools/ThirdPersonManipulator.h>
#include <GLTarrow/tools/VisualizeCameraSurface.h>
#include <GLTarrow/tools/VisualizeLightSurface.h>
#include <GLTarrow/widget/UserInput.h>
#include <GLTarrow/widget/Widget.h>
#include <GLTarrow/widget/WidgetManager.h>
#include <GLTarrow/window/TKey.h>
#include <Tarrow/core/System.h>
#include <Tarrow/math/Box.h>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace Tarrow {

namespace {

// The sizes the window never goes below; a skin with a taller frame or rows makes it taller.
const Vector2 leastEditorCollapsedSize(302.0f, 97.0f);
// Expanded, the window needs 390 more height than collapsed so that the tabs fit.
const Vector2 leastEditorExpandedSize(302.0f, 97.0f + 390.0f);

// Used both as the select widget's depth and as the unbounded range of the time box.
constexpr float INF = std::numeric_limits<float>::infinity();

// An empty rectangle counts as zero size, so setRect can still place the expand arrow when the
// client or the pane is empty.
float sizeOf(float extent, bool empty) {
    return empty ? 0.0f : extent;
}

// Sees every event after the other widgets and turns left clicks in the view into picks.
class EntitySelectWidget : public Widget {
public:
    // The editor is held as a raw pointer; setManager on the editor adds and removes this widget
    // together with the window.
    explicit EntitySelectWidget(SceneEditorWindow* editor) : m_editor(editor) {}

    // Behind every window, the application's panel too (which keeps itself at the back): sorted in
    // front of the panel, the widget could never reach the back and no click would ever pick.
    float depth() const override { return INF; }

    // Checks run in order: selection locked, then the widget's own position in the manager, then
    // only a left button press with no Ctrl held becomes a pick.
    bool onEvent(const TEvent& event) override {
        if (m_editor->m_preventSelection) {
            return false;
        }
        // m_self is weak so that the widget does not keep itself alive; it is locked only to
        // compare against the manager's first slot and to move itself.
        if (manager() != nullptr && !m_self.expired()) {
            const std::shared_ptr<Widget> self = m_self.lock();
            if ((*manager())[0] != self) {
                // In front of other widgets, this event has not reached them yet: a click meant for
                // a window must not become a pick.
                manager()->moveWidgetToBack(self);
                return false;
            }
        }
        // Only button 0 going down picks; releases, drags and other buttons go on to other
        // handlers.
        if (event.type != TEventType::MOUSE_BUTTON_DOWN || event.button.button != 0) {
            return false;
        }
        if (const TApp* app = TApp::current()) {
            const UserInput* input = app->userInput();
            // A left click with either Ctrl key held is left for other handlers to use.
            if (input != nullptr && (input->keyDown(TKey::LEFT_CTRL) || input->keyDown(TKey::RIGHT_CTRL))) {
                return false;
            }
        }
        // The event counts as used only when pickAt changes the selection or grabs a spline
        // control point.
        return m_editor->pickAt(float(event.button.x), float(event.button.y));
    }

    // Public so that makeEntitySelectWidget can point it at the widget's own shared pointer.
    std::weak_ptr<Widget> m_self;

private:
    SceneEditorWindow* m_editor;
};

} // namespace

// The widget needs a weak pointer to itself, so it has to be made through a shared pointer first
// and then handed that pointer.
std::shared_ptr<Widget> makeEntitySelectWidget(SceneEditorWindow* window) {
    const std::shared_ptr<EntitySelectWidget> widget = std::make_shared<EntitySelectWidget>(window);
    widget->m_self = widget;
    return widget;
}


// The select widget is made after the window exists, because it needs the window's pointer, and it
// is kept in m_selectWidget so that setManager can move it along with the window.
std::shared_ptr<SceneEditorWindow> SceneEditorWindow::create(TApp* app, const std::shared_ptr<Scene>& scene,
                                                             const std::shared_ptr<GuiTheme>& theme) {
    const std::shared_ptr<SceneEditorWindow> window(new SceneEditorWindow(app, scene, theme));
    window->m_selectWidget = makeEntitySelectWidget(window.get());
    app->addWidget(window->m_selectWidget, true);
    app->addWidget(window, true);
    return window;
}

// The 100 by 100 rectangle is only a starting value; makeGui replaces it with the collapsed or
// expanded size.
SceneEditorWindow::SceneEditorWindow(TApp* app, const std::shared_ptr<Scene>& scene,
                                     const std::shared_ptr<GuiTheme>& theme)
    : GuiWindow("Scene Editor", theme, Rect2D::xyxy(0.0f, 0.0f, 100.0f, 100.0f), GuiTheme::WindowStyle::TOOL,
                CLOSE_HIDE),
      m_scene(scene), m_app(app), m_lastHit(std::make_unique<ModelHit>()) {
    makeGui();
}

SceneEditorWindow::~SceneEditorWindow() = default;

// Builds the three top rows, then the tabs, measures the collapsed size before the save button and
// expand arrow are added, then measures the expanded size.
void SceneEditorWindow::makeGui() {
    // The handles start inactive; manipulationStep turns them on only while an entity is selected
    // for editing.
    m_manipulator = ThirdPersonManipulator::create();
    m_manipulator->setActive(false);

    const std::shared_ptr<IconSet> icons = IconSet::fromFile(System::findDataFile("quill.icn"));
    const std::shared_ptr<TFont> iconFont = TFont::fromFile(System::findDataFile("icon.fnt"));
    GuiPane* root = pane();

    m_sceneList = root->addDropDownList("Scene", Scene::sceneNames(), Pointer<int>(),
                                        GuiControl::Callback(this, &SceneEditorWindow::loadSelectedScene));
    m_sceneList->moveBy(-3.0f, -3.0f);
    // A little narrower than 245 so that the lock ends inside our skin's frame.
    m_sceneList->setWidth(302.0f - 63.0f);
    m_sceneList->setCaptionWidth(44.0f);
    GuiButton* reload = root->addButton(GuiText("q", iconFont, 16.0f),
                                        GuiControl::Callback(this, &SceneEditorWindow::loadSelectedScene),
                                        GuiTheme::ButtonStyle::TOOL);
    reload->setSize(27.0f, 21.0f);
    reload->moveRightOf(m_sceneList);
    reload->moveBy(-2.0f, 2.0f);
    GuiControl* lock = root->addCheckBox(icons->get("16x16/oak/Lock.png"),
                                         NotAdapter::create(Pointer<bool>(m_scene, &Scene::editing, &Scene::setEditing)),
                                         GuiTheme::CheckBoxStyle::TOOL);
    lock->setSize(27.0f, 21.0f);
    lock->moveRightOf(reload);

    root->beginRow();
    Array<std::string> cameras;
    // At first the list holds only the debug camera; updateFromScene adds the scene's cameras
    // after each structural change.
    cameras.append(m_app->debugCamera()->name());
    m_cameraList = root->addDropDownList("Camera", cameras, Pointer<int>(),
                                         GuiControl::Callback(this, &SceneEditorWindow::applyCameraSelection));
    m_cameraList->moveBy(-3.0f, -1.0f);
    m_cameraList->setWidth(245.0f);
    m_cameraList->setCaptionWidth(44.0f);
    root->endRow();

    root->beginRow();
    GuiLabel* timeLabel = root->addLabel("Time", TFont::ANCHOR_LEFT, TFont::ANCHOR_MIDDLE);
    timeLabel->setWidth(44.0f);
    GuiButton* rewindButton = root->addButton(icons->get("16x16/actions/media-skip-backward.png"),
                                              GuiControl::Callback(this, &SceneEditorWindow::rewind),
                                              GuiTheme::ButtonStyle::TOOL);
    rewindButton->moveRightOf(timeLabel);
    rewindButton->setSize(27.0f, 21.0f);
    rewindButton->moveBy(0.0f, 2.0f);
    // The box reads and writes the scene's time through its getter and setter, with no lower or
    // upper limit, and is placed right of the rewind button.
    auto* timeBox = new GuiNumberBox<double>(root, GuiText(), Pointer<double>(m_scene, &Scene::time, &Scene::setTime),
                                             "s", GuiTheme::SliderScale::NO_SLIDER, -double(INF), double(INF), 0.01);
    timeBox->setCaptionWidth(0.0f);
    timeBox->setSize(90.0f, 25.0f);
    root->addCustom(timeBox);
    timeBox->moveRightOf(rewindButton);
    timeBox->moveBy(0.0f, -2.0f);
    Array<std::string> rates;
    // Each entry must start with a number, optionally followed by "/" and a divisor, because
    // rateChanged parses the rate from this text.
    for (const char* rate : {"1/20x", "1/10x", "1/4x", "1/2x", "1x", "2x", "3x", "4x", "8x", "10x", "20x"}) {
        rates.append(rate);
    }
    m_rateList = root->addDropDownList("Rate", rates, Pointer<int>(),
                                       GuiControl::Callback(this, &SceneEditorWindow::rateChanged));
    // Index 4 is "1x".
    m_rateList->setSelectedIndex(4);
    m_rateList->setWidth(95.0f);
    m_rateList->setCaptionWidth(30.0f);
    m_rateList->moveRightOf(timeBox);
    m_rateList->moveBy(3.0f, 0.0f);
    // The play box writes m_playing straight away; onSimulation reads it on every step to set the
    // time scale.
    GuiControl* play = root->addCheckBox(icons->get("16x16/actions/media-playback-start.png"), &m_playing,
                                         GuiTheme::CheckBoxStyle::TOOL);
    play->setSize(27.0f, 21.0f);
    play->moveRightOf(m_rateList);
    play->moveBy(-2.0f, 2.0f);
    root->endRow();

    m_tabPane = root->addTabPane();
    m_tabPane->moveBy(0.0f, 6.0f);
    GuiPane* view = m_tabPane->addTab("View");
    // Every View checkbox is 120 wide so that two fit side by side in each row.
    const auto box = [&](const char* caption, bool* value) {
        GuiControl* c = view->addCheckBox(caption, value);
        c->setWidth(120.0f);
        return c;
    };
    view->beginRow();
    box("Axes", &m_showAxes)->moveBy(0.0f, 4.0f);
    box("Cameras", &m_showCameras);
    view->endRow();
    view->beginRow();
    box("Sphere bounds", &m_visualizationSettings.showEntitySphereBounds);
    box("Light sources", &m_showLightSources);
    view->endRow();
    view->beginRow();
    box("Box bounds", &m_visualizationSettings.showEntityBoxBounds);
    box("Light bounds", &m_showLightBounds);
    view->endRow();
    view->beginRow();
    box("Box bound array", &m_visualizationSettings.showEntityBoxBoundArray);
    box("Markers", &m_visualizationSettings.showMarkers);
    view->endRow();
    view->pack();
    makeEntityTab(m_tabPane->addTab("Entity"));
    makeAmbientOcclusionTab(m_tabPane->addTab("AO"));
    makeInfoTab(m_tabPane->addTab("Info"));
    m_tabPane->pack();
    // 302 - 10 = 292, so the tabs end inside the window's width.
    m_tabPane->setWidth(302.0f - 10.0f);

    // Each state holds its controls with the expand arrow under them: collapsed the three rows
    // above the tabs (and no sliver of the tabs), expanded the tabs and the save button.
    using namespace toolWindowLayout;
    // The collapsed height covers every label, control and container of the root except the tab
    // pane, all in client coordinates; the save button and arrow pane do not exist yet, so they
    // are not counted.
    float rowsBottom = 0.0f;
    for (int i = 0; i < root->numLabels(); ++i) {
        rowsBottom = std::max(rowsBottom, inClient(root->label(i)).y1());
    }
    for (int i = 0; i < root->numControls(); ++i) {
        rowsBottom = std::max(rowsBottom, inClient(root->control(i)).y1());
    }
    for (int i = 0; i < root->numContainers(); ++i) {
        if (root->container(i) != m_tabPane) {
            rowsBottom = std::max(rowsBottom, inClient(root->container(i)).y1());
        }
    }
    m_collapsedSize = stateSize(*this, leastEditorCollapsedSize, rowsBottom);
    // keepTabsBelow gets the collapsed client height, that is the collapsed window height minus
    // the height windowSizeFor gives for an empty client.
    keepTabsBelow(m_tabPane, m_collapsedSize.y - windowSizeFor(*this, 0.0f, 0.0f).y);

    m_saveButton = root->addButton(icons->get("16x16/devices/media-floppy.png"),
                                   GuiControl::Callback(this, &SceneEditorWindow::saveScene), GuiTheme::ButtonStyle::TOOL);
    // The save button sits 10 below the tab pane's bottom edge.
    m_saveButton->setPosition(10.0f, m_tabPane->rect().y1() + 10.0f);

    // The two arrow captions are swapped by toggleExpanded.
    m_expandedCaption = GuiText("5", iconFont);
    m_collapsedCaption = GuiText("6", iconFont);
    m_expandPane = root->addPane(GuiText(), GuiTheme::PaneStyle::NONE);
    m_expandButton = m_expandPane->addButton(m_collapsedCaption,
                                             GuiControl::Callback(this, &SceneEditorWindow::toggleExpanded),
                                             GuiTheme::ButtonStyle::TOOL);
    // The arrow pane is exactly the button's 12 by 10 size; setRect centres it at the bottom of
    // the client area.
    m_expandButton->setRect(Rect2D::xywh(0.0f, 0.0f, 12.0f, 10.0f));
    m_expandPane->setSize(12.0f, 10.0f);

    // Tabs differ in height, so the tallest content pane decides how far down the tabs reach.
    float tabsBottom = inClient(m_tabPane).y1();
    for (int i = 0; i < m_tabPane->numTabs(); ++i) {
        tabsBottom = std::max(tabsBottom, inClient(m_tabPane->contentPane(i)).y1());
    }
    // The save button sits at the left of the arrow's row.
    m_expandedSize = stateSize(*this, leastEditorExpandedSize, std::max(tabsBottom, inClient(m_saveButton).y1() - expandArrowRow));

    // The root is always given the expanded size, so collapsing only shrinks the window around it
    // and hides the tabs.
    setRect(Rect2D::xywh(rect().min(), m_expanded ? m_expandedSize : m_collapsedSize));
    root->setSize(m_expandedSize);
}

// Every control here writes straight into the scene's lighting environment's ambient occlusion
// settings, held by reference.
void SceneEditorWindow::makeAmbientOcclusionTab(GuiPane* p) {
    AmbientOcclusionSettings& ao = m_scene->localLightingEnvironment().ambientOcclusionSettings;
    // Rows keep the default height: a number box's field is 25 high whatever its row, so a shorter
    // row runs into the next one and centres the caption off the field.
    constexpr auto LINEAR = GuiTheme::SliderScale::LINEAR_SLIDER;
    const auto sized = [](GuiControl* c) {
        c->setWidth(265.0f);
        return c;
    };
    p->addCheckBox("Enabled", &ao.enabled);
    // Samples range from 3 to 99.
    sized(p->addNumberBox("Samples", Pointer<int>(&ao.numSamples), GuiText(), LINEAR, 3, 99, 0));
    sized(p->addNumberBox("Radius", &ao.radius, "m", GuiTheme::SliderScale::LOG_SLIDER, 0.05f, 3.0f, 0.0f));
    sized(p->addNumberBox("Bias", &ao.bias, "m", LINEAR, 0.0f, 0.1f, 0.0f));
    sized(p->addNumberBox("Intensity", &ao.intensity, GuiText(), LINEAR, 0.0f, 10.0f, 0.0f));
    sized(p->addNumberBox("Crispness", &ao.edgeSharpness, GuiText(), LINEAR, 0.0f, 3.0f, 0.0f));
    sized(p->addNumberBox("Blur Radius", Pointer<int>(&ao.blurRadius), GuiText(), LINEAR, 0, 6, 0));
    sized(p->addNumberBox("Blur Stride", Pointer<int>(&ao.blurStepSize), GuiText(), LINEAR, 1, 4, 0));
    p->addCheckBox("Use Depth Peel Buffer", &ao.useDepthPeelBuffer);
    // Separation is indented 10 under "Use Depth Peel Buffer", and its width of 255 keeps its
    // right edge at 265 like the rows above.
    GuiControl* separation = p->addNumberBox("Separation", &ao.depthPeelSeparationHint, "m", LINEAR, 0.0f, 2.0f, 0.0f);
    separation->moveBy(10.0f, 0.0f);
    separation->setWidth(255.0f);
    separation->setCaptionWidth(70.0f);
    p->addCheckBox("Use Normal Buffer", &ao.useNormalBuffer);
    // Indented 10 to show that it belongs to "Use Normal Buffer".
    p->addCheckBox("In Blur", &ao.useNormalsInBlur)->moveBy(10.0f, 0.0f);
    p->addCheckBox("Monotonically Decreasing Bilateral Weights", &ao.monotonicallyDecreasingBilateralWeights);
    p->pack();
}

// Used by both the scene list and the reload button, so reload loads whatever scene is shown in
// the list.
void SceneEditorWindow::loadSelectedScene() {
    m_app->loadScene(m_sceneList->selectedValue().text());
}

// Only the time goes back to 0; play or pause stays as it was.
void SceneEditorWindow::rewind() {
    m_scene->setTime(0.0);
}

void SceneEditorWindow::saveScene() {
    m_app->saveScene();
}

// Parses the selected rate: "1/20x" reads 1, stops at '/', reads 20 and gives 0.05, while "2x"
// reads 2 and stops at 'x', giving 2.
void SceneEditorWindow::rateChanged() {
    const std::string text = m_rateList->selectedValue().text();
    const char* p = text.c_str();
    char* end = nullptr;
    float rate = std::strtof(p, &end);
    if (end != p && *end == '/') {
        const char* q = end + 1;
        const float divisor = std::strtof(q, &end);
        // If no divisor can be read after '/', the numerator alone is kept as the rate.
        if (end != q) {
            rate /= divisor;
        }
    }
    m_timeRate = rate;
    // When paused, the new rate only takes effect once play starts; onSimulation applies it on
    // every step.
    if (m_playing) {
        m_app->setSimTimeScale(m_timeRate);
    }
}

// The debug camera's name is checked first, so it wins over a scene camera of the same name; a
// name matching neither leaves the active camera as it was.
void SceneEditorWindow::applyCameraSelection() {
    const String name = m_cameraList->selectedValue().text();
    if (name == m_app->debugCamera()->name()) {
        m_app->setActiveCamera(m_app->debugCamera());
    } else if (const std::shared_ptr<Camera> camera = m_scene->typedEntity<Camera>(name)) {
        m_app->setActiveCamera(camera);
    }
}

void SceneEditorWindow::toggleExpanded() {
    m_expanded = !m_expanded;
    // Keeps the top left corner and changes only the size between the two stored sizes.
    morphTo(Rect2D::xywh(rect().min(), m_expanded ? m_expandedSize : m_collapsedSize));
    m_expandButton->setCaption(m_expanded ? m_expandedCaption : m_collapsedCaption);
}

// After each resize the expand arrow goes back to the bottom centre of the client area; example: a
// 292 by 400 client and a 12 by 10 pane put it at (140, 390).
void SceneEditorWindow::setRect(const Rect2D& r) {
    GuiWindow::setRect(r);
    // The arrow pane is null until makeGui creates it, so any earlier setRect call skips placing
    // it.
    if (m_expandPane != nullptr) {
        const Rect2D client = clientRect();
        const Rect2D p = m_expandPane->rect();
        const float clientWidth = sizeOf(client.width(), client.isEmpty());
        const float clientHeight = sizeOf(client.height(), client.isEmpty());
        const float paneWidth = sizeOf(p.width(), p.isEmpty());
        const float paneHeight = sizeOf(p.height(), p.isEmpty());
        m_expandPane->setPosition((clientWidth - paneWidth) * 0.5f, clientHeight - paneHeight);
    }
}

void SceneEditorWindow::setManager(WidgetManager* manager) {
    // The picking widget goes and comes with the window: left behind, clicks would still select.
    if (manager == nullptr && this->manager() != nullptr) {
        this->manager()->remove(m_manipulator);
        if (m_selectWidget != nullptr) {
            this->manager()->remove(m_selectWidget);
        }
        if (m_splineEditor != nullptr) {
            this->manager()->remove(m_splineEditor);
        }
    }
    GuiWindow::setManager(manager);
    // The manipulator is always added, while the select widget and spline editor are added only
    // once they exist.
    if (manager != nullptr) {
        if (m_selectWidget != nullptr) {
            manager->add(m_selectWidget);
        }
        manager->add(m_manipulator);
        if (m_splineEditor != nullptr) {
            manager->add(m_splineEditor);
        }
    }
}

// The window's own controls get the event first; then an entity list action while editing, F2 and
// F9 are handled here.
bool SceneEditorWindow::onEvent(const TEvent& event) {
    if (GuiWindow::onEvent(event)) {
        return true;
    }
    // Changing the entity list while editing reselects straight away.
    if (m_scene->editing() && event.type == TEventType::GUI_ACTION && event.gui.control == m_entityList) {
        entityNameChanged();
        return true;
    }
    if (event.type != TEventType::KEY_DOWN) {
        return false;
    }
    if (event.key.sym == TKey::F2) {
        // F2 switches between the debug camera and the last camera that was chosen before it.
        if (m_cameraList->selectedValue().text() == debugCameraName) {
            m_cameraList->setSelectedValue(m_previousCameraName);
        } else {
            m_previousCameraName = m_cameraList->selectedValue().text();
            // The debug camera starts from the scene camera's view; a name the scene lacks moves nothing.
            if (const std::shared_ptr<Entity> entity = m_scene->entity(m_previousCameraName)) {
                m_app->debugCamera()->setFrame(entity->frame());
                if (const std::shared_ptr<Manipulator> manipulator = m_app->cameraManipulator()) {
                    manipulator->setFrame(entity->frame());
                }
            }
            m_cameraList->setSelectedValue(debugCameraName);
        }
        // Runs in both cases, so the switch happens on the same key press.
        applyCameraSelection();
        return true;
    }
    // F9 toggles play; onSimulation turns it into a time scale of m_timeRate or 0.
    if (event.key.sym == TKey::F9) {
        m_playing = !m_playing;
        return true;
    }
    return false;
}

// The entity panes are refreshed on every call; the scene, camera and entity lists are rebuilt
// only when the scene's last structural change time has gone past the one recorded.
void SceneEditorWindow::updateFromScene() {
    updateEntityPanes();
    // Written as a negated ">" so that a NaN in either time also returns here.
    if (!(m_scene->lastStructuralChangeTime() > m_lastStructuralChangeTime)) {
        return;
    }
    const std::string sceneName = m_scene->name();
    // A scene not among the listed names is added so that it can be shown as selected.
    if (!m_sceneList->containsValue(sceneName)) {
        m_sceneList->append(GuiText(sceneName));
    }
    m_sceneList->setSelectedValue(sceneName);
    m_lastStructuralChangeTime = m_scene->lastStructuralChangeTime();

    // The names are sorted once and used for both the camera list and the entity list.
    Array<String> names;
    m_scene->getEntityNames(names);
    std::sort(names.begin(), names.end());
    m_cameraList->clear();
    m_cameraList->append(GuiText(m_app->debugCamera()->name()));
    for (const String& name : names) {
        if (m_scene->typedEntity<Camera>(name) != nullptr) {
            m_cameraList->append(GuiText(name));
        }
    }
    // The active camera is shown only if it is in the rebuilt list; otherwise the list keeps
    // whatever selection clearing and appending left it with.
    const std::shared_ptr<Camera> active = m_app->activeCamera();
    if (active != nullptr && m_cameraList->containsValue(active->name())) {
        m_cameraList->setSelectedValue(active->name());
    }
    rebuildEntityList(names);
}

// Order matters: the lists and selection are updated before the handles move the entity, and the
// spline is written after the base step.
void SceneEditorWindow::onSimulation(double realTimeStep, double simulationTimeStep, double idealSimulationTimeStep) {
    updateFromScene();
    manipulationStep();
    m_saveButton->setEnabled(m_scene->editing());
    // Set on every step, so pausing takes effect even without a rate change.
    m_app->setSimTimeScale(m_playing ? m_timeRate : 0.0f);
    GuiWindow::onSimulation(realTimeStep, simulationTimeStep, idealSimulationTimeStep);
    splineStep();
}

void SceneEditorWindow::onPose(Array<std::shared_ptr<Surface>>& posedArray,
                               Array<std::shared_ptr<Surface2D>>& posed2DArray) {
    // The editor's surfaces are added after the window's own ones.
    GuiWindow::onPose(posedArray, posed2DArray);
    if (m_showCameras) {
        Array<String> names;
        m_scene->getCameraNames(names);
        for (const String& name : names) {
            if (const std::shared_ptr<Camera> camera = m_scene->typedEntity<Camera>(name)) {
                posedArray.append(VisualizeCameraSurface::create(camera));
            }
        }
    }
    // Lights are collected once and then used for either or both kinds of surface.
    if (m_showLightSources || m_showLightBounds) {
        Array<std::shared_ptr<Light>> lights;
        for (const std::shared_ptr<Entity>& entity : m_scene->entityArray()) {
            if (const std::shared_ptr<Light> light = std::dynamic_pointer_cast<Light>(entity)) {
                lights.append(light);
            }
        }
        if (m_showLightSources) {
            for (const std::shared_ptr<Light>& light : lights) {
                posedArray.append(VisualizeLightSurface::create(light, false));
            }
        }
        if (m_showLightBounds) {
            for (const std::shared_ptr<Light>& light : lights) {
                posedArray.append(VisualizeLightSurface::create(light, true));
            }
        }
    }
    if (m_selectedEntity != nullptr) {
        Box bounds;
        m_selectedEntity->getLastBounds(bounds);
        // The selected entity's last bounds are drawn as a box with a transparent first colour and
        // an opaque yellow second colour.
        debugDraw(std::make_shared<BoxShape>(bounds), 0.0f, Color4(0, 0, 0, 0), Color4(1, 1, 0, 1));
    }
    if (m_showAxes) {
        // The axes are drawn at the identity frame, that is the world origin.
        debugDraw(std::make_shared<AxesShape>(CoordinateFrame()), 0.0f, Color4(1, 1, 1, 1), Color4(0, 0, 0, 1));
    }
}

// Does nothing unless the selection is a Camera.
void SceneEditorWindow::copyDebugCameraToEntity() {
    if (const auto camera = std::dynamic_pointer_cast<Camera>(m_selectedEntity)) {
        camera->copyParametersFrom(*m_app->debugCamera());
    }
}

void SceneEditorWindow::copyEntityToDebugCamera() {
    if (const auto camera = std::dynamic_pointer_cast<Camera>(m_selectedEntity)) {
        m_app->debugCamera()->copyParametersFrom(*camera);
    }
}

// Returns true only when the click grabs a spline control point or changes the selection; with no
// active camera nothing is picked.
bool SceneEditorWindow::pickAt(float x, float y) {
    const std::shared_ptr<Camera> camera = m_app->activeCamera();
    if (camera == nullptr) {
        return false;
    }
    const Vector2int16 band = m_app->settings().colorGuardBandThickness;
    const Rect2D viewport = m_app->renderDevice()->viewport();
    // Spline control points are tried before entities, using a ray across the full frame including
    // the guard band on every side.
    if (m_splineEditor->enabled()) {
        // Example: a 1280 by 720 viewport with a 16 by 16 band gives a 1312 by 752 frame, and a
        // click at (100, 50) is cast at (116, 66).
        const Rect2D full = Rect2D::xywh(0.0f, 0.0f, viewport.width() + 2.0f * band.x, viewport.height() + 2.0f * band.y);
        if (m_splineEditor->pickControlPoint(camera->worldRay(x + band.x, y + band.y, full))) {
            return true;
        }
    }
    // The ray goes through the pixel's centre; markers can be hit only when they are shown, and
    // the hit details go into m_lastHit for the Info tab.
    const std::shared_ptr<Entity> picked = m_scene->intersectEyeRay(camera, Vector2(x + 0.5f, y + 0.5f), viewport, band,
                                                                    m_visualizationSettings.showMarkers,
                                                                    Array<std::shared_ptr<Entity>>(), *m_lastHit);
    // A click on empty space while something is selected returns null here and clears the
    // selection; clicking the same entity again returns false.
    if (picked != m_selectedEntity) {
        selectEntity(picked);
        return true;
    }
    return false;
}

} // namespace Tarrow
