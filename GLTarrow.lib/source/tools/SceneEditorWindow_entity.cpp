// The scene editor's entity half: the selection and its Entity tab (name list, duplicate, frame,
// tracks, camera copies), moving the selection with the handles and editing its spline track.
#include <GLTarrow/tools/SceneEditorWindow.h>

#include <GLTarrow/gui/GuiButton.h>
#include <GLTarrow/gui/GuiCheckBox.h>
#include <GLTarrow/gui/GuiDropDownList.h>
#include <GLTarrow/gui/GuiFrameBox.h>
#include <GLTarrow/gui/GuiLabel.h>
#include <GLTarrow/gui/GuiNumberBox.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/gui/GuiTextBox.h>
#include <GLTarrow/model/Model.h>
#include <GLTarrow/model/ModelHit.h>
#include <GLTarrow/render/Material.h>
#include <GLTarrow/scene/Camera.h>
#include <GLTarrow/scene/Entity.h>
#include <GLTarrow/scene/Scene.h>
#include <GLTarrow/tools/PhysicsFrameSplineEditor.h>
#include <GLTarrow/tools/ThirdPersonManipulator.h>
#include <GLTarrow/widget/WidgetManager.h>
#include <GLTarrow/window/TKey.h>
#include <Tarrow/core/Any.h>
#include <Tarrow/core/Log.h>
#include <Tarrow/core/consolePrint.h>
#include <Tarrow/core/ParseError.h>

#include <cmath>
#include <exception>
#include <limits>

