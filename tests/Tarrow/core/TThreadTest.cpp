// TThread and ThreadSet: where the work runs, running once, waiting, and destruction while running.
#include <Tarrow/core/TThread.h>
#include <Tarrow/core/ThreadSet.h>

#include <Tarrow/core/debugAssert.h>
#include <Tarrow/platform/threadName.h>

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <string>
#include <thread>

using namespace Tarrow;

namespace {

/** Records where and how often it ran; optionally waits for a gate before finishing. */
class RecordingThread : public TThread {
public:
    explicit RecordingThread(const String& name, std::latch* gate = nullptr, std::atomic<bool>* destroyed = nullptr)
        : TThread(name), m_gate(gate), m_destroyed(destroyed) {}

    ~RecordingThread() override {
        if (m_destroyed != nullptr) {
            m_destroyed->store(true);
        }
    }

    static std::shared_ptr<RecordingThread> create(const String& name, std::latch* gate = nullptr,
                                                   std::atomic<bool>* destroyed = nullptr) {
        return std::make_shared<RecordingThread>(name, gate, destroyed);
    }

    std::atomic<int> runs{0};
    std::thread::id ranOn;
    std::string nameSeen;
    std::atomic<bool> running{false};

protected:
    void threadMain() override {
        // Once running is signalled, an unowned thread object may be torn down around this work (its
        // storage stays until the work ends): take what the signal needs before that.
        std::latch* const gate = m_gate;
        std::atomic<bool>& started = running;
        ++runs;
        ranOn = std::this_thread::get_id();
        nameSeen = platform::currentThreadName();
        started.store(true);
        started.notify_all();
        if (gate != nullptr) {
            gate->wait();
        }
    }

private:
    std::latch* m_gate;
    std::atomic<bool>* m_destroyed;
};

void waitUntilRunning(RecordingThread& thread) {
    thread.running.wait(false);
}

} // namespace

TEST(TThread, runsOnceWhereItIsStarted) {
    for (SpawnBehaviour behaviour : {CALLING_THREAD, NEW_THREAD}) {
        auto thread = RecordingThread::create("cube face loader");
        EXPECT_FALSE(thread->started());
        EXPECT_EQ(thread->status(), TThread::STATUS_NOT_STARTED);
        thread->waitForCompletion(); // never started: returns at once

        EXPECT_TRUE(thread->start(behaviour));
        if (behaviour == CALLING_THREAD) {
            // Done on return, on this thread, with no thread of its own to wait for.
            EXPECT_EQ(thread->status(), TThread::STATUS_COMPLETED);
            EXPECT_EQ(thread->ranOn, std::this_thread::get_id());
        }
        thread->waitForCompletion();
        EXPECT_EQ(thread->status(), TThread::STATUS_COMPLETED);
        EXPECT_TRUE(thread->started());
        if (behaviour == NEW_THREAD) {
            EXPECT_NE(thread->ranOn, std::this_thread::get_id());
            EXPECT_EQ(thread->nameSeen, "cube face loade") << "named for debuggers, cut to 15 characters";
        }

        EXPECT_FALSE(thread->start(behaviour)) << "a thread runs its work at most once";
        EXPECT_FALSE(thread->start(behaviour == NEW_THREAD ? CALLING_THREAD : NEW_THREAD));
        thread->waitForCompletion();
        EXPECT_EQ(thread->runs.load(), 1);
    }
}

TEST(TThread, droppingTheOwnerWhileRunningKeepsTheObjectUntilTheWorkEnds) {
    std::latch gate(1);
    std::atomic<bool> destroyed{false};
    auto thread = RecordingThread::create("worker", &gate, &destroyed);
    ASSERT_TRUE(thread->start(NEW_THREAD));
    waitUntilRunning(*thread);
    std::weak_ptr<RecordingThread> watcher = thread;
    thread.reset();

    EXPECT_FALSE(destroyed.load()) << "the running work still holds its thread object";
    EXPECT_FALSE(watcher.expired());
    gate.count_down();
    while (!watcher.expired()) {
        std::this_thread::yield();
    }
    // The last reference went with the work; the destructor ran on the worker, which detached itself.
    while (!destroyed.load()) {
        std::this_thread::yield();
    }
}

