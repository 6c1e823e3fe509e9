// TThread over std::thread: the status is the completion signal (atomic wait and notify).
#include <Tarrow/core/TThread.h>

#include <Tarrow/core/debugAssert.h>
#include <Tarrow/platform/threadName.h>

#include <system_error>

namespace Tarrow {

TThread::TThread(const String& name) : m_name(name) {}

TThread::~TThread() {
    if (!m_thread.joinable()) {
        return;
    }
    if (m_thread.get_id() == std::this_thread::get_id()) {
        // The worker dropped the last reference itself: nobody is left to join it.
        m_thread.detach();
        return;
    }
    // Only reachable for a TThread no shared pointer owns. Started counts as running: the new
    // thread is about to use this object. Waiting afterwards keeps it from being freed under the work.
    alwaysAssert(m_status == STATUS_COMPLETED, "Deleting thread while running.");
    m_thread.join();
}

void TThread::setStatus(Status newStatus) {
    m_status.store(newStatus);
    m_status.notify_all();
}

bool TThread::start(SpawnBehaviour behaviour) {
    int32_t expected = STATUS_NOT_STARTED;
    if (!m_status.compare_exchange_strong(expected, STATUS_STARTED)) {
        return false;
    }
    if (behaviour == CALLING_THREAD) {
        setStatus(STATUS_RUNNING);
        threadMain();
        setStatus(STATUS_COMPLETED);
        return true;
    }

    // Empty when no shared pointer owns this object; the destructor then waits instead.
    std::shared_ptr<ReferenceCountedObject> keepAlive = weak_from_this().lock();
    try {
        m_thread = std::thread(&TThread::threadEntry, this, std::move(keepAlive));
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void TThread::threadEntry(std::shared_ptr<ReferenceCountedObject> keepAlive) {
    platform::setCurrentThreadName(m_name);
    setStatus(STATUS_RUNNING);
    threadMain();
    setStatus(STATUS_COMPLETED);
    // keepAlive goes last: when it is the final reference, the object dies here, on this thread.
    keepAlive.reset();
}

void TThread::waitForCompletion() {
    for (;;) {
        const int32_t current = m_status.load();
        if (current == STATUS_COMPLETED || current == STATUS_NOT_STARTED) {
            return;
        }
        if (!m_thread.joinable()) {
            // Started, but creating the thread failed: nothing will ever finish.
            return;
        }
        m_status.wait(current);
    }
}

} // namespace Tarrow
