// The motion-spline editor: its controls, the selection and its handles, adding and removing
// control points, the text form of a point, and the surface that draws the spline.
#include <GLTarrow/tools/PhysicsFrameSplineEditor.h>

#include <GLTarrow/draw/Draw.h>
#include <GLTarrow/gui/GuiButton.h>
#include <GLTarrow/gui/GuiDropDownList.h>
#include <GLTarrow/gui/GuiNumberBox.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/gui/GuiRadioButton.h>
#include <GLTarrow/gui/GuiTextBox.h>
#include <GLTarrow/tools/ThirdPersonManipulator.h>
#include <GLTarrow/widget/WidgetManager.h>
#include <Tarrow/core/Any.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/math/AABox.h>
#include <Tarrow/math/Ray.h>
#include <Tarrow/math/Sphere.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Tarrow {

namespace {

// The "automatic" / explicit choice of the final interval, shared by every editor.
int s_finalIntervalChoice = 0;

// This is the radius of the sphere around each control point that a pick ray must hit.
constexpr float PICK_RADIUS = 0.2f;

std::string frameText(const PhysicsFrame& frame) {
    // The text is the coordinate frame's Any form, which the text box shows and edits.
    return frame.toCoordinateFrame().toAny().unparse();
}

} // namespace

void PhysicsFrameSplineEditor::SplineSurface::getCoordinateFrame(CoordinateFrame& cframe, bool previous) const {
    (void)previous;
    // The spline is drawn in world space, so the surface's own frame is the identity.
    cframe = CoordinateFrame();
}

void PhysicsFrameSplineEditor::SplineSurface::getObjectSpaceBoundingBox(AABox& box, bool previous) const {
    (void)previous;
    // Infinite bounds keep the surface from being culled, wherever the spline lies.
    box = AABox::inf();
}

void PhysicsFrameSplineEditor::SplineSurface::getObjectSpaceBoundingSphere(Sphere& sphere, bool previous) const {
    (void)previous;
    sphere = Sphere(Vector3(0.0f, 0.0f, 0.0f), std::numeric_limits<float>::infinity());
}

void PhysicsFrameSplineEditor::SplineSurface::renderHomogeneous(RenderDevice* rd,
                                                                const Array<std::shared_ptr<Surface>>& surfaces,
                                                                const LocalLightingEnvironment& environment) const {
    for (const std::shared_ptr<Surface>& surface : surfaces) {
        // Each surface draws itself in turn.
        surface->render(rd, environment);
    }
}

void PhysicsFrameSplineEditor::SplineSurface::render(RenderDevice* rd, const LocalLightingEnvironment& environment) const {
    (void)environment;
    // The spline and selection are read from the editor at every draw, so edits appear on the next
    // frame.
    Draw::physicsFrameSpline(m_editor->spline(), rd, m_editor->selectedControlPointIndex());
}

void PhysicsFrameSplineEditor::SplineSurface::renderWireframeHomogeneous(RenderDevice*,
                                                                         const Array<std::shared_ptr<Surface>>&,
                                                                         const Color4&, bool) const {}

void PhysicsFrameSplineEditor::SplineSurface::sendGeometry(RenderDevice* rd) const {
    (void)rd;
    alwaysAssert(false, "Not implemented");
}

std::shared_ptr<PhysicsFrameSplineEditor> PhysicsFrameSplineEditor::create(const GuiText& caption, GuiPane* dockPane,
                                                                           const std::shared_ptr<GuiTheme>& theme) {
    // Without a theme, the last loaded one is used; the assert stops construction if there is
    // none.
    std::shared_ptr<GuiTheme> t = theme != nullptr ? theme : GuiTheme::lastThemeLoaded();
    alwaysAssert(t != nullptr, "Need a non-NULL GuiTheme for PhysicsFrameSplineEditor.");
    return std::shared_ptr<PhysicsFrameSplineEditor>(new PhysicsFrameSplineEditor(caption, dockPane, t));
}

