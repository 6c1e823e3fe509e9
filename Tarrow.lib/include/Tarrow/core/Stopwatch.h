// Interval timing for frame phases and loader progress, with smoothed values fit for display.
#pragma once

#include <Tarrow/core/stringUtils.h>

#include <cstdint>

namespace Tarrow {

/**
 Times the interval between tick and tock with two clocks at once: System::time in seconds and
 the raw counter (minus the cost of an empty interval, measured at construction). The smoothed
 elapsed time and rate follow slow drifts exponentially and jump to a new level when it changes a
 lot; the displayed rate moves only in steps (whole numbers above 20 per second, tenths at or
 below) so an on-screen figure does not flicker. mark prints named progress lines to the
 debugger output.
*/
class Stopwatch {
public:
    explicit Stopwatch(const String& name = "Stopwatch");

    /** Starts an interval; a second tick before tock is a failed check. */
    void tick();

    /** Ends the interval; a tock without tick is a failed check. */
    void tock();

    /** Prints the time since the last marker and since the start (when enabled); text becomes the current marker. */
    void mark(const String& text);

    void setEnabled(bool enabled) {
        m_enabled = enabled;
    }

    bool enabled() const {
        return m_enabled;
    }

    /** Seconds of the last interval. */
    double elapsedTime() const {
        return m_elapsedTime;
    }

    double smoothElapsedTime() const {
        return m_smoothElapsedTime;
    }

    /** Counter ticks of the last interval, less the measuring overhead, never negative. */
    int64_t elapsedCycles() const {
        return m_elapsedCycles;
    }

    /** Intervals ended per second, from the last two tocks. */
    double FPS() const {
        return m_rate;
    }

    double smoothFPS() const {
        return m_smoothRate;
    }

    /** The smoothed rate in steps that stay still on screen; 0 until the first rate exists. */
    double displayFPS() const {
        return m_displayRate;
    }

private:
    String m_name;
    bool m_enabled = true;
    double m_startTime = 0;
    String m_marker;
    double m_lastMarkerTime = 0;
    bool m_inBetween = false;
    int64_t m_counterAtTick = 0;
    double m_timeAtTick = 0;
    double m_lastTockTime = -1;
    double m_elapsedTime = 0;
    int64_t m_elapsedCycles = 0;
    double m_rate = 0;
    double m_smoothRate = 0;
    double m_displayRate = 0;
    double m_smoothElapsedTime = 0;
    int64_t m_overhead = 0;
};

} // namespace Tarrow
