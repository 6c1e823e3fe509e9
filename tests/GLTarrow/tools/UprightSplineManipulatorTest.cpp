/*
 * Tests the recorder that turns a camera's frames into an upright spline and plays it back. Each
 * test builds its own camera and recorder in the fixture. The recorder is driven through its mode,
 * key events and time steps, and the tests then read back the spline, the time and the frame it
 * reports. Recording pulls each point from the camera's current frame. In playback, the time
 * scaled by the sample rate selects a spline time.
 */
#include <GLTarrow/scene/Camera.h>
#include <GLTarrow/tools/UprightSplineManipulator.h>

#include <cmath>
#include <string>

#include <InputEvents.h>
#include <VectorExpectations.h>
#include <gtest/gtest.h>

namespace Tarrow {
namespace {

using TarrowTest::keyEvent;

using TarrowTest::expectNear;

// Exact comparison: both the empty-path result and the cleared-playback result must be exactly the
// origin with no rotation, not just close to it.
void expectIdentity(const CoordinateFrame& frame) {
    EXPECT_EQ(frame.translation, Vector3(0, 0, 0));
    EXPECT_EQ(frame.rotation, Matrix3::identity());
}

/** Camera frame number i of a test path: moving along x, turning a little each time, looking slightly down. */
CoordinateFrame pathFrame(int i) {
    // The x step of 2 per frame is what the playback checks rely on: spline time 1.5 must land
    // strictly between x = 2 and x = 4.
    CoordinateFrame frame(Vector3(float(i) * 2.0f, 1.0f, -float(i)));
    frame.lookAt(frame.translation + Vector3(std::sin(0.3f * float(i)), -0.2f, -std::cos(0.3f * float(i))));
    return frame;
}

// Each test gets a fresh camera and recorder, so no spline, mode or time carries over between
// tests.
class UprightSplineManipulatorTest : public ::testing::Test {
protected:
    /** Records the frames 0 .. count - 1 of the test path on the record key. */
    void recordPath(int count) {
        // recordPath leaves the recorder in this mode, so a test must switch to PLAYBACK itself.
        // The key only appends in this mode.
        recorder->setMode(UprightSplineManipulator::RECORD_ON_KEY);
        for (int i = 0; i < count; ++i) {
            camera->setFrame(pathFrame(i));
            // The space key down must be consumed, and each press appends the camera's current
            // frame as the next point.
            ASSERT_TRUE(recorder->onEvent(keyEvent(TEventType::KEY_DOWN, ' ')));
        }
    }

