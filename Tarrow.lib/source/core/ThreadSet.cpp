// ThreadSet: starting and joining a group of TThreads under one lock.
#include <Tarrow/core/ThreadSet.h>

#include <mutex>

namespace Tarrow {

// A thread already held is recognised by pointer identity and not added again, so inserting a
// duplicate returns an unchanged count.
int ThreadSet::insert(const std::shared_ptr<TThread>& thread) {
    std::lock_guard<TMutex> guard(m_lock);
    bool present = false;
    for (const std::shared_ptr<TThread>& element : m_threads) {
        present = present || element.get() == thread.get();
    }
    if (!present) {
        m_threads.append(thread);
    }
    return m_threads.size();
}

// Unstarted threads are gathered under the lock. With CALLING_THREAD, one of them is held back and
// run on the caller only after the lock is released, so m_lock is not held while it runs.
void ThreadSet::start(SpawnBehaviour behaviour) {
    std::shared_ptr<TThread> onCaller;
    {
        std::lock_guard<TMutex> guard(m_lock);
        Array<std::shared_ptr<TThread>> unstarted;
        for (const std::shared_ptr<TThread>& thread : m_threads) {
            if (!thread->started()) {
                unstarted.append(thread);
            }
        }
        if (behaviour == CALLING_THREAD && !unstarted.empty()) {
            onCaller = unstarted.pop();
        }
        for (const std::shared_ptr<TThread>& thread : unstarted) {
            thread->start(NEW_THREAD);
        }
    }
    if (onCaller) {
        onCaller->start(CALLING_THREAD);
    }
}

void ThreadSet::waitForCompletion() {
    // The lock is held for the whole wait, so insert, start and size block until every started
    // thread finishes. Unstarted threads are not waited for.
    std::lock_guard<TMutex> guard(m_lock);
    for (const std::shared_ptr<TThread>& thread : m_threads) {
        if (thread->started()) {
            thread->waitForCompletion();
        }
    }
}

int ThreadSet::size() {
    std::lock_guard<TMutex> guard(m_lock);
    return m_threads.size();
}

} // namespace Tarrow
