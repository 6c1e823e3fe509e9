// The size-class pool: per-thread free lists, batches shared under a mutex, slabs carved in order.
#include <Tarrow/core/SizeClassMemoryManager.h>

#include <Tarrow/core/debugAssert.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <mutex>

namespace Tarrow {

namespace {

using Manager = SizeClassMemoryManager;

constexpr size_t headerBytes = Manager::headerBytes;
constexpr size_t classStep = Manager::classStep;
// Class k holds blocks of k steps, header included; class 0 marks a block from the C heap, and
// the smallest class used has room for a pointer.
constexpr uint32_t classCount = uint32_t((Manager::largestPooledBytes + headerBytes) / classStep);
constexpr uint32_t largeClass = 0;
// Written beside the class, so a pointer that never came from this manager is caught when freed.
constexpr uint32_t headerCheck = 0x5A17C1A5u;
constexpr size_t slabSize = size_t(1) << 20;
// A thread moves this many bytes of blocks at a time to or from the shared pool, and keeps at
// most twice as many of each class.
constexpr size_t batchBytes = 16 * 1024;

static_assert(headerBytes >= 2 * sizeof(uint32_t));

struct Header {
    uint32_t sizeClass;
    uint32_t check;
};

constexpr uint32_t firstClass = uint32_t((headerBytes + sizeof(void*) + classStep - 1) / classStep);

uint32_t classOf(size_t bytes) {
    return std::max(firstClass, uint32_t((bytes + headerBytes + classStep - 1) / classStep));
}

constexpr uint32_t batchCountOf(uint32_t sizeClass) {
    return uint32_t(std::max<size_t>(8, batchBytes / (sizeClass * classStep)));
}

struct BatchCounts {
    uint32_t counts[classCount + 1] = {};
    constexpr BatchCounts() {
        for (uint32_t c = 1; c <= classCount; ++c) {
            counts[c] = batchCountOf(c);
        }
    }
};

constexpr BatchCounts batchCounts;

uint32_t batchCount(uint32_t sizeClass) {
    return batchCounts.counts[sizeClass];
}

Header* headerOf(void* ptr) {
    return reinterpret_cast<Header*>(static_cast<unsigned char*>(ptr) - headerBytes);
}

/**
 Free blocks of one class moving between a thread and the shared pool. Lists of free blocks are
 kept as arrays of pointers rather than chained through the blocks: taking a block then reads
 nothing from it, so a run of allocations does not wait on one cache miss after another.
*/
struct Batch {
    Batch* next;
    uint32_t count;
    void* blocks[1];

    static size_t bytesFor(uint32_t capacity) { return offsetof(Batch, blocks) + capacity * sizeof(void*); }
};

/** What every thread shares; made on first use and never destroyed (blocks outlive static destruction). */
class SharedPool {
public:
    std::mutex mutex;
    /** Per class, the batches of free blocks. */
    Batch* full[classCount + 1] = {};
    /** Per class, emptied batch records kept for the next batch. */
    Batch* spare[classCount + 1] = {};
    unsigned char* slab = nullptr;
    size_t slabLeft = 0;
    std::atomic<size_t> carvedSlabBytes{0};

    /** An empty batch record of the class; null when out of memory. The caller holds the mutex. */
    Batch* emptyBatch(uint32_t sizeClass) {
        Batch* batch = spare[sizeClass];
        if (batch != nullptr) {
            spare[sizeClass] = batch->next;
        } else {
            batch = static_cast<Batch*>(std::malloc(Batch::bytesFor(batchCount(sizeClass))));
            if (batch == nullptr) {
                return nullptr;
            }
        }
        batch->next = nullptr;
        batch->count = 0;
        return batch;
    }

    void recycle(uint32_t sizeClass, Batch* batch) {
        batch->next = spare[sizeClass];
        spare[sizeClass] = batch;
    }

    void push(uint32_t sizeClass, Batch* batch) {
        batch->next = full[sizeClass];
        full[sizeClass] = batch;
    }

    /**
     Fills slots with up to wanted free blocks of the class, the one to be taken first last; the
     caller holds the mutex. Gives the number filled, 0 when out of memory.
    */
    uint32_t take(uint32_t sizeClass, void** slots, uint32_t wanted) {
        Batch* batch = full[sizeClass];
        if (batch != nullptr) {
            const uint32_t taken = std::min(wanted, batch->count);
            batch->count -= taken;
            std::memcpy(slots, batch->blocks + batch->count, taken * sizeof(void*));
            if (batch->count == 0) {
                full[sizeClass] = batch->next;
                recycle(sizeClass, batch);
            }
            return taken;
        }
        return carve(sizeClass, slots, wanted);
    }

