// Stopwatch on the test clock: overhead, smoothing, the stepped display rate, markers and misuse.
#include <Tarrow/core/Stopwatch.h>

#include <Tarrow/platform/debugOutput.h>

#include <TestClock.h>
#include <ThrowingFailureHook.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace Tarrow;
using TarrowTest::ScopedTestClock;
using TarrowTest::TestClock;

namespace {

/** One interval of the given length, then the rest of the frame. */
void frame(Stopwatch& stopwatch, TestClock& clock, double interval, double frameLength) {
    // Each frame lasts frameLength on the test clock, and only its first interval seconds lie
    // between tick and tock.
    stopwatch.tick();
    clock.advance(interval);
    stopwatch.tock();
    clock.advance(frameLength - interval);
}

// Collects, in order, each line that the debug sink hands to captureDebugLine.
std::vector<std::string> s_debugLines;

void captureDebugLine(std::string_view text) {
    s_debugLines.emplace_back(text);
}

} // namespace

TEST(Stopwatch, countsLessTheMeasuringOverhead) {
    TestClock clock(1000.0, 1000);
    ScopedTestClock scoped(clock);
    Stopwatch stopwatch;
    // The constructor's empty interval cost one counter read (1000 ticks), taken off every interval.
    stopwatch.tick();
    clock.advance(0.5);
    stopwatch.tock();
    // Half a second gives exactly 500000000 cycles, so the counter read included in the interval
    // is exactly cancelled by the constructor's measured overhead.
    EXPECT_EQ(stopwatch.elapsedCycles(), 500000000);
    EXPECT_NEAR(stopwatch.elapsedTime(), 0.5, 0.00001);
}

TEST(Stopwatch, firstTockAlreadyHasARate) {
    TestClock clock(1000.0, 0);
    ScopedTestClock scoped(clock);
    Stopwatch stopwatch;
    clock.advance(0.1);
    frame(stopwatch, clock, 0.15, 0.15);
    // The rate counts from construction to the first tock: 0.1 s of waiting plus a 0.15 s interval
    // is 0.25 s, which gives 4 per second.
    EXPECT_DOUBLE_EQ(stopwatch.FPS(), 1.0 / 0.25);
    EXPECT_DOUBLE_EQ(stopwatch.displayFPS(), stopwatch.FPS());
}

TEST(Stopwatch, smoothElapsedTimeDriftsSlowlyAndJumpsOnBigChanges) {
    TestClock clock(1000.0, 0);
    ScopedTestClock scoped(clock);
    Stopwatch stopwatch;
    struct Step {
        double interval;
        double smoothed;
    };
    // The smoothed value jumps to a new interval that is more than twice or less than half of it,
    // and otherwise moves 5 % of the way. At 0.013 against 0.025 the new interval is above half
    // (0.0125), so it is blended.
    const std::vector<Step> steps = {
        {0.010, 0.010},                        // from 0: a jump
        {0.010, 0.010},                        // steady
        {0.012, 0.95 * 0.010 + 0.05 * 0.012},  // small change: 5 % of the way
        {0.025, 0.025},                        // more than twice: taken over at once
        {0.013, 0.95 * 0.025 + 0.05 * 0.013},  // just over half: still smoothed
        {0.005, 0.005},                        // less than half: taken over
    };
    for (const Step& step : steps) {
        // Every frame is 0.05 s long, so only the measured interval differs between steps, and
        // elapsedTime must report it raw.
        frame(stopwatch, clock, step.interval, 0.05);
        EXPECT_NEAR(stopwatch.smoothElapsedTime(), step.smoothed, 1e-9) << step.interval;
        EXPECT_NEAR(stopwatch.elapsedTime(), step.interval, 1e-9);
    }
}

