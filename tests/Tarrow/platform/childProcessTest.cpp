// Work run in a child process: each way it can end comes back as its outcome, the caller goes on,
// and the child is gone (reaped) when the call returns.
#include <Tarrow/platform/childProcess.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace Tarrow::platform {
namespace {

/** True when `child` is no longer there to be reaped. */
bool reaped(pid_t child) {
    return waitpid(child, nullptr, WNOHANG) < 0 && errno == ECHILD;
}

TEST(childProcessTest, everyEndingComesBackAsItsOutcome) {
    const double INFINITE = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        void (*work)();
        double limit;
        ChildOutcome::Kind kind;
        int detail;
        const char* description;
    } cases[] = {
        {"returns", [] {}, 60.0, ChildOutcome::FINISHED, 0, "finished"},
        {"returns, no limit", [] {}, INFINITE, ChildOutcome::FINISHED, 0, "finished"},
        {"segmentation fault", [] { raise(SIGSEGV); }, 60.0, ChildOutcome::CRASHED, SIGSEGV,
         "crashed with signal 11 (Segmentation fault)"},
        {"abort", [] { std::abort(); }, INFINITE, ChildOutcome::CRASHED, SIGABRT, "crashed with signal 6 (Aborted)"},
        {"exit status", [] { _exit(3); }, 60.0, ChildOutcome::EXITED, 3, "ended with status 3"},
        {"exception", [] { throw std::runtime_error("out"); }, 60.0, ChildOutcome::EXITED, 1, "ended with status 1"},
        {"sleeps past the limit", [] { pause(); }, 0.2, ChildOutcome::TIMED_OUT, 0,
         "took longer than 0.2 seconds and was stopped"},
        {"ignores termination and sleeps", [] {
             signal(SIGTERM, SIG_IGN);
             pause();
         },
         0.1, ChildOutcome::TIMED_OUT, 0, "took longer than 0.1 seconds and was stopped"},
    };
    int channel[2];
    // Not blocking: a child killed for its time before it wrote leaves nothing to read.
    ASSERT_EQ(pipe2(channel, O_NONBLOCK), 0);
    for (const auto& c : cases) {
        const ChildOutcome outcome = runInChildProcess(
            [&] {
                const pid_t self = getpid();
                if (write(channel[1], &self, sizeof(self)) != sizeof(self)) {
                    _exit(99);
                }
                c.work();
            },
            c.limit);
        pid_t child = 0;
        const bool wrote = read(channel[0], &child, sizeof(child)) == ssize_t(sizeof(child));
        EXPECT_TRUE(wrote || c.kind == ChildOutcome::TIMED_OUT) << c.name;
        EXPECT_EQ(outcome.kind, c.kind) << c.name;
        EXPECT_EQ(outcome.detail, c.detail) << c.name;
        EXPECT_EQ(outcome.describe(c.limit), c.description) << c.name;
        EXPECT_EQ(outcome.finished(), c.kind == ChildOutcome::FINISHED) << c.name;
        EXPECT_TRUE(!wrote || reaped(child)) << c.name << ": the child is gone";
    }
    close(channel[0]);
    close(channel[1]);
}

TEST(childProcessTest, theChildWorksOnACopyAndItsSignalsAreItsOwn) {
    // A handler of ours must not run in the child: the fault has to end it.
    static volatile sig_atomic_t handled = 0;
    struct sigaction ours = {};
    struct sigaction previous = {};
    ours.sa_handler = [](int) { handled = 1; };
    sigemptyset(&ours.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &ours, &previous), 0);
    int value = 1;
    const ChildOutcome outcome = runInChildProcess(
        [&] {
            value = 2;
            raise(SIGUSR1);
        },
        60.0);
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_EQ(outcome.kind, ChildOutcome::CRASHED);
    EXPECT_EQ(outcome.detail, SIGUSR1);
    EXPECT_EQ(value, 1) << "nothing the child changes comes back";
    EXPECT_EQ(handled, 0);
}

} // namespace
} // namespace Tarrow::platform