namespace Tarrow {

namespace {

// Exact comparison of translation and rotation, so any change at all from the handles counts as a
// move.
bool sameFrame(const CoordinateFrame& a, const CoordinateFrame& b) {
    return a.translation.x == b.translation.x && a.translation.y == b.translation.y &&
           a.translation.z == b.translation.z && a.rotation == b.rotation;
}

} // namespace

// The entity list starts empty and is filled by rebuildEntityList; the frame, track and spline
// track panes share one position, and updateEntityPanes shows at most one of them.
void SceneEditorWindow::makeEntityTab(GuiPane* p) {
    p->addCheckBox("Prevent Selection", &m_preventSelection)->moveBy(0.0f, 5.0f);
    Array<std::string> none;
    m_entityList = p->addDropDownList("Name", none, Pointer<int>(),
                                      GuiControl::Callback(this, &SceneEditorWindow::entityNameChanged));
    m_entityList->setCaptionWidth(45.0f);
    // Narrower than 282 so that the list ends inside the tab with our skin.
    m_entityList->setWidth(270.0f);
    m_entityList->moveBy(0.0f, 5.0f);
    p->addButton("Duplicate", GuiControl::Callback(this, &SceneEditorWindow::duplicateEntity))->moveBy(-2.0f, -3.0f);

    m_framePane = p->addPane("CoordinateFrame");
    // Edits in the frame box go through setSelectedEntityFrame, so the handles follow the typed
    // values.
    GuiFrameBox* frameBox = m_framePane->addFrameBox(
        Pointer<CoordinateFrame>(this, &SceneEditorWindow::selectedEntityFrame, &SceneEditorWindow::setSelectedEntityFrame),
        true);
    frameBox->setWidth(262.0f);
    frameBox->moveBy(-4.0f, 0.0f);
    m_framePane->addButton("Convert to SplineTrack", GuiControl::Callback(this, &SceneEditorWindow::convertToSplineTrack))
        ->moveBy(55.0f, 10.0f);
    m_framePane->pack();

    m_trackPane = p->addPane("Track");
    // Placed on top of the frame pane; the two are never shown together.
    m_trackPane->setPosition(m_framePane->rect().x0(), m_framePane->rect().y0());
    GuiLabel* help = m_trackPane->addLabel("This Entity has a Track program that cannot be edited visually. Remove it to "
                                           "create a SplineTrack or directly manipulate the coordinate frame.");
    help->setSize(250.0f, 70.0f);
    m_trackPane->addButton("Remove Track Program", GuiControl::Callback(this, &SceneEditorWindow::removeTrack))
        ->moveBy(50.0f, 20.0f);
    m_trackPane->pack();
    m_trackPane->setVisible(false);

    m_splineTrackPane = p->addPane("SplineTrack");
    m_splineTrackPane->setPosition(m_framePane->rect().x0(), m_framePane->rect().y0());
    m_splineTrackPane->addButton("Remove SplineTrack", GuiControl::Callback(this, &SceneEditorWindow::removeTrack))
        ->moveBy(60.0f, 20.0f);
    m_splineTrackPane->pack();
    m_splineTrackPane->setVisible(false);

    // The spline editor starts disabled and hidden; setManager adds it to the manager, and
    // splineStep turns it on only while a SplineTrack entity is being edited.
    m_splineEditor = PhysicsFrameSplineEditor::create("Spline Editor", nullptr, theme());
    m_splineEditor->setEnabled(false);
    m_splineEditor->setVisible(false);

    m_cameraPane = p->addPane("Camera");
    m_cameraPane->beginRow();
    m_cameraPane->addButton("this = debugCamera", GuiControl::Callback(this, &SceneEditorWindow::copyDebugCameraToEntity))
        ->moveBy(-5.0f, 0.0f);
    m_cameraPane->addButton("debugCamera = this", GuiControl::Callback(this, &SceneEditorWindow::copyEntityToDebugCamera));
    m_cameraPane->endRow();
    m_cameraPane->pack();
    p->pack();
}

void SceneEditorWindow::makeInfoTab(GuiPane* p) {
    // Every Info box is read only, with a getter and no setter, and shows the last pick; only the
    // Mesh box is left enabled.
    const auto text = [&](const char* caption, std::string (SceneEditorWindow::*getter)() const, bool enabled) {
        GuiControl* box = p->addTextBox(caption, Pointer<std::string>(this, getter, nullptr), GuiTextBox::DELAYED_UPDATE);
        box->setCaptionWidth(65.0f);
        box->setWidth(275.0f);
        box->setEnabled(enabled);
        return box;
    };
    text("Entity", &SceneEditorWindow::hitEntityName, false)->moveBy(0.0f, 5.0f);
    text("Model", &SceneEditorWindow::hitModelName, false);
    text("Mesh", &SceneEditorWindow::hitMeshName, true);
    text("Material", &SceneEditorWindow::hitMaterialName, false);
    // Without units the number fields end where the text boxes above them end.
    GuiNumberBox<int>* primitive =
        p->addNumberBox("Primitive", Pointer<int>(this, &SceneEditorWindow::hitPrimitiveIndex, nullptr), GuiText(),
                        GuiTheme::SliderScale::NO_SLIDER, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), 0);
    primitive->setCaptionWidth(65.0f);
    primitive->setWidth(275.0f);
    primitive->setUnitsWidth(0.0f);
    primitive->setEnabled(false);
    p->beginRow();
    const float inf = std::numeric_limits<float>::infinity();
    // u and v share one row: u carries the caption, and v is moved 20 left to close the gap.
    GuiNumberBox<float>* u = p->addNumberBox("Barycentric", Pointer<float>(this, &SceneEditorWindow::hitU, nullptr), GuiText(),
                                    GuiTheme::SliderScale::NO_SLIDER, -inf, inf, 0.0f);
    u->setCaptionWidth(65.0f);
    u->setWidth(185.0f);
    u->setEnabled(false);
    GuiNumberBox<float>* v = p->addNumberBox(GuiText(), Pointer<float>(this, &SceneEditorWindow::hitV, nullptr), GuiText(),
                                    GuiTheme::SliderScale::NO_SLIDER, -inf, inf, 0.0f);
    v->setWidth(110.0f);
    v->setUnitsWidth(0.0f);
    v->setEnabled(false);
    v->moveBy(-20.0f, 0.0f);
    p->endRow();
    p->pack();
}

