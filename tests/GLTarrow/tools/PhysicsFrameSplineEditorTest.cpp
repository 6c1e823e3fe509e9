// The motion-spline editor without a GPU: where "Add new" puts a point and its time, removing,
// the clamped selection, the text form of a point, picking, the kept time order, and the handles
// that move the selected point while the editor is enabled.
#include "../gui/GuiTestFixture.h"

#include <ThrowingFailureHook.h>

#include <GLTarrow/gui/GuiDropDownList.h>
#include <GLTarrow/gui/GuiNumberBox.h>
#include <GLTarrow/gui/GuiTextBox.h>
#include <GLTarrow/gui/GuiPane.h>
#include <GLTarrow/tools/PhysicsFrameSplineEditor.h>
#include <GLTarrow/tools/ThirdPersonManipulator.h>
#include <Tarrow/math/Quat.h>
#include <Tarrow/math/Ray.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

namespace Tarrow {
namespace {

class PhysicsFrameSplineEditorTest : public TarrowTest::GuiTestFixture {
protected:
    void SetUp() override {
        GuiTestFixture::SetUp();
        // Each test starts from a new editor built with no pane to dock into and with the
        // fixture's theme.
        editor = PhysicsFrameSplineEditor::create("Spline", nullptr, theme);
    }

    // Builds a frame at (x, y, z) turned yawRadians about world +y, so the default yaw of 0 gives
    // no turn.
    static PhysicsFrame at(float x, float y, float z, float yawRadians = 0.0f) {
        return PhysicsFrame(Quat::fromAxisAngleRotation(Vector3(0, 1, 0), yawRadians), Vector3(x, y, z));
    }

    // Point k gets the k-th listed time, sits at (3k, k², -k) and is turned 0.3k about y, so no
    // two points share a place or a turn. With times {0, 1, 2} the point at time 1 sits at (3, 1,
    // -1) with yaw 0.3.
    static PhysicsFrameSpline spline(std::initializer_list<float> times, SplineExtrapolationMode mode) {
        PhysicsFrameSpline s;
        s.extrapolationMode = mode;
        s.interpolationMode = SplineInterpolationMode::LINEAR;
        int k = 0;
        for (float t : times) {
            s.append(t, at(float(k * 3), float(k * k), -float(k), 0.3f * float(k)));
            ++k;
        }
        return s;
    }

    // The times are copied into a vector so that one EXPECT_EQ can compare the whole list.
    std::vector<float> times() const {
        return std::vector<float>(editor->spline().time.begin(), editor->spline().time.end());
    }

    // Reads the item texts of the editor's point list in list order; the tests expect these to be
    // the indices "0", "1" and so on.
    std::vector<std::string> listItems() const {
        std::vector<std::string> items;
        for (int i = 0; i < editor->controlPointList()->numItems(); ++i) {
            items.push_back(editor->controlPointList()->item(i).text());
        }
        return items;
    }

    // Frames are compared as rotation matrices and translations within 1e-4. A quaternion and its
    // negation give the same matrix, so two equal rotations still match even when their signs
    // differ.
    static void expectSameFrame(const PhysicsFrame& a, const PhysicsFrame& b) {
        const CoordinateFrame ca = a.toCoordinateFrame();
        const CoordinateFrame cb = b.toCoordinateFrame();
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(ca.translation[i], cb.translation[i], 1e-4f);
            for (int j = 0; j < 3; ++j) {
                EXPECT_NEAR(ca.rotation[i][j], cb.rotation[i][j], 1e-4f);
            }
        }
    }