    /** Adds count blocks to the class's free blocks; false when out of memory. The caller holds the mutex. */
    bool give(uint32_t sizeClass, void* const* blocks, uint32_t count) {
        const uint32_t capacity = batchCount(sizeClass);
        while (count > 0) {
            Batch* batch = full[sizeClass];
            if (batch == nullptr || batch->count == capacity) {
                batch = emptyBatch(sizeClass);
                if (batch == nullptr) {
                    return false;
                }
                push(sizeClass, batch);
            }
            const uint32_t moved = std::min(count, capacity - batch->count);
            std::memcpy(batch->blocks + batch->count, blocks, moved * sizeof(void*));
            batch->count += moved;
            blocks += moved;
            count -= moved;
        }
        return true;
    }

private:
    /** New blocks in address order (the lowest taken first), so blocks allocated in turn lie side by side. */
    uint32_t carve(uint32_t sizeClass, void** slots, uint32_t wanted) {
        const size_t blockBytes = size_t(sizeClass) * classStep;
        if (slabLeft < blockBytes) {
            auto* fresh = static_cast<unsigned char*>(std::malloc(slabSize));
            if (fresh == nullptr) {
                return 0;
            }
            // The rest of the previous slab is left unused.
            slab = fresh;
            slabLeft = slabSize;
            carvedSlabBytes.fetch_add(slabSize, std::memory_order_relaxed);
        }
        const uint32_t count = uint32_t(std::min<size_t>(wanted, slabLeft / blockBytes));
        for (uint32_t i = 0; i < count; ++i) {
            auto* header = reinterpret_cast<Header*>(slab);
            header->sizeClass = sizeClass;
            header->check = headerCheck;
            slots[count - 1 - i] = slab + headerBytes;
            slab += blockBytes;
        }
        slabLeft -= count * blockBytes;
        return count;
    }
};

SharedPool& sharedPool() {
    static SharedPool* const pool = new SharedPool;
    return *pool;
}

/**
 One thread's free blocks: per class a stack of up to two batches' worth, made on the class's
 first use. Plain data, so it stays usable after the thread's destructors have run (static
 destructors free blocks after them on the main thread): once retired, every request goes to the
 shared pool under its mutex.
*/
struct ThreadLists {
    void** slots[classCount + 1];
    uint32_t counts[classCount + 1];
    /** Zero until the class's stack is made. */
    uint32_t capacities[classCount + 1];
    bool retired;
};

constinit thread_local ThreadLists t_lists{};

/** Hands a thread's free blocks to the shared pool when the thread ends. */
class ListsReturner {
public:
    void arm() { m_armed = true; }