namespace {

std::string s_failedMessage;
std::latch* s_releaseOnFailure = nullptr;

bool recordAndRelease(const char*, const std::string& message, const char*, int, bool) {
    s_failedMessage = message;
    if (s_releaseOnFailure != nullptr) {
        s_releaseOnFailure->count_down();
    }
    return false;
}

} // namespace

TEST(TThread, destroyingAnUnownedRunningThreadIsAFailedCheckAndWaits) {
    std::latch gate(1);
    std::atomic<bool> finishedBeforeDestruction{false};
    s_failedMessage.clear();
    s_releaseOnFailure = &gate;
    const AssertionHook previous = failureHook();
    setFailureHook(&recordAndRelease);
    {
        // Owned by no shared pointer, so nothing keeps it alive for the work.
        RecordingThread thread("unowned", &gate);
        ASSERT_TRUE(thread.start(NEW_THREAD));
        waitUntilRunning(thread);
        // Leaving the scope destroys it while the work waits at the gate; the hook opens the gate.
    }
    setFailureHook(previous);
    s_releaseOnFailure = nullptr;
    EXPECT_EQ(s_failedMessage, "Deleting thread while running.");

    // A thread that has completed is destroyed without complaint.
    s_failedMessage.clear();
    setFailureHook(&recordAndRelease);
    {
        RecordingThread thread("finished");
        ASSERT_TRUE(thread.start(NEW_THREAD));
        thread.waitForCompletion();
        finishedBeforeDestruction = thread.status() == TThread::STATUS_COMPLETED;
    }
    setFailureHook(previous);
    EXPECT_TRUE(finishedBeforeDestruction.load());
    EXPECT_EQ(s_failedMessage, "");
}

TEST(ThreadSet, insertKeepsOneEntryPerThread) {
    auto set = ThreadSet::create();
    auto first = RecordingThread::create("a");
    auto second = RecordingThread::create("b");
    EXPECT_EQ(set->insert(first), 1);
    EXPECT_EQ(set->insert(second), 2);
    EXPECT_EQ(set->insert(first), 2);
    EXPECT_EQ(set->size(), 2);

    set->waitForCompletion(); // nothing started: returns at once
    EXPECT_EQ(first->runs.load() + second->runs.load(), 0);
}

TEST(ThreadSet, callingThreadPolicyRunsTheLastThreadOnTheCaller) {
    auto set = ThreadSet::create();
    std::vector<std::shared_ptr<RecordingThread>> threads;
    for (int face = 0; face < 6; ++face) {
        threads.push_back(RecordingThread::create("face " + std::to_string(face)));
        set->insert(threads.back());
    }
    set->start(CALLING_THREAD);
    // The caller's thread is done when start returns.
    EXPECT_EQ(threads.back()->status(), TThread::STATUS_COMPLETED);
    set->waitForCompletion();

    for (size_t i = 0; i < threads.size(); ++i) {
        EXPECT_EQ(threads[i]->runs.load(), 1) << i;
        EXPECT_EQ(threads[i]->status(), TThread::STATUS_COMPLETED) << i;
        if (i + 1 < threads.size()) {
            EXPECT_NE(threads[i]->ranOn, std::this_thread::get_id()) << i;
        } else {
            EXPECT_EQ(threads[i]->ranOn, std::this_thread::get_id());
        }
    }

    // Everything is started already: a second start starts nothing and runs nothing again.
    set->start(CALLING_THREAD);
    set->waitForCompletion();
    for (const auto& thread : threads) {
        EXPECT_EQ(thread->runs.load(), 1);
    }

    // Only threads added since are started by the next start.
    auto late = RecordingThread::create("late");
    set->insert(late);
    set->start(NEW_THREAD);
    set->waitForCompletion();
    EXPECT_EQ(late->runs.load(), 1);
    EXPECT_NE(late->ranOn, std::this_thread::get_id());
}
