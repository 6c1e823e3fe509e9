// The time source under System::time, System::sleep and Stopwatch, replaceable for tests.
#pragma once

#include <cstdint>

namespace Tarrow::platform {

/**
 A monotonic high-resolution counter, the local wall-clock time, and the two ways of giving up
 the processor. The engine's clock is the counter's advance added to the wall-clock time read
 once, so it never jumps when the system time is set. Tests install their own Clock (through
 System::setClock) to run sleeping and timing exactly and without waiting.
*/
class Clock {
public:
    virtual ~Clock() = default;

    /** Counter ticks since an arbitrary start; never decreases. */
    virtual int64_t counter() = 0;

    /** Counter ticks per second. */
    virtual int64_t counterFrequency() = 0;

    /** Local time (time zone and daylight saving applied) in seconds since 1970. */
    virtual double localWallClockSeconds() = 0;

    /** Blocks the calling thread for at least that many milliseconds; 0 only yields. */
    virtual void sleepMilliseconds(int milliseconds) = 0;

    /** Gives the rest of the time slice to another ready thread. */
    virtual void yieldProcessor() = 0;

    /** The operating system's clock; lives for the whole process. */
    static Clock& system();
};

} // namespace Tarrow::platform
