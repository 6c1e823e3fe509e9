// Running a piece of work in a child process, so that a crash or a hang inside it (in a library we
// cannot fix, say) ends only the child and comes back as an outcome the caller can report.
#pragma once

#include <functional>
#include <string>

namespace Tarrow::platform {

/** How work run by runInChildProcess ended. */
class ChildOutcome {
public:
    enum Kind {
        /** The work returned and the child exited normally. */
        FINISHED,
        /** The child exited with a status other than success (`detail`), e.g. a sanitizer's report. */
        EXITED,
        /** The child was ended by signal `detail`. */
        CRASHED,
        /** The work ran past the time limit and the child was killed. */
        TIMED_OUT,
        /** No child could be started; `detail` is the system's error number. */
        NOT_STARTED
    };

    Kind kind = FINISHED;
    int detail = 0;

    bool finished() const { return kind == FINISHED; }

    /**
     The ending in words for an error message, e.g. "crashed with signal 11 (Segmentation fault)",
     "took longer than 5 seconds and was stopped", "ended with status 1". `timeLimitSeconds` is
     the limit the work was given.
    */
    std::string describe(double timeLimitSeconds) const;
};

/**
 Runs `work` in a forked child and waits for it, at most `timeLimitSeconds` (an infinite limit
 waits as long as it takes); past the limit the child is killed. The child starts with every
 signal at its default action and unblocked, so a fault inside the work ends it with that signal
 rather than running this process's crash handlers, and it leaves with _exit (no exit handlers,
 no leak checks, no flushing of this process's buffers). The child is a copy of this process
 holding only the calling thread: the work must not wait for other threads, touch windows, GL or
 anything shared with the outside (files it writes excepted), and nothing it changes in memory
 comes back. An exception escaping `work` counts as status 1. Any thread may call this.
*/
ChildOutcome runInChildProcess(const std::function<void()>& work, double timeLimitSeconds);

} // namespace Tarrow::platform