TEST(Stopwatch, displayedRateStaysStillInWholeStepsAbove20) {
    TestClock clock(1000.0, 0);
    ScopedTestClock scoped(clock);
    Stopwatch stopwatch;
    // 1200 frames at 1/60 s are 20 s on the test clock, long enough for the smoothed rate to
    // settle at 60.
    for (int i = 0; i < 1200; ++i) {
        frame(stopwatch, clock, 0.001, 1.0 / 60.0);
    }
    EXPECT_NEAR(stopwatch.smoothFPS(), 60.0, 0.01);
    const double shown = stopwatch.displayFPS();
    EXPECT_EQ(shown, std::floor(shown)) << "a whole number above 20 per second";
    EXPECT_NEAR(shown, 60.0, 1.25);

    // Jitter that moves the smoothed rate by less than 1.25 leaves the figure alone.
    for (int i = 0; i < 300; ++i) {
        // Alternating 58 and 62 per second keeps the average near 60, so the smoothed rate stays
        // close to the shown figure.
        frame(stopwatch, clock, 0.001, i % 2 == 0 ? 1.0 / 58.0 : 1.0 / 62.0);
        ASSERT_EQ(stopwatch.displayFPS(), shown) << "frame " << i;
    }

    // A lasting change to 30 per second is followed.
    for (int i = 0; i < 600; ++i) {
        // 600 frames at 1/30 s are 20 s, long enough for the smoothed rate to settle near 30.
        frame(stopwatch, clock, 0.001, 1.0 / 30.0);
    }
    EXPECT_NEAR(stopwatch.displayFPS(), 30.0, 1.25);
    EXPECT_EQ(stopwatch.displayFPS(), std::floor(stopwatch.displayFPS()));
}

TEST(Stopwatch, displayedRateUsesTenthsAtOrBelow20) {
    TestClock clock(1000.0, 0);
    ScopedTestClock scoped(clock);
    Stopwatch stopwatch;
    for (int i = 0; i < 600; ++i) {
        frame(stopwatch, clock, 0.001, 1.0 / 12.34);
    }
    const double shown = stopwatch.displayFPS();
    // At or below 20 per second the shown figure is rounded to tenths, so ten times the figure
    // must be a whole number, for example 123 for 12.3.
    EXPECT_NEAR(shown * 10.0, std::round(shown * 10.0), 1e-9) << shown;
    EXPECT_NE(shown, std::floor(shown)) << "tenths, not whole numbers: " << shown;
    EXPECT_NEAR(shown, 12.34, 0.75);
}

TEST(Stopwatch, markPrintsProgressOnlyWhenEnabled) {
    TestClock clock(1000.0, 0);
    ScopedTestClock scoped(clock);
    s_debugLines.clear();
    // Debug output goes to the capturing function until the sink is reset below, before the
    // expectations are checked.
    platform::setDebugOutputSink(&captureDebugLine);

    // Each printed line begins with this name and gives the time since the previous marker and
    // since start. The marks fall at 0.5 s, 0.75 s and 1.75 s, so "upload" is 1.0 s after
    // "hidden".
    Stopwatch stopwatch("Loader");
    stopwatch.setEnabled(true);
    clock.advance(0.5);
    stopwatch.mark("parse");
    clock.advance(0.25);
    stopwatch.setEnabled(false);
    stopwatch.mark("hidden");
    clock.advance(1.0);
    stopwatch.setEnabled(true);
    stopwatch.mark("upload");
    platform::setDebugOutputSink(nullptr);

    EXPECT_EQ(s_debugLines,
              (std::vector<std::string>{
                  "Loader:      parse - 0.500000s since start (0.500000s since start)\n",
                  // The disabled mark still moved the marker and its time.
                  "Loader:     upload - 1.000000s since hidden (1.750000s since start)\n",
              }));
}

TEST(Stopwatch, unbalancedTickAndTockAreFailedChecks) {
    TestClock clock(1000.0, 0);
    ScopedTestClock scoped(clock);
    // Turns failed checks into FailedCheck exceptions, so the misuse can be caught and its message
    // compared.
    TarrowTest::ThrowingFailureHook throwing;

    Stopwatch stopwatch;
    stopwatch.tick();
    try {
        stopwatch.tick();
        FAIL() << "a second tick must fail";
    } catch (const TarrowTest::FailedCheck& check) {
        EXPECT_EQ(check.message, "Stopwatch::tick() called twice in a row.");
    }
    // The rejected second tick left the first one in place, so this tock is still matched and does
    // not fail.
    stopwatch.tock();
    try {
        stopwatch.tock();
        FAIL() << "a tock without tick must fail";
    } catch (const TarrowTest::FailedCheck& check) {
        EXPECT_EQ(check.message, "Stopwatch::tock() called without matching tick.");
    }
}