PhysicsFrameSplineEditor::PhysicsFrameSplineEditor(const GuiText& caption, GuiPane* dockPane,
                                                   const std::shared_ptr<GuiTheme>& theme)
    : GuiWindow(caption, theme, Rect2D::xywh(0.0f, 0.0f, 100.0f, 40.0f), GuiTheme::WindowStyle::TOOL, CLOSE_HIDE),
      m_isDocked(dockPane != nullptr) {
    // A docked editor keeps its own window hidden and builds its controls in the dock pane
    // instead.
    if (m_isDocked) {
        setVisible(false);
    }
    // The spline starts with one point at time 0, so there is always a point to select.
    appendAutomatic(PhysicsFrame());
    m_cachedControlPointFrame = PhysicsFrame();
    // The cache is seeded with that point's frame and text, so the first read matches without
    // formatting.
    m_cachedControlPointText = frameText(m_cachedControlPointFrame);

    m_surface = std::make_shared<SplineSurface>(this);
    m_manipulator = ThirdPersonManipulator::create();
    // The manipulator stays off until onSimulation finds the editor enabled.
    m_manipulator->setActive(false);

    GuiPane* root = m_isDocked ? dockPane : pane();
    GuiPane* pointPane = root->addPane("Control Point", GuiTheme::PaneStyle::ORNATE);
    pointPane->moveBy(0.0f, -15.0f);
    Array<std::string> items;
    // There is one entry, to match the single starting point.
    items.append("0");
    m_controlPointList = pointPane->addDropDownList("Control point: ", items, &m_selectedControlPointIndex,
                                                    GuiControl::Callback(this, &PhysicsFrameSplineEditor::onControlPointSelected));
    // Time is read and written through the selection accessors with no bounds here;
    // setSelectedControlPointTime does the clamping.
    pointPane->addNumberBox("Time",
                            Pointer<float>(this, &PhysicsFrameSplineEditor::selectedControlPointTime,
                                           &PhysicsFrameSplineEditor::setSelectedControlPointTime),
                            "s", GuiTheme::SliderScale::NO_SLIDER, -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::infinity(), 0.0f);
    // The text box edits the selected point through the text accessors, whose setter ignores text
    // that does not parse as a frame.
    pointPane->addTextBox(GuiText(),
                          Pointer<std::string>(this, &PhysicsFrameSplineEditor::selectedControlPointText,
                                               &PhysicsFrameSplineEditor::setSelectedControlPointText),
                          GuiTextBox::DELAYED_UPDATE);
    pointPane->beginRow();
    GuiButton* add = pointPane->addButton("Add new", GuiControl::Callback(this, &PhysicsFrameSplineEditor::addControlPoint));
    add->moveBy(-2.0f, -7.0f);
    m_removeButton = pointPane->addButton("Remove", GuiControl::Callback(this, &PhysicsFrameSplineEditor::removeControlPoint));
    pointPane->endRow();
    pointPane->pack();

    const Pointer<int> extrapolation(this, &PhysicsFrameSplineEditor::extrapolationMode,
                                     &PhysicsFrameSplineEditor::setExtrapolationMode);
    GuiPane* extrapolationPane = root->addPane("Extrapolation Mode", GuiTheme::PaneStyle::NONE);
    extrapolationPane->beginRow();
    // The radio buttons store mode integers through setters that ignore values outside the
    // accepted range.
    GuiControl* linear = extrapolationPane->addRadioButton("Linear", SplineExtrapolationMode::LINEAR, extrapolation);
    GuiControl* clamped = extrapolationPane->addRadioButton("Clamped", SplineExtrapolationMode::CLAMP, extrapolation);
    clamped->moveRightOf(linear);
    clamped->moveBy(-145.0f, 0.0f);
    GuiControl* cyclic = extrapolationPane->addRadioButton("Cyclic", SplineExtrapolationMode::CYCLIC, extrapolation);
    cyclic->moveRightOf(clamped);
    cyclic->moveBy(-140.0f, 0.0f);
    extrapolationPane->endRow();
    extrapolationPane->pack();

    const Pointer<int> interpolation(this, &PhysicsFrameSplineEditor::interpolationMode,
                                     &PhysicsFrameSplineEditor::setInterpolationMode);
    GuiPane* interpolationPane = root->addPane("Interpolation Mode", GuiTheme::PaneStyle::NONE);
    interpolationPane->beginRow();
    GuiControl* linearInterpolation =
        interpolationPane->addRadioButton("Linear", SplineInterpolationMode::LINEAR, interpolation);
    GuiControl* cubic = interpolationPane->addRadioButton("Cubic", SplineInterpolationMode::CUBIC, interpolation);
    cubic->moveRightOf(linearInterpolation);
    cubic->moveBy(-145.0f, 0.0f);
    interpolationPane->endRow();
    interpolationPane->pack();

    GuiPane* finalPane = root->addPane("Final Interval", GuiTheme::PaneStyle::NONE);
    finalPane->moveRightOf(extrapolationPane);
    finalPane->moveBy(-100.0f, -5.0f);
    // These radio buttons bind to the file-level static, so every editor shows and changes the
    // same choice.
    m_finalIntervalControls[0] = finalPane->addRadioButton("automatic", 0, &s_finalIntervalChoice);
    finalPane->beginRow();
    m_finalIntervalControls[1] = finalPane->addRadioButton(GuiText(), 1, &s_finalIntervalChoice);
    // The number box writes m_spline.finalInterval directly, within -1 to 10000.
    GuiNumberBox<float>* interval = finalPane->addNumberBox(GuiText(), &m_spline.finalInterval, "s",
                                                            GuiTheme::SliderScale::NO_SLIDER, -1.0f, 10000.0f, 0.001f);
    interval->setWidth(76.0f);
    interval->moveBy(-2.0f, 0.0f);
    // All three final-interval controls are kept so onSimulation can enable them only for cyclic
    // extrapolation.
    m_finalIntervalControls[2] = interval;
    finalPane->endRow();
    finalPane->pack();

    pack();
    // The editor starts disabled: no spline surface is posed and the manipulator stays off until
    // it is enabled.
    GuiWindow::setEnabled(false);
}

