// The buffer pool: tiny-buffer stack, first-fit recycling lists and the C-heap fallback.
#include <Tarrow/core/BufferPool.h>

#include <Tarrow/core/debugAssert.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <thread>

namespace Tarrow {

namespace {

// Fill patterns of debugging heaps: a pointer with one of these values was never handed out.
bool isValidPointer(const void* ptr) {
    const auto value = reinterpret_cast<uintptr_t>(ptr);
    for (uintptr_t pattern : {0xABABABABu, 0xCCCCCCCCu, 0xCDCDCDCDu, 0xDEADBEEFu, 0xFDFDFDFDu, 0xFEEEFEEEu}) {
        if (value == pattern) {
            return false;
        }
    }
    return true;
}

unsigned char* headerOf(void* ptr) {
    return static_cast<unsigned char*>(ptr) - BufferPool::headerSize;
}

} // namespace

/** The spin lock: held for a few instructions, so contenders only yield their time slice. */
class BufferPool::Lock {
public:
    explicit Lock(std::atomic<int>& flag) : m_flag(flag) {
        int expected = 0;
        while (!m_flag.compare_exchange_weak(expected, 1, std::memory_order_acquire)) {
            expected = 0;
            std::this_thread::yield();
        }
    }
    ~Lock() { m_flag.store(0, std::memory_order_release); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    std::atomic<int>& m_flag;
};

BufferPool::BufferPool() {
    // When the tiny heap cannot be had, the pool still works: every request then takes the
    // recycling lists or the C heap.
    m_tinyHeap = static_cast<unsigned char*>(std::malloc(size_t(tinyBufferCount) * tinyBufferSize));
    m_tinyFreeStack = static_cast<void**>(std::calloc(size_t(tinyBufferCount), sizeof(void*)));
    if (m_tinyHeap != nullptr && m_tinyFreeStack != nullptr) {
        // In address order, so the first request takes the buffer at the highest address.
        for (int k = 0; k < tinyBufferCount; ++k) {
            m_tinyFreeStack[k] = m_tinyHeap + size_t(k) * tinyBufferSize;
        }
        m_tinyFreeCount = tinyBufferCount;
    } else {
        std::free(m_tinyHeap);
        std::free(m_tinyFreeStack);
        m_tinyHeap = nullptr;
        m_tinyFreeStack = nullptr;
    }
    m_small.entries = static_cast<FreeBlock*>(std::malloc(sizeof(FreeBlock) * maxSmallFreeBlocks));
    m_small.capacity = m_small.entries != nullptr ? maxSmallFreeBlocks : 0;
    m_medium.entries = static_cast<FreeBlock*>(std::malloc(sizeof(FreeBlock) * maxMediumFreeBlocks));
    m_medium.capacity = m_medium.entries != nullptr ? maxMediumFreeBlocks : 0;
}

BufferPool::~BufferPool() {
    releaseFreeLists();
    std::free(m_small.entries);
    std::free(m_medium.entries);
    std::free(m_tinyFreeStack);
    std::free(m_tinyHeap);
}

void* BufferPool::takeFirstFit(FreeList& list, size_t bytes) {
    // From the most recently freed end: its blocks are the likeliest to be in the cache.
    for (int i = list.count - 1; i >= 0; --i) {
        if (list.entries[i].size >= bytes) {
            void* found = list.entries[i].ptr;
            list.entries[i] = list.entries[list.count - 1];
            --list.count;
            return found;
        }
    }
    return nullptr;
}

void BufferPool::releaseAll(FreeList& list) {
    for (int i = 0; i < list.count; ++i) {
        std::free(headerOf(list.entries[i].ptr));
    }
    list.count = 0;
}

void BufferPool::releaseFreeLists() {
    Lock lock(m_lock);
    releaseAll(m_small);
    releaseAll(m_medium);
}

void* BufferPool::malloc(size_t bytes) {
    // Nothing kept in the pool can serve a request past the medium limit: no need for the lock.
    if (bytes <= mediumLimit) {
        Lock lock(m_lock);
        if (bytes <= tinyBufferSize && m_tinyFreeCount > 0) {
            --m_tinyFreeCount;
            void* buffer = m_tinyFreeStack[m_tinyFreeCount];
            m_tinyFreeStack[m_tinyFreeCount] = nullptr;
            return buffer;
        }
        void* recycled = nullptr;
        if (bytes <= smallLimit) {
            recycled = takeFirstFit(m_small, bytes);
        } else if (bytes <= mediumLimit) {
            recycled = takeFirstFit(m_medium, bytes);
        }
        if (recycled != nullptr) {
            return recycled;
        }
    }

    if (bytes > std::numeric_limits<size_t>::max() - headerSize) {
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(std::malloc(bytes + headerSize));
    if (block == nullptr) {
        // The recycled blocks may be what the C heap is missing.
        releaseFreeLists();
        block = static_cast<unsigned char*>(std::malloc(bytes + headerSize));
        if (block == nullptr) {
            return nullptr;
        }
    }
    std::memcpy(block, &bytes, headerSize);
    return block + headerSize;
}

void BufferPool::free(void* ptr) {
    if (ptr == nullptr) {
        return;
    }
    alwaysAssert(isValidPointer(ptr), "BufferPool::free(): the pointer is a debugging heap's fill pattern");

    if (isTinyBuffer(ptr)) {
        bool stackFull = false;
        bool slotTaken = false;
        {
            Lock lock(m_lock);
            stackFull = m_tinyFreeCount >= tinyBufferCount;
            slotTaken = !stackFull && m_tinyFreeStack[m_tinyFreeCount] != nullptr;
            if (!stackFull && !slotTaken) {
                m_tinyFreeStack[m_tinyFreeCount] = ptr;
                ++m_tinyFreeCount;
            }
        }
        // Reported outside the lock, so that a hook that returns or throws leaves the pool usable.
        alwaysAssert(!stackFull, "BufferPool::free(): more tiny buffers freed than exist");
        alwaysAssert(!slotTaken, "BufferPool::free(): the tiny free stack is corrupt");
        return;
    }

    const size_t size = recordedSize(ptr);
    if (size <= mediumLimit) {
        Lock lock(m_lock);
        FreeList* list = nullptr;
        if (size <= smallLimit) {
            list = &m_small;
        } else if (size <= mediumLimit) {
            list = &m_medium;
        }
        if (list != nullptr && list->count < list->capacity) {
            list->entries[list->count] = {ptr, size};
            ++list->count;
            return;
        }
    }
    std::free(headerOf(ptr));
}

void* BufferPool::realloc(void* ptr, size_t bytes) {
    if (ptr == nullptr) {
        return malloc(bytes);
    }
    const bool tiny = isTinyBuffer(ptr);
    const size_t oldSize = tiny ? tinyBufferSize : recordedSize(ptr);
    if (oldSize >= bytes) {
        return ptr;
    }
    if (!tiny && oldSize > mediumLimit && bytes <= std::numeric_limits<size_t>::max() - headerSize) {
        // Neither block would pass through the recycling lists, so the C heap may grow this one
        // where it lies (large blocks are remapped, not copied).
        auto* block = static_cast<unsigned char*>(std::realloc(headerOf(ptr), bytes + headerSize));
        if (block == nullptr) {
            return nullptr;
        }
        std::memcpy(block, &bytes, headerSize);
        return block + headerSize;
    }
    void* grown = malloc(bytes);
    if (grown == nullptr) {
        // The old block stays valid, as with the C library's realloc.
        return nullptr;
    }
    std::memcpy(grown, ptr, oldSize);
    free(ptr);
    return grown;
}

bool BufferPool::isTinyBuffer(const void* ptr) const {
    if (m_tinyHeap == nullptr) {
        return false;
    }
    const auto address = reinterpret_cast<uintptr_t>(ptr);
    const auto first = reinterpret_cast<uintptr_t>(m_tinyHeap);
    return address >= first && address < first + size_t(tinyBufferCount) * tinyBufferSize;
}

size_t BufferPool::recordedSize(const void* ptr) {
    size_t size = 0;
    std::memcpy(&size, static_cast<const unsigned char*>(ptr) - headerSize, headerSize);
    return size;
}

int BufferPool::tinyBuffersAvailable() const {
    Lock lock(m_lock);
    return m_tinyFreeCount;
}

int BufferPool::smallFreeBlocks() const {
    Lock lock(m_lock);
    return m_small.count;
}

int BufferPool::mediumFreeBlocks() const {
    Lock lock(m_lock);
    return m_medium.count;
}

} // namespace Tarrow
