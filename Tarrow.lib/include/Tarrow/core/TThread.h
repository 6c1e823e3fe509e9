// A named unit of work that runs once, on a new thread or on the caller's.
#pragma once

#include <Tarrow/core/ReferenceCountedObject.h>
#include <Tarrow/core/stringUtils.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace Tarrow {

/** Where TThread::start runs the work. */
enum SpawnBehaviour {
    NEW_THREAD = 0,
    CALLING_THREAD = 1,
};

/**
 Subclasses supply threadMain; start runs it exactly once. The status only moves forward
 (not started, started, running, completed) and is atomic, so any thread may read it.

 While the work runs on a new thread, that thread holds a shared pointer to its TThread, so
 dropping the owner's last pointer early cannot free the object under the work; the object then
 dies when the work ends. A TThread that no shared pointer owns (a local, say) must not be
 destroyed while started and unfinished: the destructor reports that as a failed check and then
 waits for the work, so the object is never freed under it.
*/
class TThread : public ReferenceCountedObject {
public:
    enum Status : int32_t {
        STATUS_NOT_STARTED = 0,
        STATUS_STARTED = 1,
        STATUS_RUNNING = 2,
        STATUS_COMPLETED = 3,
    };

    explicit TThread(const String& name);
    ~TThread() override;

    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    /**
     Runs the work: on the caller (returning when it is done) or on a new thread named after this
     one. False when the thread was started before or no thread could be created.
    */
    bool start(SpawnBehaviour behaviour = NEW_THREAD);

    /** True once start has been called successfully or not. */
    bool started() const {
        return status() != STATUS_NOT_STARTED;
    }

    Status status() const {
        return Status(m_status.load());
    }

    /** Returns when the work is done; at once for a thread that was never started or never got a thread. */
    void waitForCompletion();

    const String& name() const {
        return m_name;
    }

protected:
    /** The work; runs once. */
    virtual void threadMain() = 0;

private:
    /** Runs on the new thread; keepAlive holds the object until the work has ended. */
    void threadEntry(std::shared_ptr<ReferenceCountedObject> keepAlive);

    void setStatus(Status status);

    std::atomic<int32_t> m_status{STATUS_NOT_STARTED};
    std::thread m_thread;
    String m_name;
};

} // namespace Tarrow
