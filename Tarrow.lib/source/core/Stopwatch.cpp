// Stopwatch: interval timing with smoothing and stepped display rates.
#include <Tarrow/core/Stopwatch.h>

#include <Tarrow/core/System.h>
#include <Tarrow/core/consolePrint.h>
#include <Tarrow/core/debugAssert.h>
#include <Tarrow/platform/Clock.h>

#include <algorithm>
#include <cmath>

namespace Tarrow {

Stopwatch::Stopwatch(const String& name) : m_name(name) {
    // The cost of measuring itself, subtracted from every interval's counts.
    tick();
    tock();
    m_overhead = m_elapsedCycles;
    m_startTime = System::time();
    m_lastMarkerTime = m_startTime;
    m_marker = "start";
}

void Stopwatch::tick() {
    alwaysAssert(!m_inBetween, "Stopwatch::tick() called twice in a row.");
    m_inBetween = true;
    m_timeAtTick = System::time();
    m_counterAtTick = System::clock().counter();
}

void Stopwatch::tock() {
    const int64_t counts = System::clock().counter() - m_counterAtTick;
    const double now = System::time();
    m_elapsedTime = now - m_timeAtTick;

    if (std::fabs(m_smoothElapsedTime - m_elapsedTime) > 0.5 * std::max(m_elapsedTime, m_smoothElapsedTime)) {
        m_smoothElapsedTime = m_elapsedTime;
    } else {
        m_smoothElapsedTime = 0.95 * m_smoothElapsedTime + 0.05 * m_elapsedTime;
    }

    m_elapsedCycles = std::max<int64_t>(counts - m_overhead, 0);

    // Two tocks within one clock step would make the rate infinite and poison the smoothed
    // rate for good; such a tock leaves the rates as they were.
    if (m_lastTockTime != -1 && now > m_lastTockTime) {
        m_rate = 1.0 / (now - m_lastTockTime);
        m_smoothRate = 0.99 * m_smoothRate + 0.01 * m_rate;
        if (std::fabs(m_smoothRate - m_rate) > 0.25 * std::max(m_rate, m_smoothRate)) {
            m_smoothRate = 0.8 * m_smoothRate + 0.2 * m_rate;
        }

        if (m_displayRate == 0) {
            m_displayRate = m_rate;
        } else if (m_smoothRate > 20) {
            if (std::fabs(m_displayRate - m_smoothRate) > 1.25) {
                m_displayRate = std::floor(m_smoothRate + 0.5);
            }
        } else if (std::fabs(m_displayRate - m_smoothRate) > 0.75) {
            m_displayRate = std::floor(m_smoothRate * 10.0 + 0.5) * 0.1;
        }
    }
    m_lastTockTime = now;

    alwaysAssert(m_inBetween, "Stopwatch::tock() called without matching tick.");
    m_inBetween = false;
}

void Stopwatch::mark(const String& text) {
    const double now = System::time();
    if (m_enabled) {
        debugPrintf("%s: %10s - %8fs since %s (%fs since start)\n", m_name.c_str(), text.c_str(),
                    now - m_lastMarkerTime, m_marker.c_str(), now - m_startTime);
    }
    m_lastMarkerTime = now;
    m_marker = text;
}

} // namespace Tarrow
