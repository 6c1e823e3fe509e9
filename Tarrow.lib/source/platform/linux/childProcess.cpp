// Work in a child process on Linux: fork, run, _exit; the parent polls waitpid against a deadline
// and kills the child with SIGKILL when it is passed.
#include <Tarrow/platform/childProcess.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// Sanitizer builds: a report in the child must not run the parent's death callback (a fuzzer's,
// which would save the input as if the parent had failed). Absent in other builds.
extern "C" void __sanitizer_set_death_callback(void (*callback)(void)) __attribute__((weak));

namespace Tarrow::platform {

namespace {

/** Status of a child whose work escaped with an exception. */
constexpr int EXCEPTION_STATUS = 1;

[[noreturn]] void runChild(const std::function<void()>& work) {
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        // SIGKILL, SIGSTOP and the C library's own signals refuse; that is fine.
        sigaction(signal, &standard, nullptr);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (__sanitizer_set_death_callback != nullptr) {
        __sanitizer_set_death_callback(nullptr);
    }
    int status = 0;
    try {
        work();
    } catch (...) {
        status = EXCEPTION_STATUS;
    }
    _exit(status);
}

ChildOutcome outcomeOf(int status) {
    if (WIFSIGNALED(status)) {
        return {ChildOutcome::CRASHED, WTERMSIG(status)};
    }
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return code == 0 ? ChildOutcome{ChildOutcome::FINISHED, 0} : ChildOutcome{ChildOutcome::EXITED, code};
}

/** Blocking wait that outlasts signals arriving meanwhile; false when the child is not ours to wait for. */
bool waitFor(pid_t child, int& status) {
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string ChildOutcome::describe(double timeLimitSeconds) const {
    char text[160];
    switch (kind) {
    case FINISHED:
        return "finished";
    case EXITED:
        std::snprintf(text, sizeof(text), "ended with status %d", detail);
        return text;
    case CRASHED: {
        const char* name = sigdescr_np(detail);
        std::snprintf(text, sizeof(text), "crashed with signal %d (%s)", detail, name != nullptr ? name : "unknown");
        return text;
    }
    case TIMED_OUT:
        std::snprintf(text, sizeof(text), "took longer than %g seconds and was stopped", timeLimitSeconds);
        return text;
    case NOT_STARTED:
        return std::string("could not be run in a child process: ") + std::strerror(detail);
    }
    return "ended in an unknown way";
}

ChildOutcome runInChildProcess(const std::function<void()>& work, double timeLimitSeconds) {
    using Clock = std::chrono::steady_clock;
    const bool limited = std::isfinite(timeLimitSeconds);
    const Clock::time_point deadline =
        limited ? Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(std::max(timeLimitSeconds, 0.0)))
                : Clock::time_point::max();

    const pid_t child = fork();
    if (child < 0) {
        return {ChildOutcome::NOT_STARTED, errno};
    }
    if (child == 0) {
        runChild(work);
    }

    int status = 0;
    if (!limited) {
        if (!waitFor(child, status)) {
            return {ChildOutcome::NOT_STARTED, errno};
        }
        return outcomeOf(status);
    }

    // Short work (most files) is seen finished within a fraction of a millisecond; longer work is
    // looked at every few milliseconds.
    std::chrono::microseconds pause(100);
    constexpr std::chrono::microseconds LONGEST_PAUSE(5000);
    while (true) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) {
            return outcomeOf(status);
        }
        if (done < 0 && errno != EINTR) {
            // Someone else reaped it (SIGCHLD ignored): how it ended is lost.
            return {ChildOutcome::NOT_STARTED, errno};
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
            kill(child, SIGKILL);
            if (waitFor(child, status) && WIFEXITED(status)) {
                // It finished in the moment between the last look and the kill.
                return outcomeOf(status);
            }
            return {ChildOutcome::TIMED_OUT, 0};
        }
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - now);
        const auto wait = std::min(pause, std::max(left, std::chrono::microseconds(1)));
        timespec request{time_t(wait.count() / 1000000), long(wait.count() % 1000000) * 1000};
        nanosleep(&request, nullptr);
        pause = std::min(pause * 2, LONGEST_PAUSE);
    }
}

} // namespace Tarrow::platform
