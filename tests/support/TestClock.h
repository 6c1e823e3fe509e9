// A clock for tests: time moves only when the code under test reads, sleeps or yields, by
// amounts the test chooses, and every sleep and yield is recorded.
#pragma once

#include <Tarrow/core/System.h>
#include <Tarrow/platform/Clock.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace TarrowTest {

class TestClock : public Tarrow::platform::Clock {
public:
    static constexpr int64_t TICKS_PER_SECOND = 1000000000; // nanoseconds

    /** Local wall-clock seconds at the start; each counter read advances by readCostTicks. */
    explicit TestClock(double wallClockAtStart = 1.0e9, int64_t readCostTicks = 1000, int64_t yieldTicks = 100000)
        : m_wallClockAtStart(wallClockAtStart), m_readCost(readCostTicks), m_yieldCost(yieldTicks) {}

    int64_t counter() override {
        const int64_t now = m_ticks;
        m_ticks += m_readCost;
        return now;
    }

    int64_t counterFrequency() override {
        return TICKS_PER_SECOND;
    }

    double localWallClockSeconds() override {
        return m_wallClockAtStart + double(m_ticks) / double(TICKS_PER_SECOND);
    }

    void sleepMilliseconds(int milliseconds) override {
        sleeps.push_back(milliseconds);
        m_ticks += int64_t(milliseconds) * 1000000;
    }

    void yieldProcessor() override {
        ++yields;
        m_ticks += m_yieldCost;
    }

    /** Moves time on without any call from the code under test, to the nearest tick: truncating
        would lose one whenever the product lands just below a whole number (x87 arithmetic makes
        0.15 s come out as 149999999.99... ns). */
    void advance(double seconds) {
        m_ticks += std::llround(seconds * double(TICKS_PER_SECOND));
    }

    int64_t ticks() const {
        return m_ticks;
    }

    std::vector<int> sleeps;
    int yields = 0;

private:
    double m_wallClockAtStart;
    int64_t m_readCost;
    int64_t m_yieldCost;
    int64_t m_ticks = 0;
};

/** Installs a TestClock behind System for one scope. */
class ScopedTestClock {
public:
    explicit ScopedTestClock(TestClock& clock) {
        Tarrow::System::setClock(&clock);
    }
    ~ScopedTestClock() {
        Tarrow::System::setClock(nullptr);
    }
    ScopedTestClock(const ScopedTestClock&) = delete;
    ScopedTestClock& operator=(const ScopedTestClock&) = delete;
};

} // namespace TarrowTest