PhysicsFrameSplineEditor::~PhysicsFrameSplineEditor() = default;

void PhysicsFrameSplineEditor::appendAutomatic(const PhysicsFrame& frame) {
    // New times continue the spacing. No points gives 0, one point gives its time + 1, and
    // otherwise the last interval repeats, so times 0, 2, 5 give 8.
    const int n = m_spline.size();
    float t = 0.0f;
    if (n == 1) {
        t = m_spline.time[0] + 1.0f;
    } else if (n >= 2) {
        t = 2.0f * m_spline.time[n - 1] - m_spline.time[n - 2];
    }
    m_spline.append(t, frame);
}

bool PhysicsFrameSplineEditor::selectionInRange() const {
    return m_selectedControlPointIndex >= 0 && m_selectedControlPointIndex < m_spline.size();
}

void PhysicsFrameSplineEditor::setSelectedControlPointIndex(int i) {
    // The index is clamped into [0, size - 1]: with three points, 7 becomes 2 and -3 becomes 0.
    m_selectedControlPointIndex = i <= 0 ? 0 : std::min(i, m_spline.size() - 1);
    if (selectionInRange()) {
        // Moving the manipulator to the point lets dragging edit it, since onSimulation copies the
        // manipulator's frame back into the selected point.
        m_manipulator->setFrame(m_spline.control[m_selectedControlPointIndex].toCoordinateFrame());
    }
}

void PhysicsFrameSplineEditor::setSpline(const PhysicsFrameSpline& spline) {
    m_spline.time = spline.time;
    m_spline.extrapolationMode = spline.extrapolationMode;
    m_spline.finalInterval = spline.finalInterval;
    m_spline.interpolationMode = spline.interpolationMode;
    m_spline.zero = spline.zero;
    m_spline.control = spline.control;
    // Keep the editor's invariant even for a spline whose arrays disagree.
    if (m_spline.time.size() != m_spline.control.size()) {
        // Both arrays are cut to the shorter length, and entries without a partner are dropped.
        const int n = std::min(m_spline.time.size(), m_spline.control.size());
        m_spline.time.resize(size_t(n));
        m_spline.control.resize(size_t(n));
    }
    // An empty spline gets one point, so the selection always has a target.
    if (m_spline.size() == 0) {
        appendAutomatic(PhysicsFrame());
    }
    updateControlPointList();
    // The old selection is re-clamped to the new size and the manipulator is moved to it.
    setSelectedControlPointIndex(m_selectedControlPointIndex);
}

void PhysicsFrameSplineEditor::setEnabled(bool enabled) {
    GuiWindow::setEnabled(enabled);
    // A floating editor becomes visible when enabled; a docked one stays hidden.
    if (enabled && !m_isDocked) {
        setVisible(true);
    }
}

