// Large-page hints on Linux: madvise(MADV_HUGEPAGE), which kernels with transparent huge pages
// honour; where they are off, or the kernel predates them, the hint is ignored.
#include <Tarrow/platform/memoryPages.h>

#include <sys/mman.h>

#include <cstdint>

namespace Tarrow::platform {

LargePages adviseFilledSoon(void* first, size_t bytes) {
    if (first == nullptr || bytes < 4 * largePageSize) {
        return {};
    }
    const auto address = reinterpret_cast<uintptr_t>(first);
    const uintptr_t mask = uintptr_t(largePageSize) - 1;
    const uintptr_t begin = (address + mask) & ~mask;
    const uintptr_t end = (address + bytes) & ~mask;
    if (end <= begin) {
        return {};
    }
    const LargePages named{reinterpret_cast<void*>(begin), size_t(end - begin)};
#ifdef MADV_HUGEPAGE
    // A refusal (no such kernel feature) only means the block fills at the usual cost.
    ::madvise(named.first, named.bytes, MADV_HUGEPAGE);
#endif
    return named;
}

} // namespace Tarrow::platform
