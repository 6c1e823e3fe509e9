// Records a camera's path as an upright spline (at a fixed rate or on a key) and plays it back as a
// stream of frames.
#pragma once

#include <GLTarrow/tools/Manipulator.h>
#include <GLTarrow/window/TKey.h>
#include <Tarrow/math/Color3.h>
#include <Tarrow/math/UprightSpline.h>

#include <memory>

namespace Tarrow {

class Camera;

/**
 Never moves the camera itself: its users copy `frame()` into the camera during playback. Times of
 the spline are in samples; `m_sampleRate` samples make one second of the manipulator's time, which
 follows the simulation step (so the recorder follows scene time).
*/
class UprightSplineManipulator : public Manipulator {
public:
    enum Mode {
        /** A control point is appended whenever time times the sample rate passes the point count. */
        RECORD_AT_RATE = 0,
        /** The record key appends a control point. */
        RECORD_ON_KEY = 1,
        /** The frame follows the spline. */
        PLAYBACK = 2,
        /** Time stands still. */
        INACTIVE = 3
    };

    /** The recorded path; public so the camera window can count, save and replace it. */
    UprightSpline spline;

    static std::shared_ptr<UprightSplineManipulator> create(const std::shared_ptr<Camera>& camera);

    int mode() const { return m_mode; }
    /** Only stores the mode: the time goes on from where it was. */
    void setMode(int mode) { m_mode = mode; }

    double time() const { return m_time; }
    /** Sets the time and does what the mode asks of it: records at most one point, or plays. */
    void setTime(double time);

    /** Empties the path and rewinds to time 0. */
    void clear();

    std::shared_ptr<Camera> camera() const { return m_camera; }

    bool showPath() const { return m_showPath; }
    void setShowPath(bool show) { m_showPath = show; }

    const Color3& pathColor() const { return m_pathColor; }
    void setPathColor(const Color3& color) { m_pathColor = color; }

    /** Control points per second of time. */
    float sampleRate() const { return m_sampleRate; }
    void setSampleRate(float rate) { m_sampleRate = rate; }

    int32_t recordKey() const { return m_recordKey; }
    void setRecordKey(int32_t key) { m_recordKey = key; }

    /** A SplineExtrapolationMode value. */
    int extrapolationMode() const { return int(spline.extrapolationMode); }
    /** Throws a String naming the value when mode is not CYCLIC, LINEAR or CLAMP; the spline keeps its mode. */
    void setExtrapolationMode(int mode);

    /** Playback drives the frame; the recorder takes no frame and has no on/off state of its own. */
    void setFrame(const CoordinateFrame& frame) override { (void)frame; }
    void setActive(bool active) override { (void)active; }
    bool active() const override { return false; }
    void getFrame(CoordinateFrame& frame) const override { frame = m_currentFrame; }
    CoordinateFrame frame() const override { return m_currentFrame; }

    /** Advances the time by the simulation step unless INACTIVE. */
    void onSimulation(double realTimeStep, double simulationTimeStep, double idealSimulationTimeStep) override;

    /** While the path is shown and not empty, a new UprightSplineSurface for this frame. */
    void onPose(Array<std::shared_ptr<Surface>>& posedArray, Array<std::shared_ptr<Surface2D>>& posed2DArray) override;

    /** In RECORD_ON_KEY the record key appends a point of the camera's frame. */
    bool onEvent(const TEvent& event) override;

protected:
    explicit UprightSplineManipulator(const std::shared_ptr<Camera>& camera) : m_camera(camera) {}

private:
    /** Appends the camera's frame with the next time of the series: 0, 1, then the last spacing repeated. */
    void appendControlPoint();

    double m_time = 0.0;
    int32_t m_mode = INACTIVE;
    std::shared_ptr<Camera> m_camera;
    CoordinateFrame m_currentFrame;
    bool m_showPath = true;
    Color3 m_pathColor = Color3(1.0f, 0.0f, 0.0f);
    float m_sampleRate = 1.0f;
    int32_t m_recordKey = TKey::SPACE;
};

} // namespace Tarrow
