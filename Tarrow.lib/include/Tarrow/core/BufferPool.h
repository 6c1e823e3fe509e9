// The allocator behind System::malloc: a pre-carved heap of tiny buffers and recycling lists
// for freed small and medium blocks, under one spin lock.
#pragma once

#include <atomic>
#include <cstddef>

namespace Tarrow {

/**
 Sizes scale with the pointer size P: tiny buffers are 32 P bytes (256 on 64-bit builds), small
 blocks at most 256 P, medium blocks at most 1024 P. A tiny request pops a buffer off a stack;
 when the stack is empty, or for bigger requests, the most recently freed small or medium block
 that is big enough is reused first; otherwise the block comes from the C heap with a P-byte
 header recording the size first asked for. Freed small and medium blocks are kept for reuse
 (up to 40,000 and 5,000 of them); bigger ones go back to the C heap.

 System uses one instance for the whole process, created on first use and never destroyed.
 Other instances exist for tests and benchmarks; they free what they hold when destroyed.
*/
class BufferPool {
public:
    static constexpr size_t pointerSize = sizeof(void*);
    static constexpr size_t tinyBufferSize = 32 * pointerSize;
    static constexpr size_t smallLimit = 256 * pointerSize;
    static constexpr size_t mediumLimit = 1024 * pointerSize;
    static constexpr size_t headerSize = pointerSize;
    static constexpr int tinyBufferCount = 250000;
    static constexpr int maxSmallFreeBlocks = 40000;
    static constexpr int maxMediumFreeBlocks = 5000;

    BufferPool();
    ~BufferPool();
    BufferPool(const BufferPool&) = delete;
    BufferPool& operator=(const BufferPool&) = delete;

    /** A pointer-aligned block of at least bytes, or null when the C heap is exhausted twice. */
    void* malloc(size_t bytes);

    /** Null is ignored. */
    void free(void* ptr);

    /** Returns ptr itself while it is big enough; otherwise a new block with the old contents. */
    void* realloc(void* ptr, size_t bytes);

    /** True for a buffer of the tiny heap, which carries no header. */
    bool isTinyBuffer(const void* ptr) const;

    /** The size recorded in the header of a block that is not a tiny buffer. */
    static size_t recordedSize(const void* ptr);

    int tinyBuffersAvailable() const;
    int smallFreeBlocks() const;
    int mediumFreeBlocks() const;

    /** Gives every recycled small and medium block back to the C heap. */
    void releaseFreeLists();

private:
    struct FreeBlock {
        void* ptr;
        size_t size;
    };

    struct FreeList {
        FreeBlock* entries = nullptr;
        int count = 0;
        int capacity = 0;
    };

    class Lock;

    static void* takeFirstFit(FreeList& list, size_t bytes);
    static void releaseAll(FreeList& list);

    unsigned char* m_tinyHeap = nullptr;
    void** m_tinyFreeStack = nullptr;
    int m_tinyFreeCount = 0;
    FreeList m_small;
    FreeList m_medium;
    mutable std::atomic<int> m_lock{0};
};

} // namespace Tarrow
