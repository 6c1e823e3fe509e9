// A memory manager for trees of many small blocks: per-thread free lists by size class.
#pragma once

#include <Tarrow/core/MemoryManager.h>

#include <cstddef>
#include <memory>

namespace Tarrow {

/**
 Serves blocks of up to largestPooledBytes from one process-wide pool sorted into size classes of
 8-byte steps. Each thread keeps a free list per class, so allocating and freeing a small block
 is a pop or a push without a lock or a search; lists move between threads and the shared pool in
 batches under a mutex (a block may be freed on another thread than the one that allocated it).
 New blocks are carved in address order from 1 MB slabs, so blocks allocated one after another
 lie side by side. Bigger requests go to the C heap.

 Every block carries an 8-byte header in front of it (its size class), so blocks are 8-byte
 aligned. Slabs are never given back to the C heap: freed blocks wait in the pool for the next
 tree of the same sizes. A thread that ends hands its lists to the shared pool.

 Built for the parsed Any tree, whose data blocks, table nodes and buckets and element blocks are
 made by the hundred thousand and freed together.
*/
class SizeClassMemoryManager final : public MemoryManager {
public:
    static constexpr size_t headerBytes = 8;
    static constexpr size_t classStep = 8;
    /** The biggest request served from the pool; beyond it blocks come from the C heap. */
    static constexpr size_t largestPooledBytes = 1024 - headerBytes;

    void* alloc(size_t bytes) override;
    void free(void* ptr) override;
    bool isThreadsafe() const override;
    /** Keeps the block when it is big enough already; large blocks grow where they lie. */
    void* reallocate(void* block, size_t usedBytes, size_t bytes) override;

    /** The process-wide instance; the pool behind it is never destroyed. */
    static std::shared_ptr<SizeClassMemoryManager> create();

    /** The static forms of alloc and free, for callers that know their manager. */
    static void* allocate(size_t bytes);
    static void release(void* ptr);

    /** Bytes of slab carved so far, by every thread (the pool's footprint; it never shrinks). */
    static size_t slabBytes();

private:
    SizeClassMemoryManager() = default;
};

} // namespace Tarrow
