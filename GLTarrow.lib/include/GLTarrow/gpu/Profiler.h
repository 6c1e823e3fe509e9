// Where a frame's time goes: nested, named regions timed on the CPU and, on a thread that renders,
// on the GPU through timestamp queries, collected per thread and per frame.
#pragma once

#include <Tarrow/core/Array.h>
#include <Tarrow/core/stringUtils.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

namespace Tarrow {

/**
 Code brackets a region with beginEvent and endEvent; regions nest. Each thread keeps the tree of
 its current frame; nextFrame reads the GPU times of that frame and makes it the previous frame,
 which getEvents hands out. Recording is off until setEnabled(true); while it is off, beginning,
 ending and closing frames return at once. nextFrame must not run while another thread is inside
 beginEvent or endEvent; in practice the main thread records and closes frames.
*/
class Profiler {
public:
    class Event {
    public:
        /** Same name at the same place in the source: the same region across frames. */
        class LocationHash {
        public:
            static size_t hashCode(const Event& event);
        };
        class LocationEquals {
        public:
            static bool equals(const Event& a, const Event& b) {
                return a.line == b.line && a.name == b.name && a.file == b.file;
            }
        };

        String name;
        String file;
        int line = 0;
        /** Seconds. The GPU times stay NaN on a thread without a current render device. */
        double gpuStart = std::numeric_limits<double>::quiet_NaN();
        double gpuEnd = std::numeric_limits<double>::quiet_NaN();
        double cpuStart = std::numeric_limits<double>::quiet_NaN();
        double cpuEnd = std::numeric_limits<double>::quiet_NaN();
        /** Events directly nested in this one. */
        int numChildren = 0;
        /** Index of the enclosing event in the same frame's array; -1 for a root. */
        int parentIndex = -1;
        /** Timestamp queries not yet read; 0 when none is pending. */
        uint32_t gpuStartQuery = 0;
        uint32_t gpuEndQuery = 0;
        /** Nesting depth: 0 for a root. */
        int level = 0;

        double cpuDuration() const { return cpuEnd - cpuStart; }
        double gpuDuration() const { return gpuEnd - gpuStart; }
    };

    /** The record of one thread. Written only by its own thread, except by nextFrame. */
    class ThreadInfo {
    public:
        ThreadInfo() = default;
        /** Deletes the pooled query names when the thread's context is still current. */
        ~ThreadInfo();
        ThreadInfo(const ThreadInfo&) = delete;
        ThreadInfo& operator=(const ThreadInfo&) = delete;

        /** A query name from the pool, which grows 10 names at a time. Needs a current context. */
        uint32_t newQueryID();

        Array<uint32_t> freeQueries;
        /** In the order the events began: a parent always precedes its children. */
        Array<Event> currentFrame;
        /** Indices into currentFrame of the events begun and not yet ended, innermost last. */
        Array<int> openEvents;
        Array<Event> previousFrame;
    };

    Profiler() = delete;

    /**
     Opens an event on the calling thread. On a thread with a current render device (whose context
     offers timestamp queries) the GPU time is stamped too.
    */
    static void beginEvent(const String& name, const String& file, int line);

    /** Closes the calling thread's innermost open event; nothing when none is open. */
    static void endEvent();

    /**
     Closes the frame of every thread: reads its GPU times (waiting for the GPU to reach them) and
     makes it the previous frame. Events still open are closed unfinished: their CPU end stays NaN.
    */
    static void nextFrame();

    /** The previous frame of every thread, in the order the threads first recorded; valid until the next nextFrame. */
    static void getEvents(Array<const Array<Event>*>& out);

    static void setEnabled(bool enabled);
    static bool enabled();

    /** The calling thread's record; null until the thread first records. For tests and tools. */
    static ThreadInfo* threadInfo();
};

} // namespace Tarrow