    std::shared_ptr<PhysicsFrameSplineEditor> editor;
};

TEST_F(PhysicsFrameSplineEditorTest, aNewEditorHoldsOneIdentityPointAndIsDisabled) {
    EXPECT_EQ(editor->spline().size(), 1);
    EXPECT_EQ(times(), std::vector<float>({0.0f}));
    expectSameFrame(editor->spline().control[0], PhysicsFrame());
    EXPECT_EQ(listItems(), std::vector<std::string>({"0"}));
    EXPECT_FALSE(editor->enabled());
    // A disabled editor leaves its manipulator inactive.
    EXPECT_FALSE(editor->manipulator()->active());
}

TEST_F(PhysicsFrameSplineEditorTest, addingToOnePointStepsAlongItsOwnMinusZ) {
    PhysicsFrameSpline one;
    one.append(2.0f, at(1, 2, 3, float(M_PI) / 2.0f));
    editor->setSpline(one);
    editor->addControlPoint();
    ASSERT_EQ(editor->spline().size(), 2);
    // With a single point there is no gap to copy, so the new point comes one unit later: 2
    // becomes 3.
    EXPECT_EQ(times(), std::vector<float>({2.0f, 3.0f}));
    // Turned a quarter about y, the point's -z axis is world -x.
    expectSameFrame(editor->spline().control[1], at(0, 2, 3, float(M_PI) / 2.0f));
    EXPECT_EQ(editor->selectedControlPointIndex(), 1);
    EXPECT_EQ(listItems(), std::vector<std::string>({"0", "1"}));
}

// Adding after the selection: the new point's time, where it sits (the old spline's value at the
// middle time) and how later points move.
TEST_F(PhysicsFrameSplineEditorTest, addingAfterTheSelectionTable) {
    // A finalInterval of -1 marks rows that do not use it. sampledAt is the time at which the old
    // spline already passes through the new point.
    struct Case {
        const char* name;
        std::initializer_list<float> times;
        SplineExtrapolationMode mode;
        float finalInterval;
        int selected;
        std::vector<float> expectedTimes;
        float sampledAt;
    };
    // The new point takes the next point's old time, and every later point moves by the gap from
    // the selected point. For "middle of three", {0, 1, 3} with index 1 selected, the new point
    // gets time 3 and the old 3 becomes 5, while its frame is the old value at 2. At the end,
    // linear mode reuses the last gap, 2 + 2 = 4. Cyclic mode uses the final interval, 2 + 3 = 5,
    // and samples at 3.5.
    const Case cases[] = {
        {"first of three", {0, 1, 2}, SplineExtrapolationMode::LINEAR, -1.0f, 0, {0, 1, 2, 3}, 0.5f},
        {"middle of three", {0, 1, 3}, SplineExtrapolationMode::CLAMP, -1.0f, 1, {0, 1, 3, 5}, 2.0f},
        {"last, linear", {0, 2}, SplineExtrapolationMode::LINEAR, -1.0f, 1, {0, 2, 4}, 4.0f},
        {"last, cyclic with its interval", {0, 2}, SplineExtrapolationMode::CYCLIC, 3.0f, 1, {0, 2, 5}, 3.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PhysicsFrameSpline before = [&] {
            PhysicsFrameSpline s = spline(c.times, c.mode);
            s.finalInterval = c.finalInterval;
            return s;
        }();
        editor->setSpline(before);
        // Set after setSpline, so the selection indexes the spline under test.
        editor->setSelectedControlPointIndex(c.selected);
        editor->addControlPoint();
        EXPECT_EQ(times(), c.expectedTimes);
        EXPECT_EQ(editor->selectedControlPointIndex(), c.selected + 1);
        // `before` is kept unchanged, so sampling it gives the frame the spline had before the
        // insert.
        expectSameFrame(editor->spline().control[c.selected + 1], before.evaluate(c.sampledAt));
        EXPECT_EQ(int(listItems().size()), before.size() + 1);
        // The manipulator sits on the new point.
        expectSameFrame(PhysicsFrame(editor->manipulator()->frame()), editor->spline().control[c.selected + 1]);
    }
}

TEST_F(PhysicsFrameSplineEditorTest, removingSelectsThePreviousPointAndKeepsTheLastOne) {
    editor->setSpline(spline({0, 1, 2}, SplineExtrapolationMode::LINEAR));
    editor->setSelectedControlPointIndex(1);
    // Removing index 1 of {0, 1, 2} selects the point before it, and the list is relabelled "0",
    // "1" instead of keeping "0", "2".
    editor->removeControlPoint();
    EXPECT_EQ(times(), std::vector<float>({0, 2}));
    EXPECT_EQ(editor->selectedControlPointIndex(), 0);
    EXPECT_EQ(listItems(), std::vector<std::string>({"0", "1"}));
    editor->removeControlPoint();
    EXPECT_EQ(times(), std::vector<float>({2}));
    // With one point left, removing does nothing, so the spline never becomes empty.
    editor->removeControlPoint();
    EXPECT_EQ(editor->spline().size(), 1);
}

TEST_F(PhysicsFrameSplineEditorTest, selectionIsClampedAndAnEmptySplineGetsOnePoint) {
    editor->setSpline(spline({0, 1, 2}, SplineExtrapolationMode::LINEAR));
    // Out-of-range indices clamp to the range 0 to size - 1: -3 gives 0 and 7 gives 2.
    editor->setSelectedControlPointIndex(-3);
    EXPECT_EQ(editor->selectedControlPointIndex(), 0);
    editor->setSelectedControlPointIndex(7);
    EXPECT_EQ(editor->selectedControlPointIndex(), 2);
    // Moving the selection, even through a clamped value, also moves the manipulator onto that
    // point.
    expectSameFrame(PhysicsFrame(editor->manipulator()->frame()), editor->spline().control[2]);

    // An empty spline is replaced by the same single identity point at time 0 that a new editor
    // holds.
    editor->setSpline(PhysicsFrameSpline());
    EXPECT_EQ(times(), std::vector<float>({0.0f}));
    EXPECT_EQ(editor->selectedControlPointIndex(), 0);
    expectSameFrame(editor->spline().control[0], PhysicsFrame());
    EXPECT_EQ(listItems(), std::vector<std::string>({"0"}));
}

TEST_F(PhysicsFrameSplineEditorTest, aNewSplineRefillsThePointList) {
    editor->setSpline(spline({0, 1, 2, 3}, SplineExtrapolationMode::LINEAR));
    EXPECT_EQ(listItems(), std::vector<std::string>({"0", "1", "2", "3"}));
    // A shorter spline leaves no stale "2" or "3" items in the list.
    editor->setSpline(spline({0, 1}, SplineExtrapolationMode::LINEAR));
    EXPECT_EQ(listItems(), std::vector<std::string>({"0", "1"}));
}

// Each mode's radio button, pressed as a user does, writes its mode into the spline.
TEST_F(PhysicsFrameSplineEditorTest, theModeButtonsSetTheSplinesModes) {
    // Starts away from every mode pressed below.
    PhysicsFrameSpline start = spline({0, 1}, SplineExtrapolationMode::CLAMP);
    start.interpolationMode = SplineInterpolationMode::CUBIC;
    editor->setSpline(start);
    // "Linear" is a caption in both groups, so the control is looked up only inside the sub-pane
    // whose caption names the group. If no match is found, the lambda records a failure and
    // returns null.
    const auto radio = [&](const char* pane, const char* caption) -> GuiControl* {
        for (int i = 0; i < editor->pane()->numContainers(); ++i) {
            const auto* p = dynamic_cast<const GuiPane*>(editor->pane()->container(i));
            if (p == nullptr || p->caption().text() != pane) {
                continue;
            }
            for (int j = 0; j < p->numControls(); ++j) {
                if (p->control(j)->caption().text() == caption) {
                    return p->control(j);
                }
            }
        }
        ADD_FAILURE() << "no " << caption << " in " << pane;
        return nullptr;
    };
    // A press is a button-down and a button-up at the control's centre, sent straight to the
    // control. An ASSERT inside the lambda ends only the lambda, so a null control skips the press
    // and the mode check after it then fails.
    const auto press = [&](GuiControl* control) {
        ASSERT_NE(control, nullptr);
        const Vector2 c = control->rect().center();
        control->onEvent(mouse(TEventType::MOUSE_BUTTON_DOWN, c.x, c.y));
        control->onEvent(mouse(TEventType::MOUSE_BUTTON_UP, c.x, c.y));
    };
    press(radio("Extrapolation Mode", "Linear"));
    EXPECT_EQ(editor->spline().extrapolationMode, SplineExtrapolationMode::LINEAR);
    press(radio("Extrapolation Mode", "Cyclic"));
    EXPECT_EQ(editor->spline().extrapolationMode, SplineExtrapolationMode::CYCLIC);
    // Each press moves the mode away from its previous value, so every check sees a real change;
    // Clamped comes last because the spline started clamped.
    press(radio("Extrapolation Mode", "Clamped"));
    EXPECT_EQ(editor->spline().extrapolationMode, SplineExtrapolationMode::CLAMP);
    press(radio("Interpolation Mode", "Linear"));
    EXPECT_EQ(editor->spline().interpolationMode, SplineInterpolationMode::LINEAR);
    press(radio("Interpolation Mode", "Cubic"));
    EXPECT_EQ(editor->spline().interpolationMode, SplineInterpolationMode::CUBIC);
}

TEST_F(PhysicsFrameSplineEditorTest, editedTimesStayBetweenTheirNeighbours) {
    editor->setSpline(spline({0, 1, 2}, SplineExtrapolationMode::LINEAR));
    editor->setSelectedControlPointIndex(1);
    // Time 5 is clamped to the next point's time 2, giving {0, 2, 2}. Then -4 is clamped to the
    // previous point's 0, and 1.5 fits between 0 and 2, so it is kept. A time equal to a
    // neighbour's time is allowed.
    editor->setSelectedControlPointTime(5.0f);
    EXPECT_EQ(times(), std::vector<float>({0, 2, 2}));
    editor->setSelectedControlPointTime(-4.0f);
    EXPECT_EQ(times(), std::vector<float>({0, 0, 2}));
    editor->setSelectedControlPointTime(1.5f);
    EXPECT_EQ(times(), std::vector<float>({0, 1.5f, 2}));
    // The ends are free on their open side.
    editor->setSelectedControlPointIndex(2);
    // The last point has no later neighbour, so 9 is kept as it is.
    editor->setSelectedControlPointTime(9.0f);
    EXPECT_FLOAT_EQ(editor->selectedControlPointTime(), 9.0f);
    // A NaN time is ignored and the time stays at 9.
    editor->setSelectedControlPointTime(std::nanf(""));
    EXPECT_FLOAT_EQ(editor->selectedControlPointTime(), 9.0f);
}

TEST_F(PhysicsFrameSplineEditorTest, pointTextRoundTripsAndBadTextIsIgnored) {
    editor->setSpline(spline({0, 1}, SplineExtrapolationMode::LINEAR));
    editor->setSelectedControlPointIndex(1);
    // The point's text uses CFrame::fromXYZYPRDegrees and parses back through Any into the same
    // frame.
    const std::string text = editor->selectedControlPointText();
    EXPECT_NE(text.find("CFrame::fromXYZYPRDegrees"), std::string::npos) << text;
    expectSameFrame(PhysicsFrame(Any::fromString(text)), editor->spline().control[1]);

    // A yaw of 90 degrees matches at() with pi / 2, and the manipulator follows the edited point.
    editor->setSelectedControlPointText("CFrame::fromXYZYPRDegrees(4, 5, 6, 90)");
    expectSameFrame(editor->spline().control[1], at(4, 5, 6, float(M_PI) / 2.0f));
    expectSameFrame(PhysicsFrame(editor->manipulator()->frame()), at(4, 5, 6, float(M_PI) / 2.0f));
    EXPECT_NE(editor->selectedControlPointText(), text);

    // Each malformed text, the empty one included, leaves the point as it was.
    for (const char* bad : {"", "CFrame::fromXYZYPRDegrees(", "Point3(1, 2", "\"frame\"", "{ x = ; }"}) {
        SCOPED_TRACE(bad);
        editor->setSelectedControlPointText(bad);
        expectSameFrame(editor->spline().control[1], at(4, 5, 6, float(M_PI) / 2.0f));
    }
}

TEST_F(PhysicsFrameSplineEditorTest, pickingSelectsTheLowestIndexHit) {
    PhysicsFrameSpline s;
    s.append(0, at(0, 0, -5));
    s.append(1, at(0, 0, -2.1f));
    s.append(2, at(0, 0, -2));
    editor->setSpline(s);
    // The ray from the origin down -z passes the near balls first, yet the lowest index wins.
    EXPECT_TRUE(editor->pickControlPoint(Ray(Vector3(0, 0, 0), Vector3(0, 0, -1))));
    EXPECT_EQ(editor->selectedControlPointIndex(), 0);
    editor->setSelectedControlPointIndex(2);
    // A ray at y = 1 misses every point, so the call returns false and the selection stays at 2.
    EXPECT_FALSE(editor->pickControlPoint(Ray(Vector3(0, 1, 0), Vector3(0, 0, -1))));
    EXPECT_EQ(editor->selectedControlPointIndex(), 2);
    // This ray rises through z = -2.05 at x = 0.15, about 0.16 from both point 1 and point 2, and
    // the lower index 1 is chosen. Together with the miss at distance 1, this bounds the pick
    // distance the editor must accept.
    EXPECT_TRUE(editor->pickControlPoint(Ray(Vector3(0.15f, 0, -2.05f), Vector3(0, 1, 0))));
    EXPECT_EQ(editor->selectedControlPointIndex(), 1);
}

TEST_F(PhysicsFrameSplineEditorTest, whileEnabledTheSelectedPointFollowsTheHandles) {
    // Adding the editor to the manager also adds its manipulator, and removing the editor later
    // takes the manipulator out again.
    manager->add(editor);
    EXPECT_TRUE(manager->contains(editor->manipulator()));
    editor->setSpline(spline({0, 1}, SplineExtrapolationMode::LINEAR));
    editor->setSelectedControlPointIndex(1);
    const PhysicsFrame before = editor->spline().control[1];

    // While the editor is disabled, moving the handles writes nothing into the spline, and a step
    // leaves the manipulator inactive.
    editor->manipulator()->setFrame(at(7, 8, 9).toCoordinateFrame());
    editor->onSimulation(0, 0, 0);
    EXPECT_FALSE(editor->manipulator()->active());
    expectSameFrame(editor->spline().control[1], before);

    editor->setEnabled(true);
    EXPECT_TRUE(editor->visible());
    // Once the editor is enabled, a step activates the manipulator and copies its frame into the
    // selected point.
    editor->onSimulation(0, 0, 0);
    EXPECT_TRUE(editor->manipulator()->active());
    expectSameFrame(editor->spline().control[1], at(7, 8, 9));

    Array<std::shared_ptr<Surface>> posed;
    Array<std::shared_ptr<Surface2D>> posed2D;
    // onPose adds the editor's surface only while the editor is enabled.
    editor->onPose(posed, posed2D);
    EXPECT_TRUE(posed.contains(editor->surface()));
    editor->setEnabled(false);
    posed.clear();
    editor->onPose(posed, posed2D);
    EXPECT_FALSE(posed.contains(editor->surface()));

    manager->remove(editor);
    EXPECT_FALSE(manager->contains(editor->manipulator()));
}

TEST_F(PhysicsFrameSplineEditorTest, controlsAreEnabledByCountAndMode) {
    struct Case {
        SplineExtrapolationMode mode;
        int points;
        bool finalInterval;
        bool remove;
    };
    // Remove is enabled only when more than one point is present. The final-interval controls are
    // enabled only in cyclic mode, the only mode whose last interval these rows depend on.
    for (const Case& c : {Case{SplineExtrapolationMode::LINEAR, 1, false, false},
                          Case{SplineExtrapolationMode::CLAMP, 2, false, true},
                          Case{SplineExtrapolationMode::CYCLIC, 3, true, true}}) {
        SCOPED_TRACE(int(c.mode));
        PhysicsFrameSpline s = spline({0, 1, 2}, c.mode);
        // Times and controls are cut to the same length, so the spline stays consistent with fewer
        // points.
        s.time.resize(size_t(c.points));
        s.control.resize(size_t(c.points));
        editor->setSpline(s);
        // The enabled states are read after a step, not right after setSpline.
        editor->onSimulation(0, 0, 0);
        EXPECT_EQ(editor->removeButton()->enabled(), c.remove);
        EXPECT_EQ(editor->finalIntervalControl(0)->enabled(), c.finalInterval);
        EXPECT_EQ(editor->finalIntervalControl(1)->enabled(), c.finalInterval);
        // A number box keeps its caption's look; its field is what turns off.
        EXPECT_EQ(static_cast<GuiNumberBox<float>*>(editor->finalIntervalControl(2))->textBox()->enabled(),
                  c.finalInterval);
    }
}

TEST_F(PhysicsFrameSplineEditorTest, aDockedEditorBuildsIntoThePaneAndStaysHidden) {
    // The host window only supplies a pane for the editor to dock into.
    auto host = GuiWindow::create("Host", theme);
    const int before = host->pane()->numContainers();
    auto docked = PhysicsFrameSplineEditor::create("Spline", host->pane(), theme);
    EXPECT_TRUE(docked->isDocked());
    EXPECT_FALSE(docked->visible()) << "hidden from the start, before any step";
    EXPECT_TRUE(editor->visible()) << "an editor with a window of its own is not";
    // Building docked adds the editor's containers to the host's pane.
    EXPECT_GT(host->pane()->numContainers(), before);
    docked->setEnabled(true);
    docked->onSimulation(0, 0, 0);
    EXPECT_FALSE(docked->visible());
    // Shown by someone else, it is hidden again at the next step.
    docked->setVisible(true);
    docked->onSimulation(0, 0, 0);
    EXPECT_FALSE(docked->visible());
    // The docked editor stays hidden, yet the enabled step still activates its handles.
    EXPECT_TRUE(docked->manipulator()->active());
}

TEST_F(PhysicsFrameSplineEditorTest, creatingWithoutAnyThemeFails) {
    // The hook turns a failed check into a FailedCheck exception, so EXPECT_THROW can catch it.
    TarrowTest::ThrowingFailureHook hook;
    // The check runs only when no theme read from a file is still alive.
    if (GuiTheme::lastThemeLoaded() != nullptr) {
        GTEST_SKIP() << "a theme read from a file is still alive";
    }
    EXPECT_THROW(PhysicsFrameSplineEditor::create("Spline"), TarrowTest::FailedCheck);
}

} // namespace
} // namespace Tarrow
