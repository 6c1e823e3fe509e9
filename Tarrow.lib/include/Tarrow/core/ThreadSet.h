// A group of TThreads started together and waited for together.
#pragma once

#include <Tarrow/core/Array.h>
#include <Tarrow/core/ReferenceCountedObject.h>
#include <Tarrow/core/TMutex.h>
#include <Tarrow/core/TThread.h>

#include <memory>

namespace Tarrow {

/**
 Each operation holds the set's lock throughout (waiting included), so the work of a thread in
 the set must not call the set. With CALLING_THREAD the last thread not yet started runs on the
 caller, after the lock is released, while the others run on new threads. Destroying the set does
 not wait for its threads.
*/
class ThreadSet : public ReferenceCountedObject {
public:
    static std::shared_ptr<ThreadSet> create() {
        return std::make_shared<ThreadSet>();
    }

    /** Adds the thread unless this very thread is in the set already; returns the number of threads. */
    int insert(const std::shared_ptr<TThread>& thread);

    /** Starts every thread of the set that was not started yet. */
    void start(SpawnBehaviour behaviour = NEW_THREAD);

    /** Waits for every started thread. */
    void waitForCompletion();

    int size();

private:
    TMutex m_lock;
    Array<std::shared_ptr<TThread>> m_threads;
};

} // namespace Tarrow
