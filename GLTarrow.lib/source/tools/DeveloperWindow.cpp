// The developer tool bar: its icon row, the windows it owns and its docking.
#include <GLTarrow/tools/DeveloperWindow.h>

#include "toolWindowLayout.h"

#include <GLTarrow/app/TApp.h>
#include <GLTarrow/draw/TConsole.h>
#include <GLTarrow/gui/GuiButton.h>
#include <GLTarrow/gui/GuiCheckBox.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/gui/IconSet.h>
#include <GLTarrow/tools/CameraControlWindow.h>
#include <GLTarrow/tools/ProfilerWindow.h>
#include <GLTarrow/tools/SceneEditorWindow.h>
#include <GLTarrow/tools/TextureBrowserWindow.h>
#include <GLTarrow/tools/VideoRecordDialog.h>
#include <GLTarrow/widget/WidgetManager.h>
#include <GLTarrow/window/OSWindow.h>
#include <GLTarrow/window/TEvent.h>
#include <GLTarrow/window/TKey.h>
#include <Tarrow/core/System.h>
#include <Tarrow/core/debugAssert.h>

namespace Tarrow {

namespace {

// These two serve as the getter and setter behind noWindow's Pointer.
bool alwaysFalse() { return false; }
void ignoreValue(bool) {}

/** A button whose window does not exist: off, and no press changes that. */
Pointer<bool> noWindow() { return Pointer<bool>(&alwaysFalse, &ignoreValue); }

} // namespace

// Slot order: camera window, capture dialog, scene editor, profiler, texture browser, console,
// debug window, stats, debug text, with each index matching m_tools.
const char* const DeveloperWindow::iconNames[9] = {
    "22x22/devices/camera-photo.png",         "22x22/categories/applications-multimedia.png",
    "22x22/categories/preferences-system.png", "22x22/actions/appointment-new.png",
    "22x22/actions/window-new.png",           "22x22/apps/utilities-terminal.png",
    "22x22/categories/preferences-desktop.png", "22x22/apps/utilities-system-monitor.png",
    "22x22/mimetypes/text-x-generic.png"};

std::shared_ptr<DeveloperWindow> DeveloperWindow::create(
    TApp* app, const std::shared_ptr<FirstPersonManipulator>& manualManipulator,
    const std::shared_ptr<UprightSplineManipulator>& pathManipulator,
    const Pointer<std::shared_ptr<Manipulator>>& cameraManipulator, const std::shared_ptr<Camera>& camera,
    const std::shared_ptr<Scene>& scene, const std::shared_ptr<Film>& film, const std::shared_ptr<GuiTheme>& theme,
    const std::shared_ptr<TConsole>& console, const Pointer<bool>& debugWindowVisible, bool* showStats,
    bool* showDebugText, const String& screenshotDirectory) {
    return std::shared_ptr<DeveloperWindow>(new DeveloperWindow(app, manualManipulator, pathManipulator,
                                                                cameraManipulator, camera, scene, film, theme, console,
                                                                debugWindowVisible, showStats, showDebugText,
                                                                screenshotDirectory));
}

// The bar starts at (600, 80) with zero size; pack sizes it, and setManager docks it.
DeveloperWindow::DeveloperWindow(TApp* app, const std::shared_ptr<FirstPersonManipulator>& manualManipulator,
                                 const std::shared_ptr<UprightSplineManipulator>& pathManipulator,
                                 const Pointer<std::shared_ptr<Manipulator>>& cameraManipulator,
                                 const std::shared_ptr<Camera>& camera, const std::shared_ptr<Scene>& scene,
                                 const std::shared_ptr<Film>& film, const std::shared_ptr<GuiTheme>& theme,
                                 const std::shared_ptr<TConsole>& console, const Pointer<bool>& debugWindowVisible,
                                 bool* showStats, bool* showDebugText, const String& screenshotDirectory)
    : GuiWindow("Developer (F11)", theme, Rect2D::xywh(600.0f, 80.0f, 0.0f, 0.0f), GuiTheme::WindowStyle::TOOL,
                CLOSE_HIDE),
      m_app(app), m_themeRef(theme), m_console(console), m_screenshotDirectory(screenshotDirectory) {
    alwaysAssert(camera != nullptr, "NULL camera");
    // The camera window joins a manager only in setManager; until then this only holds it.
    m_cameraWindow = CameraControlWindow::create(manualManipulator, pathManipulator, cameraManipulator, camera, film,
                                                 theme);
    if (app != nullptr && app->window() != nullptr) {
        // It is placed at the top-right here; joining a manager later runs its own setManager,
        // which docks it 40 down.
        m_cameraWindow->moveTo(Vector2(float(app->window()->width()) - m_cameraWindow->rect().width(), 0.0f));
    }

    m_captureDialog = VideoRecordDialog::create(theme, screenshotDirectory, app);

    m_profiler = ProfilerWindow::create(theme);
    if (app != nullptr) {
        // Unlike the camera window, the profiler joins the application's widgets right away, and
        // it starts hidden.
        app->addWidget(m_profiler, true);
    }
    m_profiler->setVisible(false);

    // The scene editor works on the application's scene and adds itself to the application's widgets.
    if (app != nullptr && scene != nullptr) {
        m_sceneEditor = SceneEditorWindow::create(app, scene, theme);
        // With no manager yet, sceneEditorPlace puts the editor straight under the camera window.
        placeSceneEditor();
    }

    const std::shared_ptr<IconSet> icons = IconSet::fromFile(System::findDataFile("icon/quill.icn"));
    // Each icon name is looked up as an index in the set and then as the glyph used for the
    // caption.
    const auto icon = [&](int i) { return GuiText(icons->get(icons->getIndex(iconNames[i]))); };

    GuiPane* root = pane();
    // Each tool check box is a 32×32 icon and is stored in m_tools at its slot.
    const auto addCheck = [&](int i, const Pointer<bool>& value) {
        GuiCheckBox* box = root->addCheckBox(icon(i), value, GuiTheme::CheckBoxStyle::TOOL);
        box->setSize(32.0f, 32.0f);
        m_tools[i] = box;
        return box;
    };
    // The upcast lets the Pointer bind GuiWindow's visible and setVisible.
    const std::shared_ptr<GuiWindow> cameraWindow = m_cameraWindow;
    addCheck(0, Pointer<bool>(cameraWindow, &GuiWindow::visible, &GuiWindow::setVisible));
    const std::shared_ptr<GuiWindow> captureWindow = m_captureDialog;
    addCheck(1, Pointer<bool>(captureWindow, &GuiWindow::visible, &GuiWindow::setVisible));
    if (m_sceneEditor != nullptr) {
        const std::shared_ptr<GuiWindow> sceneWindow = m_sceneEditor;
        addCheck(2, Pointer<bool>(sceneWindow, &GuiWindow::visible, &GuiWindow::setVisible));
    } else {
        // Without a scene, slot 2 is disabled and always off.
        addCheck(2, noWindow())->setEnabled(false);
    }
    const std::shared_ptr<GuiWindow> profilerWindow = m_profiler;
    addCheck(3, Pointer<bool>(profilerWindow, &GuiWindow::visible, &GuiWindow::setVisible));
    // A button rather than a check box: each press opens another browser.
    GuiButton* browse = root->addButton(icon(4), GuiControl::Callback(this, &DeveloperWindow::openTextureBrowser),
                                        GuiTheme::ButtonStyle::TOOL);
    browse->setSize(32.0f, 32.0f);
    m_tools[4] = browse;
    // Slots 5, 7 and 8 are disabled and always off when their target is null.
    addCheck(5, console != nullptr ? Pointer<bool>(console, &TConsole::active, &TConsole::setActive) : noWindow())
        ->setEnabled(console != nullptr);
    addCheck(6, debugWindowVisible);
    addCheck(7, showStats != nullptr ? Pointer<bool>(showStats) : noWindow())->setEnabled(showStats != nullptr);
    addCheck(8, showDebugText != nullptr ? Pointer<bool>(showDebugText) : noWindow())
        ->setEnabled(showDebugText != nullptr);

    // Visibility is set after the bindings so the check boxes show the starting state.
    m_cameraWindow->setVisible(true);
    m_captureDialog->setVisible(false);
    pack();
}

DeveloperWindow::~DeveloperWindow() = default;

Vector2 DeveloperWindow::sceneEditorPlace() const {
    const Rect2D camera = m_cameraWindow->rect();
    // By default the editor goes one editorGap under the camera window's current bottom.
    const Vector2 below(camera.x0(), camera.y1() + editorGap);
    const WidgetManager* m = manager();
    if (m == nullptr || m->window() == nullptr) {
        return below;
    }
    // Sizes the two windows are heading for, so the editor moves once, before it runs off the bottom.
    const Vector2 size = m_sceneEditor->expanded() ? m_sceneEditor->expandedSize() : m_sceneEditor->collapsedSize();
    const float cameraHeight =
        m_cameraWindow->expanded() ? m_cameraWindow->expandedSize().y : m_cameraWindow->collapsedSize().y;
    // The top is camera.y0 plus the target height; e.g. y0 40 and an expanded height 469 put it at
    // 509 + editorGap.
    const Rect2D stacked = Rect2D::xywh(camera.x0(), camera.y0() + cameraHeight + editorGap, size.x, size.y);
    const float screenHeight = float(m->window()->height());
    // The tool bar counts hidden too: F11 brings it back where it was.
    const Rect2D& bar = rect();
    // The stacked place counts as on the bar when it overlaps the bar horizontally and its bottom
    // reaches past the bar's top.
    const bool onBar = !bar.isEmpty() && stacked.x0() < bar.x1() && bar.x0() < stacked.x1() && stacked.y1() > bar.y0();
    if (stacked.y1() <= screenHeight && !onBar) {
        return below;
    }
    // No room under the camera window: beside it, at the height it has under the collapsed window.
    const float y = camera.y0() + m_cameraWindow->collapsedSize().y + editorGap;
    // The editor goes left of the camera window, with its top clamped to [0, screenHeight −
    // height]; an editor taller than the screen gets top 0 from the max.
    return Vector2(camera.x0() - editorGap - size.x, std::max(0.0f, std::min(y, screenHeight - size.y)));
}

void DeveloperWindow::placeSceneEditor() {
    if (m_sceneEditor == nullptr) {
        return;
    }
    // The spot is recorded so onSimulation can tell whether the user has since moved the editor.
    m_sceneEditorPlacedAt = sceneEditorPlace();
    const GuiMorph& morph = m_sceneEditor->morph();
    if (morph.active()) {
        // Expanding or collapsing: it goes on doing so on its way to the new place.
        m_sceneEditor->morphTo(Rect2D::xywh(m_sceneEditorPlacedAt, morph.end().extent()));
    } else {
        m_sceneEditor->moveTo(m_sceneEditorPlacedAt);
    }
}

void DeveloperWindow::placeBesideOthers(GuiWindow& window) const {
    // The window's own manager is preferred, and the bar's manager is used when the window has
    // none.
    const WidgetManager* m = window.manager() != nullptr ? window.manager() : manager();
    if (m == nullptr || m->window() == nullptr) {
        return;
    }
    Array<Rect2D> others;
    for (int i = 0; i < m->size(); ++i) {
        // Only visible GuiWindows with a non-empty rectangle, other than the one being placed,
        // count as obstacles; other widgets are skipped.
        const GuiWindow* other = dynamic_cast<const GuiWindow*>((*m)[i].get());
        if (other != nullptr && other != &window && other->visible() && !other->rect().isEmpty()) {
            others.append(other->rect());
        }
    }
    const Rect2D screen = Rect2D::xywh(0.0f, 0.0f, float(m->window()->width()), float(m->window()->height()));
    // The bar's own rectangle is passed separately, so it counts even while hidden.
    window.moveTo(
        toolWindowLayout::freeCorner(window.rect().min(), window.rect().extent(), others, screen, editorGap, rect()));
}

void DeveloperWindow::onSimulation(double realTimeStep, double simulationTimeStep, double idealSimulationTimeStep) {
    GuiWindow::onSimulation(realTimeStep, simulationTimeStep, idealSimulationTimeStep);
    // Windows the bar shows for the first time open where they hide no other window (on a full
    // screen, where they hide the least); after that they stay where they were left.
    if (!m_capturePlaced && m_captureDialog->visible() && manager() != nullptr) {
        // The capture dialog shares the bar's manager, set up in setManager, so the bar's manager
        // is checked.
        placeBesideOthers(*m_captureDialog);
        m_capturePlaced = true;
    }
    // The profiler joined through the application, so its own manager is checked.
    if (!m_profilerPlaced && m_profiler->visible() && m_profiler->manager() != nullptr) {
        placeBesideOthers(*m_profiler);
        m_profilerPlaced = true;
    }
    // The index advances only for a browser that is kept; an expired browser, or one now placed,
    // is removed at i.
    for (int i = 0; i < m_unplacedBrowsers.size();) {
        const std::shared_ptr<TextureBrowserWindow> browser = m_unplacedBrowsers[i].lock();
        if (browser != nullptr && browser->manager() == nullptr) {
            ++i;
            continue;
        }
        if (browser != nullptr) {
            placeBesideOthers(*browser);
        }
        m_unplacedBrowsers.remove(i);
    }
    if (m_sceneEditor == nullptr) {
        return;
    }
    // An editor the user moved stays where they put it.
    const GuiMorph& morph = m_sceneEditor->morph();
    // During a morph the corner it is heading for is compared, so animation alone does not read as
    // a user move.
    const Vector2 corner = morph.active() ? morph.end().min() : m_sceneEditor->rect().min();
    if (corner != m_sceneEditorPlacedAt) {
        return;
    }
    // An editor beside the camera window waits there while the camera window shrinks: following its
    // bottom up would take the editor below the screen on the way.
    if (m_cameraWindow->morph().active() && m_sceneEditorPlacedAt.x != m_cameraWindow->rect().x0()) {
        return;
    }
    // Moving stops the editor's own animation: only when its place changed.
    if (sceneEditorPlace() != m_sceneEditorPlacedAt) {
        placeSceneEditor();
    }
}

void DeveloperWindow::setManager(WidgetManager* manager) {
    if (this->manager() != nullptr) {
        // The owned windows leave the old manager before the bar itself changes manager.
        this->manager()->remove(m_cameraWindow);
        this->manager()->remove(m_captureDialog);
        if (m_sceneEditor != nullptr) {
            this->manager()->remove(m_sceneEditor);
        }
    }
    if (manager != nullptr) {
        // Adding the camera window docks it through its own setManager.
        manager->add(m_cameraWindow);
        manager->add(m_captureDialog);
        if (m_sceneEditor != nullptr) {
            manager->add(m_sceneEditor);
            // Joining the manager docked the camera window: the editor goes below where it now is.
            placeSceneEditor();
        }
    }
    GuiWindow::setManager(manager);
    if (manager != nullptr && manager->window() != nullptr) {
        const Vector2 osSize(float(manager->window()->width()), float(manager->window()->height()));
        const Vector2 size = rect().extent();
        // The bar docks to the bottom-right corner; e.g. a 1920×1080 OS window and a 300×40 bar
        // give (1620, 1040)–(1920, 1080).
        setRect(Rect2D::xyxy(osSize - size, osSize));
    }
}

void DeveloperWindow::openTextureBrowser() {
    // Each call makes a new browser, packed to its contents.
    const std::shared_ptr<TextureBrowserWindow> browser = TextureBrowserWindow::create(m_themeRef);
    browser->pack();
    if (m_app != nullptr) {
        // The browser goes through the application when there is one, otherwise into the bar's
        // manager.
        m_app->addWidget(browser, true);
    } else if (manager() != nullptr) {
        manager()->add(browser);
    }
    browser->setVisible(true);
    // Joining the manager docks it (at the next input pass): it is placed once it has.
    m_unplacedBrowsers.append(browser);
}

bool DeveloperWindow::onEvent(const TEvent& event) {
    // A disabled bar ignores every event, F11 included.
    if (!enabled()) {
        return false;
    }
    if (GuiWindow::onEvent(event)) {
        return true;
    }
    // F11 toggles the bar even when hidden, and returning true keeps other widgets from seeing the
    // key.
    if (event.type == TEventType::KEY_DOWN && event.key.sym == TKey::F11) {
        setVisible(!visible());
        return true;
    }
    return false;
}

} // namespace Tarrow
