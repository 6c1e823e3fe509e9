// The engine's lock: mutual exclusion that the thread holding it may take again.
#pragma once

#include <mutex>

namespace Tarrow {

/**
 A recursive lock. The engine's global locks (the file system's among them) are TMutexes built
 by static initialisers, so taking a lock again from a function that already holds it is safe.
 Works with std::lock_guard and std::unique_lock (lock, unlock, try_lock).
*/
class TMutex {
public:
    TMutex() = default;
    TMutex(const TMutex&) = delete;
    TMutex& operator=(const TMutex&) = delete;

    /** Blocks until the calling thread holds the lock; a thread that holds it already just counts up. */
    void lock() {
        m_mutex.lock();
    }

    /** Gives back one lock taken by the calling thread. */
    void unlock() {
        m_mutex.unlock();
    }

    /** Takes the lock when that needs no waiting; returns whether it did. */
    bool try_lock() {
        return m_mutex.try_lock();
    }

private:
    std::recursive_mutex m_mutex;
};

} // namespace Tarrow