    ~ListsReturner() {
        if (!m_armed) {
            return;
        }
        ThreadLists& lists = t_lists;
        lists.retired = true;
        SharedPool& pool = sharedPool();
        const std::lock_guard<std::mutex> lock(pool.mutex);
        for (uint32_t c = firstClass; c <= classCount; ++c) {
            if (lists.slots[c] != nullptr) {
                // Out of memory for batch records: the blocks stay unused rather than fail.
                static_cast<void>(pool.give(c, lists.slots[c], lists.counts[c]));
                std::free(lists.slots[c]);
                lists.slots[c] = nullptr;
                lists.counts[c] = 0;
                lists.capacities[c] = 0;
            }
        }
    }

private:
    bool m_armed = false;
};

thread_local ListsReturner t_returner;

/** Makes the class's stack on its first use by this thread; false when out of memory or retired. */
bool makeStack(ThreadLists& lists, uint32_t sizeClass) {
    if (lists.retired) {
        return false;
    }
    const uint32_t capacity = 2 * batchCount(sizeClass);
    auto** slots = static_cast<void**>(std::malloc(capacity * sizeof(void*)));
    if (slots == nullptr) {
        return false;
    }
    t_returner.arm();
    lists.slots[sizeClass] = slots;
    lists.counts[sizeClass] = 0;
    lists.capacities[sizeClass] = capacity;
    return true;
}

[[gnu::noinline]] void* allocateSlow(ThreadLists& lists, uint32_t sizeClass) {
    SharedPool& pool = sharedPool();
    if (lists.capacities[sizeClass] == 0 && !makeStack(lists, sizeClass)) {
        void* block = nullptr;
        const std::lock_guard<std::mutex> lock(pool.mutex);
        return pool.take(sizeClass, &block, 1) == 1 ? block : nullptr;
    }
    uint32_t taken = 0;
    {
        const std::lock_guard<std::mutex> lock(pool.mutex);
        taken = pool.take(sizeClass, lists.slots[sizeClass], batchCount(sizeClass));
    }
    if (taken == 0) {
        return nullptr;
    }
    lists.counts[sizeClass] = taken - 1;
    return lists.slots[sizeClass][taken - 1];
}

[[gnu::noinline]] void releaseSlow(ThreadLists& lists, uint32_t sizeClass, void* block) {
    SharedPool& pool = sharedPool();
    if (lists.capacities[sizeClass] == 0 && !makeStack(lists, sizeClass)) {
        const std::lock_guard<std::mutex> lock(pool.mutex);
        // Out of memory for a batch record: the block stays unused rather than fail.
        static_cast<void>(pool.give(sizeClass, &block, 1));
        return;
    }
    void** slots = lists.slots[sizeClass];
    uint32_t& count = lists.counts[sizeClass];
    if (count == lists.capacities[sizeClass]) {
        // Full: the oldest batch's worth goes to the shared pool, the newest stay.
        const uint32_t moved = batchCount(sizeClass);
        bool given = false;
        {
            const std::lock_guard<std::mutex> lock(pool.mutex);
            given = pool.give(sizeClass, slots, moved);
        }
        if (given) {
            std::memmove(slots, slots + moved, (count - moved) * sizeof(void*));
            count -= moved;
        } else {
            const std::lock_guard<std::mutex> lock(pool.mutex);
            static_cast<void>(pool.give(sizeClass, &block, 1));
            return;
        }
    }
    slots[count] = block;
    ++count;
}

void* allocateLarge(size_t bytes) {
    if (bytes > std::numeric_limits<size_t>::max() - headerBytes) {
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(std::malloc(bytes + headerBytes));
    if (block == nullptr) {
        return nullptr;
    }
    auto* header = reinterpret_cast<Header*>(block);
    header->sizeClass = largeClass;
    header->check = headerCheck;
    return block + headerBytes;
}

} // namespace

void* SizeClassMemoryManager::allocate(size_t bytes) {
    if (bytes > largestPooledBytes) {
        return allocateLarge(bytes);
    }
    const uint32_t sizeClass = classOf(bytes);
    ThreadLists& lists = t_lists;
    uint32_t& count = lists.counts[sizeClass];
    if (count > 0) [[likely]] {
        --count;
        void** slots = lists.slots[sizeClass];
        if (count > 0) {
            // The next block of the class is likely cold (freed long ago); asked for now, it is
            // on its way by the time it is handed out and written.
            const char* next = static_cast<const char*>(slots[count - 1]);
            __builtin_prefetch(next, 1);
            if (sizeClass * classStep > 64 + headerBytes) {
                __builtin_prefetch(next + 64, 1);
            }
            if (sizeClass * classStep > 128 + headerBytes) {
                __builtin_prefetch(next + 128, 1);
            }
        }
        return slots[count];
    }
    return allocateSlow(lists, sizeClass);
}

void SizeClassMemoryManager::release(void* ptr) {
    if (ptr == nullptr) {
        return;
    }
    const Header header = *headerOf(ptr);
    const bool ours = header.check == headerCheck && header.sizeClass <= classCount;
    alwaysAssert(ours, "SizeClassMemoryManager::free(): the block did not come from this manager or was overwritten");
    if (!ours) {
        // A hook that returns: the block is left alone rather than filed under a wrong size.
        return;
    }
    if (header.sizeClass == largeClass) {
        std::free(headerOf(ptr));
        return;
    }
    ThreadLists& lists = t_lists;
    const uint32_t sizeClass = header.sizeClass;
    uint32_t& count = lists.counts[sizeClass];
    if (count < lists.capacities[sizeClass]) [[likely]] {
        lists.slots[sizeClass][count] = ptr;
        ++count;
        return;
    }
    releaseSlow(lists, sizeClass, ptr);
}

void* SizeClassMemoryManager::alloc(size_t bytes) {
    return allocate(bytes);
}

void SizeClassMemoryManager::free(void* ptr) {
    release(ptr);
}

bool SizeClassMemoryManager::isThreadsafe() const {
    return true;
}

void* SizeClassMemoryManager::reallocate(void* block, size_t usedBytes, size_t bytes) {
    if (block == nullptr) {
        return allocate(bytes);
    }
    const Header header = *headerOf(block);
    const bool ours = header.check == headerCheck && header.sizeClass <= classCount;
    alwaysAssert(ours,
                 "SizeClassMemoryManager::reallocate(): the block did not come from this manager or was overwritten");
    if (!ours) {
        return nullptr;
    }
    if (header.sizeClass == largeClass) {
        // A large block stays large, whatever size it is asked to take.
        bytes = std::max(bytes, largestPooledBytes + 1);
        if (bytes > std::numeric_limits<size_t>::max() - headerBytes) {
            return nullptr;
        }
        auto* grown = static_cast<unsigned char*>(std::realloc(headerOf(block), bytes + headerBytes));
        return grown != nullptr ? grown + headerBytes : nullptr;
    }
    if (size_t(header.sizeClass) * classStep - headerBytes >= bytes) {
        return block;
    }
    void* grown = allocate(bytes);
    if (grown != nullptr) {
        std::memcpy(grown, block, std::min(usedBytes, bytes));
        release(block);
    }
    return grown;
}

std::shared_ptr<SizeClassMemoryManager> SizeClassMemoryManager::create() {
    static SizeClassMemoryManager* const instance = processWideManager(new SizeClassMemoryManager());
    return std::shared_ptr<SizeClassMemoryManager>(std::shared_ptr<SizeClassMemoryManager>(), instance);
}

size_t SizeClassMemoryManager::slabBytes() {
    return sharedPool().carvedSlabBytes.load(std::memory_order_relaxed);
}

} // namespace Tarrow
