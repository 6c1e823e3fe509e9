// The default and the 16-byte-aligned memory managers, both thin layers over System.
#include <Tarrow/core/AlignedMemoryManager.h>
#include <Tarrow/core/MemoryManager.h>
#include <Tarrow/core/System.h>

#include <cstring>

namespace Tarrow {

namespace {

/** The default manager: System's pool, whose realloc can grow a block without copying it. */
class SystemMemoryManager final : public MemoryManager {
public:
    void* reallocate(void* block, size_t /*usedBytes*/, size_t bytes) override {
        return System::realloc(block, bytes);
    }
};

} // namespace

void* MemoryManager::alloc(size_t bytes) {
    return System::malloc(bytes);
}

void MemoryManager::free(void* ptr) {
    System::free(ptr);
}

bool MemoryManager::isThreadsafe() const {
    return true;
}

void* MemoryManager::reallocate(void* block, size_t usedBytes, size_t bytes) {
    void* grown = alloc(bytes);
    if (grown != nullptr && block != nullptr) {
        if (usedBytes > 0) {
            std::memcpy(grown, block, usedBytes);
        }
        free(block);
    }
    return grown;
}

std::shared_ptr<MemoryManager> MemoryManager::create() {
    // Containers made during static initialisation ask for this first, so it must not depend on
    // any other static object. Never destroyed, like System's pool it draws from, so containers
    // freed by static destructors can still reach it; the pointers handed out share no count
    // (see processWideManager).
    static MemoryManager* const instance = processWideManager(new SystemMemoryManager());
    return std::shared_ptr<MemoryManager>(std::shared_ptr<MemoryManager>(), instance);
}

void* AlignedMemoryManager::alloc(size_t bytes) {
    return System::alignedMalloc(bytes, 16);
}

void AlignedMemoryManager::free(void* ptr) {
    System::alignedFree(ptr);
}

bool AlignedMemoryManager::isThreadsafe() const {
    return true;
}

std::shared_ptr<AlignedMemoryManager> AlignedMemoryManager::create() {
    static AlignedMemoryManager* const instance = processWideManager(new AlignedMemoryManager());
    return std::shared_ptr<AlignedMemoryManager>(std::shared_ptr<AlignedMemoryManager>(), instance);
}

} // namespace Tarrow
