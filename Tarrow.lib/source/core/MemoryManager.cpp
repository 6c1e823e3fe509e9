// The default and the 16-byte-aligned memory managers, both thin layers over System.
#include <Tarrow/core/AlignedMemoryManager.h>
#include <Tarrow/core/MemoryManager.h>
#include <Tarrow/core/System.h>

namespace Tarrow {

void* MemoryManager::alloc(size_t bytes) {
    return System::malloc(bytes);
}

void MemoryManager::free(void* ptr) {
    System::free(ptr);
}

bool MemoryManager::isThreadsafe() const {
    return true;
}

std::shared_ptr<MemoryManager> MemoryManager::create() {
    // Containers made during static initialisation ask for this first, so it must not depend on
    // any other static object.
    static const std::shared_ptr<MemoryManager> instance(new MemoryManager());
    return instance;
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
    static const std::shared_ptr<AlignedMemoryManager> instance(new AlignedMemoryManager());
    return instance;
}

} // namespace Tarrow
