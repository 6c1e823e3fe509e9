/*
 * Unit tests for ThirdPersonManipulator that need no GL drawing: they cover the starting frame and
 * handle geometry, how mouse positions are moved onto a render target centred in the window, the
 * one surface posed while active, input ignored while inactive, and the turn a ring drag applies.
 * ProbedManipulator writes the cached target size and drag state directly. This lets
 * toTargetPixels and onDrag run on exact, hand-picked numbers instead of values left by a real
 * draw and pick.
 */
#include "../window/FakeWindow.h"

#include <GLTarrow/render/Surface.h>
#include <GLTarrow/tools/ThirdPersonManipulator.h>
#include <GLTarrow/widget/WidgetManager.h>

#include <Tarrow/math/Sphere.h>

#include <cmath>

#include <gtest/gtest.h>

namespace Tarrow {
namespace {

/** Sets the cached screen state a draw would leave, without drawing. */
class ProbedManipulator : public ThirdPersonManipulator {
public:
    using ThirdPersonManipulator::toTargetPixels;

    // Sets the target size that toTargetPixels centres in the window; with no draw, nothing else
    // sets it here.
    void setTarget(float width, float height) {
        m_targetWidth = width;
        m_targetHeight = height;
    }

    // Sets the fields onDrag reads: which handle is gripped, its screen tangent and its w. The
    // last test shows a ring turns by tangent·delta × 0.00004 / w.
    void setDragState(int handle, const Vector2& tangent, float w) {
        m_dragHandle = handle;
        m_dragTangent = tangent;
        m_dragW = w;
    }
};

TEST(ThirdPersonManipulatorTest, startsActiveAtTheIdentityWithTheHandleGeometry) {
    const std::shared_ptr<ThirdPersonManipulator> manipulator = ThirdPersonManipulator::create();
    EXPECT_TRUE(manipulator->active());
    EXPECT_EQ(manipulator->frame().translation, Vector3(0, 0, 0));
    EXPECT_EQ(manipulator->frame().rotation, Matrix3::identity());
    EXPECT_EQ(manipulator->overHandle(), -1);

    // Arrow shafts from 0.2 to 1.1, picked but drawn by the axes; reserved handles empty.
    for (int axis = 0; axis < 3; ++axis) {
        // Handles 0 to 2 are the arrow shafts: each endpoint is zero except on the handle's own
        // axis.
        const TPMHandle& handle = manipulator->handle(axis);
        EXPECT_FALSE(handle.m_visible);
        ASSERT_EQ(handle.m_polylines.size(), 1);
        Vector3 start, end;
        start[axis] = 0.2f;
        end[axis] = 1.1f;
        EXPECT_EQ(handle.vertex(0, 0), start);
        EXPECT_EQ(handle.vertex(0, 1), end);
    }
    // Handles 3 to 5 are reserved and carry no polyline at all.
    for (int h = 3; h < 6; ++h) {
        EXPECT_EQ(manipulator->handle(h).m_polylines.size(), 0);
    }
    // Rings of radius 0.65 about their own axis, 40 segments each.
    for (int h = 6; h < 9; ++h) {
        const TPMHandle& handle = manipulator->handle(h);
        EXPECT_TRUE(handle.m_visible);
        // 41 vertices make the 40 screen segments the GL test counts for a ring.
        ASSERT_EQ(handle.vertexCount(0), 41);
        for (int k = 0; k < 41; ++k) {
            const Vector3 v = handle.vertex(0, k);
            EXPECT_NEAR(v.length(), 0.65f, 1e-5f);
            // The coordinate on the ring's own axis (h − 6) is exactly zero, so each ring lies in
            // the plane perpendicular to that axis.
            EXPECT_EQ(v[h - 6], 0.0f);
        }
    }
}

TEST(ThirdPersonManipulatorTest, mousePositionsAreMovedOntoACentredRenderTarget) {
    TarrowTest::FakeWindow window(960, 600);
    const std::shared_ptr<WidgetManager> manager = WidgetManager::create(&window);
    const std::shared_ptr<ProbedManipulator> manipulator = std::make_shared<ProbedManipulator>();
    // The target is larger than the 960×600 window by 40 in each direction, so the offset is 20 on
    // each side: (100, 50) becomes (120, 70).
    manipulator->setTarget(1000, 640);
    // Without a manager there is no window: positions stay as they are.
    EXPECT_EQ(manipulator->toTargetPixels(100, 50), Vector2(100, 50));
    manager->add(manipulator);
    EXPECT_EQ(manipulator->toTargetPixels(100, 50), Vector2(120, 70));
    manager->remove(manipulator);
}

TEST(ThirdPersonManipulatorTest, posesItsOneSurfaceWhileActive) {
    const std::shared_ptr<ThirdPersonManipulator> manipulator = ThirdPersonManipulator::create();
    Array<std::shared_ptr<Surface>> posed;
    Array<std::shared_ptr<Surface2D>> posed2D;
    manipulator->onPose(posed, posed2D);
    // Posing twice appends the same pointer twice, so every pose shares one surface object.
    manipulator->onPose(posed, posed2D);
    ASSERT_EQ(posed.size(), 2);
    EXPECT_EQ(posed[0], posed[1]);
    EXPECT_EQ(posed2D.size(), 0);

    const Surface& surface = *posed[0];
    EXPECT_EQ(surface.name(), "ThirdPersonManipulator");
    EXPECT_TRUE(surface.hasTransmission());
    EXPECT_FALSE(surface.hasPartialCoverage());
    EXPECT_FALSE(surface.canRenderIntoGBuffer());
    const CoordinateFrame moved(Matrix3::fromAxisAngle(Vector3(0, 0, 1), 0.5f), Vector3(1, 2, 3));
    // The frame is set after posing, yet the surface reports the new frame: it reads the
    // manipulator's frame when asked.
    manipulator->setFrame(moved);
    CoordinateFrame frame;
    surface.getCoordinateFrame(frame, true);
    EXPECT_EQ(frame.translation, moved.translation);
    EXPECT_EQ(frame.rotation, moved.rotation);
    Sphere sphere;
    surface.getObjectSpaceBoundingSphere(sphere);
    EXPECT_EQ(sphere.radius, 2.0f);

    manipulator->setActive(false);
    posed.clear();
    manipulator->onPose(posed, posed2D);
    EXPECT_EQ(posed.size(), 0);
}

TEST(ThirdPersonManipulatorTest, anInactiveManipulatorIgnoresEverything) {
    const std::shared_ptr<ThirdPersonManipulator> manipulator = ThirdPersonManipulator::create();
    manipulator->setActive(false);
    TEvent press;
    press.button.type = TEventType::MOUSE_BUTTON_DOWN;
    EXPECT_FALSE(manipulator->onEvent(press));
    EXPECT_FALSE(manipulator->dragging());
}

TEST(ThirdPersonManipulatorTest, aRingPickedAtOrBehindTheEyeDoesNotTurnTheFrame) {
    const std::shared_ptr<ProbedManipulator> manipulator = std::make_shared<ProbedManipulator>();
    const Matrix3 start = Matrix3::fromAxisAngle(Vector3(1, 1, 0).direction(), 0.4f);
    // Zero, negative, NaN and infinite w each leave the rotation exactly as it was.
    for (float w : {0.0f, -0.2f, NAN, INFINITY}) {
        SCOPED_TRACE(w);
        manipulator->setFrame(CoordinateFrame(start));
        manipulator->setDragState(7, Vector2(40, 10), w);
        manipulator->onDrag(Vector2(5, -3));
        EXPECT_EQ(manipulator->frame().rotation, start);
    }

    // A usable w turns by tangent . delta x 0.00004 / w about the frame's own Y axis.
    manipulator->setFrame(CoordinateFrame(start));
    manipulator->setDragState(7, Vector2(40, 10), 0.2f);
    manipulator->onDrag(Vector2(5, -3));
    // (40·5 − 10·3) · 0.00004 / 0.2 = 170 · 0.0002 = 0.034 radians.
    const float angle = (40.0f * 5 - 10.0f * 3) * 0.00004f / 0.2f;
    // Multiplying on the right turns about the frame's own Y axis, which is the axis of ring
    // handle 7 (index 7 − 6 = 1), not about world Y.
    const Matrix3 expected = start * Matrix3::fromAxisAngle(Vector3(0, 1, 0), angle);
    for (int a = 0; a < 3; ++a) {
        EXPECT_LT((manipulator->frame().rotation.column(a) - expected.column(a)).length(), 1e-5f);
    }
}

} // namespace
} // namespace Tarrow