    std::shared_ptr<Camera> camera = Camera::create("recorded");
    std::shared_ptr<UprightSplineManipulator> recorder = UprightSplineManipulator::create(camera);
};

TEST_F(UprightSplineManipulatorTest, startsInactiveWithAnEmptyShownPath) {
    EXPECT_EQ(recorder->mode(), UprightSplineManipulator::INACTIVE);
    EXPECT_EQ(recorder->spline.size(), 0);
    EXPECT_TRUE(recorder->showPath());
    EXPECT_FALSE(recorder->active());
    EXPECT_EQ(recorder->camera(), camera);
    // In INACTIVE mode no step advances the time, so the time stays 0.
    recorder->onSimulation(1.0, 1.0, 1.0);
    EXPECT_EQ(recorder->time(), 0.0);
    expectIdentity(recorder->frame());
}

TEST_F(UprightSplineManipulatorTest, recordsAtTheRateFollowingTheSimulationStep) {
    recorder->setMode(UprightSplineManipulator::RECORD_AT_RATE);
    camera->setFrame(pathFrame(0));
    recorder->onSimulation(0.25, 0.0, 0.0);  // the real-time step is ignored
    EXPECT_EQ(recorder->spline.size(), 0);
    // The count catches up whenever time × rate exceeds the number of points. Here 0.5 > 0, so the
    // first point is added at spline time 0.
    recorder->onSimulation(0.0, 0.5, 0.0);
    ASSERT_EQ(recorder->spline.size(), 1);
    camera->setFrame(pathFrame(1));
    recorder->onSimulation(0.0, 0.5, 0.0);  // time 1 does not exceed one point
    EXPECT_EQ(recorder->spline.size(), 1);
    // Time 1.25 is greater than 1 point, so the second point is added at spline time 1 from the
    // camera's new frame.
    recorder->onSimulation(0.0, 0.25, 0.0);
    ASSERT_EQ(recorder->spline.size(), 2);
    EXPECT_EQ(recorder->spline.time[0], 0.0f);
    EXPECT_EQ(recorder->spline.time[1], 1.0f);
    expectNear(recorder->spline.control[1].translation, pathFrame(1).translation);

    // After a jump, one point per call until the count catches up.
    recorder->setTime(10.0);
    EXPECT_EQ(recorder->spline.size(), 3);
    recorder->setTime(10.0);
    EXPECT_EQ(recorder->spline.size(), 4);

    // A doubled rate records twice as often.
    recorder->clear();
    recorder->setSampleRate(2.0f);
    recorder->setTime(0.3);
    recorder->setTime(0.6);
    recorder->setTime(0.9);
    // With clear() resetting the time to 0 and a rate of 2, the products are 0.6 > 0 (1 point),
    // 1.2 > 1 (2 points) and 1.8, which is not > 2, so the count stays 2.
    EXPECT_EQ(recorder->spline.size(), 2);
}

TEST_F(UprightSplineManipulatorTest, recordKeyAppendsOnlyInItsModeAndContinuesTheLastSpacing) {
    recorder->setMode(UprightSplineManipulator::RECORD_ON_KEY);
    EXPECT_TRUE(recorder->onEvent(keyEvent(TEventType::KEY_DOWN, ' ')));
    EXPECT_FALSE(recorder->onEvent(keyEvent(TEventType::KEY_UP, ' ')));
    // Only a space key going down is consumed. A key release or another key is not consumed and
    // adds nothing.
    EXPECT_FALSE(recorder->onEvent(keyEvent(TEventType::KEY_DOWN, 'x')));
    EXPECT_EQ(recorder->spline.size(), 1);
    recorder->setMode(UprightSplineManipulator::RECORD_AT_RATE);
    // In rate mode the key is neither consumed nor recorded.
    EXPECT_FALSE(recorder->onEvent(keyEvent(TEventType::KEY_DOWN, ' ')));
    EXPECT_EQ(recorder->spline.size(), 1);

    // A loaded path with a spacing of 2 goes on with that spacing.
    recorder->spline.clear();
    recorder->spline.append(0.0f, UprightFrame());
    recorder->spline.append(2.0f, UprightFrame());
    recorder->setMode(UprightSplineManipulator::RECORD_ON_KEY);
    EXPECT_TRUE(recorder->onEvent(keyEvent(TEventType::KEY_DOWN, ' ')));
    ASSERT_EQ(recorder->spline.size(), 3);
    // The new point keeps the last spacing: the last two times are 0 and 2, so it lands at 2 + 2 =
    // 4.
    EXPECT_EQ(recorder->spline.time[2], 4.0f);
}

TEST_F(UprightSplineManipulatorTest, withoutACameraNothingIsRecordedOrConsumed) {
    std::shared_ptr<UprightSplineManipulator> lone = UprightSplineManipulator::create(nullptr);
    lone->setMode(UprightSplineManipulator::RECORD_ON_KEY);
    EXPECT_FALSE(lone->onEvent(keyEvent(TEventType::KEY_DOWN, ' ')));
    lone->setMode(UprightSplineManipulator::RECORD_AT_RATE);
    lone->setTime(5.0);
    EXPECT_EQ(lone->spline.size(), 0);
    // With no camera there is nothing to sample, but setTime still moves the time.
    EXPECT_EQ(lone->time(), 5.0);
}

TEST_F(UprightSplineManipulatorTest, playbackPassesThroughTheRecordedFrames) {
    recordPath(5);
    recorder->setMode(UprightSplineManipulator::PLAYBACK);
    recorder->setSampleRate(2.0f);
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // At rate 2, time i/2 gives spline time i, which is exactly recorded point i.
        recorder->setTime(double(i) / 2.0);
        const CoordinateFrame frame = recorder->frame();
        const CoordinateFrame expected = pathFrame(i);
        expectNear(frame.translation, expected.translation);
        // Only the viewing direction (the frame's −z axis) is compared, so any roll about it does
        // not count.
        expectNear(-frame.rotation.column(2), -expected.rotation.column(2));
    }
    // Between points the frame moves on smoothly along the path.
    recorder->setTime(0.75);
    // Time 0.75 × 2 = spline time 1.5, between point 1 (x = 2) and point 2 (x = 4).
    EXPECT_GT(recorder->frame().translation.x, 2.0f);
    EXPECT_LT(recorder->frame().translation.x, 4.0f);