// All the hit getters read m_lastHit, which pickAt fills; "N/A" stands in for a null pointer.
std::string SceneEditorWindow::hitEntityName() const {
    return m_lastHit->entity != nullptr ? std::string(m_lastHit->entity->name()) : "N/A";
}

std::string SceneEditorWindow::hitModelName() const {
    return m_lastHit->model != nullptr ? std::string(m_lastHit->model->name()) : "N/A";
}

std::string SceneEditorWindow::hitMeshName() const {
    return m_lastHit->meshName;
}

std::string SceneEditorWindow::hitMaterialName() const {
    return m_lastHit->material != nullptr ? std::string(m_lastHit->material->name()) : "N/A";
}

int SceneEditorWindow::hitPrimitiveIndex() const {
    return m_lastHit->primitiveIndex;
}

float SceneEditorWindow::hitU() const {
    return m_lastHit->u;
}

float SceneEditorWindow::hitV() const {
    return m_lastHit->v;
}

// A null entity clears the selection but leaves the list, the handles and the spline editor as
// they were.
void SceneEditorWindow::selectEntity(const std::shared_ptr<Entity>& e) {
    m_selectedEntity = e;
    if (e == nullptr) {
        return;
    }
    // While selection is prevented the list keeps its shown name, but the selection itself still
    // changes.
    if (!m_preventSelection) {
        m_entityList->setSelectedValue(e->name());
    }
    // The handles always move to the new selection, even while the list is locked: otherwise their
    // old frame would be written into the new entity on the next editing step.
    const auto spline = std::dynamic_pointer_cast<Entity::SplineTrack>(e->track());
    if (spline != nullptr) {
        m_splineEditor->setSpline(spline->spline());
    }
    m_manipulator->setFrame(e->frame());
}

// True only for a selected entity with a SplineTrack while the scene is in editing mode;
// splineStep uses it to enable and show the editor.
bool SceneEditorWindow::splineEditingActive() const {
    return m_selectedEntity != nullptr && m_scene->editing() &&
           std::dynamic_pointer_cast<Entity::SplineTrack>(m_selectedEntity->track()) != nullptr;
}

// Called by the list's callback and by onEvent for list actions while editing.
void SceneEditorWindow::entityNameChanged() {
    selectEntity(m_scene->entity(m_entityList->selectedValue().text()));
}

void SceneEditorWindow::duplicateEntity() {
    if (m_selectedEntity == nullptr) {
        return;
    }
    m_lastError.clear();
    // Tries "<name>_copy" first, then "<name>_copy2", "_copy3" and so on; with Box_copy and
    // Box_copy2 taken, the copy is named Box_copy3.
    const String base = m_selectedEntity->name() + "_copy";
    String name = base;
    for (int n = 2; m_scene->entity(name) != nullptr; ++n) {
        name = base + std::to_string(n);
    }
    try {
        // The entity is copied by turning it into text and parsing that text back, so the new
        // entity gets a separate Any.
        const Any copy = Any::fromString(m_selectedEntity->toAny().unparse());
        m_scene->createEntity(copy.name(), name, copy);
    } catch (const ParseError& e) {
        // Parse errors read as "file:line(character): message".
        m_lastError = e.filename + format(":%d(%d): ", e.line, e.character) + e.message;
    } catch (const std::exception& e) {
        m_lastError = e.what();
    } catch (const String& s) {
        m_lastError = s;
    } catch (...) {
        m_lastError = "unknown error";
    }
    // Any failure is prefixed with the entity's name and written both to the debug output and to
    // the log; m_lastError stays empty on success.
    if (!m_lastError.empty()) {
        m_lastError = "Could not duplicate " + m_selectedEntity->name() + ": " + m_lastError;
        debugPrintf("%s\n", m_lastError.c_str());
        logPrintf("%s\n", m_lastError.c_str());
    }
}