bool PhysicsFrameSplineEditor::pickControlPoint(const Ray& ray) {
    // Points are tested in index order and the first hit wins, not the nearest. A miss shows up as
    // a non-finite time.
    for (int i = 0; i < m_spline.size(); ++i) {
        const float t = ray.intersectionTime(Sphere(m_spline.control[i].translation, PICK_RADIUS), true);
        if (std::isfinite(t)) {
            setSelectedControlPointIndex(i);
            return true;
        }
    }
    return false;
}

void PhysicsFrameSplineEditor::onPose(Array<std::shared_ptr<Surface>>& posedArray,
                                      Array<std::shared_ptr<Surface2D>>& posed2DArray) {
    // The spline is drawn only while the editor is enabled.
    if (enabled()) {
        posedArray.append(m_surface);
    }
    GuiWindow::onPose(posedArray, posed2DArray);
}

void PhysicsFrameSplineEditor::onSimulation(double realTimeStep, double simulationTimeStep, double idealSimulationTimeStep) {
    // The window is hidden on every step, because a docked editor shows its controls only in the
    // dock pane.
    if (m_isDocked) {
        setVisible(false);
    }
    GuiWindow::onSimulation(realTimeStep, simulationTimeStep, idealSimulationTimeStep);
    // The manipulator follows the editor's enabled state on every step.
    m_manipulator->setActive(enabled());
    if (enabled() && selectionInRange()) {
        // While the editor is enabled, the manipulator's frame overwrites the selected point on
        // every step. This is why the setters that change a point's frame also move the
        // manipulator.
        m_spline.control[m_selectedControlPointIndex] = PhysicsFrame(m_manipulator->frame());
    }
    // Removing is disabled at one point, so the spline never becomes empty.
    m_removeButton->setEnabled(m_spline.size() > 1);
    const bool cyclic = m_spline.extrapolationMode == SplineExtrapolationMode::CYCLIC;
    for (GuiControl* control : m_finalIntervalControls) {
        // The final interval matters only for cyclic extrapolation, so its controls are enabled
        // only in that mode.
        control->setEnabled(cyclic);
    }
}

void PhysicsFrameSplineEditor::setManager(WidgetManager* manager) {
    // Detaching removes the manipulator from the current manager before the base class changes it;
    // attaching adds it to the new one.
    if (manager == nullptr && this->manager() != nullptr) {
        this->manager()->remove(m_manipulator);
    }
    GuiWindow::setManager(manager);
    if (manager != nullptr) {
        manager->add(m_manipulator);
    }
}

float PhysicsFrameSplineEditor::selectedControlPointTime() const {
    // An out-of-range selection reads as time 0.
    return selectionInRange() ? m_spline.time[m_selectedControlPointIndex] : 0.0f;
}

void PhysicsFrameSplineEditor::setSelectedControlPointTime(float t) {
    // NaN is ignored so it never enters the time array.
    if (!selectionInRange() || std::isnan(t)) {
        return;
    }
    // Evaluation assumes ascending times: a point cannot be moved past its neighbours.
    const int s = m_selectedControlPointIndex;
    // Example: with times 1, 2, 3 and index 1 selected, t = 5 becomes 3 and t = 0 becomes 1.
    if (s > 0) {
        t = std::max(t, m_spline.time[s - 1]);
    }
    if (s + 1 < m_spline.size()) {
        t = std::min(t, m_spline.time[s + 1]);
    }
    m_spline.time[s] = t;
}

std::string PhysicsFrameSplineEditor::selectedControlPointText() const {
    if (!selectionInRange()) {
        return "Point3(0, 0, 0)";
    }
    const PhysicsFrame& frame = m_spline.control[m_selectedControlPointIndex];
    // The text is reformatted only when the frame has changed, so repeated reads of an unchanged
    // point reuse the cached text.
    if (!(frame == m_cachedControlPointFrame)) {
        m_cachedControlPointFrame = frame;
        m_cachedControlPointText = frameText(frame);
    }
    return m_cachedControlPointText;
}

