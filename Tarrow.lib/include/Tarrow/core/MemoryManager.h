// The allocator interface the containers take; this base class is the default, System's pool.
#pragma once

#include <Tarrow/core/ReferenceCountedObject.h>

#include <cstddef>
#include <memory>

namespace Tarrow {

class MemoryManager : public ReferenceCountedObject {
public:
    ~MemoryManager() override = default;

    /** At least bytes of pointer-aligned memory, or null when none can be had. */
    virtual void* alloc(size_t bytes);

    /** Gives back a block from alloc of this same manager; null is ignored. */
    virtual void free(void* ptr);

    /** True when alloc and free may be called from several threads at once. */
    virtual bool isThreadsafe() const;

    /**
     A block of at least bytes that starts with the first usedBytes of block, which this manager
     takes back; a null block acts as alloc. Null when no memory can be had, and block then stays
     as it was. Only for contents that may be copied byte for byte. This base copies into a new
     block from alloc; the default manager lets System grow a large block where it lies, so the
     contents are neither copied nor faulted in again.
    */
    virtual void* reallocate(void* block, size_t usedBytes, size_t bytes);

    /**
     The one process-wide default manager, made on first request and kept to the end of the
     process. The pointer carries no count: every container holds one, and copying it costs
     nothing (no atomic count shared by every thread's containers).
    */
    static std::shared_ptr<MemoryManager> create();

protected:
    MemoryManager() = default;

    /**
     Makes manager a process-wide instance: owned by a shared pointer that is never destroyed
     (so sharedThis works) and is kept in a static (so leak checkers see it reachable); its
     create() hands it out as an alias without a count. Called once per manager class.
    */
    template <class Manager>
    static Manager* processWideManager(Manager* manager) {
        static std::shared_ptr<Manager>* const owner = new std::shared_ptr<Manager>(manager);
        return owner->get();
    }
};

} // namespace Tarrow
