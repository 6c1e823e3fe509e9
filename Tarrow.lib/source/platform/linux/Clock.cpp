// The system clock on Linux: CLOCK_MONOTONIC in nanoseconds, the local time from CLOCK_REALTIME
// and the zone offset, nanosleep and sched_yield. No other time source is used.
#include <Tarrow/platform/Clock.h>

#include <cerrno>
#include <ctime>
#include <sched.h>

namespace Tarrow::platform {

namespace {

class SystemClock final : public Clock {
public:
    int64_t counter() override {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return int64_t(now.tv_sec) * 1000000000 + int64_t(now.tv_nsec);
    }

    int64_t counterFrequency() override {
        return 1000000000;
    }

    double localWallClockSeconds() override {
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        const time_t seconds = now.tv_sec;
        tm local{};
        localtime_r(&seconds, &local);
        // tm_gmtoff already holds daylight saving when it is in force.
        return double(now.tv_sec) + double(local.tm_gmtoff) + double(now.tv_nsec) * 1e-9;
    }

    void sleepMilliseconds(int milliseconds) override {
        if (milliseconds <= 0) {
            sched_yield();
            return;
        }
        timespec remaining{milliseconds / 1000, long(milliseconds % 1000) * 1000000L};
        // A signal cuts nanosleep short; finish the rest.
        while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
        }
    }

    void yieldProcessor() override {
        sched_yield();
    }
};

} // namespace

Clock& Clock::system() {
    static SystemClock clock;
    return clock;
}

} // namespace Tarrow::platform