void PhysicsFrameSplineEditor::setSelectedControlPointText(const std::string& text) {
    if (!selectionInRange()) {
        return;
    }
    try {
        const PhysicsFrame frame(Any::fromString(text));
        m_spline.control[m_selectedControlPointIndex] = frame;
        // The manipulator is moved too; otherwise onSimulation would copy its old frame back over
        // the new point.
        m_manipulator->setFrame(frame.toCoordinateFrame());
    } catch (...) {
        // Text that is not a frame (a parse error or a wrong form) leaves the point as it was.
    }
}

void PhysicsFrameSplineEditor::setExtrapolationMode(int mode) {
    // Only values from CYCLIC through CLAMP in enum order are accepted; any other value leaves the
    // mode unchanged.
    if (mode >= SplineExtrapolationMode::CYCLIC && mode <= SplineExtrapolationMode::CLAMP) {
        m_spline.extrapolationMode = SplineExtrapolationMode::Value(mode);
    }
}

void PhysicsFrameSplineEditor::setInterpolationMode(int mode) {
    if (mode == SplineInterpolationMode::LINEAR || mode == SplineInterpolationMode::CUBIC) {
        m_spline.interpolationMode = SplineInterpolationMode::Value(mode);
    }
}

void PhysicsFrameSplineEditor::onControlPointSelected() {
    // The drop-down has already written the index; this call clamps it and moves the manipulator
    // to the point.
    setSelectedControlPointIndex(m_selectedControlPointIndex);
}

void PhysicsFrameSplineEditor::addControlPoint() {
    const int n = m_spline.size();
    // An empty spline is handled here, though the editor's own operations always keep at least one
    // point.
    if (n == 0) {
        appendAutomatic(PhysicsFrame());
        return;
    }
    const int s = std::clamp(m_selectedControlPointIndex, 0, n - 1);
    if (n == 1) {
        PhysicsFrame next = m_spline.control[0];
        // With one point, the new one is placed one unit along that frame's -Z, its viewing
        // direction, at that point's time + 1.
        next.translation -= next.toCoordinateFrame().rotation.column(2);
        appendAutomatic(next);
        // The list is refreshed before selecting, so the new index already has an entry.
        updateControlPointList();
        setSelectedControlPointIndex(s + 1);
        return;
    }
    const float b = m_spline.time[s];
    float c = 0.0f;
    float d = 0.0f;
    // Between two points, the new frame is the spline's value at the midpoint of their times,
    // which keeps the curve's shape there.
    if (s < n - 1) {
        d = m_spline.time[s + 1];
        c = (b + d) / 2.0f;
    } else if (m_spline.extrapolationMode != SplineExtrapolationMode::CYCLIC) {
        // After the last point without cyclic extrapolation, the last interval is repeated and the
        // frame is the spline's extrapolated value at that time.
        c = d = 2.0f * b - m_spline.time[s - 1];
    } else {
        // After the last point with cyclic extrapolation, the closing interval from
        // finalIntervalOrDefault is used, and the frame is taken at its midpoint.
        d = b + m_spline.finalIntervalOrDefault();
        c = (b + d) / 2.0f;
    }
    const PhysicsFrame frame = m_spline.evaluate(c);
    m_spline.time.insert(s + 1, d);
    m_spline.control.insert(s + 1, frame);
    updateControlPointList();
    setSelectedControlPointIndex(s + 1);
    // The new point takes the next point's time; it and everything after it move one interval later.
    for (int i = s + 2; i <= n; ++i) {
        m_spline.time[i] += d - b;
    }
}

void PhysicsFrameSplineEditor::removeControlPoint() {
    const int n = m_spline.size();
    // The last remaining point is never removed, and an out-of-range selection removes nothing.
    if (n <= 1 || !selectionInRange()) {
        return;
    }
    const int s = m_selectedControlPointIndex;
    m_spline.time.remove(s);
    m_spline.control.remove(s);
    // The selection moves to the previous point, or stays at 0 when point 0 is removed.
    setSelectedControlPointIndex(s - 1);
    updateControlPointList();
}

void PhysicsFrameSplineEditor::updateControlPointList() {
    Array<std::string> items;
    for (int i = 0; i < m_spline.size(); ++i) {
        // Entries are plain indices, rebuilt in full after each change in the number of points.
        items.append(std::to_string(i));
    }
    m_controlPointList->setList(items);
}

} // namespace Tarrow
