// Camera-path recording and playback.
#include <GLTarrow/tools/UprightSplineManipulator.h>

#include <GLTarrow/scene/Camera.h>
#include <GLTarrow/tools/UprightSplineSurface.h>
#include <Tarrow/core/stringUtils.h>

namespace Tarrow {

std::shared_ptr<UprightSplineManipulator> UprightSplineManipulator::create(const std::shared_ptr<Camera>& camera) {
    return std::shared_ptr<UprightSplineManipulator>(new UprightSplineManipulator(camera));
}

// Accepts only the three listed modes, 0, 1 and 2. Any other integer throws a String before the
// spline is touched, so the current mode stays as it was.
void UprightSplineManipulator::setExtrapolationMode(int mode) {
    // Playback evaluates the spline, which would stop the program on a mode it does not know.
    if (mode != SplineExtrapolationMode::CYCLIC && mode != SplineExtrapolationMode::LINEAR &&
        mode != SplineExtrapolationMode::CLAMP) {
        throw String(format("UprightSplineManipulator::setExtrapolationMode(): %d is not an extrapolation mode "
                            "(0 CYCLIC, 1 LINEAR, 2 CLAMP)",
                            mode));
    }
    spline.extrapolationMode = SplineExtrapolationMode(SplineExtrapolationMode::Value(mode));
}

// Adds the camera's current frame as a new control point. Its time continues the spacing of the
// last two points: times 0.5 and 2.0 give 3.5. A single point is followed one unit later, and an
// empty spline starts at 0.
void UprightSplineManipulator::appendControlPoint() {
    const Array<float>& times = spline.time;
    const int count = times.size();
    float next = 0.0f;
    if (count == 1) {
        next = times[0] + 1.0f;
    } else if (count > 1) {
        next = 2.0f * times[count - 1] - times[count - 2];
    }
    spline.append(next, UprightFrame(m_camera->frame()));
}

void UprightSplineManipulator::setTime(double time) {
    m_time = time;
    switch (m_mode) {
    case RECORD_AT_RATE:
        // One point per call at most: after a jump the recording catches up over several frames.
        if (m_camera && double(m_sampleRate) * time > double(spline.control.size())) {
            appendControlPoint();
        }
        break;

    case PLAYBACK:
        // Cubic segments need a point on each side; a shorter path plays as the identity.
        if (spline.control.size() >= 4) {
            // Seconds become spline parameter through the sample rate: at rate 2, time 1.5
            // evaluates the spline at 3.0.
            m_currentFrame = spline.evaluate(float(time) * m_sampleRate).toCoordinateFrame();
        } else {
            m_currentFrame = CoordinateFrame();
        }
        break;

    default:
        break;
    }
}

void UprightSplineManipulator::clear() {
    spline.time.clear(false);
    spline.control.clear(false);
    // Restarts the clock at zero. In record-at-rate mode 0 > 0 is false, so no point is appended.
    // In playback the emptied spline yields the identity frame.
    setTime(0.0);
}

void UprightSplineManipulator::onSimulation(double realTimeStep, double simulationTimeStep, double idealSimulationTimeStep) {
    (void)realTimeStep;
    (void)idealSimulationTimeStep;
    // Time advances only by the simulation step and only while a mode is active, so an inactive
    // manipulator keeps its clock where it stopped.
    if (m_mode != INACTIVE) {
        setTime(m_time + simulationTimeStep);
    }
}

void UprightSplineManipulator::onPose(Array<std::shared_ptr<Surface>>& posedArray,
                                      Array<std::shared_ptr<Surface2D>>& posed2DArray) {
    (void)posed2DArray;
    if (m_showPath && spline.size() > 0) {
        // The surface is handed the address of this spline rather than a copy. Its line samples
        // are taken when it is created, but its markers read the control points again each time it
        // is drawn.
        posedArray.append(UprightSplineSurface::create(&spline, m_pathColor));
    }
}

bool UprightSplineManipulator::onEvent(const TEvent& event) {
    // The record key is consumed only in record-on-key mode with a camera attached. Every other
    // event is passed on by returning false.
    if (m_mode == RECORD_ON_KEY && event.type == TEventType::KEY_DOWN && event.key.sym == m_recordKey && m_camera) {
        appendControlPoint();
        return true;
    }
    return false;
}

} // namespace Tarrow
