// System's memory functions: the buffer pool or, in builds that ask for it, the C heap directly.
#include <Tarrow/core/System.h>

#include <Tarrow/core/BufferPool.h>
#include <Tarrow/core/debugAssert.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace Tarrow {

namespace {

constexpr size_t pointerSize = sizeof(void*);

using uint32 = uint32_t;

bool isPow2(uint32 value) {
    return value != 0 && (value & (value - 1)) == 0;
}

} // namespace

#ifdef TARROW_SYSTEM_ALLOCATOR

// Every block straight from the C heap, so that AddressSanitizer watches each one: inside the
// pool's 64 MB tiny heap an overrun would only reach the neighbouring buffer, unseen.

void* System::malloc(size_t bytes) {
    return std::malloc(bytes);
}

void System::free(void* ptr) {
    std::free(ptr);
}

void* System::realloc(void* ptr, size_t bytes) {
    return std::realloc(ptr, bytes);
}

bool System::usesBufferPool() {
    return false;
}

#else

namespace {

BufferPool& bufferPool() {
    // Never destroyed: blocks are freed by static destructors until the very end of the process.
    static BufferPool* const pool = new BufferPool();
    return *pool;
}

} // namespace

void* System::malloc(size_t bytes) {
    return bufferPool().malloc(bytes);
}

void System::free(void* ptr) {
    if (ptr != nullptr) {
        bufferPool().free(ptr);
    }
}

void* System::realloc(void* ptr, size_t bytes) {
    return bufferPool().realloc(ptr, bytes);
}

bool System::usesBufferPool() {
    return true;
}

#endif

void* System::calloc(size_t count, size_t size) {
    if (size != 0 && count > std::numeric_limits<size_t>::max() / size) {
        return nullptr;
    }
    void* block = System::malloc(count * size);
    if (block != nullptr) {
        std::memset(block, 0, count * size);
    }
    return block;
}

void* System::alignedMalloc(size_t bytes, size_t alignment) {
    alwaysAssert(isPow2((uint32)alignment), "alignment must be a power of 2");
    if (alignment < pointerSize) {
        alignment = pointerSize;
    }
    if (bytes > std::numeric_limits<size_t>::max() - alignment) {
        return nullptr;
    }
    // Every block handed out is pointer-aligned, so the aligned address plus the stored raw
    // pointer in front of it always fit in bytes + alignment.
    auto* raw = static_cast<uint8_t*>(System::malloc(bytes + alignment));
    if (raw == nullptr) {
        return nullptr;
    }
    const uintptr_t first = reinterpret_cast<uintptr_t>(raw) + pointerSize;
    const uintptr_t aligned = (first + alignment - 1) & ~uintptr_t(alignment - 1);
    auto* result = raw + (aligned - reinterpret_cast<uintptr_t>(raw));
    std::memcpy(result - pointerSize, &raw, pointerSize);
    return result;
}

void System::alignedFree(void* ptr) {
    if (ptr == nullptr) {
        return;
    }
    void* raw = nullptr;
    std::memcpy(&raw, static_cast<uint8_t*>(ptr) - pointerSize, pointerSize);
    System::free(raw);
}

void System::memcpy(void* destination, const void* source, size_t bytes) {
    if (bytes != 0) {
        std::memcpy(destination, source, bytes);
    }
}

void System::memset(void* dst, int byte, size_t bytes) {
    alwaysAssert(dst != NULL, "Cannot memset NULL address.");
    std::memset(dst, byte, bytes);
}

} // namespace Tarrow
