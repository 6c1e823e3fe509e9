// Process-wide services of the engine, gathered in one class of static functions.
//
// Sections: memory. Each service keeps its own section here and its own source file
// (System_<service>.cpp), so adding one touches nothing else.
#pragma once

#include <cstddef>

namespace Tarrow {

class System {
public:
    System() = delete;

    // ---- Memory -------------------------------------------------------------------------------
    // Every engine container allocates through these. Blocks of up to 32 pointers come from a
    // pre-carved heap of tiny buffers; freed blocks of up to 1024 pointers are recycled. A build
    // with TARROW_SYSTEM_ALLOCATOR (the sanitizer build) sends everything straight to the C heap,
    // so that AddressSanitizer sees every block.

    /** A block of at least bytes, aligned to a pointer; null when memory is exhausted. */
    static void* malloc(size_t bytes);

    /** Gives back a block from malloc, calloc or realloc; null is ignored. */
    static void free(void* ptr);

    /** Grows a block (keeping its contents) or returns it unchanged when it is big enough; null acts as malloc. */
    static void* realloc(void* ptr, size_t bytes);

    /** count × size zeroed bytes; null when the product overflows or memory is exhausted. */
    static void* calloc(size_t count, size_t size);

    /** A block aligned to alignment (a power of two, at least a pointer); give it back with alignedFree. */
    static void* alignedMalloc(size_t bytes, size_t alignment);

    /** Gives back a block from alignedMalloc; null is ignored. */
    static void alignedFree(void* ptr);

    /** The C library's copy; kept as the engine's one entry point for large copies. */
    static void memcpy(void* destination, const void* source, size_t bytes);

    /** The C library's fill; destination must not be null. */
    static void memset(void* destination, int byte, size_t bytes);

    /** True when malloc and free go through the engine's buffer pool rather than the C heap. */
    static bool usesBufferPool();
};

} // namespace Tarrow