// The new spline has a single key at time 0 holding the entity's current frame, so the entity
// stays where it was.
void SceneEditorWindow::convertToSplineTrack() {
    if (m_selectedEntity == nullptr) {
        return;
    }
    PhysicsFrameSpline spline;
    spline.append(0.0f, PhysicsFrame(m_selectedEntity->frame()));
    m_selectedEntity->setFrameSpline(spline);
    m_splineEditor->setSpline(spline);
}

// Once the track is removed, the handles are moved to the entity's current frame, so the next
// manipulationStep does not write an old frame back.
void SceneEditorWindow::removeTrack() {
    if (m_selectedEntity == nullptr) {
        return;
    }
    m_selectedEntity->setTrack(nullptr);
    m_manipulator->setFrame(m_selectedEntity->frame());
}

// With nothing selected the frame box shows the default frame.
CoordinateFrame SceneEditorWindow::selectedEntityFrame() const {
    return m_selectedEntity != nullptr ? m_selectedEntity->frame() : CoordinateFrame();
}

void SceneEditorWindow::setSelectedEntityFrame(const CoordinateFrame& frame) {
    if (m_selectedEntity == nullptr) {
        return;
    }
    m_selectedEntity->setFrame(frame);
    m_manipulator->setFrame(frame);
}

void SceneEditorWindow::rebuildEntityList(const Array<String>& sortedNames) {
    m_entityList->clear();
    m_entityList->append(GuiText("<none>"));
    for (const String& name : sortedNames) {
        m_entityList->append(GuiText(name));
    }
    if (m_selectedEntity != nullptr) {
        selectEntity(m_scene->entity(m_selectedEntity->name()));
    }
}

// With nothing selected the panes keep their last visibility; otherwise no track shows the frame
// pane, a SplineTrack shows the spline pane and any other track shows the track pane.
void SceneEditorWindow::updateEntityPanes() {
    if (m_selectedEntity == nullptr) {
        return;
    }
    m_cameraPane->setVisible(std::dynamic_pointer_cast<Camera>(m_selectedEntity) != nullptr);
    const std::shared_ptr<Entity::Track> track = m_selectedEntity->track();
    const bool spline = std::dynamic_pointer_cast<Entity::SplineTrack>(track) != nullptr;
    m_framePane->setVisible(track == nullptr);
    m_splineTrackPane->setVisible(spline);
    m_trackPane->setVisible(track != nullptr && !spline);
}

// Runs the selected entity's simulation at the current scene time with a NaN step; callers must
// make sure something is selected.
void SceneEditorWindow::settleSelectedEntity() {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    m_selectedEntity->onSimulation(m_scene->time(), nan);
    m_selectedEntity->onSimulation(m_scene->time(), nan);
}

// The handles are active only while editing a selected entity without a SplineTrack, and a frame
// is written back only when the handles have actually moved.
void SceneEditorWindow::manipulationStep() {
    if (m_selectedEntity == nullptr || !m_scene->editing() ||
        std::dynamic_pointer_cast<Entity::SplineTrack>(m_selectedEntity->track()) != nullptr) {
        m_manipulator->setActive(false);
        return;
    }
    m_manipulator->setActive(true);
    const CoordinateFrame f = m_manipulator->frame();
    if (!sameFrame(f, m_selectedEntity->frame())) {
        m_selectedEntity->setFrame(f);
        settleSelectedEntity();
    }
}

// While active, the editor's spline is written into the entity and the entity is settled on every
// step.
void SceneEditorWindow::splineStep() {
    if (m_splineEditor == nullptr) {
        return;
    }
    const bool active = splineEditingActive();
    m_splineEditor->setEnabled(active);
    m_splineEditor->setVisible(active);
    if (active) {
        m_selectedEntity->setFrameSpline(m_splineEditor->spline());
        settleSelectedEntity();
    }
}

} // namespace Tarrow