    // INACTIVE keeps the time and the last frame.
    const CoordinateFrame last = recorder->frame();
    recorder->setMode(UprightSplineManipulator::INACTIVE);
    recorder->onSimulation(1.0, 1.0, 1.0);
    EXPECT_EQ(recorder->time(), 0.75);
    EXPECT_EQ(recorder->frame().translation, last.translation);

    // Switching modes does not rewind.
    recorder->setMode(UprightSplineManipulator::PLAYBACK);
    // From 0.75, a step of 0.25 gives time 1.0 and spline time 2, which is point 2.
    recorder->onSimulation(0.0, 0.25, 0.0);
    EXPECT_EQ(recorder->time(), 1.0);
    expectNear(recorder->frame().translation, pathFrame(2).translation);

    // Clearing during playback gives the identity at time 0.
    recorder->clear();
    EXPECT_EQ(recorder->spline.size(), 0);
    EXPECT_EQ(recorder->time(), 0.0);
    expectIdentity(recorder->frame());
}

TEST_F(UprightSplineManipulatorTest, playbackOfFewerThanFourPointsIsTheIdentity) {
    recordPath(3);
    recorder->setMode(UprightSplineManipulator::PLAYBACK);
    recorder->setTime(1.0);
    // Three points are too few to play back, so the frame stays at the identity.
    expectIdentity(recorder->frame());
    recorder->setMode(UprightSplineManipulator::RECORD_ON_KEY);
    camera->setFrame(pathFrame(3));
    recorder->onEvent(keyEvent(TEventType::KEY_DOWN, ' '));
    recorder->setMode(UprightSplineManipulator::PLAYBACK);
    recorder->setTime(1.0);
    // Once the fourth point is added, time 1 at the rate used here lands on point 1.
    expectNear(recorder->frame().translation, pathFrame(1).translation);
}

TEST_F(UprightSplineManipulatorTest, extrapolationModeIsTheSplines) {
    // extrapolationMode() returns an int, so the enum value is cast to compare.
    EXPECT_EQ(recorder->extrapolationMode(), int(SplineExtrapolationMode::CYCLIC));
    recorder->setExtrapolationMode(SplineExtrapolationMode::CLAMP);
    EXPECT_EQ(recorder->spline.extrapolationMode, SplineExtrapolationMode::CLAMP);
    EXPECT_EQ(recorder->extrapolationMode(), int(SplineExtrapolationMode::CLAMP));
}

// A mode the spline does not know would stop the program at the first played frame: it is refused
// where it is set, with an error the caller can catch, and playback goes on under the old mode.
TEST_F(UprightSplineManipulatorTest, aModeOutsideTheEnumerationIsRefusedWhereItIsSet) {
    recordPath(5);
    recorder->setExtrapolationMode(SplineExtrapolationMode::LINEAR);
    // The values are out of range on both sides, and each must leave LINEAR in place.
    for (const int bad : {7, 3, -1}) {
        try {
            // The refusal is thrown as a String naming the method and the bad value, which the
            // catch below checks.
            recorder->setExtrapolationMode(bad);
            ADD_FAILURE() << bad << " was taken";
        } catch (const String& message) {
            EXPECT_NE(message.find("UprightSplineManipulator::setExtrapolationMode(): " + std::to_string(bad)),
                      String::npos)
                << message;
        }
        EXPECT_EQ(recorder->extrapolationMode(), int(SplineExtrapolationMode::LINEAR));
    }
    for (const int good : {0, 1, 2}) {
        recorder->setExtrapolationMode(good);
        EXPECT_EQ(recorder->extrapolationMode(), good);
    }
    recorder->setMode(UprightSplineManipulator::PLAYBACK);
    recorder->setTime(7.5);
    // After the refused values, playback far past the end of the path must still produce a finite
    // position.
    EXPECT_TRUE(std::isfinite(recorder->frame().translation.x));
}

} // namespace
} // namespace Tarrow
