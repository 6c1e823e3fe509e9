// System's clock and sleep: a counter-based time base over a replaceable platform clock.
#include <Tarrow/core/System.h>

#include <Tarrow/platform/Clock.h>

#include <algorithm>
#include <atomic>

namespace Tarrow {

namespace {

struct TimeBase {
    std::atomic<platform::Clock*> clock{&platform::Clock::system()};
    int64_t counterAtStart = 0;
    int64_t frequency = 1;
    double wallClockAtStart = 0;

    TimeBase() {
        rebase();
    }

    void rebase() {
        platform::Clock& source = *clock.load();
        frequency = std::max<int64_t>(source.counterFrequency(), 1);
        counterAtStart = source.counter();
        wallClockAtStart = source.localWallClockSeconds();
    }
};

TimeBase& timeBase() {
    static TimeBase base;
    return base;
}

} // namespace

platform::Clock& System::clock() {
    return *timeBase().clock.load();
}

void System::setClock(platform::Clock* clock) {
    TimeBase& base = timeBase();
    base.clock.store(clock != nullptr ? clock : &platform::Clock::system());
    base.rebase();
}

double System::time() {
    const TimeBase& base = timeBase();
    const int64_t counter = base.clock.load()->counter();
    return double(counter - base.counterAtStart) / double(base.frequency) + base.wallClockAtStart;
}

void System::sleep(double seconds) {
    platform::Clock& source = clock();
    const double now = time();
    // Ends early by about the cost of the calls around the wait.
    const double deadline = now + seconds - double(0.00006f);
    double remaining = deadline - now;
    if (remaining <= 0) {
        return;
    }

    // Below this the system's sleep is too coarse: yield, then spin.
    const float threshold = 0.003f;
    do {
        if (remaining > 2.5 * threshold) {
            source.sleepMilliseconds(int(std::max(remaining * 0.5, 0.0005) * 1000.0));
        } else if (remaining > threshold) {
            source.yieldProcessor();
        }
        remaining = deadline - time();
    } while (remaining > 0);
}

} // namespace Tarrow
